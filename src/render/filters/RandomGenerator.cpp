#include "render/filters/RandomGenerator.h"

#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"

#include <cmath>
#include <cstdint>

namespace vorn {

namespace {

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
    const double inv = 1.0 / m_scale;
    renderer.parallelRows(region.height, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) {
        float* dst = out.row(r);
        const auto cellY = std::int64_t(std::floor((region.y + r + 0.5 - m_oy) * inv));
        std::int64_t lastCell = INT64_MIN;
        float rgb[3] = {0, 0, 0};
        for (int i = 0; i < region.width; ++i, dst += 4) {
          const auto cellX = std::int64_t(std::floor((region.x + i + 0.5 - m_ox) * inv));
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

}  // namespace

void RandomGenerator::cellValues(std::int64_t cellX, std::int64_t cellY, float* rgb) {
  const std::uint64_t h =
      mix64(std::uint64_t(cellX) * 0x9E3779B97F4A7C15ull ^ mix64(std::uint64_t(cellY) + 0x632BE59BD9B4E019ull));
  // Three 21-bit values from one hash, each mapped to [0, 1).
  constexpr float kScale = 1.0f / float(1u << 21);
  rgb[0] = float(h & 0x1FFFFF) * kScale;
  rgb[1] = float((h >> 21) & 0x1FFFFF) * kScale;
  rgb[2] = float((h >> 42) & 0x1FFFFF) * kScale;
}

Image RandomGenerator::field(double scale, double offsetX, double offsetY) {
  if (!(std::isfinite(scale) && scale > 0)) scale = 1;
  if (!std::isfinite(offsetX)) offsetX = 0;
  if (!std::isfinite(offsetY)) offsetY = 0;
  return Image(std::make_shared<RandomFieldNode>(scale, offsetX, offsetY));
}

}  // namespace vorn
