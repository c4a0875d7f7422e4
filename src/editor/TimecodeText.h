#pragma once

#include "model/Timeline.h"

#include <QString>

namespace vorn {

// "hh:mm:ss:ff" of a timeline time. Callers pass times clamped at zero; a negative or NaN time
// reads as 0, and a time too large for whole seconds in 64 bits prints as "--:--:--:--".
QString timecodeString(double seconds, FrameRate frameRate);

}  // namespace vorn
