#pragma once

#include "model/Asset.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class ImageThumbnailCache;

// One attempt at a reference picture; started only when the attempts before it gave nothing.
using ReferenceThumbnailAttempt = std::function<QFuture<std::optional<QImage>>()>;

// The attempts at one tile's picture, and the local files they read, which the tile follows on disk.
struct ReferenceThumbnailAttempts {
  QList<ReferenceThumbnailAttempt> attempts;
  QStringList files;
};

// The longest edge reference pictures are decoded at, so a tile never holds a full-size image.
inline constexpr int kReferenceThumbnailMaxPixels = 320;

// The picture of one reference tile. Each load clears the picture at once and then shows the first picture its
// attempts give; a load that a newer load or clear() replaced delivers nothing, so the tile ends with its current
// asset's picture or its placeholder. The decodes run off the main thread in the shared caches. isLoading() tells a
// load still under way from one that ended without a picture, so a view never shows work that has stopped. Once a
// file the load reads changes on disk (MediaFileWatch), its attempts run again, the earlier picture shown until they
// give the file's new one (or nothing, which clears it). Main thread.
class ReferenceThumbnailSlot : public QObject {
  Q_OBJECT

 public:
  explicit ReferenceThumbnailSlot(QObject* parent = nullptr);

  void load(ReferenceThumbnailAttempts attempts);
  // A load that follows no file.
  void load(QList<ReferenceThumbnailAttempt> attempts);
  void clear();
  const std::optional<QImage>& image() const { return m_image; }
  bool isLoading() const { return m_loading; }

 Q_SIGNALS:
  void imageChanged();
  void loadingChanged();

 private:
  void attempt(std::uint64_t generation, QList<ReferenceThumbnailAttempt> remaining, bool again);
  void setLoading(bool loading);
  void fileChanged(const QString& path);

  std::uint64_t m_generation = 0;
  // What the current load runs and reads, run again at a change of one of its files.
  ReferenceThumbnailAttempts m_load;
  std::optional<QImage> m_image;
  bool m_loading = false;
};

// Where the recipe's thumbnail of an asset comes from: an image's thumbnail file or the image itself through the
// image cache `thumbnails` (none: the process's); a video's thumbnail file, then its poster frame at the standard
// tier; nothing for audio.
ReferenceThumbnailAttempts recipeReferenceThumbnailAttempts(const Asset& asset,
                                                            ImageThumbnailCache* thumbnails = nullptr);
// An image file through the image cache `thumbnails` (none: the process's), scaled to at most `maxPixels` on its
// longest edge.
ReferenceThumbnailAttempts imageFileThumbnailAttempts(const QUrl& url, const QUuid& assetID,
                                                      int maxPixels = kReferenceThumbnailMaxPixels,
                                                      ImageThumbnailCache* thumbnails = nullptr);

}  // namespace vorn
