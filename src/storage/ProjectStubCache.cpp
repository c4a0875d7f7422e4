#include "storage/ProjectStubCache.h"

#include "storage/BundleFiles.h"

#include <QFile>

#include <sys/stat.h>

namespace vorn {

namespace {

std::optional<ProjectStubCache::FileStamp> stampOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return ProjectStubCache::FileStamp{static_cast<qint64>(info.st_dev), static_cast<qint64>(info.st_ino),
                                     static_cast<qint64>(info.st_size),
                                     static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace

std::optional<ProjectStubCache::Fingerprint> ProjectStubCache::fingerprint(const QString& bundlePath) {
  const std::optional<FileStamp> folder = stampOf(bundlePath);
  if (!folder) return std::nullopt;
  return Fingerprint{*folder, stampOf(BundleFiles::filePath(bundlePath, BundleFiles::kMetadataFileName)),
                     stampOf(BundleFiles::filePath(bundlePath, BundleFiles::kThumbnailFileName))};
}

std::optional<std::optional<ProjectStub>> ProjectStubCache::find(const QString& key,
                                                                 const Fingerprint& fingerprint) const {
  std::lock_guard guard(m_mutex);
  const auto it = m_entries.constFind(key);
  if (it == m_entries.constEnd() || !(it->fingerprint == fingerprint)) return std::nullopt;
  return it->stub;
}

void ProjectStubCache::store(const QString& key, const Fingerprint& fingerprint,
                             const std::optional<ProjectStub>& stub) {
  std::lock_guard guard(m_mutex);
  m_entries.insert(key, Entry{fingerprint, stub});
}

void ProjectStubCache::forget(const QString& key) {
  std::lock_guard guard(m_mutex);
  m_entries.remove(key);
}

void ProjectStubCache::keepOnly(const QSet<QString>& keys) {
  std::lock_guard guard(m_mutex);
  m_entries.removeIf([&keys](const QHash<QString, Entry>::iterator& it) { return !keys.contains(it.key()); });
}

qint64 ProjectStubCache::bundlesRead() const {
  std::lock_guard guard(m_mutex);
  return m_bundlesRead;
}

void ProjectStubCache::countRead() {
  std::lock_guard guard(m_mutex);
  ++m_bundlesRead;
}

}  // namespace vorn
