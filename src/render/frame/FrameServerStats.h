#pragma once

#include <cstdint>

namespace vorn {

// A snapshot of the frame server's counters, published by the preview frame service for views.
struct FrameServerStats {
  std::uint64_t planVersion = 0;
  // Frames the memory cache holds.
  std::int64_t cachedFrames = 0;
  // Renders in flight.
  std::int64_t inFlight = 0;
  std::int64_t hits = 0;
  std::int64_t misses = 0;
  std::int64_t deduped = 0;
  std::int64_t rasterizeFailures = 0;

  friend bool operator==(const FrameServerStats&, const FrameServerStats&) = default;
};

}  // namespace vorn
