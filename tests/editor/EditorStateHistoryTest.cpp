#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"
#include "platform/MediaFileWatch.h"
#include "storage/HistoryJournal.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FileChange.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace vorn::test {
namespace {

class EditorStateHistoryTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    writeBundle(sampleProject());
    openEditor(sampleProject());
    scheduler->settle();
  }

  QString cardLabel() const { return editor->canvasState().cards().first().label; }
  void renameCard(const QString& label) { editor->canvasState().renameCard(uuid(kCardID), label); }
};

// Each case is the times (seconds after the gesture began) at which a value control changed the card.
TEST_F(EditorStateHistoryTest, ValueGestureFoldsChangesThatComeWithinTwoSeconds) {
  struct Case {
    const char* name;
    std::vector<double> changeTimes;
    bool gestureArmed;
    qsizetype steps;
  };
  std::vector<double> continuous;
  for (int i = 0; i < 100; ++i) continuous.push_back(i * 0.1);
  std::vector<double> withPause = {0, 0.1, 0.2, 2.7, 2.8};
  const Case cases[] = {
      {"ten seconds every 100 ms", continuous, true, 1},
      {"a pause of 2.5 s", withPause, true, 2},
      {"exactly 2.0 s later folds", {0, 2.0}, true, 1},
      {"2.01 s later records", {0, 2.01}, true, 2},
      {"each gap under 2 s though far from the first", {0, 1.9, 3.8, 5.7}, true, 1},
      {"typed values without a gesture", {0, 0.1}, false, 2},
  };
  for (const Case& c : cases) {
    const qsizetype before = editor->historyStore().undoCount();
    const double start = clockSeconds = 2000.0 * (&c - cases + 1);
    if (c.gestureArmed) editor->armValueGesture();
    int n = 0;
    for (const double t : c.changeTimes) {
      clockSeconds = start + t;
      renameCard(QStringLiteral("%1 %2").arg(QLatin1String(c.name)).arg(++n));
    }
    editor->endValueGesture();
    EXPECT_EQ(editor->historyStore().undoCount() - before, c.steps) << c.name;
  }
}

TEST_F(EditorStateHistoryTest, NestedCoalescingBlocksMakeOneStepThatOneUndoReverts) {
  const Timeline timelineBefore = editor->timelineState().timeline();
  editor->setAgentUndoLabel(QStringLiteral("Agent: arrange"));
  const bool outerSuppress = editor->suppressHistoryRecord();
  ASSERT_TRUE(editor->recordHistory(EditorSection::editor));
  const bool outer = editor->beginUndoCoalescing();
  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Main"));
  const bool inner = editor->beginUndoCoalescing();
  EXPECT_TRUE(inner);
  editor->timelineState().addTrack(Track::TrackType::audio);
  renameCard(QStringLiteral("Arranged"));
  editor->endUndoCoalescing(inner);
  EXPECT_TRUE(editor->suppressHistoryRecord()) << "closing the inner block leaves the flag alone";
  EXPECT_EQ(editor->undoCoalescingDepth(), 1);
  editor->endUndoCoalescing(outer);
  EXPECT_EQ(editor->suppressHistoryRecord(), outerSuppress);
  editor->setAgentUndoLabel(std::nullopt);

  EXPECT_EQ(editor->historyStore().undoLabels(), QStringList{QStringLiteral("Agent: arrange")});
  editor->undo();
  EXPECT_EQ(editor->timelineState().timeline(), timelineBefore);
  EXPECT_EQ(cardLabel(), QStringLiteral("Card"));
  EXPECT_EQ(editor->historyStore().undoCount(), 0);
}

