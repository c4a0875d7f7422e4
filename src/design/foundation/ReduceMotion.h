#pragma once

#include <functional>

namespace vorn::VornFoundation {

// Whether the user asked for less motion: the one answer every transition, eased value and staged animation of the
// views reads when it starts, and then changes at once. By default it is the desktop's own setting as Qt reads it,
// the application style's animation hints (a desktop with animations turned off gives its widgets no animation
// length); a provider installed in its place answers instead (tests). Main thread.
bool reducesMotion();
// Replaces the provider; an empty one restores the desktop's setting.
void setReduceMotionProvider(std::function<bool()> provider);

}  // namespace vorn::VornFoundation
