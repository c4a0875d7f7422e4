/*
 * Subscribes the observation driver to the four camera signals of the canvas state; the base class
 * gathers the changes and calls back.
 */
#include "canvas/renderer/CanvasCameraBinding.h"

#include "editor/CanvasState.h"

namespace vorn {

CanvasCameraBinding::CanvasCameraBinding(CanvasState& state, std::function<void()> onChange)
    : CanvasObservationDriver(state, std::move(onChange)) {
  watch(&CanvasState::viewportZoomChanged, &CanvasState::viewportOffsetChanged, &CanvasState::isZoomingChanged,
        &CanvasState::isPanningChanged);
}

CanvasCameraBinding::~CanvasCameraBinding() = default;

}  // namespace vorn
