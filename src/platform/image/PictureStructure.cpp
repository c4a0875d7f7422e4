#include "platform/image/PictureStructure.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace vorn {

namespace {

// Past these a file is not walked further and counts as broken: no real picture has so many parts.
constexpr int kMostChunks = 1 << 22;
constexpr int kMostDirectories = 64;
constexpr std::uint64_t kMostDirectoryEntries = 4096;
constexpr std::uint64_t kMostStrips = 1 << 20;

// The device read forwards in blocks, from wherever it was put; every read is bounded by the file's size.
class ByteSource {
 public:
  explicit ByteSource(QIODevice& device) : m_device(device), m_size(device.size()) {}

  qint64 size() const { return m_size; }
  qint64 position() const { return m_position; }

  bool seek(qint64 position) {
    if (position < 0 || position > m_size) return false;
    if (position >= m_blockStart && position <= m_blockStart + m_block.size()) {
      m_position = position;
      return true;
    }
    m_position = position;
    m_blockStart = position;
    m_block.clear();
    return true;
  }
  bool skip(qint64 count) { return count >= 0 && count <= m_size - m_position && seek(m_position + count); }

  // The next byte; none at the end of the file.
  std::optional<std::uint8_t> byte() {
    if (!available(1)) return std::nullopt;
    return std::uint8_t(m_block[qsizetype(m_position++ - m_blockStart)]);
  }
  // The next `count` bytes, all of them or none.
  std::optional<QByteArray> bytes(qint64 count) {
    if (count < 0 || count > m_size - m_position) return std::nullopt;
    QByteArray out;
    out.reserve(qsizetype(count));
    while (qint64(out.size()) < count) {
      if (!available(1)) return std::nullopt;
      const qint64 take = std::min(count - out.size(), m_blockStart + m_block.size() - m_position);
      out.append(m_block.constData() + (m_position - m_blockStart), qsizetype(take));
      m_position += take;
    }
    return out;
  }
  // Moves to the next 0xFF byte; false when none is left.
  bool findFF() {
    while (available(1)) {
      const char* from = m_block.constData() + (m_position - m_blockStart);
      const qint64 left = m_blockStart + m_block.size() - m_position;
      if (const void* found = std::memchr(from, 0xFF, std::size_t(left))) {
        m_position += static_cast<const char*>(found) - from;
        return true;
      }
      m_position += left;
    }
    return false;
  }

 private:
  static constexpr qint64 kBlockBytes = 1 << 20;

  // Whether `count` bytes from the position lie in the block, reading the next block when it is used up.
  bool available(qint64 count) {
    if (m_position + count <= m_blockStart + m_block.size()) return true;
    if (m_position >= m_size) return false;
    if (!m_device.seek(m_position)) return false;
    m_block = m_device.read(std::min(kBlockBytes, m_size - m_position));
    m_blockStart = m_position;
    return m_position + count <= m_blockStart + m_block.size();
  }

  QIODevice& m_device;
  const qint64 m_size;
  qint64 m_position = 0;
  qint64 m_blockStart = 0;
  QByteArray m_block;
};

std::uint64_t unsignedAt(const QByteArray& bytes, qsizetype at, int width, bool bigEndian) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = (value << 8) | std::uint8_t(bytes[at + (bigEndian ? i : width - 1 - i)]);
  }
  return value;
}

struct Walked {
  bool whole = false;
  bool iccProfile = false;
  bool cameraRaw = false;
};

Walked walkPng(ByteSource& in) {
  Walked walked;
  if (!in.seek(8)) return walked;
  for (int chunk = 0; chunk < kMostChunks; ++chunk) {
    const std::optional<QByteArray> head = in.bytes(8);
    if (!head) return walked;
    const std::uint64_t length = unsignedAt(*head, 0, 4, true);
    const QByteArray type = head->mid(4, 4);
    if (length > 0x7FFFFFFF || (chunk == 0 && type != "IHDR")) return walked;
    if (type == "iCCP") walked.iccProfile = true;
    // Its data and its check value.
    if (!in.skip(qint64(length) + 4)) return walked;
    if (type == "IEND") {
      walked.whole = true;
      return walked;
    }
  }
  return walked;
}

