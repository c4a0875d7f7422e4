/*
 * Draws a square preview of a media asset, decoding its picture on a worker pool and painting a
 * placeholder glyph while there is none. The first show starts a load; later a new asset ID or a
 * reported change of the loaded file starts another. startLoading() resolves the asset to a path
 * before any pool work begins, and the watcher's finished handler stores the image and emits
 * thumbnailLoaded(). One watcher at most is current, and the result of a superseded one is
 * dropped.
 */
#include "editor/CanvasSearchThumbnailPreview.h"

#include "editor/CanvasEnvironment.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "platform/media/VideoFrameReader.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double kCornerRadius = 5;
const QColor kTextColor = QColor::fromRgbF(0.929f, 0.91f, 0.878f);
const QColor kDimTextColor = QColor::fromRgbF(0.51f, 0.478f, 0.447f);
const QColor kBackingColor = QColor::fromRgbF(0.231f, 0.22f, 0.208f);

enum class Source { thumbnailFile, videoFile, imageFile };

// Scales down only: with a limit of 100, a 400x200 picture would be read at 100x50, while one
// within the limit or of unknown size is read unscaled.
QImage loadImageFile(const QString& path) {
  PictureReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllowsHalfSizeDevelop(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > CanvasSearchThumbnailPreview::kMaximumPixels ||
                         size.height() > CanvasSearchThumbnailPreview::kMaximumPixels)) {
    reader.setScaledSize(size.scaled(CanvasSearchThumbnailPreview::kMaximumPixels,
                                     CanvasSearchThumbnailPreview::kMaximumPixels, Qt::KeepAspectRatio));
  }
  return reader.read();
}

// A null image stands for both a file that does not open and a frame that cannot be read; the
// finished handler then falls back to the placeholder.
QImage loadPosterFrame(const QString& path) {
  auto reader = VideoFrameReader::open(path);
  if (!reader) return {};
  const int side = CanvasSearchThumbnailPreview::kMaximumPixels;
  auto frame = reader.value()->frame(RationalTime(0, 600), QSize(side, side));
  if (!frame) return {};
  return frame.value().image;
}

// Runs on a pool thread, so it works from its arguments alone and touches no widget state. The
// file is watched even when decoding gave nothing.
QImage load(Source source, const QString& path) {
  // Followed from the state the load begins from, so that a change while it runs is heard too.
  const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
  QImage image = source == Source::videoFile ? loadPosterFrame(path) : loadImageFile(path);
  MediaFileWatch::shared().watch(path, read);
  return image;
}

}  // namespace

CanvasSearchThumbnailPreview::CanvasSearchThumbnailPreview(CardKind kind, const QUuid& assetID, double side,
                                                           QWidget* parent)
    : QWidget(parent), m_kind(kind), m_assetID(assetID), m_side(side) {
  // Hover and clicks pass through to the widget underneath, such as the row holding the preview.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Rounds up so that a fractional side is not cut off: 43.2 gives a 44 pixel widget, while
  // painting still uses 43.2.
  const int pixels = static_cast<int>(std::ceil(std::max(side, 0.0)));
  setFixedSize(pixels, pixels);
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &CanvasSearchThumbnailPreview::fileChanged);
}

// The watch is shared, so paths of other files arrive here too. The reload keeps the present
// picture on screen until the new one is decoded.
void CanvasSearchThumbnailPreview::fileChanged(const QString& path) {
  if (m_started && !m_path.isEmpty() && path == m_path) startLoading(true);
}

CanvasSearchThumbnailPreview::~CanvasSearchThumbnailPreview() {
  // A load still running finishes on its pool thread; its result is dropped with the watcher.
  if (m_watcher) m_watcher->disconnect(this);
}

// Before the first show only the ID is stored; showEvent() then loads whichever asset is current.
void CanvasSearchThumbnailPreview::setAssetID(const QUuid& assetID) {
  if (assetID == m_assetID) return;
  m_assetID = assetID;
  if (m_started) startLoading();
}

void CanvasSearchThumbnailPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_started) startLoading();
}

