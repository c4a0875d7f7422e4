/*
 * Folds bursts of state signals into single deferred callbacks. A subclass picks its signals by
 * calling watch() in its constructor, and each of them leads to changed(), which disarms the
 * driver and queues one call; that call runs the callback and arms the driver again. The armed and
 * stopped flags carry this cycle, and stop() ends it for good. The factory functions at the end
 * are the way to obtain the subclasses, which are private to this file.
 */
#include "canvas/layers/CanvasObservationDriver.h"

#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <QMetaObject>

namespace vorn {

// Connects nothing itself; the driver hears no changes until a subclass calls watch().
CanvasObservationDriver::CanvasObservationDriver(CanvasState& state, std::function<void()> onChange)
    : m_state(&state), m_onChange(std::move(onChange)) {
  assertMainThread();
}

CanvasObservationDriver::~CanvasObservationDriver() = default;

void CanvasObservationDriver::stop() {
  assertMainThread();
  m_stopped = true;
  m_armed = false;
  // The state may already be gone, in which case the guarded pointer is null and its connections
  // went with it.
  if (m_state) disconnect(m_state, nullptr, this, nullptr);
}

void CanvasObservationDriver::changed() {
  // A change dropped while a call is waiting is not lost, because the callback reads the state
  // only when it runs.
  if (!m_armed || m_stopped) return;
  // Disarming before posting keeps at most one call in the queue: ten changes in a row give one
  // callback.
  m_armed = false;
  // Queued on this object, so a driver released before the call leaves it nothing to do.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Checked again here because stop() or the end of the state may come between posting and
        // running.
        if (m_stopped || !m_state) return;
        if (m_onChange) m_onChange();
        // The callback may itself have called stop(), so the flag is read once more before arming.
        if (!m_stopped) m_armed = true;
      },
      Qt::QueuedConnection);
}

namespace {

// Like its siblings below, it adds no members and only selects signals. The connections are made
// in the constructor body because watch() needs the state pointer that the base constructor sets.
class DragStateDriver final : public CanvasObservationDriver {
 public:
  DragStateDriver(CanvasState& state, std::function<void()> onChange)
      : CanvasObservationDriver(state, std::move(onChange)) {
    watch(&CanvasState::draggingObservationChanged, &CanvasState::liveDragDeltaObservationChanged);
  }
};

class CardsDriver final : public CanvasObservationDriver {
 public:
  CardsDriver(CanvasState& state, std::function<void()> onChange)
      : CanvasObservationDriver(state, std::move(onChange)) {
    // The callback takes no argument, so it cannot tell which of these signals woke it.
    watch(&CanvasState::cardsChanged, &CanvasState::editingObservationChanged, &CanvasState::previewingCardIDChanged,
          &CanvasState::hoverLatchObservationChanged, &CanvasState::hoveredHostObservationChanged,
          &CanvasState::resizingObservationChanged);
  }
};

class StrokesDriver final : public CanvasObservationDriver {
 public:
  StrokesDriver(CanvasState& state, std::function<void()> onChange)
      : CanvasObservationDriver(state, std::move(onChange)) {
    watch(&CanvasState::strokesChanged, &CanvasState::activeStrokeIDChanged);
  }
};

class SelectionDriver final : public CanvasObservationDriver {
 public:
  SelectionDriver(CanvasState& state, std::function<void()> onChange)
      : CanvasObservationDriver(state, std::move(onChange)) {
    watch(&CanvasState::marqueeRectChanged, &CanvasState::selectionObservationChanged,
          &CanvasState::inputSelectionChanged);
  }
};

class RegionBoardsDriver final : public CanvasObservationDriver {
 public:
  RegionBoardsDriver(CanvasState& state, std::function<void()> onChange)
      : CanvasObservationDriver(state, std::move(onChange)) {
    watch(&CanvasState::regionBoardsChanged, &CanvasState::regionBoardPresentationPreviewChanged,
          &CanvasState::selectedRegionBoardIDChanged, &CanvasState::activeRegionBoardIDChanged);
  }
};

}  // namespace

// The caller owns the driver. Destroying it cuts its connections and discards a call still queued,
// so it must be kept for as long as callbacks are wanted.
std::unique_ptr<CanvasObservationDriver> CanvasDragStateBinding::makeDriver(CanvasState& state,
                                                                            std::function<void()> onChange) {
  return std::make_unique<DragStateDriver>(state, std::move(onChange));
}
std::unique_ptr<CanvasObservationDriver> CanvasCardsBinding::makeDriver(CanvasState& state,
                                                                        std::function<void()> onChange) {
  return std::make_unique<CardsDriver>(state, std::move(onChange));
}
std::unique_ptr<CanvasObservationDriver> CanvasStrokesBinding::makeDriver(CanvasState& state,
                                                                          std::function<void()> onChange) {
  return std::make_unique<StrokesDriver>(state, std::move(onChange));
}
std::unique_ptr<CanvasObservationDriver> CanvasSelectionBinding::makeDriver(CanvasState& state,
                                                                            std::function<void()> onChange) {
  return std::make_unique<SelectionDriver>(state, std::move(onChange));
}
std::unique_ptr<CanvasObservationDriver> CanvasRegionBoardsBinding::makeDriver(CanvasState& state,
                                                                               std::function<void()> onChange) {
  return std::make_unique<RegionBoardsDriver>(state, std::move(onChange));
}

}  // namespace vorn
