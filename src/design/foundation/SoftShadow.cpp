#include "design/foundation/ControlConventions.h"
#include "design/foundation/ShapeRasterCache.h"

#include <QCache>
#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace vorn::VornFoundation {
namespace {

// One box-blur pass along rows (or columns) of an 8-bit alpha image; three passes approximate a Gaussian.
void boxBlurAlpha(QImage& image, int boxRadius, bool horizontal) {
  if (boxRadius <= 0) return;
  const int width = image.width();
  const int height = image.height();
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  std::vector<int> source(static_cast<size_t>(length));
  const int window = 2 * boxRadius + 1;
  // The pixels are reached through one pointer: a scan line asked for per pixel detaches and checks the image each
  // time, which took most of a large shadow's first drawing.
  uchar* const bits = image.bits();
  const qsizetype rowBytes = image.bytesPerLine();
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> uchar& {
      return horizontal ? bits[line * rowBytes + i] : bits[static_cast<qsizetype>(i) * rowBytes + line];
    };
    for (int i = 0; i < length; ++i) source[static_cast<size_t>(i)] = at(i);
    int sum = 0;
    for (int i = -boxRadius; i <= boxRadius; ++i) {
      if (i >= 0 && i < length) sum += source[static_cast<size_t>(i)];
    }
    for (int i = 0; i < length; ++i) {
      at(i) = static_cast<uchar>(sum / window);
      const int leaving = i - boxRadius;
      const int entering = i + boxRadius + 1;
      if (leaving >= 0) sum -= source[static_cast<size_t>(leaving)];
      if (entering < length) sum += source[static_cast<size_t>(entering)];
    }
  }
}

QImage blurredMask(const QSizeF& size, qreal cornerRadius, qreal radius, qreal ratio, int padding) {
  const QSize pixels(int(std::ceil(size.width() * ratio)) + 2 * padding,
                     int(std::ceil(size.height() * ratio)) + 2 * padding);
  QImage mask(pixels, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(padding, padding, size.width() * ratio, size.height() * ratio), cornerRadius * ratio,
                        cornerRadius * ratio);
    painter.fillPath(path, Qt::black);
  }
  // A shadow radius reads like a CSS blur radius: a Gaussian whose deviation is half of it.
  const qreal sigma = radius * ratio / 2.0;
  const int box = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurAlpha(mask, box, true);
    boxBlurAlpha(mask, box, false);
  }
  return mask;
}

}  // namespace

void SoftShadow::paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal radius,
                       const QPointF& offset) {
  if (color.alpha() == 0 || shape.isEmpty()) return;
  if (radius <= 0) {
    QPainterPath path;
    path.addRoundedRect(shape.translated(offset), cornerRadius, cornerRadius);
    painter.fillPath(path, color);
    return;
  }
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const int padding = int(std::ceil(radius * ratio * 1.5)) + 2;
  const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                          .arg(shape.width(), 0, 'f', 2)
                          .arg(shape.height(), 0, 'f', 2)
                          .arg(cornerRadius, 0, 'f', 2)
                          .arg(radius, 0, 'f', 2)
                          .arg(ratio, 0, 'f', 2);
  // Painting happens on the main thread only, so the caches need no lock. Controls repaint the same few shadows
  // over and over (a handle per anchor, a knob per frame), so the tinted picture is kept as well as the mask.
  static QCache<QString, QImage> cache(16 * 1024 * 1024);
  static QCache<QString, QImage> tintedCache(8 * 1024 * 1024);
  const QString tintedKey = key + QLatin1Char('#') + QString::number(color.rgba64(), 16);
  QImage* tinted = tintedCache.object(tintedKey);
  if (!tinted) {
    QImage* mask = cache.object(key);
    if (!mask) {
      mask = new QImage(blurredMask(shape.size(), cornerRadius, radius, ratio, padding));
      const qsizetype cost = mask->sizeInBytes();
      if (!cache.insert(key, mask, cost)) return;
      mask = cache.object(key);
      if (!mask) return;
    }
    auto* made = new QImage(mask->size(), QImage::Format_ARGB32_Premultiplied);
    made->fill(color);
    {
      QPainter tint(made);
      tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      tint.drawImage(0, 0, *mask);
    }
    made->setDevicePixelRatio(ratio);
    const QImage picture = *made;
    if (!tintedCache.insert(tintedKey, made, made->sizeInBytes())) {
      const QPointF origin = shape.topLeft() + offset - QPointF(padding / ratio, padding / ratio);
      painter.drawImage(origin, picture);
      return;
    }
    tinted = tintedCache.object(tintedKey);
    if (!tinted) return;
  }
  const QPointF origin = shape.topLeft() + offset - QPointF(padding / ratio, padding / ratio);
  // Drawn where the painter is denser than the picture (a widget rendered into a finer image) the picture is scaled
  // on every paint; the drawn result is kept as a stored shape, composited one to one from its second paint.
  static ShapeRasterCache drawn(32);
  const QImage& picture = *tinted;
  ShapeRasterCache::Key drawnKey{shape.width(), shape.height(), cornerRadius, radius, ratio};
  drawnKey << color;
  drawn.paint(painter, origin, QRectF(QPointF(0, 0), QSizeF(picture.size()) / ratio), drawnKey,
              [&](QPainter& p) { p.drawImage(QPointF(0, 0), picture); });
}

}  // namespace vorn::VornFoundation
