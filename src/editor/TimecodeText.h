#pragma once

#include "model/Timeline.h"

#include <QString>

namespace vorn {

// "hh:mm:ss:ff" of a timeline time at the timeline's rate: frameTimecode's transport layout. Callers pass times
// clamped at zero; a negative or NaN time reads as 0, and a time beyond 2^53 frames prints as "--:--:--:--". The
// frame is the one the monitor shows for the time (frameIndexAt).
QString timecodeString(double seconds, FrameRate frameRate);

}  // namespace vorn

namespace vorn {

// "mm:ss" of a duration: seconds below 0 count as 0, the rest is rounded to whole seconds (halves away from zero);
// minutes are not capped, so 6000 s reads "100:00". A NaN or infinite duration reads "00:00"; one beyond any take
// stops growing.
QString formatMinutesSeconds(double seconds);

}  // namespace vorn
