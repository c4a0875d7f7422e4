#pragma once

#include "render/frame/PreviewQuality.h"

#include <QString>

#include <cstdint>

namespace vorn {

// Names a rendered frame across runs by content alone: the digest of what its segment draws, its
// place in the plan, its tier and size, and the colour space it was drawn in. Its file stem names
// the frame's entry in the disk frame cache.
struct PersistableRenderFrameKey {
  QString segmentDigest;
  std::int64_t frameIndex = 0;
  double fps = 0;
  PreviewQuality quality = PreviewQuality::half;
  std::int32_t renderWidth = 0;
  std::int32_t renderHeight = 0;
  QString colorSpaceToken;

  // The lower-case hex SHA-256 of the key's canonical "RFK1" bytes; both zeros of fps write alike.
  QString fileStem() const;

  // fps compares as a number, so 0 and -0 are equal.
  friend bool operator==(const PersistableRenderFrameKey&, const PersistableRenderFrameKey&) = default;
};

std::size_t qHash(const PersistableRenderFrameKey& key, std::size_t seed = 0);

}  // namespace vorn
