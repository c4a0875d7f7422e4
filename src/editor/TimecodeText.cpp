#include "editor/TimecodeText.h"

#include "platform/FrameTimecode.h"

#include <algorithm>
#include <cmath>

namespace vorn {

QString timecodeString(double seconds, FrameRate frameRate) {
  return frameTimecode(seconds, framesPerSecond(frameRate), TimecodeLayout::hoursMinutesSecondsFrames);
}

}  // namespace vorn

namespace vorn {

QString formatMinutesSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    return QStringLiteral("00:00");
  }
  // Whole seconds beyond any real take's length would overflow; they read as the largest count that fits.
  const double rounded = std::min(std::round(seconds), 9.0e15);
  const auto whole = static_cast<long long>(rounded);
  return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace vorn
