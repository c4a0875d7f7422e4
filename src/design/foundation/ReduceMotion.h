#pragma once

#include <functional>

namespace vorn::VornFoundation {

// Whether the user asked for less motion: the one answer every transition, eased value and staged animation of the
// views reads when it starts, and then changes at once. By default it is the desktop's own setting: what the
// application's watcher of it last heard (setDesktopAnimationsOff), or the application style's animation hints (a
// style that gives its widgets no animation length). A provider installed in its place answers instead (tests).
// Main thread.
bool reducesMotion();
// Replaces the provider; an empty one restores the desktop's setting.
void setReduceMotionProvider(std::function<bool()> provider);
// What the desktop's own setting says, as the application hears it (platform/DesktopAnimationSetting); off until
// told otherwise. Let go of with the process's other keeps.
void setDesktopAnimationsOff(bool off);

}  // namespace vorn::VornFoundation
