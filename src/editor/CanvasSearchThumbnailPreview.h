#pragma once

#include "model/CardKind.h"

#include <QImage>
#include <QUuid>
#include <QWidget>

#include <optional>

template <typename T>
class QFutureWatcher;

namespace vorn {

// The square media thumbnail of a search result row. Loads the asset's thumbnail file, or else a frame
// of its media (poster frame for video, the picture for images), at most 256 pixels, off the main
// thread; shows a placeholder glyph until an image arrives or when there is none. Finds assets and
// files through the canvas environment's resolvers. Takes no clicks. Once the file it shows changes on disk
// (MediaFileWatch) it loads it again, showing the earlier picture until the new one is there.
class CanvasSearchThumbnailPreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaximumPixels = 256;

  CanvasSearchThumbnailPreview(CardKind kind, const QUuid& assetID, double side, QWidget* parent = nullptr);
  ~CanvasSearchThumbnailPreview() override;

  CardKind kind() const { return m_kind; }
  const QUuid& assetID() const { return m_assetID; }
  // A new asset cancels the running load and starts another.
  void setAssetID(const QUuid& assetID);
  const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
  bool isLoading() const { return m_watcher != nullptr; }

  // The image scaled to fill a square of `side` (cut by the clip); a square of max(side, 0) for an
  // image without size.
  static QSizeF drawnImageSize(const QSize& imagePixels, double side);

 Q_SIGNALS:
  void thumbnailLoaded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // `keepShown`: the picture shown stays until the load ends (the same file again, after a change).
  void startLoading(bool keepShown = false);
  void fileChanged(const QString& path);

  CardKind m_kind;
  QUuid m_assetID;
  double m_side;
  std::optional<QImage> m_thumbnail;
  QFutureWatcher<QImage>* m_watcher = nullptr;
  bool m_started = false;
  // The local file the picture is loaded from; empty for none.
  QString m_path;
};

}  // namespace vorn
