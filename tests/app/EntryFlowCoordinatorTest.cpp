/*
 * Drives the entry flow from sign-in through the project list to the editor on a hand-driven
 * clock, and compares the stages it enters with exact timelines. The fixture records a moment at
 * every stage change: the time, the stage, which projects are held and the taps so far. The table
 * covers undisturbed sequences; the tests after it reset, supersede or cancel a sequence halfway,
 * or run it without delay. A last test covers the order and waits of the editor's entry items.
 */
#include "FakeScheduler.h"
#include "app/shell/EntryFlowCoordinator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorn {

// Stands in the enum's own namespace, outside the unnamed one, because GoogleTest finds a printer
// by argument-dependent lookup.
inline void PrintTo(EntryFlowStage stage, std::ostream* os) { *os << entryFlowStageName(stage).toStdString(); }

namespace {

using FlowStage = EntryFlowStage;

class CountingStageHaptics : public EntryFlowHapticPerforming {
 public:
  explicit CountingStageHaptics(int* taps) : m_taps(taps) {}
  void performStageFeedback() override { ++*m_taps; }

 private:
  int* m_taps;
};

ProjectStub entryProject(const QString& name) {
  ProjectStub stub;
  stub.id = QUuid::createUuid();
  stub.name = name;
  return stub;
}

// What the window shows at one moment of a sequence.
struct Moment {
  double at;
  FlowStage stage;
  bool hasSelected;
  bool hasVisible;
  int taps;

  // Compares the times exactly as doubles, which works because the fixture rounds them to whole
  // milliseconds before storing them.
  friend bool operator==(const Moment&, const Moment&) = default;
};

void PrintTo(const Moment& m, std::ostream* os) {
  *os << "{" << m.at << "s " << entryFlowStageName(m.stage).toStdString() << " selected=" << m.hasSelected
      << " visible=" << m.hasVisible << " taps=" << m.taps << "}";
}

// A coordinator with the window's step delay on a hand-driven clock, recording every stage it enters.
class EntryFlowFixture : public ::testing::Test {
 protected:
  // Replaces any earlier coordinator, whose connection ends with it. The recorder is connected
  // after construction, so the starting stage is not among the moments. It reads the tap count
  // when the signal arrives, and the expected tables rely on a stage's tap having been played by
  // then.
  void makeCoordinator(double stepDelay = EntryFlowCoordinator::kStepDelaySeconds) {
    coordinator =
        std::make_unique<EntryFlowCoordinator>(std::make_unique<CountingStageHaptics>(&taps), stepDelay, &clock);
    QObject::connect(coordinator.get(), &EntryFlowCoordinator::stageChanged, [this] {
      moments.push_back({std::round((clock.now() - origin) * 1000) / 1000, coordinator->stage(),
                         coordinator->selectedProject().has_value(), coordinator->visibleEditorProject().has_value(),
                         taps});
    });
  }

  void SetUp() override { makeCoordinator(); }

