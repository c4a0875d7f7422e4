#pragma once

#include <QGraphicsEffect>
#include <QPointF>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace vorn::VornFoundation {

// How a view comes and goes: it fades (unless told not to), and may start from (or leave to) an offset from its
// place and a scale about one of its points. Offsets are in points; the anchor is a unit point of the view
// ((0, 0) its top-leading corner, (0, 1) its bottom-leading corner).
struct PresenceTransition {
  bool fades = true;
  QPointF offset;
  double scale = 1.0;
  QPointF anchor;

  static PresenceTransition fade() { return {}; }
  // Moves in from (and out to) `distance` points below its place, usually the view's own height.
  static PresenceTransition fromBottom(double distance) { return {true, QPointF(0, distance), 1.0, QPointF()}; }
  // Grows from `scale` about `anchor` while fading.
  static PresenceTransition scaled(double scale, QPointF anchor) { return {true, QPointF(), scale, anchor}; }
};

// Length in milliseconds of a coming or going of base length `k` seconds: effectsScaledMilliseconds(k), and 0 (at
// once) when the user asked for less motion. Read it when the step starts.
int presenceMilliseconds(double k);

// Draws a view part of the way between absent (progress 0) and in place (1) for a transition: its opacity and its
// offset and scale. Presence steps put it on the view while they run and take it off when they end.
class PresenceEffect final : public QGraphicsEffect {
  Q_OBJECT

 public:
  PresenceEffect(const PresenceTransition& transition, double progress, QObject* parent = nullptr);

  double progress() const { return m_progress; }
  void setProgress(double progress);
  double opacity() const;
  // The view's drawing transform, in its own coordinates, for a view of `bounds`.
  QTransform transform(const QRectF& bounds) const;
  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  PresenceTransition m_transition;
  double m_progress;
};

// Plays `widget` in (from absent to its place) or out (from its place to absent, then `done`) over `milliseconds`
// with the library's ease-out, through a PresenceEffect that is taken off when the step ends. A step that starts
// while another runs on the widget takes over from where that one had got to. 0 ms settles at once: no effect, and
// `done` runs before this returns. Returns the running animation (a child of `widget` named "vornPresence"), or
// null when it settled at once.
QVariantAnimation* playPresence(QWidget* widget, bool in, const PresenceTransition& transition, int milliseconds,
                                std::function<void()> done = {});

// Shows or hides `widget` (its own visibility, as setVisible) with a presence step: showing makes it visible and
// plays it in; hiding plays it out and hides it at the end, so it keeps its place until it has gone. A widget whose
// window is not on screen, or a length of 0, changes at once. Asking again for what is under way does nothing.
void setPresent(QWidget* widget, bool present, const PresenceTransition& transition, int milliseconds);
// Whether `widget` is shown and not on its way out.
bool isPresent(const QWidget* widget);

}  // namespace vorn::VornFoundation
