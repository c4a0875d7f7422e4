#include "mediasupport/DamagedMedia.h"

#include <QFile>
#include <QList>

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

namespace {

std::uint32_t bigEndianAt(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (qsizetype i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

void putBigEndianAt(QByteArray& bytes, qsizetype at, std::uint32_t value) {
  for (qsizetype i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A data reference's first entry, with the boxes that hold it (its dref's among them), outermost first.
struct HeldEntry {
  qsizetype at = 0;
  QList<qsizetype> holders;
};

// The first entries of the dref boxes within [from, to), looked for where a movie keeps them.
void findReferences(const QByteArray& bytes, qsizetype from, qsizetype to, const QList<qsizetype>& holders,
                    QList<HeldEntry>& found) {
  for (qsizetype at = from; at + 8 <= to;) {
    const qsizetype size = bigEndianAt(bytes, at);
    if (size < 8 || at + size > to) return;
    const QByteArray type = bytes.mid(at + 4, 4);
    QList<qsizetype> inner = holders;
    inner.append(at);
    // After the dref's header: its version and flags, and its count.
    if (type == "dref" && size >= 28) found.append({at + 16, inner});
    if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "dinf") {
      findReferences(bytes, at + 8, at + size, inner, found);
    }
    at += size;
  }
}

}  // namespace

bool referToAnotherFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  // The movie's index must follow its samples, so that growing it moves none of them.
  qsizetype samples = -1, index = -1;
  for (qsizetype at = 0; at + 8 <= bytes.size() && bigEndianAt(bytes, at) >= 8; at += bigEndianAt(bytes, at)) {
    if (bytes.mid(at + 4, 4) == "mdat" && samples < 0) samples = at;
    if (bytes.mid(at + 4, 4) == "moov") index = at;
  }
  if (samples < 0 || index < samples) return false;
  QList<HeldEntry> found;
  findReferences(bytes, 0, bytes.size(), {}, found);
  const QByteArray location("file:///elsewhere/take.mov", 27);
  int rewritten = 0;
  // From the last, so that what is grown moves none of the entries still to rewrite.
  for (qsizetype i = found.size() - 1; i >= 0; --i) {
    const qsizetype entry = found[i].at;
    if (bytes.mid(entry + 4, 4) != "url ") continue;
    const std::uint32_t size = bigEndianAt(bytes, entry);
    bytes.insert(entry + size, location);
    putBigEndianAt(bytes, entry, size + std::uint32_t(location.size()));
    // Its flags: not this file.
    putBigEndianAt(bytes, entry + 8, 0);
    for (const qsizetype holder : found[i].holders) {
      putBigEndianAt(bytes, holder, bigEndianAt(bytes, holder) + std::uint32_t(location.size()));
    }
    ++rewritten;
  }
  return rewritten > 0 && file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size();
}

}  // namespace vorn::test
