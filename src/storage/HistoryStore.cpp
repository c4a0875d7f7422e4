#include "storage/HistoryStore.h"

#include "platform/MainThread.h"
#include "storage/HistoryJournal.h"
#include "storage/HistorySnapshotCodec.h"

#include <QPointer>
#include <QSet>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace vorn {

// One snapshot's encoding, asked for by the encoder and, when the journal is written before the encoder is
// done (at tear-down), by the journal write: the first to ask encodes, the other waits for its blocks.
class HistorySnapshotEncoding {
 public:
  HistorySnapshotEncoding(Project snapshot, HistorySnapshotCodec::Memo memo)
      : m_snapshot(std::move(snapshot)), m_memo(std::move(memo)) {}

  // The blocks; nothing when the snapshot has no encoded form. Any thread.
  std::optional<HistorySnapshotCodec::Blocks> blocks() {
    std::unique_lock lock(m_mutex);
    if (!m_started) {
      m_started = true;
      lock.unlock();
      std::optional<HistorySnapshotCodec::Blocks> made;
      try {
        made = HistorySnapshotCodec::encodeBlocks(m_snapshot, m_memo);
      } catch (const std::exception&) {
        // Left without blocks, as a snapshot with no JSON form is.
      }
      lock.lock();
      m_blocks = std::move(made);
      m_snapshot = Project();
      m_done = true;
      m_finished.notify_all();
      return m_blocks;
    }
    m_finished.wait(lock, [this] { return m_done; });
    return m_blocks;
  }

  // What the encoder keeps for the next snapshot, once the blocks were made.
  HistorySnapshotCodec::Memo takeMemo() {
    const std::lock_guard lock(m_mutex);
    return std::move(m_memo);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_finished;
  bool m_started = false;
  bool m_done = false;
  Project m_snapshot;
  HistorySnapshotCodec::Memo m_memo;
  std::optional<HistorySnapshotCodec::Blocks> m_blocks;
};

namespace {

// What a journal write works on: a value copy of one slot taken when the write was scheduled.
struct HistorySlotState {
  QUuid id;
  QString label;
  QDateTime timestamp;
  std::optional<QString> section;
  std::optional<Project> snapshot;
  std::optional<QByteArray> data;
  std::optional<HistorySnapshotCodec::Blocks> blocks;
  std::shared_ptr<HistorySnapshotEncoding> encoding;
};

// The blocks the journal keeps of one state: its encoded blocks, else its bytes or its snapshot cut into
// blocks; nothing when it has neither or the encoding fails. Made only for steps the journal lacks, one at a
// time as the journal is written.
std::optional<HistorySnapshotCodec::Blocks> makeJournalBlocks(const HistorySlotState& state) {
  if (state.blocks) return state.blocks;
  if (state.data) return HistorySnapshotCodec::blocksOfData(*state.data);
  // Cut as the encoder cuts, the blocks that did not change are the journal's already and only the others are
  // compressed for it.
  if (state.encoding) {
    if (std::optional<HistorySnapshotCodec::Blocks> blocks = state.encoding->blocks()) return blocks;
  }
  if (state.snapshot) return HistorySnapshotCodec::standAloneBlocks(*state.snapshot);
  return std::nullopt;
}

QDateTime nowWholeSeconds() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
}

}  // namespace

int HistoryStore::depthFor(double tierFactor, double budgetFactor) {
  return std::max(static_cast<int>(std::trunc(kBaseDepth * tierFactor * budgetFactor)), kMinimumDepth);
}

HistoryStore::HistoryStore(int maxDepth, std::shared_ptr<SaveScheduler> scheduler, QObject* parent)
    : QObject(parent),
      m_scheduler(std::move(scheduler)),
      m_maxDepth(std::max(maxDepth, 1)),
      m_journalWriter(std::make_shared<HistoryJournalWriter>()) {}

HistoryStore::~HistoryStore() {
  if (m_writeTimer) m_scheduler->cancelTimer(*m_writeTimer);
}

QStringList HistoryStore::undoLabels() const {
  QStringList labels;
  for (const SlotPtr& slot : m_undoStack) labels.append(slot->label);
  return labels;
}

