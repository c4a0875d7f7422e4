/*
 * Draws a repeatable noise field by hashing cell coordinates, so nothing is stored and any region
 * can be rendered alone, in any order and on any thread. The field() functions clean up their
 * parameters and build a node; the node maps pixel centres to cells and asks cellValues() for the
 * colours. One node shows a single cell per pixel, the other averages a square block of them for
 * reduced pictures. Both must use the same mapping, or the reduced picture would drift from the
 * full one.
 */
#include "render/filters/RandomGenerator.h"

#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vorn {

namespace {

// Each step can be undone (a shifted xor, a multiplication by an odd number modulo 2^64), so
// different inputs never give the same output. Changing a constant changes every field drawn.
inline std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class RandomFieldNode final : public ImageNode {
 public:
  RandomFieldNode(double scale, double offsetX, double offsetY) : m_scale(scale), m_ox(offsetX), m_oy(offsetY) {}

  ImageRect extent() const override { return ImageRect::infinite(); }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    // Relies on a positive finite scale, which field() sees to before it builds the node.
    const double inv = 1.0 / m_scale;
    renderer.parallelRows(region.height, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) {
        float* dst = out.row(r);
        // Floor, not truncation, so that cells left of or above the origin are as wide as the
        // others. With scale 2 and no offset, pixel -1 has centre -0.5 and falls in cell -1,
        // pixels 0 and 1 in cell 0, pixel 2 in cell 1.
        const auto cellY = std::int64_t(std::floor((region.y + r + 0.5 - m_oy) * inv));
        std::int64_t lastCell = INT64_MIN;
        float rgb[3] = {0, 0, 0};
        for (int i = 0; i < region.width; ++i, dst += 4) {
          const auto cellX = std::int64_t(std::floor((region.x + i + 0.5 - m_ox) * inv));
          // At scales above 1 neighbouring pixels share a cell, and the hash is worked out only
          // when the cell changes.
          if (cellX != lastCell) {
            RandomGenerator::cellValues(cellX, cellY, rgb);
            lastCell = cellX;
          }
          dst[0] = rgb[0];
          dst[1] = rgb[1];
          dst[2] = rgb[2];
          dst[3] = 1;
        }
      }
    });
  }

 private:
  double m_scale, m_ox, m_oy;
};

// The field averaged down by a whole factor: pixel (x, y) is the mean of the field's pixels (k x + i, k y + j) for
// i, j in [0, k), each showing the cell its own centre falls in.
class AveragedRandomFieldNode final : public ImageNode {
 public:
  AveragedRandomFieldNode(double scale, double offsetX, double offsetY, int reduction)
      : m_scale(scale), m_ox(offsetX), m_oy(offsetY), m_k(reduction) {}

  ImageRect extent() const override { return ImageRect::infinite(); }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    const double inv = 1.0 / m_scale;
    const float share = 1.0f / float(m_k * m_k);
    renderer.parallelRows(region.height, [&](int begin, int end) {
      // Scratch lists of each band's own, allocated once and refilled for every row or pixel.
      std::vector<std::int64_t> cellsY(static_cast<std::size_t>(m_k));
      std::vector<std::int64_t> cellsX(static_cast<std::size_t>(m_k));
      for (int r = begin; r < end; ++r) {
        float* dst = out.row(r);
        // Widened to 64 bits before the multiplication. With a reduction of 2, pixel 3 stands for
        // fine pixels 6 and 7.
        const std::int64_t fineY = std::int64_t(region.y + r) * m_k;
        for (int j = 0; j < m_k; ++j)
          cellsY[std::size_t(j)] = std::int64_t(std::floor((double(fineY + j) + 0.5 - m_oy) * inv));
        for (int i = 0; i < region.width; ++i, dst += 4) {
          const std::int64_t fineX = std::int64_t(region.x + i) * m_k;
          for (int a = 0; a < m_k; ++a)
            cellsX[std::size_t(a)] = std::int64_t(std::floor((double(fineX + a) + 0.5 - m_ox) * inv));
          float sum[3] = {0, 0, 0};
          for (int j = 0; j < m_k; ++j) {
            for (int a = 0; a < m_k; ++a) {
              float rgb[3];
              // A cell that covers several fine pixels is added once for each, which gives it its
              // proper weight in the mean.
              RandomGenerator::cellValues(cellsX[std::size_t(a)], cellsY[std::size_t(j)], rgb);
              sum[0] += rgb[0];
              sum[1] += rgb[1];
              sum[2] += rgb[2];
            }
          }
          dst[0] = sum[0] * share;
          dst[1] = sum[1] * share;
          dst[2] = sum[2] * share;
          dst[3] = 1;
        }
      }
    });
  }

 private:
  double m_scale, m_ox, m_oy;
  int m_k;
};

}  // namespace

void RandomGenerator::cellValues(std::int64_t cellX, std::int64_t cellY, float* rgb) {
  // The row is mixed before the column joins it, so (x, y) and (y, x) give different values.
  // Negative coordinates wrap to unsigned in a defined way.
  const std::uint64_t h =
      mix64(std::uint64_t(cellX) * 0x9E3779B97F4A7C15ull ^ mix64(std::uint64_t(cellY) + 0x632BE59BD9B4E019ull));
  // Three 21-bit values from one hash, each mapped to [0, 1).
  constexpr float kScale = 1.0f / float(1u << 21);
  // 21 bits fit a float's significand exactly, so nothing rounds up to 1: the largest value is
  // (2^21 - 1) / 2^21.
  rgb[0] = float(h & 0x1FFFFF) * kScale;
  rgb[1] = float((h >> 21) & 0x1FFFFF) * kScale;
  rgb[2] = float((h >> 42) & 0x1FFFFF) * kScale;
}

Image RandomGenerator::field(double scale, double offsetX, double offsetY) {
  // The negated test also catches NaN, for which every comparison is false.
  if (!(std::isfinite(scale) && scale > 0)) scale = 1;
  if (!std::isfinite(offsetX)) offsetX = 0;
  if (!std::isfinite(offsetY)) offsetY = 0;
  return Image(std::make_shared<RandomFieldNode>(scale, offsetX, offsetY));
}

Image RandomGenerator::field(double scale, double offsetX, double offsetY, int reduction) {
  // Also keeps the averaging node from a block size of zero or less.
  if (reduction <= 1) return field(scale, offsetX, offsetY);
  if (!(std::isfinite(scale) && scale > 0)) scale = 1;
  if (!std::isfinite(offsetX)) offsetX = 0;
  if (!std::isfinite(offsetY)) offsetY = 0;
  return Image(std::make_shared<AveragedRandomFieldNode>(scale, offsetX, offsetY, reduction));
}

}  // namespace vorn
