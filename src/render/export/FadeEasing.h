#pragma once

#include <QString>

namespace vorn {

// The easing shared by clip fades and their previews: progress x (clamped to 0...1) shaped by the
// curve named "easeIn", "easeOut" or "easeInOut"; any other name is linear.
double easedFadeProgress(double x, const QString& curve);

}  // namespace vorn
