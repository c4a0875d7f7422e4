/*
 * Defines a seven-step ladder of playback degradation as consecutive integers, with helpers that
 * convert a number to a step, move one step either way and name a step. The two movers work by
 * arithmetic on the raw value, so the numbering is the ladder's order. Each stops at its own end
 * of the ladder, so repeated calls stay inside the enum.
 */
#pragma once

#include <QString>

#include <optional>

namespace vorn {

// How far canvas playback should degrade, from no measure to the strongest; ordered by raw value.
enum class PlaybackDegradationRung {
  // The values must stay consecutive from 0, because escalated and relaxed cast the raw value plus
  // or minus one straight back to the enum.
  healthy = 0,
  dropLateFrames = 1,
  halfResolutionDecode = 2,
  demoteDistantPlaying = 3,
  capPlayingHalf = 4,
  posterOnlyEdge = 5,
  halveDisplayCadence = 6,
};

inline constexpr PlaybackDegradationRung kAllPlaybackDegradationRungs[] = {
    PlaybackDegradationRung::healthy,
    PlaybackDegradationRung::dropLateFrames,
    PlaybackDegradationRung::halfResolutionDecode,
    PlaybackDegradationRung::demoteDistantPlaying,
    PlaybackDegradationRung::capPlayingHalf,
    PlaybackDegradationRung::posterOnlyEdge,
    PlaybackDegradationRung::halveDisplayCadence,
};

// No rung outside 0…6.
inline std::optional<PlaybackDegradationRung> playbackDegradationRung(int rawValue) {
  // The bound 6 repeats the raw value of halveDisplayCadence, so a rung added above it needs this
  // test, the stop in escalated, the array and toString extended together.
  if (rawValue < 0 || rawValue > 6) return std::nullopt;
  return static_cast<PlaybackDegradationRung>(rawValue);
}

// One rung up, staying at the top.
inline PlaybackDegradationRung escalated(PlaybackDegradationRung rung) {
  // For example demoteDistantPlaying (3) becomes capPlayingHalf (4), while 6 stays 6.
  return rung == PlaybackDegradationRung::halveDisplayCadence
             ? rung
             : static_cast<PlaybackDegradationRung>(static_cast<int>(rung) + 1);
}

// One rung down, staying at healthy.
inline PlaybackDegradationRung relaxed(PlaybackDegradationRung rung) {
  return rung == PlaybackDegradationRung::healthy ? rung
                                                  : static_cast<PlaybackDegradationRung>(static_cast<int>(rung) - 1);
}

inline QString toString(PlaybackDegradationRung rung) {
  switch (rung) {
    case PlaybackDegradationRung::healthy:
      return QStringLiteral("healthy");
    case PlaybackDegradationRung::dropLateFrames:
      return QStringLiteral("dropLateFrames");
    case PlaybackDegradationRung::halfResolutionDecode:
      return QStringLiteral("halfResolutionDecode");
    case PlaybackDegradationRung::demoteDistantPlaying:
      return QStringLiteral("demoteDistantPlaying");
    case PlaybackDegradationRung::capPlayingHalf:
      return QStringLiteral("capPlayingHalf");
    case PlaybackDegradationRung::posterOnlyEdge:
      return QStringLiteral("posterOnlyEdge");
    case PlaybackDegradationRung::halveDisplayCadence:
      return QStringLiteral("halveDisplayCadence");
  }
  return QString();
}

}  // namespace vorn
