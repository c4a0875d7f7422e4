#pragma once

#include "model/JsonCoding.h"
#include "storage/HistorySnapshotCodec.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// One step of the undo history as the journal keeps it. Journals of blocks give the snapshot as its blocks,
// each block read once however many steps share it; older journals give the snapshot bytes (see
// HistorySnapshotCodec), which they carry as Base64 text.
struct HistoryEntry {
  QString label;
  QByteArray snapshotData;
  QDateTime timestamp;
  std::optional<QString> section;
  std::optional<HistorySnapshotCodec::Blocks> blocks = std::nullopt;
  // The step's record in a journal of blocks, by its number there.
  std::optional<quint32> storedStep = std::nullopt;

  // The project the step holds; nothing when its snapshot does not decode.
  std::optional<Project> decode() const;

  // The older journal's coding of an entry.
  static HistoryEntry fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
};

// A block of a journal of blocks, known as the history knows its blocks: by its text's hashes and length.
struct HistoryJournalBlockKey {
  quint64 hash = 0;
  quint64 check = 0;
  qint32 plainSize = 0;
  friend bool operator==(const HistoryJournalBlockKey&, const HistoryJournalBlockKey&) = default;
  friend size_t qHash(const HistoryJournalBlockKey& key, size_t seed) {
    return qHashMulti(seed, key.hash, key.check, key.plainSize);
  }
};

// What a journal of blocks holds as it was read: where its whole records end, its blocks and its steps by
// number, with the bytes of each record; a writer carries on from it rather than writing the file anew.
struct HistoryJournalIndex {
  qint64 end = 0;
  QHash<HistoryJournalBlockKey, quint32> blockIDs;
  std::vector<qint64> blockBytes;
  // Where each block's record starts in the file.
  std::vector<qint64> blockOffsets;
  std::vector<std::vector<quint32>> stepBlocks;
  std::vector<qint64> stepBytes;
  // Every block the file holds, by number, those of steps the stacks no longer name too: a step made after
  // reopening takes the ones whose text it shares (see HistorySnapshotCodec::Memo::stored).
  QList<HistorySnapshotCodec::Block> blocks;
};

// "history.journal" inside a project bundle: the undo and redo stacks, oldest first, so undo survives
// closing the project. Unreadable journals read as empty; they are never repaired, only replaced by the
// next write. The journal names the project it belongs to, since a bundle's files can be copied into
// another bundle, and undoing into another project's snapshot would replace this project with it.
//
// The file is a log of records (see HistoryJournalWriter): the compressed blocks of the snapshots, each
// stored once however many steps share it, the steps naming their blocks, and after each write a record
// naming the steps of both stacks. A write appends what changed; the last whole stacks record is the
// journal, so a write cut short leaves the one before it. Journals written before this form, one JSON
// text with every snapshot whole in Base64, still read.
struct HistoryJournal {
  static constexpr const char* kFileName = "history.journal";

  QList<HistoryEntry> undo;
  QList<HistoryEntry> redo;
  // Absent in journals written before it was kept.
  std::optional<QUuid> projectID = std::nullopt;
  // Of a journal of blocks.
  std::shared_ptr<const HistoryJournalIndex> index = nullptr;

  // The older journal's coding.
  static HistoryJournal fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  // Two empty lists when the file is missing or undecodable in any part.
  static HistoryJournal read(const QString& bundlePath);
  // The journal as far as undo can use it for the bundle's project: empty when there is no readable
  // document or the journal names another project; otherwise, of each list, the newest `keepNewest`
  // entries. A journal that names the project is taken as it stands, its snapshots decoded only when
  // undone; of an older one that names none, only the entries whose snapshot decodes to a project with the
  // document's id are kept (the others are dropped). Either way the journal names the document's id.
  static HistoryJournal readUsable(const QString& bundlePath, qsizetype keepNewest);
  // The same of a journal already read, for the document of that id (a null id: no readable document).
  static HistoryJournal usable(HistoryJournal journal, const QUuid& documentID, qsizetype keepNewest);
  // Replaces the file with these stacks; throws FileError.
  static void write(const HistoryJournal& journal, const QString& bundlePath);
};