void CanvasSearchThumbnailPreview::startLoading(bool keepShown) {
  m_started = true;
  // Dropping the watcher does not stop its pool job; it only keeps the late result from reaching
  // this widget.
  if (m_watcher) {
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
  }
  if (!keepShown) {
    m_thumbnail.reset();
    update();
  }

  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  std::optional<QString> path;
  Source source = Source::thumbnailFile;
  const std::optional<Asset> asset = environment.assetResolver ? environment.assetResolver(m_assetID) : std::nullopt;
  // A thumbnail file wins for every card kind. Without one, only videos and images fall back to
  // the asset's own file; other kinds end up with no path.
  if (asset && asset->thumbnailURL) {
    path = asset->thumbnailURL->toLocalFile();
  } else {
    const std::optional<QUrl> url =
        environment.assetURLResolver ? environment.assetURLResolver(m_assetID) : std::nullopt;
    if (url && m_kind == CardKind::video) {
      path = url->toLocalFile();
      source = Source::videoFile;
    } else if (url && m_kind == CardKind::image) {
      path = url->toLocalFile();
      source = Source::imageFile;
    }
  }
  m_path = path ? *path : QString();
  // Nothing to load: a picture kept by a reload is dropped, and thumbnailLoaded() is emitted
  // before startLoading() returns, so listeners hear of an end either way.
  if (m_path.isEmpty()) {
    if (m_thumbnail) {
      m_thumbnail.reset();
      update();
    }
    Q_EMIT thumbnailLoaded();
    return;
  }

  m_watcher = new QFutureWatcher<QImage>(this);
  QFutureWatcher<QImage>* watcher = m_watcher;
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
    if (watcher != m_watcher) return;
    const QImage image = watcher->result();
    // The handler runs inside this watcher's own signal, so deletion has to wait for the event
    // loop.
    m_watcher->deleteLater();
    m_watcher = nullptr;
    // The earlier picture goes with the load's end, whether the file still gives one or not.
    if (image.isNull()) {
      m_thumbnail.reset();
    } else {
      m_thumbnail = image;
    }
    update();
    Q_EMIT thumbnailLoaded();
  });
  // Set only after the connection is made, so that a job that ends at once is still noticed.
  watcher->setFuture(QtConcurrent::run(&workpools::quickJobs(), &load, source, *path));
}

// Takes the larger ratio so the picture covers the square and keeps its proportions: 200x100 in a
// side of 40 scales by 0.4 to 80x40, and the clip in paintEvent() trims 20 from the left and
// right. An empty picture gives the plain square.
QSizeF CanvasSearchThumbnailPreview::drawnImageSize(const QSize& imagePixels, double side) {
  const double w = imagePixels.width();
  const double h = imagePixels.height();
  if (w <= 0 || h <= 0 || side <= 0) {
    const double square = std::max(side, 0.0);
    return QSizeF(square, square);
  }
  const double scale = std::max(side / w, side / h);
  return QSizeF(w * scale, h * scale);
}

void CanvasSearchThumbnailPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(0, 0, m_side, m_side);
  QPainterPath clip;
  clip.addRoundedRect(square, kCornerRadius, kCornerRadius);
  painter.setClipPath(clip);
  QColor backing = kBackingColor;
  backing.setAlphaF(0.72f);
  painter.fillPath(clip, backing);
  const QPointF center = square.center();
  if (m_thumbnail) {
    const QSizeF size = drawnImageSize(m_thumbnail->size(), m_side);
    painter.drawImage(
        QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height()),
        *m_thumbnail);
  } else {
    QFont font = painter.font();
    font.setPointSizeF(12);
    painter.setFont(font);
    painter.setPen(kDimTextColor);
    // Placeholder glyphs: a film frame for video, a picture for everything else.
    painter.drawText(square, Qt::AlignCenter,
                     m_kind == CardKind::video ? QStringLiteral("\u25A6") : QStringLiteral("\u25A3"));
  }
  if (m_kind == CardKind::video) {
    const QRectF badge(center.x() - 7, center.y() - 7, 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.38f));
    painter.drawEllipse(badge);
    // The triangle spans 5 to 10.5 of the 14 wide badge, which puts its centre of mass at about
    // 6.8, close to the middle.
    QPainterPath triangle;
    triangle.moveTo(badge.left() + 5, badge.top() + 4);
    triangle.lineTo(badge.left() + 10.5, badge.center().y());
    triangle.lineTo(badge.left() + 5, badge.bottom() - 4);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor::fromRgbF(1, 1, 1, 0.92f));
  }
  // The outline is drawn unclipped so the clip edge does not thin it. Insetting by 0.25, half the
  // pen width, keeps the stroke's outer edge on the square's border.
  painter.setClipping(false);
  QColor outline = kTextColor;
  outline.setAlphaF(0.16f);
  painter.setPen(QPen(outline, 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius, kCornerRadius);
}

}  // namespace vorn
