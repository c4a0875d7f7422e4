/*
 * Remembers by location key what each bundle's listing gave, and carries that memory between
 * sessions in a JSON file. A caller takes `fingerprint` of a bundle first and passes it to `find`;
 * on a miss it reads the bundle and hands the result to `store` with that same fingerprint, so a
 * change made during the read shows as a mismatch next time. `loadOnce` fills the map from the
 * file and `keepIfChanged` writes it back when `m_changed` is set. One mutex guards the map, the
 * flags and the counter, and it is not held during file access. The StubCacheFile structs give the
 * map its form on disk.
 */
#include "storage/ProjectStubCache.h"

#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vorn {

namespace {

// The file's version: a file of another version is not read.
constexpr qint64 kStubCacheFileVersion = 1;
constexpr qsizetype kEntriesPerReadingThread = 256;

// Gives nothing when `stat` fails for whatever reason, not just for a missing file. `stat` follows
// symbolic links, so the stamp describes the link's target.
std::optional<ProjectStubCache::FileStamp> stampOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
  return ProjectStubCache::FileStamp{
      static_cast<qint64>(info.st_dev), static_cast<qint64>(info.st_ino), static_cast<qint64>(info.st_size),
      static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, S_ISREG(info.st_mode)};
}

// One file stamp as the cache file keeps it.
struct StubCacheFileStamp {
  ProjectStubCache::FileStamp stamp;

  static StubCacheFileStamp fromJson(const JsonObjectReader& reader) {
    // The braces fill FileStamp by position, so this order must follow the order of its fields.
    return {{reader.get<qint64>("device"), reader.get<qint64>("inode"), reader.get<qint64>("size"),
             reader.get<qint64>("modified"), reader.get<bool>("file")}};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("device", stamp.device);
    writer.put("inode", stamp.inode);
    writer.put("size", stamp.size);
    writer.put("modified", stamp.modifiedNanoseconds);
    writer.put("file", stamp.regularFile);
  }
};

// This and `liveStamp` keep an absent stamp absent both ways, so a bundle without a thumbnail
// still matches its fingerprint after a reload.
std::optional<StubCacheFileStamp> storedStamp(const std::optional<ProjectStubCache::FileStamp>& stamp) {
  if (!stamp) return std::nullopt;
  return StubCacheFileStamp{*stamp};
}

std::optional<ProjectStubCache::FileStamp> liveStamp(const std::optional<StubCacheFileStamp>& stored) {
  if (!stored) return std::nullopt;
  return stored->stamp;
}

// One bundle as the cache file keeps it.
struct StubCacheFileEntry {
  QString key;
  // Required, unlike the two stamps below: without a folder `fingerprint` gives nothing, so there
  // is no entry to keep.
  StubCacheFileStamp folder;
  std::optional<StubCacheFileStamp> metadata;
  std::optional<StubCacheFileStamp> thumbnail;
  // Absent for a bundle that gave no listing; the entry is still written, so that result is
  // remembered across sessions too.
  std::optional<ProjectListingMetadata> listing;

  static StubCacheFileEntry fromJson(const JsonObjectReader& reader) {
    return {reader.get<QString>("key"), reader.get<StubCacheFileStamp>("folder"),
            reader.getOptional<StubCacheFileStamp>("metadata"), reader.getOptional<StubCacheFileStamp>("thumbnail"),
            reader.getOptional<ProjectListingMetadata>("listing")};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("key", key);
    writer.put("folder", folder);
    writer.putIfPresent("metadata", metadata);
    writer.putIfPresent("thumbnail", thumbnail);
    writer.putIfPresent("listing", listing);
  }
};

struct StubCacheFile {
  qint64 version = kStubCacheFileVersion;
  QList<StubCacheFileEntry> entries;

  static StubCacheFile fromJson(const JsonObjectReader& reader) {
    StubCacheFile file;
    file.version = reader.get<qint64>("version");
    // A first listing of a large library waits for this file; its entries are decoded on a few threads.
    if (file.version == kStubCacheFileVersion) {
      // Entries of another version are left undecoded; the list stays empty and `loadOnce` then
      // adds nothing.
      file.entries = reader.at("entries").readListSideBySide<StubCacheFileEntry>(kEntriesPerReadingThread);
    }
    return file;
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("version", version);
    writer.put("entries", entries);
  }
};

}  // namespace

