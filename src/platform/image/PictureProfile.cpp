#include "platform/image/PictureProfile.h"

#include "platform/image/TransferCurveTable.h"

#include <QColorSpace>
#include <QIODevice>
#include <QMap>

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

namespace {

using PictureProfile::kMostProfileBytes;

// Past these a header is not walked further: the profile comes before the pixels in every format read here.
constexpr int kMostHeaderParts = 4096;
constexpr qint64 kMostHeaderSkip = qint64(1) << 32;

struct IccProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct IccTransformDelete {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using IccProfile = std::unique_ptr<void, IccProfileClose>;
using IccTransform = std::unique_ptr<void, IccTransformDelete>;

std::uint64_t profileNumberAt(const QByteArray& bytes, qsizetype at, int width, bool bigEndian) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | std::uint8_t(bytes[at + (bigEndian ? i : width - 1 - i)]);
  return value;
}

// The device's bytes at `at`, all `count` of them or none.
std::optional<QByteArray> profileBytesAt(QIODevice& device, qint64 at, qint64 count) {
  if (at < 0 || count < 0 || at > device.size() || count > device.size() - at || !device.seek(at)) return std::nullopt;
  QByteArray bytes = device.read(count);
  if (bytes.size() != count) return std::nullopt;
  return bytes;
}

QByteArray jpegProfile(QIODevice& device) {
  // ICC_PROFILE segments carry their place among them and their number, so they join in order.
  QMap<int, QByteArray> parts;
  int expected = 0;
  qint64 at = 2;
  for (int segment = 0; segment < kMostHeaderParts; ++segment) {
    const std::optional<QByteArray> head = profileBytesAt(device, at, 4);
    if (!head || std::uint8_t(head->at(0)) != 0xFF) break;
    const std::uint8_t marker = std::uint8_t(head->at(1));
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // The profile lies before the first scan.
    if (marker == 0xDA || marker == 0xD9) break;
    const qint64 length = qint64(profileNumberAt(*head, 2, 2, true));
    if (length < 2) break;
    if (marker == 0xE2 && length >= 16) {
      const std::optional<QByteArray> payload = profileBytesAt(device, at + 4, length - 2);
      if (!payload) break;
      if (payload->startsWith(QByteArray("ICC_PROFILE\0", 12))) {
        const int place = std::uint8_t(payload->at(12));
        expected = std::uint8_t(payload->at(13));
        parts.insert(place, payload->mid(14));
      }
    }
    at += 2 + length;
  }
  if (parts.isEmpty() || expected == 0 || parts.size() != expected || parts.firstKey() != 1 ||
      parts.lastKey() != expected) {
    return {};
  }
  QByteArray profile;
  for (const QByteArray& part : parts) {
    if (profile.size() + part.size() > kMostProfileBytes) return {};
    profile.append(part);
  }
  return profile;
}

QByteArray inflatedProfile(const QByteArray& compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  QByteArray out;
  char chunk[1 << 15];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  stream.avail_in = uInt(compressed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    if (out.size() > kMostProfileBytes || (result == Z_BUF_ERROR && stream.avail_in == 0)) break;
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && out.size() <= kMostProfileBytes ? out : QByteArray();
}

QByteArray pngProfile(QIODevice& device) {
  qint64 at = 8;
  for (int chunk = 0; chunk < kMostHeaderParts; ++chunk) {
    const std::optional<QByteArray> head = profileBytesAt(device, at, 8);
    if (!head) return {};
    const qint64 length = qint64(profileNumberAt(*head, 0, 4, true));
    const QByteArray type = head->mid(4, 4);
    if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFF) return {};
    if (type == "iCCP") {
      if (length > kMostProfileBytes) return {};
      const std::optional<QByteArray> data = profileBytesAt(device, at + 8, length);
      if (!data) return {};
      // Its name, ended by a zero, and the compression method (0, deflate).
      const qsizetype named = data->indexOf('\0');
      if (named < 1 || named + 2 > data->size() || data->at(named + 1) != 0) return {};
      return inflatedProfile(data->mid(named + 2));
    }
    at += 12 + length;
  }
  return {};
}

QByteArray tiffProfile(QIODevice& device) {
  const std::optional<QByteArray> head = profileBytesAt(device, 0, 8);
  if (!head) return {};
  const bool bigEndian = head->startsWith("MM");
  const bool big = profileNumberAt(*head, 2, 2, bigEndian) == 43;
  std::uint64_t directory = profileNumberAt(*head, 4, 4, bigEndian);
  if (big) {
    const std::optional<QByteArray> offset = profileBytesAt(device, 8, 8);
    if (!offset) return {};
    directory = profileNumberAt(*offset, 0, 8, bigEndian);
  }
  const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueBytes = big ? 8 : 4;
  const std::optional<QByteArray> countField =
      profileBytesAt(device, qint64(std::min<std::uint64_t>(directory, kMostHeaderSkip)), countBytes);
  if (!countField) return {};
  const std::uint64_t count = profileNumberAt(*countField, 0, countBytes, bigEndian);
  if (count == 0 || count > std::uint64_t(kMostHeaderParts)) return {};
  const std::optional<QByteArray> entries =
      profileBytesAt(device, qint64(directory) + countBytes, qint64(count) * entryBytes);
  if (!entries) return {};
  for (std::uint64_t i = 0; i < count; ++i) {
    const qsizetype entry = qsizetype(i) * entryBytes;
    constexpr std::uint64_t kIccTag = 34675;
    if (profileNumberAt(*entries, entry, 2, bigEndian) != kIccTag) continue;
    const std::uint64_t type = profileNumberAt(*entries, entry + 2, 2, bigEndian);
    const std::uint64_t length = profileNumberAt(*entries, entry + 4, valueBytes, bigEndian);
    if ((type != 7 && type != 1) || length > std::uint64_t(kMostProfileBytes) || length <= std::uint64_t(valueBytes)) {
      return {};
    }
    const std::uint64_t offset = profileNumberAt(*entries, entry + 4 + valueBytes, valueBytes, bigEndian);
    if (offset > std::uint64_t(kMostHeaderSkip)) return {};
    return profileBytesAt(device, qint64(offset), qint64(length)).value_or(QByteArray());
  }
  return {};
}

QByteArray webpProfile(QIODevice& device) {
  const std::optional<QByteArray> header = profileBytesAt(device, 0, 12);
  if (!header) return {};
  const qint64 end = std::min<qint64>(8 + qint64(profileNumberAt(*header, 4, 4, false)), device.size());
  qint64 at = 12;
  for (int chunk = 0; chunk < kMostHeaderParts && at + 8 <= end; ++chunk) {
    const std::optional<QByteArray> head = profileBytesAt(device, at, 8);
    if (!head) return {};
    const qint64 length = qint64(profileNumberAt(*head, 4, 4, false));
    const QByteArray type = head->left(4);
    if (type == "VP8 " || type == "VP8L" || type == "ANIM") return {};
    if (type == "ICCP") {
      if (length > kMostProfileBytes) return {};
      return profileBytesAt(device, at + 8, length).value_or(QByteArray());
    }
    at += 8 + length + (length & 1);
  }
  return {};
}

IccProfile openProfile(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kMostProfileBytes) return nullptr;
  return IccProfile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

// The intent the profile's header asks for when its tables hold it, else the perceptual one they all hold.
cmsUInt32Number intentOf(cmsHPROFILE profile) {
  cmsUInt32Number asked = cmsGetHeaderRenderingIntent(profile);
  // Absolute colorimetry would keep the paper's tint as a cast over the whole picture.
  if (asked == INTENT_ABSOLUTE_COLORIMETRIC) asked = INTENT_RELATIVE_COLORIMETRIC;
  if (asked <= INTENT_SATURATION && cmsIsIntentSupported(profile, asked, LCMS_USED_AS_INPUT)) return asked;
  return INTENT_PERCEPTUAL;
}

IccProfile sRgbProfile() { return IccProfile(cmsCreate_sRGBProfile()); }

// A grey profile with sRGB's curve and white: what a grey picture in the working space means.
IccProfile sRgbGreyProfile() {
  const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  if (!curve) return nullptr;
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  IccProfile grey(cmsCreateGrayProfile(&d65, curve));
  cmsFreeToneCurve(curve);
  return grey;
}

bool isGreyLayout(QImage::Format format) {
  return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
}

// The grey picture's values, or every channel of a grey-profiled RGB one, through a table of every level.
QImage greyConverted(QImage picture, cmsHPROFILE profile) {
  const bool deep = picture.depth() > 32 || picture.format() == QImage::Format_Grayscale16;
  if (!isGreyLayout(picture.format())) {
    // Its red, green and blue are one grey each, in the profile's curve.
    picture =
        picture.convertToFormat(deep ? (picture.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                     : (picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
  }
  const IccProfile out = sRgbGreyProfile();
  if (!out) return picture;
  const IccTransform transform(cmsCreateTransform(profile, deep ? TYPE_GRAY_16 : TYPE_GRAY_8, out.get(),
                                                  deep ? TYPE_GRAY_16 : TYPE_GRAY_8, intentOf(profile), 0));
  if (!transform) return picture;
  const int levels = deep ? 65536 : 256;
  const auto count = static_cast<std::size_t>(levels);
  std::vector<std::uint16_t> in16(count), out16(count);
  std::vector<std::uint8_t> in8(count), out8(count);
  for (int level = 0; level < levels; ++level) {
    in16[std::size_t(level)] = std::uint16_t(level);
    in8[std::size_t(level)] = std::uint8_t(level);
  }
  if (deep) {
    cmsDoTransform(transform.get(), in16.data(), out16.data(), cmsUInt32Number(levels));
  } else {
    cmsDoTransform(transform.get(), in8.data(), out8.data(), cmsUInt32Number(levels));
  }
  const int width = picture.width();
  for (int y = 0; y < picture.height(); ++y) {
    if (picture.format() == QImage::Format_Grayscale8) {
      std::uint8_t* row = picture.scanLine(y);
      for (int x = 0; x < width; ++x) row[x] = out8[row[x]];
    } else if (picture.format() == QImage::Format_Grayscale16) {
      auto* row = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
      for (int x = 0; x < width; ++x) row[x] = out16[row[x]];
    } else if (deep) {
      auto* row = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
      for (int x = 0; x < width; ++x, row += 4) {
        for (int c = 0; c < 3; ++c) row[c] = out16[row[c]];
      }
    } else {
      // RGB32 and ARGB32 keep blue, green and red in their first three bytes, alpha last.
      std::uint8_t* row = picture.scanLine(y);
      for (int x = 0; x < width; ++x, row += 4) {
        for (int c = 0; c < 3; ++c) row[c] = out8[row[c]];
      }
    }
  }
  return picture;
}

QImage rgbConverted(QImage picture, cmsHPROFILE profile) {
  const bool deep = picture.depth() > 32;
  const bool alpha = picture.hasAlphaChannel();
  // Straight alpha, in a layout LittleCMS names.
  const QImage::Format layout = deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                     : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (picture.format() != layout) picture = picture.convertToFormat(layout);
  if (picture.isNull()) return picture;
  const IccProfile out = sRgbProfile();
  if (!out) return picture;
  const cmsUInt32Number type = deep ? TYPE_RGBA_16 : TYPE_BGRA_8;
  const IccTransform transform(cmsCreateTransform(profile, type, out.get(), type, intentOf(profile),
                                                  cmsFLAGS_COPY_ALPHA | (deep ? cmsFLAGS_HIGHRESPRECALC : 0)));
  if (!transform) return picture;
  for (int y = 0; y < picture.height(); ++y) {
    uchar* row = picture.scanLine(y);
    cmsDoTransform(transform.get(), row, row, cmsUInt32Number(picture.width()));
  }
  return picture;
}

// Linear light in BT.709's primaries, white D65, unbounded: where a wide picture's colours are taken without cutting.
IccProfile linearBt709Profile() {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  if (!linear) return nullptr;
  cmsToneCurve* curves[3] = {linear, linear, linear};
  IccProfile profile(cmsCreateRGBProfile(&d65, &primaries, curves));
  cmsFreeToneCurve(linear);
  return profile;
}

// An RGB or CMYK profile's float transform from `inputType` to unbounded linear BT.709 (alpha copied where there is
// one).
IccTransform toLinearBt709(cmsHPROFILE profile, cmsUInt32Number inputType, cmsUInt32Number outputType) {
  if (!profile || (cmsGetColorSpace(profile) != cmsSigRgbData && cmsGetColorSpace(profile) != cmsSigCmykData))
    return nullptr;
  const IccProfile out = linearBt709Profile();
  if (!out) return nullptr;
  return IccTransform(
      cmsCreateTransform(profile, inputType, out.get(), outputType, intentOf(profile), cmsFLAGS_COPY_ALPHA));
}

const TransferCurveTable<>& srgbSignalTable() {
  static const TransferCurveTable<> table(
      [](double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; });
  return table;
}

// Light in BT.709's primaries as the working space's floats hold it: the sRGB curve, carried on past 1 and mirrored
// below 0, where the parts of colours outside sRGB's gamut lie. Within 0...1 from a table, as it runs over every
// channel of every pixel of a wide picture.
inline float wideSignalOf(const TransferCurveTable<>& curve, float light) {
  const float size = std::abs(light);
  return std::copysign(size <= 1 ? curve(size) : 1.055f * std::pow(size, 1 / 2.4f) - 0.055f, light);
}

// The light each 8-bit channel value gives alone (the others 0) through `transform` from straight BGRA8 to RGBA
// floats, less black's, 256 RGB triples a channel, then black's: what a matrix profile's colours are made of. A
// matrix profile's transform is its curves, one a channel, and then matrices, so a colour's light is the sum of its
// channels' and black's; LittleCMS's float transform evaluates the curves in double precision for every sample, which
// took most of a wide picture's decode. Checked against the transform itself on colours across the cube; none when
// the sums stray from it by more than a float's rounding (a profile of tables, which mixes its channels).
std::optional<std::vector<float>> channelLight8(cmsHPROFILE profile, cmsHTRANSFORM transform) {
  if (!cmsIsMatrixShaper(profile)) return std::nullopt;
  constexpr int kValues = 256;
  std::vector<std::uint8_t> pixels(std::size_t(3 * kValues + 1) * 4, 0);
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < kValues; ++v) {
      std::uint8_t* pixel = &pixels[std::size_t(c * kValues + v) * 4];
      // BGRA in memory: blue, green, red.
      pixel[2 - c] = std::uint8_t(v);
      pixel[3] = 255;
    }
  }
  pixels[std::size_t(3 * kValues) * 4 + 3] = 255;
  std::vector<float> light(std::size_t(3 * kValues + 1) * 4);
  cmsDoTransform(transform, pixels.data(), light.data(), cmsUInt32Number(3 * kValues + 1));
  const float* black = &light[std::size_t(3 * kValues) * 4];
  std::vector<float> table(std::size_t(3 * kValues) * 3 + 3);
  for (int i = 0; i < 3 * kValues; ++i)
    for (int k = 0; k < 3; ++k)
      table[std::size_t(i) * 3 + std::size_t(k)] = light[std::size_t(i) * 4 + std::size_t(k)] - black[k];
  for (int k = 0; k < 3; ++k) table[std::size_t(3 * kValues) * 3 + std::size_t(k)] = black[k];
  // Colours over the cube, its corners among them.
  std::vector<std::uint8_t> probe;
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51)
        probe.insert(probe.end(), {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 255});
  const std::size_t probes = probe.size() / 4;
  std::vector<float> wanted(probes * 4);
  cmsDoTransform(transform, probe.data(), wanted.data(), cmsUInt32Number(probes));
  for (std::size_t i = 0; i < probes; ++i) {
    const std::uint8_t* pixel = &probe[i * 4];
    for (int k = 0; k < 3; ++k) {
      float sum = table[std::size_t(3 * kValues) * 3 + std::size_t(k)];
      for (int c = 0; c < 3; ++c) sum += table[std::size_t(c * kValues + pixel[2 - c]) * 3 + std::size_t(k)];
      if (std::abs(sum - wanted[i * 4 + std::size_t(k)]) > 1e-5f) return std::nullopt;
    }
  }
  return table;
}

}  // namespace

