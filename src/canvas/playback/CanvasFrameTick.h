#pragma once

namespace vorn {

// One display refresh as canvas playback sees it; times in seconds of the host clock.
struct CanvasFrameTick {
  double hostTime = 0;           // the refresh that produced the tick
  double targetPresentTime = 0;  // when the frame prepared now will be shown
  double delta = 0;              // since the previous tick's presentation time, 0 for the first

  friend bool operator==(const CanvasFrameTick&, const CanvasFrameTick&) = default;
};

}  // namespace vorn