// Keeps one bundle's journal in step with the history: what the file holds is remembered between writes,
// so a write appends only the blocks and steps the file lacks and a record naming the stacks, instead of
// writing every snapshot again. A write adds at most about the budget it is given: what it leaves, the next
// write carries on with, and until the stacks are named the file reads as the stacks it named before. When
// the file holds much more than the stacks still use, or is not the file the last write left, it is
// written anew beside it, over as many writes as that takes, and then replaces it; the blocks the old file
// holds are copied from it as they are rather than packed again. Safe to call from any thread; writes take
// turns.
class HistoryJournalWriter {
 public:
  struct Step {
    // The step's identity: a step the file already holds is named again without being made.
    QUuid key;
    QString label;
    QDateTime timestamp;
    std::optional<QString> section;
    // The step's blocks, asked for only when the file lacks the step; nothing leaves the step out.
    std::function<std::optional<HistorySnapshotCodec::Blocks>()> blocks;
  };
  enum class Outcome {
    // `cancelled` said so before the journal was brought to the stacks.
    cancelled,
    // The journal holds these stacks.
    written,
    // The budget ran out first: the journal holds these stacks or the ones before, and another write is
    // needed (to name the stacks, or to finish writing the file anew).
    unfinished,
  };
  // Writing anew once what the stacks no longer use is more than half of what they use and at least this.
  static constexpr qint64 kMinimumWaste = qint64(256) << 10;
  // What one write of the history adds to the disk at most, give or take a block: a large project's first
  // write, or a file written anew, takes several writes rather than one long one.
  static constexpr qint64 kWriteBudget = qint64(2) << 20;

  HistoryJournalWriter() = default;
  HistoryJournalWriter(const HistoryJournalWriter&) = delete;
  HistoryJournalWriter& operator=(const HistoryJournalWriter&) = delete;
  // A file being written anew and never finished is removed.
  ~HistoryJournalWriter();

  // Brings the file to these stacks, writing about `budget` bytes at most; with a budget of 0 or less in
  // one write, whatever that takes: a file that holds much more than the stacks use is then written anew
  // in that write, and a rewrite under way that the file no longer needs is dropped. Throws FileError when
  // writing fails (the file then still reads as the stacks of the write before).
  Outcome write(const QString& bundlePath, const QList<Step>& undo, const QList<Step>& redo,
                const std::optional<QUuid>& projectID, const std::function<bool()>& cancelled = {},
                qint64 budget = kWriteBudget);

  // The bytes the last write left in the file.
  qint64 fileSize() const;
  // A new file is being written to take the place of the journal.
  bool rewriting() const;

  // Carries on from the journal as it was read, its steps known by the keys given, unless this writer has
  // written already: the next write then appends to it.
  void adopt(const QString& bundlePath, const HistoryJournalIndex& index,
             const QList<std::pair<QUuid, quint32>>& steps);

 private:
  using BlockKey = HistoryJournalBlockKey;
  struct StoredStep {
    quint32 id = 0;
    std::vector<quint32> blocks;
    qint64 bytes = 0;
  };
  // What one file holds after the last write to it; nothing known when its end is 0.
  struct FileState {
    QString path;
    qint64 end = 0;
    QHash<BlockKey, quint32> blockIDs;
    std::vector<qint64> blockBytes;
    std::vector<qint64> blockOffsets;
    QHash<QUuid, StoredStep> steps;
    quint32 nextStep = 0;
  };
  struct Appended {
    enum class Kind { cancelled, partly, stacks };
    Kind kind = Kind::cancelled;
    qint64 bytes = 0;
  };

  // Appends to the file the blocks and steps it lacks, within the budget, and when none is left the
  // record naming the stacks; a file not made yet is made. A block `source` holds (the journal a rewrite
  // replaces) is copied from its file.
  static Appended appendTo(FileState& state, const QList<Step>& undo, const QList<Step>& redo,
                           const std::optional<QUuid>& projectID, const std::function<bool()>& cancelled, qint64 budget,
                           const FileState* source = nullptr);
  // The bytes of the journal file the stacks still use.
  qint64 liveBytes(const QList<Step>& undo, const QList<Step>& redo) const;
  void forget();
  void dropRewrite();

  mutable std::mutex m_mutex;
  QString m_bundlePath;
  // The journal itself.
  FileState m_file;
  // The file written anew to take its place, while that takes more than one write.
  FileState m_rewrite;
};

}  // namespace vorn
