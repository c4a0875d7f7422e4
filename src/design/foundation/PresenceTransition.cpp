#include "design/foundation/PresenceTransition.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ReduceMotion.h"
#include "design/keyboard/Hotkey.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn::VornFoundation {

namespace {

const char* const kAnimationName = "vornPresence";
const char* const kLeavingProperty = "vornPresenceLeaving";
const char* const kLetGoProperty = "vornPresenceLetGo";
const char* const kRefusingProperty = "vornPresenceRefusesInput";
const char* const kToldLeavingProperty = "vornPresenceToldLeaving";
const char* const kWasTransparentProperty = "vornPresenceWasTransparent";

QVariantAnimation* runningStep(QWidget* widget) {
  return widget->findChild<QVariantAnimation*>(QString::fromLatin1(kAnimationName), Qt::FindDirectChildrenOnly);
}

bool isOnScreen(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent ? parent->isVisible() && !isLeavingSight(parent) : false;
}

// Whether the keyboard focus is on `widget` or inside it.
bool holdsKeyboard(const QWidget* widget) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Tells the widget and everything in it, as a hide would reach them all, that they are leaving, once until the
// widget takes input again: a layer holding the keyboard gives it home then (the control it was about), before its
// going takes it from its control.
void tellLeaving(QWidget* widget) {
  if (widget->property(kToldLeavingProperty).toBool()) return;
  widget->setProperty(kToldLeavingProperty, true);
  QList<QWidget*> leavingWidgets{widget};
  leavingWidgets += widget->findChildren<QWidget*>();
  for (const QPointer<QWidget>& each : QList<QPointer<QWidget>>(leavingWidgets.begin(), leavingWidgets.end())) {
    QEvent leaving(presenceLeavingEventType());
    if (each) QCoreApplication::sendEvent(each, &leaving);
  }
}

// A leaving view is still drawn but no longer there for a person: clicks pass through it to what lies below, the
// keyboard focus leaves it and its shortcuts stop.
void refuseInput(QWidget* widget) {
  if (widget->property(kRefusingProperty).toBool()) return;
  widget->setProperty(kRefusingProperty, true);
  tellLeaving(widget);
  widget->setProperty(kWasTransparentProperty, widget->testAttribute(Qt::WA_TransparentForMouseEvents));
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == widget || widget->isAncestorOf(focus))) focus->clearFocus();
  ViewEnvironment::set(widget, Environment::hotkeysEnabled, false);
}

void acceptInput(QWidget* widget) {
  if (!widget->property(kRefusingProperty).toBool()) return;
  widget->setProperty(kRefusingProperty, false);
  widget->setProperty(kToldLeavingProperty, false);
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
  } else {
    if (!effect) {
      effect = new PresenceEffect(transition, to, widget);
      widget->setGraphicsEffect(effect);
    }
    effect->setProgress(to);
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

// The picture of a view as it was, laid over it while the change fades in under it. The change builds its new
// pieces after the picture is laid (a list's new rows), so the picture goes back on top of each piece that joins.
class FormerLook final : public QWidget {
 public:
  FormerLook(QPixmap picture, QWidget* over, std::optional<DrawnShape> shape = std::nullopt)
      : QWidget(over), m_picture(std::move(picture)), m_shape(std::move(shape)) {
    setObjectName(QStringLiteral("vornFormerLook"));
    keepOffAccessibility(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(QRect(QPoint(), m_picture.deviceIndependentSize().toSize()));
    // Watches the view for the rows that come under it from the next pass of the event loop on, and lays itself over
    // those that came meanwhile. Not at once: a cross-fade is often asked for from an event of the view itself (the
    // focus leaving a field), and a filter installed while that event goes through the view's filters is put first,
    // so the filter running now would be handed the same event again, and start another cross-fade, without end.
    QMetaObject::invokeMethod(
        this,
        [this, over] {
          over->installEventFilter(this);
          raise();
        },
        Qt::QueuedConnection);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (m_shape) {
      // A view that shrinks shows its old look inside the shape it draws now, at the height it has reached; one that
      // grows, inside the shape it drew, which lies inside the one it draws now. Neither shows the room around its
      // old shape (the old shadow, the page below it) over the view's shape or beyond its edge.
      const QSize was = m_picture.deviceIndependentSize().toSize();
      const QRect at = parentWidget()->height() < was.height() ? parentWidget()->rect() : QRect(QPoint(), was);
      const QRectF inside = QRectF(at.marginsRemoved(m_shape->room));
      QPainterPath shape;
      shape.addRoundedRect(inside, m_shape->cornerRadius, m_shape->cornerRadius);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setClipPath(shape);
    }
    painter.drawPixmap(0, 0, m_picture);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child != this && child->isWidgetType() && child->objectName() != objectName()) raise();
    }
    if (watched == parent() && event->type() == QEvent::Resize && m_shape) update();
    return QWidget::eventFilter(watched, event);
  }

 private:
  QPixmap m_picture;
  std::optional<DrawnShape> m_shape;
};

