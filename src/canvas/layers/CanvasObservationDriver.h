#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vorn {

class CanvasState;

// Turns changes of a chosen few canvas-state signals into one main-thread callback. After it is armed,
// the first watched change posts one queued call and disarms; every change until that call runs is
// folded into it, and the call reads whatever the state holds by then. The driver re-arms after the
// callback returns, so a change made by the callback itself wakes nothing. Changes signalled from
// another thread arrive queued and take the same path. Deciding whether a change matters is left to
// the consumer, whose reconcilers skip unchanged input.
class CanvasObservationDriver : public QObject {
 public:
  CanvasObservationDriver(CanvasState& state, std::function<void()> onChange);
  ~CanvasObservationDriver() override;

  // Stops for good: a call already posted does nothing and the driver never re-arms.
  void stop();
  bool isStopped() const { return m_stopped; }
  bool isArmed() const { return m_armed; }

 protected:
  template <typename... Signals>
  void watch(Signals... signals) {
    (connect(m_state.data(), signals, this, &CanvasObservationDriver::changed), ...);
  }

 private:
  void changed();

  QPointer<CanvasState> m_state;
  std::function<void()> m_onChange;
  bool m_armed = true;
  bool m_stopped = false;
};

// The drivers the renderer coordinator keeps, one per group of state it draws. Each is armed at once.
namespace CanvasDragStateBinding {
std::unique_ptr<CanvasObservationDriver> makeDriver(CanvasState& state, std::function<void()> onChange);
}
namespace CanvasCardsBinding {
std::unique_ptr<CanvasObservationDriver> makeDriver(CanvasState& state, std::function<void()> onChange);
}
namespace CanvasStrokesBinding {
std::unique_ptr<CanvasObservationDriver> makeDriver(CanvasState& state, std::function<void()> onChange);
}
namespace CanvasSelectionBinding {
std::unique_ptr<CanvasObservationDriver> makeDriver(CanvasState& state, std::function<void()> onChange);
}
namespace CanvasRegionBoardsBinding {
std::unique_ptr<CanvasObservationDriver> makeDriver(CanvasState& state, std::function<void()> onChange);
}

}  // namespace vorn
