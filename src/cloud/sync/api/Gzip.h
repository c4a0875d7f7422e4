#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <exception>

namespace vorn {

// Why a gzip member could not be read or written.
class GzipError : public std::exception {
 public:
  enum class Kind {
    invalidHeader,
    unsupportedCompressionMethod,
    truncated,
    crcMismatch,
    sizeMismatch,
    deflateFailed,
    // The member inflates to more than the reader takes.
    tooLarge,
  };

  explicit GzipError(Kind kind) : m_kind(kind) {}
  Kind kind() const { return m_kind; }
  const char* what() const noexcept override;

  friend bool operator==(const GzipError& a, const GzipError& b) { return a.m_kind == b.m_kind; }

 private:
  Kind m_kind;
};

// The gzip member (RFC 1952) around every project document exchanged with the back end: the sync engine gzips
// project.json before it finalises a revision, the downloader and the puller un-gzip the head's document. The
// container is written and read here; only the DEFLATE coding inside comes from zlib, in raw mode. Whole buffers
// in and out, so what a member may inflate to is capped: a few kilobytes of DEFLATE can stand for gigabytes. Pure;
// any thread (the readers inflate off the main thread).
class Gzip {
 public:
  // The largest document decode() gives by default. Project documents of several hundred megabytes are real (long
  // timelines, many cards); 1 GiB leaves them room while a member that inflates further fails before it takes the
  // memory.
  static constexpr qint64 kMaxDecodedBytes = qint64(1) << 30;

  // One member with a plain ten-byte header (no flags, no time stamp, OS unknown), the raw DEFLATE stream at
  // zlib's default level, the CRC-32 and the length modulo 2^32. Throws GzipError::deflateFailed.
  static QByteArray encode(const QByteArray& bytes);
  // Exactly one member: any optional header fields (extra, name, comment, header CRC) are skipped, everything up
  // to the last eight bytes is inflated and checked against that trailer. Throws GzipError; tooLarge once the
  // inflated bytes pass `maxDecodedBytes`, without holding more than that.
  static QByteArray decode(const QByteArray& member, qint64 maxDecodedBytes = kMaxDecodedBytes);
  // The CRC-32 of RFC 1952; 0 for no bytes.
  static std::uint32_t crc32(const QByteArray& bytes);
  static std::uint32_t crc32(const char* data, std::size_t size, std::uint32_t running = 0);

  // The byte-at-a-time table of the reflected polynomial 0xEDB88320, built once; crc32 reads eight bytes a step
  // through tables derived from it.
  static const std::array<std::uint32_t, 256>& crcTable();

  static QByteArray rawDeflate(const QByteArray& bytes);
  // `expectedSize` sizes the first output buffer (0: a guess from the input).
  static QByteArray rawInflate(const char* data, std::size_t size, std::size_t expectedSize = 0,
                               std::size_t maxOutput = static_cast<std::size_t>(kMaxDecodedBytes));
  static void appendLittleEndian(QByteArray& into, std::uint32_t value);
  static std::uint32_t readUInt32LE(const QByteArray& bytes, qsizetype at);
};

}  // namespace vorn
