#pragma once

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEffect>
#include <QMargins>
#include <QPointF>
#include <QRect>

#include <functional>

class QLabel;
class QVariantAnimation;
class QWidget;

namespace vorn::VornFoundation {

// The unit points of a view that a scale can be anchored at.
namespace PresenceAnchor {
inline constexpr QPointF topLeading{0, 0};
inline constexpr QPointF top{0.5, 0};
inline constexpr QPointF topTrailing{1, 0};
inline constexpr QPointF leading{0, 0.5};
inline constexpr QPointF centre{0.5, 0.5};
inline constexpr QPointF bottomLeading{0, 1};
}  // namespace PresenceAnchor

// How a view comes and goes: it fades (unless told not to), and may start from (or leave to) an offset from its
// place and a scale about one of its points, all three together along one curve. Offsets are in points; the anchor
// is a unit point of the view ((0, 0) its top-leading corner, (0, 1) its bottom-leading corner).
struct PresenceTransition {
  bool fades = true;
  QPointF offset;
  double scale = 1.0;
  QPointF anchor;
  QEasingCurve::Type easing = QEasingCurve::OutCubic;

  static PresenceTransition fade() { return {}; }
  // Moves in from (and out to) `distance` points below its place: the view's own height, or the distance to the
  // edge of the space it is shown in, so that it starts just out of sight.
  static PresenceTransition fromBottom(double distance) { return fade().movedBy(QPointF(0, distance)); }
  static PresenceTransition fromTop(double distance) { return fade().movedBy(QPointF(0, -distance)); }
  static PresenceTransition fromTrailing(double distance) { return fade().movedBy(QPointF(distance, 0)); }
  // Grows from `scale` about `anchor` while fading.
  static PresenceTransition scaled(double scale, QPointF anchor) { return fade().scaledFrom(scale, anchor); }

  PresenceTransition movedBy(QPointF distance) const {
    PresenceTransition moved = *this;
    moved.offset = distance;
    return moved;
  }
  PresenceTransition scaledFrom(double from, QPointF about) const {
    PresenceTransition grown = *this;
    grown.scale = from;
    grown.anchor = about;
    return grown;
  }
  PresenceTransition easedWith(QEasingCurve::Type curve) const {
    PresenceTransition eased = *this;
    eased.easing = curve;
    return eased;
  }
  PresenceTransition withoutFade() const {
    PresenceTransition still = *this;
    still.fades = false;
    return still;
  }
};

// A view that brings its own way of coming and going (a popover card) declares it; whoever presents it reads it,
// `otherwise` when it declared none.
void setOwnPresenceTransition(QWidget* view, const PresenceTransition& transition);
PresenceTransition ownPresenceTransition(const QWidget* view, const PresenceTransition& otherwise);

// Length in milliseconds of a coming or going of base length `k` seconds: effectsScaledMilliseconds(k), and 0 (at
// once) when the user asked for less motion. Read it when the step starts.
int presenceMilliseconds(double k);
// `seconds` (a length the caller worked out, such as the editor's motion) in whole milliseconds, and 0 when the
// user asked for less motion. Every step below goes through it, so lengths handed in need not ask again.
int motionMilliseconds(double seconds);

// The time motions are timed by, in milliseconds from an arbitrary start: the monotonic clock Qt's animations run
// on, or the clock a test drives them by. Main thread.
qint64 motionClockMilliseconds();
// Replaces that clock for a test that drives Qt's animations by hand; an empty one restores the monotonic clock.
void setMotionClock(std::function<qint64()> clock);

// Draws a view part of the way between absent (progress 0) and in place (1) for a transition: its opacity and its
// offset and scale. Presence steps put it on the view while they run and take it off when they end in place.
class PresenceEffect final : public QGraphicsEffect {
  Q_OBJECT
  // For a view that times its own steps (a staggered entry).
  Q_PROPERTY(double progress READ progress WRITE setProgress)

 public:
  PresenceEffect(const PresenceTransition& transition, double progress, QObject* parent = nullptr);

  const PresenceTransition& transition() const { return m_transition; }
  // For a view whose distance to travel follows its layout (the edge it comes from moved meanwhile).
  void setTransition(const PresenceTransition& transition);
  double progress() const { return m_progress; }
  void setProgress(double progress);
  double opacity() const;
  // The view's drawing transform, in its own coordinates, for a view of `bounds`.
  QTransform transform(const QRectF& bounds) const;
  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  // The widget drawn through it (its parent), or null.
  QWidget* drawnWidget() const;
  // Where it draws the widget now, in the widget's parent's coordinates.
  QRect drawnArea() const;
  // Has `area` of the parent drawn again, the widgets beneath and in the drawn widget included.
  void drawAgain(const QRect& area) const;

