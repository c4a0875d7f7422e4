/*
 * Paints and measures a menu row by hand, with no child widgets. New options are stored in
 * m_options first and then pushed out by applyOptions, because setHovered and the paint code read
 * the stored copy. Enter, leave and enabled-state events all end in setHovered, which runs the
 * animation; each animation step writes m_hoverProgress and asks for a repaint. sizeHint and
 * paintEvent use the same insets and gaps, so a change to one has to be matched in the other.
 */
#include "design/surfaces/PopupRow.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vorn::VornFoundation::Surface {
namespace {

constexpr double kRowInset = 8.0;
constexpr double kRowSpacing = 8.0;
constexpr double kRowIconSize = 16.0;
constexpr double kBadgePadding = 4.0;
constexpr double kBadgeHeight = 18.0;

}  // namespace

PopupRow::PopupRow(PopupRowOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)), m_hoverAnimation(makeEaseOutAnimation(this)) {
  installAccessibilityFactory();
  // Tab can reach the row, but a click does not move the keyboard focus to it.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  QObject::connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_hoverProgress = value.toDouble();
    update();
  });
  QObject::connect(this, &QAbstractButton::clicked, this, [this] {
    // The second test matters for rows without an action, since calling an empty std::function
    // throws.
    if (!m_options.isDisabled && m_options.action) m_options.action();
  });
  applyOptions();
}

void PopupRow::setOptions(PopupRowOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void PopupRow::applyOptions() {
  setEnabled(!m_options.isDisabled);
  // Runs after m_options is replaced, so a row disabled while the pointer is over it loses its
  // hover state.
  if (m_options.isDisabled) setHovered(false);
  setAccessibility(this, QStringLiteral("vorn-foundation-popup-row-") + accessibilitySlug(m_options.title),
                   m_options.title);
  updateGeometry();
  update();
}

// The order of the tests is the priority: disabled beats destructive, and a destructive entry
// looks like an ordinary one until it is hovered.
QColor PopupRow::contentColor(bool isDisabled, bool isDestructive, bool isHovered) {
  if (isDisabled) return Palette::textTertiary();
  if (isDestructive && isHovered) return Palette::danger();
  if (isHovered) return Palette::textPrimary();
  return Palette::textSecondary();
}

// paintEvent has its own 0.07, scaled by the animation progress, so the two values must change
// together.
double PopupRow::highlightOpacity(bool isHovered, bool isDisabled) { return isHovered && !isDisabled ? 0.07 : 0.0; }

QSize PopupRow::sizeHint() const {
  const QFontMetricsF title(VornTypography::control12Medium.font());
  // A title 60 wide alone gives 16 + 60 + 8 + 8 = 92; an icon adds 24 for 116, and a check adds 22
  // more for 138.
  double width = 2 * kRowInset + title.horizontalAdvance(m_options.title) + kRowSpacing + 8;
  if (!m_options.leadingImage.isNull() || m_options.systemImage) width += kRowIconSize + kRowSpacing;
  if (m_options.trailingText) {
    width += QFontMetricsF(VornTypography::system8Semibold.font()).horizontalAdvance(*m_options.trailingText) +
             2 * kBadgePadding + kRowSpacing;
  }
  if (m_options.isSelected) width += 14 + kRowSpacing;
  return QSize(static_cast<int>(std::ceil(width)), kHeight);
}

QSize PopupRow::minimumSizeHint() const { return QSize(kHeight, kHeight); }

void PopupRow::setHovered(bool hovered) {
  hovered = hovered && !m_options.isDisabled;
  // Repeated calls with the same state stop here, so they do not restart a running animation.
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  m_hoverAnimation->stop();
  const int ms = effectsScaledMilliseconds();
  // With no duration, or while the row is not visible, the progress jumps straight to its end
  // value.
  if (ms <= 0 || !isVisible()) {
    m_hoverProgress = hovered ? 1.0 : 0.0;
    update();
    return;
  }
  m_hoverAnimation->setDuration(ms);
  // Starting from the current progress avoids a jump when the direction turns: a pointer leaving
  // at 0.4 fades from 0.4 to 0.
  m_hoverAnimation->setStartValue(m_hoverProgress);
  m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
  m_hoverAnimation->start();
}

void PopupRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void PopupRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void PopupRow::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // Also covers a row disabled through its parent, where m_options.isDisabled stays false.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) setHovered(false);
}

void PopupRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(m_options.isDisabled ? 0.45 : 1.0);
  const QRectF box(rect());
  const double highlight = 0.07 * m_hoverProgress;
  if (highlight > 0.0 && !m_options.isDisabled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::textPrimary(), highlight));
    painter.drawRoundedRect(box, 5, 5);
  }
  // The text colour follows m_hovered and switches at once, while the highlight behind it fades
  // with m_hoverProgress.
  const QColor content = contentColor(m_options.isDisabled, m_options.isDestructive, m_hovered);
  // left and right close in on the title as each part is drawn. A row 200 wide starts at 8 and
  // 192; an icon moves left to 32, and without check or badge right ends at 184, leaving the title
  // 152.
  double left = box.left() + kRowInset;
  double right = box.right() - kRowInset;
  const double midY = box.center().y();
  if (!m_options.leadingImage.isNull()) {
    painter.drawImage(QRectF(left, midY - kRowIconSize / 2.0, kRowIconSize, kRowIconSize), m_options.leadingImage);
    left += kRowIconSize + kRowSpacing;
  } else if (m_options.systemImage) {
    VornIcon(*m_options.systemImage, 11, content).paint(painter, QPointF(left + kRowIconSize / 2.0, midY));
    left += kRowIconSize + kRowSpacing;
  }
  // The check is placed before the badge, so it takes the outer edge and the badge sits to its
  // left.
  if (m_options.isSelected) {
    const VornIcon check(QStringLiteral("checkmark"), 10, Palette::accent());
    check.paint(painter, QPointF(right - check.sizeHint().width() / 2.0, midY));
    right -= check.sizeHint().width() + kRowSpacing;
  }
  if (m_options.trailingText) {
    const QFont font = VornTypography::system8Semibold.font();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(*m_options.trailingText);
    const QRectF badge(right - textWidth - 2 * kBadgePadding, midY - kBadgeHeight / 2.0, textWidth + 2 * kBadgePadding,
                       kBadgeHeight);
    painter.setFont(font);
    painter.setPen(Palette::textTertiary());
    painter.drawText(badge, Qt::AlignCenter, *m_options.trailingText);
    painter.setPen(QPen(Palette::border(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-unit inset keeps the one-wide outline inside the badge rectangle.
    painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    right = badge.left() - kRowSpacing;
  } else {
    right -= kRowSpacing;
  }
  const QFont titleFont = VornTypography::control12Medium.font();
  painter.setFont(titleFont);
  painter.setPen(content);
  // In a very narrow row right can fall below left, and the title then gets no width instead of a
  // negative one.
  const double titleWidth = std::max(0.0, right - left);
  painter.drawText(QRectF(left, box.top(), titleWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(m_options.title, Qt::ElideRight, titleWidth));
}

}  // namespace vorn::VornFoundation::Surface
