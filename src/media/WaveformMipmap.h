#pragma once

#include "media/WaveformSummary.h"

#include <QFloat16>

#include <cstdint>
#include <span>
#include <vector>

namespace vorn {

// Builds the levels of a waveform summary: the finest level from samples, each coarser one from the
// level before it by folding four buckets into one. Used by the waveform generator.
class WaveformMipmap {
 public:
  // The levels, finest first: level 0 is `baseChannels` as given; every further level takes the
  // previous one's buckets in whole groups of four (a remainder of one to three is dropped), and the
  // building stops early at a level of fewer than four buckets. Needs a base bucket size of at least
  // 256 and a level count of at least 1.
  static std::vector<WaveformSummary::Level> build(std::uint32_t baseBucketSize,
                                                   std::vector<std::vector<qfloat16>> baseChannels, int levelCount);

  // Level 0 of samples already in memory, per channel: bucket j covers samples j × bucketSize up to
  // the end of the bucket or of the list, whichever comes first.
  static std::vector<std::vector<qfloat16>> baseLevel(std::span<const std::vector<float>> channels,
                                                      std::uint32_t bucketSize);

  // Appends binary16 minimum then maximum of `samples` (not empty) to `out`.
  static void appendMinMax(std::span<const float> samples, std::vector<qfloat16>& out);
};

}  // namespace vorn
