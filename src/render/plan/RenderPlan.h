#pragma once

#include "model/Hasher.h"
#include "render/plan/RenderSegment.h"

#include <QList>
#include <QSizeF>

#include <cstdint>

namespace vorn {

// What the video picture of a timeline shows, frame by frame: its length in whole frames cut into
// segments, each with the layers active throughout it. Frame n covers the timeline times n / fps
// (inclusive) to (n + 1) / fps (exclusive). Built on the main thread by RenderPlanBuilder, then a
// plain immutable value handed to the frame server, the compositor and the interpreter.
//
// Segments of a built plan are non-empty, in frame order, without gap or overlap, from frame 0 to
// frameCount; a plan of zero frames has no segments.
struct RenderPlan {
  double fps = 30;
  std::int64_t frameCount = 0;
  QSizeF renderSize{0, 0};
  QList<RenderSegment> segments;

  // 30 fps, no frames, size 0 × 0: what holders keep before their first real plan.
  static const RenderPlan& empty();

  // The segment holding the frame, or nullptr; the pointer lives as long as this plan.
  const RenderSegment* segment(std::int64_t frame) const;
  // The segment of the frame that starts at or before `seconds` (rounded down); frame 0 when fps
  // is not a positive number. Times beyond the 64-bit frame range find no segment.
  const RenderSegment* segmentAtTime(double seconds) const;

  void hash(Hasher& hasher) const;
  // Exact on every field (QSizeF's own comparison is fuzzy).
  friend bool operator==(const RenderPlan& a, const RenderPlan& b) {
    return a.fps == b.fps && a.frameCount == b.frameCount && a.renderSize.width() == b.renderSize.width() &&
           a.renderSize.height() == b.renderSize.height() && a.segments == b.segments;
  }
};

std::size_t qHash(const RenderPlan& value, std::size_t seed = 0);

}  // namespace vorn
