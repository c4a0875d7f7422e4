/*
 * Checks which side panel the editor shows, how wide it is and how it leaves, and the timed swap
 * of the left dock. The right-side rules are static functions checked mostly with tables: one
 * picks an optional target from the inputs, and others turn a target into a width, an identifier
 * or a label. The left dock keeps state, so its tests share a fixture that drives it on a
 * hand-advanced clock and counts its presentation changes. A swap happens only once that clock has
 * moved past the pause, so each test synchronises first and advances afterwards.
 */
#include "editor/view/canvas/EditorSideDocks.h"
#include "support/ManualScheduler.h"
#include "support/TestUuid.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using Target = EditorRightSidePanelTarget;
using CardID = EditorRightPanelCardID;

using test::uuid;

// The first candidate that applies wins, in the order recorder, library, generation card,
// transition card, inspector. The last three also need allowsCard, so a draft without it gives no
// target at all.
TEST(EditorSideDocksTest, TheRightSidePanelTargetFollowsItsOrder) {
  const QUuid draft = uuid(7);
  const QString transition = EditorSideDocks::transitionKey(uuid(1), uuid(2));
  struct Case {
    const char* name;
    // Filled by position: draft id, transition key, recorder flag, library flag. Swapping the two
    // flags would still compile and would quietly test the other panel.
    EditorSideDocks::Inputs inputs;
    bool allowsCard;
    // Also positional: library view, recorder view, generation view. A false entry drops that
    // candidate and the search goes on to the next: with both flags set, {true, false, true} skips
    // the recorder and gives the library.
    EditorSideDocks::Availability availability;
    std::optional<Target> expected;
  };
  const EditorSideDocks::Availability all;
  const Case cases[] = {
      {"nothing", {}, false, all, std::nullopt},
      {"recorder busy beats the library", {std::nullopt, std::nullopt, true, true}, true, all, Target::recorder()},
      {"library beats a selected card", {std::nullopt, std::nullopt, false, true}, true, all, Target::library()},
      {"selected card", {}, true, all, Target::panel(CardID::inspector())},
      {"generation card beats a transition",
       {draft, transition, false, false},
       true,
       all,
       Target::panel(CardID::generation(draft))},
      {"transition",
       {std::nullopt, transition, false, false},
       true,
       all,
       Target::panel(CardID::transition(transition))},
      {"a draft alone is no card when not allowed", {draft, std::nullopt, false, false}, false, all, std::nullopt},
      {"no recorder view: the library",
       {std::nullopt, std::nullopt, true, true},
       true,
       {true, false, true},
       Target::library()},
      {"no library view: the card",
       {std::nullopt, std::nullopt, false, true},
       true,
       {false, true, true},
       Target::panel(CardID::inspector())},
      {"no generation view: the transition",
       {draft, transition, false, false},
       true,
       {true, true, false},
       Target::panel(CardID::transition(transition))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditorSideDocks::rightSidePanelTarget(c.inputs, c.allowsCard, c.availability), c.expected) << c.name;
  }
  // The key depends on the order of the two ids: they are joined by a hyphen as given, without
  // braces.
  EXPECT_EQ(transition, uuid(1).toString(QUuid::WithoutBraces) + "-" + uuid(2).toString(QUuid::WithoutBraces));
}

// Only a single text card that is not generating widens the inspector with the stage. The other
// cases stay at 428, which is also what a text card gets on a 900 stage, while 640 is the widest
// result.
TEST(EditorSideDocksTest, PanelWidthsFollowTheTargetAndTheStage) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  CanvasCard text;
  text.id = uuid(3);
  text.kind = CardKind::text;
  CanvasCard generating = text;
  generating.metadata.generationPhase = Phase::generating(0.3);
  // Having a generation phase is not enough to narrow the panel: a failed card gets the same 480
  // as a plain one, while a generating card gets 428.
  CanvasCard failed = text;
  failed.metadata.generationPhase = Phase::failed({});
  CanvasCard video = text;
  video.kind = CardKind::video;
  const EditorState::InspectorTarget one{EditorState::InspectorTarget::Kind::canvasCard, {text.id}, {}};
  // The table pairs this target with the same text card that gives 480 on its own, so the 428
  // expected there comes from the target's kind and not from the card.
  const EditorState::InspectorTarget several{EditorState::InspectorTarget::Kind::multipleCards, {text.id, uuid(4)}, {}};
  struct Case {
    const char* name;
    EditorState::InspectorTarget target;
    std::optional<CanvasCard> card;
    // A stage of 0 stands for a width that is not known yet and gives the full 640, not the narrow
    // 428.
    double stage;
    double width;
  };
  const Case cases[] = {
      {"text card on a 1,000 stage", one, text, 1000, 480},
      {"text card on a 900 stage", one, text, 900, 428},
      {"text card on a wide stage", one, text, 2000, 640},
      {"text card before the stage is known", one, text, 0, 640},
      {"failed text card", one, failed, 1000, 480},
      {"generating text card", one, generating, 1000, 428},
      {"video card", one, video, 1000, 428},
      {"several cards", several, text, 1000, 428},
      {"nothing", {}, std::nullopt, 1000, 428},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EditorSideDocks::inspectorPanelWidth(c.target, c.card, c.stage), c.width) << c.name;
  }

  EXPECT_EQ(EditorSideDocks::reservedWidth(std::nullopt, 480), 0);
  // The reserved space is the inspector's width plus 8, so 480 becomes 488. The library and
  // recorder figures below do not contain the 480 passed in.
  EXPECT_EQ(EditorSideDocks::reservedWidth(Target::panel(CardID::inspector()), 480), 488);
  EXPECT_EQ(EditorSideDocks::reservedWidth(Target::panel(CardID::generation(uuid(1))), 480), 488)
      << "a generation card reserves the inspector's width";
  EXPECT_EQ(EditorSideDocks::reservedWidth(Target::library(), 480), 368);
  EXPECT_EQ(EditorSideDocks::reservedWidth(Target::recorder(), 480), 436);
  EXPECT_EQ(EditorSideDocks::cardWidth(CardID::inspector(), 480), 480);
  // The card's own width and the space reserved for it differ here: a generation card is 428 wide
  // although 488 is reserved while it shows.
  EXPECT_EQ(EditorSideDocks::cardWidth(CardID::generation(uuid(1)), 480), 428);
  EXPECT_EQ(EditorSideDocks::cardWidth(CardID::transition(QStringLiteral("a-b")), 480), 428);
}

