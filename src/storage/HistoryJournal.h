#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// One step of the undo history as the journal keeps it: the snapshot bytes (see HistorySnapshotCodec)
// travel as Base64 text.
struct HistoryEntry {
  QString label;
  QByteArray snapshotData;
  QDateTime timestamp;
  std::optional<QString> section;

  static HistoryEntry fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// "history.journal" inside a project bundle: the undo and redo stacks, oldest first, so undo survives
// closing the project. Unreadable journals read as empty; they are never repaired, only replaced by the
// next write. The journal names the project it belongs to, since a bundle's files can be copied into
// another bundle, and undoing into another project's snapshot would replace this project with it.
struct HistoryJournal {
  static constexpr const char* kFileName = "history.journal";

  QList<HistoryEntry> undo;
  QList<HistoryEntry> redo;
  // Absent in journals written before it was kept.
  std::optional<QUuid> projectID = std::nullopt;

  static HistoryJournal fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  // Two empty lists when the file is missing or undecodable in any part.
  static HistoryJournal read(const QString& bundlePath);
  // The journal as far as undo can use it for the bundle's project: empty when there is no readable
  // document or the journal names another project; otherwise, of each list, the newest `keepNewest`
  // entries whose snapshot decodes to a project with the document's id (the others are dropped).
  static HistoryJournal readUsable(const QString& bundlePath, qsizetype keepNewest);
  // Replaces the file atomically; throws FileError.
  static void write(const HistoryJournal& journal, const QString& bundlePath);
  // The same for entries made one at a time as they are written, so a long history never holds the bytes
  // of every step at once: `entry(redo, i)` gives the i-th entry of the undo or the redo list, or nothing
  // to leave it out.
  using EntrySource = std::function<std::optional<HistoryEntry>(bool redo, qsizetype index)>;
  static void write(qsizetype undoCount, qsizetype redoCount, const std::optional<QUuid>& projectID,
                    const EntrySource& entry, const QString& bundlePath);
};

}  // namespace vorn
