/*
 * Finds the segment that shows a given frame or time, and hashes a whole plan. A time is first
 * turned into a frame index and then looked up like any other frame.
 */
#include "render/plan/RenderPlan.h"

#include "platform/FrameTime.h"

#include <cmath>

namespace vorn {

const RenderPlan& RenderPlan::empty() {
  static const RenderPlan value;
  return value;
}

// The binary search relies on segments being sorted and free of overlap. With ranges [0, 30) and
// [30, 90), frame 30 is past the first and found in the second. An empty plan skips the loop.
const RenderSegment* RenderPlan::segment(std::int64_t frame) const {
  qsizetype lo = 0;
  qsizetype hi = segments.size() - 1;
  while (lo <= hi) {
    const qsizetype mid = lo + (hi - lo) / 2;
    const RenderSegment::FrameRange& range = segments[mid].frameRange;
    if (frame < range.lowerBound) {
      hi = mid - 1;
    } else if (frame < range.upperBound) {
      return &segments[mid];
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

const RenderSegment* RenderPlan::segmentAtTime(double seconds) const {
  std::int64_t frame = 0;
  if (fps > 0) {
    // Outside the frame range (or NaN) there is no frame to find.
    if (!(std::abs(seconds * fps) < static_cast<double>(kLargestFrameIndex))) return nullptr;
    // Rounding down keeps times before zero out of frame 0: -0.01 s at 30 fps is -0.3, which
    // becomes frame -1.
    frame = seconds < 0 ? static_cast<std::int64_t>(std::floor(seconds * fps)) : frameIndexAt(seconds, fps);
  }
  return segment(frame);
}

void RenderPlan::hash(Hasher& hasher) const {
  hasher.addDouble(fps);
  hasher.addInt64(frameCount);
  hasher.addDouble(renderSize.width());
  hasher.addDouble(renderSize.height());
  hasher.addCount(segments.size());
  for (const RenderSegment& segment : segments) segment.hash(hasher);
}

std::size_t qHash(const RenderPlan& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
