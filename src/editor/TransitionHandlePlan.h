#pragma once

#include "editor/TimelineTypes.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// How much to trim off two clips so that the transition between them takes its handles from their
// own media: `outgoingTrim` off the end of the outgoing clip (the part of the window after the cut),
// `incomingTrim` off the start of the incoming clip (the part before it), in timeline seconds.
struct TransitionHandlePlan {
  qsizetype fromClipIndex = -1;
  qsizetype toClipIndex = -1;
  double outgoingTrim = 0;
  double incomingTrim = 0;

  // None unless the track is a video track holding a non-dip transition between the two clips, one
  // of them lacks media under the window, and both clips stay non-empty after the trims.
  static std::optional<TransitionHandlePlan> forTransition(
      const QUuid& fromClipID, const QUuid& toClipID, const Track& track,
      const std::function<std::optional<double>(const QUuid&)>& mediaDuration);
};

}  // namespace vorn
