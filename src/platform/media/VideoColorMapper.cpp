#include "platform/media/VideoColorMapper.h"

#include "platform/image/CodedColor.h"

#include <cmath>

namespace vorn {

namespace {

// H.273 transfers of HDR video.
constexpr int kPqTransfer = 16;
constexpr int kHlgTransfer = 18;
constexpr int kBt2020Primaries = 9;

constexpr double kReferenceWhiteNits = 203.0;
constexpr float kHlgPeakNits = float(VideoColorMapper::kHlgDisplayPeakNits);

constexpr double kPqM1 = 2610.0 / 16384.0, kPqM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kPqC1 = 3424.0 / 4096.0, kPqC2 = 2413.0 / 4096.0 * 32.0, kPqC3 = 2392.0 / 4096.0 * 32.0;

// The sRGB curve of light not below 0, carried on past 1: a table read with linear interpolation up to 1 (the curve's
// linear foot keeps it exact near black), the curve itself past it.
float srgbEncoded(float light) {
  constexpr int kSteps = 4096;
  static const std::array<float, kSteps + 1> table = [] {
    std::array<float, kSteps + 1> values{};
    for (int i = 0; i <= kSteps; ++i)
      values[std::size_t(i)] = float(CodedColor::fromLinear(CodedColor::Curve::srgb, i / double(kSteps)));
    return values;
  }();
  if (!(light < 1.0f)) return 1.055f * std::pow(light, 1 / 2.4f) - 0.055f;
  const float at = std::max(light, 0.0f) * kSteps;
  const auto step = static_cast<std::size_t>(at);
  return table[step] + (table[step + 1] - table[step]) * (at - float(step));
}

double hlgToSceneLinear(double signal) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  return signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
}

}  // namespace

bool VideoColorMapper::isHdrTransfer(int transfer) { return transfer == kPqTransfer || transfer == kHlgTransfer; }

double VideoColorMapper::pqToNits(double signal) {
  const double power = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kPqM2);
  return 10000.0 * std::pow(std::max(power - kPqC1, 0.0) / (kPqC2 - kPqC3 * power), 1.0 / kPqM1);
}

double VideoColorMapper::nitsToPq(double nits) {
  const double power = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kPqM1);
  return std::pow((kPqC1 + kPqC2 * power) / (1 + kPqC3 * power), kPqM2);
}

double VideoColorMapper::contentPeakNits(double contentLightLevel, double masteringPeak) {
  if (std::isfinite(contentLightLevel) && contentLightLevel > 0) return std::min(contentLightLevel, 10000.0);
  if (std::isfinite(masteringPeak) && masteringPeak > 0) return std::min(masteringPeak, 10000.0);
  return kDefaultPeakNits;
}

std::unique_ptr<VideoColorMapper> VideoColorMapper::forTags(int primaries, int transfer, double peakNits) {
  if (!isHdrTransfer(transfer) && !CodedColor::toWorkingSpace(primaries, transfer)) return nullptr;
  return std::unique_ptr<VideoColorMapper>(new VideoColorMapper(primaries, transfer, peakNits));
}

float VideoColorMapper::toneMapped(float light) const { return m_hdr ? m_shoulder(light) : light; }

