#pragma once

#include "model/Clip.h"
#include "model/Hasher.h"
#include "model/TimelineTransition.h"
#include "render/plan/RenderGeometry.h"

#include <QUuid>

#include <optional>

namespace vorn {

// One clip of a transition as its own layer draws it outside the transition: the clip less its
// geometry modifiers, that geometry, and whether transitions suppress its fades. Each side of the
// transition is that layer's picture, so a clip looks the same inside the transition as next to it.
struct RenderTransitionSide {
  Clip clip;
  RenderGeometry geometry;
  bool suppressFadeIn = false;
  bool suppressFadeOut = false;

  // The side of a timeline clip, split as the plan builder splits its layer.
  static RenderTransitionSide of(const Clip& clip, bool suppressFadeIn, bool suppressFadeOut);
  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderTransitionSide&, const RenderTransitionSide&) = default;
};

// A transition running on a track, as a render plan layer carries it.
struct RenderTransitionSpec {
  QUuid transitionID;
  TimelineTransition transition;
  // The outgoing clip's end on the timeline, in seconds.
  double cutTime = 0;
  // Dips draw from the live frame of the main clip (outgoing before the cut, incoming from it)
  // instead of prepared outgoing and incoming pictures.
  bool usesLiveMainFrame = false;
  // The id of the placeholder clip the transition layer carries; the transition's id as built.
  QUuid renderClipID;
  // The layers of the outgoing and incoming clips; none where the plan was made without them, and
  // then a drawer falls back to the clip itself.
  std::optional<RenderTransitionSide> outgoing;
  std::optional<RenderTransitionSide> incoming;

  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderTransitionSpec&, const RenderTransitionSpec&) = default;
};

std::size_t qHash(const RenderTransitionSpec& value, std::size_t seed = 0);

}  // namespace vorn
