#include "canvas/renderer/CanvasCameraBinding.h"

#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <QTimer>

namespace vorn {

CanvasCameraBinding::CanvasCameraBinding(CanvasState& state, std::function<void()> onChange)
    : m_state(&state), m_onChange(std::move(onChange)) {
  assertMainThread();
  connect(&state, &CanvasState::viewportZoomChanged, this, [this] { changed(); });
  connect(&state, &CanvasState::viewportOffsetChanged, this, [this] { changed(); });
  connect(&state, &CanvasState::isZoomingChanged, this, [this] { changed(); });
  connect(&state, &CanvasState::isPanningChanged, this, [this] { changed(); });
}

CanvasCameraBinding::~CanvasCameraBinding() = default;

void CanvasCameraBinding::stop() {
  assertMainThread();
  m_stopped = true;
  if (m_state) disconnect(m_state, nullptr, this, nullptr);
}

void CanvasCameraBinding::changed() {
  if (m_stopped || m_pending) return;
  m_pending = true;
  QTimer::singleShot(0, this, [this] {
    m_pending = false;
    if (!m_stopped && m_state && m_onChange) m_onChange();
  });
}

}  // namespace vorn