// Reads a marker after its 0xFF (fill bytes skipped); none at the end of the file.
std::optional<std::uint8_t> jpegMarker(ByteSource& in) {
  std::optional<std::uint8_t> marker = in.byte();
  while (marker && *marker == 0xFF) marker = in.byte();
  return marker;
}

Walked walkJpeg(ByteSource& in) {
  Walked walked;
  if (!in.seek(2)) return walked;
  bool scanned = false;
  for (int segment = 0; segment < kMostChunks; ++segment) {
    // Stray bytes before a marker are passed over, as the decoder passes them.
    if (!in.findFF() || !in.skip(1)) return walked;
    const std::optional<std::uint8_t> marker = jpegMarker(in);
    if (!marker) return walked;
    if (*marker == 0xD9) {
      walked.whole = scanned;
      return walked;
    }
    // Markers that stand alone.
    if ((*marker >= 0xD0 && *marker <= 0xD7) || *marker == 0x01) continue;
    const std::optional<QByteArray> length = in.bytes(2);
    if (!length) return walked;
    const qint64 payload = qint64(unsignedAt(*length, 0, 2, true)) - 2;
    if (payload < 0 || !in.skip(payload)) return walked;
    if (*marker != 0xDA) continue;
    // The coded data of a scan runs to the next marker other than a restart: 0xFF 0x00 is a coded 0xFF.
    scanned = true;
    while (true) {
      if (!in.findFF()) return walked;
      const qint64 at = in.position();
      in.skip(1);
      std::optional<std::uint8_t> next = in.byte();
      while (next && *next == 0xFF) next = in.byte();
      if (!next) return walked;
      if (*next == 0x00 || (*next >= 0xD0 && *next <= 0xD7)) continue;
      in.seek(at);
      break;
    }
  }
  return walked;
}

// Skips the data sub-blocks of a GIF block, to and past their empty end; false when the file ends first.
bool skipGifSubBlocks(ByteSource& in) {
  for (int block = 0; block < kMostChunks; ++block) {
    const std::optional<std::uint8_t> size = in.byte();
    if (!size) return false;
    if (*size == 0) return true;
    if (!in.skip(*size)) return false;
  }
  return false;
}

Walked walkGif(ByteSource& in) {
  Walked walked;
  if (!in.seek(6)) return walked;
  const std::optional<QByteArray> screen = in.bytes(7);
  if (!screen) return walked;
  const std::uint8_t flags = std::uint8_t(screen->at(4));
  if ((flags & 0x80) && !in.skip(3 * (qint64(1) << ((flags & 7) + 1)))) return walked;
  bool pictures = false;
  for (int block = 0; block < kMostChunks; ++block) {
    const std::optional<std::uint8_t> introducer = in.byte();
    if (!introducer) return walked;
    if (*introducer == 0x21) {
      if (!in.byte() || !skipGifSubBlocks(in)) return walked;
    } else if (*introducer == 0x2C) {
      // A picture: its descriptor, its own colours, its code size and its data.
      const std::optional<QByteArray> descriptor = in.bytes(9);
      if (!descriptor) return walked;
      const std::uint8_t own = std::uint8_t(descriptor->at(8));
      if ((own & 0x80) && !in.skip(3 * (qint64(1) << ((own & 7) + 1)))) return walked;
      if (!in.byte() || !skipGifSubBlocks(in)) return walked;
      pictures = true;
    } else {
      // The end, whole once a picture came before it; or what no GIF holds.
      walked.whole = *introducer == 0x3B && pictures;
      return walked;
    }
  }
  return walked;
}

