#pragma once

#include "model/Project.h"
#include "platform/VornCache.h"
#include "storage/HistorySnapshotCodec.h"
#include "storage/SaveScheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

struct HistoryJournal;
class HistoryJournalWriter;
class HistorySnapshotEncoding;

// The undo history of one open project: two stacks of whole-project snapshots. The editor records the
// pre-edit project before every change; undo hands back the newest recorded project and keeps the
// current one for redo. Snapshots are compressed in the background one at a time, newest first, and
// only while their step is still on a stack: a burst of edits faster than compression therefore holds
// at most the stacks' own live copies, never a queue of copies of steps already dropped. A compressed
// snapshot shares the blocks its text has in common with the one compressed before it, and the runs of clips
// that changed are compressed against their text in it, so a long run of small edits to a large project
// holds little more than one copy of it, and edits that move every clip hold about what they changed. Both stacks
// are mirrored into "history.journal" inside the bundle so undo works across sessions. Main thread only.
// It takes part in the cache budget by its depth rather than by bytes.
class HistoryStore : public QObject, public VornCache {
  Q_OBJECT

 public:
  // What undo and redo hand back: the project to put in place and the workspace it was changed in.
  struct Restore {
    Project project;
    std::optional<QString> section;
  };

  static constexpr std::chrono::milliseconds kJournalDelay{300};
  static constexpr int kBaseDepth = 50;
  static constexpr int kMinimumDepth = 25;

  // The depth a machine affords: 50 steps scaled by its hardware tier and live performance budget
  // factors, never fewer than 25.
  static int depthFor(double tierFactor, double budgetFactor);

  explicit HistoryStore(int maxDepth = kBaseDepth,
                        std::shared_ptr<SaveScheduler> scheduler = std::make_shared<QtSaveScheduler>(),
                        QObject* parent = nullptr);
  ~HistoryStore() override;

  bool canUndo() const { return m_canUndo; }
  bool canRedo() const { return m_canRedo; }
  int maxDepth() const { return m_maxDepth; }
  const std::optional<QString>& projectURL() const { return m_projectURL; }
  qsizetype undoCount() const { return m_undoStack.size(); }
  qsizetype redoCount() const { return m_redoStack.size(); }
  // Labels of the slots, oldest first.
  QStringList undoLabels() const;
  QStringList redoLabels() const;

  // Ties the store to a bundle folder and loads its journal; later calls change nothing.
  void attach(const QString& bundlePath);
  // As attach, for a bundle whose document the caller is reading anyway: the journal is read at once and taken
  // when documentOpened names the document's id, so the document is not read a second time for its id.
  void attachOpening(const QString& bundlePath);
  // The bundle's folder was moved: the journal is written at `bundlePath` from now on.
  void followMovedBundle(const QString& bundlePath);
  // The id of the document the bundle opened with, after attachOpening; later calls change nothing.
  void documentOpened(const QUuid& documentID);
  void record(const QString& label, const std::optional<QString>& section, const Project& project);
  std::optional<Restore> undo(const Project& current);
  std::optional<Restore> redo(const Project& current);
  // The project as it stands while nothing has been recorded of it yet (the editor passes it as soon as the
  // opened project is wired, unless it has been changed by then): encoded in the background as the first step
  // would encode it, so that a first step of the same tracks takes those blocks rather than encoding the whole
  // project while the person edits. A step recorded while that work runs waits for it and takes it; what it makes
  // is dropped when a step is undone or redone before it is done, and a first step whose tracks differ encodes as
  // if nothing had been prepared; the steps and the journal come out the same either way. Asked for before the journal
  // is read, it waits for that.
  void prepare(const Project& project);
  // A prepared encoding waits for the first step.
  bool holdsPreparedStep() const { return m_preparedTracks.has_value(); }

  // While held, the journal is not written (its steps compressed and appended) but once the hold ends, so that a save
  // the person waits for does not share the machine with it; a write under way that has not reached the file yet
  // stops and is made again then. The journal keeps its order, and closing writes it whatever holds it.
  void holdJournalWrites(bool held);
  bool holdsJournalWrites() const { return m_journalHeld; }

  // Where the maximum depth comes from when the budget changes (the editor passes the machine's
  // scaled count); without one the depth stays as created.
  void setMaximumDepthSource(std::function<int()> source);

  // The cache-budget members.
  QString cacheName() const override { return QStringLiteral("HistoryStore"); }
  double budgetWeight() const override { return 1.0; }
  // Bytes of the encoded snapshots, a block that several steps share counted once; live snapshots count
  // nothing.
  std::int64_t currentBytes() const override;
  // The offered bytes are not used: the store re-reads its maximum depth and drops the oldest undo
  // steps beyond it.
  void applyBudget(std::int64_t offeredBytes) override;
  void trim(double toFraction) override;
  // Empties both stacks when the editor closes and leaves the cache registry. A journal write still
  // waiting for its quiet period is written now rather than dropped, so the journal ends with the last
  // change made before closing.
  void tearDown() override;

