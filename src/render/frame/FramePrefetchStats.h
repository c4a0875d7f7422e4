#pragma once

#include <cstdint>

namespace vorn {

// The prefetch scheduler's counters.
struct FramePrefetchStats {
  // Frame requests that returned, of any pass; never reset.
  std::int64_t rendered = 0;
  // Frame requests that returned while their pass was current; reset by cancel() and every new pass.
  std::int64_t completed = 0;
  // Jobs given up (not admitted, or returned after their pass went stale); never reset.
  std::int64_t abandoned = 0;
  // The most jobs ever admitted at once; never reset.
  std::int64_t peakConcurrency = 0;
  // Frames in the current pass's neighbourhood.
  std::int64_t planned = 0;

  friend bool operator==(const FramePrefetchStats&, const FramePrefetchStats&) = default;
};

}  // namespace vorn