TEST_F(EditorStateHistoryTest, UndoAndRedoRoundTripACanvasAndATimelineEdit) {
  const Timeline timelineBefore = editor->timelineState().timeline();
  renameCard(QStringLiteral("Renamed"));
  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Main"));
  const Timeline timelineAfter = editor->timelineState().timeline();
  ASSERT_EQ(editor->historyStore().undoLabels(), (QStringList{QStringLiteral("Edit"), QStringLiteral("Edit")}));
  editor->setActiveSection(EditorSection::canvas);

  editor->undo();
  EXPECT_EQ(editor->activeSection(), EditorSection::editor) << "undo shows the workspace of its step";
  EXPECT_EQ(editor->timelineState().timeline(), timelineBefore);
  EXPECT_EQ(cardLabel(), QStringLiteral("Renamed"));
  editor->undo();
  EXPECT_EQ(editor->activeSection(), EditorSection::canvas);
  EXPECT_EQ(cardLabel(), QStringLiteral("Card"));
  EXPECT_TRUE(editor->suppressHistoryRecord());
  scheduler->settle();
  EXPECT_FALSE(editor->suppressHistoryRecord());
  EXPECT_EQ(editor->historyStore().undoCount(), 0);

  editor->redo();
  editor->redo();
  EXPECT_EQ(cardLabel(), QStringLiteral("Renamed"));
  EXPECT_EQ(editor->timelineState().timeline(), timelineAfter);
  EXPECT_EQ(editor->historyStore().redoCount(), 0);
  // Applying the restored project records nothing and the save loop stays quiet until the flag clears.
  scheduler->settle();
  EXPECT_EQ(editor->historyStore().undoCount(), 2);
  scheduler->advance(1600ms);
  EXPECT_EQ(savedProject().timeline.tracks.first().name, QStringLiteral("Main"));
}

TEST_F(EditorStateHistoryTest, ProjectResolutionChangesEverywhereAsOneStepAndSaves) {
  const std::size_t liveBefore = player->liveTimelines.size();
  editor->setProjectResolution(1920, 1080);  // the size it already has
  EXPECT_EQ(editor->historyStore().undoCount(), 0);
  EXPECT_EQ(player->liveTimelines.size(), liveBefore);

  editor->setProjectResolution(1080, 1350);
  EXPECT_EQ(editor->historyStore().undoCount(), 1);
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1080, 1350}));
  EXPECT_EQ(editor->fullProject().timeline.settings.resolution, (Timeline::TimelineSettings::Resolution{1080, 1350}));
  EXPECT_EQ(editor->timelineState().timeline().settings.resolution,
            (Timeline::TimelineSettings::Resolution{1080, 1350}));
  ASSERT_GT(player->liveTimelines.size(), liveBefore);
  EXPECT_EQ(player->liveTimelines.back().settings.resolution, (Timeline::TimelineSettings::Resolution{1080, 1350}));
  scheduler->advance(1600ms);
  EXPECT_EQ(savedProject().resolution, (ProjectResolution{1080, 1350}));

  editor->undo();
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1920, 1080}));
  EXPECT_EQ(editor->timelineState().timeline().settings.resolution,
            (Timeline::TimelineSettings::Resolution{1920, 1080}));
}

TEST_F(EditorStateHistoryTest, ReadOnlyRefusesEditsUndoAndRedoWithItsLogLines) {
  renameCard(QStringLiteral("Before lease loss"));
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Other Mac")));
  LogCapture log;
  renameCard(QStringLiteral("Refused"));
  EXPECT_EQ(cardLabel(), QStringLiteral("Before lease loss"));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Refused canvas mutation (Edit): this project is read-only — another device holds the edit lease")));
  editor->setAgentUndoLabel(QStringLiteral("Agent: trim"));
  editor->timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Refused"));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Refused editor mutation (Agent: trim): this project is read-only — another device holds the edit lease")));
  editor->undo();
  editor->redo();
  EXPECT_TRUE(log.contains(QStringLiteral("Undo refused: this project is read-only")));
  EXPECT_TRUE(log.contains(QStringLiteral("Redo refused: this project is read-only")));
  EXPECT_EQ(cardLabel(), QStringLiteral("Before lease loss"));
  EXPECT_EQ(editor->historyStore().undoCount(), 1);
}

