/*
 * Draws a square tile with one symbol in colours chosen by variant, enablement and hover, and runs
 * the caller's action on a click. New options are stored, pushed into the widget's accessibility
 * and enabled state, and only then announced to the base button as a changed look. targetLook()
 * answers from lookFor(), which depends on nothing but its three arguments and the palette, so
 * painting needs just the look it is handed and the symbol.
 */
#include "design/controls/IconButton.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QPainter>

namespace vorn::VornFoundation {

IconButton::IconButton(IconButtonOptions options, QWidget* parent)
    : FoundationButton(kPressedScale, kPressedOpacity, parent), m_options(std::move(options)) {
  // Reads m_options at click time, so an action replaced through setOptions() takes effect without
  // reconnecting. The test matters because calling an empty std::function throws.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.action) m_options.action();
  });
  setFixedSize(sizeHint());
  applyOptions();
  settleLook();
}

void IconButton::setOptions(IconButtonOptions options) {
  m_options = std::move(options);
  // Runs before lookChanged() because targetLook() reads isEnabled(), which applyOptions() sets.
  applyOptions();
  lookChanged();
}

void IconButton::applyOptions() {
  const QString label = m_options.accessibilityLabel.value_or(m_options.systemImage);
  setAccessibility(
      this, accessibilityIdentifier(m_options.accessibilityIdentifier, QStringLiteral("vorn-foundation-icon-"), label),
      label);
  setEnabled(m_options.isEnabled);
  update();
}

FaceLook IconButton::lookFor(IconButtonVariant variant, bool enabled, bool hovered) {
  using namespace Palette;
  FaceLook look;
  look.opacity = enabled ? 1.0 : 0.48;
  look.borderWidth = variant == IconButtonVariant::selected ? 1.0 : 0.75;
  look.highlight = withOpacity(textPrimary(), hovered ? 0.11 : 0.07);
  look.shadowRadius = hovered ? 6.0 : 3.0;
  look.shadowOffsetY = hovered ? 3.0 : 2.0;
  const double h = hovered ? 1.0 : 0.0;
  const auto pick = [h](double rest, double over) { return h > 0 ? over : rest; };
  switch (variant) {
    case IconButtonVariant::plain:
      look.fill = withOpacity(controlFill(), pick(0.34, 0.76));
      look.border = withOpacity(border(), pick(0.26, 0.56));
      look.shadow = withOpacity(QColor(Qt::black), pick(0.18, 0.3));
      look.foreground = hovered ? textPrimary() : textSecondary();
      break;
    case IconButtonVariant::selected:
      look.fill = withOpacity(accent(), pick(0.22, 0.28));
      look.border = withOpacity(accent(), pick(0.62, 0.82));
      look.shadow = withOpacity(accent(), pick(0.16, 0.24));
      look.foreground = textPrimary();
      break;
    case IconButtonVariant::tinted:
      look.fill = withOpacity(info(), pick(0.12, 0.18));
      look.border = withOpacity(info(), pick(0.44, 0.68));
      look.shadow = withOpacity(QColor(Qt::black), pick(0.18, 0.3));
      look.foreground = info();
      break;
    case IconButtonVariant::destructive:
      look.fill = withOpacity(danger(), pick(0.07, 0.16));
      look.border = withOpacity(danger(), pick(0.42, 0.74));
      look.shadow = withOpacity(danger(), pick(0.08, 0.18));
      look.foreground = hovered ? danger() : textSecondary();
      break;
  }
  // Comes after the switch so that it overrides the four colours of the variant. Border width and
  // highlight stay as set above: a disabled selected button has the neutral border colour at 0.3
  // but keeps its 1.0 line.
  if (!enabled) {
    look.fill = withOpacity(controlFill(), 0.32);
    look.border = withOpacity(border(), 0.3);
    look.shadow = QColor(Qt::transparent);
    look.foreground = textTertiary();
  }
  return look;
}

void IconButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  // The tile is placed by the face's centre and keeps its 36-point side whatever size the face
  // has.
  const QRectF tile(face.center().x() - kTileSize / 2, face.center().y() - kTileSize / 2, kTileSize, kTileSize);
  paintRoundedFace(painter, tile, 5.0, look);
  VornIcon(m_options.systemImage, VornTypography::system13Semibold.size, look.foreground).paint(painter, tile.center());
}

}  // namespace vorn::VornFoundation
