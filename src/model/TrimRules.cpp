#include "model/TrimRules.h"

#include <algorithm>
#include <cmath>

namespace vorn::EditOperations {

namespace {

// Puts a source that would start before its media back at 0. With its length known, or for a timed
// source, the clip gives up the time it had before the media's first instant; a still keeps the edge
// where it was asked.
void settleSourceStart(Clip& clip, bool keepsEdge, bool endFollowsDuration) {
  if (clip.sourceStartTime >= 0) return;
  if (!keepsEdge) {
    clip.startTime -= clip.sourceStartTime;
    clip.duration += clip.sourceStartTime;
    clip.sourceDuration = endFollowsDuration ? clip.duration : clip.sourceDuration + clip.sourceStartTime;
  }
  clip.sourceStartTime = 0;
}

}  // namespace

TrimSource trimSourceOf(const Asset* asset) {
  if (asset == nullptr) return {};
  return TrimSource{asset->duration, asset->type != Asset::AssetType::image};
}

std::optional<Clip> trimmingStart(const Clip& clip, double requestedStart, double lowerBound, const TrimSource& source,
                                  double shortest) {
  if (!std::isfinite(requestedStart)) return std::nullopt;
  Clip trimmed = clip;
  // Source time moves one to one with the edge; a retimed clip whose source is shorter than the clip
  // stops where its source runs out rather than give it a negative length. The edge stops a frame before
  // the clip's end.
  const double held = std::clamp(std::isfinite(shortest) ? shortest : 0.0, 0.0, std::max(clip.duration, 0.0));
  const double latest = clip.startTime + std::min(clip.duration - held, std::max(clip.sourceDuration, 0.0));
  const double start = std::min(std::max(requestedStart, lowerBound), latest);
  const double delta = start - clip.startTime;
  trimmed.sourceStartTime += delta;
  trimmed.sourceDuration -= delta;
  trimmed.startTime = start;
  trimmed.duration -= delta;
  settleSourceStart(trimmed, !source.length && !source.timed, /*endFollowsDuration=*/false);
  if (source.length) {
    const double remaining = std::max(*source.length - trimmed.sourceStartTime, 0.0);
    if (trimmed.sourceDuration > remaining) {
      trimmed.duration -= trimmed.sourceDuration - remaining;
      trimmed.sourceDuration = remaining;
    }
  }
  if (!(trimmed.duration > 0)) return std::nullopt;
  return trimmed;
}

std::optional<Clip> trimmingEnd(const Clip& clip, double requestedEnd, double upperBound, const TrimSource& source,
                                double shortest) {
  if (!std::isfinite(requestedEnd)) return std::nullopt;
  Clip trimmed = clip;
  const double room = upperBound - clip.startTime;
  const double held =
      std::min(std::clamp(std::isfinite(shortest) ? shortest : 0.0, 0.0, std::max(clip.duration, 0.0)), room);
  trimmed.duration = std::max(std::min(room, requestedEnd - clip.startTime), held);
  trimmed.sourceDuration = trimmed.duration;
  settleSourceStart(trimmed, !source.length && !source.timed, /*endFollowsDuration=*/true);
  if (source.length) {
    const double remaining = std::max(*source.length - trimmed.sourceStartTime, 0.0);
    if (trimmed.duration > remaining) {
      trimmed.duration = remaining;
      trimmed.sourceDuration = remaining;
    }
  }
  if (!(trimmed.duration > 0)) return std::nullopt;
  return trimmed;
}

}  // namespace vorn::EditOperations
