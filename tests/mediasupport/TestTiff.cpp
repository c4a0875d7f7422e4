/*
 * Builds a little-endian TIFF in memory from a tree of directories. testTiff flattens the tree
 * into a list, works out where each directory, its longer values and its strip will lie, then
 * writes them there. The layout and the writing both ask entriesOf and pixelsOf for their data, so
 * the two must return the same sizes each time, and the same padding must be added in both passes.
 * Directories come first and pixels last.
 */
#include "mediasupport/TestTiff.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace vorn::test {

namespace {

// Lowest byte first: 42 in two bytes is 2A 00. The array must already reach past the last byte
// written.
void put(QByteArray& bytes, qsizetype at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;  // 1 byte, 3 short, 4 long
  std::vector<std::uint32_t> values;
};

int typeBytes(std::uint16_t type) { return type == 1 ? 1 : type == 3 ? 2 : 4; }

// A gradient or a pattern that depends on kind and size alone. With w - 1 raised to at least 1, a
// single column or row gets 0 rather than a division by zero.
QByteArray pixelsOf(const TestTiffDirectory& directory) {
  const int w = directory.size.width(), h = directory.size.height();
  QByteArray pixels;
  if (directory.kind == TestTiffDirectory::Kind::rgb8) {
    pixels.resize(qsizetype(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const qsizetype at = (qsizetype(y) * w + x) * 3;
        pixels[at] = char(x * 255 / std::max(1, w - 1));
        pixels[at + 1] = char(y * 255 / std::max(1, h - 1));
        pixels[at + 2] = char(96);
      }
    }
  } else {
    pixels.resize(qsizetype(w) * h * 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(pixels, (qsizetype(y) * w + x) * 2, std::uint32_t((x * 97 + y * 31) & 0xFFFF), 2);
  }
  return pixels;
}

}  // namespace

QByteArray testTiff(const TestTiffDirectory& first, bool canonMark) {
  // Every directory in the order written: the first, then its sub-directories' trees.
  std::vector<const TestTiffDirectory*> directories;
  std::vector<std::vector<std::size_t>> children;
  // Depth first, a parent before its children: a root with A (holding A1) and B gives root 0, A 1,
  // A1 2, B 3. The recursive call grows children, so its entry is looked up again afterwards and
  // no reference is held across it.
  std::function<std::size_t(const TestTiffDirectory&)> collect = [&](const TestTiffDirectory& d) {
    const std::size_t index = directories.size();
    directories.push_back(&d);
    children.emplace_back();
    for (const TestTiffDirectory& sub : d.subDirectories) {
      const std::size_t child = collect(sub);
      children[index].push_back(child);
    }
    return index;
  };
  collect(first);

  // Entries whose offsets are filled in once the layout is known.
  const auto entriesOf = [&](std::size_t index) {
    const TestTiffDirectory& d = *directories[index];
    const bool rgb = d.kind == TestTiffDirectory::Kind::rgb8;
    std::vector<Entry> entries{
        {254, 4, {std::uint32_t(d.subfileType)}},
        {256, 4, {std::uint32_t(d.size.width())}},
        {257, 4, {std::uint32_t(d.size.height())}},
        {258, 3, rgb ? std::vector<std::uint32_t>{8, 8, 8} : std::vector<std::uint32_t>{16}},
        {259, 3, {std::uint32_t(d.compression)}},
        {262, 3, {rgb ? 2u : 32803u}},
        {273, 4, {0}},
        {277, 3, {rgb ? 3u : 1u}},
        {278, 4, {std::uint32_t(d.size.height())}},
        {279, 4, {std::uint32_t(pixelsOf(d).size())}},
        {284, 3, {1}},
    };
    // Zeros stand in for the offsets so that the entry's size is already right for the layout.
    // Tags rise, as TIFF asks of a directory.
    if (!children[index].empty()) entries.push_back({330, 4, std::vector<std::uint32_t>(children[index].size(), 0)});
    if (d.dngVersion) entries.push_back({50706, 1, {1, 4, 0, 0}});
    return entries;
  };

  const qsizetype headerBytes = canonMark ? 16 : 8;
  // Where each directory, its values that do not fit their entries, and its strip lie.
  std::vector<qsizetype> directoryAt, extraAt, stripAt;
  qsizetype at = headerBytes;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    const std::vector<Entry> entries = entriesOf(i);
    directoryAt.push_back(at);
    // A count, 12 bytes an entry and the next directory's offset. A lone RGB directory of 11
    // entries after an 8-byte header takes 138 bytes, and its strip starts at 152, after the 6
    // bytes of bit depths.
    at += 2 + qsizetype(entries.size()) * 12 + 4;
    extraAt.push_back(at);
    for (const Entry& e : entries) {
      const qsizetype bytes = qsizetype(e.values.size()) * typeBytes(e.type);
      if (bytes > 4) at += bytes + (bytes & 1);
    }
  }
  for (std::size_t i = 0; i < directories.size(); ++i) {
    stripAt.push_back(at);
    at += pixelsOf(*directories[i]).size();
  }

  QByteArray tiff(at, '\0');
  tiff[0] = 'I';
  tiff[1] = 'I';
  put(tiff, 2, 42, 2);
  put(tiff, 4, std::uint32_t(directoryAt[0]), 4);
  if (canonMark) {
    tiff[8] = 'C';
    tiff[9] = 'R';
    tiff[10] = 2;
  }
  for (std::size_t i = 0; i < directories.size(); ++i) {
    std::vector<Entry> entries = entriesOf(i);
    for (Entry& e : entries) {
      if (e.tag == 273) e.values = {std::uint32_t(stripAt[i])};
      if (e.tag == 330) {
        // Child indices become offsets. One child fits in the entry; two take 8 bytes and move out
        // of line.
        for (std::size_t c = 0; c < children[i].size(); ++c) e.values[c] = std::uint32_t(directoryAt[children[i][c]]);
      }
    }
    qsizetype entry = directoryAt[i];
    put(tiff, entry, std::uint32_t(entries.size()), 2);
    entry += 2;
    qsizetype extra = extraAt[i];
    for (const Entry& e : entries) {
      put(tiff, entry, e.tag, 2);
      put(tiff, entry + 2, e.type, 2);
      put(tiff, entry + 4, std::uint32_t(e.values.size()), 4);
      const int width = typeBytes(e.type);
      const qsizetype bytes = qsizetype(e.values.size()) * width;
      qsizetype valueAt = entry + 8;
      if (bytes > 4) {
        put(tiff, entry + 8, std::uint32_t(extra), 4);
        valueAt = extra;
        extra += bytes + (bytes & 1);
      }
      // Values shorter than the field fill it from the left; the rest stays zero from the array's
      // fill.
      for (std::size_t v = 0; v < e.values.size(); ++v) put(tiff, valueAt + qsizetype(v) * width, e.values[v], width);
      entry += 12;
    }
    put(tiff, entry, 0, 4);  // no next directory
    const QByteArray pixels = pixelsOf(*directories[i]);
    std::copy(pixels.begin(), pixels.end(), tiff.begin() + stripAt[i]);
  }
  return tiff;
}

}  // namespace vorn::test
