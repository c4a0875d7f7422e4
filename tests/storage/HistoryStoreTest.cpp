#include "storage/HistoryStore.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"
#include "storage/BundleFiles.h"
#include "storage/HistoryJournal.h"
#include "storage/HistorySnapshotCodec.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::ManualSaveScheduler;
using test::TempDir;

Project version(int n) { return test::sampleProject(QStringLiteral("v%1").arg(n)); }

struct HistoryFixture {
  TempDir dir;
  QString bundle = dir.path(QStringLiteral("H.vornproj"));
  std::shared_ptr<ManualSaveScheduler> scheduler = std::make_shared<ManualSaveScheduler>();

  // The history belongs to the bundle's document: the sample project, which every version(n) shares.
  HistoryFixture() { dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(version(0)))); }

  std::unique_ptr<HistoryStore> open(int depth = 50) {
    auto store = std::make_unique<HistoryStore>(depth, scheduler);
    store->attach(bundle);
    return store;
  }
  QString journalPath() const { return bundle + QStringLiteral("/history.journal"); }
};

TEST(HistoryStoreTest, UndoAndRedoWorkAcrossSessions) {
  HistoryFixture f;
  QDir().mkpath(f.bundle);
  auto store = f.open();
  store->record(QStringLiteral("Edit"), QStringLiteral("editor"), version(0));
  store->record(QStringLiteral("Move clip"), QStringLiteral("canvas"), version(1));
  store->record(QStringLiteral("Edit"), std::nullopt, version(2));
  f.scheduler->advance(300ms);
  store->tearDown();
  store.reset();

  auto reopened = f.open();
  EXPECT_EQ(reopened->undoLabels(), (QStringList{"Edit", "Move clip", "Edit"}));
  EXPECT_TRUE(reopened->canUndo());
  EXPECT_FALSE(reopened->canRedo());
  std::optional<HistoryStore::Restore> restore = reopened->undo(version(3));
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->project, version(2));
  EXPECT_FALSE(restore->section.has_value());
  restore = reopened->undo(restore->project);
  EXPECT_EQ(restore->project, version(1));
  EXPECT_EQ(restore->section, QStringLiteral("canvas"));
  restore = reopened->undo(restore->project);
  EXPECT_EQ(restore->project, version(0));
  EXPECT_FALSE(reopened->canUndo());
  EXPECT_FALSE(reopened->undo(version(0)).has_value());

  restore = reopened->redo(version(0));
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->project, version(1));
  EXPECT_EQ(reopened->undoLabels(), QStringList{"undo"});
  EXPECT_EQ(reopened->redoLabels(), (QStringList{"redo", "redo"}));

  // The redo stack comes back too.
  f.scheduler->advance(300ms);
  reopened->tearDown();
  auto third = f.open();
  EXPECT_EQ(third->redo(version(1))->project, version(2));
}

TEST(HistoryStoreTest, ClosingWithinTheQuietPeriodStillJournalsTheLastChange) {
  HistoryFixture f;
  auto store = f.open();
  store->record(QStringLiteral("Edit"), std::nullopt, version(0));
  f.scheduler->advance(300ms);
  store->record(QStringLiteral("Last"), std::nullopt, version(1));
  f.scheduler->advance(100ms);
  store->tearDown();
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo.size(), 2);
}

// Quitting right after an undo, before the step it made was encoded or its journal write was due: the next
// session has the same stacks and each step still holds its project, whether the undo came late in a session
// or just after the project was opened again.
TEST(HistoryStoreTest, QuittingRightAfterAnUndoKeepsBothStacks) {
  for (const bool reopenedFirst : {false, true}) {
    SCOPED_TRACE(reopenedFirst ? "undo just after reopening" : "undo late in a session");
    HistoryFixture f;
    f.scheduler->inlineBackground = false;
    auto store = f.open();
    f.scheduler->runBackground();
    for (int i = 0; i < 4; ++i) {
      store->record(QStringLiteral("e%1").arg(i), QStringLiteral("editor"), version(i));
      f.scheduler->advance(300ms);
      f.scheduler->runBackground();
    }
    if (reopenedFirst) {
      store->tearDown();
      store = f.open();
      f.scheduler->runBackground();
    }
    // The undo hands back v3 and keeps v4 for redo; the quit comes before anything ran in the background.
    std::optional<HistoryStore::Restore> restore = store->undo(version(4));
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->project, version(3));
    const QStringList undoLabels = store->undoLabels();
    const QStringList redoLabels = store->redoLabels();
    store->tearDown();
    f.scheduler->runBackground();
    store.reset();

    auto next = f.open();
    f.scheduler->runBackground();
    EXPECT_EQ(next->undoLabels(), undoLabels);
    EXPECT_EQ(next->redoLabels(), redoLabels);
    restore = next->redo(version(3));
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->project, version(4));
    EXPECT_EQ(restore->section, QStringLiteral("editor"));
    for (int i = 3; i >= 0; --i) {
      restore = next->undo(restore->project);
      ASSERT_TRUE(restore) << i;
      EXPECT_EQ(restore->project, version(i)) << i;
    }
    EXPECT_FALSE(next->canUndo());
    next->tearDown();
    f.scheduler->runBackground();
  }
}

TEST(HistoryStoreTest, BurstOfRecordsGivesOneWriteAfterTheLast) {
  HistoryFixture f;
  auto store = f.open();
  for (int i = 0; i < 10; ++i) {
    store->record(QStringLiteral("Edit"), std::nullopt, version(i));
    f.scheduler->advance(20ms);
  }
  f.scheduler->advance(279ms);
  EXPECT_FALSE(QFileInfo::exists(f.journalPath()));
  f.scheduler->advance(1ms);
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo.size(), 10);

  // An unattached history schedules no write at all.
  HistoryStore memoryOnly(50, f.scheduler);
  memoryOnly.record(QStringLiteral("Edit"), std::nullopt, version(0));
  EXPECT_EQ(f.scheduler->pendingTimers(), 0u);
}

// While held, nothing reaches the journal, a write under way included; once the hold ends it holds every step in
// order, and closing while held writes it all the same.
TEST(HistoryStoreTest, AHeldJournalIsWrittenOnceTheHoldEndsAndWhenClosing) {
  struct Case {
    const char* name;
    // Before the hold: whether the write of the first step is already handed to the background.
    bool writeUnderWay;
    bool closeWhileHeld;
  };
  const Case cases[] = {
      {"held before the write is due", false, false},
      {"held while a write is under way", true, false},
      {"closed while held", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFixture f;
    f.scheduler->inlineBackground = false;
    auto store = f.open();
    f.scheduler->runBackground();
    store->record(QStringLiteral("e0"), std::nullopt, version(0));
    f.scheduler->runBackground();
    if (c.writeUnderWay) {
      f.scheduler->advance(HistoryStore::kJournalDelay);
      ASSERT_EQ(f.scheduler->pendingBackground(), 1u);
    }
    store->holdJournalWrites(true);
    store->record(QStringLiteral("e1"), std::nullopt, version(1));
    f.scheduler->runBackground();
    f.scheduler->advance(HistoryStore::kJournalDelay * 4);
    f.scheduler->runBackground();
    EXPECT_FALSE(QFileInfo::exists(f.journalPath())) << "nothing is written while held";
    if (c.closeWhileHeld) {
      store->tearDown();
    } else {
      store->holdJournalWrites(false);
    }
    f.scheduler->runBackground();
    const HistoryJournal journal = HistoryJournal::read(f.bundle);
    QStringList labels;
    for (const HistoryEntry& entry : journal.undo) labels.append(entry.label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("e0"), QStringLiteral("e1")}));
    if (!c.closeWhileHeld) store->tearDown();
    f.scheduler->runBackground();
  }

  // The write closing makes is not stopped by a hold that begins while it is under way (a closing editor's last save
  // starts after the history's tear-down).
  HistoryFixture f;
  f.scheduler->inlineBackground = false;
  auto store = f.open();
  f.scheduler->runBackground();
  store->record(QStringLiteral("e0"), std::nullopt, version(0));
  f.scheduler->runBackground();
  store->tearDown();
  store->holdJournalWrites(true);
  f.scheduler->runBackground();
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo.size(), 1);
}

QList<HistoryEntry> entries(int count, int from = 0) {
  QList<HistoryEntry> list;
  for (int i = from; i < from + count; ++i) {
    list.append({QStringLiteral("e%1").arg(i), *HistorySnapshotCodec::encodeData(version(i)),
                 QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addSecs(i), std::nullopt});
  }
  return list;
}

TEST(HistoryStoreTest, JournalIsTrimmedToTheDepthAndMergedBehindNewSteps) {
  HistoryFixture f;
  HistoryJournal::write(HistoryJournal{entries(200), entries(3, 500)}, f.bundle);
  f.scheduler->inlineBackground = false;
  auto store = f.open(50);
  // Recorded while the journal is still loading: stays newest. The record left the redo stack empty, so
  // the journal's redo steps are taken.
  store->record(QStringLiteral("fresh"), std::nullopt, version(999));
  f.scheduler->runBackground();
  ASSERT_EQ(store->undoCount(), 50);
  EXPECT_EQ(store->undoLabels().first(), QStringLiteral("e151"));
  EXPECT_EQ(store->undoLabels().last(), QStringLiteral("fresh"));
  EXPECT_EQ(store->redoCount(), 3);

  HistoryFixture g;
  HistoryJournal::write(HistoryJournal{entries(200), entries(3, 500)}, g.bundle);
  auto quiet = g.open(50);
  EXPECT_EQ(quiet->undoLabels().first(), QStringLiteral("e150"));
  EXPECT_EQ(quiet->redoLabels(), (QStringList{"e500", "e501", "e502"}));
}

