#pragma once

#include <QString>

namespace vorn {

// A duration as "MM:SS:FF" (minutes not wrapped at 60, seconds, frame within the second) for the inspector's
// summaries. A negative or non-finite duration reads "00:00:00"; the frame rate is rounded and taken as 30 when it
// is not a finite number of at least one frame per second.
QString shortTimecodeString(double seconds, double fps);

}  // namespace vorn
