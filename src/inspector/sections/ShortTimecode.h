#pragma once

#include "model/Timeline.h"

#include <QString>

namespace vorn {

// A duration as "MM:SS:FF" (minutes not wrapped at 60, seconds, frame within the second) for the inspector's
// summaries, counted in the frames of the project's rate as the transport counts them (frameTimecode). A negative
// or non-finite duration reads "00:00:00".
QString shortTimecodeString(double seconds, FrameRate frameRate);

}  // namespace vorn
