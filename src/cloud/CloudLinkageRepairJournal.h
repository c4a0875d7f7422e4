#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace vorn {

// One move to the cloud that may still need its linkage repaired.
struct CloudLinkageRepairEntry {
  QUuid projectID;
  // A file-system path, not percent-encoded.
  QString bundlePath;
  // The project's name when the move started; only for messages.
  QString name;
  QDateTime recordedAt;

  static CloudLinkageRepairEntry fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  friend bool operator==(const CloudLinkageRepairEntry&, const CloudLinkageRepairEntry&) = default;
};

// What one reconciliation pass did with each record, in the order the records were handled.
struct CloudLinkageReconciliation {
  QList<QUuid> adopted;
  QList<QUuid> reclaimed;
  QList<QUuid> discarded;
  QList<QUuid> deferred;
  friend bool operator==(const CloudLinkageReconciliation&, const CloudLinkageReconciliation&) = default;
};

// The journal of moves to the cloud that were started and not yet seen through: a move records itself before its
// first server call and removes its record when it has written the bundle's linkage, so a move cut short
// (failed push, quit, crash) leaves a record that the next reconciliation after sign-in settles. A JSON array
// in one file, pretty-printed with sorted keys and replaced atomically; one process-wide lock serialises every
// read-modify-write of any journal file. Any thread; never throws. A journal without a file (the default value)
// records nothing and reads empty.
class CloudLinkageRepairJournal {
 public:
  static constexpr const char* kFileName = "cloud-linkage-repair.json";

  CloudLinkageRepairJournal() = default;
  explicit CloudLinkageRepairJournal(QString filePath) : m_filePath(std::move(filePath)) {}

  // The application's journal, at defaultFilePath().
  static const CloudLinkageRepairJournal& shared();
  // "Vorn Studio/cloud-linkage-repair.json" in the data home, beside the projects library; in the temporary
  // folder when the data home cannot be made.
  static QString defaultFilePath();

  const QString& filePath() const { return m_filePath; }

  // Empty when the file is missing or does not decode as a whole.
  QList<CloudLinkageRepairEntry> entries() const;
  // Replaces any record of the project with a new one at the end. A file that does not decode is kept beside
  // the journal under a new name first, so the records it may still hold are not lost without a trace.
  void record(const QUuid& projectID, const QUrl& bundleURL, const QString& name) const;
  // Rewrites the file only when the project had a record.
  void remove(const QUuid& projectID) const;
  // Replaces the file's content; a failure is logged and the file keeps its previous content.
  void write(const QList<CloudLinkageRepairEntry>& entries) const;

 private:
  enum class ReadOutcome { missing, decoded, undecodable };
  QList<CloudLinkageRepairEntry> readLocked(ReadOutcome* outcome) const;
  void writeLocked(const QList<CloudLinkageRepairEntry>& entries) const;
  void setAsideUndecodableLocked() const;

  QString m_filePath;
};

}  // namespace vorn
