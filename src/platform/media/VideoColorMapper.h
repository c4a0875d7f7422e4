#pragma once

#include "platform/media/LightShoulder.h"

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
// to BT.709 primaries, its content's peak brought down to SDR white by BT.2390's shoulder (a Hermite spline on the
// PQ scale from a knee below reference white, the brightest channel scaling all three so hues hold), and encoded
// for an SDR display (BT.1886, gamma 2.4), since shown as SDR it looks flat and grey. VideoFrameReader maps the
// pictures whose tags ask for it; it works on 16-bit RGB as swscale gives it and writes RGBA8888. Not thread-safe.
class VideoColorMapper {
 public:
  // The peak a PQ movie is taken to hold when it says none (a still's is read from its pixels, HdrStill), and the one
  // HLG's display light reaches.
  static constexpr double kDefaultPeakNits = 1000.0;
  // The peak of the display HLG's signals are shown on, the most an HLG output holds.
  static constexpr double kHlgDisplayPeakNits = 1000.0;

  // The mapping a picture tagged with these H.273 primaries and transfer needs; none when its values are the
  // working space's as they are. `peakNits` is the brightest light a PQ picture holds (contentPeakNits); HLG's peak
  // is its 1000 cd/m² display's.
  static std::unique_ptr<VideoColorMapper> forTags(int primaries, int transfer, double peakNits = kDefaultPeakNits);
  static bool isHdrTransfer(int transfer);
  // ST 2084's curve (PQ): a signal on 0 … 1 to cd/m², and back.
  static double pqToNits(double signal);
  static double nitsToPq(double nits);
  // The peak a PQ picture's static metadata gives, in cd/m²: its content light level (MaxCLL) where it names one,
  // else its mastering display's peak, else kDefaultPeakNits; 0 stands for a level not given.
  static double contentPeakNits(double contentLightLevel, double masteringPeak);

  // Whether this mapping is the one for these tags.
  bool serves(int primaries, int transfer, double peakNits = kDefaultPeakNits) const {
    return primaries == m_primaries && transfer == m_transfer && (m_hlg || !m_hdr || peakNits == m_peakNits);
  }

  // The tone curve of an HDR mapping: light relative to HDR reference white (1 = 203 cd/m²) to SDR light (1 = SDR
  // white), for the brightest of a pixel's BT.709 channels; the light itself for an SDR mapping.
  float toneMapped(float light) const;

  // `pixels` holds rows of `channels` 16-bit samples a pixel (RGB, or RGBA with straight alpha), `width` × `height`
  // of them, `rowSamples` apart; writes RGBA8888 rows into `out`, opaque from RGB. Colours outside BT.709's gamut are
  // cut into it.
  void map(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width, int height, QImage& out) const;
  // The same picture for an output of wider primaries than BT.709's (Display P3, BT.2020): the values map() writes,
  // in floats, with the colours outside BT.709's gamut kept for the output to take to its own primaries. An HDR
  // mapping's are kept as negative parts (its signal curve mirrored for them) and stop at SDR white, as they are
  // tone-mapped to it; an SDR mapping's parts below 0 and past 1 (where a wide primary's own channel lies in BT.709's)
  // in the working space's sRGB curve, mirrored and carried on, which is how a wide output reads them. Alpha
  // straight in, kept. Writes RGBA32FPx4_Premultiplied rows into `out`.
  void mapKeepingGamut(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width, int height,
                       QImage& out) const;
  // For an HDR mapping, the same pixels with their light kept, for an HDR output: linear light relative to HDR
  // reference white in BT.709 primaries, not tone-mapped, encoded with the sRGB curve extended past 1 (so SDR white
  // is 1 and 1000 cd/m² about 1.95) and mirrored below 0, where the negative parts of colours outside BT.709's gamut
  // lie (an HDR output's BT.2020 holds them), opaque. Writes RGBA32FPx4_Premultiplied rows into `out`. An output that
  // shows no more than `outputPeakNits` (an HLG one; 0 for no bound) has light brighter than it can hold roll off
  // within it, by the shoulder SDR's comes down by, from the content's peak to the output's.
  void mapKeepingLight(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width, int height,
                       QImage& out, double outputPeakNits = 0) const;
  bool isHdr() const { return m_hdr; }
  // Whether the picture's primaries reach well outside BT.709's gamut (Display P3's, BT.2020's, an HDR picture's
  // unnamed ones), so that a wide output keeps what map() would cut (mapKeepingGamut): a primary of its own has a part
  // below −0.1 in BT.709's. SD video's primaries, which differ from BT.709's by a few hundredths, do not.
  bool holdsWideColours() const { return m_wide; }

 private:
  VideoColorMapper(int primaries, int transfer, double peakNits);
  // A pixel's light in BT.709 primaries relative to reference white, before any tone mapping; colours outside
  // BT.709's gamut have negative parts.
  std::array<float, 3> lightOf(const std::uint16_t* in, const std::array<float, 3>& luminance) const;
  // That light as an SDR output shows it: an HDR picture's brought down by the shoulder, its negative parts cut to
  // nothing unless `keepsGamut`.
  std::array<float, 3> toneMappedLight(const std::uint16_t* in, const std::array<float, 3>& luminance,
                                       bool keepsGamut) const;
  // HLG's display gain weighs the picture's luminance in its own primaries: BT.709's luminance row taken back
  // through the matrix.
  std::array<float, 3> sourceLuminance() const;

  static constexpr int kEncodeSteps = 16384;

  std::uint8_t encode(float linear) const {
    const int index = static_cast<int>(std::min(linear, 1.0f) * (kEncodeSteps - 1) + 0.5f);
    return m_encode[static_cast<std::size_t>(index)];
  }
  // The signal of `linear` as mapKeepingGamut() writes it.
  float encodeKeepingGamut(float linear) const;

  int m_primaries = 0;
  int m_transfer = 0;
  bool m_hdr = false;
  bool m_hlg = false;
  bool m_wide = false;
  double m_peakNits = kDefaultPeakNits;
  // Brings the content's peak down to SDR white.
  LightShoulder m_shoulder;
  // Brings it down within an output's peak (mapKeepingLight), made for the peak last asked for.
  mutable LightShoulder m_outputShoulder;
  mutable double m_outputShoulderPeakNits = 0;
  std::array<std::array<float, 3>, 3> m_matrix{};
  // Light for every 16-bit signal value.
  std::vector<float> m_toLinear;
  std::array<std::uint8_t, kEncodeSteps> m_encode{};
  // The same curve on 0 … 1 in floats, read with linear interpolation (mapKeepingGamut).
  std::vector<float> m_encodeFloat;
};

}  // namespace vorn
