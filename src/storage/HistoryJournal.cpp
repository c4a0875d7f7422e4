#include "storage/HistoryJournal.h"

#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"
#include "storage/HistorySnapshotCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorn {

namespace {

// The id of the bundle's document, read without decoding the rest of it.
std::optional<QUuid> documentID(const QString& bundlePath) {
  QByteArray bytes;
  try {
    bytes = BundleFiles::readDocument(bundlePath);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const QUuid id(QJsonDocument::fromJson(bytes).object().value(QStringLiteral("id")).toString());
  if (id.isNull()) return std::nullopt;
  return id;
}

// The newest `keepNewest` entries, in order, whose snapshot is a project of that id.
QList<HistoryEntry> usableEntries(const QList<HistoryEntry>& entries, const QUuid& projectID, qsizetype keepNewest) {
  QList<HistoryEntry> kept;
  for (qsizetype i = entries.size() - 1; i >= 0 && kept.size() < keepNewest; --i) {
    const std::optional<Project> snapshot = HistorySnapshotCodec::decodeData(entries[i].snapshotData);
    if (snapshot && snapshot->id == projectID) kept.prepend(entries[i]);
  }
  return kept;
}

}  // namespace

HistoryEntry HistoryEntry::fromJson(const JsonObjectReader& reader) {
  HistoryEntry entry;
  entry.label = reader.get<QString>("label");
  const JsonReader data = reader.at("snapshotData");
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(data.readString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) data.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Invalid Base64 data."));
  entry.snapshotData = *decoded;
  entry.timestamp = reader.get<QDateTime>("timestamp");
  entry.section = reader.getOptional<QString>("section");
  return entry;
}

void HistoryEntry::toJson(JsonObjectWriter& writer) const {
  writer.put("label", label);
  writer.put("snapshotData", QString::fromLatin1(snapshotData.toBase64()));
  writer.put("timestamp", timestamp);
  writer.putIfPresent("section", section);
}

HistoryJournal HistoryJournal::fromJson(const JsonObjectReader& reader) {
  HistoryJournal journal;
  journal.undo = reader.getList<HistoryEntry>("undo");
  journal.redo = reader.getList<HistoryEntry>("redo");
  journal.projectID = reader.getOptional<QUuid>("projectID");
  return journal;
}

void HistoryJournal::toJson(JsonObjectWriter& writer) const {
  writer.put("undo", undo);
  writer.put("redo", redo);
  writer.putIfPresent("projectID", projectID);
}

HistoryJournal HistoryJournal::read(const QString& bundlePath) {
  QFile file(BundleFiles::filePath(bundlePath, kFileName));
  if (!file.open(QIODevice::ReadOnly)) return {};
  try {
    return decodeJsonText<HistoryJournal>(file.readAll());
  } catch (const std::exception&) {
    return {};
  }
}

HistoryJournal HistoryJournal::readUsable(const QString& bundlePath, qsizetype keepNewest) {
  const std::optional<QUuid> id = documentID(bundlePath);
  if (!id) return {};
  const HistoryJournal journal = read(bundlePath);
  if (journal.projectID && *journal.projectID != *id) return {};
  return HistoryJournal{usableEntries(journal.undo, *id, keepNewest), usableEntries(journal.redo, *id, keepNewest), id};
}

void HistoryJournal::write(const HistoryJournal& journal, const QString& bundlePath) {
  write(journal.undo.size(), journal.redo.size(), journal.projectID,
        [&journal](bool redo, qsizetype index) { return std::optional((redo ? journal.redo : journal.undo)[index]); },
        bundlePath);
}

void HistoryJournal::write(qsizetype undoCount, qsizetype redoCount, const std::optional<QUuid>& projectID,
                           const EntrySource& entry, const QString& bundlePath) {
  // The journal without entries, its members in sorted order, so the lists are its last members; each
  // entry is then written into its list as it is made.
  QByteArray text = encodeJsonText(HistoryJournal{{}, {}, projectID}, /*indented=*/false);
  const QByteArray emptyLists = R"("redo":[],"undo":[]})";
  if (!text.endsWith(emptyLists)) {
    throw JsonEncodingError(JsonCodingError::Kind::invalidValue, JsonPath(),
                            QStringLiteral("The journal's lists are not its last members."));
  }
  text.chop(emptyLists.size());
  const auto appendList = [&text, &entry](const char* key, bool redo, qsizetype count) {
    text += '"';
    text += key;
    text += "\":[";
    bool first = true;
    for (qsizetype i = 0; i < count; ++i) {
      const std::optional<HistoryEntry> made = entry(redo, i);
      if (!made) continue;
      if (!first) text += ',';
      first = false;
      text += encodeJsonText(*made, /*indented=*/false);
    }
    text += ']';
  };
  appendList("redo", true, redoCount);
  text += ',';
  appendList("undo", false, undoCount);
  text += '}';
  const QString name = QString::fromLatin1(kFileName);
  AtomicFile::write(bundlePath, name, BundleFiles::temporaryName(name), text);
}

}  // namespace vorn
