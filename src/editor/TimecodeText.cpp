#include "editor/TimecodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

QString timecodeString(double seconds, FrameRate frameRate) {
  const double time = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
  // 2^63 is the first double beyond the 64-bit range.
  if (!(time < 9223372036854775808.0)) return QStringLiteral("--:--:--:--");
  const auto whole = static_cast<std::int64_t>(time);
  const std::int64_t hours = whole / 3600;
  const std::int64_t minutes = (whole % 3600) / 60;
  const std::int64_t secs = whole % 60;
  // The fraction is divided by one frame's length, not multiplied by the rate: the two round
  // differently for times such as 1.68 s at 25 fps.
  const auto frame =
      static_cast<std::int64_t>(std::floor((time - static_cast<double>(whole)) / (1.0 / framesPerSecond(frameRate))));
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
