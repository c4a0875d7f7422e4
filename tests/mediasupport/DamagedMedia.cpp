#include "mediasupport/DamagedMedia.h"

#include <QFile>

#include <array>
#include <cstdint>

namespace vorn::test {

namespace {

std::uint32_t pngCrc(const QByteArray& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) c = table[(c ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

void appendChunk(QByteArray& bytes, const char* type, const QByteArray& data) {
  appendBigEndian(bytes, static_cast<std::uint32_t>(data.size()));
  const QByteArray typed = QByteArray(type) + data;
  bytes.append(typed);
  appendBigEndian(bytes, pngCrc(typed));
}

}  // namespace

QByteArray pngHeaderOfSize(QSize size, int bitDepth) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  appendBigEndian(header, static_cast<std::uint32_t>(size.width()));
  appendBigEndian(header, static_cast<std::uint32_t>(size.height()));
  header.append(static_cast<char>(bitDepth));
  header.append(QByteArray("\x06\x00\x00\x00", 4));  // RGBA, deflate, no filter, no interlace
  appendChunk(png, "IHDR", header);
  // An empty stored deflate block: the picture's rows are not there.
  appendChunk(png, "IDAT", QByteArray("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11));
  appendChunk(png, "IEND", QByteArray());
  return png;
}

bool cutFileTo(const QString& path, int percent) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.resize(file.size() * percent / 100);
}

bool referToAnotherFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  int rewritten = 0;
  // After the box's type: its version and flags, its count, then each entry's size, type, version and flags.
  for (qsizetype at = bytes.indexOf("dref"); at >= 0 && at + 24 <= bytes.size(); at = bytes.indexOf("dref", at + 4)) {
    if (bytes.mid(at + 16, 4) != "url ") continue;
    bytes.replace(at + 20, 4, QByteArray(4, '\0'));
    ++rewritten;
  }
  return rewritten > 0 && file.seek(0) && file.write(bytes) == bytes.size();
}

}  // namespace vorn::test
