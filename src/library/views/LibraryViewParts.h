#pragma once

#include "model/LibraryItem.h"

#include <QAbstractButton>
#include <QColor>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

namespace vorn {

class LibraryVideoPlayback;

// A small painted button of the Library views: a symbol, optionally on a filled and outlined disc.
class LibraryGlyphButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  struct Look {
    QString symbol;
    double symbolSize = 12;
    QColor color;
    QColor disc;         // transparent: no disc
    QColor discOutline;  // transparent: no outline
    double outlineWidth = 0.5;
    double symbolOffsetX = 0;
    double opacity = 1;
  };

  LibraryGlyphButton(QSize size, QWidget* parent = nullptr);
  void setLook(Look look);
  const Look& look() const { return m_look; }
  // Identifier, label and value for automation and assistive technology.
  void describe(const QString& identifier, const QString& label, const QString& value = {});
  const QString& accessibilityValue() const { return m_value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look m_look;
  QString m_value;
};

// Shared geometry of the list header and rows: insets 16, spacing 12; name (the rest), kind 56, duration 80,
// size 80, added 110, actions 72.
struct LibraryListColumns {
  static constexpr int kInset = 16;
  static constexpr int kSpacing = 12;
  static constexpr int kRowHeight = 44;
  static constexpr int kHeaderHeight = 30;
  QRect name, kind, duration, size, added, actions;
  static LibraryListColumns forWidth(int width, int top, int height);
};

// Thumbnails decoded at the size they are shown, off the main thread on the quick jobs' pool, shared by every view and
// kept while they are in use, each of the state its file is in (MediaFileWatch): what is kept of a file's earlier
// state goes once it is found changed. Main thread.
namespace LibraryThumbnails {
// The picture of the file, as it is now, fitted into `box` device pixels; null when it cannot be read. Finished at
// once when it is kept; one decode for every view that asks while it runs.
QFuture<QImage> fitted(const QString& path, QSize box);
// Repaints `tile` whenever the file or the poster its item shows changes on disk, so that it draws them as they are.
void repaintWhenFilesChange(QWidget* tile, std::function<const LibraryItem&()> item);

// What one tile draws of its file: the picture of the file as it is now once it is decoded, and until then the one
// the tile drew before (of the file's earlier state, after a change), so that a tile never waits on a decode nor
// flashes empty while the file's new state decodes; the tile paints again once the picture is there. The earlier
// picture goes as the new one comes.
class FittedPicture {
 public:
  explicit FittedPicture(QWidget* tile) : m_tile(tile) {}
  // Null while the file's first picture decodes, and when it cannot be read.
  QImage of(const QString& path, QSize box);

 private:
  QWidget* m_tile;
  QString m_path;
  QSize m_box;
  QImage m_shown;
  // The file stays followed while the tile shows it (MediaFileWatch::show).
  std::shared_ptr<void> m_following;
  // The state of the file (MediaFileWatch::changesOf) whose decode the tile waits for; 0 for none.
  std::uint64_t m_awaited = 0;
  bool m_awaiting = false;
};
}  // namespace LibraryThumbnails

namespace LibraryPaint {
// `image` scaled to fit `area` with its aspect ratio kept, centred.
void fittedImage(QPainter& painter, const QImage& image, const QRectF& area);
void symbol(QPainter& painter, const QString& name, double size, const QColor& color, const QPointF& centre);
// A text elided in its middle to fit `area`.
void middleElided(QPainter& painter, const QString& text, const QRectF& area, Qt::Alignment alignment);
}  // namespace LibraryPaint

}  // namespace vorn
