#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

// What a file or folder is on disk, for telling later whether it changed: its device, inode, size and times of
// change; "none" when it is not there. Empty (not to be trusted) when it changed so shortly before `nowNs`
// (nanoseconds since the epoch) that a change within the same tick of the file system's clock could leave it
// looking the same.
QByteArray settledDiskState(const QString& path, std::int64_t nowNs);

// The fingerprints of the asset files of one plan, with what earlier batches of the process
// found: a file that was not there is looked for again only once its folder has changed (a file added, renamed or
// removed there), so a plan naming thousands of missing files looks at their folders; a file that is there is
// looked at every time, its digest worked out again only when its size or time differ. Confined to one thread;
// what is remembered across batches is shared.
class AssetFingerprintBatch {
 public:
  // `nowNanoseconds` is the wall clock the folder states are judged by; the system's when null.
  explicit AssetFingerprintBatch(const std::function<std::int64_t()>& nowNanoseconds = {});

  // The identity text of the file for names that outlive the process (disk-cached frames): "af1-" and the SHA-256
  // of "<standardised path>|<size>|<modification time in seconds>", so a stored frame is not reused after its file
  // changed. Nothing when the file's size or time cannot be read.
  std::optional<QString> of(const QUrl& url);

  // Forgets what every batch remembered.
  static void forgetRemembered();
  // How many times batches have looked at an asset file (not a folder) in this process; for diagnostics.
  static std::int64_t filesLookedAt();

 private:
  std::optional<QString> lookAt(const QString& cleanPath);

  std::int64_t m_nowNs = 0;
  // The folders this batch has looked at, by their state then.
  QHash<QString, QByteArray> m_folders;
  // What this batch gave for each path: a path is looked at once a batch.
  QHash<QString, std::optional<QString>> m_given;
};

// Which file a path names right now, for keys held in memory: a file replaced under the same path
// (new inode) or rewritten in place (new size or time) gets a different identity, so pictures and
// probes of the old file are not handed out for the new one.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;

  // Nothing when nothing can be read at `path`.
  static std::optional<FileIdentity> of(const QString& path);

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::size_t qHash(const FileIdentity& identity, std::size_t seed = 0);

}  // namespace vorn
