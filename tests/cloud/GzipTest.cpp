/*
 * Checks the gzip codec from three sides: against bytes and checksums known beforehand, against
 * members that zlib builds, and against the gzip command reading what encode() wrote. Damaged
 * members go through decodeFailure(), which turns a thrown GzipError into a value, so that a table
 * can name the expected kind, or none. The tests share helpers but no state, so they can run in
 * any order.
 */
#include "cloud/sync/api/Gzip.h"

#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

namespace vorn {
namespace {

QByteArray bytesOf(std::initializer_list<int> values) {
  QByteArray out;
  for (int value : values) out.append(static_cast<char>(value));
  return out;
}

std::optional<GzipError::Kind> decodeFailure(const QByteArray& member) {
  try {
    Gzip::decode(member);
  } catch (const GzipError& error) {
    return error.kind();
  }
  return std::nullopt;
}

// A member as zlib's own gzip writer makes it, with whatever optional header fields are asked for.
QByteArray zlibGzip(const QByteArray& input, const char* name, const char* comment, const QByteArray& extra,
                    bool headerCRC) {
  z_stream stream{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  QByteArray extraCopy = extra;
  header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name));
  header.comment = reinterpret_cast<Bytef*>(const_cast<char*>(comment));
  if (!extraCopy.isEmpty()) {
    header.extra = reinterpret_cast<Bytef*>(extraCopy.data());
    header.extra_len = static_cast<uInt>(extraCopy.size());
  }
  header.hcrc = headerCRC ? 1 : 0;
  header.os = 3;
  // zlib keeps the pointer to this struct, not a copy, so header and the bytes of extraCopy must
  // outlive the deflate() call. A null name or comment leaves that field out.
  EXPECT_EQ(deflateSetHeader(&stream, &header), Z_OK);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(input.size())) + 256), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

QByteArray sampleDocument() {
  QByteArray json = R"({"schemaVersion":4,"name":"Gzip ✓","cards":[)";
  for (int i = 0; i < 500; ++i) json += QByteArray(R"({"id":)") + QByteArray::number(i) + "},";
  // The loop leaves a comma behind its last card, so an empty object closes the list and the text
  // stays valid JSON.
  json += "{}]}";
  return json;
}

