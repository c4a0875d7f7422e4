/*
 * Works out how loud a track is at a given moment from the volume ramps set on it. Ramps pile up
 * in the order they are set, and that order decides between overlapping ones, so it has to survive
 * every copy. A reader looks up a track's parameters by id, narrows them to one stretch, then asks
 * for a gain at each time.
 */
#include "render/preview/AudioMix.h"

namespace vorn {

namespace {

// Half-open: a time exactly at the end is outside, so of two ranges that touch only the later one
// holds it.
bool holds(const MediaTimeRange& range, double seconds) {
  const double start = range.start.seconds();
  return seconds >= start && seconds < start + range.duration.seconds();
}

}  // namespace

void AudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange& timeRange,
                                            std::optional<MediaTimeRange> scope) {
  m_ramps.append(AudioVolumeRamp{startVolume, endVolume, timeRange, std::move(scope)});
}

double AudioMixInputParameters::volumeAt(double seconds) const {
  const AudioVolumeRamp* running = nullptr;
  const AudioVolumeRamp* ended = nullptr;
  double endedAt = 0;
  for (const AudioVolumeRamp& ramp : m_ramps) {
    if (ramp.scope && !holds(*ramp.scope, seconds)) continue;
    const double start = ramp.timeRange.start.seconds();
    const double length = ramp.timeRange.duration.seconds();
    if (seconds >= start && seconds < start + length) {
      running = &ramp;  // later ramps win
    } else if (seconds >= start + length && (!ended || start + length >= endedAt)) {
      // With equal end times, `>=` lets the ramp set later win here too.
      ended = &ramp;
      endedAt = start + length;
    }
  }
  if (running) {
    const double length = running->timeRange.duration.seconds();
    // A ramp from 1 to 0 over 2 s to 4 s gives progress 0.25 at 2.5 s, so a gain of 0.75.
    const double progress = length > 0 ? (seconds - running->timeRange.start.seconds()) / length : 1;
    return running->startVolume + (running->endVolume - running->startVolume) * progress;
  }
  return ended ? ended->endVolume : 1.0;
}

AudioMixInputParameters AudioMixInputParameters::restrictedTo(double from, double to) const {
  // Carries the track id and ramps only; the audio tap is not copied.
  AudioMixInputParameters restricted(m_trackID);
  for (const AudioVolumeRamp& ramp : m_ramps) {
    if (ramp.timeRange.start.seconds() >= to) continue;  // neither running nor ended in the stretch
    if (ramp.scope && (ramp.scope->start.seconds() >= to || ramp.scope->endSeconds() <= from)) continue;
    // Ramps that ended before `from` stay in, because their end volume still holds afterwards.
    restricted.m_ramps.append(ramp);
  }
  return restricted;
}

const AudioMixInputParameters* AudioMix::parameters(std::int32_t trackID) const {
  for (const AudioMixInputParameters& candidate : inputParameters) {
    if (candidate.trackID() == trackID) return &candidate;
  }
  return nullptr;
}

}  // namespace vorn
