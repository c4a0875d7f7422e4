#include "render/frame/StillPicture.h"

#include "platform/image/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace vorn {

double StillPicture::fitScale(const QSizeF& natural, const std::optional<QSizeF>& maxSize) {
  if (!maxSize || !(maxSize->width() > 0) || !(maxSize->height() > 0)) return 1;
  if (!(natural.width() > 0) || !(natural.height() > 0)) return 1;
  return std::min({1.0, maxSize->width() / natural.width(), maxSize->height() / natural.height()});
}

QImage StillPicture::scaledToFit(const QImage& image, const std::optional<QSizeF>& maxSize) {
  if (image.isNull()) return image;
  const double scale = fitScale(QSizeF(image.size()), maxSize);
  if (!(scale < 1)) return image;
  const QSize scaled(std::max(1, static_cast<int>(std::lround(image.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(image.height() * scale))));
  return image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Image StillPicture::withNaturalShape(const QImage& picture, const QSizeF& natural) {
  const Image image = Image::fromQImage(picture);
  if (picture.isNull() || !(natural.width() > 0) || !(natural.height() > 0)) return image;
  if (picture.size() == natural.toSize() && QSizeF(picture.size()) == natural) return image;
  // The extent the picture would have at its own scale: the wider side of the two scales keeps its pixels.
  const double scale =
      std::max(double(picture.width()) / natural.width(), double(picture.height()) / natural.height());
  const double sx = natural.width() * scale / picture.width();
  const double sy = natural.height() * scale / picture.height();
  if (sx == 1 && sy == 1) return image;
  return image.transformed(AffineTransform{sx, 0, 0, sy, 0, 0});
}

Image StillPicture::fitted(const QImage& decoded, const std::optional<QSizeF>& maxSize) {
  if (decoded.isNull()) return Image();
  QImage scaled = scaledToFit(decoded, maxSize);
  if (scaled.depth() <= 32) scaled = scaled.convertToFormat(QImage::Format_RGBA8888);
  return withNaturalShape(scaled, QSizeF(decoded.size()));
}

}  // namespace vorn
