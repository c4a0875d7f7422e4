#pragma once

#include <cstdint>

namespace vorn {

// What rendering one frame for the idle sweep came to.
struct SweepFrameOutcome {
  enum class Kind {
    // Rendered and handed to the disk cache; `approxBytes` is the size of its raw pixels.
    rendered,
    // Already in the memory or the disk cache.
    skippedCached,
    // No segment covers the frame, or the frame has no persistable key.
    skippedIneligible,
    // No disk cache, no byte cap, or the disk cache is torn down.
    disabled,
    // The caller cancelled, the render produced nothing, the plan changed meanwhile, or the raw pixels
    // could not be taken.
    cancelled,
  };

  Kind kind = Kind::cancelled;
  std::int64_t approxBytes = 0;

  static SweepFrameOutcome rendered(std::int64_t approxBytes) { return {Kind::rendered, approxBytes}; }
  static SweepFrameOutcome of(Kind kind) { return {kind, 0}; }

  friend bool operator==(const SweepFrameOutcome& a, const SweepFrameOutcome& b) {
    return a.kind == b.kind && (a.kind != Kind::rendered || a.approxBytes == b.approxBytes);
  }
};

}  // namespace vorn