 Q_SIGNALS:
  void canUndoChanged(bool canUndo);
  void canRedoChanged(bool canRedo);
  void projectURLChanged();
  void stacksChanged();

 private:
  struct Slot {
    QUuid id;
    QString label;
    QDateTime timestamp;
    std::optional<QString> section;
    std::optional<Project> snapshot;
    // As the journal gave it.
    std::optional<QByteArray> data;
    // As the encoder made it: blocks shared with the steps around it.
    std::optional<HistorySnapshotCodec::Blocks> blocks;
    // The snapshot has no encoded form; it stays live and is not offered to the encoder again.
    bool encodingFailed = false;
    // The encoding of the live snapshot once the encoder or a journal write has asked for it: whichever
    // comes second waits for the first one's blocks rather than encoding the project again.
    std::shared_ptr<HistorySnapshotEncoding> encoding;
    // Of a step read from the journal: the project the journal belongs to, which its snapshot, decoded
    // only when it is undone, must be.
    std::optional<QUuid> journalProjectID;
  };
  using SlotPtr = std::shared_ptr<Slot>;

  std::optional<Restore> step(QList<SlotPtr>& from, QList<SlotPtr>& to, const QString& label, const Project& current);
  SlotPtr makeSlot(const QString& label, const std::optional<QString>& section, const Project& project) const;
  void push(QList<SlotPtr>& stack, SlotPtr slot);
  // Starts the background encoding of the newest live snapshot on either stack, unless one is running.
  void encodeNext();
  SlotPtr nextToEncode() const;
  void refreshAvailability();
  void scheduleJournalWrite();
  // Writes both stacks to the journal in the background; with `afterEncoding`, once the encoder has no
  // step left to encode. A write adds a bounded number of bytes, and what it leaves is written after the
  // next quiet period; with `finishing`, all of it at once.
  void writeJournal(bool afterEncoding, bool finishing = false);
  // What the next encoding, of `snapshot`, starts from.
  HistorySnapshotCodec::Memo memoForEncoding(const Project& snapshot) const;
  void merge(const HistoryJournal& journal);
  // Of attachOpening: merges once both the journal and the document's id are in.
  void mergeOpened();
  void startPreparing(Project project);
  // Whatever a preparation under way made is no longer wanted.
  void dropPreparation();

  std::shared_ptr<SaveScheduler> m_scheduler;
  bool m_canUndo = false;
  bool m_canRedo = false;
  QList<SlotPtr> m_undoStack;
  QList<SlotPtr> m_redoStack;
  int m_maxDepth;
  std::function<int()> m_maxDepthSource;
  std::optional<QString> m_projectURL;
  // The project the history belongs to, named in the journal: from the recorded projects, or from the
  // journal read at attach.
  std::optional<QUuid> m_projectID;
  bool m_encoding = false;
  // What the encoder kept of the snapshot it encoded last: the next one takes what it shares from it.
  HistorySnapshotCodec::Memo m_memo;
  // The blocks of the journal read at attach, which every encoding takes where its text is theirs, so the
  // steps made after reopening add to the journal only what they changed.
  std::shared_ptr<const HistorySnapshotCodec::StoredBlocks> m_journalBlocks;
  bool m_journalRead = false;
  // Of attachOpening: the journal as read and the document's id, until both are in and merged.
  bool m_awaitsDocumentID = false;
  std::shared_ptr<HistoryJournal> m_openingJournal;
  std::optional<QUuid> m_openedDocumentID;
  // Asked for before the journal was read.
  std::optional<Project> m_preparationWaiting;
  // Bumped by everything that makes a preparation under way stale; one whose number is no longer current is
  // dropped (and does not start, when it has not yet).
  std::shared_ptr<std::atomic<std::uint64_t>> m_preparationGeneration =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  // The tracks the memo was prepared of, until the first step is encoded: a first step of other tracks starts
  // from an empty memo, as it would have without the preparation.
  std::optional<QList<Track>> m_preparedTracks;
  // A preparation's work is under way in the background: the encoder waits for it, so that a first step recorded
  // meanwhile takes what it makes rather than encoding the whole project a second time beside it.
  bool m_preparing = false;
  std::optional<std::uint64_t> m_writeTimer;
  // The quiet period has passed and the write waits for the encoder to finish the steps it holds.
  bool m_journalWaitsForEncoding = false;
  // Bumped by every schedule and by tear-down; a write task whose number is no longer current stops.
  std::shared_ptr<std::atomic<std::uint64_t>> m_writeGeneration = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Journal writes handed to the background and not yet back.
  int m_journalWritesOut = 0;
  bool m_journalHeld = false;
  // A write was asked for, or stopped, while the journal was held: it is made when the hold ends.
  bool m_journalWaitsForHold = false;
  // The last write returned with its budget spent before the journal was brought to the stacks.
  bool m_journalUnfinished = false;
  bool m_tornDown = false;
  // Knows what the journal file holds, so a write adds only what changed.
  std::shared_ptr<HistoryJournalWriter> m_journalWriter;
};

}  // namespace vorn
