#pragma once

#include "design/controls/GlyphButton.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// Fields of a HeaderIconButton, in order.
struct HeaderIconButtonOptions {
  QString systemImage;
  QString tooltip;  // shown verbatim; also the accessibility label
  bool isEnabled = true;
  std::optional<QString> accessibilityIdentifier;
  std::function<void()> action;
};

// The square icon button of the editor toolbar (back, undo, redo, export): a glyph button of fixed size, weight
// and tint with the tooltip as its help text.
class HeaderIconButton : public VornFoundation::GlyphButton {
  Q_OBJECT

 public:
  static constexpr double kSize = 34;
  static constexpr double kGlyphSize = 15;

  explicit HeaderIconButton(const HeaderIconButtonOptions& options, QWidget* parent = nullptr);

  // The glyph button's options for these header options.
  static VornFoundation::GlyphButtonOptions glyphOptions(const HeaderIconButtonOptions& options);
  void setHeaderOptions(const HeaderIconButtonOptions& options);
};

}  // namespace vorn