// The widget as it is seen now, with what shows through it (the panel under a card's rounded corners, a list's
// ground): the picture that covers its new look must hide all of it. Inside a widget drawn through an effect (a
// dim), the picture would be drawn through that effect twice, so there it is the widget's own drawing on its ground.
QPixmap pictureAsShown(QWidget* widget) {
  QWidget* window = widget->window();
  for (QWidget* above = widget->parentWidget(); above && above != window; above = above->parentWidget()) {
    if (above->graphicsEffect()) return widget->grab();
  }
  if (widget == window || widget->graphicsEffect()) return widget->grab();
  return window->grab(QRect(widget->mapTo(window, QPoint()), widget->size()));
}

const char* const kHeightEaseName = "vornHeightEase";

// Eases the height a view takes in its parent's layout from the one it had to the one its content asks for now,
// while its content is laid out at its new height from the first frame and shown through the easing height: rows
// that come are revealed, rows that go are covered, none is squeezed. The view's own height limits come back at the
// end.
class HeightEase final : public QObject {
 public:
  struct Limits {
    int minimum = 0;
    int maximum = QWIDGETSIZE_MAX;
    // A layout that sets its view's size limits itself is kept from it while the height eases.
    QLayout::SizeConstraint constraint = QLayout::SetDefaultConstraint;

    static Limits of(const QWidget* view) {
      return {view->minimumHeight(), view->maximumHeight(),
              view->layout() ? view->layout()->sizeConstraint() : QLayout::SetDefaultConstraint};
    }
  };

