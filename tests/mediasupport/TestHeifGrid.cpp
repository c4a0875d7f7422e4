/*
 * Builds, in memory, a HEIC file whose shown picture is a grid of many tiles sharing one run of
 * coded bytes. The tile goes through libheif once as an ordinary one-picture file; that file's
 * boxes are then walked to lift out the coded picture and its decoder configuration, and a new
 * file is put together by hand around them: ftyp, meta, then mdat. The offsets inside the meta box
 * depend on that box's own length, so it is built twice, first to be measured and then with the
 * real offsets.
 */
#include "mediasupport/TestHeifGrid.h"

#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace vorn::test {

namespace {

// `value` big-endian in `width` bytes (at most eight).
void putBig(QByteArray& bytes, std::uint64_t value, int width) {
  // Highest byte first: 300 in two bytes is 01 then 2C. Bits that do not fit into the width are
  // dropped.
  for (int i = width - 1; i >= 0; --i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

// A width of 0 reads nothing and gives 0, which suits the iloc fields a file declares absent. The
// cast to an unsigned byte keeps a byte of 0x80 or more from being sign-extended over the bytes
// already read.
std::uint64_t readBig(const QByteArray& bytes, qsizetype at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | std::uint8_t(bytes.at(at + i));
  return value;
}

QByteArray box(const char* type, const QByteArray& payload) {
  QByteArray made;
  // The size field counts itself and the type too: a payload of 16 bytes makes a box of 24.
  putBig(made, std::uint64_t(payload.size()) + 8, 4);
  made.append(type, 4);
  return made + payload;
}

// A box whose payload opens with one byte of version and three of flags. Whoever reads its content
// has to step over these four bytes first.
QByteArray fullBox(const char* type, int version, int flags, const QByteArray& payload) {
  QByteArray head;
  putBig(head, std::uint64_t(version), 1);
  putBig(head, std::uint64_t(flags), 3);
  return box(type, head + payload);
}

// A box found among the boxes of `bytes` from `from` to `to`: where its payload starts, and its whole.
struct Found {
  qsizetype payload = 0;
  qsizetype end = 0;
};

// Steps from box to box by their size fields without entering any, so a nested box takes one call
// for each level. The start given has to be the first byte of a box.
std::optional<Found> findBox(const QByteArray& bytes, qsizetype from, qsizetype to, const char* type) {
  for (qsizetype at = from; at + 8 <= to;) {
    const auto size = qsizetype(readBig(bytes, at, 4));
    // Ends the walk where a size would not get past its own header or would run beyond the range.
    // The special sizes 0 (up to the end of the file) and 1 (a 64-bit size follows) are below 8
    // too, so a box that uses them ends the search.
    if (size < 8 || at + size > to) return std::nullopt;
    if (std::memcmp(bytes.constData() + at + 4, type, 4) == 0) return Found{at + 8, at + size};
    at += size;
  }
  return std::nullopt;
}

// One deleter for all three libheif handles: the pointer type held by the unique_ptr picks the
// overload.
struct HeifFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
  void operator()(heif_image* image) const { heif_image_release(image); }
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};

// libheif passes the finished file through this callback, so the bytes are appended rather than
// assigned: a file handed over in pieces still comes out whole.
heif_error appendWritten(heif_context*, const void* data, size_t size, void* userdata) {
  static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// `tile` coded as a HEIC file of one picture, by libheif.
QByteArray encodedTile(const QImage& tile, QString& error) {
  const QImage rgb = tile.convertToFormat(QImage::Format_RGB888);
  const std::unique_ptr<heif_context, HeifFree> context(heif_context_alloc());
  heif_encoder* made = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &made).code != heif_error_Ok) {
    error = QStringLiteral("no HEVC encoder");
    return {};
  }
  const std::unique_ptr<heif_encoder, HeifFree> encoder(made);
  heif_encoder_set_lossy_quality(encoder.get(), 95);
  heif_image* created = nullptr;
  if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &created).code !=
      heif_error_Ok) {
    error = QStringLiteral("no picture");
    return {};
  }
  const std::unique_ptr<heif_image, HeifFree> image(created);
  heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  // Copied row by row because QImage and libheif may each pad their rows to a different stride;
  // just the three sample bytes of each pixel are taken.
  for (int y = 0; y < rgb.height(); ++y) {
    std::memcpy(plane + std::ptrdiff_t(y) * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
  }
  if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok) {
    error = QStringLiteral("encoding failed");
    return {};
  }
  QByteArray written;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = &appendWritten;
  if (heif_context_write(context.get(), &writer, &written).code != heif_error_Ok) {
    error = QStringLiteral("writing failed");
    return {};
  }
  return written;
}