std::optional<ProjectStubCache::Fingerprint> ProjectStubCache::fingerprint(const QString& bundlePath) {
  const std::optional<FileStamp> folder = stampOf(bundlePath);
  if (!folder) return std::nullopt;
  // A missing metadata or thumbnail file is part of the fingerprint rather than a failure, so the
  // file's later appearance makes the fingerprint differ.
  return Fingerprint{*folder, stampOf(BundleFiles::filePath(bundlePath, BundleFiles::kMetadataFileName)),
                     stampOf(BundleFiles::filePath(bundlePath, BundleFiles::kThumbnailFileName))};
}

std::optional<std::optional<ProjectListingMetadata>> ProjectStubCache::find(const QString& key,
                                                                            const Fingerprint& fingerprint) const {
  std::lock_guard guard(m_mutex);
  const auto it = m_entries.constFind(key);
  if (it == m_entries.constEnd() || !(it->fingerprint == fingerprint)) return std::nullopt;
  // Wrapped in the outer optional even when the listing is empty, so a bundle known to give none
  // counts as a hit and not as a miss.
  return it->listing;
}

void ProjectStubCache::store(const QString& key, const Fingerprint& fingerprint,
                             const std::optional<ProjectListingMetadata>& listing) {
  std::optional<ProjectListingMetadata> kept = listing;
  // Dropped from the copy before the lock is taken; the caller's listing keeps its digests.
  if (kept) kept->shaCache.reset();
  std::lock_guard guard(m_mutex);
  m_entries.insert(key, Entry{fingerprint, std::move(kept)});
  m_changed = true;
}

void ProjectStubCache::forget(const QString& key) {
  std::lock_guard guard(m_mutex);
  // `|=` keeps a change noted earlier; removing a key that is not there does not cause a write.
  m_changed |= m_entries.remove(key);
}

void ProjectStubCache::keepOnly(const QSet<QString>& keys) {
  std::lock_guard guard(m_mutex);
  m_changed |=
      m_entries.removeIf([&keys](const QHash<QString, Entry>::iterator& it) { return !keys.contains(it.key()); }) > 0;
}

void ProjectStubCache::loadOnce(const QString& path) {
  {
    std::lock_guard guard(m_mutex);
    if (m_loaded) return;
    // Set before the file is read, so a second caller returns at once, perhaps before the entries
    // are in, and a failed read is not tried again.
    m_loaded = true;
  }
  const BundleFiles::ReadFile read = BundleFiles::readFile(path, BundleFiles::kMaxListingBytes);
  if (read.outcome != BundleFiles::FileRead::read) return;
  StubCacheFile stored;
  try {
    stored = decodeJsonText<StubCacheFile>(read.bytes);
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard guard(m_mutex);
  for (const StubCacheFileEntry& entry : stored.entries) {
    // Whatever was stored while the file was being read is newer than the file's entry and wins.
    if (m_entries.contains(entry.key)) continue;
    // `m_changed` stays as it is: entries that came from the file give no reason to write it
    // again.
    m_entries.insert(
        entry.key,
        Entry{Fingerprint{entry.folder.stamp, liveStamp(entry.metadata), liveStamp(entry.thumbnail)}, entry.listing});
  }
}

void ProjectStubCache::keepIfChanged(const QString& path) {
  StubCacheFile stored;
  {
    std::lock_guard guard(m_mutex);
    if (!m_changed) return;
    // Cleared together with the copying, before the write: a `store` that comes during the write
    // sets it again, and the next call keeps that entry. Clearing it afterwards would lose such a
    // change.
    m_changed = false;
    stored.entries.reserve(m_entries.size());
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
      stored.entries.append({it.key(), StubCacheFileStamp{it->fingerprint.folder},
                             storedStamp(it->fingerprint.metadata), storedStamp(it->fingerprint.thumbnail),
                             it->listing});
    }
  }
  const QFileInfo target(path);
  try {
    AtomicFile::createFolders(target.absolutePath());
    AtomicFile::write(target.absolutePath(), target.fileName(), BundleFiles::temporaryName(target.fileName()),
                      encodeJsonText(stored, JsonTextStyle{/*indented=*/false, /*escapesSlashes=*/false,
                                                           /*sortsKeys=*/false}));
  } catch (const std::exception&) {
    std::lock_guard guard(m_mutex);
    // The copy did not reach the disk, so the next call has to try again even if nothing else
    // changes.
    m_changed = true;
  }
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
