#include "design/foundation/PresenceTransition.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/ReduceMotion.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace vorn::VornFoundation {

namespace {

const char* const kAnimationName = "vornPresence";
const char* const kLeavingProperty = "vornPresenceLeaving";

QVariantAnimation* runningStep(QWidget* widget) {
  return widget->findChild<QVariantAnimation*>(QString::fromLatin1(kAnimationName), Qt::FindDirectChildrenOnly);
}

bool isOnScreen(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent ? parent->isVisible() : false;
}

}  // namespace

int presenceMilliseconds(double k) { return reducesMotion() ? 0 : effectsScaledMilliseconds(k); }

PresenceEffect::PresenceEffect(const PresenceTransition& transition, double progress, QObject* parent)
    : QGraphicsEffect(parent), m_transition(transition), m_progress(std::clamp(progress, 0.0, 1.0)) {}

void PresenceEffect::setProgress(double progress) {
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == m_progress) return;
  m_progress = progress;
  updateBoundingRect();
  update();
}

double PresenceEffect::opacity() const { return m_transition.fades ? m_progress : 1.0; }

QTransform PresenceEffect::transform(const QRectF& bounds) const {
  const double away = 1.0 - m_progress;
  const double scale = 1.0 + (m_transition.scale - 1.0) * away;
  const QPointF anchor(bounds.left() + bounds.width() * m_transition.anchor.x(),
                       bounds.top() + bounds.height() * m_transition.anchor.y());
  QTransform transform;
  transform.translate(m_transition.offset.x() * away, m_transition.offset.y() * away);
  transform.translate(anchor.x(), anchor.y());
  transform.scale(scale, scale);
  transform.translate(-anchor.x(), -anchor.y());
  return transform;
}

QRectF PresenceEffect::boundingRectFor(const QRectF& rect) const {
  return rect.united(transform(rect).mapRect(rect));
}

void PresenceEffect::draw(QPainter* painter) {
  if (m_progress >= 1.0) {
    drawSource(painter);
    return;
  }
  if (opacity() <= 0.0) return;
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (pixmap.isNull()) return;
  painter->save();
  painter->setOpacity(painter->opacity() * opacity());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setTransform(transform(sourceBoundingRect(Qt::LogicalCoordinates)), true);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

QVariantAnimation* playPresence(QWidget* widget, bool in, const PresenceTransition& transition, int milliseconds,
                                std::function<void()> done) {
  double from = in ? 0.0 : 1.0;
  if (auto* running = qobject_cast<PresenceEffect*>(widget->graphicsEffect())) from = running->progress();
  if (QVariantAnimation* step = runningStep(widget)) {
    // Stopping a step does not finish it: what it would have done at its end is dropped.
    step->stop();
    delete step;
  }
  const double to = in ? 1.0 : 0.0;
  if (milliseconds <= 0 || from == to) {
    widget->setGraphicsEffect(nullptr);
    if (done) done();
    return nullptr;
  }
  auto* effect = new PresenceEffect(transition, from, widget);
  widget->setGraphicsEffect(effect);
  auto* animation = makeEaseOutAnimation(widget);
  animation->setObjectName(QString::fromLatin1(kAnimationName));
  animation->setDuration(milliseconds);
  animation->setStartValue(from);
  animation->setEndValue(to);
  QPointer<PresenceEffect> guardEffect(effect);
  QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [guardEffect](const QVariant& value) {
    if (guardEffect) guardEffect->setProgress(value.toDouble());
  });
  QPointer<QWidget> guard(widget);
  QObject::connect(animation, &QVariantAnimation::finished, widget, [guard, guardEffect, done = std::move(done)] {
    if (!guard) return;
    if (guardEffect && guard->graphicsEffect() == guardEffect) guard->setGraphicsEffect(nullptr);
    if (done) done();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

bool isPresent(const QWidget* widget) { return !widget->isHidden() && !widget->property(kLeavingProperty).toBool(); }

void setPresent(QWidget* widget, bool present, const PresenceTransition& transition, int milliseconds) {
  if (!present && widget->isHidden()) {
    // Hidden for good, also a widget that was only never shown yet (it would appear with its parent).
    widget->setVisible(false);
    return;
  }
  if (present == isPresent(widget)) return;
  const bool animated = milliseconds > 0 && isOnScreen(widget);
  widget->setProperty(kLeavingProperty, false);
  if (present) {
    const bool wasHidden = widget->isHidden();
    if (wasHidden && animated) {
      // The first frame is already the absent one.
      widget->setGraphicsEffect(new PresenceEffect(transition, 0.0, widget));
    }
    widget->setVisible(true);
    playPresence(widget, true, transition, animated ? milliseconds : 0);
    return;
  }
  if (!animated) {
    playPresence(widget, false, transition, 0);
    widget->setVisible(false);
    return;
  }
  widget->setProperty(kLeavingProperty, true);
  QPointer<QWidget> guard(widget);
  playPresence(widget, false, transition, milliseconds, [guard] {
    if (!guard) return;
    guard->setProperty(kLeavingProperty, false);
    guard->setVisible(false);
  });
}

}  // namespace vorn::VornFoundation