QStringList HistoryStore::redoLabels() const {
  QStringList labels;
  for (const SlotPtr& slot : m_redoStack) labels.append(slot->label);
  return labels;
}

HistoryStore::SlotPtr HistoryStore::makeSlot(const QString& label, const std::optional<QString>& section,
                                             const Project& project) const {
  auto slot = std::make_shared<Slot>();
  slot->id = QUuid::createUuid();
  slot->label = label;
  // Journal timestamps carry whole seconds; keeping the same in memory makes a reopened history equal.
  slot->timestamp = nowWholeSeconds();
  slot->section = section;
  slot->snapshot = project;
  return slot;
}

void HistoryStore::push(QList<SlotPtr>& stack, SlotPtr slot) {
  stack.append(std::move(slot));
  if (stack.size() > m_maxDepth) stack.removeFirst();
}

void HistoryStore::record(const QString& label, const std::optional<QString>& section, const Project& project) {
  assertMainThread();
  // A preparation under way is of the project as it stood before this step, which the step holds: the step's
  // encoding waits for it. One not yet begun is dropped.
  if (m_preparing) {
    m_preparationWaiting.reset();
  } else {
    dropPreparation();
  }
  m_projectID = project.id;
  SlotPtr slot = makeSlot(label, section, project);
  push(m_undoStack, slot);
  m_redoStack.clear();
  refreshAvailability();
  encodeNext();
  scheduleJournalWrite();
}

std::optional<HistoryStore::Restore> HistoryStore::undo(const Project& current) {
  assertMainThread();
  return step(m_undoStack, m_redoStack, QStringLiteral("redo"), current);
}

std::optional<HistoryStore::Restore> HistoryStore::redo(const Project& current) {
  assertMainThread();
  return step(m_redoStack, m_undoStack, QStringLiteral("undo"), current);
}

std::optional<HistoryStore::Restore> HistoryStore::step(QList<SlotPtr>& from, QList<SlotPtr>& to, const QString& label,
                                                        const Project& current) {
  dropPreparation();
  // A step read from the journal is decoded here rather than when the journal was read: one that does not
  // decode, or holds a project other than the journal's, is dropped and the step before it taken instead.
  while (!from.isEmpty()) {
    const SlotPtr taken = from.takeLast();
    std::optional<Project> project = taken->snapshot;
    if (!project && taken->blocks) project = HistorySnapshotCodec::decodeBlocks(*taken->blocks);
    if (!project && taken->data) project = HistorySnapshotCodec::decodeData(*taken->data);
    if (project && taken->journalProjectID && project->id != *taken->journalProjectID) project.reset();
    if (!project) continue;
    SlotPtr slot = makeSlot(label, taken->section, current);
    push(to, slot);
    encodeNext();
    refreshAvailability();
    scheduleJournalWrite();
    return Restore{std::move(*project), taken->section};
  }
  refreshAvailability();
  return std::nullopt;
}

HistoryStore::SlotPtr HistoryStore::nextToEncode() const {
  for (const QList<SlotPtr>* stack : {&m_undoStack, &m_redoStack}) {
    for (auto it = stack->rbegin(); it != stack->rend(); ++it) {
      const SlotPtr& slot = *it;
      if (slot->snapshot && !slot->data && !slot->blocks && !slot->encodingFailed) return slot;
    }
  }
  return nullptr;
}

void HistoryStore::encodeNext() {
  if (m_encoding || m_preparing) return;
  const SlotPtr slot = nextToEncode();
  if (!slot) return;
  m_encoding = true;
  if (!slot->encoding) {
    slot->encoding = std::make_shared<HistorySnapshotEncoding>(*slot->snapshot, memoForEncoding(*slot->snapshot));
  }
  QPointer<HistoryStore> self(this);
  m_scheduler->runInBackground(
      [encoding = slot->encoding]() { (void)encoding->blocks(); },
      [self, id = slot->id, encoding = slot->encoding]() {
        if (!self) return;
        self->m_encoding = false;
        const std::optional<HistorySnapshotCodec::Blocks> blocks = encoding->blocks();
        if (blocks) {
          self->m_memo = encoding->takeMemo();
          self->m_preparedTracks.reset();
        }
        // The step may have been trimmed or taken meanwhile; its bytes are then simply dropped.
        for (QList<SlotPtr>* stack : {&self->m_undoStack, &self->m_redoStack}) {
          for (const SlotPtr& candidate : *stack) {
            if (candidate->id != id) continue;
            candidate->encoding.reset();
            if (blocks) {
              candidate->blocks = *blocks;
              candidate->snapshot.reset();
            } else {
              candidate->encodingFailed = true;
            }
          }
        }
        self->encodeNext();
        if (self->m_journalWaitsForEncoding && !self->m_encoding) self->writeJournal(/*afterEncoding=*/true);
      });
}