bool PictureProfile::holdsWideColours(const QByteArray& bytes) {
  const IccProfile profile = openProfile(bytes);
  if (!profile) return false;
  const bool inks = cmsGetColorSpace(profile.get()) == cmsSigCmykData;
  const IccTransform transform = toLinearBt709(profile.get(), inks ? TYPE_CMYK_16 : TYPE_RGB_16, TYPE_RGB_FLT);
  if (!transform) return false;
  // The profile's colours on a grid over its cube, its primaries and their mixtures among them (each ink, alone and
  // with the others, and black); past this much beyond sRGB's, LittleCMS's own rounding of white aside, a colour is
  // one sRGB cannot hold.
  const int channels = inks ? 4 : 3;
  const int steps = inks ? 3 : 5;
  constexpr float kBeyond = 2e-3f;
  std::vector<std::uint16_t> grid;
  int points = 1;
  for (int c = 0; c < channels; ++c) points *= steps;
  for (int point = 0; point < points; ++point) {
    for (int c = 0, rest = point; c < channels; ++c, rest /= steps)
      grid.push_back(std::uint16_t((rest % steps) * 65535 / (steps - 1)));
  }
  std::vector<float> light(std::size_t(points) * 3);
  cmsDoTransform(transform.get(), grid.data(), light.data(), cmsUInt32Number(points));
  return std::any_of(light.begin(), light.end(), [](float v) { return v < -kBeyond || v > 1 + kBeyond; });
}