TEST(HistoryStoreTest, DamagedSnapshotIsDroppedWhenReadAndPlainJsonIsAccepted) {
  HistoryFixture f;
  QList<HistoryEntry> undo = entries(3);
  undo[0].snapshotData = jsonText(encodeJson(version(0)), false);  // plain JSON
  undo[2].snapshotData = undo[2].snapshotData.left(undo[2].snapshotData.size() / 2);
  HistoryJournal::write(HistoryJournal{undo, {}}, f.bundle);
  auto store = f.open();
  EXPECT_EQ(store->undoLabels(), (QStringList{"e0", "e1"}));
  EXPECT_EQ(store->undo(version(9))->project, version(1));
  EXPECT_EQ(store->undo(version(1))->project, version(0));
  EXPECT_FALSE(store->canUndo());
}

// Entries that are Base64 but hold no snapshot would be undo steps that do nothing: they are not restored,
// and a frame's claimed length is never allocated before it is checked against its block.
TEST(HistoryStoreTest, EntriesWithoutASnapshotAreNotRestored) {
  const QByteArray good = *HistorySnapshotCodec::encodeData(version(1));
  const auto claiming = [&](quint64 length) {
    QByteArray frame = good;
    qToLittleEndian<quint64>(length, frame.data() + 4);
    return frame;
  };
  const QByteArray bad[] = {
      QByteArray("garbage that is no project"),
      claiming(quint64(1) << 30),
      claiming(~quint64(0)),
      claiming(static_cast<quint64>(good.size()) * 300),
      QByteArray("VLZ4") + QByteArray(8, '\xff'),
      jsonText(QJsonObject{{QStringLiteral("name"), QStringLiteral("not a project")}}, false),
  };
  for (const QByteArray& data : bad) {
    HistoryFixture f;
    QList<HistoryEntry> undo = entries(1);
    undo[0].snapshotData = data;
    QList<HistoryEntry> redo = entries(1, 7);
    redo[0].snapshotData = data;
    HistoryJournal::write(HistoryJournal{undo, redo}, f.bundle);
    auto store = f.open();
    EXPECT_FALSE(store->canUndo()) << data.left(40).toHex().constData();
    EXPECT_FALSE(store->canRedo()) << data.left(40).toHex().constData();
  }
  EXPECT_FALSE(HistorySnapshotCodec::decompress(claiming(quint64(1) << 30)).has_value());
}

// A journal copied in from another project's bundle must not let undo put that project in place of this one.
TEST(HistoryStoreTest, JournalOfAnotherProjectIsIgnored) {
  Project other = version(5);
  other.id = test::uuid(55);
  const QByteArray foreignSnapshot = *HistorySnapshotCodec::encodeData(other);

  // A journal naming another project is ignored as a whole.
  HistoryFixture named;
  HistoryJournal::write(HistoryJournal{entries(2), {}, test::uuid(55)}, named.bundle);
  EXPECT_FALSE(named.open()->canUndo());

  // Older journals name no project: each snapshot of another project is dropped.
  HistoryFixture unnamed;
  QList<HistoryEntry> undo = entries(3);
  undo[1].snapshotData = foreignSnapshot;
  QList<HistoryEntry> redo = entries(1, 7);
  redo[0].snapshotData = foreignSnapshot;
  HistoryJournal::write(HistoryJournal{undo, redo}, unnamed.bundle);
  auto store = unnamed.open();
  EXPECT_EQ(store->undoLabels(), (QStringList{"e0", "e2"}));
  EXPECT_FALSE(store->canRedo());

  // Without a document to tie it to, no journal is used.
  HistoryFixture noDocument;
  HistoryJournal::write(HistoryJournal{entries(2), {}}, noDocument.bundle);
  QFile::remove(noDocument.bundle + QStringLiteral("/project.json"));
  EXPECT_FALSE(noDocument.open()->canUndo());
}

// A store attached while its document is being opened takes the journal the editor's read of the document tells it
// to: the same steps as a store that reads the document's id itself, whichever of the journal's read and the
// document's id comes first, and nothing before the id is in.
TEST(HistoryStoreTest, AJournalAttachedWhileOpeningIsCheckedAgainstTheOpenedDocument) {
  Project other = version(5);
  other.id = test::uuid(55);
  QList<HistoryEntry> unnamed = entries(3);
  unnamed[1].snapshotData = *HistorySnapshotCodec::encodeData(other);
  const struct {
    const char* what;
    HistoryJournal journal;
    QStringList undo;
  } cases[] = {
      {"named for this project", HistoryJournal{entries(2), {}, version(0).id}, {"e0", "e1"}},
      {"named for another project", HistoryJournal{entries(2), {}, test::uuid(55)}, {}},
      {"naming none, one step of another project", HistoryJournal{unnamed, {}}, {"e0", "e2"}},
  };
  for (const auto& journalCase : cases) {
    for (const bool idFirst : {false, true}) {
      SCOPED_TRACE(std::string(journalCase.what) + (idFirst ? ", the id first" : ", the journal first"));
      HistoryFixture f;
      HistoryJournal::write(journalCase.journal, f.bundle);
      EXPECT_EQ(f.open()->undoLabels(), journalCase.undo);

      f.scheduler->inlineBackground = false;
      const auto settle = [&f] {
        f.scheduler->runBackground();
        f.scheduler->advance(0ms);
        f.scheduler->runBackground();
      };
      HistoryStore opening(50, f.scheduler);
      opening.attachOpening(f.bundle);
      if (idFirst) opening.documentOpened(version(0).id);
      settle();
      EXPECT_EQ(opening.undoCount(), idFirst ? journalCase.undo.size() : 0);
      if (!idFirst) opening.documentOpened(version(0).id);
      settle();
      EXPECT_EQ(opening.undoLabels(), journalCase.undo);
      EXPECT_EQ(opening.canUndo(), !journalCase.undo.isEmpty());
      opening.tearDown();
    }
  }
}

// A journal that names this project offers its steps as soon as it is read, each decoded only when undone: a step
// that turns out not to decode, or to hold another project, is passed over for the one before it.
TEST(HistoryStoreTest, StepsOfAJournalNamingItsProjectAreDecodedWhenUndone) {
  Project other = version(5);
  other.id = test::uuid(55);
  HistoryFixture f;
  QList<HistoryEntry> undo = entries(5);
  undo[2].snapshotData = QByteArray("garbage that is no project");
  undo[3].snapshotData = *HistorySnapshotCodec::encodeData(other);
  QList<HistoryEntry> redo = entries(2, 7);
  redo[0].snapshotData = QByteArray("VLZ4") + QByteArray(8, '\xff');
  HistoryJournal::write(HistoryJournal{undo, redo, version(0).id}, f.bundle);
  auto store = f.open();
  EXPECT_EQ(store->undoLabels(), (QStringList{"e0", "e1", "e2", "e3", "e4"}));
  EXPECT_EQ(store->redoLabels(), (QStringList{"e7", "e8"}));

  std::optional<HistoryStore::Restore> restore = store->undo(version(9));
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->project, version(4));
  restore = store->undo(restore->project);
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->project, version(1));
  EXPECT_EQ(store->undoLabels(), QStringList{"e0"});
  EXPECT_EQ(store->undo(restore->project)->project, version(0));
  EXPECT_FALSE(store->canUndo());
  EXPECT_FALSE(store->undo(version(0)).has_value());

  // A journal whose only step does not decode leaves nothing to undo once it is tried.
  HistoryFixture g;
  QList<HistoryEntry> lone = entries(1);
  lone[0].snapshotData = QByteArray("garbage that is no project");
  HistoryJournal::write(HistoryJournal{lone, {}, version(0).id}, g.bundle);
  auto second = g.open();
  EXPECT_TRUE(second->canUndo());
  EXPECT_FALSE(second->undo(version(3)).has_value());
  EXPECT_FALSE(second->canUndo());
}

TEST(HistoryStoreTest, WrittenJournalNamesItsProject) {
  HistoryFixture f;
  auto store = f.open();
  store->record(QStringLiteral("Edit"), std::nullopt, version(0));
  f.scheduler->advance(300ms);
  EXPECT_EQ(HistoryJournal::read(f.bundle).projectID, version(0).id);

  // Copied into a bundle of another project, it is ignored there.
  HistoryFixture g;
  Project other = version(0);
  other.id = test::uuid(55);
  g.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(other)));
  QFile::copy(f.journalPath(), g.journalPath());
  EXPECT_FALSE(g.open()->canUndo());
  EXPECT_TRUE(f.open()->canUndo());
}

TEST(HistoryStoreTest, UnusableJournalsGiveEmptyStacks) {
  const QByteArray good = encodeJsonText(HistoryJournal{entries(1), {}}, false);
  QByteArray fractional = good;
  fractional.replace("09:00:00Z", "09:00:00.5Z");
  QByteArray noRedo = good;
  noRedo.replace("\"redo\":[],", "");
  ASSERT_NE(noRedo, good);
  QByteArray badBase64 = good;
  badBase64.replace("\"snapshotData\":\"", "\"snapshotData\":\"*");
  for (const QByteArray& text : {fractional, noRedo, badBase64, QByteArray("{\"undo\":"), QByteArray()}) {
    HistoryFixture f;
    if (!text.isEmpty()) f.dir.write(QStringLiteral("H.vornproj/history.journal"), text);
    auto store = f.open();
    EXPECT_EQ(store->undoCount(), 0) << text.left(80).constData();
    EXPECT_FALSE(store->canUndo());
  }
}