  PresenceTransition m_transition;
  double m_progress;
};

// The presence effect `widget` is drawn through, or null when it is drawn as it is.
PresenceEffect* presenceEffect(const QWidget* widget);
// How far in `widget` is drawn: its presence effect's progress, else 1 while it is shown and 0 while hidden.
double presenceProgress(const QWidget* widget);
// Whether a presence step runs on `widget`.
bool isPresenceAnimating(const QWidget* widget);
// The presence step running on `widget` or on a view it lies in, up to its window, or null: while it runs, what
// `widget` shows is still drawn (a section fading out), so it keeps what it shows until the step has gone.
QVariantAnimation* presenceStepAround(const QWidget* widget);

// Plays `widget` in (from absent to its place) or out (from its place to absent, then `done`) over `milliseconds`
// along the transition's curve, through a PresenceEffect. The effect comes off when the widget ends in place, or
// out and hidden by `done`; a widget played out that `done` leaves visible (one deleted from the event loop) stays
// drawn at nothing. A step that starts while another runs on the widget takes over from where that one had got to.
// 0 ms (or less motion asked for) settles at once, `done` running before this returns. Returns the running
// animation (a child of `widget` named "vornPresence"), or null when it settled at once. The effect replaces any
// other the widget wears.
QVariantAnimation* playPresence(QWidget* widget, bool in, const PresenceTransition& transition, int milliseconds,
                                std::function<void()> done = {});

// Eases `widget` to be drawn `progress` of the way in (0 absent, 1 in place; an opacity of 0.5 is a dim) and keeps
// it drawn so until told otherwise: the effect stays on unless the progress is 1. For a dim or a view kept alive
// but out of sight (the sections of a cross-fade); input stays the caller's.
QVariantAnimation* easePresence(QWidget* widget, double progress, const PresenceTransition& transition,
                                int milliseconds);

// Shows or hides `widget` (its own visibility, as setVisible) with a presence step: showing makes it visible and
// plays it in; hiding plays it out and hides it at the end, so it keeps its place until it has gone, refusing the
// pointer, the keyboard focus and its shortcuts meanwhile. A widget whose window is not on screen, or a length of 0,
// changes at once. Asking again for what is under way does nothing; showing a leaving widget brings it back from
// where it had got to.
void setPresent(QWidget* widget, bool present, const PresenceTransition& transition, int milliseconds);
// Whether `widget` is shown and not on its way out.
bool isPresent(const QWidget* widget);

// Sent to a widget and everything in it the moment it starts leaving while still drawn (setPresent hiding it,
// dismissPresence): what they do on hiding that a person must not wait for (give the keyboard focus back, stop
// blocking what lies beneath) they do now.
QEvent::Type presenceLeavingEventType();

// Plays a widget that is going for good out and deletes it (from the event loop) once it has gone. From the call on
// it refuses the pointer, the keyboard focus and its shortcuts, and it reads as leaving (isPresent is false); one
// not on screen, or a length of 0, goes at once as letGo() lets it go. The caller forgets it now: it is not its to
// use any more.
void dismissPresence(QWidget* widget, const PresenceTransition& transition, int milliseconds);
// Lets go of a widget for good at once (a content replaced by another, a picture laid over a change): from the call
// on it refuses the pointer, the keyboard focus and its shortcuts and is drawn at nothing, and it is deleted from the
// event loop, since it may be running the handler that let it go. It is hidden on its way only when it holds the
// keyboard, which the hide hands on to the next control: a hide tells assistive technology that each part of it
// stopped showing, and a screen reader asks at once about what it is told of, when those parts are already gone.
// The caller forgets it now.
void letGo(QWidget* widget);
// Lets go of a widget for good that plays its own way out and deletes itself after: it goes on as it is, and is gone
// for assistive technology from the call on, as one let go of is.
void letGoAsItLeaves(QWidget* widget);
// Whether `widget`, or a view it lies in, was let go of for good (letGo, dismissPresence, letGoAsItLeaves) and waits
// for its deletion: a view that builds itself anew when what it shows changes builds nothing more then, since what it
// would make would go with it at once.
bool isLetGo(const QWidget* widget);

// Whether `widget` is on its way out of sight at this moment: it or a view it lies in, up to its window, is in the
// middle of being hidden (a window closing, or being destroyed while shown). No motion starts there: nothing is left
// to watch, and a window being destroyed must take no new views (the keyboard focus leaving its fields as it goes
// reaches their handlers then). Every presence step and cross-fade below settles at once on such a widget.
bool isLeavingSight(const QWidget* widget);

// Call just before `widget` changes what it shows (another step of a form, a new number, another look): a picture of
// it as it is now is laid over it and leaves with `transition` over `milliseconds`, so the old look gives way to the
// new one in place. Nothing happens with a length of 0, less motion asked for, or a widget not on screen.
void crossFade(QWidget* widget, const PresenceTransition& transition, int milliseconds);
// crossFade for a view whose height changes with its new look (a list showing more rows, another step of a form):
// the height it takes in its parent eases from the old one to the one its new content asks for, along the same
// curve and time, while the new content is laid out at its own height from the first frame and shown through it.
void crossFadeResizing(QWidget* widget, const PresenceTransition& transition, int milliseconds);
// The look a view draws inside itself: a card that keeps room around it for its shadow, with rounded corners.
struct DrawnShape {
  QMargins room;
  double cornerRadius = 0;
};
// crossFadeResizing for a view that draws `shape` inside itself: the old look is shown only inside the shape it drew
// (inside the one drawn now, while the view is shorter than it was), and the view's rows, laid out at their new height,
// only inside the shape as it is at each frame, so nothing hangs outside its edge as it grows or shrinks.
void crossFadeResizing(QWidget* widget, const PresenceTransition& transition, int milliseconds,
                       const DrawnShape& shape);
// Gives `label` its new text, fading from the old one when it changes.
void setTextFading(QLabel* label, const QString& text, int milliseconds);

}  // namespace vorn::VornFoundation
