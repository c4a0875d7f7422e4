#include "storage/HistoryJournal.h"

#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"

#include <QDir>
#include <QFile>

namespace vorn {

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
  return journal;
}

void HistoryJournal::toJson(JsonObjectWriter& writer) const {
  writer.put("undo", undo);
  writer.put("redo", redo);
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

void HistoryJournal::write(const HistoryJournal& journal, const QString& bundlePath) {
  const QString name = QString::fromLatin1(kFileName);
  AtomicFile::write(bundlePath, name, BundleFiles::temporaryName(name), encodeJsonText(journal, /*indented=*/false));
}

}  // namespace vorn