TEST(HistoryStoreTest, DepthBoundAndRedoClearing) {
  HistoryFixture f;
  HistoryStore store(25, f.scheduler);
  for (int i = 0; i < 26; ++i) store.record(QStringLiteral("s%1").arg(i), std::nullopt, version(i));
  EXPECT_EQ(store.undoCount(), 25);
  EXPECT_EQ(store.undoLabels().first(), QStringLiteral("s1"));
  store.undo(version(26));
  store.undo(version(25));
  EXPECT_TRUE(store.canRedo());
  store.record(QStringLiteral("new"), std::nullopt, version(24));
  EXPECT_FALSE(store.canRedo());
  EXPECT_EQ(HistoryStore::depthFor(1.0, 1.0), 50);
  EXPECT_EQ(HistoryStore::depthFor(3.0, 1.0), 150);
  EXPECT_EQ(HistoryStore::depthFor(0.4, 0.15), 25);
}

TEST(HistoryStoreTest, BudgetTrims) {
  HistoryFixture f;
  const auto filled = [&]() {
    auto store = std::make_unique<HistoryStore>(25, f.scheduler);
    for (int i = 0; i < 10; ++i) store->record(QStringLiteral("Edit"), std::nullopt, version(i));
    store->undo(version(10));
    store->undo(version(9));
    return store;
  };
  auto store = filled();
  // A budget change with room for everything keeps the redo steps.
  store->applyBudget(1);
  store->trim(1.0);
  EXPECT_EQ(store->undoCount(), 8);
  EXPECT_EQ(store->redoCount(), 2);
  store->trim(0.1);
  EXPECT_EQ(store->undoCount(), 4);
  EXPECT_EQ(store->redoCount(), 0);
  EXPECT_FALSE(store->canRedo());
  store->trim(0);
  EXPECT_EQ(store->undoCount(), 0);
  EXPECT_FALSE(store->canUndo());
}

TEST(HistoryStoreTest, ABudgetChangeReReadsTheDepthAndDropsTheOldestSteps) {
  HistoryFixture f;
  HistoryStore store(25, f.scheduler);
  for (int i = 0; i < 10; ++i) store.record(QStringLiteral("s%1").arg(i), std::nullopt, version(i));
  int depth = 6;
  store.setMaximumDepthSource([&depth] { return depth; });
  EXPECT_EQ(store.maxDepth(), 25);
  store.applyBudget(0);
  EXPECT_EQ(store.maxDepth(), 6);
  EXPECT_EQ(store.undoCount(), 6);
  EXPECT_EQ(store.undoLabels().first(), QStringLiteral("s4"));
  // The depth grows back with the budget; what was dropped stays dropped.
  depth = 50;
  store.applyBudget(0);
  EXPECT_EQ(store.maxDepth(), 50);
  EXPECT_EQ(store.undoCount(), 6);
  EXPECT_EQ(store.cacheName(), QStringLiteral("HistoryStore"));
}

TEST(HistoryStoreTest, SnapshotsAreEncodedInTheBackground) {
  HistoryFixture f;
  f.scheduler->inlineBackground = false;
  HistoryStore store(50, f.scheduler);
  store.record(QStringLiteral("Edit"), std::nullopt, version(0));
  EXPECT_EQ(store.currentBytes(), 0);
  f.scheduler->runBackground();
  EXPECT_GT(store.currentBytes(), 0);
  EXPECT_EQ(store.undo(version(1))->project, version(0));
}

// Edits arriving faster than compression must not pile up a queue of project copies: one encoding
// runs at a time, newest step first, and steps that fell off the stack are never encoded.
TEST(HistoryStoreTest, BurstOfEditsEncodesOnlyTheStepsStillHeld) {
  HistoryFixture f;
  f.scheduler->inlineBackground = false;
  HistoryStore store(5, f.scheduler);
  for (int i = 0; i < 200; ++i) store.record(QStringLiteral("s%1").arg(i), std::nullopt, version(i));
  EXPECT_EQ(f.scheduler->pendingBackground(), 1u);
  EXPECT_EQ(store.currentBytes(), 0);

  // The encoding started by the first edit (its step is long gone), then one for each step held.
  EXPECT_EQ(f.scheduler->runBackground(), 6);
  const qint64 allEncoded = store.currentBytes();
  EXPECT_GT(allEncoded, 0);
  EXPECT_EQ(store.undo(version(200))->project, version(199));
  EXPECT_EQ(f.scheduler->runBackground(), 1);
  EXPECT_EQ(store.redo(version(199))->project, version(200));
  for (int i = 199; i >= 195; --i) EXPECT_EQ(store.undo(version(i + 1))->project, version(i)) << i;
  EXPECT_FALSE(store.canUndo());
}

// An encoding that finishes after its step was dropped leaves the stacks as they are and goes on
// with the steps still waiting.
TEST(HistoryStoreTest, EncodingOfADroppedStepIsDiscarded) {
  HistoryFixture f;
  f.scheduler->inlineBackground = false;
  HistoryStore store(3, f.scheduler);
  store.record(QStringLiteral("first"), std::nullopt, version(1));
  store.trim(0);
  store.record(QStringLiteral("second"), std::nullopt, version(2));
  EXPECT_EQ(f.scheduler->runBackground(), 2);
  EXPECT_EQ(store.undoLabels(), QStringList{QStringLiteral("second")});
  EXPECT_GT(store.currentBytes(), 0);
  EXPECT_EQ(store.undo(version(3))->project, version(2));
}

// A long project: one track of many named clips, a second apart.
Project longProject(int clips) {
  Project project = version(0);
  Track track;
  track.id = test::uuid(900);
  for (int i = 0; i < clips; ++i) {
    Clip clip;
    clip.id = QUuid::createUuidV5(QUuid(), QString::number(i));
    clip.assetID = QUuid::createUuidV5(QUuid(), QStringLiteral("asset %1").arg(i));
    clip.startTime = i * 3.0;
    clip.duration = 2.0;
    clip.sourceDuration = 2.0;
    clip.name = QStringLiteral("Clip %1").arg(i);
    track.clips.append(clip);
  }
  project.timeline.tracks = {track};
  return project;
}

// Steps that differ by one clip share all but the blocks around it: a long run of small edits to a large
// project holds little more than one copy of it, and each step still undoes to exactly its project.
TEST(HistoryStoreTest, StepsThatDifferByAClipShareTheRestOfTheirBytes) {
  const Project start = longProject(3000);
  HistorySnapshotCodec::Memo memo;
  const std::optional<HistorySnapshotCodec::Blocks> first = HistorySnapshotCodec::encodeBlocks(start, memo);
  ASSERT_TRUE(first);
  qint64 whole = 0;
  for (const HistorySnapshotCodec::Block& block : first->blocks) whole += block.packed.size();
  ASSERT_GT(first->blocks.size(), 4);

  HistoryFixture f;
  f.scheduler->inlineBackground = false;
  HistoryStore store(50, f.scheduler);
  Project project = start;
  Track shortLane = project.timeline.tracks[0];
  shortLane.id = test::uuid(901);
  shortLane.clips.resize(40);
  for (Clip& clip : shortLane.clips) clip.id = QUuid::createUuidV5(shortLane.id, clip.name);
  project.timeline.tracks.append(shortLane);
  std::vector<Project> recorded;
  for (int edit = 0; edit < 20; ++edit) {
    recorded.push_back(project);
    store.record(QStringLiteral("Edit"), std::nullopt, project);
    f.scheduler->runBackground();
    Track& longLane = project.timeline.tracks[project.timeline.tracks[0].clips.size() == 3000 ? 0 : 1];
    longLane.clips[edit * 97 % 3000].name = QStringLiteral("Renamed %1").arg(edit);
    // Now and then the lanes trade places, or the short one changes alone.
    if (edit % 7 == 3) project.timeline.tracks.swapItemsAt(0, 1);
    if (edit % 5 == 4) project.timeline.tracks.last().isMuted = !project.timeline.tracks.last().isMuted;
  }
  // Twenty steps hold far less than twenty copies: each adds only the blocks around its one changed clip.
  EXPECT_LT(store.currentBytes(), whole * 8);
  // A clip renamed, inserted or removed anywhere in the long track leaves all but the blocks around it
  // shared with the step before, and the blocks still make exactly the edited project.
  Clip inserted = start.timeline.tracks[0].clips[5];
  inserted.id = test::uuid(902);
  inserted.startTime = 9 * 3.0 + 2.25;  // in the gap after the tenth clip
  inserted.duration = 0.5;
  const std::vector<std::function<void(QList<Clip>&)>> smallEdits = {
      [](QList<Clip>& clips) { clips[1500].name = QStringLiteral("Renamed"); },
      [&inserted](QList<Clip>& clips) { clips.insert(10, inserted); },
      [](QList<Clip>& clips) { clips.remove(2000); },
      [](QList<Clip>& clips) { clips.removeFirst(); },
  };
  for (std::size_t e = 0; e < smallEdits.size(); ++e) {
    HistorySnapshotCodec::Memo after = memo;
    Project edited = start;
    smallEdits[e](edited.timeline.tracks[0].clips);
    const std::optional<HistorySnapshotCodec::Blocks> second = HistorySnapshotCodec::encodeBlocks(edited, after);
    ASSERT_TRUE(second) << e;
    qint64 fresh = 0;
    for (const HistorySnapshotCodec::Block& block : second->blocks) {
      const bool shared = std::any_of(first->blocks.begin(), first->blocks.end(), [&block](const auto& old) {
        return old.packed.constData() == block.packed.constData();
      });
      fresh += shared ? 0 : block.packed.size();
    }
    EXPECT_LT(fresh, whole / 4) << e;
    EXPECT_EQ(HistorySnapshotCodec::decodeBlocks(*second), edited) << e;
  }
  for (int edit = 19; edit >= 0; --edit) {
    const std::optional<HistoryStore::Restore> undone = store.undo(project);
    ASSERT_TRUE(undone) << edit;
    EXPECT_EQ(undone->project, recorded[static_cast<std::size_t>(edit)]) << edit;
    project = undone->project;
  }
  // The blocks make the same frame the journal keeps.
  EXPECT_EQ(HistorySnapshotCodec::decodeData(first->frame()), start);
}