Walked walkBmp(ByteSource& in) {
  Walked walked;
  const std::optional<QByteArray> header = in.bytes(54);
  const qint64 size = in.size();
  if (!header) {
    // Too short for any header but the oldest: Qt's reader judges it.
    walked.whole = true;
    return walked;
  }
  const std::uint64_t pixelsAt = unsignedAt(*header, 10, 4, false);
  const std::uint64_t headerSize = unsignedAt(*header, 14, 4, false);
  std::int64_t width = 0, height = 0;
  std::uint64_t bits = 0, compression = 0, imageBytes = 0;
  if (headerSize == 12) {
    width = std::int64_t(unsignedAt(*header, 18, 2, false));
    height = std::int64_t(unsignedAt(*header, 20, 2, false));
    bits = unsignedAt(*header, 24, 2, false);
  } else if (headerSize >= 40) {
    width = std::int32_t(unsignedAt(*header, 18, 4, false));
    height = std::int32_t(unsignedAt(*header, 22, 4, false));
    bits = unsignedAt(*header, 28, 2, false);
    compression = unsignedAt(*header, 30, 4, false);
    imageBytes = unsignedAt(*header, 34, 4, false);
  } else {
    walked.whole = true;
    return walked;
  }
  std::uint64_t needed = 0;
  // Uncompressed rows (bit fields too) are whole 32-bit words each.
  if (compression == 0 || compression == 3 || compression == 6) {
    const std::uint64_t rowBytes = ((std::uint64_t(std::llabs(width)) * bits + 31) / 32) * 4;
    needed = rowBytes * std::uint64_t(std::llabs(height));
  } else {
    needed = imageBytes;
  }
  walked.whole = pixelsAt <= std::uint64_t(size) && needed <= std::uint64_t(size) - pixelsAt &&
                 (needed > 0 || pixelsAt < std::uint64_t(size));
  return walked;
}

Walked walkWebp(ByteSource& in) {
  Walked walked;
  const std::optional<QByteArray> header = in.bytes(12);
  if (!header) return walked;
  const qint64 end = 8 + qint64(unsignedAt(*header, 4, 4, false));
  if (end > in.size()) return walked;
  bool picture = false;
  for (int chunk = 0; chunk < kMostChunks && in.position() + 8 <= end; ++chunk) {
    const std::optional<QByteArray> head = in.bytes(8);
    if (!head) return walked;
    const qint64 length = qint64(unsignedAt(*head, 4, 4, false));
    const QByteArray type = head->left(4);
    if (type == "VP8 " || type == "VP8L" || type == "ANMF") picture = true;
    if (in.position() + length > end) return walked;
    in.skip(std::min(length + (length & 1), end - in.position()));
  }
  walked.whole = picture;
  return walked;
}

// TIFF: the first directory's strips or tiles, and the marks of a camera's raw file in any directory reached from
// it (the chain of directories and their sub-directories).
class TiffWalk {
 public:
  TiffWalk(ByteSource& in, bool bigEndian, bool big) : m_in(in), m_bigEndian(bigEndian), m_big(big) {}

  Walked walk(std::uint64_t firstDirectory) {
    Walked walked;
    std::vector<std::uint64_t> pending{firstDirectory};
    bool first = true;
    for (int visited = 0; !pending.empty() && visited < kMostDirectories; ++visited) {
      const std::uint64_t at = pending.back();
      pending.pop_back();
      if (at == 0) continue;
      std::optional<Directory> directory = read(at);
      if (!directory) {
        // The first directory is the picture: without it nothing is whole. A broken later one says nothing.
        if (first) return walked;
        continue;
      }
      if (first) {
        walked.whole = directory->dataWhole;
        // A first directory that is a reduced copy of a picture in its sub-directories is a preview.
        if ((directory->subfileType & 1) && !directory->subDirectories.empty()) walked.cameraRaw = true;
        first = false;
      }
      pending.push_back(directory->next);
      if (directory->rawMarks) walked.cameraRaw = true;
      for (std::uint64_t sub : directory->subDirectories) pending.push_back(sub);
    }
    return walked;
  }

 private:
  struct Directory {
    std::uint64_t next = 0;
    std::uint64_t subfileType = 0;
    std::vector<std::uint64_t> subDirectories;
    bool rawMarks = false;
    bool valuesOutside = false;
    bool dataWhole = false;
  };

