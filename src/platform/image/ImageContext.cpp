#include "platform/image/ImageContext.h"

#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "platform/image/CropImageNode.h"
#include "platform/image/PixelLoops.h"
#include "platform/image/PixelMemory.h"
#include "platform/image/SourceImageNode.h"
#include "platform/image/SourceOverNode.h"
#include "platform/image/TransformImageNode.h"

#include <QSysInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

namespace {

// One row of premultiplied float pixels in the layout of `native`.
void convertRow(const float* src, int width, QImage::Format native, uchar* dst) {
  switch (native) {
    case QImage::Format_RGBA32FPx4_Premultiplied: {
      float* out = reinterpret_cast<float*>(dst);
      for (int i = 0; i < width * 4; ++i) out[i] = std::isnan(src[i]) ? 0.0f : src[i];
      break;
    }
    case QImage::Format_RGBA64_Premultiplied:
      // NaN and out-of-range values become valid premultiplied values in 0...1.
      pixelloops::packRgba64(src, width, reinterpret_cast<std::uint16_t*>(dst));
      break;
    case QImage::Format_ARGB32_Premultiplied:
      // Blue, green, red, alpha in memory on a little-endian machine, the only one it is chosen on.
      pixelloops::packRgba8(src, width, dst, true);
      break;
    default:
      pixelloops::packRgba8(src, width, dst, false);
      break;
  }
}

// Where `band` of a recipe may show an 8-bit source's pixels unchanged: the way down to the source
// passes only crops that keep the band, whole-pixel moves and the foregrounds of source-overs, whose
// backgrounds are hidden if the copy then finds the source opaque.
struct DirectSource {
  const SourceImageNode* source = nullptr;
  PixelRect rect;  // the band in the source's coordinates
};

std::optional<DirectSource> directSource(Image image, PixelRect band) {
  for (;;) {
    const ImageNode* node = image.node().get();
    if (!node) return std::nullopt;
    if (!node->extent().isInfinite()) {
      const std::optional<PixelRect> covering = PixelRect::covering(node->extent());
      if (!covering || covering->intersected(band) != band) return std::nullopt;
    }
    switch (node->kind()) {
      case ImageNode::Kind::source: {
        const auto* source = static_cast<const SourceImageNode*>(node);
        if (source->depth() != SourceImageNode::Depth::uint8) return std::nullopt;
        return DirectSource{source, band};
      }
      case ImageNode::Kind::crop: {
        const auto* crop = static_cast<const CropImageNode*>(node);
        if (PixelRect::centresInside(crop->rect(), band) != band) return std::nullopt;
        image = crop->input();
        break;
      }
      case ImageNode::Kind::transform: {
        const TransformImageNode::Warp warp = static_cast<const TransformImageNode*>(node)->warp();
        if (!warp.transform.isIntegerTranslation()) return std::nullopt;
        band = band.translated(-int(warp.transform.tx), -int(warp.transform.ty));
        image = warp.base;
        break;
      }
      case ImageNode::Kind::sourceOver: {
        const auto* over = static_cast<const SourceOverNode*>(node);
        if (over->frontRegion(band) != band) return std::nullopt;
        image = over->foreground();
        break;
      }
      default:
        return std::nullopt;
    }
  }
}

// An opaque 8-bit source, 8-bit output: the float round trip gives every byte back as it was, so the
// bytes are copied. False when the band has to be drawn in floats after all.
bool copyDirectly(const Image& image, const PixelRect& band, QImage::Format native,
                  const std::function<uchar*(int x, int y)>& pixelAt) {
  if (native != QImage::Format_RGBA8888_Premultiplied && native != QImage::Format_ARGB32_Premultiplied) return false;
  const std::optional<DirectSource> direct = directSource(image, band);
  if (!direct) return false;
  const QImage& pixels = direct->source->image();
  for (int r = 0; r < band.height; ++r) {
    // The source's first scan line is the top of its extent.
    const uchar* in = pixels.constScanLine(pixels.height() - 1 - (direct->rect.y + r)) + direct->rect.x * 4;
    if (!pixelloops::copyOpaqueRgba8(in, band.width, pixelAt(band.x, band.y + r),
                                     native == QImage::Format_ARGB32_Premultiplied)) {
      return false;
    }
  }
  return true;
}

// Where a frame shows one picture scaled up or down with nothing over it and nothing showing through it: the part
// of `region` where the recipe, looked through crops and the foregrounds of source-overs, is an opaque warp. Its
// pixels are that warp's alone, so they can be drawn straight to bytes (TransformImageNode::drawOpaqueBytes)
// rather than through bands of floats; a clip fitted to the frame is all of one but for its soft edges.
struct DirectWarp {
  const TransformImageNode* warp = nullptr;
  PixelRect rect;
};

std::optional<DirectWarp> directWarp(Image image, PixelRect region) {
  while (!region.isEmpty()) {
    const ImageNode* node = image.node().get();
    if (!node) return std::nullopt;
    switch (node->kind()) {
      case ImageNode::Kind::crop: {
        const auto* crop = static_cast<const CropImageNode*>(node);
        region = PixelRect::centresInside(crop->rect(), region);
        image = crop->input();
        break;
      }
      case ImageNode::Kind::sourceOver: {
        // The background is hidden where the foreground is known to be opaque.
        const auto* over = static_cast<const SourceOverNode*>(node);
        region = ImageRenderer::knownOpaque(over->foreground(), over->frontRegion(region));
        image = over->foreground();
        break;
      }
      case ImageNode::Kind::transform: {
        const PixelRect opaque = ImageRenderer::knownOpaque(image, region);
        if (opaque.isEmpty()) return std::nullopt;
        return DirectWarp{static_cast<const TransformImageNode*>(node), opaque};
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

ImageContext::ImageContext(int maxThreads, Evaluation evaluation)
    : m_pool(std::make_unique<workpools::OwnPool>()), m_evaluation(evaluation) {
  const int threads = maxThreads > 0 ? maxThreads : std::clamp(QThread::idealThreadCount(), 1, 8);
  m_pool->setMaxThreadCount(threads);
}

ImageContext::~ImageContext() { m_pool->waitForDone(); }

PixelBuffer ImageContext::render(const Image& image, const ImageRect& rect, ImageRenderStats* stats) const {
  const std::optional<PixelRect> region = PixelRect::covering(rect);
  if (!region) return PixelBuffer();
  ImageRenderer renderer(m_pool.get(), stats, m_evaluation == Evaluation::optimized);
  return renderer.render(image, *region);
}

QImage ImageContext::createQImage(const Image& image, const ImageRect& rect, QImage::Format format,
                                  ImageRenderStats* stats) const {
  const std::optional<PixelRect> region = PixelRect::covering(rect);
  if (!region || region->isEmpty()) return QImage();
  const bool optimized = m_evaluation == Evaluation::optimized;
  ImageRenderer renderer(m_pool.get(), stats, optimized);
  const int width = region->width;
  const int height = region->height;

  const QImage probe(1, 1, format);
  const int depth = probe.isNull() ? 32 : probe.depth();
  const bool wide = depth > 32 || format == QImage::Format_A2BGR30_Premultiplied ||
                    format == QImage::Format_A2RGB30_Premultiplied || format == QImage::Format_BGR30 ||
                    format == QImage::Format_RGB30 || format == QImage::Format_Grayscale16;
  const bool isFloat = format == QImage::Format_RGBA32FPx4_Premultiplied || format == QImage::Format_RGBA32FPx4 ||
                       format == QImage::Format_RGBX32FPx4 || format == QImage::Format_RGBA16FPx4 ||
                       format == QImage::Format_RGBA16FPx4_Premultiplied || format == QImage::Format_RGBX16FPx4;
  // The compositor's premultiplied 32-bit output is written directly rather than converted after.
  const bool directArgb =
      optimized && format == QImage::Format_ARGB32_Premultiplied && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  const QImage::Format native = isFloat      ? QImage::Format_RGBA32FPx4_Premultiplied
                                : wide       ? QImage::Format_RGBA64_Premultiplied
                                : directArgb ? QImage::Format_ARGB32_Premultiplied
                                             : QImage::Format_RGBA8888_Premultiplied;
  // Every frame of a render makes one of these and drops it a little later: recycled memory spares
  // faulting in fresh pages for each.
  const qsizetype rowBytes = qsizetype(width) * (QImage::toPixelFormat(native).bitsPerPixel() / 8);
  QImage result =
      pixelmemory::image(width, height, rowBytes, std::size_t(rowBytes) * std::size_t(height), native);
  if (result.isNull()) return QImage();
  // Rows are written from several threads at once, so the address is taken once here.
  uchar* const bits = result.bits();
  const qsizetype bytesPerLine = result.bytesPerLine();
  // The first scan line is the top of the rectangle.
  const auto lineOf = [&](int y) { return bits + qsizetype(region->maxY() - 1 - y) * bytesPerLine; };
  const qsizetype pixelBytes = rowBytes / width;
  const auto pixelAt = [&](int x, int y) { return lineOf(y) + qsizetype(x - region->x) * pixelBytes; };

  if (optimized) {
    const auto drawBands = [&](const PixelRect& part) {
      renderer.renderBands(
          image, part,
          [&](const PixelBuffer& band) {
            const PixelRect& rect = band.rect();
            for (int r = 0; r < rect.height; ++r)
              convertRow(band.row(r), rect.width, native, pixelAt(rect.x, rect.y + r));
            ResamplingCount::noteConverted(rect.pixelCount());
          },
          [&](const PixelRect& band) { return copyDirectly(image, band, native, pixelAt); });
    };
    // A picture the frame shows alone is drawn straight to bytes, its rows shared out over the threads; the rest
    // of the frame (its soft edges, where what lies under it shows through) the usual way.
    const bool bytes = native == QImage::Format_RGBA8888_Premultiplied || native == QImage::Format_ARGB32_Premultiplied;
    const std::optional<DirectWarp> direct = bytes ? directWarp(image, *region) : std::nullopt;
    if (direct && direct->warp->drawsOpaqueBytes(direct->rect)) {
      const PixelRect& drawn = direct->rect;
      const bool bgra = native == QImage::Format_ARGB32_Premultiplied;
      renderer.parallelRows(drawn.height, [&](int begin, int end) {
        direct->warp->drawOpaqueBytes({drawn.x, drawn.y + begin, drawn.width, end - begin}, bgra,
                                      [&](int y) { return pixelAt(drawn.x, y); });
      });
      // The rows below and above it, then the columns left and right of it in its rows.
      const PixelRect& all = *region;
      for (const PixelRect& part : {PixelRect{all.x, all.y, all.width, drawn.y - all.y},
                                    PixelRect{all.x, drawn.maxY(), all.width, all.maxY() - drawn.maxY()},
                                    PixelRect{all.x, drawn.y, drawn.x - all.x, drawn.height},
                                    PixelRect{drawn.maxX(), drawn.y, all.maxX() - drawn.maxX(), drawn.height}}) {
        if (!part.isEmpty()) drawBands(part);
      }
    } else {
      drawBands(*region);
    }
  } else {
    const PixelBuffer pixels = renderer.render(image, *region);
    renderer.parallelRows(height, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) convertRow(pixels.row(r), width, native, lineOf(region->y + r));
    });
    ResamplingCount::noteConverted(pixels.rect().pixelCount());
  }
  if (format != native) return result.convertToFormat(format);
  return result;
}

QImage ImageContext::sharedOpaqueSource(const Image& image, const ImageRect& rect) const {
  const SourceImageNode* source = sourceShownWhole(image, rect);
  return source ? source->image() : QImage();
}

const SourceImageNode* ImageContext::sourceShownWhole(const Image& image, const ImageRect& rect) const {
  const std::optional<PixelRect> region = PixelRect::covering(rect);
  if (!region || region->isEmpty()) return nullptr;
  const std::optional<DirectSource> direct = directSource(image, *region);
  if (!direct) return nullptr;
  const SourceImageNode& source = *direct->source;
  if (!source.holdsOpaqueBytes() || direct->rect != PixelRect{0, 0, source.width(), source.height()}) return nullptr;
  return &source;
}

}  // namespace vorn
