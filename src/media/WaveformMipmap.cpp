/*
 * Reduces audio samples to minimum and maximum pairs at several resolutions. baseLevel cuts each
 * channel into buckets and calls appendMinMax for each one; build takes such pairs as its finest
 * level and derives the coarser levels from them without going back to the samples. Pairs lie flat
 * in one vector, so bucket j has its minimum at 2j and its maximum at 2j + 1.
 */
#include "media/WaveformMipmap.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace vorn {

// An empty span must not be passed, because the first sample seeds both extremes.
void WaveformMipmap::appendMinMax(std::span<const float> samples, std::vector<qfloat16>& out) {
  float low = samples.front();
  float high = samples.front();
  for (const float sample : samples) {
    low = sample < low ? sample : low;
    high = sample > high ? sample : high;
  }
  out.push_back(qfloat16(low));
  out.push_back(qfloat16(high));
}

std::vector<std::vector<qfloat16>> WaveformMipmap::baseLevel(std::span<const std::vector<float>> channels,
                                                             std::uint32_t bucketSize) {
  Q_ASSERT(bucketSize > 0);
  std::vector<std::vector<qfloat16>> level;
  level.reserve(channels.size());
  for (const auto& channel : channels) {
    std::vector<qfloat16> pairs;
    // Rounds up to count the partial last bucket: 1000 samples at 256 give 4 buckets and 8 values,
    // the last bucket covering 232 samples.
    pairs.reserve((channel.size() + bucketSize - 1) / bucketSize * 2);
    for (std::size_t start = 0; start < channel.size(); start += bucketSize) {
      const std::size_t count = std::min<std::size_t>(bucketSize, channel.size() - start);
      appendMinMax(std::span<const float>(channel).subspan(start, count), pairs);
    }
    level.push_back(std::move(pairs));
  }
  return level;
}

std::vector<WaveformSummary::Level> WaveformMipmap::build(std::uint32_t baseBucketSize,
                                                          std::vector<std::vector<qfloat16>> baseChannels,
                                                          int levelCount) {
  Q_ASSERT(baseBucketSize >= 256 && levelCount >= 1);
  std::vector<WaveformSummary::Level> levels;
  levels.reserve(static_cast<std::size_t>(std::max(levelCount, 1)));
  levels.push_back({baseBucketSize, std::move(baseChannels)});
  while (static_cast<int>(levels.size()) < levelCount) {
    const WaveformSummary::Level& previous = levels.back();
    // Eight values are four buckets, the least that fills one group. Only the first channel is
    // checked.
    if (previous.channels.empty() || previous.channels.front().size() < 8) break;
    // A coarser level's bucket size must still fit 32 bits.
    if (previous.bucketSize >= (1u << 30)) break;
    WaveformSummary::Level next;
    next.bucketSize = previous.bucketSize * 4;
    next.channels.reserve(previous.channels.size());
    for (const auto& channel : previous.channels) {
      // With 22 values there are 11 buckets and 2 groups, so buckets 8 to 10 are left out.
      const std::size_t groups = channel.size() / 2 / 4;
      std::vector<qfloat16> folded;
      folded.reserve(groups * 2);
      for (std::size_t group = 0; group < groups; ++group) {
        // The infinities are neutral starting values that the first ordinary bucket replaces.
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        for (std::size_t bucket = group * 4; bucket < group * 4 + 4; ++bucket) {
          low = std::min(low, static_cast<float>(channel[bucket * 2]));
          high = std::max(high, static_cast<float>(channel[bucket * 2 + 1]));
        }
        folded.push_back(qfloat16(low));
        folded.push_back(qfloat16(high));
      }
      next.channels.push_back(std::move(folded));
    }
    levels.push_back(std::move(next));
  }
  return levels;
}

}  // namespace vorn
