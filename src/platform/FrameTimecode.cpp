/*
 * Writes a time as text in three steps: an unusable rate or time is replaced, the time becomes a
 * frame index at the true rate, and the index is split by the rounded rate into the fields the
 * layout asks for.
 */
#include "platform/FrameTimecode.h"

#include "platform/FrameTime.h"

#include <cmath>
#include <cstdint>

namespace vorn {

namespace {

// The rate a time is written at when the caller has none that makes a frame.
constexpr double kFallbackFramesPerSecond = 30;

// Two is a minimum width, so 125 minutes stays 125.
QString twoDigits(std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QString frameTimecode(double seconds, double fps, TimecodeLayout layout) {
  const double rate = std::isfinite(fps) && fps >= 1 ? fps : kFallbackFramesPerSecond;
  const bool pastLastFrame = seconds > 0 && !(seconds * rate < double(kLargestFrameIndex));
  if (pastLastFrame && layout == TimecodeLayout::hoursMinutesSecondsFrames) return QStringLiteral("--:--:--:--");
  const double time = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  // Rates below 1 were replaced above; 0.4 would round to a divisor of zero.
  const std::int64_t perSecond = std::llround(rate);
  const std::int64_t index = frameIndexAt(time, rate);
  // At 29.97 fps, 60 s is frame 1798, which 30 splits into 59 seconds and 28 frames, so the text
  // runs slightly behind the clock.
  const std::int64_t whole = index / perSecond;
  const std::int64_t frame = index % perSecond;
  switch (layout) {
    case TimecodeLayout::hoursMinutesSecondsFrames:
      return twoDigits(whole / 3600) + QLatin1Char(':') + twoDigits(whole % 3600 / 60) + QLatin1Char(':') +
             twoDigits(whole % 60) + QLatin1Char(':') + twoDigits(frame);
    case TimecodeLayout::minutesSecondsFrames:
      return twoDigits(whole / 60) + QLatin1Char(':') + twoDigits(whole % 60) + QLatin1Char(':') + twoDigits(frame);
    case TimecodeLayout::minutesSecondsDotFrames:
      return twoDigits(whole / 60) + QLatin1Char(':') + twoDigits(whole % 60) + QLatin1Char('.') + twoDigits(frame);
    case TimecodeLayout::minutesSeconds:
      return twoDigits(whole / 60) + QLatin1Char(':') + twoDigits(whole % 60);
  }
  return {};
}

}  // namespace vorn
