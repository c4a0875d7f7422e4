#pragma once

#include <QString>

namespace vorn {

// How ready a card is to play, from nothing prepared to live playback. The states have no order.
enum class PlaybackCardState { cold, idle, warm, playing };

inline QString toString(PlaybackCardState state) {
  switch (state) {
    case PlaybackCardState::cold:
      return QStringLiteral("cold");
    case PlaybackCardState::idle:
      return QStringLiteral("idle");
    case PlaybackCardState::warm:
      return QStringLiteral("warm");
    case PlaybackCardState::playing:
      return QStringLiteral("playing");
  }
  return QString();
}

}  // namespace vorn