// Edits that move every clip change every run of clips: each step is kept as what changed against the
// step before, so a run of them holds a few copies of the project rather than one a step; every step still
// undoes to exactly its project, however many steps back, and the journal is given frames that read on
// their own.
// The encoder keeps the text of only the runs of clips a step wrote, for their next version to be compressed
// against; a run it took unchanged is read back from its blocks when a later step changes it, and that step
// still costs about what changed.
TEST(HistorySnapshotCodecTest, TheMemoKeepsTheTextOfOnlyTheRunsAStepWrote) {
  const auto keptText = [](const HistorySnapshotCodec::Memo& memo) {
    qint64 bytes = 0;
    for (const HistorySnapshotCodec::TrackMemo& track : memo.tracks) {
      for (const HistorySnapshotCodec::RunMemo& run : track.runs) bytes += run.text.size();
    }
    return bytes;
  };
  const auto packedBytes = [](const HistorySnapshotCodec::Blocks& blocks, const HistorySnapshotCodec::Memo& before) {
    qint64 fresh = 0;
    for (const HistorySnapshotCodec::Block& block : blocks.blocks) {
      bool shared = false;
      for (const HistorySnapshotCodec::TrackMemo& track : before.tracks) {
        for (const HistorySnapshotCodec::Block& known : track.blocks) shared |= known.packed.constData() == block.packed.constData();
      }
      fresh += shared ? 0 : block.packed.size();
    }
    return fresh;
  };
  Project project = longProject(3000);
  HistorySnapshotCodec::Memo memo;
  const std::optional<HistorySnapshotCodec::Blocks> first = HistorySnapshotCodec::encodeBlocks(project, memo);
  ASSERT_TRUE(first);
  const qint64 whole = keptText(memo);
  ASSERT_GT(whole, 100000);

  for (const int at : {1500, 1501, 40, 2900}) {
    SCOPED_TRACE(at);
    project.timeline.tracks[0].clips[at].name = QStringLiteral("Renamed %1").arg(at);
    const HistorySnapshotCodec::Memo before = memo;
    const std::optional<HistorySnapshotCodec::Blocks> step = HistorySnapshotCodec::encodeBlocks(project, memo);
    ASSERT_TRUE(step);
    EXPECT_GT(keptText(memo), 0);
    EXPECT_LT(keptText(memo), whole / 8);
    EXPECT_LT(packedBytes(*step, before), 2000);
    EXPECT_EQ(HistorySnapshotCodec::decodeBlocks(*step), project);
  }
}

// A project of a few long tracks as the editor leaves them: clips with a modifier, a dissolve now and then.
Project tracksProject(int tracks, int clips) {
  Project project = version(0);
  for (int t = 0; t < tracks; ++t) {
    Track track;
    track.id = test::uuid(1000 + t);
    track.name = QStringLiteral("Video %1").arg(t + 1);
    for (int i = 0; i < clips; ++i) {
      Clip clip;
      clip.id = QUuid::createUuidV5(track.id, QString::number(i));
      clip.assetID = test::uuid(100 + i % 7);
      clip.startTime = i * 3.0;  // half a second apart
      clip.duration = 2.5;
      clip.sourceDuration = 2.5;
      clip.name = QStringLiteral("Shot %1").arg(i);
      Modifier gain;
      gain.id = QUuid::createUuidV5(clip.id, QStringLiteral("gain"));
      gain.kindID = QStringLiteral("audio.gain");
      gain.parameters.setValue(QStringLiteral("gain"), ModifierValue::makeDouble(0.5));
      clip.modifiers.append(gain);
      track.clips.append(clip);
    }
    for (int i = 0; i + 1 < clips; i += 10) {
      TimelineTransition transition;
      transition.id = QUuid::createUuidV5(track.id, QStringLiteral("t%1").arg(i));
      transition.fromClipID = track.clips[i].id;
      transition.toClipID = track.clips[i + 1].id;
      transition.duration = 0.5;
      track.transitions.append(transition);
    }
    project.timeline.tracks.append(track);
  }
  return project;
}

// A step encoded against the step before it, taking the tracks and runs of clips that did not change, is
// the very encoding of a step encoded with nothing before it: the same text, cut into the same blocks, the
// same frame and the same journal bytes, whatever the edit.
TEST(HistorySnapshotCodecTest, AStepEncodedAgainstTheOneBeforeIsTheStepEncodedAfresh) {
  Project project = tracksProject(3, 700);
  std::vector<Project> earlier;
  // The clip at `at` of one track takes the place of the clip at the same time on another.
  const auto moved = [](Project& p, int fromTrack, int at, int toTrack) {
    p.timeline.tracks[toTrack].clips[at] = p.timeline.tracks[fromTrack].clips.takeAt(at);
  };
  const std::vector<std::pair<const char*, std::function<void(Project&)>>> edits = {
      {"trim", [](Project& p) { p.timeline.tracks[1].clips[350].duration -= 0.1; }},
      {"trim the first clip", [](Project& p) { p.timeline.tracks[0].clips[0].duration -= 0.1; }},
      {"trim the last clip", [](Project& p) { p.timeline.tracks[2].clips.last().sourceDuration -= 0.1; }},
      {"move", [](Project& p) { p.timeline.tracks[0].clips[200].startTime += 0.25; }},
      {"move across tracks", [&moved](Project& p) { moved(p, 0, 420, 2); }},
      {"delete", [](Project& p) { p.timeline.tracks[1].clips.remove(128); }},
      {"delete the first clip", [](Project& p) { p.timeline.tracks[2].clips.removeFirst(); }},
      {"add",
       [](Project& p) {
         Clip clip = p.timeline.tracks[1].clips[10];
         clip.id = test::uuid(1100);
         clip.startTime += 2.6;  // in the gap after it
         clip.duration = 0.3;
         p.timeline.tracks[1].clips.insert(11, clip);
       }},
      {"rename with special characters",
       [](Project& p) {
         p.timeline.tracks[0].clips[500].name =
             QStringLiteral("\"Quote\" \\ back/slash \t tab \u00e9\u2028 \U0001F3AC") + QChar(0x01);
       }},
      {"modifier change",
       [](Project& p) {
         p.timeline.tracks[2].clips[77].modifiers[0].parameters.setValue(QStringLiteral("gain"),
                                                                         ModifierValue::makeDouble(-3.0 / 7));
       }},
      {"track renamed", [](Project& p) { p.timeline.tracks[1].name = QStringLiteral("Lane \"B\""); }},
      {"track added",
       [](Project& p) {
         Track track = p.timeline.tracks[0];
         track.id = test::uuid(1200);
         for (Clip& clip : track.clips) clip.id = QUuid::createUuidV5(track.id, clip.id.toString());
         track.transitions.clear();
         p.timeline.tracks.insert(1, track);
       }},
      {"tracks swapped", [](Project& p) { p.timeline.tracks.swapItemsAt(0, 2); }},
      {"track removed", [](Project& p) { p.timeline.tracks.removeAt(1); }},
      {"undo", [&earlier](Project& p) { p = earlier[earlier.size() - 3]; }},
      {"redo", [&earlier](Project& p) { p = earlier[earlier.size() - 2]; }},
      {"every clip changed",
       [](Project& p) {
         for (Track& track : p.timeline.tracks) {
           for (Clip& clip : track.clips) clip.startTime += 0.001;
         }
       }},
      {"project renamed", [](Project& p) { p.name = QStringLiteral("Renamed \u00fc"); }},
      {"nothing changed", [](Project&) {}},
  };
  HistorySnapshotCodec::Memo memo;
  ASSERT_TRUE(HistorySnapshotCodec::encodeBlocks(project, memo));
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    earlier.push_back(project);
    edit(project);
    HistorySnapshotCodec::Memo none;
    const std::optional<HistorySnapshotCodec::Blocks> fresh = HistorySnapshotCodec::encodeBlocks(project, none);
    const std::optional<HistorySnapshotCodec::Blocks> step = HistorySnapshotCodec::encodeBlocks(project, memo);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->plainText(), encodeJsonText(project, JsonTextStyle{false, false, false}));
    EXPECT_EQ(step->plainSize, fresh->plainSize);
    // A run compressed against its earlier text is one block; every other block is the fresh encoding's
    // block at the same place, and the journal keeps it as the same bytes.
    const auto placed = [](const HistorySnapshotCodec::Blocks& blocks) {
      std::map<qint64, const HistorySnapshotCodec::Block*> at;
      qint64 offset = 0;
      for (const HistorySnapshotCodec::Block& block : blocks.blocks) {
        at.emplace(offset, &block);
        offset += block.plainSize;
      }
      return at;
    };
    const std::map<qint64, const HistorySnapshotCodec::Block*> freshAt = placed(*fresh);
    for (const auto& [offset, block] : placed(*step)) {
      if (block->base || block->zstd) continue;
      const auto same = freshAt.find(offset);
      ASSERT_NE(same, freshAt.end()) << offset;
      const HistorySnapshotCodec::Block& b = *same->second;
      ASSERT_EQ(std::tie(block->plainSize, block->hash, block->check), std::tie(b.plainSize, b.hash, b.check))
          << offset;
      EXPECT_EQ(block->packed, b.packed) << offset;
      const std::optional<HistorySnapshotCodec::Block> journalA = HistorySnapshotCodec::packedForJournal(*block);
      const std::optional<HistorySnapshotCodec::Block> journalB = HistorySnapshotCodec::packedForJournal(b);
      ASSERT_TRUE(journalA && journalB) << offset;
      EXPECT_EQ(journalA->packed, journalB->packed) << offset;
    }
    EXPECT_EQ(HistorySnapshotCodec::decompress(step->frame()),
              encodeJsonText(project, JsonTextStyle{false, false, false}));
    EXPECT_EQ(HistorySnapshotCodec::decodeBlocks(*step), project);
  }
}

