/*
 * Shows one icon, or a progress ring while loading, with colours worked out from the options and
 * hover. Each change of options goes through applyOptions(), which sets the label, enabled state,
 * size and spinning, and then through the base class's easing. The ring turns on its own through
 * m_spin, apart from that easing, and only while the button is visible, loading and without a
 * known fraction; applyOptions(), showEvent() and hideEvent() together keep that rule.
 */
#include "design/controls/GlyphButton.h"

#include "design/controls/ActivityRing.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn::VornFoundation {

GlyphButton::GlyphButton(GlyphButtonOptions options, QWidget* parent)
    : FoundationButton(0.92, 0.6, parent), m_options(std::move(options)), m_spin(new RingSpin(this)) {
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.action) m_options.action();
  });
  applyOptions();
  settleLook();
}

void GlyphButton::setOptions(GlyphButtonOptions options) {
  // Both values must be read before m_options is replaced, as accessibilityValue() is worked out
  // from it. The signal then goes out only when what is spoken has changed, for example when
  // loading starts.
  const QString valueBefore = accessibilityValue();
  const bool selectedBefore = accessibilitySelected();
  m_options = std::move(options);
  applyOptions();
  // If applyOptions() changed the enabled state, changeEvent() has already begun easing. This call
  // starts over from the look shown at that moment and also covers changes such as a new tint or
  // role.
  lookChanged();
  if (valueBefore != accessibilityValue() || selectedBefore != accessibilitySelected()) Q_EMIT accessibilityChanged();
}

void GlyphButton::applyOptions() {
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier, QStringLiteral("vorn-foundation-glyph-"),
                                           m_options.accessibilityLabel),
                   m_options.accessibilityLabel);
  // Loading disables the widget and so blocks clicks, but lookFor() tests only options.isEnabled,
  // so loading alone does not select the disabled colour.
  setEnabled(m_options.isEnabled && !m_options.isLoading);
  setFixedSize(sizeHint());
  // In the constructor the button is not yet visible, so one created in the loading state starts
  // spinning in showEvent().
  m_spin->setSpinning(m_options.isLoading && !m_options.loadingFraction && isVisible());
  update();
}

QSize GlyphButton::sizeHint() const {
  // A fractional size rounds up, 23.2 to 24, and zero or a negative size still gives a side of 1.
  const int side = std::max(1, int(std::ceil(m_options.size)));
  return QSize(side, side);
}

QString GlyphButton::accessibilityValue() const { return m_options.isLoading ? tr("Working") : QString(); }

FaceLook GlyphButton::lookFor(const GlyphButtonOptions& options, bool hovered) {
  using namespace Palette;
  FaceLook look;
  // The order matters for the foreground: disabled wins over active, and active wins over role and
  // hover. The fill below depends on isActive and hover alone.
  if (!options.isEnabled) {
    look.foreground = textTertiary();
  } else if (options.isActive) {
    look.foreground = options.activeTint;
  } else {
    switch (options.role) {
      case GlyphButtonRole::standard:
        look.foreground = hovered ? textPrimary() : textSecondary();
        break;
      case GlyphButtonRole::prominent:
        look.foreground = hovered ? textPrimary() : withOpacity(textPrimary(), 0.9);
        break;
      case GlyphButtonRole::destructive:
        look.foreground = hovered ? danger() : textSecondary();
        break;
    }
  }
  if (options.isActive) {
    look.fill = withOpacity(options.activeTint, hovered ? 0.2 : 0.14);
  } else {
    look.fill = withOpacity(controlFill(), hovered ? 0.7 : 0.0);
  }
  // A missing fraction counts as 0. As part of the look, progress eases too: going from 0.25 to
  // 0.5, the ring shows 0.375 when the mix is halfway.
  look.progress = options.loadingFraction.value_or(0.0);
  return look;
}

void GlyphButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  QPainterPath background;
  background.addRoundedRect(face, 5.0, 5.0);
  if (look.fill.alpha() > 0) painter.fillPath(background, look.fill);
  if (m_options.isLoading) {
    const double d = m_options.glyphSize;
    const QRectF frame(face.center().x() - d / 2, face.center().y() - d / 2, d, d);
    // Takes the eased look.progress and not loadingFraction itself, so the ring glides to a new
    // fraction. The options only tell it whether a fraction exists.
    const Surface::ActivityRingOptions ring{look.progress, !m_options.loadingFraction.has_value(), d, 1.5, false};
    Surface::ActivityRing::paintRing(painter, frame, ring, m_spin->turns(),
                                     Palette::withOpacity(Palette::textTertiary(), 0.35), Palette::textSecondary(),
                                     Palette::panel());
    return;
  }
  VornIcon(m_options.systemImage, m_options.glyphSize, look.foreground).paint(painter, face.center());
}

void GlyphButton::showEvent(QShowEvent* event) {
  // The condition of applyOptions() without the visibility test; the two must stay in step.
  m_spin->setSpinning(m_options.isLoading && !m_options.loadingFraction);
  FoundationButton::showEvent(event);
}

void GlyphButton::hideEvent(QHideEvent* event) {
  // No turning while hidden; showEvent() starts it again if the button is still loading.
  m_spin->setSpinning(false);
  FoundationButton::hideEvent(event);
}

}  // namespace vorn::VornFoundation
