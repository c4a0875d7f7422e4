/*
 * Hashes whole segments and bare layer lists through one helper, so both feed their layers to the
 * hasher alike.
 */
#include "render/plan/RenderSegment.h"

namespace vorn {

namespace {
void addLayers(Hasher& hasher, const QList<RenderLayer>& layers) {
  hasher.addCount(layers.size());
  for (const RenderLayer& layer : layers) layer.hash(hasher);
}
}  // namespace

void RenderSegment::hash(Hasher& hasher) const {
  hasher.addInt64(frameRange.lowerBound);
  hasher.addInt64(frameRange.upperBound);
  addLayers(hasher, layers);
}

// The frame range stays out, so equal layers at frames 0 to 30 and 90 to 120 hash alike under one
// seed.
std::size_t hashOfLayers(const QList<RenderLayer>& layers, std::size_t seed) {
  Hasher hasher(seed);
  addLayers(hasher, layers);
  return hasher.finalize();
}

std::size_t qHash(const RenderSegment& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
