/*
 * Expands the toolbar's short option set into the full glyph button configuration, through the
 * same mapping at construction and on later changes, and sets the tooltip separately each time.
 */
#include "editor/view/toolbar/HeaderIconButton.h"

#include "design/tokens/Palette.h"

namespace vorn {

HeaderIconButton::HeaderIconButton(const HeaderIconButtonOptions& options, QWidget* parent)
    : GlyphButton(glyphOptions(options), parent) {
  setToolTip(options.tooltip);
}

VornFoundation::GlyphButtonOptions HeaderIconButton::glyphOptions(const HeaderIconButtonOptions& options) {
  // The list is positional, so its order must match the fields of GlyphButtonOptions.
  return {options.systemImage,
          kSize,
          kGlyphSize,
          VornTypography::Weight::regular,
          VornFoundation::GlyphButtonRole::standard,
          options.isEnabled,
          false,
          false,
          std::nullopt,
          Palette::accent(),
          options.tooltip,
          options.accessibilityIdentifier,
          options.action};
}

void HeaderIconButton::setHeaderOptions(const HeaderIconButtonOptions& options) {
  setOptions(glyphOptions(options));
  setToolTip(options.tooltip);
}

}  // namespace vorn
