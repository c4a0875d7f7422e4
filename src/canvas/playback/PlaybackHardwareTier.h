#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// A coarse class of machine that fixes the decoder budgets of canvas playback.
enum class PlaybackHardwareTier { low, mid, high };

// Below 8 GiB of memory low, up to and including 16 GiB mid, above that high.
PlaybackHardwareTier playbackHardwareTier(std::uint64_t physicalMemory);

// Decode units that warm (prepared) and playing decoders may use together.
int warmCapacity(PlaybackHardwareTier tier);
int playingCapacity(PlaybackHardwareTier tier);

QString toString(PlaybackHardwareTier tier);

}  // namespace vorn
