/*
 * Shows and flips a boolean that is reached through the get and set functions of its options.
 * m_isOn holds only the value last shown; refresh compares it with the current one and updates
 * look and accessibility when they differ. A click runs toggle, which writes the opposite value
 * and then refreshes from what get returns, so a setter that declines the change leaves the box as
 * it was. A change made elsewhere needs a call of refresh to appear.
 */
#include "design/controls/Checkbox.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Input {

Checkbox::Checkbox(CheckboxOptions options, QWidget* parent)
    : FoundationButton(1.0, 1.0, parent), m_options(std::move(options)) {
  // The flexible space after the label belongs to the row, so the row takes the width it is offered.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &Checkbox::toggle);
  applyOptions();
  // Assigned directly, not through refresh, so the first value is shown without an
  // accessibilityChanged signal. It must precede settleLook, so that the look starts from the real
  // value.
  m_isOn = m_options.isOn.get();
  settleLook();
}

void Checkbox::setOptions(CheckboxOptions options) {
  m_options = std::move(options);
  applyOptions();
  refresh();
}

void Checkbox::applyOptions() {
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-checkbox-"), m_options.label),
                   m_options.label);
  updateGeometry();
  update();
}

// Repeated calls with an unchanged value cost one read and send no signal.
void Checkbox::refresh() {
  const bool on = m_options.isOn.get();
  if (on == m_isOn) return;
  m_isOn = on;
  lookChanged();
  Q_EMIT accessibilityChanged();
}

void Checkbox::toggle() {
  if (!isEnabled()) return;
  // The flip starts from the current value, not from m_isOn, which may be behind a change made
  // elsewhere.
  m_options.isOn.set(!m_options.isOn.get());
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  refresh();
}

QString Checkbox::accessibilityValue() const { return m_isOn ? tr("Checked") : tr("Unchecked"); }

// The height is that of the taller of box and label line, so neither is clipped.
QSize Checkbox::sizeHint() const {
  const QFontMetricsF metrics(VornTypography::system12Medium.font());
  const double width = kBoxSize + kSpacing + metrics.horizontalAdvance(m_options.label);
  return QSize(int(std::ceil(width)), int(std::ceil(std::max(kBoxSize, metrics.height()))));
}

QSize Checkbox::minimumSizeHint() const { return sizeHint(); }

FaceLook Checkbox::lookFor(bool on, bool enabled, bool hovered) {
  using namespace Palette;
  FaceLook look;
  look.opacity = enabled ? 1.0 : 0.56;
  look.shadow = QColor(Qt::transparent);
  look.highlight = QColor(Qt::transparent);
  // Hover counts only while enabled, and only for an unchecked box: a checked one has the same
  // colours either way.
  const bool shownHovered = hovered && enabled;
  if (on) {
    look.fill = withOpacity(accent(), 0.9);
    look.border = withOpacity(accent(), 0.5);
    look.borderWidth = 1.0;
    look.foreground = onAccent();
  } else {
    look.fill = withOpacity(controlFill(), shownHovered ? 0.85 : 0.7);
    look.border = withOpacity(border(), shownHovered ? 0.62 : 0.48);
    look.borderWidth = 0.75;
    // Unchecked keeps the mark's colour at opacity 0, which paintFace takes as the sign to draw no
    // mark.
    look.foreground = withOpacity(onAccent(), 0.0);
  }
  return look;
}

void Checkbox::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  const QRectF box(face.left(), face.center().y() - kBoxSize / 2, kBoxSize, kBoxSize);
  paintRoundedFace(painter, box, 5.0, look);
  // The look's alpha decides this, not m_isOn, so a look with partial alpha draws a partly faded
  // mark.
  if (look.foreground.alpha() > 0) {
    VornIcon(QStringLiteral("checkmark"), VornTypography::system10Bold.size, look.foreground)
        .paint(painter, box.center());
  }
  const QFont font = VornTypography::system12Medium.font();
  painter.setFont(font);
  // The label's colour is not part of the look; it depends on the enabled state alone.
  painter.setPen(isEnabled() ? Palette::textPrimary() : Palette::textTertiary());
  // The label gets what the box and the gap leave of the row, and is elided at the right when the
  // row is narrower than sizeHint asks.
  const QRectF labelRect(box.right() + kSpacing, face.top(), face.right() - box.right() - kSpacing, face.height());
  painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(m_options.label, Qt::ElideRight, labelRect.width()));
}

}  // namespace vorn::VornFoundation::Input