QImage PictureProfile::toWideWorkingSpace(const QImage& picture, const QByteArray& bytes) {
  if (picture.isNull()) return {};
  const IccProfile profile = openProfile(bytes);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData) return {};
  const bool deep = picture.depth() > 32 || picture.format() == QImage::Format_Grayscale16;
  // Straight alpha, in a layout LittleCMS names.
  const QImage::Format layout = deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
  const QImage source = picture.format() == layout ? picture : picture.convertToFormat(layout);
  const IccTransform transform = toLinearBt709(profile.get(), deep ? TYPE_RGBA_16 : TYPE_BGRA_8, TYPE_RGBA_FLT);
  QImage wide(picture.size(), QImage::Format_RGBA32FPx4);
  if (source.isNull() || !transform || wide.isNull()) return {};
  const TransferCurveTable<>& curve = srgbSignalTable();
  const std::optional<std::vector<float>> channels =
      deep ? std::nullopt : channelLight8(profile.get(), transform.get());
  for (int y = 0; y < source.height(); ++y) {
    auto* row = reinterpret_cast<float*>(wide.scanLine(y));
    if (channels) {
      const float* light = channels->data();
      const float* black = light + 3 * 256 * 3;
      const std::uint8_t* in = source.constScanLine(y);
      for (int x = 0; x < source.width(); ++x, in += 4, row += 4) {
        const float* red = light + std::size_t(in[2]) * 3;
        const float* green = light + std::size_t(256 + in[1]) * 3;
        const float* blue = light + std::size_t(512 + in[0]) * 3;
        const float alpha = float(in[3]) * (1.0f / 255);
        for (int c = 0; c < 3; ++c) row[c] = wideSignalOf(curve, black[c] + red[c] + green[c] + blue[c]) * alpha;
        row[3] = alpha;
      }
      continue;
    }
    cmsDoTransform(transform.get(), source.constScanLine(y), row, cmsUInt32Number(source.width()));
    for (int x = 0; x < source.width(); ++x, row += 4) {
      for (int c = 0; c < 3; ++c) row[c] = wideSignalOf(curve, row[c]) * row[3];
    }
  }
  wide.reinterpretAsFormat(QImage::Format_RGBA32FPx4_Premultiplied);
  wide.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return wide;
}

