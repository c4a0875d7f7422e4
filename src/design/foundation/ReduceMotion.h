#pragma once

#include <functional>

namespace vorn::VornFoundation {

// Whether the user asked for less motion. Qt exposes no such system setting, so the answer comes from one
// provider the application may install; without one, motion is not reduced. Views that stage or stagger
// their animations read it when an animation starts. Main thread.
bool reducesMotion();
// Replaces the provider; an empty one restores the default (no reduction).
void setReduceMotionProvider(std::function<bool()> provider);

}  // namespace vorn::VornFoundation
