/*
 * Checks the canvas area's layout and visibility rules as plain functions, with no view or event
 * loop: each test passes values in and compares the result. Most are tables whose rows sit on
 * either side of a limit or change one condition at a time, and whose names or inputs appear in
 * the failure message. The first tests cover sizes, coordinates, scales and durations, the later
 * ones which cards and actions are offered. rulesCard() supplies cards that differ only in id,
 * kind and generation phase.
 */
#include "editor/view/canvas/CanvasAreaRules.h"
#include "editor/view/canvas/CanvasBoardWiring.h"
#include "support/TestUuid.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace CanvasAreaRules;

using test::uuid;

// Equal numbers are meant to give equal ids, so a card can be matched against an inspector target
// built separately. Without a phase the card stands for media that was not generated.
CanvasCard rulesCard(int id, CardKind kind, std::optional<CanvasCardMetadata::GenerationPhase> phase = std::nullopt) {
  CanvasCard card;
  card.id = uuid(id);
  card.kind = kind;
  card.metadata.generationPhase = phase;
  return card;
}

TEST(CanvasAreaRulesTest, MetricsAreNeverNegativeAndTheTrailingInsetFollowsThePanel) {
  struct Case {
    const char* name;
    QSizeF area;
    double bottomInset;
    std::optional<double> panelWidth;
    Metrics expected;
  };
  // With a height of 600 and a bottom inset of 100 the first value is 600 - 100 = 500, the second
  // 500 - 16 = 484, and the third 600 - 16 = 584, which ignores the inset. The last is the panel
  // width plus 22, so 436 gives 458, or 0 without a panel. Results below zero become 0, as for a
  // height of 10, where 10 - 16 would be negative.
  const Case cases[] = {
      {"zero height", {800, 0}, 0, std::nullopt, {0, 0, 0, 0}},
      {"zero height with a bottom inset", {800, 0}, 40, std::nullopt, {0, 0, 0, 0}},
      {"plain", {800, 600}, 0, std::nullopt, {600, 584, 584, 0}},
      {"bottom inset", {800, 600}, 100, std::nullopt, {500, 484, 584, 0}},
      {"negative bottom inset is ignored", {800, 600}, -50, std::nullopt, {600, 584, 584, 0}},
      {"bottom inset taller than the area", {800, 10}, 100, std::nullopt, {0, 0, 0, 0}},
      {"inspector panel", {800, 600}, 0, 436.0, {600, 584, 584, 458}},
      {"library panel", {800, 600}, 0, 368.0, {600, 584, 584, 390}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(metrics(c.area, c.bottomInset, c.panelWidth), c.expected) << c.name;
  }
}

TEST(CanvasAreaRulesTest, CanvasConversionsClampTheZoom) {
  struct Case {
    double zoom;
    double effective;
  };
  // The zoom is held between 0.15 and 2 before it divides, so 0.1 acts as 0.15 and both 3 and 4
  // act as 2.
  const Case cases[] = {{0.1, 0.15}, {0.15, 0.15}, {1, 1}, {2, 2}, {3, 2}, {4, 2}};
  const QPointF offset(40, -20);
  const QSizeF screen(1000, 600);
  for (const Case& c : cases) {
    // The offset is taken off first and the zoom divided out after: 340 - 40 and 280 + 20 both
    // give 300, which at zoom 2 is 150.
    const QPointF drop = dropWorldPoint({340, 280}, offset, c.zoom);
    EXPECT_DOUBLE_EQ(drop.x(), 300 / c.effective) << "drop at zoom " << c.zoom;
    EXPECT_DOUBLE_EQ(drop.y(), 300 / c.effective) << "drop at zoom " << c.zoom;
    // Starts from the middle of the screen, (500, 300). Less the offset that is (460, 320), again
    // divided by the clamped zoom.
    const QPointF centre = libraryPlacementPoint(offset, c.zoom, screen);
    EXPECT_DOUBLE_EQ(centre.x(), 460 / c.effective) << "library at zoom " << c.zoom;
    EXPECT_DOUBLE_EQ(centre.y(), 320 / c.effective) << "library at zoom " << c.zoom;
  }
}

TEST(CanvasAreaRulesTest, ZoomBarGetsAtLeastOnePointEachWay) {
  // Each side is raised to 1 separately, so a width of 640 survives a height of 0.
  EXPECT_EQ(zoomBarScreenSize({0, 0}), QSizeF(1, 1));
  EXPECT_EQ(zoomBarScreenSize({640, 0}), QSizeF(640, 1));
  EXPECT_EQ(zoomBarScreenSize({640, 480}), QSizeF(640, 480));
}

TEST(CanvasAreaRulesTest, RailScaleFollowsTheStageHeight) {
  // Above 32 the scale is (height - 32) / 480, capped at 1: 272 gives 240 / 480 = 0.5 and 512
  // gives exactly 1. At 32 or less it is 1 and not 0, so the scale jumps from 1 to 1/480 just past
  // that height.
  const std::pair<double, double> cases[] = {{0, 1}, {32, 1}, {33, 1.0 / 480}, {272, 0.5}, {512, 1}, {900, 1}};
  for (const auto& [height, scale] : cases) EXPECT_DOUBLE_EQ(railScale(height), scale) << "stage " << height;
}

TEST(CanvasAreaRulesTest, TheChipIsCentredInTheWidthLeftOfThePanel) {
  EXPECT_EQ(chipRowWidth(1200, 0), 1200);
  // 458 is the inset a 436-wide panel produces in the metrics above, leaving 1200 - 458 = 742. A
  // panel wider than the row leaves 0, and a negative inset adds no width.
  EXPECT_EQ(chipRowWidth(1200, 458), 742);
  EXPECT_EQ(chipRowWidth(300, 458), 0);
  EXPECT_EQ(chipRowWidth(1200, -10), 1200);
}

TEST(CanvasAreaRulesTest, MotionDurationsScaleWithEffectsAndKeepAFloor) {
  struct Case {
    double intensity;
    double standard;
    double faster;
  };
  // The durations are 0.22 and 0.15 times the intensity, but at least 0.05: at 0.1 the products
  // 0.022 and 0.015 are both raised to it. At 0 and 0.001 the motion is as good as off and lasts
  // 0.0001, which is still above zero.
  const Case cases[] = {
      {0, 0.0001, 0.0001}, {0.001, 0.0001, 0.0001}, {0.1, 0.05, 0.05}, {0.5, 0.11, 0.075}, {1, 0.22, 0.15}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(motionDuration(c.intensity), c.standard) << c.intensity;
    EXPECT_DOUBLE_EQ(fasterMotionDuration(c.intensity), c.faster) << c.intensity;
  }
}

TEST(CanvasAreaRulesTest, ThePanelMayShowACardOnlyWhenAskedAndAllowed) {
  struct Case {
    const char* name;
    PanelDemand demand;
    bool allows;
  };
  // The first four flags are reasons to show a card, in the order of the rows that follow, and the
  // fifth says whether the inspector is visible. Hiding the inspector silences a draft's request
  // but not that of selected cards.
  const Case cases[] = {
      {"nothing asks", {false, false, false, false, true}, false},
      {"library open", {true, false, false, false, true}, true},
      {"marker settings while drawing", {false, true, false, false, true}, true},
      {"generation draft", {false, false, true, false, true}, true},
      {"selected cards", {false, false, false, true, true}, true},
      {"inspector hidden, a draft asks", {false, false, true, false, false}, false},
      {"inspector hidden, cards selected", {false, false, false, true, false}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(allowsPanelCard(c.demand), c.allows) << c.name;
}

TEST(CanvasAreaRulesTest, PreviewPaneShowsOnlyFinishedOrRunningMediaCards) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  // An empty target, so the table tests the card alone with no side panel competing for it.
  const EditorState::InspectorTarget none;
  struct Case {
    const char* name;
    std::optional<CanvasCard> card;
    bool shows;
  };
  const Case cases[] = {
      {"no card", std::nullopt, false},
      {"video", rulesCard(1, CardKind::video), true},
      {"image", rulesCard(1, CardKind::image), true},
      {"audio", rulesCard(1, CardKind::audio), true},
      {"music", rulesCard(1, CardKind::music), true},
      {"text", rulesCard(1, CardKind::text), false},
      {"sticky note", rulesCard(1, CardKind::stickyNote), false},
      {"failed video", rulesCard(1, CardKind::video, Phase::failed(QStringLiteral("no"))), false},
      {"generating video", rulesCard(1, CardKind::video, Phase::generating(0.4)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewPaneCard(EditorSection::canvas, true, c.card, none).has_value(), c.shows) << c.name;
  }
  const auto video = rulesCard(1, CardKind::video);
  EXPECT_FALSE(previewPaneCard(EditorSection::editor, true, video, none)) << "only on the canvas section";
  EXPECT_FALSE(previewPaneCard(EditorSection::canvas, false, video, none)) << "composition preview off";

  EditorState::InspectorTarget same{EditorState::InspectorTarget::Kind::canvasCard, {video.id}, {}};
  EXPECT_FALSE(previewPaneCard(EditorSection::canvas, true, video, same)) << "the side panel plays that card";
  EditorState::InspectorTarget other{EditorState::InspectorTarget::Kind::canvasCard, {uuid(2)}, {}};
  EXPECT_TRUE(previewPaneCard(EditorSection::canvas, true, video, other));
  // A target of several cards does not hold the preview back, even though this card is among them.
  // Only a single-card target naming the same card does.
  EditorState::InspectorTarget both{EditorState::InspectorTarget::Kind::multipleCards, {video.id, uuid(2)}, {}};
  EXPECT_TRUE(previewPaneCard(EditorSection::canvas, true, video, both));
}

TEST(CanvasAreaRulesTest, FullScreenShowsNoGeneratingOrFailedCard) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  EXPECT_TRUE(fullscreenCard(EditorSection::canvas, rulesCard(1, CardKind::image)));
  EXPECT_TRUE(fullscreenCard(EditorSection::canvas, rulesCard(1, CardKind::video, Phase::complete())));
  // Stricter than the preview pane, which accepts a generating video. Here a card with a phase
  // passes once that phase is complete.
  EXPECT_FALSE(fullscreenCard(EditorSection::canvas, rulesCard(1, CardKind::video, Phase::generating(0.2))));
  EXPECT_FALSE(fullscreenCard(EditorSection::canvas, rulesCard(1, CardKind::video, Phase::failed({}))));
  EXPECT_FALSE(fullscreenCard(EditorSection::canvas, rulesCard(1, CardKind::text)));
  EXPECT_FALSE(fullscreenCard(EditorSection::editor, rulesCard(1, CardKind::image)));
}

TEST(CanvasAreaRulesTest, PasteAndContinueShotAvailability) {
  // Paste is open for an empty argument, and a single id is enough to close it.
  EXPECT_TRUE(isCanvasPasteEnabled({}));
  EXPECT_FALSE(isCanvasPasteEnabled({uuid(3)}));

  struct Case {
    const char* name;
    bool exists, continuing, draft, cardCan, expected;
  };
  // The first row meets all the conditions and each later row breaks just one, so a failure points
  // at the condition that was missed.
  const Case cases[] = {
      {"available", true, false, false, true, true},       {"card cannot", true, false, false, false, false},
      {"no card", false, false, false, true, false},       {"a continuation runs", true, true, false, true, false},
      {"a draft is open", true, false, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canContinueShot(c.exists, c.continuing, c.draft, c.cardCan), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vorn::test
