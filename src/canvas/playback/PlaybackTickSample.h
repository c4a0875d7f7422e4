#pragma once

namespace vorn {

// One display tick as the playback owner measured it; times in seconds.
struct PlaybackTickSample {
  double time = 0;
  double frameDuration = 0;   // the display's frame interval: the budget of the tick
  double decodeWallTime = 0;  // wall-clock time spent decoding for the tick
  double lastGPUTime = 0;     // render time of the last frame
  int missedCards = 0;        // cards that missed their frame in the tick

  friend bool operator==(const PlaybackTickSample&, const PlaybackTickSample&) = default;
};

}  // namespace vorn