TEST(EditorSideDocksTest, HiddenPanelsSlideOrShrinkByExitMode) {
  using Mode = EditorRightSidePanelExitMode;
  EXPECT_EQ(EditorSideDocks::panelScale(true, Mode::replacement), 1);
  EXPECT_EQ(EditorSideDocks::panelScale(false, Mode::replacement), 0.96);
  EXPECT_EQ(EditorSideDocks::panelScale(false, Mode::slide), 1);
  EXPECT_EQ(EditorSideDocks::panelOffset(true, Mode::slide, 436), 0);
  EXPECT_EQ(EditorSideDocks::panelOffset(false, Mode::replacement, 436), 0);
  // The slide goes 12 further than the panel's width: 436 + 12 = 448.
  EXPECT_EQ(EditorSideDocks::panelOffset(false, Mode::slide, 436), 448);
}

TEST(EditorSideDocksTest, PanelsCarryTheirIdentifiers) {
  struct Case {
    Target target;
    const char* identifier;
    const char* label;
  };
  const Case cases[] = {
      {Target::library(), "editor.panel.library", "Library panel"},
      {Target::recorder(), "canvas-recorder-panel", "Voice recorder panel"},
      {Target::panel(CardID::generation(uuid(1))), "editor.panel.generation", "Generation panel"},
      {Target::panel(CardID::transition(QStringLiteral("a-b"))), "editor.panel.inspector", "Inspector panel"},
      {Target::panel(CardID::inspector()), "editor.panel.inspector", "Inspector panel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditorSideDocks::panelIdentifier(c.target), QString::fromUtf8(c.identifier));
    EXPECT_EQ(EditorSideDocks::panelLabel(c.target), QString::fromUtf8(c.label));
  }
}

// The dock starts as a visible rail, and the tests rely on that without setting it up.
class LeftDockControllerTest : public ::testing::Test {
 protected:
  // Declared before the dock because the dock's initialiser reads it; members are initialised in
  // order of declaration.
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::unique_ptr<LeftDockController> dock = std::make_unique<LeftDockController>(scheduler);
  int swaps = 0;

  void SetUp() override {
    // No context object is passed, so the connection lasts as long as the dock, the sender. The
    // count must stay at what it was once the dock is destroyed.
    QObject::connect(dock.get(), &LeftDockController::presentationChanged, [this]() { ++swaps; });
  }
};

TEST_F(LeftDockControllerTest, AChangeHidesPausesAndSwaps) {
  const QUuid draft = uuid(9);
  dock->synchronise(EditorLeftDockPresentation::generationPanel(draft), draft);
  // Hiding is immediate and only the swap waits, so the old presentation stays in place while the
  // dock is out of sight.
  EXPECT_FALSE(dock->isVisible());
  scheduler->advance(149ms);
  EXPECT_TRUE(dock->presentation().isRail()) << "the pause is 0.15 s";
  scheduler->advance(1ms);
  EXPECT_EQ(dock->presentation(), EditorLeftDockPresentation::generationPanel(draft));
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(dock->lastGenerationDraftID(), draft);
}

TEST_F(LeftDockControllerTest, TwoTransitionsWithinThePauseSwapOnce) {
  dock->synchronise(EditorLeftDockPresentation::generationPanel(uuid(1)), std::nullopt);
  // Still inside the first pause of 150 ms. If the first request kept its own timer, it would fire
  // 50 ms later and the count would reach 2.
  scheduler->advance(100ms);
  dock->synchronise(EditorLeftDockPresentation::generationPanel(uuid(2)), std::nullopt);
  scheduler->advance(1000ms);
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(dock->presentation(), EditorLeftDockPresentation::generationPanel(uuid(2)));
}

TEST_F(LeftDockControllerTest, SynchronisingToTheShownPresentationStopsTheSwapAndShowsTheDock) {
  dock->synchronise(EditorLeftDockPresentation::generationPanel(uuid(1)), std::nullopt);
  // The rail is still the current presentation, as the swap has not happened, so this request has
  // to cancel the pending one and undo the hiding.
  dock->synchronise(EditorLeftDockPresentation::rail(), std::nullopt);
  EXPECT_TRUE(dock->isVisible());
  scheduler->advance(1000ms);
  EXPECT_EQ(swaps, 0);
  EXPECT_TRUE(dock->presentation().isRail());
}

TEST_F(LeftDockControllerTest, ClosingTheEditorDuringThePauseSwapsNothing) {
  dock->synchronise(EditorLeftDockPresentation::generationPanel(uuid(1)), std::nullopt);
  dock.reset();
  // Checked before the clock moves: the destructor itself must cancel the timer, as a callback
  // left behind would run against a destroyed dock.
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  scheduler->advance(1000ms);
  EXPECT_EQ(swaps, 0);
}

}  // namespace
}  // namespace vorn::test
