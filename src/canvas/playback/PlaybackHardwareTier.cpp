/*
 * Sorts a machine into one of three tiers by its memory in bytes and derives the decoder budgets
 * from that tier.
 */
#include "canvas/playback/PlaybackHardwareTier.h"

namespace vorn {

PlaybackHardwareTier playbackHardwareTier(std::uint64_t physicalMemory) {
  // Divided as doubles so that fractions count: 16.5 GiB lands in high, where whole-number
  // division would give mid.
  const double gibibytes = static_cast<double>(physicalMemory) / static_cast<double>(1ull << 30);
  if (gibibytes < 8) return PlaybackHardwareTier::low;
  if (gibibytes <= 16) return PlaybackHardwareTier::mid;
  return PlaybackHardwareTier::high;
}

// Computed from the enumerator's position, low 4, mid 8, high 12, so the enum's order matters.
int warmCapacity(PlaybackHardwareTier tier) { return 4 + 4 * static_cast<int>(tier); }

int playingCapacity(PlaybackHardwareTier tier) { return tier == PlaybackHardwareTier::high ? 4 : 2; }

QString toString(PlaybackHardwareTier tier) {
  switch (tier) {
    case PlaybackHardwareTier::low:
      return QStringLiteral("low");
    case PlaybackHardwareTier::mid:
      return QStringLiteral("mid");
    case PlaybackHardwareTier::high:
      return QStringLiteral("high");
  }
  return QString();
}

}  // namespace vorn
