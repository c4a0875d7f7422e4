#pragma once

#include "canvas/layers/CanvasObservationDriver.h"

#include <functional>

namespace vorn {

class CanvasState;

// Wakes the renderer when the canvas camera changes: the viewport zoom or offset, or whether a zoom
// or a pan is in progress. Changes made in one turn of the event loop run onChange once, after the
// turn, so a burst of camera steps costs one apply pass with the last camera. Nothing else the
// renderer draws wakes it. Main thread only.
class CanvasCameraBinding : public CanvasObservationDriver {
 public:
  CanvasCameraBinding(CanvasState& state, std::function<void()> onChange);
  ~CanvasCameraBinding() override;
};

}  // namespace vorn