TEST(Gzip, EmptyInputIsTheFixedTwentyThreeByteMember) {
  // Ten header bytes, a final stored block (0x01, length 0, its complement 0xFFFF), then zeros for
  // the CRC and the length of nothing: 10 + 5 + 8 = 23.
  const QByteArray expected =
      bytesOf({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Gzip::encode({}), expected);
  EXPECT_TRUE(Gzip::decode(expected).isEmpty());
}

TEST(Gzip, CrcOfKnownInputs) {
  EXPECT_EQ(Gzip::crc32(QByteArray("abc")), 0x352441C2U);
  EXPECT_EQ(Gzip::crc32(QByteArray()), 0U);
  // Every length of tail after the eight-byte steps, and the table itself.
  const QByteArray text = sampleDocument();
  // Lengths 1 and 7 never fill an eight-byte step, 8 and 16 leave no tail, 9 and 17 leave one byte
  // and 15 leaves seven.
  for (qsizetype length : {qsizetype{1}, qsizetype{7}, qsizetype{8}, qsizetype{9}, qsizetype{15}, qsizetype{16},
                           qsizetype{17}, text.size()}) {
    EXPECT_EQ(Gzip::crc32(text.left(length)),
              ::crc32(0, reinterpret_cast<const Bytef*>(text.constData()), static_cast<uInt>(length)))
        << length;
  }
  EXPECT_EQ(Gzip::crcTable()[1], 0x77073096U);
  EXPECT_EQ(Gzip::crcTable()[255], 0x2D02EF8DU);
}

TEST(Gzip, DecodeEdgeCases) {
  const QByteArray plainHeader = bytesOf({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF});
  const QByteArray emptyTrailer(8, '\0');
  struct Case {
    const char* name;
    QByteArray member;
    std::optional<GzipError::Kind> failure;
  };
  QByteArray valid = Gzip::encode("hello hello hello");
  QByteArray badCRC = valid;
  // The last eight bytes are the CRC and then ISIZE, both little-endian, so this flips a bit in
  // the CRC's low byte.
  badCRC[badCRC.size() - 8] = static_cast<char>(badCRC.at(badCRC.size() - 8) ^ 0x01);
  QByteArray badSize = valid;
  badSize[badSize.size() - 1] = 0x7F;
  // The first 0xFF reads as a final block of the reserved type 3, which is invalid deflate.
  QByteArray corruptDeflate = plainHeader + bytesOf({0xFF, 0xFF, 0xFF, 0xFF}) + emptyTrailer;
  // Flag 0x08 announces a name. With 22 bytes the member is longer than the 18-byte minimum, so it
  // is the search for the closing zero that has to fail.
  QByteArray nameWithoutEnd = bytesOf({0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 0xFF}) + QByteArray(12, 'n');
  // Flag 0x04 announces an extra field, here 0x00F0 = 240 bytes long, of which ten are present.
  QByteArray extraPastEnd = bytesOf({0x1F, 0x8B, 0x08, 0x04, 0, 0, 0, 0, 0, 0xFF, 0xF0, 0x00}) + QByteArray(10, 'x');
  QByteArray method = valid;
  method[2] = 7;
  QByteArray magic = valid;
  magic[1] = 0x8C;
  // A bare header and zero trailer, with no deflate data between them, reads as an empty document.
  // The 17-byte case also has a wrong magic, so expecting truncated fixes the length check as the
  // first one.
  const Case cases[] = {
      {"18 bytes, zero trailer", plainHeader + emptyTrailer, std::nullopt},
      {"18 bytes, non-zero ISIZE", plainHeader + bytesOf({0, 0, 0, 0, 1, 0, 0, 0}), GzipError::Kind::sizeMismatch},
      {"18 bytes, non-zero CRC", plainHeader + bytesOf({1, 0, 0, 0, 0, 0, 0, 0}), GzipError::Kind::crcMismatch},
      {"17 bytes, bad magic too", QByteArray(17, 'z'), GzipError::Kind::truncated},
      {"bad magic", magic, GzipError::Kind::invalidHeader},
      {"method 7", method, GzipError::Kind::unsupportedCompressionMethod},
      {"name without its zero", nameWithoutEnd, GzipError::Kind::truncated},
      {"extra field past the end", extraPastEnd, GzipError::Kind::truncated},
      {"CRC differs", badCRC, GzipError::Kind::crcMismatch},
      {"ISIZE differs", badSize, GzipError::Kind::sizeMismatch},
      {"corrupt deflate data", corruptDeflate, GzipError::Kind::deflateFailed},
      {"deflate data cut short", valid.left(12) + valid.right(8), GzipError::Kind::deflateFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(decodeFailure(test.member), test.failure);
  }
}

// A member of a few kilobytes used to inflate to whatever it stood for (a gigabyte, or bad_alloc): past the cap it
// fails, however its trailer states the length, and a document at the cap still reads.
TEST(Gzip, AMemberThatInflatesPastTheCapFailsAsTooLarge) {
  EXPECT_EQ(Gzip::kMaxDecodedBytes, qint64(1) << 30);
  const QByteArray document(4 * 1024 * 1024, '{');
  const QByteArray member = Gzip::encode(document);
  ASSERT_LT(member.size(), 64 * 1024);
  QByteArray lyingTrailer = member;
  // ISIZE now says 16, which is below the cap of 1024, so a check of the trailer alone would let
  // this member through. The limit has to hold for the bytes that come out.
  lyingTrailer.replace(lyingTrailer.size() - 4, 4, bytesOf({16, 0, 0, 0}));
  for (const auto& [name, bytes] : {std::pair{"honest trailer", member}, {"trailer claiming 16 bytes", lyingTrailer}}) {
    SCOPED_TRACE(name);
    for (const qint64 cap : {qint64(0), qint64(1024), document.size() - 1}) {
      try {
        Gzip::decode(bytes, cap);
        ADD_FAILURE() << "decoded under a cap of " << cap;
      } catch (const GzipError& error) {
        EXPECT_EQ(error.kind(), GzipError::Kind::tooLarge) << cap;
      }
    }
  }
  EXPECT_EQ(Gzip::decode(member, document.size()), document);
  EXPECT_EQ(Gzip::decode(Gzip::encode({}), 0), QByteArray());
}

TEST(Gzip, RoundTripsTextAndBinary) {
  QByteArray binary;
  // The product stays near 554 million at most, within int, and the cast keeps the low byte.
  // 70,000 bytes are more than the 65,535 that one stored block can hold.
  for (int i = 0; i < 70000; ++i) binary.append(static_cast<char>((i * 7919) >> 3));
  for (const QByteArray& input : {QByteArray("a"), sampleDocument(), binary}) {
    const QByteArray member = Gzip::encode(input);
    EXPECT_EQ(member.at(3), 0) << "no optional fields";
    EXPECT_EQ(static_cast<unsigned char>(member.at(9)), 0xFF);
    EXPECT_EQ(Gzip::decode(member), input);
  }
}

TEST(Gzip, ReadsMembersOfZlibsWriterWithOptionalFields) {
  const QByteArray input = sampleDocument();
  EXPECT_EQ(Gzip::decode(zlibGzip(input, "project.json", nullptr, {}, false)), input);
  // The length 6 is spelled out because the field contains a zero byte, where a plain literal
  // would end. It holds one subfield: id AB, length 2, then "hi".
  EXPECT_EQ(Gzip::decode(zlibGzip(input, "project.json", "a comment", QByteArray("AB\x02\x00hi", 6), true)), input);
  EXPECT_EQ(Gzip::decode(zlibGzip({}, nullptr, "only a comment", {}, true)), QByteArray());
}

TEST(Gzip, TheGzipProgramReadsOurMembers) {
  const QString gzipProgram = QStringLiteral("gzip");
  test::TempDir dir;
  const QByteArray input = sampleDocument();
  const QString file = dir.write(QStringLiteral("project.json.gz"), Gzip::encode(input));
  QProcess process;
  process.start(gzipProgram, {QStringLiteral("-dc"), file});
  // waitForFinished() also returns false when the program could not be started, so a machine
  // without gzip fails this test.
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_EQ(process.readAllStandardOutput(), input);
}

}  // namespace
}  // namespace vorn
