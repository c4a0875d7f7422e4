#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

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
// next write.
struct HistoryJournal {
  static constexpr const char* kFileName = "history.journal";

  QList<HistoryEntry> undo;
  QList<HistoryEntry> redo;

  static HistoryJournal fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  // Two empty lists when the file is missing or undecodable in any part.
  static HistoryJournal read(const QString& bundlePath);
  // Replaces the file atomically; throws FileError.
  static void write(const HistoryJournal& journal, const QString& bundlePath);
};

}  // namespace vorn
