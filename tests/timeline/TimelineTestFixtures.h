#pragma once

#include "editor/TimelineState.h"

#include <memory>

namespace vorn::test {

// A timeline state over one video track holding a single 20 s clip, at 100 points per second.
inline std::unique_ptr<TimelineState> makeTwentySecondTimeline() {
  Timeline timeline;
  Track track;
  track.id = QUuid::createUuid();
  track.type = Track::TrackType::video;
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.duration = 20;
  clip.sourceDuration = 20;
  track.clips = {clip};
  timeline.tracks = {track};
  auto state = std::make_unique<TimelineState>(timeline);
  state->setSnapEnabled(false);
  state->layout().setPixelsPerSecond(100);
  state->layout().setScrollOffset(0);
  return state;
}

}  // namespace vorn::test