QByteArray PictureProfile::embeddedIn(QIODevice& device) {
  if (!device.isOpen() || device.isSequential()) return {};
  const qint64 start = device.pos();
  if (!device.seek(0)) return {};
  const QByteArray head = device.peek(12);
  QByteArray profile;
  if (head.startsWith(QByteArray("\xFF\xD8\xFF", 3))) {
    profile = jpegProfile(device);
  } else if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
    profile = pngProfile(device);
  } else if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
             head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4))) {
    profile = tiffProfile(device);
  } else if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
    profile = webpProfile(device);
  }
  device.seek(start);
  return profile;
}

PictureProfile::Kind PictureProfile::kindOf(const QByteArray& bytes) {
  const IccProfile profile = openProfile(bytes);
  if (!profile) return Kind::none;
  switch (cmsGetColorSpace(profile.get())) {
    case cmsSigRgbData:
      return Kind::rgb;
    case cmsSigGrayData:
      return Kind::grey;
    case cmsSigCmykData:
      return Kind::cmyk;
    default:
      return Kind::none;
  }
}

bool PictureProfile::isSRgb(const QByteArray& bytes) {
  // Only a matrix profile can be sRGB's; Qt, which reads no other kind, is not asked of the rest.
  const IccProfile profile = openProfile(bytes);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData || !cmsIsMatrixShaper(profile.get())) return false;
  // Qt knows sRGB's profiles by their primaries and curve, whoever wrote them.
  const QColorSpace space = QColorSpace::fromIccProfile(bytes);
  return space.isValid() && space == QColorSpace(QColorSpace::SRgb);
}

