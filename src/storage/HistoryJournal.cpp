#include "storage/HistoryJournal.h"

#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"
#include "storage/StorageError.h"
#include "storage/TopLevelJsonMembers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>

#include <unistd.h>

namespace vorn {

namespace {

// The journal of blocks begins with these bytes; an older journal is JSON text and begins with "{".
constexpr char kJournalMagic[8] = {'V', 'H', 'J', 'B', '1', '\r', '\n', '\0'};
// Each record: its payload's length (32 bits), its kind (8 bits), the payload, and a CRC-32 of the kind and
// the payload.
enum class JournalRecord : quint8 { block = 1, step = 2, stacks = 3 };
constexpr qint64 kRecordHead = 4 + 1;
constexpr qint64 kRecordTail = 4;
// No record a writer makes comes near this; a longer one is damage and ends the journal.
constexpr qint64 kMaxRecordBytes = qint64(64) << 20;
// A block record's payload before the compressed bytes: packing (0 LZ4, 1 zstd), plain size, hash, check.
constexpr qint64 kBlockFields = 1 + 4 + 8 + 8;
constexpr quint8 kPackedLz4 = 0;
constexpr quint8 kPackedZstd = 1;

const std::array<quint32, 256>& crcTable() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> values{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      values[n] = c;
    }
    return values;
  }();
  return table;
}

