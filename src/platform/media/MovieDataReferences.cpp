#include "platform/media/MovieDataReferences.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorn {

namespace {

// The most boxes looked at in a movie, and entries read of one dref or stsd: far past what a camera or an editor
// writes, and a bound on a file made to be walked without end.
constexpr int kMostBoxes = 1 << 16;
constexpr std::uint32_t kMostEntries = 4096;

constexpr std::uint32_t fourCc(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t be32(const QByteArray& bytes, qsizetype at) {
  return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

struct Box {
  std::uint32_t type = 0;
  // Where its content begins and where it ends.
  qint64 content = 0;
  qint64 end = 0;
};

// The boxes of a movie's file, read a header at a time.
class Boxes {
 public:
  explicit Boxes(QIODevice& device) : m_device(device) {}

  // The box at `at`, within its container's `end`, `at` then moved past it; false at the end, at a header that does
  // not fit its container, or once the bound is reached.
  bool next(qint64& at, qint64 end, Box& box) {
    if (end - at < 8 || ++m_seen > kMostBoxes) return false;
    const QByteArray header = read(at, 16);
    if (header.size() < 8) return false;
    std::uint64_t size = be32(header, 0);
    qint64 headerBytes = 8;
    if (size == 1) {
      if (header.size() < 16) return false;
      size = std::uint64_t(be32(header, 8)) << 32 | be32(header, 12);
      headerBytes = 16;
    } else if (size == 0) {
      size = std::uint64_t(end - at);
    }
    if (size < std::uint64_t(headerBytes) || size > std::uint64_t(end - at)) return false;
    box.type = be32(header, 4);
    box.content = at + headerBytes;
    box.end = at + qint64(size);
    at = box.end;
    return true;
  }

  // The first box of `type` within `container`.
  bool find(const Box& container, std::uint32_t type, Box& found) {
    qint64 at = container.content;
    while (next(at, container.end, found)) {
      if (found.type == type) return true;
    }
    return false;
  }

  QByteArray read(qint64 at, qint64 count) {
    if (!m_device.seek(at)) return {};
    return m_device.read(count);
  }

 private:
  QIODevice& m_device;
  int m_seen = 0;
};

// The entries of a dref or stsd box: after its version, flags and count, each its first `wanted` bytes, or all of it
// where it is shorter, and never less than `least`; none when one does not fit.
std::vector<QByteArray> entriesOf(Boxes& boxes, const Box& box, qint64 least, qint64 wanted) {
  std::vector<QByteArray> entries;
  const QByteArray head = boxes.read(box.content, 8);
  if (head.size() < 8) return entries;
  const std::uint32_t count = std::min(be32(head, 4), kMostEntries);
  qint64 at = box.content + 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    const QByteArray start = boxes.read(at, 4);
    if (start.size() < 4) return {};
    const qint64 size = be32(start, 0);
    if (size < least || size > box.end - at) return {};
    const QByteArray entry = boxes.read(at, std::min(size, wanted));
    if (entry.size() < std::min(size, wanted)) return {};
    entries.push_back(entry);
    at += size;
  }
  return entries;
}

// Whether the track's sample descriptions use a data reference that is not this file.
bool usesAnotherFile(Boxes& boxes, const Box& media) {
  Box information, data, references, table, descriptions;
  if (!boxes.find(media, fourCc("minf"), information)) return false;
  std::vector<bool> ownFile;
  if (boxes.find(information, fourCc("dinf"), data) && boxes.find(data, fourCc("dref"), references)) {
    // Each entry: size, type, version and flags, then where the data are. Flag 1 says they are in this file; so does
    // an entry that names no place, which some writers leave unflagged and FFmpeg reads as this file.
    for (const QByteArray& entry : entriesOf(boxes, references, 12, 13)) {
      const bool flagged = (be32(entry, 8) & 1) != 0;
      const bool names = entry.size() > 12 && (be32(entry, 4) == fourCc("alis") || entry[12] != '\0');
      ownFile.push_back(flagged || !names);
    }
  }
  if (!boxes.find(information, fourCc("stbl"), table) || !boxes.find(table, fourCc("stsd"), descriptions)) {
    return false;
  }
  // Each entry: size, format, six reserved bytes and the data reference's index, from 1.
  for (const QByteArray& entry : entriesOf(boxes, descriptions, 16, 16)) {
    const std::uint32_t index = std::uint32_t(std::uint8_t(entry[14])) << 8 | std::uint8_t(entry[15]);
    if (index >= 1 && index <= ownFile.size() && !ownFile[index - 1]) return true;
  }
  return false;
}

}  // namespace

std::optional<QString> MovieDataReferences::keptElsewhere(QIODevice& device) {
  if (!device.isOpen() || device.isSequential()) return std::nullopt;
  const qint64 start = device.pos();
  Boxes boxes(device);
  std::optional<QString> elsewhere;
  Box file{0, 0, device.size()}, movie;
  if (boxes.find(file, fourCc("moov"), movie)) {
    qint64 at = movie.content;
    Box track;
    while (!elsewhere && boxes.next(at, movie.end, track)) {
      Box media, handler;
      if (track.type != fourCc("trak") || !boxes.find(track, fourCc("mdia"), media)) continue;
      if (!boxes.find(media, fourCc("hdlr"), handler)) continue;
      // Version and flags, the component type, then the handler's.
      const QByteArray handlerHead = boxes.read(handler.content, 12);
      if (handlerHead.size() < 12) continue;
      const std::uint32_t kind = be32(handlerHead, 8);
      if (kind != fourCc("vide") && kind != fourCc("soun")) continue;
      if (usesAnotherFile(boxes, media)) {
        elsewhere = kind == fourCc("vide") ? QStringLiteral("its video is kept in another file, which is not read")
                                           : QStringLiteral("its sound is kept in another file, which is not read");
      }
    }
  }
  device.seek(start);
  return elsewhere;
}

}  // namespace vorn
