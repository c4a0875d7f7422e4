#pragma once

#include "editor/TimelineTypes.h"

#include <QUuid>

#include <optional>

namespace vorn {

// Keeps a clip consistent with its modifiers: a speed modifier sets how long the clip lasts on the
// timeline, a caption style how its transcript is broken into lines.
struct ClipRetiming {
  static constexpr double kMinimumSpeed = 0.001;

  // The "speed" double of the first enabled "video.speed" or "audio.speed" modifier; 1 otherwise.
  static double speedFactor(const ModifierList& modifiers);
  // Words per line of the last enabled "caption.style" modifier, or none.
  static std::optional<int> captionMaxWordsPerLine(const ModifierList& modifiers);
  // Sets the clip's duration from its source duration and the speed, rippling the later clips of its
  // track by the change and reconciling that track's transitions. An infinite speed is refused.
  static void retimeClip(const QUuid& clipID, TrackList& tracks, double speed);
  // The clip's length on the timeline at `speed`, as retimeClip sets it.
  static double retimedDuration(const Clip& clip, double speed);
  // The speed that giving the clip `modifiers` retimes it to, when that would leave it shorter than one frame of
  // `frameRate` (and shorter than it is: a clip already under a frame may still be slowed); none otherwise. Such
  // a change is refused, as a split that would leave a piece shorter than a frame is.
  static std::optional<double> speedLeavingLessThanAFrame(const Clip& clip, const ModifierList& modifiers,
                                                          FrameRate frameRate);
};

}  // namespace vorn