VideoColorMapper::VideoColorMapper(int primaries, int transfer, double peakNits)
    : m_primaries(primaries),
      m_transfer(transfer),
      m_hdr(isHdrTransfer(transfer)),
      m_hlg(transfer == kHlgTransfer),
      m_peakNits(m_hlg ? double(kHlgPeakNits) : contentPeakNits(peakNits, 0)) {
  CodedColor::Curve from = CodedColor::Curve::bt709;
  CodedColor::Curve to = CodedColor::Curve::bt709;
  CodedColor::Matrix matrix{};
  constexpr double kWellOutside = -0.1;
  if (m_hdr) {
    // HDR video without primaries of its own is BT.2020's.
    matrix = CodedColor::toBt709(CodedColor::primaries(primaries).value_or(*CodedColor::primaries(kBt2020Primaries)));
  } else if (const std::optional<CodedColor::Conversion> conversion = CodedColor::toWorkingSpace(primaries, transfer)) {
    matrix = conversion->matrix;
    from = conversion->from;
    to = conversion->to;
  } else {
    matrix = CodedColor::toBt709(CodedColor::bt709());
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m_matrix[i][j] = static_cast<float>(matrix[i][j]);
      if (matrix[i][j] < kWellOutside) m_wide = true;
    }
  }

  m_toLinear.resize(65536);
  for (int code = 0; code < 65536; ++code) {
    const double signal = code / 65535.0;
    double light = 0;
    if (m_hlg) {
      light = hlgToSceneLinear(signal);
    } else if (m_hdr) {
      light = pqToNits(signal) / kReferenceWhiteNits;
    } else {
      light = CodedColor::toLinear(from, signal);
    }
    m_toLinear[static_cast<std::size_t>(code)] = static_cast<float>(light);
  }
  // Shown as SDR, the content's peak comes down to SDR white, HDR reference white.
  if (m_hdr) m_shoulder = LightShoulder(m_peakNits, kReferenceWhiteNits);
  for (int i = 0; i < kEncodeSteps; ++i) {
    const double light = i / double(kEncodeSteps - 1);
    const double signal = m_hdr ? std::pow(light, 1 / 2.4) : CodedColor::fromLinear(to, light);
    m_encode[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(signal, 0.0, 1.0)));
  }
  m_encodeFloat.resize(kEncodeSteps + 1);
  for (int i = 0; i <= kEncodeSteps; ++i) {
    const double light = i / double(kEncodeSteps);
    m_encodeFloat[static_cast<std::size_t>(i)] =
        static_cast<float>(m_hdr ? std::pow(light, 1 / 2.4) : CodedColor::fromLinear(to, light));
  }
}

float VideoColorMapper::encodeKeepingGamut(float linear) const {
  const float size = std::abs(linear);
  if (m_hdr || (linear >= 0 && linear <= 1.0f)) {
    // As map() encodes it; an HDR mapping's tone-mapped light stops at SDR white, and its negative parts mirror it.
    if (!(size < 1.0f)) return std::copysign(1.0f, linear);
    const float at = size * kEncodeSteps;
    const auto step = static_cast<std::size_t>(at);
    return std::copysign(m_encodeFloat[step] + (m_encodeFloat[step + 1] - m_encodeFloat[step]) * (at - float(step)),
                         linear);
  }
  // The parts of an SDR picture's colour outside BT.709's gamut, below 0 and past 1, are read by the wide output alone,
  // which takes them from the working space's sRGB curve, mirrored and carried on (ExportColorEncoding): encoded with
  // it, they come back as the light they are. Within 0 … 1 the two curves are one picture's.
  return std::copysign(srgbEncoded(size), linear);
}

std::array<float, 3> VideoColorMapper::sourceLuminance() const {
  constexpr std::array<float, 3> kBt709Luminance{0.2126f, 0.7152f, 0.0722f};
  std::array<float, 3> luminance{};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) luminance[j] += kBt709Luminance[i] * m_matrix[i][j];
  }
  return luminance;
}

std::array<float, 3> VideoColorMapper::lightOf(const std::uint16_t* in, const std::array<float, 3>& luminance) const {
  float r = m_toLinear[in[0]], g = m_toLinear[in[1]], b = m_toLinear[in[2]];
  if (m_hlg) {
    // HLG is scene-referred: its display (OOTF) gain depends on the pixel's luminance, for a 1000 cd/m² display.
    const float light = luminance[0] * r + luminance[1] * g + luminance[2] * b;
    const float gain = light > 0 ? kHlgPeakNits / float(kReferenceWhiteNits) * std::pow(light, 0.2f) : 0.0f;
    r *= gain;
    g *= gain;
    b *= gain;
  }
  const auto& m = m_matrix;
  return {m[0][0] * r + m[0][1] * g + m[0][2] * b, m[1][0] * r + m[1][1] * g + m[1][2] * b,
          m[2][0] * r + m[2][1] * g + m[2][2] * b};
}

