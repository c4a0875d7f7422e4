#pragma once

#include "model/Clip.h"
#include "model/Hasher.h"
#include "model/Modifier.h"
#include "model/SpatialConformMode.h"

#include <QList>

#include <optional>

namespace vorn {

// How a layer's picture is fitted into the render size, then cropped and placed: the clip's conform
// mode and its enabled "image.croprotate" and "transform.2d" modifiers, taken out of the modifier
// list so that the interpreter applies them before the remaining modifiers.
struct RenderGeometry {
  SpatialConformMode conform = SpatialConformMode::fit;
  std::optional<Modifier> transform;
  std::optional<Modifier> crop;

  // A clip's geometry and the modifiers that remain after it is taken out.
  struct Extraction;

  // Fit, no transform, no crop: what adjustment and transition layers carry.
  static const RenderGeometry& standard();
  static Extraction extract(const Clip& clip);

  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderGeometry&, const RenderGeometry&) = default;
};

struct RenderGeometry::Extraction {
  RenderGeometry geometry;
  // Every other modifier in its order, enabled or not; "video.spatialConform" ones are dropped.
  QList<Modifier> remainingModifiers;
};

std::size_t qHash(const RenderGeometry& value, std::size_t seed = 0);

}  // namespace vorn
