#pragma once

#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// What a media file is, as the frame engine needs it before decoding: a still or a movie, its
// length, nominal frame rate and displayed size (turned as the file says).
struct AssetProbe {
  QUuid assetID;
  QUrl url;
  double duration = 0;          // seconds; 0 for a still; never negative
  double nominalFrameRate = 0;  // the first video stream's; 0 for a still or when unknown
  QSizeF naturalSize;           // pixels as displayed: non-square pixels stretched, turned as the file says
  bool isStill = false;

  // Reads the file at `url`: nothing for a missing file, a movie without a video stream or an
  // image without a size.
  static std::optional<AssetProbe> read(const QUuid& assetID, const QUrl& url);

  friend bool operator==(const AssetProbe&, const AssetProbe&) = default;
};

std::size_t qHash(const AssetProbe& probe, std::size_t seed = 0);

}  // namespace vorn
