/*
 * Fills the shared record behind a layer, and compares and hashes layers by content. Equality and
 * hash() read the same five values, and must go on doing so for equal layers to hash alike.
 */
#include "render/plan/RenderLayer.h"

namespace vorn {

RenderLayer::RenderLayer() : d(new Data) {}

RenderLayer::RenderLayer(RenderLayerSource source, Clip clip, RenderGeometry geometry, bool suppressFadeIn,
                         bool suppressFadeOut)
    : d(new Data) {
  d->source = std::move(source);
  d->clip = std::move(clip);
  d->geometry = std::move(geometry);
  d->suppressFadeIn = suppressFadeIn;
  d->suppressFadeOut = suppressFadeOut;
}

bool operator==(const RenderLayer& a, const RenderLayer& b) {
  // Copies that share a record are equal at once, which spares comparing whole clips.
  if (a.d.constData() == b.d.constData()) return true;
  return a.source() == b.source() && a.clip() == b.clip() && a.geometry() == b.geometry() &&
         a.suppressFadeIn() == b.suppressFadeIn() && a.suppressFadeOut() == b.suppressFadeOut();
}

void RenderLayer::hash(Hasher& hasher) const {
  source().hash(hasher);
  clip().hash(hasher);
  geometry().hash(hasher);
  hasher.addBool(suppressFadeIn());
  hasher.addBool(suppressFadeOut());
}

std::size_t qHash(const RenderLayer& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