  // The clock and the tap count are declared before the coordinator, which holds pointers to both:
  // members are destroyed in reverse order, so it goes first.
  test::FakeScheduler clock;
  // Moments are timed from here.
  double origin = 0;
  int taps = 0;
  std::unique_ptr<EntryFlowCoordinator> coordinator;
  std::vector<Moment> moments;
};

TEST_F(EntryFlowFixture, StartsOnTheSignInCanvasWithNothingHeld) {
  EXPECT_EQ(coordinator->stage(), FlowStage::authCanvas);
  EXPECT_EQ(coordinator->stageHistory(), QList<FlowStage>{FlowStage::authCanvas});
  EXPECT_FALSE(coordinator->selectedProject());
  EXPECT_FALSE(coordinator->visibleEditorProject());
  EXPECT_FALSE(coordinator->lastHapticStage());
}

// Each sequence from a given stage, on the 0.22 s clock: the stages it enters, when, with what held and the
// taps played so far.
TEST_F(EntryFlowFixture, SequencesFollowTheirTimelines) {
  const ProjectStub p = entryProject(QStringLiteral("P"));
  struct Case {
    const char* name;
    std::optional<FlowStage> from;  // reached by a jump before the sequence starts
    std::function<void(EntryFlowCoordinator&)> start;
    std::vector<Moment> expected;
  };
  // Steps are 0.22 s apart, so opening reaches its fourth stage at 3 * 0.22 = 0.66 s. Opening
  // holds the selected project from the start and the visible one from framing on. Returning drops
  // the selected one at once but keeps the visible one until the project list is back, so the
  // editor's content lasts through the dismissal.
  const std::vector<Case> cases{
      {"interactive sign-in",
       std::nullopt,
       [](EntryFlowCoordinator& c) { c.showProjects(EntryFlowAuthSource::interactive); },
       {{0, FlowStage::authDismissing, false, false, 1}, {0.22, FlowStage::projectsCanvas, false, false, 2}}},
      {"stored session",
       std::nullopt,
       [](EntryFlowCoordinator& c) { c.showProjects(EntryFlowAuthSource::storedSession); },
       {{0, FlowStage::projectsCanvas, false, false, 1}}},
      {"plan selection",
       std::nullopt,
       [](EntryFlowCoordinator& c) { c.showProjects(EntryFlowAuthSource::planSelection); },
       {{0, FlowStage::projectsCanvas, false, false, 1}}},
      {"open editor",
       FlowStage::projectsCanvas,
       [p](EntryFlowCoordinator& c) { c.openEditor(p); },
       {{0, FlowStage::projectDismissing, true, false, 0},
        {0.22, FlowStage::darkeningCanvas, true, false, 0},
        {0.44, FlowStage::framingEditor, true, true, 0},
        {0.66, FlowStage::editorVisible, true, true, 1}}},
      {"return to projects",
       FlowStage::editorVisible,
       [](EntryFlowCoordinator& c) { c.returnToProjects(); },
       {{0, FlowStage::projectDismissing, false, true, 0}, {0.22, FlowStage::projectsCanvas, false, false, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    taps = 0;
    moments.clear();
    makeCoordinator();
    if (c.from == FlowStage::projectsCanvas) coordinator->jumpToProjects();
    if (c.from == FlowStage::editorVisible) coordinator->jumpToEditor(p);
    // The jump to the starting stage has itself been recorded and may have tapped, so both are
    // cleared again. The clock runs on from case to case, which is why the origin is taken anew.
    taps = 0;
    moments.clear();
    origin = clock.now();
    c.start(*coordinator);
    // Goes well past the longest sequence, 0.66 s, so that a stage too many would show up as well.
    clock.advance(1.0);
    EXPECT_EQ(moments, c.expected);
  }
}

TEST_F(EntryFlowFixture, OpeningSetsTheSelectionAtOnceAndTheEditorWhenFraming) {
  const ProjectStub p = entryProject(QStringLiteral("P"));
  coordinator->jumpToProjects();
  coordinator->openEditor(p);
  EXPECT_EQ(coordinator->selectedProject(), p);
  EXPECT_FALSE(coordinator->visibleEditorProject());
  clock.advance(0.44);
  EXPECT_EQ(coordinator->stage(), FlowStage::framingEditor);
  EXPECT_EQ(coordinator->visibleEditorProject(), p);
  EXPECT_EQ(coordinator->stageHistory(),
            (QList<FlowStage>{FlowStage::authCanvas, FlowStage::projectsCanvas, FlowStage::projectDismissing,
                              FlowStage::darkeningCanvas, FlowStage::framingEditor}));
}

TEST_F(EntryFlowFixture, ResetDuringASequenceStaysOnTheSignInCanvas) {
  coordinator->jumpToProjects();
  bool finished = false;
  coordinator->openEditor(entryProject(QStringLiteral("P")), [&](bool) { finished = true; });
  // Falls between the steps at 0.22 and 0.44 s, so the reset meets a sequence with stages still to
  // come. The long advance after it gives a leftover step the chance to undo the reset, and the
  // callback must have run even though the opening never got to the editor.
  clock.advance(0.3);
  coordinator->resetToAuth();
  clock.advance(2.0);
  EXPECT_EQ(coordinator->stage(), FlowStage::authCanvas);
  EXPECT_EQ(coordinator->stageHistory(), QList<FlowStage>{FlowStage::authCanvas});
  EXPECT_FALSE(coordinator->lastHapticStage());
  EXPECT_FALSE(coordinator->selectedProject());
  EXPECT_TRUE(finished);
}

TEST_F(EntryFlowFixture, ANewerSequenceStopsAnOlderOneAtItsNextStep) {
  coordinator->jumpToEditor(entryProject(QStringLiteral("P")));
  coordinator->openEditor(entryProject(QStringLiteral("Q")));
  clock.advance(0.1);
  // The opening's next step was due at 0.22 s. The return starts at 0.1 s, so its own second stage
  // comes at 0.1 + 0.22 = 0.32 s. Of the two taps, the first came from the jump to the editor.
  coordinator->returnToProjects();
  moments.clear();
  clock.advance(2.0);
  // Only the return's last stage follows; the opening never reaches the canvas darkening.
  EXPECT_EQ(moments, (std::vector<Moment>{{0.32, FlowStage::projectsCanvas, false, false, 2}}));
}

TEST_F(EntryFlowFixture, FeedbackIsRememberedByTheLastStageThatHadIt) {
  coordinator->setStage(FlowStage::projectsCanvas);
  coordinator->setStage(FlowStage::projectDismissing);
  // The stage between had no feedback, so the project list is still the last stage that tapped,
  // and coming back to it stays silent.
  coordinator->setStage(FlowStage::projectsCanvas);
  EXPECT_EQ(taps, 1);
  // Entering the current stage again records nothing.
  coordinator->setStage(FlowStage::projectsCanvas);
  EXPECT_EQ(coordinator->stageHistory().size(), 4);
  EXPECT_EQ(taps, 1);
}

TEST_F(EntryFlowFixture, WithoutAStepDelayASequenceRunsThroughAtOnce) {
  makeCoordinator(0);
  bool finished = false;
  // The callback runs before this call returns, as the clock is never advanced here.
  coordinator->openEditor(entryProject(QStringLiteral("P")), [&](bool) { finished = true; });
  EXPECT_TRUE(finished);
  EXPECT_EQ(coordinator->stage(), FlowStage::editorVisible);
  EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(EntryFlowFixture, CancellingASequenceFastForwardsItsRemainingStages) {
  coordinator->jumpToProjects();
  moments.clear();
  bool finished = false;
  auto task = coordinator->openEditor(entryProject(QStringLiteral("P")), [&](bool) { finished = true; });
  clock.advance(0.22);
  // Cancelling does not roll back: the two stages left are entered at once, both at 0.22 s, and
  // the last one still plays its tap. The count begins at 1 because the jump to the project list
  // had tapped.
  task->cancel();
  EXPECT_TRUE(task->isCancelled());
  EXPECT_TRUE(finished);
  EXPECT_EQ(moments, (std::vector<Moment>{{0, FlowStage::projectDismissing, true, false, 1},
                                          {0.22, FlowStage::darkeningCanvas, true, false, 1},
                                          {0.22, FlowStage::framingEditor, true, true, 1},
                                          {0.22, FlowStage::editorVisible, true, true, 2}}));
}

TEST_F(EntryFlowFixture, ACancelledSequenceThatWasSupersededAppliesNothingMore) {
  coordinator->jumpToProjects();
  auto task = coordinator->openEditor(entryProject(QStringLiteral("P")));
  // The jump takes over from the opening, so cancelling the old task must not fast-forward it into
  // the editor; it just counts as finished.
  coordinator->jumpToProjects();
  task->cancel();
  EXPECT_EQ(coordinator->stage(), FlowStage::projectsCanvas);
  EXPECT_TRUE(task->isFinished());
}

TEST(EditorEntryItemTest, RanksAndWaits) {
  EXPECT_EQ(editorEntryItemFromRank(3), EditorEntryItem::toolbar);
  // A rank outside the range gives no value instead of the nearest item.
  EXPECT_FALSE(editorEntryItemFromRank(5));
  EXPECT_FALSE(editorEntryItemFromRank(-1));
  EXPECT_EQ(allEditorEntryItems().first(), EditorEntryItem::header);
  // With the first flag set the canvas waits 0.26 s. With it clear the canvas starts at once and
  // the header waits instead, unless the last flag takes that wait away.
  EXPECT_DOUBLE_EQ(editorEntryItemDelay(EditorEntryItem::canvas, true, false), 0.26);
  EXPECT_DOUBLE_EQ(editorEntryItemDelay(EditorEntryItem::canvas, false, false), 0);
  EXPECT_DOUBLE_EQ(editorEntryItemDelay(EditorEntryItem::header, false, false), 0.26);
  EXPECT_DOUBLE_EQ(editorEntryItemDelay(EditorEntryItem::header, false, true), 0);
  EXPECT_DOUBLE_EQ(editorEntryItemDuration(true), 0.01);
}

}  // namespace
}  // namespace vorn
