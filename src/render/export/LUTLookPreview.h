#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vorn {

// The thumbnails of the LUT look editor's tiles: a picture graded with each look at full strength,
// at most 320 pixels wide. The picture is a frame of the edited clip when the inspector has one,
// else a built-in reference picture of sky, skin and earth. Thumbnails of one source at a time are
// cached for the whole process; a request for another source empties the cache. Main thread only.
class LUTLookPreview {
 public:
  static constexpr int kMaxWidth = 320;

  // The cached thumbnail of `look` for the source known as `sourceKey` (the reference picture
  // when `source` is null).
  static QImage image(const QString& look, const QImage& source, const QString& sourceKey);
  // One thumbnail without the cache; a transparent 132 × 74 image when there is no source.
  static QImage render(const QString& look, const QImage& source);
  // The 264 × 148 reference picture, drawn once.
  static const QImage& referenceImage();
  // How many thumbnails the cache holds (for tests).
  static int cachedCount();
};

}  // namespace vorn
