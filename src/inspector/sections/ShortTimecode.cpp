/*
 * Turns the rate into frames per second and leaves counting and formatting to frameTimecode().
 */
#include "inspector/sections/ShortTimecode.h"

#include "platform/FrameTimecode.h"

namespace vorn {

QString shortTimecodeString(double seconds, FrameRate frameRate) {
  return frameTimecode(seconds, framesPerSecond(frameRate), TimecodeLayout::minutesSecondsFrames);
}

}  // namespace vorn
