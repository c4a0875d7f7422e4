#include "editor/CanvasInteractionStore.h"

#include "CanvasTestCards.h"
#include "editor/CanvasState.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using canvastest::makeCard;

// Runs the event loop until the zero-length hover timers have fired.
void runPendingTimers(const CanvasInteractionStore& store) {
  QElapsedTimer guard;
  guard.start();
  while ((store.hasPendingLiftTimer() || store.hasPendingDwellTimer()) && guard.elapsed() < 2000) {
    QCoreApplication::processEvents();
  }
}

struct StoreFixture : ::testing::Test {
  CanvasState state;
  CanvasCard a = makeCard(0, 0, 100, 80, CardKind::image);
  CanvasCard b = makeCard(300, 0, 100, 80, CardKind::image);
  CanvasCard video = makeCard(600, 0, 100, 80, CardKind::video);
  CanvasCard audio = makeCard(900, 0, 100, 80, CardKind::audio);

  void SetUp() override {
    state.setCards({a, b, video, audio});
    store().hoverLiftCompletionDuration = std::chrono::milliseconds(0);
    store().hoverDwellDuration = std::chrono::milliseconds(0);
    for (const CanvasCard& card : state.cards()) {
      CardPresentation presentation;
      presentation.cardID = card.id;
      store().presentationCache.insert(card.id, presentation);
    }
  }
  CanvasInteractionStore& store() { return state.interactionStore(); }
};

TEST_F(StoreFixture, SelectionChangesRaiseTheSeedOnceAndDropOnlyChangedCards) {
  quint32 seed = state.selectionObservation();
  store().setSelection({a.id});
  EXPECT_EQ(state.selectionObservation(), seed + 1);
  EXPECT_FALSE(store().presentationCache.contains(a.id));
  EXPECT_TRUE(store().presentationCache.contains(b.id));
  store().setSelection({a.id});  // equal: nothing
  EXPECT_EQ(state.selectionObservation(), seed + 1);

  // With a chrome preview shown, a committed change leaves the displayed set alone but still counts once.
  store().setSelectionChromePreview(QSet<QUuid>{b.id});
  seed = state.selectionObservation();
  store().setSelection({a.id, video.id});
  EXPECT_EQ(state.selectionObservation(), seed + 1);
  EXPECT_EQ(store().displayedSelection(), QSet<QUuid>{b.id});

  // A chrome preview equal to what is displayed notifies nobody.
  store().setSelectionChromePreview(std::nullopt);
  seed = state.selectionObservation();
  store().setSelectionChromePreview(QSet<QUuid>{a.id, video.id});
  EXPECT_EQ(state.selectionObservation(), seed);
  // Clearing a marquee preview equal to the committed selection still counts once.
  store().setSelectionChromePreview(std::nullopt);
  store().setMarqueePreviewSelection(QSet<QUuid>{a.id, video.id});
  seed = state.selectionObservation();
  store().setMarqueePreviewSelection(std::nullopt);
  EXPECT_EQ(state.selectionObservation(), seed + 1);
}

TEST_F(StoreFixture, HoverLatchesFollowTheCardKind) {
  const quint32 latch = state.hoverLatchObservation();
  state.setHoveredCardID(audio.id);
  EXPECT_FALSE(store().hasPendingLiftTimer());
  EXPECT_FALSE(store().hasPendingDwellTimer());

  state.setHoveredCardID(video.id);
  runPendingTimers(store());
  EXPECT_EQ(store().hoverLiftCompletedCardID(), video.id);
  EXPECT_EQ(store().hoverPreviewingCardID(), video.id);
  EXPECT_EQ(state.hoverLatchObservation(), latch + 2);

  // A drag clears both latches and arms no preview; ending it restores nothing.
  state.setDraggingCardIDs({a.id});
  runPendingTimers(store());
  EXPECT_FALSE(store().hoverLiftCompletedCardID().has_value());
  EXPECT_FALSE(store().hoverPreviewingCardID().has_value());
  state.setDraggingCardIDs({});
  runPendingTimers(store());
  EXPECT_FALSE(store().hoverLiftCompletedCardID().has_value());

  // While panning, a lift does not complete; the image card never previews.
  state.setPanning(true);
  state.setHoveredCardID(a.id);
  runPendingTimers(store());
  EXPECT_FALSE(store().hoverLiftCompletedCardID().has_value());
  state.setPanning(false);
  state.setHoveredCardID(b.id);
  runPendingTimers(store());
  EXPECT_EQ(store().hoverLiftCompletedCardID(), b.id);
  EXPECT_FALSE(store().hoverPreviewingCardID().has_value());
}

TEST_F(StoreFixture, ResizeAndEditingStateAndTheirCacheDrops) {
  store().beginResize(a.id, ResizeEdge::right, a.worldSize, a.worldPosition, std::nullopt);
  EXPECT_EQ(store().resizeStartFontSize(), 18.0);
  EXPECT_FALSE(store().presentationCache.contains(a.id));
  const quint32 resizing = state.resizingObservation();
  state.setResizingCardID(b.id);  // a non-none write only raises the counter
  EXPECT_EQ(state.resizingObservation(), resizing + 1);
  EXPECT_EQ(state.resizingCardID(), a.id);
  state.setResizingCardID(std::nullopt);
  EXPECT_FALSE(store().resizingCardID().has_value());
  EXPECT_FALSE(store().resizeStartSize().has_value());
  store().endResize();  // also without a resize in progress
  EXPECT_FALSE(store().resizingEdge().has_value());
}

TEST(CanvasInteractionStoreTest, LatchCallbackDoesNothingOnceTheCanvasIsGone) {
  auto state = std::make_unique<CanvasState>();
  std::function<void()> callback = state->interactionStore().onLatchedDidChange;
  callback();
  EXPECT_EQ(state->hoverLatchObservation(), 1u);
  state.reset();
  callback();  // must not touch the released canvas
  SUCCEED();
}

}  // namespace
}  // namespace vorn