  HeightEase(QWidget* view, Limits limits, std::optional<DrawnShape> shape = std::nullopt)
      : QObject(view), m_view(view), m_limits(limits), m_from(view->height()), m_shape(std::move(shape)) {
    setObjectName(QString::fromLatin1(kHeightEaseName));
    if (QLayout* layout = view->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    view->setFixedHeight(m_from);
    view->installEventFilter(this);
  }

  const Limits& limits() const { return m_limits; }

  void run(QEasingCurve::Type curve, int milliseconds) {
    auto* step = new QVariantAnimation(this);
    step->setEasingCurve(curve);
    step->setDuration(milliseconds);
    step->setStartValue(0.0);
    step->setEndValue(1.0);
    connect(step, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { follow(value.toDouble()); });
    connect(step, &QVariantAnimation::finished, this, [this] { finish(); });
    step->start(QAbstractAnimation::DeleteWhenStopped);
  }

  // Drops the ease where it stands, the limits kept for whoever takes over.
  void abandon() {
    m_view->removeEventFilter(this);
    unclip();
    delete this;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The layout has just placed the content in the view's eased height; it goes back to its own height.
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
      layOutAtNaturalHeight();
      clipToShape();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int naturalHeight() const {
    QLayout* layout = m_view->layout();
    if (!layout) return m_view->sizeHint().height();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_view->width()) : layout->totalSizeHint().height();
    return std::max(height, layout->totalMinimumSize().height());
  }

  void layOutAtNaturalHeight() {
    QLayout* layout = m_view->layout();
    if (!layout) return;
    const int extra = naturalHeight() - m_view->height();
    if (extra == 0) return;
    QRect content = m_view->contentsRect();
    content.setHeight(content.height() + extra);
    layout->setGeometry(content);
  }

  // Whether the view's layout sets the view's height limits itself.
  bool layoutSetsLimits() const {
    return m_limits.constraint == QLayout::SetMinAndMaxSize || m_limits.constraint == QLayout::SetMinimumSize ||
           m_limits.constraint == QLayout::SetMaximumSize || m_limits.constraint == QLayout::SetFixedSize;
  }

  void follow(double progress) {
    // A layout that sets its view's limits itself would give it the whole of its content.
    const int natural = naturalHeight();
    const int to = layoutSetsLimits() ? natural : std::clamp(natural, m_limits.minimum, m_limits.maximum);
    m_view->setFixedHeight(static_cast<int>(std::lround(m_from + (to - m_from) * progress)));
    // The layouts holding the view take its new height in the same step, not at the next turn of the event loop: a
    // frame drawn in between would show the view cut off at its old height by a parent not grown yet.
    for (QWidget* up = m_view; !up->isWindow() && up->parentWidget() && up->parentWidget()->layout();) {
      up = up->parentWidget();
      up->layout()->activate();
    }
    layOutAtNaturalHeight();
    clipToShape();
  }

  // A view that draws a shape inside itself (a card inside the room its shadow takes) shows its content, laid out at
  // the content's height, only inside that shape as it is at each frame: the rows that come as it grows are not
  // drawn over its edge and the room below it.
  void clipToShape() {
    if (!m_shape) return;
    const QRectF inside = QRectF(m_view->rect().marginsRemoved(m_shape->room));
    QPainterPath path;
    path.addRoundedRect(inside, m_shape->cornerRadius, m_shape->cornerRadius);
    const QRegion shape(path.toFillPolygon().toPolygon());
    // A row clear of the shape's rounded corners needs no clip.
    const int corner = static_cast<int>(std::ceil(m_shape->cornerRadius));
    const QRect body = inside.toRect();
    for (QWidget* child : m_view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (child->isWindow() || child->objectName() == QLatin1String("vornFormerLook")) continue;
      const QRect place = child->geometry();
      if (body.adjusted(0, corner, 0, -corner).contains(place) ||
          body.adjusted(corner, 0, -corner, 0).contains(place)) {
        if (m_clipped.contains(child)) {
          child->clearMask();
          m_clipped.removeAll(child);
        }
        continue;
      }
      child->setMask(shape.translated(-child->pos()));
      if (!m_clipped.contains(child)) m_clipped.append(child);
    }
  }
  void unclip() {
    for (const QPointer<QWidget>& child : std::as_const(m_clipped)) {
      if (child) child->clearMask();
    }
    m_clipped.clear();
  }

  void finish() {
    QWidget* view = m_view;
    const Limits limits = m_limits;
    view->removeEventFilter(this);
    unclip();
    // The limits a layout set itself were those of the old content: it sets the new content's below, and the view
    // must not take the old height again for a frame meanwhile.
    if (!layoutSetsLimits()) {
      view->setMinimumHeight(limits.minimum);
      view->setMaximumHeight(limits.maximum);
    }
    deleteLater();
    view->updateGeometry();
    if (QLayout* layout = view->layout()) {
      layout->setSizeConstraint(limits.constraint);
      layout->invalidate();
      layout->activate();
    }
  }

  QWidget* m_view;
  Limits m_limits;
  int m_from;
  std::optional<DrawnShape> m_shape;
  // The rows given a clip by the shape, which they lose at the end.
  QList<QPointer<QWidget>> m_clipped;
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

namespace {

std::function<qint64()>& motionClock() {
  static std::function<qint64()> clock;
  return clock;
}

}  // namespace

qint64 motionClockMilliseconds() {
  if (const std::function<qint64()>& clock = motionClock()) return clock();
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.elapsed();
}

void setMotionClock(std::function<qint64()> clock) { motionClock() = std::move(clock); }

int motionMilliseconds(double seconds) {
  if (reducesMotion() || !(seconds > 0.0)) return 0;
  return static_cast<int>(std::lround(seconds * 1000.0));
}

PresenceEffect::PresenceEffect(const PresenceTransition& transition, double progress, QObject* parent)
    : QGraphicsEffect(parent), m_transition(transition), m_progress(std::clamp(progress, 0.0, 1.0)) {}

void PresenceEffect::setProgress(double progress) {
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == m_progress) return;
  const QRect before = drawnArea();
  m_progress = progress;
  drawAgain(before | drawnArea());
  updateBoundingRect();
  update();
}

void PresenceEffect::setTransition(const PresenceTransition& transition) {
  const QRect before = drawnArea();
  m_transition = transition;
  drawAgain(before | drawnArea());
  updateBoundingRect();
  update();
}

QWidget* PresenceEffect::drawnWidget() const {
  auto* widget = qobject_cast<QWidget*>(parent());
  return widget && widget->graphicsEffect() == this ? widget : nullptr;
}

QRect PresenceEffect::drawnArea() const {
  const QWidget* widget = drawnWidget();
  if (!widget || opacity() <= 0.0) return {};
  const QRectF bounds(widget->rect());
  // A pixel more all round for the smoothed edge of a scaled picture.
  return transform(bounds).mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1).translated(widget->pos());
}

