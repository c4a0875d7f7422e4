#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace vorn {

// The identity text of a media file for names that outlive the process (disk-cached frames):
// "af1-" and the SHA-256 of "<standardised path>|<size>|<modification time in seconds>", so a
// stored frame is not reused after its file changed. Nothing when the file's size or time cannot
// be read.
std::optional<QString> assetFingerprint(const QUrl& url);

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