std::array<float, 3> VideoColorMapper::toneMappedLight(const std::uint16_t* in, const std::array<float, 3>& luminance,
                                                       bool keepsGamut) const {
  std::array<float, 3> light = lightOf(in, luminance);
  // A colour outside BT.709's gamut has negative parts there; an SDR output of BT.709's primaries shows it with those
  // cut to nothing, a wide one keeps them for its own primaries.
  if (!keepsGamut) {
    for (float& channel : light) channel = std::max(channel, 0.0f);
  }
  if (m_hdr) {
    const float peak = std::max({light[0], light[1], light[2]});
    if (peak > m_shoulder.knee()) {
      const float scale = m_shoulder(peak) / peak;
      for (float& channel : light) channel *= scale;
    }
  }
  return light;
}

void VideoColorMapper::map(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width, int height,
                           QImage& out) const {
  const std::array<float, 3> luminance = sourceLuminance();
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* in = pixels + static_cast<std::size_t>(y) * rowSamples;
    std::uint8_t* row = out.scanLine(y);
    for (int x = 0; x < width; ++x, in += channels, row += 4) {
      const std::array<float, 3> light = toneMappedLight(in, luminance, false);
      for (int c = 0; c < 3; ++c) row[c] = encode(light[std::size_t(c)]);
      row[3] = channels == 4 ? static_cast<std::uint8_t>((in[3] * 255u + 32767u) / 65535u) : 255;
    }
  }
}

void VideoColorMapper::mapKeepingGamut(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width,
                                       int height, QImage& out) const {
  const std::array<float, 3> luminance = sourceLuminance();
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* in = pixels + static_cast<std::size_t>(y) * rowSamples;
    auto* row = reinterpret_cast<float*>(out.scanLine(y));
    for (int x = 0; x < width; ++x, in += channels, row += 4) {
      const std::array<float, 3> light = toneMappedLight(in, luminance, true);
      const float alpha = channels == 4 ? in[3] / 65535.0f : 1.0f;
      for (int c = 0; c < 3; ++c) row[c] = encodeKeepingGamut(light[std::size_t(c)]) * alpha;
      row[3] = alpha;
    }
  }
}

void VideoColorMapper::mapKeepingLight(const std::uint16_t* pixels, std::size_t rowSamples, int channels, int width,
                                       int height, QImage& out, double outputPeakNits) const {
  const std::array<float, 3> luminance = sourceLuminance();
  const bool rollsOff = m_hdr && outputPeakNits > 0 && m_peakNits > outputPeakNits;
  if (rollsOff && m_outputShoulderPeakNits != outputPeakNits) {
    m_outputShoulder = LightShoulder(m_peakNits, outputPeakNits);
    m_outputShoulderPeakNits = outputPeakNits;
  }
  // The sRGB curve, carried on past 1 and mirrored for the negative parts of colours outside BT.709's gamut.
  const auto srgb = [](float light) {
    const float size = std::abs(light);
    return std::copysign(size <= 0.0031308f ? 12.92f * size : 1.055f * std::pow(size, 1 / 2.4f) - 0.055f, light);
  };
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* in = pixels + static_cast<std::size_t>(y) * rowSamples;
    auto* row = reinterpret_cast<float*>(out.scanLine(y));
    for (int x = 0; x < width; ++x, in += channels, row += 4) {
      const auto [r709, g709, b709] = lightOf(in, luminance);
      float scale = 1.0f;
      if (rollsOff) {
        const float peak = std::max({r709, g709, b709});
        if (peak > m_outputShoulder.knee()) scale = m_outputShoulder(peak) / peak;
      }
      row[0] = srgb(r709 * scale);
      row[1] = srgb(g709 * scale);
      row[2] = srgb(b709 * scale);
      row[3] = 1.0f;
    }
  }
}

}  // namespace vorn
