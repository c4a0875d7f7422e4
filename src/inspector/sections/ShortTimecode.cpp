#include "inspector/sections/ShortTimecode.h"

#include <QLatin1Char>

#include <cmath>

namespace vorn {

QString shortTimecodeString(double seconds, double fps) {
  const QString zero = QStringLiteral("00:00:00");
  if (!std::isfinite(seconds) || seconds < 0) return zero;
  double rate = std::isfinite(fps) && fps > 0 ? std::round(fps) : 30;
  // A rate that rounds to no frame at all would divide by zero below.
  if (rate < 1) rate = 30;
  // Past this the frame count no longer fits a 64-bit integer; no real duration comes near it.
  constexpr double kLargestFrameCount = 9.0e15;
  const double frames = std::min(std::round(seconds * rate), kLargestFrameCount);
  const qint64 totalFrames = static_cast<qint64>(frames);
  const qint64 framesPerSecond = static_cast<qint64>(rate);
  const qint64 totalSeconds = totalFrames / framesPerSecond;
  return QStringLiteral("%1:%2:%3")
      .arg(totalSeconds / 60, 2, 10, QLatin1Char('0'))
      .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'))
      .arg(totalFrames % framesPerSecond, 2, 10, QLatin1Char('0'));
}

}  // namespace vorn