  int typeBytes(std::uint64_t type) const {
    switch (type) {
      case 1:
      case 2:
      case 6:
      case 7:
        return 1;
      case 3:
      case 8:
        return 2;
      case 4:
      case 9:
      case 11:
      case 13:
        return 4;
      case 5:
      case 10:
      case 12:
      case 16:
      case 17:
      case 18:
        return 8;
      default:
        return 0;
    }
  }

  // The entry's values as unsigned numbers, read where they lie (in the entry, or at its offset).
  std::optional<std::vector<std::uint64_t>> values(const QByteArray& entry, qsizetype valueAt) {
    const std::uint64_t type = unsignedAt(entry, 2, 2, m_bigEndian);
    const std::uint64_t count = unsignedAt(entry, 4, m_big ? 8 : 4, m_bigEndian);
    const int width = typeBytes(type);
    if (width == 0 || count > kMostStrips) return std::nullopt;
    const std::uint64_t bytes = count * std::uint64_t(width);
    const int inline_ = m_big ? 8 : 4;
    QByteArray data;
    if (bytes <= std::uint64_t(inline_)) {
      data = entry.mid(valueAt, inline_);
    } else {
      const std::uint64_t at = unsignedAt(entry, valueAt, inline_, m_bigEndian);
      const qint64 back = m_in.position();
      if (at > std::uint64_t(m_in.size()) || !m_in.seek(qint64(at))) return std::nullopt;
      const std::optional<QByteArray> read = m_in.bytes(qint64(bytes));
      m_in.seek(back);
      if (!read) return std::nullopt;
      data = *read;
    }
    std::vector<std::uint64_t> out;
    out.reserve(std::size_t(count));
    // Rationals are two numbers; only integer tags are read here.
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(unsignedAt(data, qsizetype(i) * width, width, m_bigEndian));
    return out;
  }

  std::optional<Directory> read(std::uint64_t at) {
    if (at >= std::uint64_t(m_in.size()) || !m_in.seek(qint64(at))) return std::nullopt;
    const int countBytes = m_big ? 8 : 2;
    const int entryBytes = m_big ? 20 : 12;
    const std::optional<QByteArray> countField = m_in.bytes(countBytes);
    if (!countField) return std::nullopt;
    const std::uint64_t count = unsignedAt(*countField, 0, countBytes, m_bigEndian);
    if (count == 0 || count > kMostDirectoryEntries) return std::nullopt;
    const std::optional<QByteArray> entries = m_in.bytes(qint64(count) * entryBytes);
    const std::optional<QByteArray> nextField = m_in.bytes(m_big ? 8 : 4);
    if (!entries || !nextField) return std::nullopt;
    Directory directory;
    directory.next = unsignedAt(*nextField, 0, m_big ? 8 : 4, m_bigEndian);
    std::vector<std::uint64_t> offsets, counts;
    for (std::uint64_t i = 0; i < count; ++i) {
      const QByteArray entry = entries->mid(qsizetype(i) * entryBytes, entryBytes);
      const std::uint64_t tag = unsignedAt(entry, 0, 2, m_bigEndian);
      const qsizetype valueAt = m_big ? 12 : 8;
      // Values too long for their entry lie elsewhere in the file, and must lie in it.
      const std::uint64_t width = std::uint64_t(typeBytes(unsignedAt(entry, 2, 2, m_bigEndian)));
      const std::uint64_t valueCount = unsignedAt(entry, 4, m_big ? 8 : 4, m_bigEndian);
      if (width && (valueCount > std::uint64_t(m_in.size()) || width * valueCount > std::uint64_t(m_big ? 8 : 4))) {
        const std::uint64_t valuesAt = unsignedAt(entry, valueAt, m_big ? 8 : 4, m_bigEndian);
        if (valueCount > std::uint64_t(m_in.size()) || valuesAt > std::uint64_t(m_in.size()) ||
            width * valueCount > std::uint64_t(m_in.size()) - valuesAt) {
          directory.valuesOutside = true;
        }
      }
      constexpr std::uint64_t kDngVersion = 50706;
      if (tag == kDngVersion) directory.rawMarks = true;
      if (tag != 254 && tag != 259 && tag != 262 && tag != 273 && tag != 279 && tag != 324 && tag != 325 &&
          tag != 330) {
        continue;
      }
      const std::optional<std::vector<std::uint64_t>> read = values(entry, valueAt);
      if (!read || read->empty()) continue;
      switch (tag) {
        case 254:  // new subfile type
          directory.subfileType = read->front();
          break;
        case 259:  // compression: the schemes only cameras' raw files use
          for (const std::uint64_t scheme : {32767, 32769, 32770, 32867, 34316, 34713, 65000, 65535}) {
            if (read->front() == scheme) directory.rawMarks = true;
          }
          break;
        case 262:  // photometric interpretation: a colour filter array, or linear raw
          if (read->front() == 32803 || read->front() == 34892) directory.rawMarks = true;
          break;
        case 273:
        case 324:
          offsets = *read;
          break;
        case 279:
        case 325:
          counts = *read;
          break;
        case 330:
          directory.subDirectories.insert(directory.subDirectories.end(), read->begin(),
                                          read->begin() + std::min<std::ptrdiff_t>(read->size(), 16));
          break;
      }
    }
    directory.dataWhole = !directory.valuesOutside && !offsets.empty() && offsets.size() == counts.size();
    for (std::size_t i = 0; directory.dataWhole && i < offsets.size(); ++i) {
      directory.dataWhole =
          offsets[i] <= std::uint64_t(m_in.size()) && counts[i] <= std::uint64_t(m_in.size()) - offsets[i];
    }
    return directory;
  }

