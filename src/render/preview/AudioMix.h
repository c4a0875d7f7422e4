#pragma once

#include "model/MediaTime.h"
#include "render/preview/AudioEffectTapConfiguration.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn {

// A change of a track's volume from `startVolume` to `endVolume` across `timeRange`. A ramp with a
// `scope` acts only on sound played inside that stretch of the composition: the build scopes a
// placed clip's ramps to the clip, so the fade-out of one clip and the fade-in of the next on the
// same track never overwrite each other where their windows overlap.
struct AudioVolumeRamp {
  float startVolume = 1;
  float endVolume = 1;
  MediaTimeRange timeRange;
  std::optional<MediaTimeRange> scope;

  friend bool operator==(const AudioVolumeRamp&, const AudioVolumeRamp&) = default;
};

// How one composition audio track enters the mix: its volume ramps and its effect processing.
class AudioMixInputParameters {
 public:
  explicit AudioMixInputParameters(std::int32_t trackID) : m_trackID(trackID) {}

  std::int32_t trackID() const { return m_trackID; }

  void setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange& timeRange,
                     std::optional<MediaTimeRange> scope = std::nullopt);
  const QList<AudioVolumeRamp>& volumeRamps() const { return m_ramps; }

  void setAudioTap(std::optional<AudioEffectTapConfiguration> tap) { m_tap = std::move(tap); }
  const std::optional<AudioEffectTapConfiguration>& audioTap() const { return m_tap; }

  // The gain at `seconds`, from the ramps whose scope holds that time (or that have none): the
  // latest-set ramp running then, interpolated; else the end volume of the ramp that ended last
  // before it; else 1.
  double volumeAt(double seconds) const;
  // The same parameters with only the ramps that can act on sound in [from, to): a reader evaluates
  // volumes per sample, and a long track carries the ramps of all its clips.
  AudioMixInputParameters restrictedTo(double from, double to) const;

  friend bool operator==(const AudioMixInputParameters&, const AudioMixInputParameters&) = default;

 private:
  std::int32_t m_trackID = 0;
  QList<AudioVolumeRamp> m_ramps;
  std::optional<AudioEffectTapConfiguration> m_tap;
};

// The mix of a composition's audio tracks. Tracks without input parameters play at full volume
// without processing.
struct AudioMix {
  std::vector<AudioMixInputParameters> inputParameters;

  // The first parameters for the track, or nullptr.
  const AudioMixInputParameters* parameters(std::int32_t trackID) const;
};

}  // namespace vorn