TEST_F(EditorStateHistoryTest, UndoKeepsTheOutcomeOfAGenerationThatFinishedSince) {
  CanvasCard card = editor->canvasState().cards().first();
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0);
  editor->canvasState().updateCard(card.id, [&](CanvasCard) { return card; });
  renameCard(QStringLiteral("Moved on"));
  // The generation finishes without an undo step of its own.
  editor->canvasState().updateCardWithoutHistory(card.id, [](CanvasCard& c) {
    c.metadata.generationPhase = CanvasCardMetadata::GenerationPhase{};
    c.label = QStringLiteral("Finished");
  });
  editor->undo();
  const CanvasCard restored = editor->canvasState().cards().first();
  ASSERT_TRUE(restored.metadata.generationPhase);
  EXPECT_EQ(restored.metadata.generationPhase->kind, CanvasCardMetadata::GenerationPhase::Kind::complete);
  EXPECT_EQ(restored.label, QStringLiteral("Finished"));
}

TEST_F(EditorStateHistoryTest, UndoKeepsTheReasonOfAGenerationThatFailedSince) {
  CanvasCard card = editor->canvasState().cards().first();
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0);
  editor->canvasState().updateCard(card.id, [&](CanvasCard) { return card; });
  renameCard(QStringLiteral("Moved on"));
  editor->canvasState().markGenerationFailed(card.id, QStringLiteral("The model is not available right now."),
                                             QStringLiteral("MODEL_UNAVAILABLE"), QStringLiteral("veo-3 retired"));
  editor->undo();
  const CanvasCardMetadata restored = editor->canvasState().cards().first().metadata;
  ASSERT_TRUE(restored.generationPhase);
  EXPECT_EQ(restored.generationPhase->kind, CanvasCardMetadata::GenerationPhase::Kind::failed);
  EXPECT_EQ(restored.generationPhase->message, QStringLiteral("The model is not available right now."));
  EXPECT_EQ(restored.generationFailureCode, std::optional<QString>(QStringLiteral("MODEL_UNAVAILABLE")));
  EXPECT_EQ(restored.generationFailureDetail, std::optional<QString>(QStringLiteral("veo-3 retired")));
}


// The history prepares its first step once the opened project has been left alone for the quiet window; a change
// within the window cancels it, and the first step takes what was prepared. Each case is when (after the project
// opened) the card is renamed, if at all.
class EditorReopenedHistoryTest : public EditorStateFixture {};

// The steps of an earlier session come back with the project they belong to, once its document is read; a journal
// the bundle holds of another project gives none.
TEST_F(EditorReopenedHistoryTest, TheJournalOfTheOpenedProjectIsOfferedOnceTheProjectIsIn) {
  for (const bool sameProject : {true, false}) {
    SCOPED_TRACE(sameProject ? "the journal of this project" : "a journal of another project");
    bundlePath = dir.path(sameProject ? QStringLiteral("Same.vorn") : QStringLiteral("Other.vorn"));
    Project earlier = sampleProject();
    if (!sameProject) earlier.id = uuid(77);
    writeBundle(earlier);
    openEditor(earlier);
    scheduler->settle();
    editor->canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
    scheduler->settle();
    scheduler->advance(5s);
    ASSERT_TRUE(editor->historyStore().canUndo());
    editor->close();
    scheduler->settle();
    editor.reset();
    // The bundle now holds this project, with the journal the earlier session wrote.
    Project reopened = sampleProject();
    reopened.canvas.cards.first().label = QStringLiteral("Renamed");
    ProjectDocumentIO::write(reopened, bundlePath);

    makeEditor(stubFor(reopened));
    EXPECT_FALSE(editor->historyStore().canUndo());
    editor->startInitialLoad();
    scheduler->advance(400ms);
    scheduler->settle();
    ASSERT_FALSE(editor->isLoadingProject());
    EXPECT_EQ(editor->historyStore().canUndo(), sameProject);
    if (!sameProject) continue;
    editor->undo();
    EXPECT_EQ(editor->canvasState().cards().first().label, sampleProject().canvas.cards.first().label);
    editor->close();
    scheduler->settle();
  }
}

class EditorHistoryPreparationTest : public EditorStateFixture {};