HistorySnapshotCodec::Memo HistoryStore::memoForEncoding(const Project& snapshot) const {
  // A memo prepared of other tracks would have the step's changed runs compressed against it: the step starts
  // from nothing instead, as it would have without the preparation.
  HistorySnapshotCodec::Memo memo =
      m_preparedTracks && snapshot.timeline.tracks != *m_preparedTracks ? HistorySnapshotCodec::Memo{} : m_memo;
  if (!memo.stored) memo.stored = m_journalBlocks;
  return memo;
}

void HistoryStore::prepare(const Project& project) {
  assertMainThread();
  if (m_tornDown) return;
  // The blocks of the journal are what a first step takes where its text is theirs.
  if (m_projectURL && !m_journalRead) {
    m_preparationWaiting = project;
    return;
  }
  startPreparing(project);
}

void HistoryStore::startPreparing(Project project) {
  // Only while the memo is what a first step would start from: nothing encoded yet, nor waiting to be.
  const bool memoEmpty = m_memo.tracks.isEmpty() && m_memo.outer.isEmpty() && !m_memo.frame;
  if (m_tornDown || m_encoding || m_preparing || nextToEncode() || !memoEmpty || m_preparedTracks) return;
  QList<Track> tracks = project.timeline.tracks;
  HistorySnapshotCodec::Memo memo;
  memo.stored = m_journalBlocks;
  auto encoding = std::make_shared<HistorySnapshotEncoding>(std::move(project), std::move(memo));
  auto made = std::make_shared<std::optional<HistorySnapshotCodec::Memo>>();
  const std::uint64_t generation = m_preparationGeneration->load();
  QPointer<HistoryStore> self(this);
  m_preparing = true;
  m_scheduler->runInBackground(
      [encoding, made, counter = m_preparationGeneration, generation]() {
        if (counter->load() != generation || !encoding->blocks()) return;
        HistorySnapshotCodec::Memo memo = encoding->takeMemo();
        // The runs' texts are read back from their blocks when a step changes them, as for runs a step did not
        // write: an opened project that is never changed holds its blocks alone.
        for (HistorySnapshotCodec::TrackMemo& track : memo.tracks) {
          for (HistorySnapshotCodec::RunMemo& run : track.runs) run.text = QByteArray();
        }
        // Packed now as the journal packs them, the first step's journal write has nothing left to pack; held so,
        // the blocks take about half the memory too.
        if (HistorySnapshotCodec::packForJournal(memo)) *made = std::move(memo);
      },
      [self, made, generation, tracks = std::move(tracks)]() {
        if (!self) return;
        self->m_preparing = false;
        if (self->m_tornDown) return;
        // Taken while it is still what a first step starts from: nothing encoded since, by the encoder or a write.
        const bool memoEmpty = self->m_memo.tracks.isEmpty() && self->m_memo.outer.isEmpty() && !self->m_memo.frame;
        if (self->m_preparationGeneration->load() == generation && *made && !self->m_encoding && memoEmpty) {
          self->m_memo = std::move(**made);
          self->m_preparedTracks = tracks;
        }
        // The steps recorded while it ran.
        self->encodeNext();
        if (self->m_journalWaitsForEncoding && !self->m_encoding) self->writeJournal(/*afterEncoding=*/true);
      });
}

void HistoryStore::dropPreparation() {
  ++*m_preparationGeneration;
  m_preparationWaiting.reset();
}

