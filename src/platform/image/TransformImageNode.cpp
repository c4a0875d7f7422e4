#include "platform/image/TransformImageNode.h"

#include "platform/Logging.h"
#include "platform/image/ImageRenderer.h"

#include <cmath>
#include <cstring>

namespace vorn {

namespace {

// An input region beyond this many pixels means a degenerate scale of an endless image; such a
// warp is drawn transparent rather than exhausting memory.
constexpr std::int64_t kMaxInputPixels = std::int64_t(1) << 28;

constexpr float kTransparent[4] = {0, 0, 0, 0};

inline const float* pixelOrTransparent(const PixelBuffer& in, std::int64_t px, std::int64_t py) {
  const PixelRect& r = in.rect();
  if (px < r.x || py < r.y || px >= r.maxX() || py >= r.maxY()) return kTransparent;
  return in.pixelAt(int(px), int(py));
}

}  // namespace

TransformImageNode::TransformImageNode(Image input, const AffineTransform& transform)
    : m_input(std::move(input)), m_transform(transform), m_extent(m_input.extent().applying(transform)) {}

void TransformImageNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  // Fold the run of transforms below this one into one matrix from the base image to the output.
  AffineTransform combined = m_transform;
  Image base = m_input;
  while (base.node() && base.node()->kind() == Kind::transform) {
    const auto* below = static_cast<const TransformImageNode*>(base.node().get());
    combined = below->transform().concatenating(combined);
    base = below->input();
  }
  ++renderer.stats().warps;

  const PixelRect region = out.rect();
  if (combined.isIntegerTranslation()) {
    const int dx = int(combined.tx);
    const int dy = int(combined.ty);
    PixelBuffer shifted = renderer.render(base, region.translated(-dx, -dy));
    for (int r = 0; r < region.height; ++r) {
      std::memcpy(out.row(r), shifted.row(r), std::size_t(region.width) * 4 * sizeof(float));
    }
    return;
  }

  const std::optional<AffineTransform> inverse = combined.inverted();
  const ImageRect needed = inverse ? region.toImageRect().applying(*inverse) : ImageRect::null();
  std::optional<PixelRect> source = PixelRect::covering(needed);
  if (source) {
    // One more pixel on each side for the bilinear neighbours.
    source = PixelRect{source->x - 1, source->y - 1, source->width + 2, source->height + 2};
    if (const std::optional<PixelRect> baseRect = PixelRect::covering(base.extent())) {
      source = source->intersected(*baseRect);
    }
  }
  if (!source || source->isEmpty() || source->pixelCount() > kMaxInputPixels) {
    if (source && source->pixelCount() > kMaxInputPixels) {
      qCWarning(logRendering) << "ImageContext: transform needs too large an input, drawn transparent";
    }
    out.fillZero();
    return;
  }
  const PixelBuffer in = renderer.render(base, *source);
  const AffineTransform inv = *inverse;

  renderer.parallelRows(region.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const double cy = region.y + r + 0.5;
      float* dst = out.row(r);
      for (int i = 0; i < region.width; ++i, dst += 4) {
        const double cx = region.x + i + 0.5;
        // Absolute source coordinates, so that a pixel's value never depends on the region asked for.
        const double sx = inv.a * cx + inv.c * cy + inv.tx - 0.5;
        const double sy = inv.b * cx + inv.d * cy + inv.ty - 0.5;
        float acc[4] = {0, 0, 0, 0};
        if (sx > -1e9 && sx < 1e9 && sy > -1e9 && sy < 1e9) {
          const double fx = std::floor(sx);
          const double fy = std::floor(sy);
          const float wx = float(sx - fx);
          const float wy = float(sy - fy);
          const std::int64_t x0 = std::int64_t(fx);
          const std::int64_t y0 = std::int64_t(fy);
          const PixelRect& ir = in.rect();
          const float *p00, *p10, *p01, *p11;
          if (x0 >= ir.x && y0 >= ir.y && x0 + 1 < ir.maxX() && y0 + 1 < ir.maxY()) {
            p00 = in.pixelAt(int(x0), int(y0));
            p10 = p00 + 4;
            p01 = in.pixelAt(int(x0), int(y0) + 1);
            p11 = p01 + 4;
          } else {
            p00 = pixelOrTransparent(in, x0, y0);
            p10 = pixelOrTransparent(in, x0 + 1, y0);
            p01 = pixelOrTransparent(in, x0, y0 + 1);
            p11 = pixelOrTransparent(in, x0 + 1, y0 + 1);
          }
          for (int c = 0; c < 4; ++c) {
            const float bottom = p00[c] + (p10[c] - p00[c]) * wx;
            const float top = p01[c] + (p11[c] - p01[c]) * wx;
            acc[c] = bottom + (top - bottom) * wy;
          }
        }
        dst[0] = acc[0];
        dst[1] = acc[1];
        dst[2] = acc[2];
        dst[3] = acc[3];
      }
    }
  });
}

}  // namespace vorn
