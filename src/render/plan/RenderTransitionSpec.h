#pragma once

#include "model/Hasher.h"
#include "model/TimelineTransition.h"

#include <QUuid>

namespace vorn {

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

  void hash(Hasher& hasher) const;
  friend bool operator==(const RenderTransitionSpec&, const RenderTransitionSpec&) = default;
};

std::size_t qHash(const RenderTransitionSpec& value, std::size_t seed = 0);

}  // namespace vorn