void HistoryStore::refreshAvailability() {
  const bool canUndo = !m_undoStack.isEmpty();
  const bool canRedo = !m_redoStack.isEmpty();
  if (canUndo != m_canUndo) {
    m_canUndo = canUndo;
    Q_EMIT canUndoChanged(canUndo);
  }
  if (canRedo != m_canRedo) {
    m_canRedo = canRedo;
    Q_EMIT canRedoChanged(canRedo);
  }
  Q_EMIT stacksChanged();
}

void HistoryStore::attach(const QString& bundlePath) {
  assertMainThread();
  if (m_projectURL) return;
  m_projectURL = bundlePath;
  Q_EMIT projectURLChanged();
  auto journal = std::make_shared<HistoryJournal>();
  QPointer<HistoryStore> self(this);
  // Only steps of this project are restored. A journal that names it is taken without decoding its steps, so undo
  // is there as soon as the file is read however deep it is; an older one is checked step by step.
  m_scheduler->runInBackground(
      [bundlePath, journal, depth = m_maxDepth]() { *journal = HistoryJournal::readUsable(bundlePath, depth); },
      [self, journal]() {
        if (self) self->merge(*journal);
      });
}

void HistoryStore::followMovedBundle(const QString& bundlePath) {
  assertMainThread();
  if (!m_projectURL || *m_projectURL == bundlePath) return;
  m_projectURL = bundlePath;
  Q_EMIT projectURLChanged();
}

void HistoryStore::attachOpening(const QString& bundlePath) {
  assertMainThread();
  if (m_projectURL) return;
  m_projectURL = bundlePath;
  Q_EMIT projectURLChanged();
  m_awaitsDocumentID = true;
  auto journal = std::make_shared<HistoryJournal>();
  QPointer<HistoryStore> self(this);
  m_scheduler->runInBackground([bundlePath, journal]() { *journal = HistoryJournal::read(bundlePath); },
                               [self, journal]() {
                                 if (!self) return;
                                 self->m_openingJournal = journal;
                                 self->mergeOpened();
                               });
}

void HistoryStore::documentOpened(const QUuid& documentID) {
  assertMainThread();
  if (!m_awaitsDocumentID || m_openedDocumentID) return;
  m_openedDocumentID = documentID;
  mergeOpened();
}

void HistoryStore::mergeOpened() {
  if (!m_awaitsDocumentID || !m_openingJournal || !m_openedDocumentID) return;
  m_awaitsDocumentID = false;
  // Merged in a turn of its own: the id comes in while the editor applies the project it opened.
  auto checked = std::exchange(m_openingJournal, nullptr);
  QPointer<HistoryStore> self(this);
  const QUuid id = *m_openedDocumentID;
  if (checked->projectID || (checked->undo.isEmpty() && checked->redo.isEmpty())) {
    m_scheduler->startTimer(std::chrono::milliseconds(0),
                            [self, usable = HistoryJournal::usable(std::move(*checked), id, m_maxDepth)]() {
                              if (self) self->merge(usable);
                            });
    return;
  }
  // The steps of an older journal are decoded to be checked: off this thread.
  m_scheduler->runInBackground(
      [checked, id, depth = m_maxDepth]() { *checked = HistoryJournal::usable(std::move(*checked), id, depth); },
      [self, checked]() {
        if (self) self->merge(*checked);
      });
}

