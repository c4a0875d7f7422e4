#include "storage/HistorySnapshotCodec.h"

#include "platform/Logging.h"

#include <QtEndian>

#include <lz4.h>

#include <cstring>

namespace vorn {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'Z', '4'};
constexpr qsizetype kHeaderSize = 4 + 8;

}  // namespace

QByteArray HistorySnapshotCodec::compress(const QByteArray& plain) {
  if (plain.size() > LZ4_MAX_INPUT_SIZE) return {};
  const int bound = LZ4_compressBound(static_cast<int>(plain.size()));
  QByteArray framed(kHeaderSize + bound, Qt::Uninitialized);
  std::memcpy(framed.data(), kMagic, 4);
  qToLittleEndian<quint64>(static_cast<quint64>(plain.size()), framed.data() + 4);
  const int written = LZ4_compress_default(plain.constData(), framed.data() + kHeaderSize,
                                           static_cast<int>(plain.size()), bound);
  if (written <= 0) return {};
  framed.truncate(kHeaderSize + written);
  return framed;
}

std::optional<QByteArray> HistorySnapshotCodec::decompress(const QByteArray& framed) {
  if (framed.size() < kHeaderSize || std::memcmp(framed.constData(), kMagic, 4) != 0) return std::nullopt;
  const quint64 length = qFromLittleEndian<quint64>(framed.constData() + 4);
  if (length > static_cast<quint64>(kMaxExpandedBytes) || length > static_cast<quint64>(LZ4_MAX_INPUT_SIZE)) {
    return std::nullopt;
  }
  // The length is allocated before the block is looked at, so it must be one the block can produce.
  if (length > static_cast<quint64>(framed.size() - kHeaderSize) * kMaxExpansionRatio) return std::nullopt;
  QByteArray plain(static_cast<qsizetype>(length), Qt::Uninitialized);
  const int produced = LZ4_decompress_safe(framed.constData() + kHeaderSize, plain.data(),
                                           static_cast<int>(framed.size() - kHeaderSize), static_cast<int>(length));
  if (produced < 0 || static_cast<quint64>(produced) != length) return std::nullopt;
  return plain;
}

std::optional<QByteArray> HistorySnapshotCodec::encodeData(const Project& project) {
  QByteArray json;
  try {
    // The order of members means nothing to the reader, and sorting them would cost every undo step.
    json = encodeJsonText(project, JsonTextStyle{/*indented=*/false, /*escapesSlashes=*/false, /*sortsKeys=*/false});
  } catch (const JsonCodingError& error) {
    logNonFatal(logEditor(), QStringLiteral("HistoryStore.encodeData json failed"), error.message());
    return std::nullopt;
  }
  QByteArray compressed = compress(json);
  if (compressed.isEmpty()) return json;
  return compressed;
}

std::optional<Project> HistorySnapshotCodec::decodeData(const QByteArray& bytes) {
  const std::optional<QByteArray> plain = decompress(bytes);
  try {
    return decodeJsonText<Project>(plain ? *plain : bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorn
