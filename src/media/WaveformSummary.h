#pragma once

#include <QByteArray>
#include <QFloat16>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// The multi-resolution min/max waveform of one audio file: for every channel, the smallest and largest
// sample of each bucket of sample frames, at several bucket sizes. Made by the waveform generator, kept
// on disk as a `.vwave` sidecar and reduced to a display envelope by the waveform store.
struct WaveformSummary {
  struct Level {
    std::uint32_t bucketSize = 0;
    // One list per channel: minimum then maximum of every bucket, as binary16.
    std::vector<std::vector<qfloat16>> channels;

    // Half the length of the first channel list; 0 without channels.
    std::size_t bucketCount() const { return channels.empty() ? 0 : channels.front().size() / 2; }
    friend bool operator==(const Level&, const Level&) = default;
  };

  std::uint32_t sampleRate = 0;
  std::uint8_t channelCount = 0;
  // Decoded sample frames divided by sampleRate.
  double durationSeconds = 0;
  // Identity of the decoded samples: the SHA-256 of them when made by the generator.
  QByteArray contentHash;
  // Finest first; each further level has buckets four times as long.
  std::vector<Level> levels;

  friend bool operator==(const WaveformSummary&, const WaveformSummary&) = default;
};

}  // namespace vorn
