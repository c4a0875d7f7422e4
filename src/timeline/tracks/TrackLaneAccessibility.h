#pragma once

namespace vorn {

class TrackLaneView;

// Registers, once per process, the accessibility factory that gives every track lane one child element per
// clip and per trim handle.
void installTrackLaneAccessibility();

// Tells assistive technology that the lane's current clip or join has the focus (the lane has the keyboard and
// its stop changed, or it just took the keyboard).
void announceTrackLaneFocus(TrackLaneView* lane);

}  // namespace vorn
