#include "editor/TimecodeText.h"

#include "platform/FrameTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

QString timecodeString(double seconds, FrameRate frameRate) {
  const double time = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
  const double fps = framesPerSecond(frameRate);
  // Frame indices stop at 2^53; a time beyond that has no frame to name.
  if (!(time * fps < static_cast<double>(kLargestFrameIndex))) return QStringLiteral("--:--:--:--");
  // Every timeline rate is a whole number of frames per second, so the frame index splits exactly.
  const auto perSecond = static_cast<std::int64_t>(fps);
  const std::int64_t index = frameIndexAt(time, fps);
  const std::int64_t whole = index / perSecond;
  const std::int64_t hours = whole / 3600;
  const std::int64_t minutes = (whole % 3600) / 60;
  const std::int64_t secs = whole % 60;
  const std::int64_t frame = index % perSecond;
  return QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(hours),
                           static_cast<long long>(minutes), static_cast<long long>(secs),
                           static_cast<long long>(frame));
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
