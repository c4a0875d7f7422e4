/*
 * Names, compares and hashes the source of a layer according to the case its variant holds. The id
 * getters try each case that has such an id and otherwise return nothing. Equality and hashing
 * both look at the case first and then at its payload.
 */
#include "render/plan/RenderLayerSource.h"

namespace vorn {

QString toStoredText(RenderLayerSource::Case sourceCase) {
  switch (sourceCase) {
    case RenderLayerSource::Case::media:
      return QStringLiteral("media");
    case RenderLayerSource::Case::still:
      return QStringLiteral("still");
    case RenderLayerSource::Case::adjustment:
      return QStringLiteral("adjustment");
    case RenderLayerSource::Case::transition:
      return QStringLiteral("transition");
  }
  // Reached just for a value outside the enum; the switch handles each named case.
  return QStringLiteral("media");
}

std::optional<QUuid> RenderLayerSource::clipID() const {
  if (const Media* m = asMedia()) return m->clipID;
  if (const Still* s = asStill()) return s->clipID;
  if (const Adjustment* a = asAdjustment()) return a->clipID;
  return std::nullopt;
}

std::optional<QUuid> RenderLayerSource::timelineTrackID() const {
  if (const Media* m = asMedia()) return m->timelineTrackID;
  if (const Still* s = asStill()) return s->timelineTrackID;
  if (const Transition* t = asTransition()) return t->timelineTrackID;
  return std::nullopt;
}

void RenderLayerSource::hash(Hasher& hasher) const {
  // Media and still sources carry the same two ids, so the case name is what sets their hashes
  // apart.
  hasher.addString(toStoredText(sourceCase()));
  if (const Media* m = asMedia()) {
    hasher.addUuid(m->timelineTrackID);
    hasher.addUuid(m->clipID);
  } else if (const Still* s = asStill()) {
    hasher.addUuid(s->timelineTrackID);
    hasher.addUuid(s->clipID);
  } else if (const Adjustment* a = asAdjustment()) {
    hasher.addUuid(a->clipID);
  } else if (const Transition* t = asTransition()) {
    hasher.addUuid(t->timelineTrackID);
    t->desc.hash(hasher);
  }
}

bool operator==(const RenderLayerSource& a, const RenderLayerSource& b) {
  if (a.m_value.index() != b.m_value.index()) return false;
  // The variant's own comparison would compare the shared pointers by address, and equal
  // transitions built separately would differ. The index check above ensures that b holds a
  // transition too.
  if (const RenderLayerSource::Transition* transition = a.asTransition()) return *transition == *b.asTransition();
  return a.m_value == b.m_value;
}

std::size_t qHash(const RenderLayerSource& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
