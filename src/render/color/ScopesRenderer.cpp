/*
 * Counts a frame's pixels into a luma waveform and three colour histograms. make bounds the grid
 * sizes before a renderer exists, so analyze multiplies and allocates them without checking again.
 * The QImage overload converts its picture and forwards to the raw-buffer one, which checks the
 * buffer before counting.
 */
#include "render/color/ScopesRenderer.h"

#include <algorithm>

namespace vorn {

namespace {

constexpr std::int64_t kMaxCounters = std::int64_t(1) << 26;

// The cap matters at the top value: with 256 levels, 255 scales to 256 and is pulled back to 255,
// while 128 stays 128. The count must be at least 1, otherwise the cap is −1 and wraps when made
// unsigned; analyze skips an empty grid for that reason.
inline std::uint32_t level(int value255, std::int64_t count) {
  return std::uint32_t(std::min<std::int64_t>(std::int64_t(value255) * count / 255, count - 1));
}

}  // namespace

const ScopesResult& ScopesResult::empty() {
  static const ScopesResult result;
  return result;
}

ScopesRenderer::Result<ScopesRenderer> ScopesRenderer::make(const Configuration& c) {
  // Zero passes: it switches that scope off, and analyze then leaves its counters empty.
  auto fits = [](std::int64_t v) { return v >= 0 && v <= std::int64_t(0xFFFFFFFF); };
  if (!fits(c.waveformWidth) || !fits(c.waveformHeight) || !fits(c.histogramBinCount)) {
    return {std::nullopt, RendererError::bufferAllocationFailed};
  }
  // Dividing the limit avoids forming a large product, and a zero height is left out because it
  // would be the divisor. A grid of 8192 × 8192 is exactly 2^26 and still passes.
  if (c.waveformHeight != 0 && c.waveformWidth > kMaxCounters / c.waveformHeight) {
    return {std::nullopt, RendererError::bufferAllocationFailed};
  }
  if (c.histogramBinCount > kMaxCounters / 3) return {std::nullopt, RendererError::bufferAllocationFailed};
  return {ScopesRenderer(c), std::nullopt};
}

ScopesRenderer::Result<ScopesResult> ScopesRenderer::analyze(const std::uint8_t* bytes, std::size_t length, int width,
                                                             int height, int bytesPerRow) {
  if (width < 0 || height < 0) return {std::nullopt, RendererError::bufferAllocationFailed};
  const std::int64_t stride = bytesPerRow > 0 ? bytesPerRow : std::int64_t(width) * 4;
  if (stride < std::int64_t(width) * 4) return {std::nullopt, RendererError::bufferAllocationFailed};
  // In 64 bits even the largest int sizes multiply without wrapping, so a huge frame cannot pass
  // as a short one. The last row must be backed by its full stride, padding included.
  if (std::uint64_t(stride) * std::uint64_t(height) > length || (height > 0 && width > 0 && !bytes)) {
    return {std::nullopt, RendererError::bufferAllocationFailed};
  }

  // Taken after the checks, so bad input returns without waiting. A copied renderer has its own
  // mutex, so only calls on the same object queue up.
  std::lock_guard guard(m_mutex);
  const std::int64_t W = m_configuration.waveformWidth, H = m_configuration.waveformHeight,
                     B = m_configuration.histogramBinCount;
  ScopesResult result;
  result.waveformWidth = W;
  result.waveformHeight = H;
  result.histogramBinCount = B;
  result.waveformLuma.assign(std::size_t(W * H), 0);
  result.histogramRGB.assign(std::size_t(3 * B), 0);

  // Column of each x once per frame, not per pixel.
  std::vector<std::int64_t> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) column[std::size_t(x)] = std::int64_t(x) * W / std::max(width, 1);

  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bytes + std::size_t(y) * std::size_t(stride);
    for (int x = 0; x < width; ++x) {
      const int b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
      if (B > 0) {
        ++result.histogramRGB[level(r, B)];
        ++result.histogramRGB[std::size_t(B) + level(g, B)];
        ++result.histogramRGB[std::size_t(2 * B) + level(b, B)];
      }
      if (W > 0 && H > 0) {
        // Rec. 709 luma in 8-bit units, rounded; integer weights summing to 65536.
        const int luma = (13933 * r + 46871 * g + 4732 * b + 32768) >> 16;
        // White gives a luma of exactly 255, as the rounding half is shifted out, so the value
        // stays in the range level expects.
        ++result.waveformLuma[std::size_t(std::int64_t(level(luma, H)) * W + column[std::size_t(x)])];
      }
    }
  }
  for (int channel = 0; channel < 3; ++channel) {
    const auto begin = result.histogramRGB.begin() + channel * B;
    // An empty range has no largest element to read, so zero bins report a peak of 0.
    result.histogramMax[std::size_t(channel)] = B > 0 ? *std::max_element(begin, begin + B) : 0;
  }
  return {std::move(result), std::nullopt};
}

ScopesRenderer::Result<ScopesResult> ScopesRenderer::analyze(const QImage& image) {
  // ARGB32 is stored B, G, R, A on little-endian machines, the BGRA order the scopes read.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA byte order assumed");
  const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
  // A null image counts as an empty frame: the result holds zeroed counters of the configured
  // sizes, not an error.
  if (bgra.isNull()) return analyze(nullptr, 0, 0, 0);
  return analyze(bgra.constBits(), std::size_t(bgra.sizeInBytes()), bgra.width(), bgra.height(),
                 int(bgra.bytesPerLine()));
}

}  // namespace vorn
