/*
 * Grades a small picture with a look and remembers the result, so that repeated requests for a
 * tile cost one hash lookup. A request first settles which source the cache belongs to, then looks
 * for the thumbnail and renders only on a miss, taking the drawn reference picture when no source
 * is given. The cache is process-wide state without a lock, which is why its users have to stay on
 * one thread.
 */
#include "render/export/LUTLookPreview.h"

#include "platform/image/ImageContext.h"
#include "render/export/BuiltInLooks.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace vorn {

namespace {

struct ThumbnailCache {
  QHash<QString, QImage> images;
  // The source the held images belong to; unset until the first request, which therefore takes the
  // clearing path.
  std::optional<QString> sourceKey;
};

ThumbnailCache& cache() {
  static ThumbnailCache state;
  return state;
}

const ImageContext& sharedContext() {
  // Made once for the process, whose work's end joins its workers.
  static const ImageContext* const context = new ImageContext;
  return *context;
}

QImage drawReference() {
  constexpr int kWidth = 264, kHeight = 148;
  QImage image(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The layout is given with y up; Qt's y runs down, so y becomes kHeight - y.
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor::fromRgbF(0.431f, 0.635f, 0.812f));
  sky.setColorAt(0.34, QColor::fromRgbF(0.663f, 0.769f, 0.847f));
  sky.setColorAt(0.56, QColor::fromRgbF(0.792f, 0.659f, 0.537f));
  sky.setColorAt(0.8, QColor::fromRgbF(0.478f, 0.357f, 0.282f));
  sky.setColorAt(1, QColor::fromRgbF(0.173f, 0.137f, 0.125f));
  painter.fillRect(QRectF(0, 0, kWidth, kHeight), sky);

  QRadialGradient sun(QPointF(195.36, kHeight - 121.36), 79.2);
  sun.setColorAt(0, QColor::fromRgbF(1, 0.96f, 0.85f, 0.9f));
  sun.setColorAt(1, QColor::fromRgbF(1, 0.85f, 0.6f, 0));
  painter.fillRect(QRectF(0, 0, kWidth, kHeight), sun);

  const QRectF figure(105.6, kHeight - 91.76, 58.08, 91.76);
  QLinearGradient skin(figure.topLeft(), figure.bottomLeft());
  skin.setColorAt(0, QColor::fromRgbF(0.839f, 0.627f, 0.471f));
  skin.setColorAt(1, QColor::fromRgbF(0.471f, 0.29f, 0.204f));
  QPainterPath ellipse;
  ellipse.addEllipse(figure);
  painter.setClipPath(ellipse);
  painter.fillRect(figure, skin);
  painter.end();
  return image;
}

}  // namespace

const QImage& LUTLookPreview::referenceImage() {
  static const QImage reference = drawReference();
  return reference;
}

QImage LUTLookPreview::render(const QString& look, const QImage& source) {
  if (source.isNull()) {
    QImage blank(132, 74, QImage::Format_RGBA8888_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
  }
  // Only wider sources are scaled, never enlarged: 1920 × 1080 gives a scale of 1/6 and 320 × 180.
  // The height is kept at 1 or more, since a very flat strip would round to 0 and leave nothing to
  // draw.
  Image picture = Image::fromQImage(source);
  QSize size = source.size();
  if (source.width() > kMaxWidth) {
    const double scale = double(kMaxWidth) / source.width();
    picture = picture.transformed(AffineTransform::scale(scale, scale));
    size = QSize(kMaxWidth, qMax(1, qRound(source.height() * scale)));
  }
  const Image graded = BuiltInLooks::render(look, 1.0, picture);
  QImage thumbnail = sharedContext().createQImage(graded, ImageRect{0, 0, double(size.width()), double(size.height())});
  // A failed render still fills the tile, with the ungraded source at the same size.
  if (thumbnail.isNull()) return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return thumbnail;
}

QImage LUTLookPreview::image(const QString& look, const QImage& source, const QString& sourceKey) {
  ThumbnailCache& state = cache();
  // Only the key is compared, not the pixels, so a caller has to pass a new key when the picture
  // changes or it gets the old thumbnails back.
  if (!state.sourceKey || *state.sourceKey != sourceKey) {
    state.images.clear();
    state.sourceKey = sourceKey;
  }
  const QString key = sourceKey + QLatin1Char('|') + look;
  const auto found = state.images.constFind(key);
  if (found != state.images.constEnd()) return *found;
  const QImage thumbnail = render(look, source.isNull() ? referenceImage() : source);
  state.images.insert(key, thumbnail);
  return thumbnail;
}

int LUTLookPreview::cachedCount() { return int(cache().images.size()); }

}  // namespace vorn
