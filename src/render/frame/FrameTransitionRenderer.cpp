#include "render/frame/FrameTransitionRenderer.h"

#include "render/filters/ColorFilters.h"
#include "render/filters/CompositeFilters.h"
#include "render/preview/PreviewEngine.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kMaximumHoldFraction = 0.8;
constexpr double kMinimumSide = 0.0001;

// Every channel of the premultiplied picture times the factor.
Image scaled(const Image& image, double factor) {
  return ColorFilters::colorMatrix(image, ColorMatrix::alphaScale(float(factor))).cropped(image.extent());
}

Image mix(const Image& from, const Image& to, double amount) {
  if (amount <= 0) return from;
  if (amount >= 1) return to;
  return CompositeFilters::addition(scaled(to, amount), scaled(from, 1 - amount));
}

// How much of the dip's colour shows: up over the first side, held, down over the last side.
double dipAmount(const TimelineTransition& transition, double progress) {
  double hold = 0;
  if (transition.duration > 0) {
    const double fraction = transition.hold / transition.duration;
    hold = std::isfinite(fraction) ? std::clamp(fraction, 0.0, kMaximumHoldFraction) : 0;
  }
  const double side = std::max((1 - hold) / 2, kMinimumSide);
  if (progress < side) return progress / side;
  if (progress <= side + hold) return 1;
  return std::max(1 - (progress - side - hold) / side, 0.0);
}

}  // namespace

Image FrameTransitionRenderer::renderTransitionFrame(const Image& outgoing, const Image& incoming,
                                                     const TimelineTransition& transition, const MediaTime& time,
                                                     double cutTime, const QSizeF& renderSize) {
  const double progress = PreviewEngine::transitionProgress(transition, time, cutTime);
  const ImageRect frame{0, 0, renderSize.width(), renderSize.height()};
  switch (transition.kind) {
    case TimelineTransitionKind::crossDissolve:
    case TimelineTransitionKind::filmDissolve:
    case TimelineTransitionKind::additiveDissolve:
      return mix(outgoing, incoming, progress).cropped(frame);
    case TimelineTransitionKind::dipToBlack:
    case TimelineTransitionKind::dipToWhite: {
      const float level = transition.kind == TimelineTransitionKind::dipToWhite ? 1.0f : 0.0f;
      const Image colour = Image::constantColor(level, level, level).cropped(frame);
      const Image picture = time.seconds() < cutTime ? outgoing : incoming;
      return mix(picture, colour, dipAmount(transition, progress)).cropped(frame);
    }
    case TimelineTransitionKind::wipe: {
      const Image uncovered = incoming.cropped({0, 0, renderSize.width() * progress, renderSize.height()});
      return uncovered.compositedOver(outgoing).cropped(frame);
    }
  }
  return incoming.cropped(frame);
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
