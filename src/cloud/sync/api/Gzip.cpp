#include "cloud/sync/api/Gzip.h"

#include <zlib.h>

#include <limits>

namespace vorn {
namespace {

constexpr unsigned char kID1 = 0x1F;
constexpr unsigned char kID2 = 0x8B;
constexpr unsigned char kDeflate = 8;
constexpr unsigned char kFlagHeaderCRC = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr qsizetype kHeaderSize = 10;
constexpr qsizetype kTrailerSize = 8;
// Raw DEFLATE: negative window bits tell zlib to write and expect no zlib header and no Adler-32.
constexpr int kRawWindowBits = -MAX_WBITS;
constexpr std::size_t kSlice = std::numeric_limits<uInt>::max() / 2;

unsigned char byteAt(const QByteArray& bytes, qsizetype at) { return static_cast<unsigned char>(bytes.at(at)); }

// Before each zlib call: the next slice of input once the last one is used up, and room for output (`out` doubles
// when full). zlib counts in uInt, so large buffers go through in slices.
void prepareStep(z_stream& stream, const char* data, std::size_t size, std::size_t& consumed, QByteArray& out,
                 std::size_t outCap = std::numeric_limits<qsizetype>::max()) {
  if (stream.avail_in == 0 && consumed < size) {
    const std::size_t slice = std::min(kSlice, size - consumed);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data) + consumed);
    stream.avail_in = static_cast<uInt>(slice);
    consumed += slice;
  }
  if (stream.total_out >= static_cast<uLong>(out.size())) {
    out.resize(static_cast<qsizetype>(std::min(static_cast<std::size_t>(out.size()) * 2, outCap)));
  }
  const std::size_t room = static_cast<std::size_t>(out.size()) - stream.total_out;
  stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
  stream.avail_out = static_cast<uInt>(std::min(kSlice, room));
}

}  // namespace

const char* GzipError::what() const noexcept {
  switch (m_kind) {
    case Kind::invalidHeader:
      return "The data is not a gzip member (bad magic bytes)";
    case Kind::unsupportedCompressionMethod:
      return "The gzip member uses a compression method other than deflate";
    case Kind::truncated:
      return "The gzip member is truncated";
    case Kind::crcMismatch:
      return "The gzip member's CRC-32 does not match its content";
    case Kind::sizeMismatch:
      return "The gzip member's length does not match its content";
    case Kind::deflateFailed:
      return "Compressing or decompressing the gzip member failed";
    case Kind::tooLarge:
      return "The gzip member inflates to more than the largest document taken";
  }
  return "Gzip failure";
}

const std::array<std::uint32_t, 256>& Gzip::crcTable() {
  // A function-local static: built once, on first use, safely across threads.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> built{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i;
      for (int shift = 0; shift < 8; ++shift) value = (value & 1U) ? (value >> 1) ^ 0xEDB88320U : value >> 1;
      built[i] = value;
    }
    return built;
  }();
  return table;
}

namespace {

// Seven more tables derived from the byte table, so eight bytes go through per step ("slicing by eight"). Each
// step gives exactly what eight byte-at-a-time steps give; only the speed differs.
const std::array<std::array<std::uint32_t, 256>, 8>& sliceTables() {
  static const std::array<std::array<std::uint32_t, 256>, 8> tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> built{};
    built[0] = Gzip::crcTable();
    for (std::size_t i = 0; i < 256; ++i) {
      for (std::size_t k = 1; k < 8; ++k) built[k][i] = (built[k - 1][i] >> 8) ^ built[0][built[k - 1][i] & 0xFFU];
    }
    return built;
  }();
  return tables;
}

}  // namespace

std::uint32_t Gzip::crc32(const char* data, std::size_t size, std::uint32_t running) {
  const std::array<std::array<std::uint32_t, 256>, 8>& t = sliceTables();
  std::uint32_t crc = running ^ 0xFFFFFFFFU;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  while (size >= 8) {
    const std::uint32_t low =
        crc ^ (static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    crc = t[7][low & 0xFFU] ^ t[6][(low >> 8) & 0xFFU] ^ t[5][(low >> 16) & 0xFFU] ^ t[4][low >> 24] ^ t[3][bytes[4]] ^
          t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    bytes += 8;
    size -= 8;
  }
  for (; size > 0; --size, ++bytes) crc = t[0][(crc ^ *bytes) & 0xFFU] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFU;
}

std::uint32_t Gzip::crc32(const QByteArray& bytes) {
  return crc32(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void Gzip::appendLittleEndian(QByteArray& into, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) into.append(static_cast<char>((value >> shift) & 0xFFU));
}

std::uint32_t Gzip::readUInt32LE(const QByteArray& bytes, qsizetype at) {
  return static_cast<std::uint32_t>(byteAt(bytes, at)) | static_cast<std::uint32_t>(byteAt(bytes, at + 1)) << 8 |
         static_cast<std::uint32_t>(byteAt(bytes, at + 2)) << 16 |
         static_cast<std::uint32_t>(byteAt(bytes, at + 3)) << 24;
}

QByteArray Gzip::rawDeflate(const QByteArray& bytes) {
  // One final stored block of length 0: what an empty stream is, without asking the library.
  if (bytes.isEmpty()) return QByteArray("\x01\x00\x00\xFF\xFF", 5);
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw GzipError(GzipError::Kind::deflateFailed);
  }
  const std::size_t inputSize = static_cast<std::size_t>(bytes.size());
  QByteArray out;
  out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(inputSize))));
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    prepareStep(stream, bytes.constData(), inputSize, consumed, out);
    status = deflate(&stream, consumed == inputSize ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      throw GzipError(GzipError::Kind::deflateFailed);
    }
  }
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

