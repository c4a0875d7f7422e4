#include "render/frame/FrameTransitionRenderer.h"

#include "render/preview/TransitionFrameRenderer.h"

namespace vorn {

Image FrameTransitionRenderer::renderTransitionFrame(const Image& outgoing, const Image& incoming,
                                                     const TimelineTransition& transition, const MediaTime& time,
                                                     double cutTime, const QSizeF& renderSize) {
  // Playback and export draw through the same function, so a paused frame is the frame they show.
  return TransitionFrameRenderer::renderTransitionFrame(outgoing, incoming, transition, time, cutTime, renderSize);
}

TransitionHandlePlan FrameTransitionRenderer::handlePlan(const TimelineTransition& transition, const Clip& outgoingClip,
                                                         const Clip& incomingClip, double outgoingMediaEnd,
                                                         double cutTime) {
  // The plan's cut is the outgoing clip's end; placing the clip so that it ends on the given cut
  // moves nothing else the plan reads (rates and source times stay as they are).
  Clip placed = outgoingClip;
  if (placed.startTime + placed.duration != cutTime) placed.startTime = cutTime - placed.duration;
  return TransitionHandlePlan::make(transition, placed, incomingClip, outgoingMediaEnd);
}

}  // namespace vorn
