#pragma once

#include "render/frame/PreviewQuality.h"

#include <QHashFunctions>

#include <cstdint>

namespace vorn {

// Names a rendered frame within one run: the memory frame cache and the frame server's renders in
// flight are keyed by it. `segmentHash` comes from a hasher seeded per run, so the key is never
// stored.
struct RenderFrameKey {
  std::int64_t segmentHash = 0;
  std::int64_t frameIndex = 0;
  PreviewQuality quality = PreviewQuality::half;

  friend bool operator==(const RenderFrameKey&, const RenderFrameKey&) = default;
};

inline std::size_t qHash(const RenderFrameKey& key, std::size_t seed = 0) {
  return qHashMulti(seed, key.segmentHash, key.frameIndex, toString(key.quality));
}

}  // namespace vorn
