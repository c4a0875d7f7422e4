/*
 * Splits a clip's modifier list in one pass into the geometry applied first and the modifiers left
 * for later. The conform mode is asked of the clip itself, not read from the modifiers in the
 * loop. Hashing covers the three geometry fields that equality compares, so a new field has to be
 * added to hash() too.
 */
#include "render/plan/RenderGeometry.h"

namespace vorn {

namespace {
const QString kTransformKind = QStringLiteral("transform.2d");
const QString kCropKind = QStringLiteral("image.croprotate");
}  // namespace

const RenderGeometry& RenderGeometry::standard() {
  static const RenderGeometry value;
  return value;
}

RenderGeometry::Extraction RenderGeometry::extract(const Clip& clip) {
  Extraction result;
  bool tookOut = false;
  for (const Modifier& modifier : clip.modifiers) {
    if (modifier.kindID == kTransformKind) {
      // A disabled modifier is taken out as well but sets nothing. If several are enabled, the
      // last one in the list wins.
      if (modifier.isEnabled) result.geometry.transform = modifier;
      tookOut = true;
    } else if (modifier.kindID == kCropKind) {
      if (modifier.isEnabled) result.geometry.crop = modifier;
      tookOut = true;
    } else if (modifier.kindID != Clip::kSpatialConformKindID) {
      result.remainingModifiers.append(modifier);
    } else {
      tookOut = true;
    }
  }
  // A clip without geometry keeps its list, shared rather than copied: every layer of a long timeline holds one.
  if (!tookOut) result.remainingModifiers = clip.modifiers;
  result.geometry.conform = clip.spatialConformMode();
  return result;
}

void RenderGeometry::hash(Hasher& hasher) const {
  hasher.addString(toStoredText(conform));
  hasher.addOptional(transform, [&](const Modifier& m) { m.hash(hasher); });
  hasher.addOptional(crop, [&](const Modifier& m) { m.hash(hasher); });
}

std::size_t qHash(const RenderGeometry& value, std::size_t seed) { return hashOf(value, seed); }

}  // namespace vorn
