/*
 * Converts between seconds and frame indices by scaling with the rate, shifting by the tolerance
 * and rounding; one helper then clamps the result. The functions that snap a time go to an index
 * and back.
 */
#include "platform/FrameTime.h"

#include <cmath>

namespace vorn {

namespace {

// `frames` made a whole index within [0, kLargestFrameIndex]; NaN reads as 0.
std::int64_t wholeIndex(double frames) {
  // The negated comparison also catches NaN, whose cast to an integer below would be undefined.
  if (!(frames > 0)) return 0;
  if (!(frames < static_cast<double>(kLargestFrameIndex))) return kLargestFrameIndex;
  return static_cast<std::int64_t>(frames);
}

}  // namespace

std::int64_t frameIndexAt(double seconds, double fps) {
  if (!(fps > 0)) return 0;
  return wholeIndex(std::floor(seconds * fps + kFrameTolerance));
}

std::int64_t frameIndexAtOrAfter(double seconds, double fps) {
  if (!(fps > 0)) return 0;
  // At 24 fps, 1.00000001 s scales to 24.00000024; less the tolerance it rounds up to 24, not 25.
  return wholeIndex(std::ceil(seconds * fps - kFrameTolerance));
}

std::int64_t nearestFrameIndex(double seconds, double fps) {
  if (!(fps > 0)) return 0;
  return wholeIndex(std::floor(seconds * fps + 0.5 + kFrameTolerance));
}

FrameSpan framesShowing(double start, double end, double fps) {
  if (!(fps > 0) || std::isnan(start) || std::isnan(end)) return {};
  // Both bounds round the same way, so spans that meet share no frame: at 10 fps, 0 to 0.25 gives
  // [0, 3) and 0.25 to 0.5 gives [3, 5).
  return {frameIndexAtOrAfter(start, fps), frameIndexAtOrAfter(end, fps)};
}

double frameStartTime(std::int64_t index, double fps) {
  if (!(fps > 0)) return 0;
  return static_cast<double>(index) / fps;
}

double nearestFrameTime(double seconds, double fps) {
  if (!(fps > 0) || !std::isfinite(seconds)) return seconds;
  return frameStartTime(nearestFrameIndex(seconds, fps), fps);
}

double frameFloorTime(double seconds, double fps) {
  if (!(fps > 0) || !std::isfinite(seconds)) return seconds;
  return frameStartTime(frameIndexAt(seconds, fps), fps);
}

}  // namespace vorn