TEST(HistoryStoreTest, StepsThatMoveEveryClipAreKeptAsWhatChanged) {
  const Project start = longProject(3000);
  HistorySnapshotCodec::Memo fresh;
  const std::optional<HistorySnapshotCodec::Blocks> first = HistorySnapshotCodec::encodeBlocks(start, fresh);
  ASSERT_TRUE(first);
  qint64 whole = 0;
  for (const HistorySnapshotCodec::Block& block : first->blocks) whole += block.packed.size();

  HistoryFixture f;
  QDir().mkpath(f.bundle);
  auto store = f.open();
  Project project = start;
  std::vector<Project> recorded;
  constexpr int kSteps = HistorySnapshotCodec::kMaximumChain + 4;
  for (int edit = 0; edit < kSteps; ++edit) {
    recorded.push_back(project);
    store->record(QStringLiteral("Ripple"), std::nullopt, project);
    for (Clip& clip : project.timeline.tracks[0].clips) clip.startTime += 0.001 * (edit + 1);
    // Now and then a run also gains or loses a clip, so runs change length as well as text.
    if (edit % 5 == 2) project.timeline.tracks[0].clips.remove(edit * 37);
  }
  EXPECT_LT(store->currentBytes(), whole * 6);

  // The journal holds every step in blocks that read on their own. Twenty steps that each changed every
  // clip are more than one write adds: the rest follows after the next quiet periods.
  for (int period = 0; period < 8; ++period) f.scheduler->advance(300ms);
  const HistoryJournal journal = HistoryJournal::readUsable(f.bundle, 50);
  ASSERT_EQ(journal.undo.size(), kSteps);
  for (int step : {0, kSteps / 2, kSteps - 1}) {
    const std::optional<HistorySnapshotCodec::Blocks>& blocks = journal.undo[step].blocks;
    ASSERT_TRUE(blocks) << step;
    EXPECT_TRUE(std::none_of(blocks->blocks.begin(), blocks->blocks.end(),
                             [](const HistorySnapshotCodec::Block& block) { return block.base; }))
        << step;
    EXPECT_EQ(HistorySnapshotCodec::decodeBlocks(*blocks), recorded[static_cast<std::size_t>(step)]) << step;
  }

  for (int edit = kSteps - 1; edit >= 0; --edit) {
    const std::optional<HistoryStore::Restore> undone = store->undo(project);
    ASSERT_TRUE(undone) << edit;
    ASSERT_EQ(undone->project, recorded[static_cast<std::size_t>(edit)]) << edit;
    project = undone->project;
  }
}

// One-clip edits to a long project, each followed by the quiet period: the journal grows by about what
// each step changed rather than by a whole snapshot, and once the depth drops old steps it is written anew
// so it never holds many more steps than the stacks do.
TEST(HistoryStoreTest, JournalGrowsByWhatEachStepChanged) {
  const Project start = longProject(3000);
  HistoryFixture f;
  f.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(start)));
  auto store = f.open(20);
  Project project = start;
  store->record(QStringLiteral("Edit"), std::nullopt, project);
  f.scheduler->advance(300ms);
  const qint64 first = QFileInfo(f.journalPath()).size();
  ASSERT_GT(first, 0);
  qint64 largestGrowth = 0;
  qint64 largest = first;
  bool writtenAnew = false;
  for (int edit = 1; edit < 60; ++edit) {
    project.timeline.tracks[0].clips[edit * 97 % 3000].name = QStringLiteral("Renamed %1").arg(edit);
    const qint64 before = QFileInfo(f.journalPath()).size();
    store->record(QStringLiteral("Edit %1").arg(edit), std::nullopt, project);
    f.scheduler->advance(300ms);
    const qint64 after = QFileInfo(f.journalPath()).size();
    largestGrowth = std::max(largestGrowth, after - before);
    largest = std::max(largest, after);
    writtenAnew |= after < before;
  }
  EXPECT_LT(largestGrowth, first / 4);
  // Sixty steps were written and twenty are kept: the file was written anew when the dropped steps
  // outweighed the kept ones, so it stays near what the stacks hold.
  EXPECT_TRUE(writtenAnew);
  const qint64 held = first + 20 * largestGrowth;
  EXPECT_LT(largest, held + std::max(held / 2, HistoryJournalWriter::kMinimumWaste) + largestGrowth);
  store->tearDown();

  const HistoryJournal journal = HistoryJournal::readUsable(f.bundle, 50);
  ASSERT_EQ(journal.undo.size(), 20);
  EXPECT_EQ(journal.undo.last().label, QStringLiteral("Edit 59"));
  Project expected = start;
  for (int edit = 1; edit < 60; ++edit) {
    expected.timeline.tracks[0].clips[edit * 97 % 3000].name = QStringLiteral("Renamed %1").arg(edit);
  }
  EXPECT_EQ(journal.undo.last().decode(), expected);
  // Steps share the blocks they have in common when read back too.
  EXPECT_EQ(journal.undo[0].blocks->blocks[0].packed.constData(), journal.undo[1].blocks->blocks[0].packed.constData());

  auto reopened = f.open(20);
  EXPECT_EQ(reopened->undo(project)->project, expected);
}

// Sessions that reopen a long project whose journal holds a run of one-clip trims, each undoing once, trimming
// once or doing nothing before quitting at once: each adds to the journal about what its steps changed (one run of
// clips and the step's record), never the blocks of the snapshots the journal already holds, and the journal then
// undoes and redoes to every project the sessions left.
TEST(HistoryStoreTest, ReopenedSessionsAddOnlyTheStepsTheyChange) {
  const Project start = longProject(3000);
  HistoryFixture f;
  f.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(start)));
  const auto size = [&f] { return QFileInfo(f.journalPath()).size(); };
  const auto trim = [](Project& project, int n) {
    Clip& clip = project.timeline.tracks[0].clips[(n * 389 + 11) % 3000];
    clip.duration -= 0.1;
    clip.sourceDuration -= 0.1;
  };

  // The first session: trims all over the track, each journalled after its quiet period.
  Project project = start;
  QList<Project> undoable;
  QList<Project> redoable;
  qint64 largestStep = 0;
  {
    auto store = f.open();
    for (int n = 0; n < 40; ++n) {
      const qint64 before = size();
      store->record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
      undoable.append(project);
      trim(project, n);
      f.scheduler->advance(300ms);
      if (n > 0) largestStep = std::max(largestStep, size() - before);
    }
    store->tearDown();
  }
  ASSERT_GT(largestStep, 0);
  const qint64 first = size();
  ASSERT_GT(first, 20 * largestStep);

  int trims = 40;
  for (const char kind : QByteArray("uuntuuu")) {
    SCOPED_TRACE(std::string(1, kind) + " after " + std::to_string(undoable.size()) + " undo steps");
    const qint64 before = size();
    auto store = f.open();
    ASSERT_EQ(store->undoCount(), undoable.size());
    ASSERT_EQ(store->redoCount(), redoable.size());
    if (kind == 'u') {
      const std::optional<HistoryStore::Restore> restore = store->undo(project);
      ASSERT_TRUE(restore);
      ASSERT_EQ(restore->project, undoable.last());
      redoable.append(project);
      project = undoable.takeLast();
    } else if (kind == 't') {
      store->record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
      undoable.append(project);
      redoable.clear();
      trim(project, trims++);
      f.scheduler->advance(300ms);
    }
    store->tearDown();
    store.reset();
    f.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(project)));
    if (kind == 'n') {
      EXPECT_EQ(size(), before);
    } else {
      EXPECT_GT(size(), before);
      EXPECT_LE(size() - before, 2 * largestStep);
    }
  }
  EXPECT_LT(size(), first + 8 * largestStep);

  // Each stack walked by a session of its own, closed without writing.
  for (const bool forward : {true, false}) {
    auto store = f.open();
    ASSERT_EQ(store->undoCount(), undoable.size());
    ASSERT_EQ(store->redoCount(), redoable.size());
    const QList<Project>& expected = forward ? redoable : undoable;
    Project walked = project;
    for (qsizetype i = expected.size() - 1; i >= 0; --i) {
      const std::optional<HistoryStore::Restore> restore = forward ? store->redo(walked) : store->undo(walked);
      ASSERT_TRUE(restore) << i;
      ASSERT_EQ(restore->project, expected[i]) << i;
      walked = restore->project;
    }
  }
}

