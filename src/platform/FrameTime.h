#pragma once

#include <cstdint>

namespace vorn {

// The one rule that turns a time in seconds into a frame of a frame grid and back. Every path that
// picks a frame for a time (stepping, timecode, paused preview, playback, export, snapping, the clips
// the editor makes) goes through it, so a time a hair under a frame start, such as 29 / 24 computed
// in doubles, reads as that frame everywhere instead of the one before on some paths.
//
// Frame k covers [k / fps, (k + 1) / fps). A time within kFrameTolerance of a frame (in frames, not
// seconds) counts as on it: far more than the rounding of any double product below 2^40 frames, far
// less than any real offset a person or a media timestamp can make.
inline constexpr double kFrameTolerance = 1e-6;

// The frame the time falls in. These give frame 0 for NaN, a non-positive rate or a time before
// zero, and stop at kLargestFrameIndex.
std::int64_t frameIndexAt(double seconds, double fps);
// The first frame starting at or after the time (a time on a frame start gives that frame).
std::int64_t frameIndexAtOrAfter(double seconds, double fps);
// The frame whose start is nearest the time, halves (within the tolerance) up.
std::int64_t nearestFrameIndex(double seconds, double fps);
// When frame `index` starts; 0 for a non-positive rate.
double frameStartTime(std::int64_t index, double fps);
// The time moved to the nearest frame start; the time itself for a non-positive rate or a non-finite time.
double nearestFrameTime(double seconds, double fps);
// The start of the frame the time falls in.
double frameFloorTime(double seconds, double fps);

// The frames that show what lies on the timeline from `start` to `end` (a clip, a transition's window, the
// timeline itself from 0 to its duration): frame k shows it exactly when its start k / fps lies in
// [start, end), a time within kFrameTolerance of a frame start counting as on it. So a clip shows from the
// first frame starting at or after its start up to the last frame starting before its end, wherever it was
// placed; a stretch in which no frame starts shows on none. The render plan, the export's frame count, the
// paused preview, playback and the agent's frames all count frames by it.
struct FrameSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;  // one past the last frame

  bool isEmpty() const { return end <= first; }
  bool contains(std::int64_t frame) const { return first <= frame && frame < end; }
  std::int64_t count() const { return isEmpty() ? 0 : end - first; }
};
// Empty for a bound that is not a number or a non-positive rate.
FrameSpan framesShowing(double start, double end, double fps);

// 2^53: every index below it is an exact double, far beyond any timeline.
inline constexpr std::int64_t kLargestFrameIndex = std::int64_t(1) << 53;

}  // namespace vorn
