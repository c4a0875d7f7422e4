#include "library/views/LibraryViewParts.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "platform/MediaFileWatch.h"
#include "platform/image/PictureReader.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

LibraryGlyphButton::LibraryGlyphButton(QSize size, QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(size);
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

QCache<QString, QImage>& fittedPictures() {
  static QCache<QString, QImage> cache(64 * 1024 * 1024 / 4);
  return cache;
}

// Keyed by path, size and the state of the file, so a card and a list row of one item each keep their own decode.
QString fittedKey(const QString& path, QSize box, std::uint64_t fileChanges) {
  return path + QLatin1Char('@') + QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height()) +
         QLatin1Char('#') + QString::number(fileChanges);
}

}  // namespace

QImage fitted(const QString& path, QSize box) {
  QCache<QString, QImage>& cache = fittedPictures();
  static const std::shared_ptr<void> hearing =
      MediaFileWatch::shared().whenChanged([](const QString& changed, const auto&) {
        const QString earlier = changed + QLatin1Char('@');
        const QString now = QLatin1Char('#') + QString::number(MediaFileWatch::shared().changesOf(changed));
        for (const QString& key : fittedPictures().keys()) {
          if (key.startsWith(earlier) && !key.endsWith(now)) fittedPictures().remove(key);
        }
      });
  if (const QImage* hit = cache.object(fittedKey(path, box, MediaFileWatch::shared().changesOf(path)))) return *hit;
  // The state the decode begins from, which the picture is kept under.
  const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
  PictureReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllowsHalfSizeDevelop(true);
  const QSize full = reader.size();
  if (full.isValid() && !full.isEmpty()) {
    reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (const std::optional<std::uint64_t> kept = MediaFileWatch::shared().watch(path, read)) {
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 4);
    cache.insert(fittedKey(path, box, *kept), new QImage(image), cost);
  }
  return image;
}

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

void middleElided(QPainter& painter, const QString& text, const QRectF& area, Qt::Alignment alignment) {
  const QFontMetricsF metrics(painter.font());
  painter.drawText(area, int(alignment | Qt::AlignVCenter), metrics.elidedText(text, Qt::ElideMiddle, area.width()));
}

}  // namespace LibraryPaint
}  // namespace vorn
