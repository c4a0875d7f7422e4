/*
 * Paints the small shared pieces of the Library views and supplies the tiles with decoded
 * pictures. A tile asks FittedPicture::of from its paint code, which asks fitted; that answers
 * from a cache, joins a decode already under way, or starts decodeFitted on the quick jobs' pool.
 * The decode's callback files the picture in the cache, answers the waiting future and so leads
 * the tile to repaint. The cache and the table of running decodes are unlocked function statics,
 * so they may be touched on the main thread alone; the pool's job gets copies of the path and box
 * and hands back a value. MediaFileWatch's change count is part of the cache key, which keeps
 * pictures of different file states apart.
 */
#include "library/views/LibraryViewParts.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

LibraryGlyphButton::LibraryGlyphButton(QSize size, QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(size);
  // Tab reaches the button, but a click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  VornFoundation::installAccessibilityFactory();
}

void LibraryGlyphButton::setLook(Look look) {
  m_look = std::move(look);
  update();
}

void LibraryGlyphButton::describe(const QString& identifier, const QString& label, const QString& value) {
  setObjectName(identifier);
  setAccessibleName(label);
  m_value = value;
}

void LibraryGlyphButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_look.opacity);
  // The half-unit inset leaves room for half the outline's width, which would otherwise be clipped
  // at the widget's edge for outlines up to one unit wide.
  const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (m_look.disc.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.disc);
    painter.drawEllipse(disc);
  }
  if (m_look.discOutline.alpha() > 0) {
    painter.setPen(QPen(m_look.discOutline, m_look.outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
  }
  LibraryPaint::symbol(painter, m_look.symbol, m_look.symbolSize, m_look.color,
                       QRectF(rect()).center() + QPointF(m_look.symbolOffsetX, 0));
}

// Cells are cut from the right edge inwards, so the order of the take calls is the reverse of the
// order on screen. For a width of 800, actions starts at 712, added at 590, size at 498, duration
// at 406 and kind at 338, which leaves name 310 wide from 16. Below a width of 490 the name is
// empty while the other cells keep their widths and move further left.
LibraryListColumns LibraryListColumns::forWidth(int width, int top, int height) {
  LibraryListColumns columns;
  int right = width - kInset;
  auto take = [&](int cellWidth) {
    const QRect cell(right - cellWidth, top, cellWidth, height);
    right -= cellWidth + kSpacing;
    return cell;
  };
  columns.actions = take(72);
  columns.added = take(110);
  columns.size = take(80);
  columns.duration = take(80);
  columns.kind = take(56);
  columns.name = QRect(kInset, top, std::max(0, right - kInset), height);
  return columns;
}

namespace LibraryThumbnails {

namespace {

// Costs are counted in units of four bytes, so the limit of 16777216 units stands for 64 MiB of
// pixels. A 400 by 300 picture of 32-bit pixels costs 120000 units.
QCache<QString, QImage>& fittedPictures() {
  static QCache<QString, QImage> cache(64 * 1024 * 1024 / 4);
  return cache;
}

// Keyed by path, size and the state of the file, so a card and a list row of one item each keep their own decode.
QString fittedKey(const QString& path, QSize box, std::uint64_t fileChanges) {
  return path + QLatin1Char('@') + QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height()) +
         QLatin1Char('#') + QString::number(fileChanges);
}

// A picture read on a quick job, with the count of the state it is kept under (none: the file changed meanwhile).
struct Decoded {
  QImage image;
  std::optional<std::uint64_t> kept;
};

// Runs on a pool thread. Once the process's work is ending it returns a null image with no state,
// which the callback passes on without caching.
Decoded decodeFitted(const QString& path, QSize box) {
  if (processkeeps::workIsEnding()) return {};
  // The state the decode begins from, which the picture is kept under.
  const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
  PictureReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllowsHalfSizeDevelop(true);
  const QSize full = reader.size();
  // Larger pictures are shrunk and smaller ones keep their own size: 4000 by 3000 in a box of 200
  // by 200 is read as 200 by 150. A very flat one, 10000 by 10, would round to a height of 0, so
  // each side is kept at 1 or more. Without a valid size from the reader, no scaling is asked for.
  if (full.isValid() && (full.width() > box.width() || full.height() > box.height())) {
    reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  Decoded decoded;
  decoded.image = reader.read();
  // The state taken before the read is handed over after it, so a change during the decode can be
  // noticed.
  decoded.kept = MediaFileWatch::shared().watch(path, read);
  return decoded;
}

// The decodes under way, by the key their picture is asked for under.
QHash<QString, QFuture<QImage>>& decoding() {
  static QHash<QString, QFuture<QImage>> underWay;
  return underWay;
}

}  // namespace

QFuture<QImage> fitted(const QString& path, QSize box) {
  assertMainThread();
  QCache<QString, QImage>& cache = fittedPictures();
  // Registered on the first call and held for the rest of the process. With a change count of 3,
  // the key "a.png@200x150#2" is dropped and "a.png@200x150#3" stays. The loop walks the copy that
  // keys() returns, so removing entries inside it is harmless.
  static const std::shared_ptr<void> hearing =
      MediaFileWatch::shared().whenChanged([](const QString& changed, const auto&) {
        const QString earlier = changed + QLatin1Char('@');
        const QString now = QLatin1Char('#') + QString::number(MediaFileWatch::shared().changesOf(changed));
        for (const QString& key : fittedPictures().keys()) {
          if (key.startsWith(earlier) && !key.endsWith(now)) fittedPictures().remove(key);
        }
      });
  const QString key = fittedKey(path, box, MediaFileWatch::shared().changesOf(path));
  if (const QImage* hit = cache.object(key)) return QtFuture::makeReadyFuture(QImage(*hit));
  if (const auto running = decoding().constFind(key); running != decoding().constEnd()) return *running;
  QFuture<Decoded> decoded =
      QtConcurrent::run(&workpools::quickJobs(), [path, box] { return decodeFitted(path, box); });
  auto promise = std::make_shared<QPromise<QImage>>();
  promise->start();
  const QFuture<QImage> handed = promise->future();
  // Answered on every end of the decode, the pool's quit among them.
  whenFinished(decoded, QCoreApplication::instance(), [key, path, box, promise](QFuture<Decoded> done) {
    decoding().remove(key);
    Decoded result;
    if (!failureOf(done) && !done.isCanceled() && done.resultCount() > 0) result = done.result();
    // Kept under the state the decode began from, unless the file has changed since; the askers have it anyway.
    if (result.kept) {
      // A null image has no bytes, so the cost is raised to 1. Cached like this, an unreadable
      // file is not decoded again while its state stays the same. The cache owns the new QImage
      // and deletes it at once if it exceeds the whole limit.
      const qsizetype cost = std::max<qsizetype>(1, result.image.sizeInBytes() / 4);
      fittedPictures().insert(fittedKey(path, box, *result.kept), new QImage(result.image), cost);
    }
    promise->addResult(result.image);
    promise->finish();
  });
  // If the callback has already run, its removal of the key is past, and an entry made now would
  // stay in the table for good.
  if (!handed.isFinished()) decoding().insert(key, handed);
  return handed;
}

QImage FittedPicture::of(const QString& path, QSize box) {
  // Another path or box drops the earlier picture, so a tile that is reused never shows the
  // previous item's. A change of the file alone does not come here and keeps the old picture up.
  if (path != m_path || box != m_box) {
    m_path = path;
    m_box = box;
    m_shown = QImage();
    m_awaiting = false;
    m_following = path.isEmpty() ? nullptr : MediaFileWatch::shared().show(path);
  }
  if (path.isEmpty()) return {};
  const QFuture<QImage> asked = fitted(path, box);
  if (asked.isFinished()) {
    if (asked.resultCount() > 0) m_shown = asked.result();
    m_awaiting = false;
    return m_shown;
  }
  const std::uint64_t changes = MediaFileWatch::shared().changesOf(path);
  // One callback per awaited state: a tile that paints many times during a decode does not attach
  // another each time.
  if (!m_awaiting || m_awaited != changes) {
    m_awaiting = true;
    m_awaited = changes;
    // The callback captures this object, which has to outlive it. An answer for an earlier path,
    // box or state is ignored, as a newer request has its own callback.
    whenFinished(asked, m_tile, [this, path, box, changes](QFuture<QImage> done) {
      if (path != m_path || box != m_box || !m_awaiting || m_awaited != changes) return;
      m_awaiting = false;
      if (done.resultCount() > 0) m_shown = done.result();
      m_tile->update();
    });
  }
  return m_shown;
}

// The item is asked for at each change, not at the connection, so a tile that has moved on to
// another item compares the current files. The connection ends with the tile.
void repaintWhenFilesChange(QWidget* tile, std::function<const LibraryItem&()> item) {
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, tile,
                   [tile, item = std::move(item)](const QString& path) {
                     const LibraryItem& shown = item();
                     for (const std::optional<QUrl>& url : {shown.url, shown.thumbnailURL}) {
                       if (url && MediaFileWatch::pathOf(*url) == path) {
                         tile->update();
                         return;
                       }
                     }
                   });
}

}  // namespace LibraryThumbnails

namespace LibraryPaint {

// Small images are enlarged too. A 400 by 200 image in a 100 by 100 area is drawn 100 by 50,
// starting 25 below the top; save and restore keep the smoothing hint from later drawing.
void fittedImage(QPainter& painter, const QImage& image, const QRectF& area) {
  if (image.isNull() || area.isEmpty()) return;
  const QSizeF shown = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
  const QRectF target(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  painter.restore();
}

void symbol(QPainter& painter, const QString& name, double size, const QColor& color, const QPointF& centre) {
  VornIcon(name, size, color).paint(painter, centre);
}

// The text is measured with the painter's current font, so the caller sets the font first.
void middleElided(QPainter& painter, const QString& text, const QRectF& area, Qt::Alignment alignment) {
  const QFontMetricsF metrics(painter.font());
  painter.drawText(area, int(alignment | Qt::AlignVCenter), metrics.elidedText(text, Qt::ElideMiddle, area.width()));
}

}  // namespace LibraryPaint
}  // namespace vorn