// The coded bytes of a one-picture HEIC file's item and its hvcC box, whole.
bool codedItem(const QByteArray& file, QByteArray& data, QByteArray& hvcC, QString& error) {
  const std::optional<Found> meta = findBox(file, 0, file.size(), "meta");
  if (!meta) {
    error = QStringLiteral("no meta box");
    return false;
  }
  // The meta box is a full box, so its children begin four bytes into its payload.
  const qsizetype children = meta->payload + 4;
  const std::optional<Found> iprp = findBox(file, children, meta->end, "iprp");
  // The hvcC box lies three levels down. Each search runs only when the one before found its box,
  // so the single test of config below covers the whole chain.
  const std::optional<Found> ipco = iprp ? findBox(file, iprp->payload, iprp->end, "ipco") : std::nullopt;
  const std::optional<Found> config = ipco ? findBox(file, ipco->payload, ipco->end, "hvcC") : std::nullopt;
  const std::optional<Found> iloc = findBox(file, children, meta->end, "iloc");
  if (!config || !iloc) {
    error = QStringLiteral("no hvcC or iloc box");
    return false;
  }
  // The payload starts 8 bytes into the box; going back 8 keeps the size and type, so the result
  // can go into the new ipco box unchanged.
  hvcC = file.mid(config->payload - 8, config->end - config->payload + 8);
  // From here the fields are read in the order they are stored, with the widths the box itself
  // states: a byte of 0x44 means four-byte offsets and four-byte lengths.
  qsizetype at = iloc->payload;
  const int version = std::uint8_t(file.at(at));
  at += 4;
  const int offsetSize = std::uint8_t(file.at(at)) >> 4;
  const int lengthSize = std::uint8_t(file.at(at)) & 15;
  const int baseOffsetSize = std::uint8_t(file.at(at + 1)) >> 4;
  const int indexSize = version > 0 ? std::uint8_t(file.at(at + 1)) & 15 : 0;
  at += 2;
  const int idSize = version < 2 ? 2 : 4;
  at += idSize;              // the item count: the first item is the picture
  at += idSize;              // its id
  if (version > 0) at += 2;  // its construction method: 0, in the file
  at += 2;                   // its data reference
  const std::uint64_t base = readBig(file, at, baseOffsetSize);
  at += baseOffsetSize;
  const auto extents = int(readBig(file, at, 2));
  at += 2;
  // An item may lie in several extents, whose bytes joined in order are the coded picture. They
  // are appended to data, so it has to come in empty.
  for (int e = 0; e < extents; ++e) {
    at += indexSize;
    const std::uint64_t offset = readBig(file, at, offsetSize);
    at += offsetSize;
    const std::uint64_t length = readBig(file, at, lengthSize);
    at += lengthSize;
    if (base + offset + length > std::uint64_t(file.size())) {
      error = QStringLiteral("an extent outside the file");
      return false;
    }
    data += file.mid(qsizetype(base + offset), qsizetype(length));
  }
  return !data.isEmpty();
}

QByteArray imageSize(QSize size) {
  QByteArray payload;
  putBig(payload, std::uint64_t(size.width()), 4);
  putBig(payload, std::uint64_t(size.height()), 4);
  return fullBox("ispe", 0, 0, payload);
}

