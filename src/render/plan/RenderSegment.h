#pragma once

#include "model/Hasher.h"
#include "render/plan/RenderLayer.h"

#include <QList>

#include <cstdint>

namespace vorn {

// A run of frames throughout which the same layers are active.
struct RenderSegment {
  // Frames lowerBound (inclusive) to upperBound (exclusive).
  struct FrameRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool contains(std::int64_t frame) const { return frame >= lowerBound && frame < upperBound; }
    std::int64_t count() const { return upperBound - lowerBound; }
    bool isEmpty() const { return upperBound <= lowerBound; }
    friend bool operator==(const FrameRange&, const FrameRange&) = default;
  };

  FrameRange frameRange;
  // Bottom to top: the first is drawn first over the background, each later one over the picture so
  // far; an adjustment layer acts on the picture made from the layers before it.
  QList<RenderLayer> layers;

  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderSegment&, const RenderSegment&) = default;
};

// The hash of a layer list alone, under which callers remember per-segment work.
std::size_t hashOfLayers(const QList<RenderLayer>& layers, std::size_t seed = 0);
std::size_t qHash(const RenderSegment& value, std::size_t seed = 0);

}  // namespace vorn
