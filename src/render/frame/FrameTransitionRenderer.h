#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "model/TimelineTransition.h"
#include "platform/image/Image.h"
#include "render/preview/TransitionHandlePlan.h"

#include <QSizeF>

namespace vorn {

// The pictures of timeline transitions as the frame renderer draws them: the effect of the
// transition's kind at the progress its window gives the time, over the two sides' pictures, drawn
// by the same rule playback and export use.
class FrameTransitionRenderer {
 public:
  static Image renderTransitionFrame(const Image& outgoing, const Image& incoming, const TimelineTransition& transition,
                                     const MediaTime& time, double cutTime, const QSizeF& renderSize);

  // The handle plan of the transition with the cut at `cutTime` rather than at the outgoing clip's
  // current end: the render plan's cut is what the frame is drawn for.
  static TransitionHandlePlan handlePlan(const TimelineTransition& transition, const Clip& outgoingClip,
                                         const Clip& incomingClip, double outgoingMediaEnd, double cutTime);
};

}  // namespace vorn
