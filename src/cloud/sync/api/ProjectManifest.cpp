/*
 * Lists the bundle files a project refers to, with their sizes and SHA-256 digests, and hashes
 * only those whose cached stamp no longer matches. build first collects and checks the relative
 * paths, then calls entry for each one. entry takes a stamp from stampOf and either reuses the
 * digest in the caller's cache or gets a new one from sha256Hex. That cache is the state carried
 * from one call to the next, and it is changed in place.
 */
#include "cloud/sync/api/ProjectManifest.h"

#include "model/GraphemeText.h"
#include "platform/Sha256Hasher.h"
#include "storage/StorageError.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

// Seconds from the Unix epoch to 2001-01-01T00:00:00Z, the origin of the cache's `mtime`.
constexpr qint64 kReferenceDateOffset = 978307200;

// Compares whole components, so "a/../b" is caught while "a..b/c" passes.
bool hasParentComponent(const QString& path) {
  for (const QStringView piece : QStringView(path).split(QLatin1Char('/'))) {
    if (piece == u"..") return true;
  }
  return false;
}

// Closes the descriptor on every way out.
struct FileDescriptor {
  // -1 marks nothing open; 0 is a valid descriptor, hence the >= test in the destructor.
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// m_what is built from description(), which reads the other four members, so it must stay declared
// after them. Keeping the bytes in a member lets what() return a pointer that lasts as long as the
// error.
ProjectManifestError::ProjectManifestError(Kind kind, QString path, qsizetype count, qsizetype limit)
    : m_kind(kind), m_path(std::move(path)), m_count(count), m_limit(limit), m_what(description().toUtf8()) {}

ProjectManifestError ProjectManifestError::fileMissing(QString path) {
  return ProjectManifestError(Kind::fileMissing, std::move(path), 0, 0);
}
ProjectManifestError ProjectManifestError::tooManyEntries(qsizetype count, qsizetype limit) {
  return ProjectManifestError(Kind::tooManyEntries, QString(), count, limit);
}
ProjectManifestError ProjectManifestError::pathTooLong(QString path, qsizetype limit) {
  return ProjectManifestError(Kind::pathTooLong, std::move(path), 0, limit);
}
ProjectManifestError ProjectManifestError::invalidPath(QString path) {
  return ProjectManifestError(Kind::invalidPath, std::move(path), 0, 0);
}

QString ProjectManifestError::description() const {
  switch (m_kind) {
    case Kind::fileMissing:
      return QStringLiteral("Asset file is missing from the project bundle: ") + m_path;
    case Kind::tooManyEntries:
      return QStringLiteral("Project references %1 files, exceeding the %2-entry sync limit.")
          .arg(QString::number(m_count), QString::number(m_limit));
    // The path is appended after arg has run, so a "%1" in a file name stays as it is.
    case Kind::pathTooLong:
      return QStringLiteral("Asset path exceeds %1 characters: ").arg(QString::number(m_limit)) + m_path;
    case Kind::invalidPath:
      return QStringLiteral("Asset path is invalid: ") + m_path;
  }
  return {};
}

std::optional<ProjectManifest::FileStamp> ProjectManifest::stampOf(const QString& filePath) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file gets its target's size and time.
  if (::stat(QFile::encodeName(filePath).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<qint64>(info.st_size);
  // A time of 978307201 s and 500000000 ns gives 1.5; files older than the reference date give
  // negative values.
  stamp.mtime = static_cast<double>(static_cast<qint64>(info.st_mtim.tv_sec) - kReferenceDateOffset) +
                static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  return stamp;
}

bool ProjectManifest::isLowerHexDigest(const QString& text) {
  if (text.size() != 64) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) return false;
  }
  return true;
}