// A journal written before blocks were known by their text alone carries the keys of the process that wrote it,
// which no later session makes. Reopened, its blocks are known by their text again: a session that undoes once adds
// about the step it made, not another copy of the project's blocks, and both stacks still undo and redo to every
// project they hold; the file still reads as it did for the code that wrote it.
TEST(HistoryStoreTest, AJournalKeyedByAnotherProcessGrowsOnlyByWhatASessionChanges) {
  const Project start = longProject(3000);
  HistoryFixture f;
  f.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(start)));
  const auto size = [&f] { return QFileInfo(f.journalPath()).size(); };
  Project project = start;
  QList<Project> undoable;
  qint64 largestStep = 0;
  {
    auto store = f.open();
    for (int n = 0; n < 8; ++n) {
      const qint64 before = size();
      store->record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
      undoable.append(project);
      Clip& clip = project.timeline.tracks[0].clips[(n * 389 + 11) % 3000];
      clip.duration -= 0.1;
      clip.sourceDuration -= 0.1;
      f.scheduler->advance(300ms);
      if (n > 0) largestStep = std::max(largestStep, size() - before);
    }
    store->tearDown();
  }
  ASSERT_GT(largestStep, 0);

  // The same stacks as another process would have keyed them: every text's key other, shared blocks still shared.
  HistoryJournal written = HistoryJournal::read(f.bundle);
  ASSERT_EQ(written.undo.size(), undoable.size());
  for (HistoryEntry& entry : written.undo) {
    for (HistorySnapshotCodec::Block& block : entry.blocks->blocks) {
      block.hash ^= 0x5DEECE66DULL;
      block.check = ~block.check;
    }
    entry.storedStep.reset();
  }
  written.index.reset();
  ASSERT_TRUE(QFile::remove(f.journalPath()));
  HistoryJournal::write(written, f.bundle);
  const qint64 copy = size();
  ASSERT_GT(copy, 4 * largestStep);

  {
    auto store = f.open();
    ASSERT_EQ(store->undoCount(), undoable.size());
    const std::optional<HistoryStore::Restore> restore = store->undo(project);
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->project, undoable.last());
    store->tearDown();
  }
  EXPECT_GT(size(), copy);
  EXPECT_LE(size() - copy, 2 * largestStep);

  auto store = f.open();
  ASSERT_EQ(store->redoCount(), 1);
  EXPECT_EQ(store->redo(undoable.last())->project, project);
  Project walked = project;
  for (qsizetype i = undoable.size() - 1; i >= 0; --i) {
    const std::optional<HistoryStore::Restore> restore = store->undo(walked);
    ASSERT_TRUE(restore) << i;
    ASSERT_EQ(restore->project, undoable[i]) << i;
    walked = restore->project;
  }
}

// What a journal holds but for the times of its steps: its blocks as written, each step's blocks, its size.
struct JournalContent {
  QList<std::tuple<quint64, quint64, qint32, QByteArray>> blocks;
  std::vector<std::vector<quint32>> steps;
  qint64 size = 0;
  friend bool operator==(const JournalContent&, const JournalContent&) = default;
};

JournalContent journalContent(const HistoryFixture& f) {
  JournalContent content;
  const HistoryJournal journal = HistoryJournal::read(f.bundle);
  if (journal.index) {
    for (const HistorySnapshotCodec::Block& block : journal.index->blocks) {
      content.blocks.append({block.hash, block.check, block.plainSize, block.packed});
    }
    content.steps = journal.index->stepBlocks;
  }
  content.size = QFileInfo(f.journalPath()).size();
  return content;
}

// The opened project prepared in the background before its first step, in the orders a session can bring: the
// first step of the same tracks takes the prepared encoding, and whatever comes first, the journal holds the same
// blocks and steps as a session with no preparation, and undo and redo give the same projects.
TEST(HistoryStoreTest, APreparedFirstStepGivesTheJournalOfAnUnpreparedOne) {
  const auto trim = [](Project& project, int n) {
    Clip& clip = project.timeline.tracks[0].clips[(n * 389 + 11) % 3000];
    clip.duration -= 0.1;
    clip.sourceDuration -= 0.1;
  };
  struct Case {
    const char* name;
    // The bundle holds the journal of an earlier session of three trims.
    bool reopened;
    // Asked for before the journal was read.
    bool beforeJournalRead;
    // The tracks change before the first step (a change no step records).
    bool changedBeforeFirstStep;
    // The first step comes before the preparation's work has run (and takes it once it has).
    bool stepWhilePreparing;
    // An undo comes first, before the preparation's work has run.
    bool undoWhilePreparing;
    // A prepared encoding waits for the first step once the background work has run.
    bool holdsPrepared;
  };
  const Case cases[] = {
      {"prepared, then edited", false, false, false, false, false, true},
      {"reopened, asked before its journal was read", true, true, false, false, false, true},
      {"tracks changed before the first step", false, false, true, false, false, true},
      {"a step while preparing", false, false, false, true, false, false},
      {"reopened, an undo while preparing", true, false, false, false, true, false},
  };
  // Clips of real length, so that a run of them is cut into several blocks.
  Project start = longProject(3000);
  for (Clip& clip : start.timeline.tracks[0].clips) clip.name += QString(1500, QLatin1Char('x'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<JournalContent> journals;
    std::vector<QList<Project>> restored;
    for (const bool preparing : {false, true}) {
      HistoryFixture f;
      f.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(start)));
      Project project = start;
      if (c.reopened) {
        auto earlier = f.open();
        for (int n = 0; n < 3; ++n) {
          earlier->record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
          trim(project, 100 + n);
        }
        earlier->tearDown();
      }
      f.scheduler->inlineBackground = false;
      HistoryStore store(50, f.scheduler);
      store.attach(f.bundle);
      if (preparing && c.beforeJournalRead) store.prepare(project);
      f.scheduler->runBackground();
      if (preparing && !c.beforeJournalRead) store.prepare(project);
      QList<Project> undone;
      if (c.undoWhilePreparing) {
        const std::optional<HistoryStore::Restore> restore = store.undo(project);
        ASSERT_TRUE(restore);
        undone.append(restore->project);
        project = restore->project;
      }
      if (!c.stepWhilePreparing) f.scheduler->runBackground();
      EXPECT_EQ(store.holdsPreparedStep(), preparing && c.holdsPrepared);
      if (c.changedBeforeFirstStep) project.timeline.tracks[0].clips[1500].name = QStringLiteral("Renamed");
      for (int n = 0; n < 6; ++n) {
        store.record(QStringLiteral("Trim"), QStringLiteral("editor"), project);
        trim(project, n);
        f.scheduler->runBackground();
        f.scheduler->advance(300ms);
        f.scheduler->runBackground();
      }
      EXPECT_FALSE(store.holdsPreparedStep());
      for (int n = 0; n < 5; ++n) {
        const std::optional<HistoryStore::Restore> restore = store.undo(project);
        ASSERT_TRUE(restore);
        undone.append(restore->project);
        project = restore->project;
      }
      const std::optional<HistoryStore::Restore> redone = store.redo(project);
      ASSERT_TRUE(redone);
      undone.append(redone->project);
      f.scheduler->runBackground();
      store.tearDown();
      f.scheduler->runBackground();
      journals.push_back(journalContent(f));
      restored.push_back(undone);
    }
    ASSERT_GT(journals[0].size, 0);
    EXPECT_TRUE(journals[0] == journals[1]);
    EXPECT_EQ(restored[0], restored[1]);
  }
}

// The first step, recorded while the opened project's preparation is still being encoded in the background, waits for
// that encoding and takes it: nothing is encoded beside it (which would encode the whole project a second time while
// the person edits), the step holds what was prepared once it has run, and undo gives the project back as it was.
TEST(HistoryStoreTest, AFirstStepRecordedWhileThePreparationRunsTakesWhatItMakes) {
  const Project start = longProject(2000);
  HistoryFixture f;
  f.dir.write(QStringLiteral("H.vornproj/project.json"), jsonText(encodeJson(start)));
  f.scheduler->inlineBackground = false;
  HistoryStore store(50, f.scheduler);
  store.attach(f.bundle);
  f.scheduler->runBackground();
  store.prepare(start);
  ASSERT_EQ(f.scheduler->pendingBackground(), 1u) << "the preparation did not start";
  store.record(QStringLiteral("Trim"), QStringLiteral("editor"), start);
  EXPECT_EQ(f.scheduler->pendingBackground(), 1u) << "the step's encoding started beside the preparation";
  ASSERT_TRUE(f.scheduler->runOneBackground());
  EXPECT_TRUE(store.holdsPreparedStep()) << "the preparation's work was dropped";
  f.scheduler->runBackground();
  EXPECT_FALSE(store.holdsPreparedStep());
  Project edited = start;
  edited.timeline.tracks[0].clips[1000].duration -= 0.1;
  const std::optional<HistoryStore::Restore> restore = store.undo(edited);
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->project, start);
  store.tearDown();
  f.scheduler->runBackground();
}

