/*
 * Keeps the journal as one JSON array and changes it by reading the whole list, editing it in
 * memory and writing the whole list back. The public methods that touch the file take the
 * process-wide lock and then call the `Locked` helpers, which must not take it again because
 * std::mutex is not recursive. Read failures turn into an empty list and write failures into a log
 * line, so callers get no exception from file trouble.
 */
#include "cloud/CloudLinkageRepairJournal.h"

#include "backend/VornError.h"
#include "platform/Logging.h"
#include "storage/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <mutex>

namespace vorn {

namespace {

// Shared by every journal value: two values over one file must not interleave their read-modify-writes.
std::mutex& journalLock() {
  // Created on first use, which C++ makes thread-safe, so it is ready even for a journal used
  // during static initialisation.
  static std::mutex lock;
  return lock;
}

// One fixed name is enough because writes run under journalLock(), so two of them never use the
// temporary file at once.
constexpr char kTempName[] = ".cloud-linkage-repair.json.tmp";

}  // namespace

CloudLinkageRepairEntry CloudLinkageRepairEntry::fromJson(const JsonObjectReader& reader) {
  CloudLinkageRepairEntry entry;
  entry.projectID = reader.get<QUuid>("projectID");
  entry.bundlePath = reader.get<QString>("bundlePath");
  entry.name = reader.get<QString>("name");
  entry.recordedAt = reader.get<QDateTime>("recordedAt");
  return entry;
}

// The keys must stay the same as those fromJson() reads, or journals already on disk stop
// decoding.
void CloudLinkageRepairEntry::toJson(JsonObjectWriter& writer) const {
  writer.put("bundlePath", bundlePath);
  writer.put("name", name);
  writer.put("projectID", projectID);
  writer.put("recordedAt", recordedAt);
}

const CloudLinkageRepairJournal& CloudLinkageRepairJournal::shared() {
  // The path is worked out once, on the first call, and kept for the life of the process.
  static const CloudLinkageRepairJournal journal(defaultFilePath());
  return journal;
}

QString CloudLinkageRepairJournal::defaultFilePath() {
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // The empty path is ruled out first because QDir would take it for the current directory. Only
  // the data home is created here; the folder inside it is made by writeLocked().
  if (!dataHome.isEmpty() && QDir().mkpath(dataHome)) {
    return QDir(dataHome).filePath(QStringLiteral("Vorn Studio/") + QLatin1String(kFileName));
  }
  logNonFatal(logSync(), QStringLiteral("Could not resolve Application Support for the cloud linkage journal"),
              QStringLiteral("no writable data folder"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("Vorn Studio/") + QLatin1String(kFileName));
}

// The caller holds journalLock(). A missing file and an unreadable one both give an empty list, so
// `outcome`, which may be null, is the only way to tell them apart.
QList<CloudLinkageRepairEntry> CloudLinkageRepairJournal::readLocked(ReadOutcome* outcome) const {
  QFile file(m_filePath);
  if (m_filePath.isEmpty() || !file.exists()) {
    if (outcome) *outcome = ReadOutcome::missing;
    return {};
  }
  try {
    // Joins the decoding failures in the catch below: a file that exists but cannot be opened
    // counts as undecodable, not as missing.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
    QList<CloudLinkageRepairEntry> entries = decodeJsonText<QList<CloudLinkageRepairEntry>>(file.readAll());
    if (outcome) *outcome = ReadOutcome::decoded;
    return entries;
  } catch (...) {
    if (outcome) *outcome = ReadOutcome::undecodable;
    return {};
  }
}

QList<CloudLinkageRepairEntry> CloudLinkageRepairJournal::entries() const {
  const std::lock_guard guard(journalLock());
  return readLocked(nullptr);
}

void CloudLinkageRepairJournal::setAsideUndecodableLocked() const {
  const QString kept = m_filePath + QStringLiteral(".unreadable-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString target = kept;
  // Two files set aside within the same second would share a name, so the later ones get a number:
  // X, then X-2, then X-3.
  for (int suffix = 2; QFileInfo::exists(target); ++suffix) target = kept + QLatin1Char('-') + QString::number(suffix);
  if (QFile::rename(m_filePath, target)) {
    qCWarning(logSync).noquote() << QStringLiteral(
                                        "The cloud linkage repair journal could not be read; kept it as %1 before "
                                        "recording a new move")
                                        .arg(target);
  } else {
    logNonFatal(logSync(), QStringLiteral("Could not keep the unreadable cloud linkage repair journal"),
                QStringLiteral("rename to %1 failed").arg(target));
  }
}

void CloudLinkageRepairJournal::record(const QUuid& projectID, const QUrl& bundleURL, const QString& name) const {
  if (m_filePath.isEmpty()) return;
  const std::lock_guard guard(journalLock());
  ReadOutcome outcome = ReadOutcome::missing;
  QList<CloudLinkageRepairEntry> entries = readLocked(&outcome);
  if (outcome == ReadOutcome::undecodable) setAsideUndecodableLocked();
  // Keeps one record per project, the newest last: with [A, B] on file, recording A again gives
  // [B, A].
  entries.removeIf([&](const CloudLinkageRepairEntry& entry) { return entry.projectID == projectID; });
  // Cut to whole seconds, in UTC.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
  entries.append({projectID, bundleURL.toLocalFile(), name, now});
  writeLocked(entries);
}

void CloudLinkageRepairJournal::remove(const QUuid& projectID) const {
  if (m_filePath.isEmpty()) return;
  const std::lock_guard guard(journalLock());
  QList<CloudLinkageRepairEntry> entries = readLocked(nullptr);
  // An unreadable file reads as empty, so nothing matches and the file is left untouched for
  // record() to set aside.
  if (entries.removeIf([&](const CloudLinkageRepairEntry& entry) { return entry.projectID == projectID; }) == 0) return;
  writeLocked(entries);
}

void CloudLinkageRepairJournal::write(const QList<CloudLinkageRepairEntry>& entries) const {
  if (m_filePath.isEmpty()) return;
  const std::lock_guard guard(journalLock());
  writeLocked(entries);
}

void CloudLinkageRepairJournal::writeLocked(const QList<CloudLinkageRepairEntry>& entries) const {
  const QFileInfo info(m_filePath);
  try {
    // Made before each write, since the journal's folder may not exist yet on the first one.
    AtomicFile::createFolders(info.absolutePath());
    AtomicFile::write(info.absolutePath(), info.fileName(), QLatin1String(kTempName), encodeJsonText(entries));
  } catch (...) {
    // Logged and not passed on, so a move or a reconciliation carries on when its record cannot be
    // saved.
    logNonFatal(logSync(), QStringLiteral("Could not write the cloud linkage repair journal"),
                describeError(std::current_exception()));
  }
}

}  // namespace vorn
