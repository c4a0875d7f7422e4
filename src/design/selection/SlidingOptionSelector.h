#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/interaction/InteractionEnvironment.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace vorn::VornFoundation {

class SelectorScrollMonitor;

// One choice of a SlidingOptionSelector; its value is its identity.
struct SlidingOption {
  QVariant value;
  QString label;                       // shown verbatim
  std::optional<QString> detail;       // a smaller second line
  std::optional<QString> systemImage;  // a symbol before the texts
};

// Fields of a SlidingOptionSelector, in order. Callers fill every field.
struct SlidingOptionSelectorOptions {
  QList<SlidingOption> options;  // left to right
  Binding<QVariant> selection;
  std::function<void(const QVariant&)> action;  // told after each change the control commits
};

// The selector's clock and its delayed calls. Snaps after a pause, the wait for momentum and the fling estimate
// all go through it, so tests can step time themselves. Delayed calls are never cancelled: a stale one finds its
// generation counter changed and does nothing.
class SelectorTimeSource {
 public:
  virtual ~SelectorTimeSource() = default;
  virtual std::chrono::milliseconds now() const = 0;
  // Runs `callback` once after `delay`, on the main thread, unless `context` is gone by then.
  virtual void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback) = 0;
};

// Picks one value out of a short list: the options sit side by side on a strip inside a dark rounded track, and
// the strip slides so that the selected option sits in the middle; options fade with their distance from the
// middle and under soft edges. The strip follows a drag (resisting past the ends, snapping on release, carried
// further by a fling), a click on an option, Left, Right, Home and End while focused, and the wheel or a
// trackpad swipe while hovered. Each committed change slides, calls the action and plays a haptic. The arrow keys
// (Left and Up back, Right and Down on), Home and End go to the selector before the window's shortcuts for them.
//
// Used by the speed-preset strips of the speed modifiers and by the new-project form (aspect ratio, orientation,
// resolution); callers may replace the default identifier with their own objectName. A screen reader finds the
// options as items of the control, so it can hear and choose each of them, not only the one in the middle; the
// control itself is a combo box whose value is the chosen option, told again at each change.
class SlidingOptionSelector final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(QStringList accessibilityItems READ accessibilityItems)
  Q_PROPERTY(int accessibilitySelectedItem READ selectedIndex)

 public:
  static constexpr double kContainerHeight = 44.0;
  static constexpr double kItemWidth = 96.0;
  static constexpr double kEdgeFadeWidth = 28.0;
  static constexpr double kCornerRadius = 12.0;
  // Points of strip travel per point of trackpad travel.
  static constexpr double kPanScale = 0.55;
  // Precise travel (points) that moves one option on a device without gesture phases.
  static constexpr double kPreciseStep = 18.0;
  static constexpr std::chrono::milliseconds kIdleSnapDelay{180};
  static constexpr std::chrono::milliseconds kMomentumWait{40};
  // A press must travel this far before it drags the strip; a shorter press is a click on an option.
  static constexpr double kDragThreshold = 3.0;
  // Qt reports no predicted end of a drag, so the fling is estimated: the pointer's velocity over the last
  // kFlingSampleWindow before release, carried for kFlingProjectionSeconds (the glide of a scroll view at its
  // normal deceleration, 0.998 per millisecond: v × 0.998 / 0.002 / 1000 ≈ v × 0.5 s). Half of the projected
  // travel is added, at most three spans.
  static constexpr std::chrono::milliseconds kFlingSampleWindow{100};
  static constexpr double kFlingProjectionSeconds = 0.499;

  // Gesture phases of a scroll, as bits (a phase and a momentum phase may each hold several).
  enum ScrollPhase : int {
    phaseNone = 0,
    phaseBegan = 1,
    phaseStationary = 2,
    phaseChanged = 4,
    phaseEnded = 8,
    phaseCancelled = 16,
    phaseMayBegin = 32,
  };

  explicit SlidingOptionSelector(SlidingOptionSelectorOptions options, QWidget* parent = nullptr);
  // With a clock of the caller's (tests); the default reads a steady clock and waits on QTimer.
  SlidingOptionSelector(SlidingOptionSelectorOptions options, std::shared_ptr<SelectorTimeSource> time,
                        QWidget* parent = nullptr);
  ~SlidingOptionSelector() override;

  const SlidingOptionSelectorOptions& options() const { return m_options; }
  void setOptions(SlidingOptionSelectorOptions options);
  // Picks up an outside change of the selection (not animated).
  void refresh();

  // Index of the first option whose value is the selection; 0 when none is, and for an empty list.
  int selectedIndex() const;
  int clampedIndex(int index) const;
  std::optional<SlidingOption> option(int index) const;

  // Geometry of the current width.
  double trackWidth() const;
  double itemSpan() const;
  double restingOffset() const;
  // The strip's left edge as drawn now (animating, dragged or resting).
  double currentOffset() const;
  int centredIndex() const;
  double itemOpacity(int index) const;

  // The shown displacement for a raw one: exact between the end options, resisting beyond them.
  double rubberBandedTranslation(double translation, double span) const;
  // The option a displacement points at; a displacement to the right points at lower indices.
  int targetIndex(double translation, double span) const;

  // Commits the option at (the clamped) `index` with `pattern`, unless it is already the selection.
  void select(int index, HapticFeedback::Pattern pattern);
  // Ends a drag or pan, committing the option at `index` when there is one and it differs.
  void settle(std::optional<int> index);

  // The scroll state machine, fed by the scroll monitor with one event's figures.
  void handleScroll(double delta, bool isZeroDelta, bool isPrecise, int phase, int momentumPhase);
  // Installs or removes the application scroll filter; idempotent. Removing it finishes a running pan.
  void setScrollMonitorActive(bool active);
  bool isScrollMonitorActive() const;

  // Hover reports: the track's, and one option's (a late exit of a previous option keeps the new one).
  void handleContainerHover(bool hovering);
  void handleItemHover(int index, bool hovering);

  bool isDragging() const { return m_isDragging; }
  bool isPanning() const { return m_isPanning; }
  bool isInteracting() const { return m_isDragging || m_isPanning; }
  double dragTranslation() const { return m_dragTranslation; }
  double scrollAccumulator() const { return m_scrollAccumulator; }
  std::optional<int> hoveredIndex() const { return m_hoveredIndex; }
  bool isHoveringContainer() const { return m_isHoveringContainer; }
  // The pointer cursors this control has pushed and not popped (0 or 1).
  int cursorDepth() const { return m_cursor.isPushed() ? 1 : 0; }
  bool isCursorClosedHand() const { return m_cursor.isPushed() && m_closedHand; }
  bool isOffsetAnimating() const;
  std::optional<InteractionContext> interactionContext() const { return m_interactionContext.get(); }

  QString accessibilityValue() const;
  // The options as a screen reader lists them ("label, detail"), where each is drawn now, and a press on one.
  QStringList accessibilityItems() const;
  Q_INVOKABLE QRect accessibilityItemRect(int index) const;
  Q_INVOKABLE void selectAccessibilityItem(int index);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Runs `change` and slides the strip from where it is drawn to where the change puts it.
  void paintSelector(QPainter& painter);
  void animated(const std::function<void()>& change);
  void writeSelection(const QVariant& value);
  // The step a key asks for: -1, +1, or to the first (INT_MIN) or last (INT_MAX) option; none for other keys.
  static std::optional<int> keyStep(const QKeyEvent& event);
  void tickHaptic(int index);
  void refreshCursor();
  void setInteracting(bool dragging, bool panning);
  void dragChanged(double translation);
  void dragEnded(double translation);
  std::optional<int> itemAt(double x) const;
  void updateItemHover(const QPointF& location);
  double estimatedFling(double translation) const;
  void cancelIdleSnap();
  void scheduleIdleSnap();
  void awaitMomentum(int sequence);

  SlidingOptionSelectorOptions m_options;
  std::shared_ptr<SelectorTimeSource> m_time;
  EnvironmentValue<std::optional<InteractionContext>> m_interactionContext;
  QVariantAnimation* m_offsetAnimation;
  std::unique_ptr<SelectorScrollMonitor> m_scrollMonitor;
  ControlCursor m_cursor;
  bool m_closedHand = false;

  double m_dragTranslation = 0;
  bool m_isDragging = false;
  bool m_isPanning = false;
  std::optional<int> m_lastHapticIndex;
  double m_scrollAccumulator = 0;
  std::optional<int> m_hoveredIndex;
  bool m_isHoveringContainer = false;
  bool m_panAwaitingMomentum = false;
  int m_panSequence = 0;
  int m_idleSnapSequence = 0;
  // The span the pan and the scroll steps measure with (the span of the last layout).
  double m_currentItemSpan = kItemWidth;

  // The press of a possible drag, and the pointer's recent positions for the fling estimate.
  std::optional<QPointF> m_pressPoint;
  double m_pressSpan = kItemWidth;
  struct PointerSample {
    std::chrono::milliseconds time;
    double x;
  };
  std::deque<PointerSample> m_samples;
  QImage m_rowLayer;
};

}  // namespace vorn::VornFoundation