// A journal that holds many more steps than the history keeps (reopened with a smaller depth), closed right after
// an undo: the write that must finish writes it anew with only the steps the stacks use, as a write in the quiet
// period after an edit does, and the next session finds both stacks.
TEST(HistoryStoreTest, AQuitRightAfterAnUndoWritesAWastefulJournalAnew) {
  HistoryFixture f;
  QList<Project> projects;
  for (int n = 0; n < 10; ++n) {
    Project project = longProject(2000);
    for (Clip& clip : project.timeline.tracks[0].clips) clip.name += QStringLiteral(" take %1").arg(n);
    projects.append(project);
  }
  {
    auto store = f.open(10);
    for (const Project& project : projects) store->record(QStringLiteral("Rename"), std::nullopt, project);
    store->tearDown();
  }
  const qint64 full = QFileInfo(f.journalPath()).size();
  ASSERT_GT(full, 3 * HistoryJournalWriter::kMinimumWaste);

  Project current = longProject(2000);
  auto store = f.open(2);
  ASSERT_EQ(store->undoCount(), 2);
  const std::optional<HistoryStore::Restore> restore = store->undo(current);
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->project, projects[9]);
  store->tearDown();
  store.reset();
  EXPECT_LT(QFileInfo(f.journalPath()).size(), full / 3);
  EXPECT_TRUE(BundleFiles::temporaries(f.bundle).isEmpty());

  auto reopened = f.open(2);
  EXPECT_EQ(reopened->undoLabels(), QStringList{"Rename"});
  EXPECT_EQ(reopened->redoLabels(), QStringList{"redo"});
  EXPECT_EQ(reopened->redo(projects[9])->project, current);
  EXPECT_EQ(reopened->undo(current)->project, projects[9]);
  EXPECT_EQ(reopened->undo(projects[9])->project, projects[8]);
}

// A write cut short anywhere in what it appended, or damaged there, leaves the journal of the write before.
TEST(HistoryStoreTest, TornAppendKeepsTheEarlierSteps) {
  HistoryFixture f;
  auto store = f.open();
  for (int i = 0; i < 3; ++i) store->record(QStringLiteral("s%1").arg(i), std::nullopt, version(i));
  f.scheduler->advance(300ms);
  QFile file(f.journalPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray earlier = file.readAll();
  file.close();
  store->record(QStringLiteral("s3"), std::nullopt, version(3));
  f.scheduler->advance(300ms);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray later = file.readAll();
  file.close();
  ASSERT_TRUE(later.startsWith(earlier));
  ASSERT_GT(later.size(), earlier.size());
  store->tearDown();
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo.size(), 4);

  // A store reopened on the journal carries on from it: its next write appends the step it adds.
  {
    auto reopened = f.open();
    ASSERT_EQ(reopened->undoCount(), 4);
    reopened->record(QStringLiteral("s4"), std::nullopt, version(4));
    f.scheduler->advance(300ms);
    reopened->tearDown();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray appended = file.readAll();
    file.close();
    EXPECT_TRUE(appended.startsWith(later));
    EXPECT_GT(appended.size(), later.size());
    const HistoryJournal journal = HistoryJournal::read(f.bundle);
    ASSERT_EQ(journal.undo.size(), 5);
    EXPECT_EQ(journal.undo.first().decode(), version(0));
    EXPECT_EQ(journal.undo.last().decode(), version(4));
  }

  std::vector<QByteArray> damaged;
  for (qsizetype cut = earlier.size(); cut < later.size(); cut += std::max<qsizetype>(1, (later.size() - earlier.size()) / 40)) {
    damaged.push_back(later.left(cut));
  }
  damaged.push_back(later.left(later.size() - 1));
  for (qsizetype at : {earlier.size() + 2, earlier.size() + 7, later.size() - 6, later.size() - 1}) {
    QByteArray flipped = later;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
    damaged.push_back(flipped);
  }
  for (const QByteArray& bytes : damaged) {
    HistoryFixture g;
    g.dir.write(QStringLiteral("H.vornproj/history.journal"), bytes);
    auto reopened = g.open();
    EXPECT_EQ(reopened->undoLabels(), (QStringList{"s0", "s1", "s2"})) << bytes.size();
    EXPECT_EQ(reopened->undo(version(9))->project, version(2)) << bytes.size();
    // The next write after a damaged tail starts the file anew, and reads back whole.
    reopened->record(QStringLiteral("s4"), std::nullopt, version(4));
    g.scheduler->advance(300ms);
    reopened->tearDown();
    EXPECT_EQ(HistoryJournal::read(g.bundle).undo.size(), 3) << bytes.size();
  }
}

// The bytes of every file in the bundle, temporary ones too.
qint64 bundleBytes(const QString& bundle) {
  qint64 total = 0;
  for (const QFileInfo& entry : QDir(bundle).entryInfoList(QDir::Files | QDir::Hidden)) total += entry.size();
  return total;
}

QStringList journalLabelsOf(const QList<HistoryJournalWriter::Step>& steps) {
  QStringList labels;
  for (const HistoryJournalWriter::Step& step : steps) labels.append(step.label);
  return labels;
}

QStringList journalLabels(const QString& bundle) {
  QStringList labels;
  for (const HistoryEntry& entry : HistoryJournal::read(bundle).undo) labels.append(entry.label);
  return labels;
}

// What one write adds is bounded: a large project's first write, a step that changed much, and a file
// written anew each take several writes, none adding more than its budget and a block. Until a write names
// the stacks the journal reads as it did before (so a crash between writes leaves the journal of the one
// before), and a file written anew takes the old one's place only once it holds the stacks; an older JSON
// journal reads until then. A write that must finish does it in one.
TEST(HistoryStoreTest, JournalWritesStayWithinTheirBudget) {
  HistoryFixture f;
  f.dir.write(QStringLiteral("H.vornproj/history.journal"), encodeJsonText(HistoryJournal{entries(2), {}}, false));
  const QStringList older{"e0", "e1"};
  const auto stepOf = [](const QString& label, const Project& project) {
    const std::optional<HistorySnapshotCodec::Blocks> blocks = HistorySnapshotCodec::standAloneBlocks(project);
    EXPECT_TRUE(blocks);
    return HistoryJournalWriter::Step{QUuid::createUuid(), label, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                      std::nullopt, [blocks] { return blocks; }};
  };
  const Project first = longProject(3000);
  Project moved = first;
  for (Clip& clip : moved.timeline.tracks[0].clips) clip.startTime += 0.5;
  Project other = longProject(2500);
  for (Clip& clip : other.timeline.tracks[0].clips) clip.name += QStringLiteral(" again");
  const HistoryJournalWriter::Step a = stepOf(QStringLiteral("a"), first);
  const HistoryJournalWriter::Step b = stepOf(QStringLiteral("b"), moved);
  const HistoryJournalWriter::Step c = stepOf(QStringLiteral("c"), other);
  qint64 largestBlock = 0;
  for (const HistoryJournalWriter::Step* step : {&a, &b, &c}) {
    const std::optional<HistorySnapshotCodec::Blocks> blocks = step->blocks();
    for (const HistorySnapshotCodec::Block& block : blocks->blocks) {
      largestBlock = std::max<qint64>(largestBlock, HistorySnapshotCodec::packedForJournal(block)->packed.size() + 64);
    }
  }
  constexpr qint64 kBudget = 24 << 10;

  HistoryJournalWriter writer;
  // Brings the journal to the stacks in bounded writes; each unfinished one leaves it reading `before`.
  const auto writeAll = [&](const QList<HistoryJournalWriter::Step>& undo, const QStringList& before) {
    int writes = 0;
    for (;;) {
      const qint64 from = bundleBytes(f.bundle);
      const HistoryJournalWriter::Outcome outcome = writer.write(f.bundle, undo, {}, std::nullopt, {}, kBudget);
      ++writes;
      EXPECT_LE(bundleBytes(f.bundle) - from, kBudget + largestBlock) << writes;
      if (outcome == HistoryJournalWriter::Outcome::written || writes == 500) break;
      EXPECT_EQ(outcome, HistoryJournalWriter::Outcome::unfinished);
      const QStringList now = journalLabels(f.bundle);
      EXPECT_TRUE(now == before || now == journalLabelsOf(undo)) << writes;
    }
    return writes;
  };

  // The first write of a large project, over an older journal that reads until the new file is whole.
  EXPECT_GT(writeAll({a}, older), 3);
  EXPECT_EQ(journalLabels(f.bundle), QStringList{"a"});
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo[0].decode(), first);
  EXPECT_TRUE(BundleFiles::temporaries(f.bundle).isEmpty());
  EXPECT_FALSE(writer.rewriting());

  // A step that moved every clip is appended over several writes; the file keeps reading as {a} until then.
  EXPECT_GT(writeAll({a, b}, {"a"}), 1);
  EXPECT_EQ(journalLabels(f.bundle), (QStringList{"a", "b"}));
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo[1].decode(), moved);

  // A stack that no longer uses most of the file: the file is written anew beside it, then replaces it.
  const qint64 wasteful = QFileInfo(f.journalPath()).size();
  bool sawRewrite = false;
  for (int writes = 0; writes < 500; ++writes) {
    const qint64 from = bundleBytes(f.bundle);
    const HistoryJournalWriter::Outcome outcome = writer.write(f.bundle, {c}, {}, std::nullopt, {}, kBudget);
    EXPECT_LE(bundleBytes(f.bundle) - from, kBudget + largestBlock) << writes;
    sawRewrite |= writer.rewriting();
    const QStringList now = journalLabels(f.bundle);
    EXPECT_TRUE(now == (QStringList{"a", "b"}) || now == QStringList{"c"}) << writes;
    if (outcome == HistoryJournalWriter::Outcome::written) break;
  }
  EXPECT_TRUE(sawRewrite);
  EXPECT_FALSE(writer.rewriting());
  EXPECT_LT(QFileInfo(f.journalPath()).size(), wasteful / 2);
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo[0].decode(), other);
  EXPECT_TRUE(BundleFiles::temporaries(f.bundle).isEmpty());

  // A write that must finish appends what is left in one go.
  ASSERT_EQ(writer.write(f.bundle, {a}, {}, std::nullopt, {}, kBudget), HistoryJournalWriter::Outcome::unfinished);
  EXPECT_EQ(journalLabels(f.bundle), QStringList{"c"});
  EXPECT_EQ(writer.write(f.bundle, {a}, {}, std::nullopt, {}, 0), HistoryJournalWriter::Outcome::written);
  EXPECT_EQ(journalLabels(f.bundle), QStringList{"a"});
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo[0].decode(), first);

  // A rewrite left unfinished when the writer goes leaves no file behind and the older journal as it was;
  // one that must finish replaces it in one write.
  f.dir.write(QStringLiteral("H.vornproj/history.journal"), encodeJsonText(HistoryJournal{entries(2), {}}, false));
  {
    HistoryJournalWriter later;
    ASSERT_EQ(later.write(f.bundle, {b}, {}, std::nullopt, {}, kBudget), HistoryJournalWriter::Outcome::unfinished);
    EXPECT_TRUE(later.rewriting());
    EXPECT_EQ(BundleFiles::temporaries(f.bundle).size(), 1);
  }
  EXPECT_TRUE(BundleFiles::temporaries(f.bundle).isEmpty());
  EXPECT_EQ(journalLabels(f.bundle), older);
  HistoryJournalWriter finishing;
  ASSERT_EQ(finishing.write(f.bundle, {b}, {}, std::nullopt, {}, kBudget), HistoryJournalWriter::Outcome::unfinished);
  EXPECT_EQ(finishing.write(f.bundle, {b}, {}, std::nullopt, {}, 0), HistoryJournalWriter::Outcome::written);
  EXPECT_EQ(HistoryJournal::read(f.bundle).undo[0].decode(), moved);
  EXPECT_TRUE(BundleFiles::temporaries(f.bundle).isEmpty());
}