void HistoryStore::merge(const HistoryJournal& journal) {
  // The journal's steps as the writer will know them, so the next write appends to the file it read.
  QList<std::pair<QUuid, quint32>> stored;
  const auto slotsFrom = [this, &stored, &journal](const QList<HistoryEntry>& entries) {
    QList<SlotPtr> slots;
    for (qsizetype i = std::max<qsizetype>(0, entries.size() - m_maxDepth); i < entries.size(); ++i) {
      auto slot = std::make_shared<Slot>();
      slot->id = QUuid::createUuid();
      slot->label = entries[i].label;
      slot->timestamp = entries[i].timestamp;
      slot->section = entries[i].section;
      slot->journalProjectID = journal.projectID;
      if (entries[i].blocks) {
        slot->blocks = entries[i].blocks;
      } else {
        slot->data = entries[i].snapshotData;
      }
      if (entries[i].storedStep) stored.append({slot->id, *entries[i].storedStep});
      slots.append(std::move(slot));
    }
    return slots;
  };
  // Steps recorded while the journal was loading stay the newest.
  QList<SlotPtr> undo = slotsFrom(journal.undo) + m_undoStack;
  if (undo.size() > m_maxDepth) undo.remove(0, undo.size() - m_maxDepth);
  m_undoStack = std::move(undo);
  if (m_redoStack.isEmpty()) m_redoStack = slotsFrom(journal.redo);
  if (!m_projectID) m_projectID = journal.projectID;
  if (journal.index && m_projectURL) {
    m_journalWriter->adopt(*m_projectURL, *journal.index, stored);
    if (!journal.index->blocks.isEmpty()) m_journalBlocks = HistorySnapshotCodec::storedBlocks(journal.index->blocks);
  }
  m_journalRead = true;
  refreshAvailability();
  if (std::optional<Project> waiting = std::exchange(m_preparationWaiting, std::nullopt)) {
    startPreparing(std::move(*waiting));
  }
}

void HistoryStore::scheduleJournalWrite() {
  if (!m_projectURL) return;
  if (m_writeTimer) m_scheduler->cancelTimer(*m_writeTimer);
  // A write already under way that has not reached the file yet stops: this one holds newer stacks.
  ++*m_writeGeneration;
  m_journalWaitsForHold = false;
  m_writeTimer = m_scheduler->startTimer(kJournalDelay, [this]() {
    m_writeTimer.reset();
    writeJournal(/*afterEncoding=*/true);
  });
}

void HistoryStore::holdJournalWrites(bool held) {
  assertMainThread();
  if (m_journalHeld == held) return;
  m_journalHeld = held;
  // The write closing made is never stopped: it holds the last change.
  if (m_tornDown) return;
  if (held) {
    if (m_journalWritesOut > 0) {
      ++*m_writeGeneration;
      m_journalWaitsForHold = true;
    }
    return;
  }
  if (!std::exchange(m_journalWaitsForHold, false) || m_writeTimer) return;
  writeJournal(/*afterEncoding=*/true);
}

void HistoryStore::writeJournal(bool afterEncoding, bool finishing) {
  if (m_journalHeld && !finishing) {
    // The write the hold's end makes looks again for steps still waiting for the encoder.
    m_journalWaitsForHold = true;
    m_journalWaitsForEncoding = false;
    return;
  }
  m_journalWaitsForHold = false;
  // Steps still waiting for the encoder would be encoded a second time by the write; the write waits for
  // the encoder instead and takes its bytes.
  if (afterEncoding && nextToEncode()) {
    m_journalWaitsForEncoding = true;
    return;
  }
  m_journalWaitsForEncoding = false;
  const auto steps = [this](const QList<SlotPtr>& stack) {
    QList<HistoryJournalWriter::Step> copies;
    for (const SlotPtr& slot : stack) {
      const bool encoded = slot->data || slot->blocks;
      // A live snapshot is encoded as the encoder would, against what it encoded last, and the encoder then
      // takes those blocks; one the encoder works on already is waited for.
      if (!encoded && slot->snapshot && !slot->encodingFailed && !slot->encoding) {
        slot->encoding = std::make_shared<HistorySnapshotEncoding>(*slot->snapshot, memoForEncoding(*slot->snapshot));
      }
      auto state = std::make_shared<const HistorySlotState>(
          HistorySlotState{slot->id, slot->label, slot->timestamp, slot->section,
                           encoded ? std::nullopt : slot->snapshot, slot->data, slot->blocks,
                           encoded ? nullptr : slot->encoding});
      copies.append({slot->id, slot->label, slot->timestamp, slot->section,
                     [state]() { return makeJournalBlocks(*state); }});
    }
    return copies;
  };
  auto outcome = std::make_shared<std::optional<HistoryJournalWriter::Outcome>>();
  ++m_journalWritesOut;
  QPointer<HistoryStore> self(this);
  m_scheduler->runInBackground(
      [generationCounter = m_writeGeneration, generation = m_writeGeneration->load(), writer = m_journalWriter,
       undo = steps(m_undoStack), redo = steps(m_redoStack), bundle = *m_projectURL, projectID = m_projectID,
       finishing, outcome]() {
        try {
          *outcome = writer->write(bundle, undo, redo, projectID,
                                   [&]() { return generationCounter->load() != generation; },
                                   finishing ? 0 : HistoryJournalWriter::kWriteBudget);
        } catch (const std::exception&) {
          // The previous journal stays whole; the next change writes again.
        }
      },
      [self, outcome]() {
        if (!self) return;
        --self->m_journalWritesOut;
        if (*outcome == HistoryJournalWriter::Outcome::written) self->m_journalUnfinished = false;
        // What the budget left is written after the next quiet period, unless a newer write is on its way.
        if (*outcome == HistoryJournalWriter::Outcome::unfinished) {
          self->m_journalUnfinished = true;
          if (!self->m_tornDown && !self->m_writeTimer && !self->m_journalWaitsForEncoding &&
              self->m_journalWritesOut == 0) {
            self->scheduleJournalWrite();
          }
        }
      });
}

