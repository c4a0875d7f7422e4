#pragma once

#include <QByteArray>
#include <QString>

namespace vorn {

// What a download handed to its file: how many bytes, and their SHA-256 (32 bytes), taken as they were written. A
// caller checks the stored file against it without reading the file back.
struct DownloadDigest {
  qint64 size = 0;
  QByteArray sha256;

  QString sha256Hex() const { return QString::fromLatin1(sha256.toHex()); }
  bool operator==(const DownloadDigest&) const = default;
};

}  // namespace vorn
