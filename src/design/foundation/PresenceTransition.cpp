#include "design/foundation/PresenceTransition.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ReduceMotion.h"
#include "design/keyboard/Hotkey.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {

namespace {

const char* const kAnimationName = "vornPresence";
const char* const kLeavingProperty = "vornPresenceLeaving";
const char* const kRefusingProperty = "vornPresenceRefusesInput";
const char* const kWasTransparentProperty = "vornPresenceWasTransparent";

QVariantAnimation* runningStep(QWidget* widget) {
  return widget->findChild<QVariantAnimation*>(QString::fromLatin1(kAnimationName), Qt::FindDirectChildrenOnly);
}

bool isOnScreen(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent ? parent->isVisible() && !isLeavingSight(parent) : false;
}

// A leaving view is still drawn but no longer there for a person: clicks pass through it to what lies below, the
// keyboard focus leaves it and its shortcuts stop.
void refuseInput(QWidget* widget) {
  if (widget->property(kRefusingProperty).toBool()) return;
  widget->setProperty(kRefusingProperty, true);
  // It and everything in it leave, as a hide would reach them all.
  QList<QWidget*> leavingWidgets{widget};
  leavingWidgets += widget->findChildren<QWidget*>();
  for (const QPointer<QWidget>& each : QList<QPointer<QWidget>>(leavingWidgets.begin(), leavingWidgets.end())) {
    QEvent leaving(presenceLeavingEventType());
    if (each) QCoreApplication::sendEvent(each, &leaving);
  }
  widget->setProperty(kWasTransparentProperty, widget->testAttribute(Qt::WA_TransparentForMouseEvents));
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == widget || widget->isAncestorOf(focus))) focus->clearFocus();
  ViewEnvironment::set(widget, Environment::hotkeysEnabled, false);
}

void acceptInput(QWidget* widget) {
  if (!widget->property(kRefusingProperty).toBool()) return;
  widget->setProperty(kRefusingProperty, false);
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, widget->property(kWasTransparentProperty).toBool());
  ViewEnvironment::remove(widget, Environment::hotkeysEnabled);
}

// What a step leaves on the widget once it has run `done`: in place, nothing; a dim or a kept-out view, its effect
// at that progress; a view played out, nothing when it is hidden by then, else its effect at nothing, so a view
// deleted from the event loop is not drawn whole once more before it goes.
void settle(QWidget* widget, double to, const PresenceTransition& transition) {
  PresenceEffect* effect = presenceEffect(widget);
  if (to >= 1.0 || (to <= 0.0 && widget->isHidden())) {
    if (effect) widget->setGraphicsEffect(nullptr);
  } else if (effect) {
    effect->setProgress(to);
  } else {
    widget->setGraphicsEffect(new PresenceEffect(transition, to, widget));
  }
}

// Eases the widget's drawing from where it is now (`unworn`, when it wears no presence effect) to `to`.
QVariantAnimation* easeTo(QWidget* widget, double unworn, double to, const PresenceTransition& transition,
                          int milliseconds, std::function<void()> done) {
  PresenceEffect* running = presenceEffect(widget);
  const double from = running ? running->progress() : unworn;
  if (QVariantAnimation* step = runningStep(widget)) {
    // Stopping a step does not finish it: what it would have done at its end is dropped.
    step->stop();
    delete step;
  }
  milliseconds = reducesMotion() || isLeavingSight(widget) ? 0 : milliseconds;
  QPointer<QWidget> guard(widget);
  auto finish = [guard, to, transition, done = std::move(done)] {
    if (done) done();
    if (guard) settle(guard, to, transition);
  };
  if (milliseconds <= 0 || from == to) {
    if (running && to < 1.0) running->setProgress(to);
    finish();
    return nullptr;
  }
  auto* effect = new PresenceEffect(transition, from, widget);
  widget->setGraphicsEffect(effect);
  auto* animation = makeEaseOutAnimation(widget);
  animation->setEasingCurve(transition.easing);
  animation->setObjectName(QString::fromLatin1(kAnimationName));
  animation->setDuration(milliseconds);
  animation->setStartValue(from);
  animation->setEndValue(to);
  QPointer<PresenceEffect> guardEffect(effect);
  QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [guardEffect](const QVariant& value) {
    if (guardEffect) guardEffect->setProgress(value.toDouble());
  });
  QObject::connect(animation, &QVariantAnimation::finished, widget, std::move(finish));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

// The picture of a view as it was, laid over it while the change fades in under it.
class FormerLook final : public QWidget {
 public:
  FormerLook(QPixmap picture, QWidget* over) : QWidget(over), m_picture(std::move(picture)) {
    setObjectName(QStringLiteral("vornFormerLook"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(over->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, m_picture); }

 private:
  QPixmap m_picture;
};

}  // namespace

namespace {
const char* const kOwnTransitionProperty = "vornOwnPresenceTransition";
}  // namespace

void setOwnPresenceTransition(QWidget* view, const PresenceTransition& transition) {
  const QVariantList fields{transition.fades, transition.offset, transition.scale, transition.anchor,
                            int(transition.easing)};
  view->setProperty(kOwnTransitionProperty, fields);
}

PresenceTransition ownPresenceTransition(const QWidget* view, const PresenceTransition& otherwise) {
  const QVariantList fields = view ? view->property(kOwnTransitionProperty).toList() : QVariantList();
  if (fields.size() != 5) return otherwise;
  return {fields[0].toBool(), fields[1].toPointF(), fields[2].toDouble(), fields[3].toPointF(),
          QEasingCurve::Type(fields[4].toInt())};
}

QEvent::Type presenceLeavingEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

int presenceMilliseconds(double k) { return effectsScaledMilliseconds(k); }

int motionMilliseconds(double seconds) {
  if (reducesMotion() || !(seconds > 0.0)) return 0;
  return static_cast<int>(std::lround(seconds * 1000.0));
}

PresenceEffect::PresenceEffect(const PresenceTransition& transition, double progress, QObject* parent)
    : QGraphicsEffect(parent), m_transition(transition), m_progress(std::clamp(progress, 0.0, 1.0)) {}

void PresenceEffect::setProgress(double progress) {
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == m_progress) return;
  m_progress = progress;
  updateBoundingRect();
  update();
}