// A journal written anew takes the blocks the old file holds from it as they are: the file it leaves is, byte for
// byte, the journal a writer makes of the same stacks from nothing, whether it was written in one go at a quit or
// over several budgeted writes.
TEST(HistoryStoreTest, AJournalWrittenAnewIsTheJournalOfItsStacksWrittenFresh) {
  const auto stepOf = [](const QString& label, const Project& project) {
    const std::optional<HistorySnapshotCodec::Blocks> blocks = HistorySnapshotCodec::standAloneBlocks(project);
    EXPECT_TRUE(blocks);
    return HistoryJournalWriter::Step{QUuid::createUuid(), label, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                      QStringLiteral("editor"), [blocks] { return blocks; }};
  };
  QList<HistoryJournalWriter::Step> steps;
  for (int n = 0; n < 12; ++n) {
    Project project = longProject(2000);
    for (Clip& clip : project.timeline.tracks[0].clips) clip.name += QStringLiteral(" take %1").arg(n);
    steps.append(stepOf(QStringLiteral("s%1").arg(n), project));
  }
  const QList<HistoryJournalWriter::Step> kept = steps.mid(10);
  for (const qint64 budget : {qint64(0), qint64(24 << 10)}) {
    SCOPED_TRACE(budget);
    HistoryFixture f;
    HistoryJournalWriter writer;
    ASSERT_EQ(writer.write(f.bundle, steps, {}, version(0).id, {}, 0), HistoryJournalWriter::Outcome::written);
    const qint64 full = QFileInfo(f.journalPath()).size();
    int writes = 0;
    while (writer.write(f.bundle, kept, {}, version(0).id, {}, budget) != HistoryJournalWriter::Outcome::written) {
      ASSERT_LT(++writes, 200);
    }
    EXPECT_LT(QFileInfo(f.journalPath()).size(), full / 2);
    EXPECT_TRUE(BundleFiles::temporaries(f.bundle).isEmpty());

    HistoryFixture fresh;
    HistoryJournalWriter other;
    ASSERT_EQ(other.write(fresh.bundle, kept, {}, version(0).id, {}, 0), HistoryJournalWriter::Outcome::written);
    EXPECT_TRUE(test::readFile(f.journalPath()) == test::readFile(fresh.journalPath()));
    EXPECT_EQ(journalLabels(f.bundle), (QStringList{"s10", "s11"}));
  }
}

// Journals written before the journal kept blocks, one JSON text of Base64 snapshots, still read; the
// first write then keeps the same steps in blocks.
TEST(HistoryStoreTest, OlderJsonJournalStillReads) {
  HistoryFixture f;
  QList<HistoryEntry> redo = entries(1, 7);
  redo[0].section = QStringLiteral("canvas");
  f.dir.write(QStringLiteral("H.vornproj/history.journal"),
              encodeJsonText(HistoryJournal{entries(3), redo, version(0).id}, false));
  ASSERT_TRUE(QFile(f.journalPath()).open(QIODevice::ReadOnly));
  auto store = f.open();
  EXPECT_EQ(store->undoLabels(), (QStringList{"e0", "e1", "e2"}));
  EXPECT_EQ(store->redoLabels(), QStringList{"e7"});
  const std::optional<HistoryStore::Restore> redone = store->redo(version(9));
  ASSERT_TRUE(redone);
  EXPECT_EQ(redone->project, version(7));
  EXPECT_EQ(redone->section, QStringLiteral("canvas"));
  f.scheduler->advance(300ms);
  store->tearDown();

  QFile file(f.journalPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.peek(1).startsWith('{'));
  auto reopened = f.open();
  EXPECT_EQ(reopened->undoLabels(), (QStringList{"e0", "e1", "e2", "undo"}));
  EXPECT_FALSE(reopened->canRedo());
  EXPECT_EQ(reopened->undo(version(7))->project, version(9));
  EXPECT_EQ(reopened->undo(version(9))->project, version(2));
}

TEST(HistorySnapshotCodecTest, FrameRoundTripsAndRefusesOversizedClaims) {
  const QByteArray plain = QByteArray(100000, 'a') + "tail";
  const QByteArray framed = HistorySnapshotCodec::compress(plain);
  EXPECT_LT(framed.size(), plain.size() / 10);
  EXPECT_EQ(HistorySnapshotCodec::decompress(framed), plain);

  QByteArray huge = framed;
  qToLittleEndian<quint64>(quint64(1) << 40, huge.data() + 4);
  EXPECT_FALSE(HistorySnapshotCodec::decompress(huge).has_value());
  // Within the overall bound but more than the block could expand to.
  QByteArray beyondBlock = framed;
  qToLittleEndian<quint64>(quint64(framed.size()) * 256, beyondBlock.data() + 4);
  EXPECT_FALSE(HistorySnapshotCodec::decompress(beyondBlock).has_value());
  // The most repetitive input still fits the bound.
  const QByteArray zeros(4 << 20, '\0');
  EXPECT_EQ(HistorySnapshotCodec::decompress(HistorySnapshotCodec::compress(zeros)), zeros);
  QByteArray wrongLength = framed;
  qToLittleEndian<quint64>(plain.size() + 1, wrongLength.data() + 4);
  EXPECT_FALSE(HistorySnapshotCodec::decompress(wrongLength).has_value());
  EXPECT_FALSE(HistorySnapshotCodec::decompress(framed.left(20)).has_value());
  EXPECT_FALSE(HistorySnapshotCodec::decodeData("not a project").has_value());
}

// Long JSON is compressed in blocks side by side; the frame comes back whole, and one whose sizes do not
// add up, or whose block would have to expand beyond what it could, is refused before anything is made.
TEST(HistorySnapshotCodecTest, LongJsonIsCompressedInBlocksThatRoundTrip) {
  QByteArray plain;
  for (int i = 0; plain.size() < (9 << 20); ++i) plain += QByteArray::number(qint64(i) * 7919) + ",";
  const QByteArray framed = HistorySnapshotCodec::compress(plain);
  ASSERT_TRUE(framed.startsWith("VLZB"));
  EXPECT_LT(framed.size(), plain.size());
  EXPECT_EQ(HistorySnapshotCodec::decompress(framed), plain);

  const auto changed = [&framed](qsizetype at, quint32 value) {
    QByteArray copy = framed;
    qToLittleEndian<quint32>(value, copy.data() + at);
    return copy;
  };
  // The first block's plain size, its compressed size and the block count, each made wrong.
  EXPECT_FALSE(HistorySnapshotCodec::decompress(changed(16, 4 << 20 | 1)).has_value());
  EXPECT_FALSE(HistorySnapshotCodec::decompress(changed(20, 1)).has_value());
  EXPECT_FALSE(HistorySnapshotCodec::decompress(changed(12, 1000000)).has_value());
  EXPECT_FALSE(HistorySnapshotCodec::decompress(framed.left(framed.size() - 1)).has_value());
}

}  // namespace
}  // namespace vorn