namespace {

// A widget of a window that draws nothing, moved over an area to have Qt draw that area again in full. An area
// marked for painting the usual way (update) keeps holes: Qt leaves out the parts a widget's opaque children cover,
// also through a child drawn by an effect (which is not opaque itself), and what lies beneath a view drawn moved
// counts that view's opaque parts as covering it where they would be in place. Qt draws the area a widget moves
// from and to whole. It stays shown, so that no show or hide asks the window to lay itself out again, and takes no
// name, pointer or keyboard focus, and reaches no assistive technology.
//
// While a step runs, what lies beneath a view's place may change by itself between two steps, or after the last
// one while the clock stands still (a picture arriving): Qt would draw that change only outside the view's place,
// leaving the strip the view has not reached yet, and what shows through it while it fades, as it was. So each time
// the window is about to draw, the places of the views whose steps run are drawn again with it.
const char* const kRedrawProperty = "vornPresenceRedraw";

class WindowRedraw final : public QWidget {
 public:
  explicit WindowRedraw(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibilityHidden(this, true);
    setGeometry(kAway);
    lower();
    show();
  }

  static void redraw(QWidget* window, const QRect& area) { of(window)->moveOver(area); }

  // Has the place of the view `effect` draws redrawn each time the window draws, while the view's step runs.
  static void follow(QWidget* window, PresenceEffect* effect) {
    WindowRedraw* redraw = of(window);
    if (redraw->m_moving.contains(effect)) return;
    if (redraw->m_moving.isEmpty()) window->installEventFilter(redraw);
    redraw->m_moving.append(effect);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Before the window draws what was marked: an area marked now is drawn with it, and asks for no other frame.
    if (watched == parentWidget() && event->type() == QEvent::UpdateRequest) redrawMovingPlaces();
    return QWidget::eventFilter(watched, event);
  }

 private:
  static WindowRedraw* of(QWidget* window) {
    // Known to the window by a property: it has no name to be found by.
    QPointer<QWidget> redraw = window->property(kRedrawProperty).value<QPointer<QWidget>>();
    if (!redraw) {
      redraw = new WindowRedraw(window);
      window->setProperty(kRedrawProperty, QVariant::fromValue(redraw));
    }
    return static_cast<WindowRedraw*>(redraw.data());
  }

  void moveOver(const QRect& area) {
    // Moving off an area draws it again as surely as moving onto it.
    setGeometry(geometry() == area ? kAway : area);
  }

  void redrawMovingPlaces() {
    QWidget* window = parentWidget();
    QRect places;
    for (auto it = m_moving.begin(); it != m_moving.end();) {
      PresenceEffect* effect = *it;
      QWidget* widget = effect ? qobject_cast<QWidget*>(effect->parent()) : nullptr;
      QWidget* parent = widget ? widget->parentWidget() : nullptr;
      if (!widget || widget->graphicsEffect() != effect || !parent || widget->window() != window ||
          !isPresenceAnimating(widget)) {
        it = m_moving.erase(it);
        continue;
      }
      if (widget->isVisible()) {
        places |= (widget->geometry() & parent->rect()).translated(parent->mapTo(window, QPoint()));
      }
      ++it;
    }
    // At rest the window's drawing is its own again.
    if (m_moving.isEmpty()) window->removeEventFilter(this);
    if (!places.isEmpty()) moveOver(places);
  }

  static constexpr QRect kAway{0, 0, 1, 1};
  QList<QPointer<PresenceEffect>> m_moving;
};

}  // namespace

