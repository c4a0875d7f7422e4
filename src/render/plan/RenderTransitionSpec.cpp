/*
 * Splits a transition's clip into geometry and remaining modifiers, and hashes the spec together
 * with both of its sides.
 */
#include "render/plan/RenderTransitionSpec.h"

namespace vorn {

namespace {

void hashTransitionSide(const std::optional<RenderTransitionSide>& side, Hasher& hasher) {
  // The flag keeps an absent side distinct: without it, a lone outgoing side and an equal lone
  // incoming side would feed the same sequence.
  hasher.addBool(side.has_value());
  if (side) side->hash(hasher);
}

}  // namespace

RenderTransitionSide RenderTransitionSide::of(const Clip& clip, bool suppressFadeIn, bool suppressFadeOut) {
  RenderGeometry::Extraction extraction = RenderGeometry::extract(clip);
  RenderTransitionSide side;
  side.clip = clip;
  // The clip was copied whole, so this overwrite is what removes the geometry modifiers, which
  // live on in side.geometry.
  side.clip.modifiers = std::move(extraction.remainingModifiers);
  side.geometry = std::move(extraction.geometry);
  side.suppressFadeIn = suppressFadeIn;
  side.suppressFadeOut = suppressFadeOut;
  return side;
}

void RenderTransitionSide::hash(Hasher& hasher) const {
  clip.hash(hasher);
  geometry.hash(hasher);
  hasher.addBool(suppressFadeIn);
  hasher.addBool(suppressFadeOut);
}

void RenderTransitionSpec::hash(Hasher& hasher) const {
  hasher.addUuid(transitionID);
  transition.hash(hasher);
  hasher.addDouble(cutTime);
  hasher.addBool(usesLiveMainFrame);
  hasher.addUuid(renderClipID);
  hashTransitionSide(outgoing, hasher);
  hashTransitionSide(incoming, hasher);
}

std::size_t qHash(const RenderTransitionSpec& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
