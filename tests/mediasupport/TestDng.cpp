/*
 * Builds a little-endian TIFF/DNG file in memory from a picture. The scene becomes a mosaic of
 * 16-bit samples first, since the directory has to state their total length. The directory's
 * entries are then walked twice, once to give each long value its offset and once to write the
 * bytes, so both walks must agree on sizes and padding. The finished order is header, directory,
 * long values, samples.
 */
#include "mediasupport/TestDng.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vorn::test {

namespace {

// Lowest byte first, as the file's II mark announces; bytes above `width` are dropped, so 0x1234
// in two bytes is 34 12.
void putLittle(QByteArray& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

struct DngEntry {
  std::uint16_t tag;
  std::uint16_t type;                // 1 byte, 2 text, 3 short, 4 long, 5 rational, 10 signed rational
  std::vector<std::int64_t> values;  // rationals as numerator, denominator pairs; texts as their bytes
};

int dngTypeBytes(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 4;
    default:
      return 8;
  }
}

// The closing zero counts as a value: "Vorn" gives 5, too many for the 4 bytes inside an entry.
std::vector<std::int64_t> dngText(const char* text) {
  std::vector<std::int64_t> values;
  for (const char* at = text; *at; ++at) values.push_back(*at);
  values.push_back(0);
  return values;
}

// sRGB's curve undone: 128 gives about 0.2159, which is stored as 14146 of 65535.
double dngLinearOf(int value8) {
  const double signal = value8 / 255.0;
  return signal <= 0.04045 ? signal / 12.92 : std::pow((signal + 0.055) / 1.055, 2.4);
}

}  // namespace

QByteArray testDng(const QImage& scene, int orientation, QSize declared, bool displayP3) {
  const QImage rgb = scene.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width(), h = rgb.height();
  QByteArray samples;
  samples.reserve(qsizetype(w) * h * 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb pixel = rgb.pixel(x, y);
      // R G on even rows, G B on odd ones.
      const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      const int value8 = channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel);
      putLittle(samples, std::uint32_t(std::lround(dngLinearOf(value8) * 65535.0)), 2);
    }
  }
  // XYZ (D65) to linear sRGB, the camera's colours: the inverse of sRGB's primaries matrix, in ten-thousandths; or to
  // linear Display P3, the inverse of P3's.
  const std::vector<std::int64_t> colourMatrix =
      displayP3 ? std::vector<std::int64_t>{24935, 10000, -9314, 10000, -4027, 10000, -8295, 10000, 17627,
                                            10000, 236,   10000, 358,   10000, -762,  10000, 9569,  10000}
                : std::vector<std::int64_t>{32406, 10000, -15372, 10000, -4986, 10000, -9689, 10000, 18758,
                                            10000, 415,   10000,  557,   10000, -2040, 10000, 10570, 10000};
  // Tags must stay in ascending order, as TIFF asks. `declared` changes the named width, height
  // and rows per strip, while the strip's length stays that of the real samples.
  std::vector<DngEntry> entries = {
      {254, 4, {0}},
      {256, 4, {declared.isValid() ? declared.width() : w}},
      {257, 4, {declared.isValid() ? declared.height() : h}},
      {258, 3, {16}},
      {259, 3, {1}},
      {262, 3, {32803}},
      {271, 2, dngText("Vorn")},
      {272, 2, dngText("Test Camera")},
      {273, 4, {0}},  // the strip's place, set below
      {274, 3, {orientation}},
      {277, 3, {1}},
      {278, 4, {declared.isValid() ? declared.height() : h}},
      {279, 4, {qint64(samples.size())}},
      {284, 3, {1}},
      {33421, 3, {2, 2}},
      {33422, 1, {0, 1, 1, 2}},
      {50706, 1, {1, 4, 0, 0}},
      {50707, 1, {1, 1, 0, 0}},
      {50708, 2, dngText("Vorn Test Camera")},
      {50717, 4, {65535}},
      {50721, 10, colourMatrix},
      {50728, 5, {1, 1, 1, 1, 1, 1}},
      {50778, 3, {21}},  // D65
  };
  const qsizetype directoryAt = 8;
  // The entry count, 12 bytes an entry, then the next directory's offset: 23 entries make 282
  // bytes, so the first long value lands at 290.
  const qsizetype directoryBytes = 2 + qsizetype(entries.size()) * 12 + 4;
  // Values too long for their entry follow the directory, then the strip.
  qsizetype valuesAt = directoryAt + directoryBytes;
  std::vector<qsizetype> placed(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int unit = dngTypeBytes(entries[i].type);
    const qsizetype count =
        entries[i].type >= 5 ? qsizetype(entries[i].values.size()) / 2 : qsizetype(entries[i].values.size());
    const qsizetype bytes = count * unit;
    // Up to 4 bytes sit in the entry itself. Longer values start on even offsets: the 5 bytes of
    // "Vorn" begin at 290 and the next value at 296.
    if (bytes > 4) {
      placed[i] = valuesAt;
      valuesAt += bytes + (bytes & 1);
    }
  }
  const qsizetype stripAt = valuesAt;
  // Known only after the walk above; filling it in moves nothing, as it stays one long inside its
  // entry.
  for (DngEntry& entry : entries) {
    if (entry.tag == 273) entry.values = {stripAt};
  }
  QByteArray file("II*\0", 4);
  putLittle(file, std::uint32_t(directoryAt), 4);
  putLittle(file, std::uint32_t(entries.size()), 2);
  QByteArray outside;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DngEntry& entry = entries[i];
    const int unit = dngTypeBytes(entry.type);
    const bool rational = entry.type >= 5;
    const qsizetype count = rational ? qsizetype(entry.values.size()) / 2 : qsizetype(entry.values.size());
    putLittle(file, entry.tag, 2);
    putLittle(file, entry.type, 2);
    putLittle(file, std::uint32_t(count), 4);
    QByteArray data;
    // Negative numerators keep their two's complement bits: -15372 is written as 0xFFFFC3F4.
    for (const std::int64_t value : entry.values) putLittle(data, std::uint32_t(value), rational ? 4 : unit);
    if (data.size() <= 4) {
      data.append(QByteArray(4 - data.size(), '\0'));
      file.append(data);
    } else {
      putLittle(file, std::uint32_t(placed[i]), 4);
      // The same padding as in the first walk, or the offsets after this value would be wrong.
      if (data.size() & 1) data.append('\0');
      outside.append(data);
    }
  }
  putLittle(file, 0, 4);
  file.append(outside);
  file.append(samples);
  return file;
}

}  // namespace vorn::test
