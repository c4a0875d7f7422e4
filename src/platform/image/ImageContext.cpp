#include "platform/image/ImageContext.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

namespace {

// NaN and out-of-range values become valid premultiplied values in 0...1.
inline void clampPixel(const float* in, float* out) {
  const float a = in[3] > 0 ? (in[3] < 1 ? in[3] : 1.0f) : 0.0f;
  for (int c = 0; c < 3; ++c) out[c] = in[c] > 0 ? (in[c] < a ? in[c] : a) : 0.0f;
  out[3] = a;
}

}  // namespace

ImageContext::ImageContext(int maxThreads) : m_pool(std::make_unique<QThreadPool>()) {
  const int threads = maxThreads > 0 ? maxThreads : std::clamp(QThread::idealThreadCount(), 1, 8);
  m_pool->setMaxThreadCount(threads);
  m_pool->setObjectName(QStringLiteral("studio.vorn.image"));
}

ImageContext::~ImageContext() { m_pool->waitForDone(); }

PixelBuffer ImageContext::render(const Image& image, const ImageRect& rect, ImageRenderStats* stats) const {
  const std::optional<PixelRect> region = PixelRect::covering(rect);
  if (!region) return PixelBuffer();
  ImageRenderer renderer(m_pool.get(), stats);
  return renderer.render(image, *region);
}

QImage ImageContext::createQImage(const Image& image, const ImageRect& rect, QImage::Format format,
                                  ImageRenderStats* stats) const {
  const std::optional<PixelRect> region = PixelRect::covering(rect);
  if (!region || region->isEmpty()) return QImage();
  ImageRenderer renderer(m_pool.get(), stats);
  const PixelBuffer pixels = renderer.render(image, *region);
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
  const QImage::Format native = isFloat ? QImage::Format_RGBA32FPx4_Premultiplied
                                : wide  ? QImage::Format_RGBA64_Premultiplied
                                        : QImage::Format_RGBA8888_Premultiplied;
  QImage result(width, height, native);
  if (result.isNull()) return QImage();

  renderer.parallelRows(height, [&](int begin, int end) {
    for (int line = begin; line < end; ++line) {
      // The first scan line is the top of the rectangle.
      const float* src = pixels.row(height - 1 - line);
      uchar* dst = result.scanLine(line);
      if (native == QImage::Format_RGBA32FPx4_Premultiplied) {
        float* out = reinterpret_cast<float*>(dst);
        for (int i = 0; i < width * 4; ++i) out[i] = std::isnan(src[i]) ? 0.0f : src[i];
      } else if (native == QImage::Format_RGBA64_Premultiplied) {
        auto* out = reinterpret_cast<std::uint16_t*>(dst);
        float px[4];
        for (int i = 0; i < width; ++i) {
          clampPixel(src + i * 4, px);
          for (int c = 0; c < 4; ++c) out[i * 4 + c] = std::uint16_t(px[c] * 65535.0f + 0.5f);
        }
      } else {
        auto* out = reinterpret_cast<std::uint8_t*>(dst);
        float px[4];
        for (int i = 0; i < width; ++i) {
          clampPixel(src + i * 4, px);
          for (int c = 0; c < 4; ++c) out[i * 4 + c] = std::uint8_t(px[c] * 255.0f + 0.5f);
        }
      }
    }
  });
  if (format != native) return result.convertToFormat(format);
  return result;
}

}  // namespace vorn