void PresenceEffect::setTransition(const PresenceTransition& transition) {
  m_transition = transition;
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
  if (opacity() <= 0.0) return;
  QPoint offset;
  // Always the picture, also in place: drawing the source directly would paint an effect inside it (a dim, another
  // step) with a second painter on the window, which Qt refuses. The picture is kept between frames while the view
  // does not repaint, so a step costs one drawing of the view and then one scaled copy a frame.
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (pixmap.isNull()) return;
  painter->save();
  painter->setOpacity(painter->opacity() * opacity());
  const QTransform moved = transform(sourceBoundingRect(Qt::LogicalCoordinates));
  if (!moved.isTranslating() || moved.isScaling()) painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setTransform(moved, true);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

PresenceEffect* presenceEffect(const QWidget* widget) {
  return widget ? qobject_cast<PresenceEffect*>(widget->graphicsEffect()) : nullptr;
}

double presenceProgress(const QWidget* widget) {
  if (const PresenceEffect* effect = presenceEffect(widget)) return effect->progress();
  return widget->isHidden() ? 0.0 : 1.0;
}

bool isPresenceAnimating(const QWidget* widget) {
  const auto* step =
      widget->findChild<QVariantAnimation*>(QString::fromLatin1(kAnimationName), Qt::FindDirectChildrenOnly);
  return step && step->state() == QAbstractAnimation::Running;
}

QVariantAnimation* playPresence(QWidget* widget, bool in, const PresenceTransition& transition, int milliseconds,
                                std::function<void()> done) {
  // A step in starts from absent, one out from in place.
  return easeTo(widget, in ? 0.0 : 1.0, in ? 1.0 : 0.0, transition, milliseconds, std::move(done));
}

QVariantAnimation* easePresence(QWidget* widget, double progress, const PresenceTransition& transition,
                                int milliseconds) {
  return easeTo(widget, 1.0, std::clamp(progress, 0.0, 1.0), transition, milliseconds, {});
}

bool isPresent(const QWidget* widget) { return !widget->isHidden() && !widget->property(kLeavingProperty).toBool(); }

void setPresent(QWidget* widget, bool present, const PresenceTransition& transition, int milliseconds) {
  if (!present && widget->isHidden()) {
    // Hidden for good, also a widget that was only never shown yet (it would appear with its parent).
    widget->setVisible(false);
    return;
  }
  if (present == isPresent(widget)) return;
  const bool animated = milliseconds > 0 && !reducesMotion() && isOnScreen(widget);
  widget->setProperty(kLeavingProperty, false);
  if (present) {
    acceptInput(widget);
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
    playPresence(widget, false, transition, 0, [widget] { widget->setVisible(false); });
    return;
  }
  widget->setProperty(kLeavingProperty, true);
  refuseInput(widget);
  QPointer<QWidget> guard(widget);
  playPresence(widget, false, transition, milliseconds, [guard] {
    if (!guard) return;
    guard->setProperty(kLeavingProperty, false);
    guard->setVisible(false);
    acceptInput(guard);
  });
}

bool isLeavingSight(const QWidget* widget) {
  for (const QWidget* each = widget; each; each = each->isWindow() ? nullptr : each->parentWidget()) {
    // A hide marks the view hidden first and takes its visibility only once the window system has let it go; in
    // between (where a closing window gives the keyboard focus up) it is both.
    if (each->isHidden() && each->isVisible()) return true;
  }
  return false;
}

void crossFade(QWidget* widget, const PresenceTransition& transition, int milliseconds) {
  if (!widget || milliseconds <= 0 || reducesMotion() || !widget->isVisible() || widget->size().isEmpty() ||
      isLeavingSight(widget)) {
    return;
  }
  // A change during a change fades from what is drawn now, the earlier picture with it, which then goes at once.
  QPixmap picture = widget->grab();
  const QString name = QStringLiteral("vornFormerLook");
  for (QWidget* earlier : widget->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
    earlier->hide();
    earlier->deleteLater();
  }
  auto* former = new FormerLook(std::move(picture), widget);
  former->show();
  former->raise();
  dismissPresence(former, transition, milliseconds);
}

void setTextFading(QLabel* label, const QString& text, int milliseconds) {
  if (label->text() == text) return;
  crossFade(label, PresenceTransition::fade(), milliseconds);
  label->setText(text);
}

void dismissPresence(QWidget* widget, const PresenceTransition& transition, int milliseconds) {
  if (!widget) return;
  widget->setProperty(kLeavingProperty, true);
  QPointer<QWidget> guard(widget);
  const auto remove = [guard] {
    if (!guard) return;
    guard->hide();
    guard->deleteLater();
  };
  if (milliseconds <= 0 || reducesMotion() || widget->isHidden() || !isOnScreen(widget)) {
    // Hidden now, which takes its shortcuts with it; deleted from the event loop, since it may be running the
    // handler that dismissed it.
    remove();
    return;
  }
  refuseInput(widget);
  setAccessibilityHidden(widget, true);
  playPresence(widget, false, transition, milliseconds, remove);
}

}  // namespace vorn::VornFoundation
