/*
 * Catches wheel events across the whole application and hands those meant for one selector to its
 * handleScroll(). While installed, eventFilter() passes on the deliveries made to widgets;
 * handleScrollEvent() asks the window's coordinator who owns the point, reduces the event to
 * figures and decides whether to take it. m_sequenceOwned links the events of one gesture: set at
 * its beginning, read by its later events and cleared at its end or on removal.
 */
#include "design/selection/SelectorScrollMonitor.h"

#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/selection/SlidingOptionSelector.h"

#include <QApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace vorn::VornFoundation {

SelectorScrollFigures selectorScrollFigures(const QWheelEvent& event) {
  SelectorScrollFigures figures;
  // Only precise devices report gesture phases; their first and last events carry no pixels.
  figures.isPrecise = !event.pixelDelta().isNull() || event.phase() != Qt::NoScrollPhase;
  // Precise devices are read in pixels and a wheel notch in angle units, so a delta has no meaning
  // without isPrecise beside it.
  const QPointF deltas = figures.isPrecise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta());
  const double dx = deltas.x();
  const double dy = deltas.y();
  figures.isZeroDelta = dx == 0 && dy == 0;
  // The dominant axis keeps its sign: (3, -8) gives -8. On a tie the horizontal axis wins.
  if (!figures.isZeroDelta) figures.delta = std::abs(dy) > std::abs(dx) ? dy : dx;
  switch (event.phase()) {
    case Qt::NoScrollPhase:
      break;
    case Qt::ScrollBegin:
      figures.phase = SlidingOptionSelector::phaseBegan;
      break;
    case Qt::ScrollUpdate:
      figures.phase = SlidingOptionSelector::phaseChanged;
      break;
    case Qt::ScrollEnd:
      figures.phase = SlidingOptionSelector::phaseEnded;
      break;
    case Qt::ScrollMomentum:
      // Momentum goes into its own field and leaves phase at 0, so handleScrollEvent() has to look
      // at both before it treats an event as a plain notch.
      figures.momentumPhase = SlidingOptionSelector::phaseChanged;
      break;
  }
  return figures;
}

// The selector is held as a plain pointer and used unchecked, so it must stay alive for as long as
// the monitor is installed.
SelectorScrollMonitor::SelectorScrollMonitor(SlidingOptionSelector* selector) : m_selector(selector) {}

SelectorScrollMonitor::~SelectorScrollMonitor() { remove(); }

void SelectorScrollMonitor::install() {
  if (m_installed || !qApp) return;
  qApp->installEventFilter(this);
  m_installed = true;
}

void SelectorScrollMonitor::remove() {
  if (!m_installed) return;
  // qApp is null once the application object is gone, which the destructor may meet at shutdown.
  if (qApp) qApp->removeEventFilter(this);
  m_installed = false;
  // A gesture cut off by removal must not count as owned after the next install().
  m_sequenceOwned = false;
}

bool SelectorScrollMonitor::eventFilter(QObject* watched, QEvent* event) {
  // The window object sees a spontaneous wheel event before its widgets; the widget delivery carries the point.
  if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
  return handleScrollEvent(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
}

// Returning false lets the event travel on untouched. That is the answer for a window without a
// registered coordinator, for a point on another owner's layer and for the rest of a gesture that
// began elsewhere.
bool SelectorScrollMonitor::handleScrollEvent(QWidget* receiver, QWheelEvent* event) {
  const QWidget* window = receiver->window();
  if (!window) return false;
  const WindowInteractionCoordinator* coordinator = WindowInteractionCoordinator::registered(window);
  if (!coordinator) return false;
  // The disposition is asked for with a point in window coordinates, while the event carries one
  // relative to the receiver.
  const QPointF location = receiver->mapTo(window, event->position());
  const InteractionDisposition disposition = coordinator->disposition(location, window, InteractionEventKind::scroll);
  if (disposition.kind() != InteractionDisposition::Kind::base) {
    // A selector inside a popup takes the scrolls over its own popup, not those over someone else's layer.
    const std::optional<InteractionContext> context = m_selector->interactionContext();
    if (!context || context->ownerID != disposition.layerID()) return false;
  }

  const SelectorScrollFigures figures = selectorScrollFigures(*event);
  if (figures.phase & SlidingOptionSelector::phaseBegan) m_sequenceOwned = true;
  const bool owned = m_sequenceOwned;
  bool handle = false;
  if (figures.phase & SlidingOptionSelector::phaseBegan) {
    handle = true;
  } else if (!(figures.phase & (SlidingOptionSelector::phaseChanged | SlidingOptionSelector::phaseEnded)) &&
             figures.momentumPhase == 0) {
    // A wheel notch, or a stationary, may-begin or cancelled phase alone.
    handle = !((figures.phase & SlidingOptionSelector::phaseCancelled) && !owned);
  } else {
    // Changed, ended and momentum events continue a gesture, so they are taken only if its
    // beginning was.
    handle = owned;
  }
  if (!handle) return false;

  // The selector's action may take the selector (and this filter) down.
  const QPointer<SelectorScrollMonitor> alive(this);
  m_selector->handleScroll(figures.delta, figures.isZeroDelta, figures.isPrecise, figures.phase, figures.momentumPhase);
  if (!alive) return true;
  const int endBits = SlidingOptionSelector::phaseEnded | SlidingOptionSelector::phaseCancelled;
  // Cleared after the selector has had the event, so the closing event itself still counts as part
  // of the owned gesture.
  if ((figures.phase & endBits) || (figures.momentumPhase & endBits)) m_sequenceOwned = false;
  // Qt offers an ignored wheel event to the parent widget next, so filtering it is paired with
  // accepting it.
  event->accept();
  return true;
}

}  // namespace vorn::VornFoundation