QString ProjectManifest::bundleRoot(const QString& bundlePath) {
  QString root = QDir::cleanPath(bundlePath);
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

QString ProjectManifest::sha256Hex(const QString& filePath, const QString& relativePath) {
  FileDescriptor file;
  file.fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) throw ProjectManifestError::fileMissing(relativePath);
  Sha256Hasher hasher;
  const std::unique_ptr<char[]> chunk(new char[kHashChunkBytes]);
  for (;;) {
    const ssize_t got = ::read(file.fd, chunk.get(), static_cast<size_t>(kHashChunkBytes));
    if (got < 0) {
      // A signal interrupted the read before it delivered data, so it is tried again.
      if (errno == EINTR) continue;
      // Saved at once, since building the message may change errno.
      const int error = errno;
      throw FileError(
          FileError::kFileReadUnknown,
          QStringLiteral("Could not read %1: %2").arg(relativePath, QString::fromLocal8Bit(std::strerror(error))),
          error);
    }
    if (got == 0) break;
    hasher.add(chunk.get(), static_cast<std::size_t>(got));
  }
  return QString::fromLatin1(hasher.finish().toHex());
}

ManifestEntry ProjectManifest::entry(const QString& relativePath, const QString& bundlePath,
                                     QMap<QString, ShaCacheEntry>& shaCache) {
  const QString filePath = bundleRoot(bundlePath) + QLatin1Char('/') + relativePath;
  const std::optional<FileStamp> stamp = stampOf(filePath);
  if (!stamp) throw ProjectManifestError::fileMissing(relativePath);
  const auto cached = shaCache.constFind(relativePath);
  // The digest's form is checked too, so a malformed cached value leads to a fresh hash. Keys are
  // relative paths, so one map must serve a single bundle.
  if (cached != shaCache.constEnd() && cached->size == stamp->size && cached->mtime == stamp->mtime &&
      isLowerHexDigest(cached->sha256)) {
    return ManifestEntry{relativePath, cached->sha256, stamp->size};
  }
  const QString hash = sha256Hex(filePath, relativePath);
  // The stamp was taken before the file was read, so a write during hashing that changes size or
  // time makes the next comparison fail, and the file is hashed again.
  shaCache.insert(relativePath, ShaCacheEntry{hash, stamp->size, stamp->mtime});
  return ManifestEntry{relativePath, hash, stamp->size};
}

QList<ManifestEntry> ProjectManifest::build(const Project& project, const QString& bundlePath,
                                            QMap<QString, ShaCacheEntry>& shaCache) {
  const QString root = bundleRoot(bundlePath);
  // The trailing slash keeps neighbours out: with root "/p/a", "/p/ab/x" does not match, while
  // "/p/a/m/x" becomes "m/x".
  const QString prefix = root == QLatin1String("/") ? root : root + QLatin1Char('/');
  QStringList paths;
  QSet<QString> seen;
  for (const Asset& asset : project.referencedAssets()) {
    for (const QUrl& url : asset.fileURLs()) {
      // Remote URLs and files outside the bundle are left out without an error.
      if (!url.isLocalFile()) continue;
      const QString filePath = QDir::cleanPath(url.toLocalFile());
      if (!filePath.startsWith(prefix)) continue;
      const QString relativePath = filePath.mid(prefix.size());
      if (userPerceivedCharacterCount(relativePath) > kMaxPathCharacters) {
        throw ProjectManifestError::pathTooLong(relativePath, kMaxPathCharacters);
      }
      if (relativePath.startsWith(QLatin1Char('/')) || hasParentComponent(relativePath)) {
        throw ProjectManifestError::invalidPath(relativePath);
      }
      // The first mention fixes a file's position; repeats do not count toward the limit.
      if (seen.contains(relativePath)) continue;
      seen.insert(relativePath);
      paths.append(relativePath);
    }
  }
  // Checked before any hashing, so an oversized project fails without touching the cache; exactly
  // kMaxEntries paths still pass.
  if (paths.size() > kMaxEntries) throw ProjectManifestError::tooManyEntries(paths.size(), kMaxEntries);
  QList<ManifestEntry> manifest;
  manifest.reserve(paths.size());
  for (const QString& relativePath : std::as_const(paths)) manifest.append(entry(relativePath, bundlePath, shaCache));
  return manifest;
}

}  // namespace vorn
