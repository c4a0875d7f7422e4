#pragma once

#include "storage/ProjectListingMetadata.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace vorn {

// What the project list last read of each bundle, so a listing re-reads only the bundles that changed
// on disk since. A bundle counts as unchanged while its folder, its metadata.json and its thumbnail.jpg
// keep their identity, size and modification time (every save replaces the files by rename, which
// changes the folder and the file's identity). Bundles that gave no listing are remembered too, so a
// damaged one is not decoded again on every listing. The cache is kept in a file between sessions, so
// the first listing of a session reads only what changed since the last one. Shared by the listings the
// projects library runs in the background; all members are thread-safe.
class ProjectStubCache {
 public:
  struct FileStamp {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    bool regularFile = false;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };
  struct Fingerprint {
    FileStamp folder;
    std::optional<FileStamp> metadata;
    std::optional<FileStamp> thumbnail;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
  };

  // Nothing when no folder is at the path.
  static std::optional<Fingerprint> fingerprint(const QString& bundlePath);

  // The remembered listing of the bundle of this location key, when it was read at this fingerprint.
  // The outer optional tells whether there is one; the inner is the listing (none: the bundle gave none).
  std::optional<std::optional<ProjectListingMetadata>> find(const QString& key, const Fingerprint& fingerprint) const;
  // The asset digests of the listing are not kept: the list does not show them.
  void store(const QString& key, const Fingerprint& fingerprint, const std::optional<ProjectListingMetadata>& listing);
  void forget(const QString& key);
  // Drops the bundles a full listing no longer found.
  void keepOnly(const QSet<QString>& keys);

  // Takes in what an earlier session kept in the file at `path`, the first time it is asked; bundles the
  // cache already holds keep what it holds. A missing or unreadable file gives nothing.
  void loadOnce(const QString& path);
  // Keeps the cache in the file at `path` when it changed since it was loaded or last kept. A failure is
  // ignored: the next session reads the bundles again.
  void keepIfChanged(const QString& path);

  // How many bundles were read from disk rather than taken from the cache, over the cache's life.
  qint64 bundlesRead() const;
  void countRead();

 private:
  struct Entry {
    Fingerprint fingerprint;
    std::optional<ProjectListingMetadata> listing;
  };
  mutable std::mutex m_mutex;
  QHash<QString, Entry> m_entries;
  qint64 m_bundlesRead = 0;
  bool m_loaded = false;
  bool m_changed = false;
};

}  // namespace vorn
