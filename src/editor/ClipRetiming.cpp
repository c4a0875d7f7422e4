#include "editor/ClipRetiming.h"

#include "editor/ModifierReading.h"
#include "model/EditOperations.h"

#include <cmath>

namespace vorn {

double ClipRetiming::speedFactor(const ModifierList& modifiers) {
  for (const Modifier& modifier : modifiers) {
    if (modifier.kindID != QLatin1String("video.speed") && modifier.kindID != QLatin1String("audio.speed")) continue;
    if (!modifier.isEnabled) continue;
    return modifierDouble(modifier, QStringLiteral("speed")).value_or(1.0);
  }
  return 1.0;
}

std::optional<int> ClipRetiming::captionMaxWordsPerLine(const ModifierList& modifiers) {
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    if (it->kindID == QLatin1String("caption.style") && it->isEnabled) return resolvedCaptionMaxWordsPerLine(*it);
  }
  return std::nullopt;
}

void ClipRetiming::retimeClip(const QUuid& clipID, TrackList& tracks, double speed) {
  if (std::isinf(speed)) return;
  const double effective = std::isnan(speed) ? kMinimumSpeed : std::max(speed, kMinimumSpeed);
  for (Track& track : tracks) {
    for (qsizetype i = 0; i < countOf(track.clips); ++i) {
      if (track.clips[i].id != clipID) continue;
      Clip& clip = track.clips[i];
      const double newDuration = clip.sourceDuration / effective;
      if (!std::isfinite(newDuration) || std::abs(newDuration - clip.duration) <= 1e-9) return;
      const double delta = newDuration - clip.duration;
      clip.duration = newDuration;
      for (qsizetype j = i + 1; j < countOf(track.clips); ++j) track.clips[j].startTime += delta;
      track = EditOperations::reconcileTransitions(track);
      return;
    }
  }
}

}  // namespace vorn
