/*
 * Paints a rounded pill with a magnifier on it and runs a stored callback on each click. Pointer
 * enter and leave both go through setHovered, which flips the hover flag and blends the icon
 * colour from its present value to the new target. Each step of the blend stores the colour and
 * asks for a repaint, so painting just reads the current colour. The length of the blend is worked
 * out afresh at every hover change.
 */
#include "editor/CanvasSearchButton.h"

#include "design/foundation/ControlConventions.h"
#include "platform/PlatformText.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

constexpr double kPadding = 8;
constexpr double kCornerRadius = 12;
const QColor kHoveredIconColor = QColor::fromRgbF(0.929f, 0.91f, 0.878f);
const QColor kIdleIconColor = QColor::fromRgbF(0.725f, 0.694f, 0.655f);
// Stand-in for the platform's glass material: a translucent warm grey.
const QColor kGlassColor = QColor::fromRgbF(0.2f, 0.19f, 0.18f, 0.72f);
const QColor kShadowColor = QColor::fromRgbF(0.094f, 0.09f, 0.086f, 0.5f);

// The magnifier glyph drawn into a square of side `side` centred on `center`, at a 15-point size.
void drawMagnifier(QPainter& painter, const QPointF& center, const QColor& color) {
  constexpr double kGlyphSize = 15;
  const double radius = kGlyphSize * 0.32;
  const QPointF lens = center + QPointF(-kGlyphSize * 0.1, -kGlyphSize * 0.1);
  QPen pen(color, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(lens, radius, radius);
  // The handle starts on the rim of the lens at 45 degrees: a radius of 4.8 gives about 3.39 on
  // each axis. Seen from the centre it runs from about 1.89 to 6.3 both across and down.
  const double diagonal = radius / std::sqrt(2.0);
  painter.drawLine(lens + QPointF(diagonal, diagonal), center + QPointF(kGlyphSize * 0.42, kGlyphSize * 0.42));
}

}  // namespace

CanvasSearchButton::CanvasSearchButton(std::function<void()> action, double pillSize, double buttonSize,
                                       QWidget* parent)
    : QAbstractButton(parent),
      m_action(std::move(action)),
      m_pillSize(pillSize),
      m_buttonSize(buttonSize),
      m_iconColor(kIdleIconColor),
      m_effectsIntensity([] { return 1.0; }),
      m_hoverAnimation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("canvas.search.open"));
  setAccessibleName(QStringLiteral("Search canvas"));
  setToolTip(QStringLiteral("Search canvas (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_F)));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Relies on both sizes having been set by the initialiser list, since sizeHint reads them.
  setFixedSize(sizeHint());
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(kShadowColor);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 4);
  setGraphicsEffect(shadow);
  m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_iconColor = value.value<QColor>();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_action) m_action();
  });
}

CanvasSearchButton::~CanvasSearchButton() = default;

QSize CanvasSearchButton::sizeHint() const {
  // Fractions round up so that nothing is cut off. The default sizes give 52 by 52, the height
  // being 36 plus 8 above and below.
  return QSize(static_cast<int>(std::ceil(m_pillSize)), static_cast<int>(std::ceil(m_buttonSize + 2 * kPadding)));
}

double CanvasSearchButton::hoverAnimationDuration() const {
  return VornFoundation::effectsScaledDuration(0.15, m_effectsIntensity ? m_effectsIntensity() : 1.0);
}

void CanvasSearchButton::setHovered(bool hovered) {
  if (hovered == m_isHovered) return;
  m_isHovered = hovered;
  const QColor target = hovered ? kHoveredIconColor : kIdleIconColor;
  // Stopping first freezes the colour reached so far, and the next blend starts from it. A pointer
  // that leaves halfway therefore causes no jump.
  m_hoverAnimation->stop();
  const int ms = static_cast<int>(std::lround(hoverAnimationDuration() * 1000.0));
  // A duration below half a millisecond rounds to 0, and the colour then changes at once.
  if (ms <= 0) {
    m_iconColor = target;
    update();
    return;
  }
  m_hoverAnimation->setStartValue(m_iconColor);
  m_hoverAnimation->setEndValue(target);
  m_hoverAnimation->setDuration(ms);
  m_hoverAnimation->start();
}

void CanvasSearchButton::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QAbstractButton::enterEvent(event);
}

void CanvasSearchButton::leaveEvent(QEvent* event) {
  setHovered(false);
  QAbstractButton::leaveEvent(event);
}

void CanvasSearchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(pill, kGlassColor);
  drawMagnifier(painter, QRectF(rect()).center(), m_iconColor);
}

}  // namespace vorn