// The meta box of a grid (item 1) of `tiles` tile items (2 on), the grid's descriptor at `gridAt` in the file and
// every tile's coded bytes at `tileAt`.
QByteArray gridMeta(int tiles, const QByteArray& hvcC, QSize tileSize, QSize shown, std::uint32_t gridAt,
                    std::uint32_t tileAt, std::uint32_t tileBytes) {
  QByteArray handler;
  putBig(handler, 0, 4);
  handler.append("pict", 4);
  handler.append(12, '\0');  // reserved
  handler.append('\0');
  QByteArray primary;
  putBig(primary, 1, 2);

  QByteArray infos;
  putBig(infos, std::uint64_t(tiles) + 1, 2);
  for (int item = 1; item <= tiles + 1; ++item) {
    QByteArray info;
    putBig(info, std::uint64_t(item), 2);
    putBig(info, 0, 2);
    info.append(item == 1 ? "grid" : "hvc1", 4);
    info.append('\0');
    // The tiles are hidden: only the grid is a picture to show.
    infos += fullBox("infe", 2, item == 1 ? 0 : 1, info);
  }

  // The grid's references to its tiles, from item 1 to items 2 and up. The order is that of the
  // tiles in the grid, row by row, though with equal tiles it makes no visible difference.
  QByteArray derived;
  putBig(derived, 1, 2);
  putBig(derived, std::uint64_t(tiles), 2);
  for (int item = 2; item <= tiles + 1; ++item) putBig(derived, std::uint64_t(item), 2);

  // Properties: 1 the tiles' coding, 2 the tiles' size, 3 the size the grid shows.
  const QByteArray properties = box("ipco", hvcC + imageSize(tileSize) + imageSize(shown));
  QByteArray associations;
  putBig(associations, std::uint64_t(tiles) + 1, 4);
  // Properties are named by their place in the ipco box, counted from 1. The bit 0x80 marks one
  // that a reader must understand, here the tiles' coding.
  for (int item = 1; item <= tiles + 1; ++item) {
    putBig(associations, std::uint64_t(item), 2);
    if (item == 1) {
      putBig(associations, 1, 1);
      putBig(associations, 3, 1);
    } else {
      putBig(associations, 2, 1);
      putBig(associations, 0x80 | 1, 1);
      putBig(associations, 2, 1);
    }
  }

  QByteArray locations;
  putBig(locations, 0x44, 1);  // offsets and lengths of four bytes
  putBig(locations, 0, 1);     // no base offset
  putBig(locations, std::uint64_t(tiles) + 1, 2);
  // A grid of 2 by 2 gets five entries: item 1 with the 8 descriptor bytes, and items 2 to 5,
  // which all name the same offset and length. That sharing keeps the file small.
  for (int item = 1; item <= tiles + 1; ++item) {
    putBig(locations, std::uint64_t(item), 2);
    putBig(locations, 0, 2);
    putBig(locations, 1, 2);
    putBig(locations, item == 1 ? gridAt : tileAt, 4);
    putBig(locations, item == 1 ? 8 : tileBytes, 4);
  }

  return fullBox("meta", 0, 0,
                 fullBox("hdlr", 0, 0, handler) + fullBox("pitm", 0, 0, primary) + fullBox("iinf", 0, 0, infos) +
                     fullBox("iref", 0, 0, box("dimg", derived)) +
                     box("iprp", properties + fullBox("ipma", 0, 0, associations)) + fullBox("iloc", 0, 0, locations));
}

}  // namespace

QImage detailedHeifTile(int side) {
  QImage tile(side, side, QImage::Format_RGB888);
  // The seed must not be 0: the shifts and exclusive ors below would then give 0 for ever and the
  // tile would be plain black.
  std::uint32_t state = 0x2545F491u;
  for (int y = 0; y < side; ++y) {
    uchar* line = tile.scanLine(y);
    for (int x = 0; x < side * 3; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      line[x] = uchar(state & 0xFF);
    }
  }
  return tile;
}

QByteArray testHeifGrid(const QImage& tile, int columns, int rows, QSize shown, QString& error) {
  // The descriptor stores rows and columns less one in a byte each, hence at most 256, and the
  // shown size in 16 bits, hence at most 0xFFFF.
  if (columns < 1 || rows < 1 || columns > 256 || rows > 256 || shown.width() > columns * tile.width() ||
      shown.height() > rows * tile.height() || shown.width() > 0xFFFF || shown.height() > 0xFFFF) {
    error = QStringLiteral("no such grid");
    return {};
  }
  const QByteArray single = encodedTile(tile, error);
  QByteArray coded;
  QByteArray hvcC;
  if (single.isEmpty() || !codedItem(single, coded, hvcC, error)) return {};
  const int tiles = columns * rows;
  QByteArray fileType;
  fileType.append("heic", 4);
  putBig(fileType, 0, 4);
  fileType.append("mif1heic", 8);
  const QByteArray head = box("ftyp", fileType);
  // The meta box's size does not depend on where the data lie.
  const qsizetype metaSize = gridMeta(tiles, hvcC, tile.size(), shown, 0, 0, 0).size();
  // The last 8 bytes are the mdat box's own header. The ftyp box takes 24, so with a meta box of
  // 1000 bytes the descriptor lies at 1032 and the tile's bytes at 1040.
  const auto gridAt = std::uint32_t(head.size() + metaSize + 8);
  const std::uint32_t tileAt = gridAt + 8;
  // These fields come to 8 bytes (2 + 1 + 1 + 2 + 2). The tile offset above and the length
  // gridMeta gives item 1 both count on that, so the three have to change together.
  QByteArray descriptor;
  putBig(descriptor, 0, 2);  // version 0, sizes of 16 bits
  putBig(descriptor, std::uint64_t(rows - 1), 1);
  putBig(descriptor, std::uint64_t(columns - 1), 1);
  putBig(descriptor, std::uint64_t(shown.width()), 2);
  putBig(descriptor, std::uint64_t(shown.height()), 2);
  return head + gridMeta(tiles, hvcC, tile.size(), shown, gridAt, tileAt, std::uint32_t(coded.size())) +
         box("mdat", descriptor + coded);
}

}  // namespace vorn::test