void PresenceEffect::drawAgain(const QRect& area) const {
  QWidget* widget = drawnWidget();
  if (area.isEmpty() || !widget || !widget->isVisible()) return;
  QWidget* parent = widget->parentWidget();
  if (!parent || widget->isWindow()) return;
  // What it was and is drawn over, and what is drawn over it; never beyond its parent, which clips it. A window that
  // is hidden, or being closed and hiding its children one by one, draws nothing and takes no new child.
  QWidget* window = parent->window();
  if (!window->isVisible()) return;
  WindowRedraw::redraw(window, (area & parent->rect()).translated(parent->mapTo(window, QPoint())));
  WindowRedraw::follow(window, const_cast<PresenceEffect*>(this));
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

QRectF PresenceEffect::boundingRectFor(const QRectF& rect) const { return rect.united(transform(rect).mapRect(rect)); }

void PresenceEffect::draw(QPainter* painter) {
  if (opacity() <= 0.0) return;
  QPoint offset;
  // Always the picture, also in place: drawing the source directly would paint an effect inside it (a dim, another
  // step) with a second painter on the window, which Qt refuses. Qt draws a widget's picture afresh each time, so a
  // frame shows the view as it is then, all of it (drawAgain has every part of it drawn).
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

QVariantAnimation* presenceStepAround(const QWidget* widget) {
  for (const QWidget* view = widget; view; view = view->isWindow() ? nullptr : view->parentWidget()) {
    auto* step = view->findChild<QVariantAnimation*>(QString::fromLatin1(kAnimationName), Qt::FindDirectChildrenOnly);
    if (step && step->state() == QAbstractAnimation::Running) return step;
  }
  return nullptr;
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

namespace {

void crossFadeWithin(QWidget* widget, const PresenceTransition& transition, int milliseconds,
                     const std::optional<DrawnShape>& shape) {
  if (!widget || milliseconds <= 0 || reducesMotion() || !widget->isVisible() || widget->size().isEmpty() ||
      isLeavingSight(widget)) {
    return;
  }
  // A change during a change fades from what is drawn now, the earlier picture with it, which then goes at once.
  QPixmap picture = pictureAsShown(widget);
  const QString name = QStringLiteral("vornFormerLook");
  for (QWidget* earlier : widget->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) letGo(earlier);
  auto* former = new FormerLook(std::move(picture), widget, shape);
  former->show();
  former->raise();
  dismissPresence(former, transition, milliseconds);
}

void crossFadeResizingWithin(QWidget* widget, const PresenceTransition& transition, int milliseconds,
                             const std::optional<DrawnShape>& shape) {
  if (!widget || milliseconds <= 0 || reducesMotion() || !widget->isVisible() || widget->size().isEmpty()) return;
  crossFadeWithin(widget, transition, milliseconds, shape);
  // A change during a change eases on from the height reached, towards the newest content's.
  HeightEase::Limits limits = HeightEase::Limits::of(widget);
  if (auto* running =
          widget->findChild<HeightEase*>(QString::fromLatin1(kHeightEaseName), Qt::FindDirectChildrenOnly)) {
    limits = running->limits();
    running->abandon();
  } else if (limits.minimum == limits.maximum && limits.constraint != QLayout::SetMinAndMaxSize &&
             limits.constraint != QLayout::SetFixedSize) {
    // A view of a fixed height keeps it.
    return;
  }
  (new HeightEase(widget, limits, shape))->run(transition.easing, milliseconds);
}

}  // namespace

void crossFade(QWidget* widget, const PresenceTransition& transition, int milliseconds) {
  crossFadeWithin(widget, transition, milliseconds, std::nullopt);
}

void crossFadeResizing(QWidget* widget, const PresenceTransition& transition, int milliseconds) {
  crossFadeResizingWithin(widget, transition, milliseconds, std::nullopt);
}

void crossFadeResizing(QWidget* widget, const PresenceTransition& transition, int milliseconds,
                       const DrawnShape& shape) {
  crossFadeResizingWithin(widget, transition, milliseconds, shape);
}

void setTextFading(QLabel* label, const QString& text, int milliseconds) {
  if (label->text() == text) return;
  crossFade(label, PresenceTransition::fade(), milliseconds);
  label->setText(text);
}

void dismissPresence(QWidget* widget, const PresenceTransition& transition, int milliseconds) {
  if (!widget) return;
  widget->setProperty(kLeavingProperty, true);
  widget->setProperty(kLetGoProperty, true);
  if (milliseconds <= 0 || reducesMotion() || widget->isHidden() || !isOnScreen(widget)) {
    letGo(widget);
    return;
  }
  refuseInput(widget);
  setAccessibilityHidden(widget, true);
  QPointer<QWidget> guard(widget);
  // Played out, it is drawn at nothing until it goes.
  playPresence(widget, false, transition, milliseconds, [guard] {
    if (!guard) return;
    if (holdsKeyboard(guard)) guard->hide();
    guard->deleteLater();
  });
}

void letGo(QWidget* widget) {
  if (!widget) return;
  widget->setProperty(kLeavingProperty, true);
  widget->setProperty(kLetGoProperty, true);
  // Gone at once (no motion, the desktop's animations off) with the keyboard in it: its layer is told it leaves
  // first, as a motion's start tells it, and may give the keyboard home.
  if (widget->isVisible() && holdsKeyboard(widget)) tellLeaving(widget);
  if (!widget->isVisible() || holdsKeyboard(widget)) {
    // Nothing of it is told about (it is not shown), or the hide hands the keyboard on.
    widget->hide();
  } else {
    refuseInput(widget);
    easePresence(widget, 0.0, PresenceTransition::fade(), 0);
  }
  widget->deleteLater();
}

void letGoAsItLeaves(QWidget* widget) {
  if (widget) widget->setProperty(kLetGoProperty, true);
}

bool isLetGo(const QWidget* widget) {
  for (const QWidget* holder = widget; holder; holder = holder->parentWidget()) {
    if (holder->property(kLetGoProperty).toBool()) return true;
    if (holder->isWindow()) break;
  }
  return false;
}

}  // namespace vorn::VornFoundation
