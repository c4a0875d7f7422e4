#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// Where retime analysis (optical flow fields) is kept between runs, and the 28-byte header that
// starts each cache file: "VORN" magic, version, key hash, payload version and creation time, all
// little-endian. Each writer owns its payload and file naming.
class RetimeCache {
 public:
  struct Header {
    std::uint32_t version = 0;
    std::uint64_t keyHash = 0;
    std::uint32_t payloadVersion = 0;
    std::uint64_t createdAt = 0;  // seconds since 1970-01-01 UTC

    bool operator==(const Header&) const = default;
  };

  static constexpr std::uint32_t kMagic = 0x564F524E;  // "VORN", stored as 4E 52 4F 56
  static constexpr int kHeaderSize = 28;

  // "RazoVadodo/RetimeCache" in the user's cache folder, or in the temporary folder when there is
  // none. Not created.
  static QString defaultRootPath();
  // The same rule with the user's cache folder given (empty when there is none).
  static QString rootPathIn(const QString& userCacheFolder);
  // Creates the folder and any missing parents; an existing folder is fine. The path on success,
  // nothing (with the reason in errorDescription) when the file system refuses.
  static std::optional<QString> ensureDirectory(const QString& path, QString* errorDescription = nullptr);

  static QByteArray encodeHeader(std::uint32_t version, std::uint64_t keyHash, std::uint32_t payloadVersion,
                                 std::uint64_t createdAt);
  // Nothing unless the data holds at least 32 bytes (a header alone is no cache file) and starts
  // with the magic. The version fields are not checked here; each reader decides what it accepts.
  static std::optional<Header> decodeHeader(const QByteArray& data);
};

}  // namespace vorn
