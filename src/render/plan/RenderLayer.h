#pragma once

#include "model/Clip.h"
#include "model/Hasher.h"
#include "render/plan/RenderGeometry.h"
#include "render/plan/RenderLayerSource.h"

namespace vorn {

// One layer of a render segment. For media and still layers `clip` is the timeline clip without its
// geometry modifiers (those are in `geometry`); for adjustment layers it is the clip unchanged; for
// transition layers it is a placeholder clip made for the transition. Consumers apply
// clip.modifiers to the picture and read the clip's time span from it.
struct RenderLayer {
  RenderLayerSource source;
  Clip clip;
  RenderGeometry geometry;
  // A transition leads into (out of) this clip on its track, so its own fade is not applied.
  bool suppressFadeIn = false;
  bool suppressFadeOut = false;

  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderLayer&, const RenderLayer&) = default;
};

std::size_t qHash(const RenderLayer& value, std::size_t seed = 0);

}  // namespace vorn
