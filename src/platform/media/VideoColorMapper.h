#pragma once

#include <QImage>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

// Takes a decoded video picture's colours to the working space (sRGB-encoded values, BT.709 primaries) where its
// tags say they lie elsewhere. An SDR picture in other primaries (Display P3, BT.2020, the BT.601 primaries of
// 525 and 625 lines) is taken to BT.709's in linear light and back to its signal curve (CodedColor says which);
// a PQ or HLG picture is tone-mapped: to linear light with HDR reference white (203 cd/m², BT.2408) at SDR white,
// to BT.709 primaries, rolled off above a knee so highlights keep some detail, and encoded for an SDR display
// (BT.1886, gamma 2.4), since shown as SDR it looks flat and grey. VideoFrameReader maps the pictures whose tags
// ask for it; it works on 16-bit RGB as swscale gives it and writes RGBA8888. Not thread-safe.
class VideoColorMapper {
 public:
  // The mapping a picture tagged with these H.273 primaries and transfer needs; none when its values are the
  // working space's as they are.
  static std::unique_ptr<VideoColorMapper> forTags(int primaries, int transfer);
  static bool isHdrTransfer(int transfer);

  // Whether this mapping is the one for these tags.
  bool serves(int primaries, int transfer) const { return primaries == m_primaries && transfer == m_transfer; }

  // `pixels` holds rows of `channels` 16-bit samples a pixel (RGB, or RGBA with straight alpha), `width` × `height`
  // of them, `rowSamples` apart; writes RGBA8888 rows into `out`, opaque from RGB.
  void map(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width, int height, QImage& out) const;

 private:
  VideoColorMapper(int primaries, int transfer);

  static constexpr int kEncodeSteps = 16384;

  std::uint8_t encode(float linear) const {
    const int index = static_cast<int>(std::min(linear, 1.0f) * (kEncodeSteps - 1) + 0.5f);
    return m_encode[static_cast<std::size_t>(index)];
  }

  int m_primaries = 0;
  int m_transfer = 0;
  bool m_hdr = false;
  bool m_hlg = false;
  std::array<std::array<float, 3>, 3> m_matrix{};
  // Light for every 16-bit signal value.
  std::vector<float> m_toLinear;
  std::array<std::uint8_t, kEncodeSteps> m_encode{};
};

}  // namespace vorn
