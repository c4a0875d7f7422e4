#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn {

// The counters of one measured frame: a luma waveform and an RGB histogram, as the colour scopes
// draw them.
struct ScopesResult {
  // waveformWidth × waveformHeight counters, row-major; column 0 is the frame's left edge, row 0
  // the darkest luma level.
  std::vector<std::uint32_t> waveformLuma;
  std::int64_t waveformWidth = 0;
  std::int64_t waveformHeight = 0;
  // 3 × histogramBinCount counters: all red bins, then green, then blue, lowest value first.
  std::vector<std::uint32_t> histogramRGB;
  std::int64_t histogramBinCount = 0;
  std::array<std::uint32_t, 3> histogramMax{0, 0, 0};

  static const ScopesResult& empty();
  friend bool operator==(const ScopesResult&, const ScopesResult&) = default;
};

// Measures frames for the scopes with plain loops on the CPU. Luma is Rec. 709 of the 8-bit
// values; a value v in 0...1 falls in level min(floor(v × count), count − 1), and a pixel at x in
// column floor(x × W / width). Alpha is not consulted. Measurements run one at a time.
class ScopesRenderer {
 public:
  struct Configuration {
    std::int64_t waveformWidth = 256;
    std::int64_t waveformHeight = 256;
    std::int64_t histogramBinCount = 256;
  };

  enum class RendererError { bufferAllocationFailed };

  template <typename T>
  struct Result {
    std::optional<T> value;
    std::optional<RendererError> error;
  };

  // Fails with bufferAllocationFailed when a size is negative, beyond 32 bits, or the counters
  // would exceed 2^26 (a counter grid no scope view can show).
  static Result<ScopesRenderer> make(const Configuration& configuration);

  ScopesRenderer(const ScopesRenderer& other) : m_configuration(other.m_configuration) {}
  const Configuration& configuration() const { return m_configuration; }

  // 8-bit BGRA pixels; bytesPerRow ≤ 0 means width × 4. A buffer shorter than bytesPerRow × height
  // (or a negative size, or rows shorter than width × 4) fails with bufferAllocationFailed before
  // any pixel is read.
  Result<ScopesResult> analyze(const std::uint8_t* bytes, std::size_t length, int width, int height,
                               int bytesPerRow = 0);
  // Any QImage, converted to 8-bit BGRA first.
  Result<ScopesResult> analyze(const QImage& image);

 private:
  explicit ScopesRenderer(const Configuration& configuration) : m_configuration(configuration) {}
  Configuration m_configuration;
  std::mutex m_mutex;
};

}  // namespace vorn