quint32 crcOf(const char* data, qint64 size, quint32 running = 0) {
  const std::array<quint32, 256>& table = crcTable();
  quint32 c = running ^ 0xFFFFFFFFu;
  for (qint64 i = 0; i < size; ++i) c = table[(c ^ static_cast<quint8>(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Little-endian fields of a payload being made.
class FieldWriter {
 public:
  void u8(quint8 value) { m_bytes.append(static_cast<char>(value)); }
  void u32(quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    m_bytes.append(raw, 4);
  }
  void u64(quint64 value) {
    char raw[8];
    qToLittleEndian(value, raw);
    m_bytes.append(raw, 8);
  }
  void text(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    u32(static_cast<quint32>(utf8.size()));
    m_bytes.append(utf8);
  }
  QByteArray& bytes() { return m_bytes; }

 private:
  QByteArray m_bytes;
};

// Fields read back from a payload; any read past its end marks the reader failed.
class FieldReader {
 public:
  explicit FieldReader(const QByteArray& bytes) : m_bytes(bytes) {}
  bool failed() const { return m_failed; }
  qint64 left() const { return m_bytes.size() - m_at; }
  const char* take(qint64 size) {
    if (m_failed || size < 0 || size > left()) {
      m_failed = true;
      return nullptr;
    }
    const char* at = m_bytes.constData() + m_at;
    m_at += size;
    return at;
  }
  quint8 u8() {
    const char* at = take(1);
    return at ? static_cast<quint8>(*at) : 0;
  }
  quint32 u32() {
    const char* at = take(4);
    return at ? qFromLittleEndian<quint32>(at) : 0;
  }
  quint64 u64() {
    const char* at = take(8);
    return at ? qFromLittleEndian<quint64>(at) : 0;
  }
  QString text() {
    const quint32 size = u32();
    const char* at = take(size);
    return at ? QString::fromUtf8(at, size) : QString();
  }

 private:
  const QByteArray& m_bytes;
  qint64 m_at = 0;
  bool m_failed = false;
};

// The bytes of records as a list of pieces, the compressed blocks among them shared with the history
// rather than copied, so a write holds little beyond what the history already holds.
class RecordPieces {
 public:
  void add(JournalRecord kind, QByteArray fields, const QByteArray& tail = QByteArray()) {
    const qint64 payload = fields.size() + tail.size();
    QByteArray head(kRecordHead, Qt::Uninitialized);
    qToLittleEndian<quint32>(static_cast<quint32>(payload), head.data());
    head[4] = static_cast<char>(kind);
    quint32 crc = crcOf(head.constData() + 4, 1);
    crc = crcOf(fields.constData(), fields.size(), crc);
    crc = crcOf(tail.constData(), tail.size(), crc);
    head += fields;
    m_pieces.push_back(std::move(head));
    if (!tail.isEmpty()) m_pieces.push_back(tail);
    QByteArray check(kRecordTail, Qt::Uninitialized);
    qToLittleEndian<quint32>(crc, check.data());
    m_pieces.push_back(std::move(check));
    m_size += kRecordHead + payload + kRecordTail;
  }
  void addRaw(QByteArray bytes) {
    m_size += bytes.size();
    m_pieces.push_back(std::move(bytes));
  }
  qint64 size() const { return m_size; }
  const std::deque<QByteArray>& pieces() const { return m_pieces; }

 private:
  std::deque<QByteArray> m_pieces;
  qint64 m_size = 0;
};

// The record of a block as a journal holds it at `offset`, read back whole and checked: its length, kind, check
// and the text it names must be those asked for. Nothing when they are not, or the file cannot be read.
std::optional<QByteArray> blockRecordAt(QFile& file, qint64 offset, qint64 bytes, quint64 hash, quint64 check,
                                        qint32 plainSize) {
  if (bytes < kRecordHead + kBlockFields + kRecordTail || !file.seek(offset)) return std::nullopt;
  QByteArray record = file.read(bytes);
  if (record.size() != bytes) return std::nullopt;
  const char* at = record.constData();
  const qint64 payload = bytes - kRecordHead - kRecordTail;
  if (qFromLittleEndian<quint32>(at) != payload || static_cast<quint8>(at[4]) != quint8(JournalRecord::block) ||
      crcOf(at + 4, 1 + payload) != qFromLittleEndian<quint32>(at + kRecordHead + payload)) {
    return std::nullopt;
  }
  const char* fields = at + kRecordHead;
  if (qFromLittleEndian<quint32>(fields + 1) != static_cast<quint32>(plainSize) ||
      qFromLittleEndian<quint64>(fields + 5) != hash || qFromLittleEndian<quint64>(fields + 13) != check) {
    return std::nullopt;
  }
  return record;
}

// The id of the bundle's document, read without decoding the rest of it.
std::optional<QUuid> documentID(const QString& bundlePath) {
  QByteArray bytes;
  try {
    bytes = BundleFiles::readDocument(bundlePath);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The member is found by skimming the top level: decoding a document of tens of megabytes into a JSON tree
  // only to read one string would cost several times its size in memory at every open. A text the skim
  // cannot follow, or that names the member more than once, is decoded whole as before.
  QUuid id;
  const std::optional<QList<TopLevelJsonMembers::Member>> members = TopLevelJsonMembers::skim(bytes);
  const auto named = [](const TopLevelJsonMembers::Member& member) { return member.name == QByteArrayView("id"); };
  if (members && std::count_if(members->begin(), members->end(), named) == 1) {
    const TopLevelJsonMembers::Member& member = *std::find_if(members->begin(), members->end(), named);
    const QByteArray value = "[" + bytes.mid(member.valueStart, member.valueEnd - member.valueStart) + "]";
    id = QUuid(QJsonDocument::fromJson(value).array().at(0).toString());
  } else {
    id = QUuid(QJsonDocument::fromJson(bytes).object().value(QStringLiteral("id")).toString());
  }
  if (id.isNull()) return std::nullopt;
  return id;
}

// The newest `keepNewest` entries, in order, whose snapshot is a project of that id.
QList<HistoryEntry> usableEntries(const QList<HistoryEntry>& entries, const QUuid& projectID, qsizetype keepNewest) {
  QList<HistoryEntry> kept;
  for (qsizetype i = entries.size() - 1; i >= 0 && kept.size() < keepNewest; --i) {
    const std::optional<Project> snapshot = entries[i].decode();
    if (snapshot && snapshot->id == projectID) kept.prepend(entries[i]);
  }
  return kept;
}

// Exactly `size` bytes from the file, or nothing at its end.
std::optional<QByteArray> readExactly(QFile& file, qint64 size) {
  if (size > file.size() - file.pos()) return std::nullopt;
  QByteArray bytes(size, Qt::Uninitialized);
  if (file.read(bytes.data(), size) != size) return std::nullopt;
  return bytes;
}

// Journals written before block keys came from the text alone hold the keys of the process that wrote them, which no
// later session makes: their blocks are known by their text again, in memory (the file stays as it is), so a step
// made now takes them instead of writing them to the journal once more. A block at either end tells such a journal,
// whichever code wrote to it first or last.
void keyBlocksByText(std::vector<HistorySnapshotCodec::Block>& blocks, HistoryJournalIndex& index,
                     HistoryJournal& journal) {
  const auto keyedByOtherText = [](const HistorySnapshotCodec::Block& block) {
    HistorySnapshotCodec::Block keyed = block;
    return HistorySnapshotCodec::keyedByText(keyed) && (keyed.hash != block.hash || keyed.check != block.check);
  };
  if (blocks.empty() || (!keyedByOtherText(blocks.front()) && !keyedByOtherText(blocks.back()))) return;
  index.blockIDs.clear();
  for (std::size_t id = 0; id < blocks.size(); ++id) {
    HistorySnapshotCodec::keyedByText(blocks[id]);
    index.blockIDs.insert({blocks[id].hash, blocks[id].check, blocks[id].plainSize}, static_cast<quint32>(id));
  }
  for (QList<HistoryEntry>* list : {&journal.undo, &journal.redo}) {
    for (HistoryEntry& entry : *list) {
      if (!entry.blocks || !entry.storedStep) continue;
      const std::vector<quint32>& ids = index.stepBlocks[*entry.storedStep];
      for (std::size_t i = 0; i < ids.size(); ++i) entry.blocks->blocks[static_cast<qsizetype>(i)] = blocks[ids[i]];
    }
  }
}

// The journal of blocks: the stacks of its last whole stacks record. Reading stops at the first record that
// is cut short, fails its check, or names what no record before it made: that is where a write was cut off.
HistoryJournal readBlockJournal(QFile& file) {
  struct StoredEntry {
    QString label;
    QDateTime timestamp;
    std::optional<QString> section;
    HistorySnapshotCodec::Blocks blocks;
  };
  std::vector<HistorySnapshotCodec::Block> blocks;
  std::vector<StoredEntry> steps;
  HistoryJournal journal;
  auto index = std::make_shared<HistoryJournalIndex>();
  index->end = file.pos();
  for (;;) {
    const qint64 recordAt = file.pos();
    const std::optional<QByteArray> head = readExactly(file, kRecordHead);
    if (!head) break;
    const qint64 length = qFromLittleEndian<quint32>(head->constData());
    if (length > kMaxRecordBytes) break;
    const std::optional<QByteArray> payload = readExactly(file, length + kRecordTail);
    if (!payload) break;
    const quint32 crc = crcOf(payload->constData(), length, crcOf(head->constData() + 4, 1));
    if (crc != qFromLittleEndian<quint32>(payload->constData() + length)) break;
    const QByteArray fields = QByteArray::fromRawData(payload->constData(), length);
    FieldReader reader(fields);
    const auto kind = static_cast<JournalRecord>(static_cast<quint8>((*head)[4]));
    if (kind == JournalRecord::block) {
      HistorySnapshotCodec::Block block;
      const quint8 packing = reader.u8();
      const quint32 plainSize = reader.u32();
      block.hash = reader.u64();
      block.check = reader.u64();
      block.zstd = packing == kPackedZstd;
      const qint64 packedSize = reader.left();
      // Sizes are checked before anything is made: an LZ4 block cannot expand beyond its ratio, and no block
      // beyond a record's length (zstd reads back only as much as it says, at undo).
      if (reader.failed() || (packing != kPackedLz4 && packing != kPackedZstd) ||
          (packing == kPackedLz4 &&
           plainSize > static_cast<quint64>(packedSize) * HistorySnapshotCodec::kMaxExpansionRatio) ||
          plainSize > static_cast<quint64>(kMaxRecordBytes)) {
        break;
      }
      block.plainSize = static_cast<qint32>(plainSize);
      block.packed = payload->mid(kBlockFields, packedSize);
      index->blockIDs.insert({block.hash, block.check, block.plainSize}, static_cast<quint32>(blocks.size()));
      index->blockBytes.push_back(kRecordHead + length + kRecordTail);
      index->blockOffsets.push_back(recordAt);
      blocks.push_back(std::move(block));
    } else if (kind == JournalRecord::step) {
      StoredEntry entry;
      entry.label = reader.text();
      entry.timestamp = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(reader.u64()), Qt::UTC);
      if (reader.u8() != 0) entry.section = reader.text();
      const quint64 plainSize = reader.u64();
      const quint32 count = reader.u32();
      if (reader.failed() || count > reader.left() / 4 || plainSize > quint64(HistorySnapshotCodec::kMaxExpandedBytes)) {
        break;
      }
      qint64 total = 0;
      bool known = true;
      std::vector<quint32> ids;
      for (quint32 i = 0; i < count && known; ++i) {
        const quint32 id = reader.u32();
        known = id < blocks.size();
        if (!known) break;
        entry.blocks.blocks.append(blocks[id]);
        ids.push_back(id);
        total += blocks[id].plainSize;
      }
      if (!known || reader.failed() || total != static_cast<qint64>(plainSize)) break;
      entry.blocks.plainSize = total;
      steps.push_back(std::move(entry));
      index->stepBlocks.push_back(std::move(ids));
      index->stepBytes.push_back(kRecordHead + length + kRecordTail);
    } else if (kind == JournalRecord::stacks) {
      HistoryJournal stacks;
      if (reader.u8() != 0) {
        const char* raw = reader.take(16);
        if (raw) stacks.projectID = QUuid::fromRfc4122(QByteArrayView(raw, 16));
      }
      bool known = !reader.failed();
      for (QList<HistoryEntry>* list : {&stacks.undo, &stacks.redo}) {
        const quint32 count = reader.u32();
        if (reader.failed() || count > reader.left() / 4) known = false;
        for (quint32 i = 0; i < count && known; ++i) {
          const quint32 id = reader.u32();
          known = id < steps.size();
          if (!known) break;
          const StoredEntry& step = steps[id];
          list->append(HistoryEntry{step.label, QByteArray(), step.timestamp, step.section, step.blocks, id});
        }
        if (!known) break;
      }
      if (!known || reader.failed()) break;
      journal = std::move(stacks);
    } else {
      break;
    }
    index->end = file.pos();
  }
  keyBlocksByText(blocks, *index, journal);
  index->blocks = QList<HistorySnapshotCodec::Block>(std::make_move_iterator(blocks.begin()),
                                                     std::make_move_iterator(blocks.end()));
  journal.index = std::move(index);
  return journal;
}

}  // namespace

std::optional<Project> HistoryEntry::decode() const {
  if (blocks) return HistorySnapshotCodec::decodeBlocks(*blocks);
  return HistorySnapshotCodec::decodeData(snapshotData);
}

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
  if (BundleFiles::openFile(file, BundleFiles::kMaxJournalBytes) != BundleFiles::FileRead::read) return {};
  const QByteArray magic = file.peek(sizeof kJournalMagic);
  if (magic == QByteArray(kJournalMagic, sizeof kJournalMagic)) {
    file.skip(sizeof kJournalMagic);
    return readBlockJournal(file);
  }
  // As long as it was when opened (within the bound): a QFile read makes room for as much as it is asked for.
  try {
    return decodeJsonText<HistoryJournal>(file.read(file.size()));
  } catch (const std::exception&) {
    return {};
  }
}

HistoryJournal HistoryJournal::readUsable(const QString& bundlePath, qsizetype keepNewest) {
  const std::optional<QUuid> id = documentID(bundlePath);
  if (!id) return {};
  return usable(read(bundlePath), *id, keepNewest);
}

HistoryJournal HistoryJournal::usable(HistoryJournal journal, const QUuid& id, qsizetype keepNewest) {
  if (id.isNull()) return {};
  if (journal.projectID && *journal.projectID != id) return {};
  if (journal.projectID) {
    // A journal that names this project holds its steps: each is decoded when it is undone, not here,
    // where decoding every step of a large project would keep undo away for minutes.
    const auto newest = [keepNewest](QList<HistoryEntry>& entries) {
      if (entries.size() > keepNewest) entries.remove(0, entries.size() - std::max<qsizetype>(keepNewest, 0));
    };
    newest(journal.undo);
    newest(journal.redo);
    return journal;
  }
  return HistoryJournal{usableEntries(journal.undo, id, keepNewest), usableEntries(journal.redo, id, keepNewest), id,
                        journal.index};
}

void HistoryJournal::write(const HistoryJournal& journal, const QString& bundlePath) {
  const auto stepsOf = [](const QList<HistoryEntry>& entries) {
    QList<HistoryJournalWriter::Step> steps;
    for (const HistoryEntry& entry : entries) {
      steps.append({QUuid::createUuid(), entry.label, entry.timestamp, entry.section, [&entry]() {
                      return entry.blocks ? entry.blocks : HistorySnapshotCodec::blocksOfData(entry.snapshotData);
                    }});
    }
    return steps;
  };
  HistoryJournalWriter writer;
  writer.write(bundlePath, stepsOf(journal.undo), stepsOf(journal.redo), journal.projectID, {}, /*budget=*/0);
}

HistoryJournalWriter::~HistoryJournalWriter() {
  const std::lock_guard lock(m_mutex);
  dropRewrite();
}

qint64 HistoryJournalWriter::fileSize() const {
  const std::lock_guard lock(m_mutex);
  return m_file.end;
}

bool HistoryJournalWriter::rewriting() const {
  const std::lock_guard lock(m_mutex);
  return !m_rewrite.path.isEmpty();
}

void HistoryJournalWriter::adopt(const QString& bundlePath, const HistoryJournalIndex& index,
                                 const QList<std::pair<QUuid, quint32>>& steps) {
  const std::lock_guard lock(m_mutex);
  if (!m_bundlePath.isEmpty() || index.end <= 0) return;
  m_bundlePath = bundlePath;
  m_file = FileState{};
  m_file.path = BundleFiles::filePath(bundlePath, HistoryJournal::kFileName);
  m_file.end = index.end;
  m_file.blockIDs = index.blockIDs;
  m_file.blockBytes = index.blockBytes;
  m_file.blockOffsets = index.blockOffsets;
  // Offsets not known are never copied from.
  m_file.blockOffsets.resize(m_file.blockBytes.size(), -1);
  for (const auto& [key, id] : steps) {
    if (id >= index.stepBlocks.size()) continue;
    m_file.steps.insert(key, StoredStep{id, index.stepBlocks[id], index.stepBytes[id]});
  }
  m_file.nextStep = static_cast<quint32>(index.stepBlocks.size());
}

void HistoryJournalWriter::forget() {
  dropRewrite();
  m_bundlePath.clear();
  m_file = FileState{};
}

void HistoryJournalWriter::dropRewrite() {
  if (!m_rewrite.path.isEmpty()) QFile::remove(m_rewrite.path);
  m_rewrite = FileState{};
}

qint64 HistoryJournalWriter::liveBytes(const QList<Step>& undo, const QList<Step>& redo) const {
  qint64 live = sizeof kJournalMagic;
  std::vector<bool> counted(m_file.blockBytes.size(), false);
  for (const QList<Step>* list : {&undo, &redo}) {
    for (const Step& step : *list) {
      const auto stored = m_file.steps.constFind(step.key);
      if (stored == m_file.steps.constEnd()) continue;
      live += stored->bytes;
      for (const quint32 id : stored->blocks) {
        if (counted[id]) continue;
        counted[id] = true;
        live += m_file.blockBytes[id];
      }
    }
  }
  return live;
}

HistoryJournalWriter::Appended HistoryJournalWriter::appendTo(FileState& state, const QList<Step>& undo,
                                                              const QList<Step>& redo,
                                                              const std::optional<QUuid>& projectID,
                                                              const std::function<bool()>& cancelled, qint64 budget,
                                                              const FileState* source) {
  // What the file will hold: the state is changed only once the bytes are written.
  const bool creating = state.end == 0;
  QHash<BlockKey, quint32> blockIDs = state.blockIDs;
  std::vector<qint64> blockBytes = state.blockBytes;
  std::vector<qint64> blockOffsets = state.blockOffsets;
  QFile sourceFile(source ? source->path : QString());
  bool sourceReadable = source && !source->blockOffsets.empty() &&
                        BundleFiles::openFile(sourceFile, BundleFiles::kMaxJournalBytes) == BundleFiles::FileRead::read;
  QHash<QUuid, StoredStep> made;
  QHash<QUuid, StoredStep> inStacks;
  quint32 nextStep = state.nextStep;
  RecordPieces out;
  if (creating) out.addRaw(QByteArray(kJournalMagic, sizeof kJournalMagic));
  bool blockWritten = false;
  bool outOfBudget = false;

  std::array<std::vector<quint32>, 2> stackIDs;
  for (int side = 0; side < 2 && !outOfBudget; ++side) {
    for (const Step& step : side == 0 ? undo : redo) {
      const auto stored = state.steps.constFind(step.key);
      if (stored != state.steps.constEnd()) {
        inStacks.insert(step.key, *stored);
        stackIDs[side].push_back(stored->id);
        continue;
      }
      if (cancelled && cancelled()) return {Appended::Kind::cancelled, 0};
      const std::optional<HistorySnapshotCodec::Blocks> blocks = step.blocks ? step.blocks() : std::nullopt;
      if (!blocks) continue;
      StoredStep storing;
      bool whole = true;
      for (const HistorySnapshotCodec::Block& block : blocks->blocks) {
        const BlockKey key{block.hash, block.check, block.plainSize};
        const auto known = blockIDs.constFind(key);
        if (known != blockIDs.constEnd()) {
          storing.blocks.push_back(*known);
          continue;
        }
        // A block the file being replaced holds is copied from it as it is, rather than packed again.
        std::optional<QByteArray> copied;
        if (sourceReadable) {
          const auto stored = source->blockIDs.constFind(key);
          if (stored != source->blockIDs.constEnd() && *stored < source->blockOffsets.size() &&
              source->blockOffsets[*stored] >= 0 &&
              source->blockOffsets[*stored] + source->blockBytes[*stored] <= source->end) {
            copied = blockRecordAt(sourceFile, source->blockOffsets[*stored], source->blockBytes[*stored], key.hash,
                                   key.check, key.plainSize);
          }
        }
        std::optional<HistorySnapshotCodec::Block> alone;
        if (!copied) alone = HistorySnapshotCodec::packedForJournal(block);
        if (!copied && !alone) {
          whole = false;
          break;
        }
        // Past the budget the write stops between blocks, at least one block in: the blocks written are
        // known to the next write, which carries on from here.
        const qint64 recordBytes =
            copied ? copied->size() : kRecordHead + kBlockFields + alone->packed.size() + kRecordTail;
        if (budget > 0 && blockWritten && out.size() + recordBytes > budget) {
          outOfBudget = true;
          break;
        }
        const qint64 before = out.size();
        if (copied) {
          out.addRaw(std::move(*copied));
        } else {
          FieldWriter fields;
          fields.u8(alone->zstd ? kPackedZstd : kPackedLz4);
          fields.u32(static_cast<quint32>(alone->plainSize));
          fields.u64(alone->hash);
          fields.u64(alone->check);
          out.add(JournalRecord::block, std::move(fields.bytes()), alone->packed);
        }
        const auto id = static_cast<quint32>(blockBytes.size());
        blockBytes.push_back(out.size() - before);
        blockOffsets.push_back(state.end + before);
        blockIDs.insert(key, id);
        storing.blocks.push_back(id);
        blockWritten = true;
      }
      if (outOfBudget) break;
      // A step whose snapshot cannot be read back is left out; the blocks written for it are kept for others.
      if (!whole) continue;
      FieldWriter fields;
      fields.text(step.label);
      fields.u64(static_cast<quint64>(step.timestamp.toSecsSinceEpoch()));
      fields.u8(step.section ? 1 : 0);
      if (step.section) fields.text(*step.section);
      fields.u64(static_cast<quint64>(blocks->plainSize));
      fields.u32(static_cast<quint32>(storing.blocks.size()));
      for (const quint32 id : storing.blocks) fields.u32(id);
      const qint64 before = out.size();
      out.add(JournalRecord::step, std::move(fields.bytes()));
      storing.bytes = out.size() - before;
      storing.id = nextStep++;
      stackIDs[side].push_back(storing.id);
      made.insert(step.key, storing);
      inStacks.insert(step.key, std::move(storing));
    }
  }
  // Only a write that holds every step names the stacks: until then the file reads as the stacks it named
  // last, if any.
  if (!outOfBudget) {
    FieldWriter fields;
    fields.u8(projectID ? 1 : 0);
    if (projectID) fields.bytes().append(projectID->toRfc4122());
    for (const std::vector<quint32>& ids : stackIDs) {
      fields.u32(static_cast<quint32>(ids.size()));
      for (const quint32 id : ids) fields.u32(id);
    }
    out.add(JournalRecord::stacks, std::move(fields.bytes()));
  }

  QFile file(state.path);
  bool written = creating ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                          : file.open(QIODevice::ReadWrite) && file.seek(state.end);
  for (const QByteArray& piece : out.pieces()) {
    if (!written) break;
    written = file.write(piece) == piece.size();
  }
  written = written && file.flush() && ::fdatasync(file.handle()) == 0;
  if (!written) {
    const int error = errno;
    const QString description = file.errorString();
    // What was cut off is never read, but the next write starts the file anew rather than after it.
    if (file.isOpen() && !creating) file.resize(state.end);
    throw FileError(FileError::kFileWriteUnknown, description, error);
  }
  state.end += out.size();
  state.blockIDs = std::move(blockIDs);
  state.blockBytes = std::move(blockBytes);
  state.blockOffsets = std::move(blockOffsets);
  state.nextStep = nextStep;
  if (outOfBudget) {
    state.steps.insert(made);
  } else {
    // Steps the stacks no longer hold are never named again.
    state.steps = std::move(inStacks);
  }
  return {outOfBudget ? Appended::Kind::partly : Appended::Kind::stacks, out.size()};
}

HistoryJournalWriter::Outcome HistoryJournalWriter::write(const QString& bundlePath, const QList<Step>& undo,
                                                          const QList<Step>& redo,
                                                          const std::optional<QUuid>& projectID,
                                                          const std::function<bool()>& cancelled, qint64 budget) {
  const std::lock_guard lock(m_mutex);
  if (cancelled && cancelled()) return Outcome::cancelled;
  const QString path = BundleFiles::filePath(bundlePath, HistoryJournal::kFileName);
  if (m_bundlePath != bundlePath) {
    forget();
    m_bundlePath = bundlePath;
  }

  // Appending needs the file to be the one the last write left; a rewrite under way, its own file too.
  const bool appending = m_file.end > 0 && m_file.path == path && QFileInfo(path).size() == m_file.end;
  if (!appending) m_file = FileState{};
  if (!m_rewrite.path.isEmpty() && QFileInfo(m_rewrite.path).size() != m_rewrite.end) dropRewrite();
  // A file that is not ours, or holds mostly steps the stacks no longer use, is written anew beside it,
  // over as many writes as its size needs, and replaces it once it holds the stacks.
  const bool finishing = budget <= 0;
  bool wasteful = false;
  if (appending) {
    const qint64 live = liveBytes(undo, redo);
    wasteful = m_file.end - live > std::max(live / 2, kMinimumWaste);
  }
  if (m_rewrite.path.isEmpty() && (!appending || wasteful)) {
    m_rewrite = FileState{};
    m_rewrite.path =
        QDir(bundlePath).filePath(BundleFiles::temporaryName(QString::fromLatin1(HistoryJournal::kFileName)));
  }
  // A write that must finish writes the file anew in one go when the file needs it, and then appends nothing
  // to the file it replaces; otherwise it appends, and a rewrite the file can now do without is dropped.
  if (finishing && appending && !wasteful) dropRewrite();
  const bool replacing = finishing && !m_rewrite.path.isEmpty();

  bool current = false;
  qint64 left = budget;
  if (appending && !replacing) {
    Appended appended;
    try {
      appended = appendTo(m_file, undo, redo, projectID, cancelled, budget);
    } catch (...) {
      forget();
      throw;
    }
    if (appended.kind == Appended::Kind::cancelled) return Outcome::cancelled;
    current = appended.kind == Appended::Kind::stacks;
    left -= appended.bytes;
  }
  if (!m_rewrite.path.isEmpty()) {
    if (finishing || left > 0) {
      Appended appended;
      try {
        appended =
            appendTo(m_rewrite, undo, redo, projectID, cancelled, finishing ? 0 : left, appending ? &m_file : nullptr);
      } catch (...) {
        dropRewrite();
        throw;
      }
      if (appended.kind == Appended::Kind::cancelled) return current ? Outcome::unfinished : Outcome::cancelled;
      if (appended.kind == Appended::Kind::stacks) {
        // Every record is on disk already; the rename puts the new file in the old one's place whole.
        if (::rename(QFile::encodeName(m_rewrite.path).constData(), QFile::encodeName(path).constData()) != 0) {
          const int error = errno;
          dropRewrite();
          throw FileError(
              FileError::kFileWriteUnknown,
              QStringLiteral("rename failed for %1: errno %2 (%3)").arg(path).arg(error).arg(systemErrorText(error)),
              error);
        }
        AtomicFile::syncFolder(bundlePath);
        m_file = std::move(m_rewrite);
        m_file.path = path;
        m_rewrite = FileState{};
        current = true;
      }
    }
  }
  return current && m_rewrite.path.isEmpty() ? Outcome::written : Outcome::unfinished;
}

}  // namespace vorn
