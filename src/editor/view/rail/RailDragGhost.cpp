/*
 * Draws the two overlay widgets of the rail, the translucent card under a drag and the teaching
 * bubble, together with the opacity fade they share. A RailOverlayFade keeps the current opacity
 * and asks its widget to repaint on each animation step; the widget's paintEvent then reads that
 * value. Both widgets are larger than the shape they draw by a shadow margin on all sides, so the
 * placing methods convert a point on the visible shape into the widget's top-left corner.
 */
#include "editor/view/rail/RailDragGhost.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

constexpr double kGhostOpacity = 0.45;

// The tip's two roles: the text at 11 points medium and the arrow at 10 points semibold.
constexpr VornTypography::Role kTipTextRole = VornTypography::captionEmphasis;
constexpr double kTipArrowSize = 10;
constexpr double kTipSpacing = 6;
constexpr double kTipHorizontalPadding = 8;
constexpr double kTipVerticalPadding = 6;

}  // namespace

// The animation is a child of the target widget, which deletes it. The connection captures this,
// so the fade must stay at one address while the target lives; both widgets here hold it as a
// member.
RailOverlayFade::RailOverlayFade(QWidget* target) : m_target(target), m_animation(new QVariantAnimation(target)) {
  m_animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(m_animation, &QVariantAnimation::valueChanged, target, [this](const QVariant& value) {
    m_value = value.toDouble();
    m_target->update();
  });
}

void RailOverlayFade::fadeTo(double target, double seconds, std::function<void()> finished) {
  // Stopping midway leaves m_value at the opacity last shown, so a fade reversed at 0.6 starts
  // from 0.6 without a jump.
  m_animation->stop();
  // Drops the callback of an earlier fade. Otherwise a hide interrupted by a show would still run
  // its callback when the show ends.
  QObject::disconnect(m_animation, &QVariantAnimation::finished, nullptr, nullptr);
  if (seconds < 0.001 || !m_target->isVisible()) {
    m_value = target;
    m_target->update();
    if (finished) finished();
    return;
  }
  m_animation->setStartValue(m_value);
  m_animation->setEndValue(target);
  // Rounded to whole milliseconds, so 0.15 s gives 150. The check above rules out anything that
  // would round to zero.
  m_animation->setDuration(int(std::lround(seconds * 1000)));
  // The target widget is the context object, so the callback is dropped if the widget is destroyed
  // first.
  if (finished) QObject::connect(m_animation, &QVariantAnimation::finished, m_target, std::move(finished));
  m_animation->start();
}