QImage PictureProfile::toWorkingSpace(QImage picture, const QByteArray& bytes) {
  if (picture.isNull()) return picture;
  const IccProfile profile = openProfile(bytes);
  if (!profile) return picture;
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
  if (space == cmsSigGrayData) {
    picture = greyConverted(std::move(picture), profile.get());
  } else if (space == cmsSigRgbData) {
    if (isGreyLayout(picture.format())) {
      picture = picture.convertToFormat(picture.format() == QImage::Format_Grayscale16 ? QImage::Format_RGBX64
                                                                                       : QImage::Format_RGB32);
    }
    if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono ||
        picture.format() == QImage::Format_MonoLSB) {
      picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    picture = rgbConverted(std::move(picture), profile.get());
  } else {
    return picture;
  }
  picture.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return picture;
}

QImage PictureProfile::cmykToWorkingSpace(const uchar* cmyk, int width, int height, qsizetype rowBytes,
                                          int bitsPerSample, bool inverted, const QByteArray& bytes) {
  const bool deep = bitsPerSample == 16;
  QImage picture(width, height, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
  if (picture.isNull()) return picture;
  // The fourth channel of each 16-bit pixel is left as it is by the conversion: opaque.
  if (deep) picture.fill(Qt::white);
  const IccProfile profile = openProfile(bytes);
  const IccProfile out = sRgbProfile();
  IccTransform transform;
  if (profile && out && cmsGetColorSpace(profile.get()) == cmsSigCmykData) {
    const cmsUInt32Number in =
        deep ? (inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16) : (inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
    transform.reset(cmsCreateTransform(profile.get(), in, out.get(), deep ? TYPE_RGBA_16 : TYPE_RGB_8,
                                       intentOf(profile.get()), deep ? cmsFLAGS_HIGHRESPRECALC : 0));
  }
  for (int y = 0; y < height; ++y) {
    const uchar* row = cmyk + qsizetype(y) * rowBytes;
    if (transform) {
      cmsDoTransform(transform.get(), row, picture.scanLine(y), cmsUInt32Number(width));
    } else if (deep) {
      const auto* inks = reinterpret_cast<const std::uint16_t*>(row);
      auto* rgb = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
      for (int x = 0; x < width; ++x, inks += 4, rgb += 4) {
        const auto none = [&](int c) { return std::uint32_t(inverted ? inks[c] : 65535 - inks[c]); };
        for (int c = 0; c < 3; ++c) rgb[c] = std::uint16_t((none(c) * none(3) + 32767) / 65535);
      }
    } else {
      uchar* rgb = picture.scanLine(y);
      for (int x = 0; x < width; ++x, row += 4, rgb += 3) {
        const auto none = [&](int c) { return std::uint32_t(inverted ? row[c] : 255 - row[c]); };
        for (int c = 0; c < 3; ++c) rgb[c] = uchar((none(c) * none(3) + 127) / 255);
      }
    }
  }
  picture.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return picture;
}

QImage PictureProfile::cmykToWideWorkingSpace(const uchar* cmyk, int width, int height, qsizetype rowBytes,
                                              int bitsPerSample, bool inverted, const QByteArray& bytes) {
  const bool deep = bitsPerSample == 16;
  const IccProfile profile = openProfile(bytes);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData) return {};
  // LittleCMS's float transforms take no inverted inks: an inverted row is turned back first.
  const IccTransform transform = toLinearBt709(profile.get(), deep ? TYPE_CMYK_16 : TYPE_CMYK_8, TYPE_RGB_FLT);
  QImage wide(width, height, QImage::Format_RGBA32FPx4);
  if (!transform || wide.isNull()) return {};
  std::vector<float> light(std::size_t(std::max(width, 0)) * 3);
  std::vector<uchar> turnedBack(inverted ? std::size_t(std::max<qsizetype>(rowBytes, 0)) : 0);
  for (int y = 0; y < height; ++y) {
    const uchar* inks = cmyk + qsizetype(y) * rowBytes;
    if (inverted) {
      if (deep) {
        const auto* from = reinterpret_cast<const std::uint16_t*>(inks);
        auto* to = reinterpret_cast<std::uint16_t*>(turnedBack.data());
        for (qsizetype i = 0; i < qsizetype(width) * 4; ++i) to[i] = std::uint16_t(65535 - from[i]);
      } else {
        for (qsizetype i = 0; i < qsizetype(width) * 4; ++i) turnedBack[std::size_t(i)] = uchar(255 - inks[i]);
      }
      inks = turnedBack.data();
    }
    cmsDoTransform(transform.get(), inks, light.data(), cmsUInt32Number(width));
    auto* row = reinterpret_cast<float*>(wide.scanLine(y));
    for (int x = 0; x < width; ++x, row += 4) {
      for (int c = 0; c < 3; ++c) row[c] = wideSignalOf(srgbSignalTable(), light[std::size_t(x) * 3 + std::size_t(c)]);
      row[3] = 1.0f;
    }
  }
  wide.reinterpretAsFormat(QImage::Format_RGBA32FPx4_Premultiplied);
  wide.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return wide;
}

}  // namespace vorn