// The opened project is prepared as soon as it is wired, not after a quiet spell: a change made right after the open
// (an agent's, at once) finds the first step encoded in the background and takes it, and undo and redo of that change
// give the opened project back and then the changed one.
TEST_F(EditorHistoryPreparationTest, TheOpenedProjectIsPreparedAtOnceAndAChangeRightAfterTheOpenTakesIt) {
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> changeAt;
  };
  const Case cases[] = {
      {"left alone", std::nullopt},
      {"a change right after the open", 100ms},
      {"a change within the quiet window", 1000ms},
      {"a change after the window", Autosaver::kQuietWindow + 500ms},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bundlePath = dir.path(QStringLiteral("Sample %1.vorn").arg(++n));
    writeBundle(sampleProject());
    EditorState& editor = openEditor(sampleProject());
    scheduler->settle();
    EXPECT_TRUE(editor.historyStore().holdsPreparedStep()) << "not prepared once the open was wired";
    const Project opened = editor.fullProject();
    scheduler->advance(c.changeAt.value_or(Autosaver::kQuietWindow * 2));
    EXPECT_TRUE(editor.historyStore().holdsPreparedStep()) << "the preparation was dropped before any change";
    if (c.changeAt) {
      editor.canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
      scheduler->settle();
      EXPECT_FALSE(editor.historyStore().holdsPreparedStep()) << "the first step did not take the preparation";
      scheduler->advance(Autosaver::kQuietWindow * 2);
      editor.undo();
      EXPECT_EQ(editor.canvasState().cards().first().label, sampleProject().canvas.cards.first().label);
      EXPECT_EQ(editor.fullProject().canvas.cards, opened.canvas.cards);
      EXPECT_EQ(editor.fullProject().timeline, opened.timeline);
      editor.redo();
      EXPECT_EQ(editor.canvasState().cards().first().label, QStringLiteral("Renamed"));
    }
    editor.close();
    scheduler->settle();
  }
}

// An editor whose hand-back of freed memory is counted, with the times it came at.
class EditorFreedMemoryTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    writeBundle(sampleProject());
    EditorState::Environment env = environment();
    env.releaseFreedMemory = [this] {
      releases.push_back(scheduler->seconds());
      heldAtRelease.push_back(editor->canvasState().holdsCardRenders() || editor->historyStore().holdsJournalWrites());
    };
    editor = std::make_unique<EditorState>(stubFor(sampleProject()), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(400ms);
    scheduler->settle();
    // Whatever opening the project changed has rested by now.
    scheduler->advance(EditorState::kFreedMemoryLongestWait);
    releases.clear();
    heldAtRelease.clear();
  }

  std::vector<double> releases;
  // Whether the editor held its background work for a save when each release ran.
  std::vector<bool> heldAtRelease;
};

// Each case is the times (seconds from the first) at which the card is renamed, and when freed memory is handed back
// (seconds from the first change): once the project has rested 4 s after a change, and while changes keep coming,
// also once the first change not yet followed by a release is 6 s old.
TEST_F(EditorFreedMemoryTest, FreedMemoryGoesBackOnceTheEditorRestsAfterChangesAndAtLeastEverySixSeconds) {
  struct Case {
    const char* name;
    std::vector<double> changeTimes;
    std::vector<double> releaseTimes;
  };
  std::vector<double> everySecond;
  for (int i = 0; i <= 30; ++i) everySecond.push_back(i);
  const Case cases[] = {
      {"one change", {0}, {4}},
      {"a burst", {0, 0.2, 0.4, 1.0}, {5}},
      {"changes 3 s apart", {0, 3, 6}, {6, 10}},
      {"changes 5 s apart rest each time", {0, 5}, {4, 9}},
      {"thirty seconds of a change a second", everySecond, {6, 12, 18, 24, 30, 34}},
  };
  int n = 0;
  for (const Case& c : cases) {
    releases.clear();
    const double start = scheduler->seconds();
    std::size_t next = 0;
    for (int tick = 0; tick <= 600; ++tick) {
      const double at = tick / 10.0;
      while (next < c.changeTimes.size() && c.changeTimes[next] <= at + 1e-9) {
        editor->canvasState().renameCard(uuid(kCardID), QStringLiteral("Card %1").arg(++n));
        ++next;
      }
      scheduler->settle();
      scheduler->advance(100ms);
    }
    std::vector<double> seen;
    for (const double time : releases) seen.push_back(std::round((time - start) * 10.0) / 10.0);
    EXPECT_EQ(seen, c.releaseTimes) << c.name;
  }
  EXPECT_EQ(editor->historyStore().undoCount(), n) << "every change was an edit";
}