  ByteSource& m_in;
  bool m_bigEndian;
  bool m_big;
};

Walked walkTiff(ByteSource& in) {
  Walked walked;
  std::optional<QByteArray> head = in.bytes(8);
  if (!head) return walked;
  const bool bigEndian = head->startsWith("MM");
  const bool big = unsignedAt(*head, 2, 2, bigEndian) == 43;
  std::uint64_t first = unsignedAt(*head, 4, 4, bigEndian);
  if (big) {
    const std::optional<QByteArray> offset = in.bytes(8);
    if (!offset) return walked;
    first = unsignedAt(*offset, 0, 8, bigEndian);
  }
  walked = TiffWalk(in, bigEndian, big).walk(first);
  // Canon's raw files mark themselves right after the header.
  if (!big && in.seek(8)) {
    if (const std::optional<QByteArray> mark = in.bytes(2); mark && *mark == "CR") walked.cameraRaw = true;
  }
  return walked;
}

PictureStructure::Format formatOf(const QByteArray& head) {
  if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return PictureStructure::Format::png;
  if (head.startsWith(QByteArray("\xFF\xD8\xFF", 3))) return PictureStructure::Format::jpeg;
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return PictureStructure::Format::gif;
  if (head.startsWith("BM")) return PictureStructure::Format::bmp;
  if (PictureStructure::isTiffHeader(head)) return PictureStructure::Format::tiff;
  if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return PictureStructure::Format::webp;
  return PictureStructure::Format::notWalked;
}

}  // namespace

bool PictureStructure::isTiffHeader(const QByteArray& head) {
  return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
         head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

PictureStructure PictureStructure::of(QIODevice& device) {
  PictureStructure structure;
  if (!device.isOpen() || device.isSequential()) return structure;
  const qint64 start = device.pos();
  if (!device.seek(0)) return structure;
  structure.m_format = formatOf(device.peek(12));
  if (structure.m_format != Format::notWalked) {
    ByteSource in(device);
    Walked walked;
    switch (structure.m_format) {
      case Format::png:
        walked = walkPng(in);
        break;
      case Format::jpeg:
        walked = walkJpeg(in);
        break;
      case Format::gif:
        walked = walkGif(in);
        break;
      case Format::bmp:
        walked = walkBmp(in);
        break;
      case Format::tiff:
        walked = walkTiff(in);
        break;
      case Format::webp:
        walked = walkWebp(in);
        break;
      case Format::notWalked:
        break;
    }
    structure.m_whole = walked.whole;
    structure.m_iccProfile = walked.iccProfile;
    structure.m_cameraRaw = walked.cameraRaw;
  }
  device.seek(start);
  return structure;
}

}  // namespace vorn