void HistoryStore::setMaximumDepthSource(std::function<int()> source) {
  assertMainThread();
  m_maxDepthSource = std::move(source);
}

std::int64_t HistoryStore::currentBytes() const {
  std::int64_t total = 0;
  QSet<const char*> counted;
  // The earlier texts blocks were compressed against are held for them, and count too.
  QSet<const HistorySnapshotCodec::Base*> bases;
  std::function<void(const QList<HistorySnapshotCodec::Block>&)> count =
      [&](const QList<HistorySnapshotCodec::Block>& blocks) {
        for (const HistorySnapshotCodec::Block& block : blocks) {
          if (!counted.contains(block.packed.constData())) total += block.packed.size();
          counted.insert(block.packed.constData());
          if (block.base && !bases.contains(block.base.get())) {
            bases.insert(block.base.get());
            count(block.base->blocks);
          }
        }
      };
  for (const QList<SlotPtr>* stack : {&m_undoStack, &m_redoStack}) {
    for (const SlotPtr& slot : *stack) {
      total += slot->data ? slot->data->size() : 0;
      if (slot->blocks) count(slot->blocks->blocks);
    }
  }
  return total;
}

void HistoryStore::applyBudget(std::int64_t) {
  assertMainThread();
  if (m_maxDepthSource) m_maxDepth = std::max(m_maxDepthSource(), 1);
  if (m_undoStack.size() > m_maxDepth) m_undoStack.remove(0, m_undoStack.size() - m_maxDepth);
  refreshAvailability();
}

void HistoryStore::trim(double fraction) {
  assertMainThread();
  if (fraction <= 0) {
    dropPreparation();
    m_undoStack.clear();
    m_redoStack.clear();
    m_memo = {};
    m_preparedTracks.reset();
    m_journalBlocks.reset();
    refreshAvailability();
    return;
  }
  const qsizetype keep = std::max<qsizetype>(4, static_cast<qsizetype>(std::trunc(fraction * m_maxDepth)));
  // A budget change that leaves room for everything held must not cost the user their redo steps.
  if (m_undoStack.size() <= keep && m_redoStack.size() <= keep) return;
  m_redoStack.clear();
  if (m_undoStack.size() > keep) m_undoStack.remove(0, m_undoStack.size() - keep);
  refreshAvailability();
}

void HistoryStore::tearDown() {
  assertMainThread();
  // A write cut short by its budget, or still under way with one, is finished too.
  if (m_writeTimer || m_journalWaitsForEncoding || m_journalWaitsForHold || m_journalUnfinished ||
      m_journalWritesOut > 0) {
    if (m_writeTimer) m_scheduler->cancelTimer(*m_writeTimer);
    m_writeTimer.reset();
    writeJournal(/*afterEncoding=*/false, /*finishing=*/true);
  }
  m_tornDown = true;
  dropPreparation();
  m_undoStack.clear();
  m_redoStack.clear();
  m_memo = {};
  m_preparedTracks.reset();
  m_journalBlocks.reset();
  refreshAvailability();
  leaveRegistry();
}

}  // namespace vorn
