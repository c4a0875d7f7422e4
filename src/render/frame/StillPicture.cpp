#include "render/frame/StillPicture.h"

#include "modifiers/clip/HandheldModifier.h"
#include "modifiers/visual/CropRotatePlacement.h"
#include "modifiers/visual/TransformModifier.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/SourceImageNode.h"
#include "render/plan/RenderGeometry.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace vorn {

double StillPicture::fitScale(const QSizeF& natural, const std::optional<QSizeF>& maxSize) {
  if (!maxSize || !(maxSize->width() > 0) || !(maxSize->height() > 0)) return 1;
  if (!(natural.width() > 0) || !(natural.height() > 0)) return 1;
  return std::min({1.0, maxSize->width() / natural.width(), maxSize->height() / natural.height()});
}

namespace {

// The most the clip's modifiers magnify its picture, at least 1: the geometry the render applies (one transform,
// one crop and rotate) and each handheld shake's zoom, multiplied as they are applied one after another.
double largestEnlargement(const Clip& clip) {
  double enlargement = 1;
  const auto magnify = [&](double factor) {
    if (std::isfinite(factor) && factor > 1) enlargement *= factor;
  };
  const RenderGeometry geometry = RenderGeometry::extract(clip).geometry;
  if (geometry.transform) {
    const TransformModifier::TransformValues v = TransformModifier::renderValues(*geometry.transform);
    magnify(std::max(std::abs(v.scaleX), std::abs(v.scaleY)));
  }
  if (geometry.crop) {
    const CropRotateModifier::Parameters p =
        CropRotatePlacement::finiteParameters(CropRotateModifier::read(*geometry.crop));
    magnify(std::abs(p.zoom));
  }
  for (const Modifier& modifier : clip.modifiers) {
    if (!modifier.isEnabled || modifier.kindID != HandheldModifier::shared().kindID()) continue;
    magnify(1 + 0.05 * HandheldModifier::renderValues(modifier).amount / 100);
  }
  return enlargement;
}

// `picture`'s own memory read as `format`, which lays out the same pixels bit for bit: the picture is kept alive by
// the one made, and a write to either detaches it as a copy would. A raw camera photo's develop (RGBX64, the memory
// the decode cache holds) is held so at its full size, rather than beside a copy of the same pixels as opaque
// RGBA64_Premultiplied, a second whole picture.
QImage sameMemoryAs(const QImage& picture, QImage::Format format) {
  auto* owner = new QImage(picture);
  QImage read(
      owner->constBits(), owner->width(), owner->height(), owner->bytesPerLine(), format,
      [](void* kept) { delete static_cast<QImage*>(kept); }, owner);
  if (read.isNull()) return picture.convertToFormat(format);
  read.setColorSpace(picture.colorSpace());
  return read;
}

}  // namespace

QSizeF StillPicture::limitFor(const Clip& clip, const QSizeF& natural, const QSizeF& frameSize) {
  if (!(natural.width() > 0) || !(natural.height() > 0) || !(frameSize.width() > 0) || !(frameSize.height() > 0))
    return frameSize;
  const double enlargement = largestEnlargement(clip);
  const SpatialConformMode conform = clip.spatialConformMode();
  // A fitted picture the clip does not enlarge is held to the frame itself.
  if (conform == SpatialConformMode::fit && enlargement == 1) return frameSize;
  const double sx = frameSize.width() / natural.width(), sy = frameSize.height() / natural.height();
  // Filled or stretched, the picture's longer scale decides the detail the frame shows.
  const double placed = conform == SpatialConformMode::fit ? std::min(sx, sy) : std::max(sx, sy);
  const double scale = placed * enlargement;
  if (!(scale < 1)) return natural;
  return natural * scale;
}

QSize StillPicture::fittedSize(const QSize& size, const std::optional<QSizeF>& maxSize) {
  const double scale = fitScale(QSizeF(size), maxSize);
  if (!(scale < 1)) return size;
  return {std::max(1, static_cast<int>(std::lround(size.width() * scale))),
          std::max(1, static_cast<int>(std::lround(size.height() * scale)))};
}

QImage StillPicture::scaledToFit(const QImage& image, const std::optional<QSizeF>& maxSize) {
  if (image.isNull()) return image;
  const QSize scaled = fittedSize(image.size(), maxSize);
  if (scaled == image.size()) return image;
  return image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Image StillPicture::withNaturalShape(const QImage& picture, const QSizeF& natural) {
  const Image image = Image::fromQImage(picture);
  if (picture.isNull() || !(natural.width() > 0) || !(natural.height() > 0)) return image;
  if (picture.size() == natural.toSize() && QSizeF(picture.size()) == natural) return image;
  // The extent the picture would have at its own scale: the wider side of the two scales keeps its pixels.
  const double scale = std::max(double(picture.width()) / natural.width(), double(picture.height()) / natural.height());
  const double sx = natural.width() * scale / picture.width();
  const double sy = natural.height() * scale / picture.height();
  if (sx == 1 && sy == 1) return image;
  return image.transformed(AffineTransform{sx, 0, 0, sy, 0, 0});
}

QImage StillPicture::held(const QImage& decoded, const std::optional<QSizeF>& maxSize) {
  if (decoded.isNull()) return decoded;
  const QImage scaled = scaledToFit(decoded, maxSize);
  // By the bits a channel holds, not a pixel: a 16-bit grey picture is as deep as a 64-bit colour one.
  switch (SourceImageNode::depthFor(scaled.format())) {
    case SourceImageNode::Depth::uint8:
      return scaled.convertToFormat(QImage::Format_RGBA8888);
    case SourceImageNode::Depth::float32:
    case SourceImageNode::Depth::float16:
      return scaled;
    case SourceImageNode::Depth::uint16:
      break;
  }
  // Opaque, RGBX64 is RGBA64_Premultiplied with every alpha whole.
  if (scaled.format() == QImage::Format_RGBX64) return sameMemoryAs(scaled, QImage::Format_RGBA64_Premultiplied);
  return scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBA64_Premultiplied);
}

Image StillPicture::fitted(const QImage& decoded, const std::optional<QSizeF>& maxSize) {
  if (decoded.isNull()) return Image();
  return withNaturalShape(held(decoded, maxSize), QSizeF(decoded.size()));
}

}  // namespace vorn