// A file of the project changed on disk by another program is read again by the views, which free what they held of
// its earlier picture: that goes back to the system once the editor has rested, as after an edit. A file changed
// that the project does not name frees nothing. What a changed photo's views freed stayed with the process.
TEST_F(EditorFreedMemoryTest, AProjectsFileChangedOnDiskHandsBackWhatItsViewsFreedOnceTheEditorRests) {
  const QString elsewhere = dir.write(QStringLiteral("elsewhere.mov"), "another movie");
  QSignalSpy told(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged);
  for (const QString& path : {mediaPath, elsewhere}) {
    SCOPED_TRACE(path.toStdString());
    releases.clear();
    MediaFileWatch::shared().watch(path, MediaFileWatch::FileState::at(path));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MediaFileWatch::shared().isLooking(); }, test::kHangMilliseconds));
    ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace, "rendered again", 10), QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return std::any_of(told.cbegin(), told.cend(),
                             [&](const QList<QVariant>& one) { return one.at(0).toString() == path; });
        },
        test::kHangMilliseconds));
    const double changed = scheduler->seconds();
    scheduler->advance(EditorState::kFreedMemoryLongestWait);
    std::vector<double> seen;
    for (const double time : releases) seen.push_back(std::round((time - changed) * 10.0) / 10.0);
    EXPECT_EQ(seen, path == mediaPath ? std::vector<double>{4} : std::vector<double>{});
  }
}

// While the project is written (the Save command's write and the one queued behind it), the cards' renders and the
// history journal are held, and a hand-back of freed memory that comes due waits: it runs once, after the last write
// has answered, and the journal is written then too.
TEST_F(EditorFreedMemoryTest, WhileTheProjectIsWrittenTheEditorHoldsItsBackgroundWorkUntilTheLastWriteAnswers) {
  editor->canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
  scheduler->holdBackground = true;
  ASSERT_TRUE(editor->saveNow());
  EXPECT_TRUE(editor->canvasState().holdsCardRenders());
  EXPECT_TRUE(editor->historyStore().holdsJournalWrites());
  scheduler->advance(1s);
  editor->canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed again"));
  ASSERT_TRUE(editor->saveNow());
  // The hand-back at rest after the first change comes due while the first write still waits to run.
  scheduler->advance(EditorState::kFreedMemoryRestAfterChange);
  while (scheduler->runNextBackground()) scheduler->settle();
  EXPECT_FALSE(editor->canvasState().holdsCardRenders());
  EXPECT_FALSE(editor->historyStore().holdsJournalWrites());
  EXPECT_EQ(heldAtRelease, std::vector<bool>{false}) << "one hand-back, after the writes";
  scheduler->holdBackground = false;
  scheduler->advance(HistoryStore::kJournalDelay);
  QStringList labels;
  for (const HistoryEntry& entry : HistoryJournal::read(bundlePath).undo) labels.append(entry.label);
  EXPECT_EQ(labels.size(), 2) << labels.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(ProjectDocumentIO::readProject(bundlePath).canvas.cards.first().label, QStringLiteral("Renamed again"));
}

TEST_F(EditorFreedMemoryTest, AClosedEditorHandsNothingBackForTheChangesBeforeItClosed) {
  editor->canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
  scheduler->settle();
  editor->close();
  scheduler->advance(EditorState::kFreedMemoryLongestWait * 2);
  EXPECT_TRUE(releases.empty());
}

}  // namespace
}  // namespace vorn::test
