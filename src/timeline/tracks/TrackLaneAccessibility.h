#pragma once

namespace vorn {

// Registers, once per process, the accessibility factory that gives every track lane one child element per
// clip and per trim handle.
void installTrackLaneAccessibility();

}  // namespace vorn
