/*
 * Works out the cache folder and packs or unpacks the fixed header of a cache file. The two path
 * functions only compute a path, so the folder exists for certain only after ensureDirectory has
 * succeeded. Encoding and decoding share one unpadded layout: a field moved or resized in one must
 * change in the other too.
 */
#include "render/retime/RetimeCache.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QtEndian>

namespace vorn {

namespace {

const QString kRelativeFolder = QStringLiteral("RazoVadodo/RetimeCache");

template <typename T>
void appendLittleEndian(QByteArray& data, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  data.append(bytes, sizeof(T));
}

// There is no bounds check: the caller must know that sizeof(T) bytes follow the offset. The size
// test in decodeHeader covers its reads, the last of which ends at byte 28.
template <typename T>
T readLittleEndian(const QByteArray& data, int offset) {
  return qFromLittleEndian<T>(data.constData() + offset);
}

}  // namespace

QString RetimeCache::defaultRootPath() {
  return rootPathIn(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

// The result ends in a slash, so a file name can be appended directly: "/home/u/.cache" gives
// "/home/u/.cache/RazoVadodo/RetimeCache/".
QString RetimeCache::rootPathIn(const QString& userCacheFolder) {
  const QString base = userCacheFolder.isEmpty() ? QDir::tempPath() : userCacheFolder;
  return QDir(base).filePath(kRelativeFolder) + QLatin1Char('/');
}

std::optional<QString> RetimeCache::ensureDirectory(const QString& path, QString* errorDescription) {
  if (QDir().mkpath(path) && QFileInfo(path).isDir()) return path;
  if (errorDescription) *errorDescription = QStringLiteral("could not create the folder %1").arg(path);
  return std::nullopt;
}

QByteArray RetimeCache::encodeHeader(std::uint32_t version, std::uint64_t keyHash, std::uint32_t payloadVersion,
                                     std::uint64_t createdAt) {
  QByteArray data;
  data.reserve(32);
  appendLittleEndian(data, kMagic);
  appendLittleEndian(data, version);
  appendLittleEndian(data, keyHash);
  appendLittleEndian(data, payloadVersion);
  appendLittleEndian(data, createdAt);
  return data;
}

std::optional<RetimeCache::Header> RetimeCache::decodeHeader(const QByteArray& data) {
  if (data.size() < 32) return std::nullopt;
  if (readLittleEndian<std::uint32_t>(data, 0) != kMagic) return std::nullopt;
  // Each offset is the sum of the field sizes before it: magic 4, version 4, key hash 8 and
  // payload version 4 give 4, 8, 16 and 20.
  return Header{readLittleEndian<std::uint32_t>(data, 4), readLittleEndian<std::uint64_t>(data, 8),
                readLittleEndian<std::uint32_t>(data, 16), readLittleEndian<std::uint64_t>(data, 20)};
}

}  // namespace vorn
