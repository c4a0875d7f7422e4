/*
 * Derives a clip's timeline length and caption line limit from its modifiers, and applies a new
 * length to its track. The check for too short a result and the retiming itself share one duration
 * formula, so they agree on the length a speed gives.
 */
#include "editor/ClipRetiming.h"

#include "editor/ModifierReading.h"
#include "model/ClipFrameGrid.h"
#include "model/EditOperations.h"

#include <cmath>

namespace vorn {

double ClipRetiming::speedFactor(const ModifierList& modifiers) {
  for (const Modifier& modifier : modifiers) {
    if (modifier.kindID != QLatin1String("video.speed") && modifier.kindID != QLatin1String("audio.speed")) continue;
    if (!modifier.isEnabled) continue;
    // The first enabled speed modifier decides even when it has no value: it then counts as 1, and
    // later ones aren't looked at.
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

double ClipRetiming::retimedDuration(const Clip& clip, double speed) {
  // NaN is tested first because std::max would pass it through. A 10 s source lasts 5 s at speed
  // 2, and 10000 s at speed 0.
  const double effective = std::isnan(speed) ? kMinimumSpeed : std::max(speed, kMinimumSpeed);
  return clip.sourceDuration / effective;
}

std::optional<double> ClipRetiming::speedLeavingLessThanAFrame(const Clip& clip, const ModifierList& modifiers,
                                                               FrameRate frameRate) {
  const double speed = speedFactor(modifiers);
  if (!std::isfinite(speed) || std::abs(speedFactor(clip.modifiers) - speed) <= 1e-9) return std::nullopt;
  const double duration = retimedDuration(clip, speed);
  if (!std::isfinite(duration) || !(duration < clip.duration)) return std::nullopt;
  if (!EditOperations::isShorterThanOneFrame(duration, frameRate)) return std::nullopt;
  return speed;
}

void ClipRetiming::retimeClip(const QUuid& clipID, TrackList& tracks, double speed) {
  if (std::isinf(speed)) return;
  for (Track& track : tracks) {
    for (qsizetype i = 0; i < countOf(track.clips); ++i) {
      if (track.clips[i].id != clipID) continue;
      Clip& clip = track.clips[i];
      const double newDuration = retimedDuration(clip, speed);
      if (!std::isfinite(newDuration) || std::abs(newDuration - clip.duration) <= 1e-9) return;
      const double delta = newDuration - clip.duration;
      clip.duration = newDuration;
      // Shifts by list position: when a clip shrinks from 4 s to 2 s, each later one starts 2 s
      // earlier.
      for (qsizetype j = i + 1; j < countOf(track.clips); ++j) track.clips[j].startTime += delta;
      track = EditOperations::reconcileTransitions(track);
      return;
    }
  }
}

}  // namespace vorn
