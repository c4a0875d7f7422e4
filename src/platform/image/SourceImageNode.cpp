/*
 * Serves a picture held in memory to the renderer as rows of premultiplied RGBA floats. The pixels
 * are either given at construction or made by a callback on the first read, and both kinds are
 * then read through the same accessor. A render splits the output into rows, and each row is
 * clipped to the picture, zeroed outside it and converted from the stored depth. Premultiplied
 * float pictures can skip that copy, since their rows already lie in the renderer's order and can
 * be lent out by pointer.
 */
#include "platform/image/SourceImageNode.h"

#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelLoops.h"

#include <QFloat16>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorn {

// The initializers read m_image, not the parameter, which has been moved from by then; this relies
// on m_image being declared before the other members.
SourceImageNode::SourceImageNode(QImage image, Depth depth, bool premultiplied)
    : m_image(std::move(image)),
      m_size(m_image.size()),
      m_depth(depth),
      m_premultiplied(premultiplied),
      m_rowsGoUp(depth == Depth::float32 && premultiplied),
      m_opaque(!m_image.hasAlphaChannel()) {
  if (m_rowsGoUp) m_image = m_image.mirrored(false, true);
}

SourceImageNode::SourceImageNode(QSize size, std::function<QImage()> make)
    : m_size(size.isValid() ? size : QSize(0, 0)),
      m_depth(Depth::uint8),
      m_premultiplied(true),
      m_rowsGoUp(false),
      m_opaque(true),
      m_make(std::move(make)) {}

void SourceImageNode::makePixels() const {
  QImage made = m_make ? m_make() : QImage();
  // Only the format label changes here, not a byte, so the alpha bytes must already be 255.
  if (made.size() == m_size && made.format() == QImage::Format_RGBA8888)
    made.reinterpretAsFormat(QImage::Format_RGBX8888);
  // A picture of the wrong size or format is replaced by black just as a missing one is, because
  // readRow() indexes by m_size.
  if (made.size() != m_size || made.format() != QImage::Format_RGBX8888) {
    made = QImage(m_size, QImage::Format_RGBX8888);
    // Without even that much memory nothing can be drawn from the picture at all.
    if (made.isNull()) qFatal("out of memory for a %dx%d picture", m_size.width(), m_size.height());
    made.fill(Qt::black);
    // Stored before m_made, so a thread that sees pixelsMade() turn true also sees whether the
    // making failed.
    m_failed.store(true, std::memory_order_release);
  }
  m_image = std::move(made);
  m_made.store(true, std::memory_order_release);
}

SourceImageNode::Depth SourceImageNode::depthFor(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
      return Depth::float16;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
      return Depth::float32;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    // Ten bits a channel would lose two in the 8-bit layout, so these go to 16.
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
      return Depth::uint16;
    default:
      return Depth::uint8;
  }
}

QImage::Format SourceImageNode::formatFor(Depth depth, bool premultiplied) {
  switch (depth) {
    case Depth::uint8:
      return premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
    case Depth::uint16:
      return premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    case Depth::float32:
      return premultiplied ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBA32FPx4;
    case Depth::float16:
      return premultiplied ? QImage::Format_RGBA16FPx4_Premultiplied : QImage::Format_RGBA16FPx4;
  }
  return QImage::Format_RGBA8888_Premultiplied;
}

ImageRect SourceImageNode::extent() const { return {0, 0, double(m_size.width()), double(m_size.height())}; }

void SourceImageNode::readRow(int y, int x0, int count, float* dst) const {
  const int width = m_size.width();
  const int height = m_size.height();
  if (y < 0 || y >= height) {
    std::memset(dst, 0, std::size_t(count) * 4 * sizeof(float));
    return;
  }
  // With a width of 10, x0 = -3 and count = 8 give begin 3 and end 8; x0 = 7 gives 0 and 3; x0 =
  // 12 gives 0 and 0, so the whole row is zeros.
  const int begin = std::clamp(-x0, 0, count);           // first dst pixel inside the image
  const int end = std::clamp(width - x0, begin, count);  // one past the last
  if (begin > 0) std::memset(dst, 0, std::size_t(begin) * 4 * sizeof(float));
  if (end < count) std::memset(dst + std::size_t(end) * 4, 0, std::size_t(count - end) * 4 * sizeof(float));
  const int n = (end - begin) * 4;
  if (n <= 0) return;
  // Reached only when some pixel lies inside, so a read wholly outside the picture does not set
  // off its making.
  const uchar* line = pixels().constScanLine(lineOf(y));
  float* out = dst + std::size_t(begin) * 4;
  // Counted in channels, not bytes: each case casts the line to its own channel type before adding
  // it.
  const std::size_t first = std::size_t(x0 + begin) * 4;
  switch (m_depth) {
    case Depth::uint8:
      // Straight alpha is premultiplied in the same pass.
      pixelloops::unpackRgba8(reinterpret_cast<const std::uint8_t*>(line) + first, n / 4, out, !m_premultiplied);
      // Returns rather than breaks, as the multiplication below would apply alpha a second time.
      return;
    case Depth::uint16: {
      const std::uint16_t* in = reinterpret_cast<const std::uint16_t*>(line) + first;
      constexpr float kScale = 1.0f / 65535.0f;
      for (int i = 0; i < n; ++i) out[i] = float(in[i]) * kScale;
      break;
    }
    case Depth::float32: {
      const float* in = reinterpret_cast<const float*>(line) + first;
      std::memcpy(out, in, std::size_t(n) * sizeof(float));
      break;
    }
    case Depth::float16:
      qFloatFromFloat16(out, reinterpret_cast<const qfloat16*>(line) + first, n);
      break;
  }
  if (!m_premultiplied) {
    for (int i = 0; i < n; i += 4) {
      out[i + 0] *= out[i + 3];
      out[i + 1] *= out[i + 3];
      out[i + 2] *= out[i + 3];
    }
  }
}

std::optional<PixelRows> SourceImageNode::rowsInPlace(const PixelRect& region) const {
  if (!m_rowsGoUp || region.isEmpty()) return std::nullopt;
  const PixelRect whole{0, 0, m_size.width(), m_size.height()};
  if (whole.intersected(region) != region) return std::nullopt;
  // Reading m_image directly is sound because m_rowsGoUp is false for a picture made on first
  // read. The pointer is good only while this node keeps its image.
  const auto* first = reinterpret_cast<const float*>(m_image.constScanLine(lineOf(region.y)));
  const std::ptrdiff_t lineFloats = std::ptrdiff_t(m_image.bytesPerLine() / qsizetype(sizeof(float)));
  return PixelRows{first + std::size_t(region.x) * 4, lineFloats, region};
}

void SourceImageNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  const PixelRect rect = out.rect();
  renderer.parallelRows(rect.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) readRow(rect.y + r, rect.x, rect.width, out.row(r));
  });
}

}  // namespace vorn
