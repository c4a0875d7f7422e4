#pragma once

#include <QString>

namespace vorn {

// What a decoder slot is for; slots in the pool are only ever warm or playing.
enum class PlaybackSlotRole { free, warm, playing };

inline QString toString(PlaybackSlotRole role) {
  switch (role) {
    case PlaybackSlotRole::free:
      return QStringLiteral("free");
    case PlaybackSlotRole::warm:
      return QStringLiteral("warm");
    case PlaybackSlotRole::playing:
      return QStringLiteral("playing");
  }
  return QString();
}

}  // namespace vorn