QByteArray Gzip::rawInflate(const char* data, std::size_t size, std::size_t expectedSize, std::size_t maxOutput) {
  if (size == 0) return {};
  // One byte past the cap tells a member that reaches it from one that goes beyond.
  const std::size_t outCap = maxOutput + 1;
  z_stream stream{};
  if (inflateInit2(&stream, kRawWindowBits) != Z_OK) throw GzipError(GzipError::Kind::deflateFailed);
  // The trailer's length is only a hint (it may lie): it is held to what DEFLATE can expand the input to at most,
  // and the buffer grows past it if need be.
  const std::size_t most = std::min<std::size_t>(size * 1032 + 64, std::size_t{1} << 31);
  const std::size_t first =
      expectedSize > 0 ? std::min(expectedSize, most) : std::min<std::size_t>(size * 4 + 64, most);
  QByteArray out;
  out.resize(static_cast<qsizetype>(std::min(std::max<std::size_t>(first, 64), outCap)));
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.total_out > maxOutput) {
      inflateEnd(&stream);
      throw GzipError(GzipError::Kind::tooLarge);
    }
    prepareStep(stream, data, size, consumed, out, outCap);
    status = inflate(&stream, Z_NO_FLUSH);
    const bool inputSpent = stream.avail_in == 0 && consumed == size;
    // Z_BUF_ERROR with input left means only that the output was full; with the input spent it means the stream
    // ends early. Anything else is damage.
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && !(status == Z_BUF_ERROR && !inputSpent)) {
      inflateEnd(&stream);
      throw GzipError(GzipError::Kind::deflateFailed);
    }
    if (status == Z_OK && inputSpent && stream.avail_out != 0) {
      inflateEnd(&stream);
      throw GzipError(GzipError::Kind::deflateFailed);
    }
  }
  if (stream.total_out > maxOutput) {
    inflateEnd(&stream);
    throw GzipError(GzipError::Kind::tooLarge);
  }
  out.resize(static_cast<qsizetype>(stream.total_out));
  inflateEnd(&stream);
  return out;
}

QByteArray Gzip::encode(const QByteArray& bytes) {
  const QByteArray deflated = rawDeflate(bytes);
  QByteArray member;
  member.reserve(deflated.size() + kHeaderSize + kTrailerSize);
  const char header[kHeaderSize] = {'\x1F', '\x8B', '\x08', 0, 0, 0, 0, 0, 0, '\xFF'};
  member.append(header, kHeaderSize);
  member.append(deflated);
  appendLittleEndian(member, crc32(bytes));
  appendLittleEndian(member, static_cast<std::uint32_t>(static_cast<quint64>(bytes.size()) & 0xFFFFFFFFU));
  return member;
}

QByteArray Gzip::decode(const QByteArray& member, qint64 maxDecodedBytes) {
  const qsizetype n = member.size();
  if (n < kHeaderSize + kTrailerSize) throw GzipError(GzipError::Kind::truncated);
  if (byteAt(member, 0) != kID1 || byteAt(member, 1) != kID2) throw GzipError(GzipError::Kind::invalidHeader);
  if (byteAt(member, 2) != kDeflate) throw GzipError(GzipError::Kind::unsupportedCompressionMethod);
  const unsigned char flags = byteAt(member, 3);
  qsizetype position = kHeaderSize;
  if (flags & kFlagExtra) {
    const qsizetype extraLength = byteAt(member, 10) | (byteAt(member, 11) << 8);
    position = 12 + extraLength;
  }
  auto skipZeroTerminated = [&] {
    if (position >= n) throw GzipError(GzipError::Kind::truncated);
    const qsizetype zero = member.indexOf('\0', position);
    if (zero < 0) throw GzipError(GzipError::Kind::truncated);
    position = zero + 1;
  };
  if (flags & kFlagName) skipZeroTerminated();
  if (flags & kFlagComment) skipZeroTerminated();
  if (flags & kFlagHeaderCRC) position += 2;
  const qsizetype end = n - kTrailerSize;
  if (end < position) throw GzipError(GzipError::Kind::truncated);
  QByteArray inflated = rawInflate(member.constData() + position, static_cast<std::size_t>(end - position),
                                   readUInt32LE(member, n - 4),
                                   static_cast<std::size_t>(std::max<qint64>(maxDecodedBytes, 0)));
  if (crc32(inflated) != readUInt32LE(member, n - 8)) throw GzipError(GzipError::Kind::crcMismatch);
  if ((static_cast<quint64>(inflated.size()) & 0xFFFFFFFFU) != readUInt32LE(member, n - 4)) {
    throw GzipError(GzipError::Kind::sizeMismatch);
  }
  return inflated;
}

}  // namespace vorn
