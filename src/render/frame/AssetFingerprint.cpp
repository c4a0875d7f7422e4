/*
 * Tells whether files have changed by their metadata, without reading their contents. A batch
 * gives each path one answer for its lifetime and shares findings with later batches through a
 * process-wide table behind a mutex. For a path it first takes the state of the folder, then
 * consults the table, and looks at the file itself unless it was missing before and the folder is
 * unchanged. FileIdentity is separate: it keeps no memory and reads the file's metadata on each
 * call.
 */
#include "render/frame/AssetFingerprint.h"

#include "platform/ProcessKeeps.h"
#include "render/plan/SHA256Digest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHashFunctions>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>

namespace vorn {

namespace {

// The shortest decimal text that reads back to the same double, with ".0" on whole numbers.
QString shortestDecimal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
  // The shortest form of a whole number has no decimal point: 1700000000 becomes "1700000000.0",
  // while 1700000000.5 stays as it is.
  if (std::isfinite(value) && value == std::trunc(value)) text += QStringLiteral(".0");
  return text;
}

QString fingerprintOf(const QString& cleanPath, const struct stat& info) {
  const double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  // This text is hashed into names that outlive the process, so any change to its format gives
  // every file a new fingerprint.
  const QString text = cleanPath + QLatin1Char('|') + QString::number(static_cast<qint64>(info.st_size)) +
                       QLatin1Char('|') + shortestDecimal(modified);
  return QStringLiteral("af1-") + SHA256Digest::of(text.toUtf8()).hexString();
}

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

// What a batch found of one file.
struct RememberedFingerprint {
  // Of a file that was not there: its folder's state then; empty for a file that was there.
  QByteArray missingFolderState;
  // Size, time and fingerprint keep these defaults for a file that was not there.
  std::int64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  QString fingerprint;
};

// No plan names more files than this; past it the memory starts again rather than grow.
constexpr qsizetype kMostRemembered = 100000;

std::mutex& rememberedMutex() {
  static std::mutex mutex;
  return mutex;
}

// Call only with rememberedMutex() held, and keep it held while using the reference. The first
// call also registers forgetRemembered().
QHash<QString, RememberedFingerprint>& rememberedFingerprints() {
  static QHash<QString, RememberedFingerprint> files;
  static const processkeeps::Registration forgettable(&AssetFingerprintBatch::forgetRemembered);
  return files;
}

// Atomic because batches on different threads count here without the mutex.
std::atomic<std::int64_t> filesLookedAtCount{0};

}  // namespace

QByteArray settledDiskState(const QString& path, std::int64_t nowNs) {
  struct stat info {};
  // Any failure of stat counts as not there, not only a missing entry.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return QByteArrayLiteral("none");
  constexpr std::int64_t kSettledNs = std::int64_t(2) * 1'000'000'000;
  // Judged by the later of the two times, so setting the modification time back does not hide a
  // recent change. A time after `nowNs` gives a negative age and counts as unsettled too.
  if (nowNs - std::max(nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)) < kSettledNs) return {};
  QByteArray state;
  for (const std::int64_t field : {std::int64_t(info.st_dev), std::int64_t(info.st_ino), std::int64_t(info.st_size),
                                   nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)}) {
    // Raw bytes, meant only for comparison within the process. Five fields of 8 bytes make 40,
    // which cannot be mistaken for "none".
    state.append(reinterpret_cast<const char*>(&field), sizeof field);
  }
  return state;
}

AssetFingerprintBatch::AssetFingerprintBatch(const std::function<std::int64_t()>& nowNanoseconds)
    : m_nowNs(nowNanoseconds ? nowNanoseconds() : QDateTime::currentMSecsSinceEpoch() * 1'000'000) {}

std::optional<QString> AssetFingerprintBatch::of(const QUrl& url) {
  const QString path = QDir::cleanPath(url.toLocalFile());
  if (path.isEmpty()) return std::nullopt;
  // A remembered "nothing" is returned as well, so one batch never contradicts itself when a file
  // appears or changes midway.
  if (const auto given = m_given.constFind(path); given != m_given.constEnd()) return *given;
  return *m_given.insert(path, lookAt(path));
}

std::optional<QString> AssetFingerprintBatch::lookAt(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // For "/a.png" the slash is at 0, and the folder is the root and not an empty name.
  const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
  auto folderFound = m_folders.constFind(folder);
  // Read before the file is looked at: if the file appears in between, the recorded state is older
  // than that change, and a later batch sees a different folder and looks again.
  if (folderFound == m_folders.constEnd()) folderFound = m_folders.insert(folder, settledDiskState(folder, m_nowNs));
  const QByteArray folderState = *folderFound;

  // Copied out so that the lock is not held during the disk access below.
  std::optional<RememberedFingerprint> earlier;
  {
    const std::lock_guard lock(rememberedMutex());
    const auto found = rememberedFingerprints().constFind(path);
    if (found != rememberedFingerprints().constEnd()) earlier = *found;
  }
  // Not there, and nothing has come or gone in its folder since.
  if (earlier && !earlier->missingFolderState.isEmpty() && earlier->missingFolderState == folderState) {
    return std::nullopt;
  }

  ++filesLookedAtCount;
  struct stat info {};
  RememberedFingerprint found;
  std::optional<QString> result;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    found.missingFolderState = folderState;
  } else {
    found.size = std::int64_t(info.st_size);
    found.modifiedNanoseconds = nanoseconds(info.st_mtim);
    // An empty missingFolderState marks a record of a file that was there; only such a record has
    // a fingerprint to reuse.
    const bool same = earlier && earlier->missingFolderState.isEmpty() && earlier->size == found.size &&
                      earlier->modifiedNanoseconds == found.modifiedNanoseconds;
    found.fingerprint = same ? earlier->fingerprint : fingerprintOf(path, info);
    result = found.fingerprint;
  }
  const std::lock_guard lock(rememberedMutex());
  QHash<QString, RememberedFingerprint>& files = rememberedFingerprints();
  if (!result && found.missingFolderState.isEmpty()) {
    // A folder that cannot be trusted to show a change leaves nothing to go by next time.
    files.remove(path);
  } else {
    // Replacing a known path does not make the table larger, so only a new path can empty it.
    if (files.size() >= kMostRemembered && !files.contains(path)) files.clear();
    files.insert(path, std::move(found));
  }
  return result;
}

// Batches already under way keep the answers they have given.
void AssetFingerprintBatch::forgetRemembered() {
  const std::lock_guard lock(rememberedMutex());
  rememberedFingerprints().clear();
}

std::int64_t AssetFingerprintBatch::filesLookedAt() { return filesLookedAtCount.load(); }

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  // In whole nanoseconds, so that two writes within the same second can still be told apart.
  identity.modifiedNanoseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

// Uses the same four fields as the comparison, so equal identities have equal hashes; a field
// added to one belongs in the other.
std::size_t qHash(const FileIdentity& identity, std::size_t seed) {
  return qHashMulti(seed, identity.device, identity.inode, identity.size, identity.modifiedNanoseconds);
}

}  // namespace vorn
