#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

namespace vorn {

// The codec families whose decode cost differs.
enum class PlaybackCodec { h264, hevc8, hevc10, proRes, other };

QString toString(PlaybackCodec codec);

// The media behind a card, as much as the decoder budget needs to know.
struct PlaybackAssetDescriptor {
  QUuid id;
  PlaybackCodec codec = PlaybackCodec::other;
  int longEdge = 0;  // pixels
  bool hasAudio = false;

  bool isHighResolution() const { return longEdge >= 3000; }
  // Decode units: 10-bit HEVC and ProRes cost twice, 3000 pixels or more on the long edge twice.
  int decodeCost() const {
    const int base = codec == PlaybackCodec::hevc10 || codec == PlaybackCodec::proRes ? 2 : 1;
    return isHighResolution() ? base * 2 : base;
  }

  friend bool operator==(const PlaybackAssetDescriptor&, const PlaybackAssetDescriptor&) = default;
};

inline QString toString(PlaybackCodec codec) {
  switch (codec) {
    case PlaybackCodec::h264:
      return QStringLiteral("h264");
    case PlaybackCodec::hevc8:
      return QStringLiteral("hevc8");
    case PlaybackCodec::hevc10:
      return QStringLiteral("hevc10");
    case PlaybackCodec::proRes:
      return QStringLiteral("proRes");
    case PlaybackCodec::other:
      return QStringLiteral("other");
  }
  return QString();
}

}  // namespace vorn

template <>
struct std::hash<vorn::PlaybackAssetDescriptor> {
  std::size_t operator()(const vorn::PlaybackAssetDescriptor& asset) const noexcept {
    return qHashMulti(0, asset.id, static_cast<int>(asset.codec), asset.longEdge, asset.hasAudio);
  }
};
