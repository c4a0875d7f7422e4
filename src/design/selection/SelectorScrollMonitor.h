#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

namespace vorn::VornFoundation {

class SlidingOptionSelector;

// What the selector's scroll state machine needs of one wheel event. A pixel delta or a gesture phase means a
// precise device (trackpad, smooth-scrolling mouse); an angle delta alone is a wheel notch. Qt's phases map onto the
// selector's phase bits: ScrollBegin began, ScrollUpdate changed, ScrollEnd ended; ScrollMomentum is a changed momentum
// phase. The larger of the two axes drives the strip, so a vertical wheel and a horizontal swipe both move it.
struct SelectorScrollFigures {
  double delta = 0;
  bool isZeroDelta = true;
  bool isPrecise = false;
  int phase = 0;
  int momentumPhase = 0;
};
SelectorScrollFigures selectorScrollFigures(const QWheelEvent& event);

// The application-wide wheel filter of one SlidingOptionSelector, installed while the pointer is over the
// enabled selector. It takes the wheel events that land on the base content of the window or on the selector's
// own interaction layer (never those over another owner's popup or modal), feeds them to the selector and
// consumes them, so an enclosing scroll area does not scroll as well. A trackpad gesture that began here keeps
// its later events even when they alone would not qualify.
class SelectorScrollMonitor final : public QObject {
 public:
  explicit SelectorScrollMonitor(SlidingOptionSelector* selector);
  ~SelectorScrollMonitor() override;

  bool isInstalled() const { return m_installed; }
  void install();
  void remove();
  bool isSequenceOwned() const { return m_sequenceOwned; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Returns whether the event was taken (and so must not travel on).
  bool handleScrollEvent(QWidget* receiver, QWheelEvent* event);

  SlidingOptionSelector* m_selector;
  bool m_installed = false;
  bool m_sequenceOwned = false;
};

}  // namespace vorn::VornFoundation
