/*
 * Checks the record that describes what a fullscreen preview shows: its identity, which cards
 * qualify, and how it is built from editor state. The first two tests use plain values, while the
 * last opens a real editor and changes its active section and named card between calls to
 * forEditor.
 */
#include "canvas/preview/FloatingPreviewFullscreenPresentation.h"

#include "editor/EditorStateFixture.h"
#include "support/TestUuid.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using GenerationPhase = CanvasCardMetadata::GenerationPhase;

// The id is the card's own, so a new URL or label leaves it alone. Records without a card share
// one fixed, non-null id, which the gap flag does not alter.
TEST(FloatingPreviewFullscreenPresentation, IdentityIsTheCardsOrOneForEveryCardlessRecord) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  FloatingPreviewFullscreenPresentation first;
  first.card = card;
  first.cardURL = QUrl::fromLocalFile(QStringLiteral("/a.mov"));
  FloatingPreviewFullscreenPresentation second = first;
  second.cardURL = QUrl::fromLocalFile(QStringLiteral("/b.mov"));
  second.card->label = QStringLiteral("Renamed");
  EXPECT_EQ(first.id(), card.id);
  EXPECT_EQ(second.id(), card.id);

  const FloatingPreviewFullscreenPresentation timeline;
  FloatingPreviewFullscreenPresentation later;
  later.isInGap = true;
  EXPECT_FALSE(timeline.id().isNull());
  EXPECT_EQ(timeline.id(), later.id());
  EXPECT_NE(timeline.id(), card.id);
}

// Two conditions must both hold: a media kind, and a generation phase that is absent or complete.
// A video at 0.4 and a failed image are refused for their phase, a text card for its kind.
TEST(FloatingPreviewFullscreenPresentation, OnlyFinishedMediaCardsArePresented) {
  const struct {
    CardKind kind;
    std::optional<GenerationPhase> phase;
    bool presented;
  } cases[] = {
      {CardKind::video, std::nullopt, true},
      {CardKind::image, GenerationPhase::complete(), true},
      {CardKind::audio, std::nullopt, true},
      {CardKind::music, std::nullopt, true},
      {CardKind::text, std::nullopt, false},
      {CardKind::stickyNote, std::nullopt, false},
      {CardKind::video, GenerationPhase::generating(0.4), false},
      {CardKind::image, GenerationPhase::failed(QStringLiteral("No credits")), false},
  };
  for (const auto& c : cases) {
    CanvasCard card;
    card.kind = c.kind;
    card.metadata.generationPhase = c.phase;
    EXPECT_EQ(FloatingPreviewFullscreenPresentation::canPresent(card), c.presented) << static_cast<int>(c.kind);
  }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the fixture-based test gets a
// suite of its own.
class FloatingPreviewEditorPresentation : public EditorStateFixture {};

TEST_F(FloatingPreviewEditorPresentation, TheEditorPresentsTheNamedCardOnlyOnTheCanvas) {
  const Project project = sampleProject();
  writeBundle(project);
  EditorState& state = openEditor(project);
  const ProjectResolution resolution{1280, 720};
  state.setActiveSection(EditorSection::canvas);
  EXPECT_FALSE(FloatingPreviewFullscreenPresentation::forEditor(state, resolution));

  state.setFullscreenPreviewCardID(uuid(kCardID));
  const auto presentation = FloatingPreviewFullscreenPresentation::forEditor(state, resolution);
  ASSERT_TRUE(presentation);
  EXPECT_EQ(presentation->id(), uuid(kCardID));
  EXPECT_EQ(presentation->cardURL, QUrl::fromLocalFile(mediaPath));
  EXPECT_EQ(presentation->projectResolution, resolution);
  EXPECT_FALSE(presentation->isInGap);
  EXPECT_FALSE(presentation->playerController);

  state.setActiveSection(EditorSection::editor);
  EXPECT_FALSE(FloatingPreviewFullscreenPresentation::forEditor(state, resolution));
  // Back on the canvas, the unknown id is the one reason left for an empty result.
  state.setActiveSection(EditorSection::canvas);
  state.setFullscreenPreviewCardID(QUuid::createUuid());
  EXPECT_FALSE(FloatingPreviewFullscreenPresentation::forEditor(state, resolution));
}

}  // namespace
}  // namespace vorn::test
