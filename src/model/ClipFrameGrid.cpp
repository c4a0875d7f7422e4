/*
 * Rounds a clip's start and end to frame starts of a given rate, or lengthens a too-short clip to
 * one frame. Both paths work on a copy and scale the source duration by new length over old, which
 * keeps the playback rate. A clip with a non-finite start or length, or a length of zero or less,
 * comes back unchanged, so that division has a usable divisor.
 */
#include "model/ClipFrameGrid.h"

#include "platform/FrameTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::EditOperations {

double oneFrame(FrameRate frameRate) { return frameStartTime(1, framesPerSecond(frameRate)); }

bool isShorterThanOneFrame(double duration, FrameRate frameRate) {
  const double frame = oneFrame(frameRate);
  // Negated so that a NaN duration counts as shorter too.
  return !(duration >= frame - kFrameTolerance * frame);
}

Clip clipHeldToOneFrame(const Clip& clip, FrameRate frameRate) {
  if (!std::isfinite(clip.startTime) || !std::isfinite(clip.duration) || clip.duration <= 0) return clip;
  if (!isShorterThanOneFrame(clip.duration, frameRate)) return clip;
  Clip held = clip;
  held.duration = oneFrame(frameRate);
  held.sourceDuration = clip.sourceDuration * (held.duration / clip.duration);
  return held;
}

Clip clipOnFrameGrid(const Clip& clip, FrameRate frameRate) {
  const double fps = framesPerSecond(frameRate);
  if (!std::isfinite(clip.startTime) || !std::isfinite(clip.duration) || clip.duration <= 0) return clip;
  Clip placed = clip;
  const double start = std::max(0.0, clip.startTime);
  const double end = start + clip.duration;
  const bool isCaption = clip.kind == ClipKind::caption;
  const std::int64_t first = isCaption ? frameIndexAt(start, fps) : nearestFrameIndex(start, fps);
  std::int64_t last = nearestFrameIndex(end, fps);
  if (clip.kind == ClipKind::media) {
    // Neither past its end nor, with a start moved earlier, longer than the media it plays.
    if (frameStartTime(last, fps) > end) last = frameIndexAt(end, fps);
    // In frames, a start at 1.4 and a length of 2.7 round to 1 and 4; three frames exceed 2.7, so
    // the end drops to 3.
    if (last - first > 1 && frameStartTime(last - first, fps) > clip.duration + kFrameTolerance / fps) --last;
  }
  last = std::max(last, first + 1);
  placed.startTime = frameStartTime(first, fps);
  // The length as a whole number of frames, so that equal lengths store equal numbers.
  placed.duration = frameStartTime(last - first, fps);
  placed.sourceDuration = clip.sourceDuration * (placed.duration / clip.duration);
  if (isCaption && placed.captionTranscript) {
    // Word times count from the block's start.
    const double shift = start - placed.startTime;
    // At 25 fps a block at 1.03 moves to 1.0, so a word at 0.5 becomes 0.53 and still falls at
    // 1.53.
    for (CaptionLine& line : placed.captionTranscript->lines) {
      for (CaptionWord& word : line.words) {
        word.start += shift;
        word.end += shift;
      }
    }
  }
  return placed;
}

}  // namespace vorn::EditOperations