RailDragGhost::RailDragGhost(CardKind kind, RailDrag::Intent intent, double canvasZoom, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_intent(intent), m_zoom(RailDragGhostLook::ghostZoom(canvasZoom)), m_fade(this) {
  setObjectName(QStringLiteral("canvas.rail.dragGhost"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setLook(kind, intent, canvasZoom);
}

void RailDragGhost::setLook(CardKind kind, RailDrag::Intent intent, double canvasZoom) {
  // Read before the resize, which keeps the top-left corner fixed and would move the card off the
  // pointer when the zoom or kind changes.
  const QPointF centre = geometry().center();
  m_kind = kind;
  m_intent = intent;
  m_zoom = RailDragGhostLook::ghostZoom(canvasZoom);
  const QSizeF card = ghostSize();
  // The card is rounded up to whole pixels before the margins are added: a width of 90.4 gives 91
  // + 40 = 131.
  resize(int(std::ceil(card.width())) + 2 * kShadowMargin, int(std::ceil(card.height())) + 2 * kShadowMargin);
  centreOn(centre);
  update();
}

void RailDragGhost::centreOn(const QPointF& point) {
  move(QPoint(int(std::lround(point.x() - width() / 2.0)), int(std::lround(point.y() - height() / 2.0))));
}

void RailDragGhost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The painter's opacity covers the shadow, fill and symbol alike, so a fade at 0.5 draws them
  // all at 0.225 of their own colours.
  painter.setOpacity(kGhostOpacity * m_fade.value());
  const QSizeF size = ghostSize();
  // Centring splits the part lost to rounding up: in a widget 131 wide, a card of 90.4 starts at
  // 20.3.
  const QRectF card(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  const QColor accent = RailDragGhostLook::accent(m_kind, m_intent);
  const QString symbol = RailDragGhostLook::symbolName(m_kind, m_intent);
  // Only a sticky note being created gets the yellow square; with another intent the same kind
  // falls through to the dark card. The radius, shadow and outline keep fixed sizes while the card
  // and symbol scale with m_zoom.
  const bool sticky = m_kind == CardKind::stickyNote && m_intent == RailDrag::Intent::create;
  const double radius = sticky ? 5 : 8;
  VornFoundation::SoftShadow::paint(painter, card, radius, QColor::fromRgbF(0, 0, 0, 0.3f), 12, QPointF(0, 5));
  QPainterPath shape;
  shape.addRoundedRect(card, radius, radius);
  if (sticky) {
    painter.fillPath(shape, Palette::srgb(0.85, 0.75, 0.35));
    VornIcon(symbol, 20 * m_zoom, Palette::srgb(0.15, 0.13, 0.05, 0.35)).paint(painter, card.center());
    return;
  }
  painter.fillPath(shape, Palette::surfaceRaised());
  painter.fillPath(shape, Palette::withOpacity(accent, 0.08));
  VornIcon(symbol, 22 * m_zoom, Palette::withOpacity(accent, 0.5)).paint(painter, card.center());
  painter.setPen(QPen(Palette::withOpacity(accent, 0.35), 1));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the pen's width so the stroke stays inside the card, with the radius reduced by
  // the same amount to keep the corners concentric.
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

RailTeachingTip::RailTeachingTip(QWidget* parent) : QWidget(parent), m_accent(Palette::textPrimary()), m_fade(this) {
  setObjectName(QStringLiteral("canvas.rail.teachingTip"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  // The text is fixed, so the widget is sized once here. paintEvent calls bubbleSize again and
  // must get the same measure for the bubble to fit.
  const QSizeF bubble = bubbleSize();
  resize(int(std::ceil(bubble.width())) + 2 * kShadowMargin, int(std::ceil(bubble.height())) + 2 * kShadowMargin);
}

void RailTeachingTip::setAccent(const QColor& accent) {
  m_accent = accent;
  update();
}

QSizeF RailTeachingTip::bubbleSize() const {
  const QFontMetricsF metrics(kTipTextRole.font());
  const QSizeF arrow = VornIcon::boxSize(kTipArrowSize);
  const double contentWidth = arrow.width() + kTipSpacing + std::ceil(metrics.horizontalAdvance(text()));
  const double contentHeight = std::max(arrow.height(), std::ceil(metrics.height()));
  return {contentWidth + 2 * kTipHorizontalPadding, contentHeight + 2 * kTipVerticalPadding};
}

void RailTeachingTip::placeAt(const QPointF& leading) {
  // The bubble starts kShadowMargin inside the widget, so a leading x of 60 puts the widget at 48.
  // Vertically the bubble is centred in the widget, so half the widget's height is enough.
  move(QPoint(int(std::lround(leading.x())) - kShadowMargin, int(std::lround(leading.y() - height() / 2.0))));
}

void RailTeachingTip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_fade.value());
  const QSizeF size = bubbleSize();
  const QRectF bubble(QPointF(kShadowMargin, (height() - size.height()) / 2), size);
  const double radius = bubble.height() / 2;
  VornFoundation::SoftShadow::paint(painter, bubble, radius, QColor::fromRgbF(0, 0, 0, 0.3f), 8, QPointF(0, 3));
  QPainterPath capsule;
  capsule.addRoundedRect(bubble, radius, radius);
  painter.fillPath(capsule, Palette::surfaceHighlight());
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.5), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(bubble.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);

  const QSizeF arrow = VornIcon::boxSize(kTipArrowSize);
  const double left = bubble.left() + kTipHorizontalPadding;
  VornIcon(QStringLiteral("arrow.right"), kTipArrowSize, m_accent)
      .paint(painter, QPointF(left + arrow.width() / 2, bubble.center().y()));
  painter.setFont(kTipTextRole.font());
  painter.setPen(Palette::textPrimary());
  // One spare pixel on the right, along with TextDontClip, keeps rounding in the text measure from
  // cutting the last letter.
  const QRectF textRect(QPointF(left + arrow.width() + kTipSpacing, bubble.top()),
                        QPointF(bubble.right() - kTipHorizontalPadding + 1, bubble.bottom()));
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text());
}

}  // namespace vorn
