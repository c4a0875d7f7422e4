#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "model/Project.h"
#include "storage/ShaCacheEntry.h"

#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <optional>

namespace vorn {

// Why a manifest could not be built; the description is the sentence the cloud views show.
class ProjectManifestError : public std::exception {
 public:
  enum class Kind { fileMissing, tooManyEntries, pathTooLong, invalidPath };

  static ProjectManifestError fileMissing(QString path);
  static ProjectManifestError tooManyEntries(qsizetype count, qsizetype limit);
  static ProjectManifestError pathTooLong(QString path, qsizetype limit);
  static ProjectManifestError invalidPath(QString path);

  Kind kind() const { return m_kind; }
  const QString& path() const { return m_path; }
  qsizetype count() const { return m_count; }
  qsizetype limit() const { return m_limit; }
  QString description() const;
  const char* what() const noexcept override { return m_what.constData(); }

  friend bool operator==(const ProjectManifestError& a, const ProjectManifestError& b) {
    return a.m_kind == b.m_kind && a.m_path == b.m_path && a.m_count == b.m_count && a.m_limit == b.m_limit;
  }

 private:
  ProjectManifestError(Kind kind, QString path, qsizetype count, qsizetype limit);

  Kind m_kind;
  QString m_path;
  qsizetype m_count = 0;
  qsizetype m_limit = 0;
  QByteArray m_what;
};

// The manifest of a revision: the asset files of a bundle that the project references, each with its
// bundle-relative path, SHA-256 and size, in the order the project names them. The sync engine builds it before
// every push; the asset fetcher reuses its file hashing to check downloads. The sha cache (metadata.json's
// `shaCache`) spares files whose size and modification time are unchanged from being read again. Blocking and
// free of shared state: callers run it off the main thread.
class ProjectManifest {
 public:
  static constexpr qsizetype kMaxEntries = 10000;
  // User-perceived characters.
  static constexpr qsizetype kMaxPathCharacters = 1024;
  static constexpr qint64 kHashChunkBytes = 1048576;

  // What the file system says of a file, in the form the sha cache stores: `mtime` is seconds since
  // 2001-01-01T00:00:00Z with the nanoseconds the file system keeps, computed the same way wherever a cache entry
  // is written or compared, so an untouched file compares exactly.
  struct FileStamp {
    qint64 size = 0;
    double mtime = 0;
  };
  // None when the file cannot be examined or is not a regular file.
  static std::optional<FileStamp> stampOf(const QString& filePath);

  // Throws ProjectManifestError, or a read error's StorageError. `shaCache` gains an entry for every file hashed;
  // entries made before a failure stay in it.
  static QList<ManifestEntry> build(const Project& project, const QString& bundlePath,
                                    QMap<QString, ShaCacheEntry>& shaCache);
  static ManifestEntry entry(const QString& relativePath, const QString& bundlePath,
                             QMap<QString, ShaCacheEntry>& shaCache);
  // Lower-case hexadecimal SHA-256 of the file, read in 1 MiB chunks. Throws fileMissing(relativePath) when the
  // file cannot be opened, FileError when a read fails.
  static QString sha256Hex(const QString& filePath, const QString& relativePath);

  // Exactly 64 characters of "0123456789abcdef".
  static bool isLowerHexDigest(const QString& text);
  // The bundle folder's path, cleaned, without trailing slashes.
  static QString bundleRoot(const QString& bundlePath);
};

}  // namespace vorn
