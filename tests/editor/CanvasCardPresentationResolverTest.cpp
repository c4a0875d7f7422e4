/*
 * Checks how a card's state becomes what is drawn for it. The first test fills the resolver's
 * input by hand and follows the hover phase of single cards; the second takes the input from a
 * CanvasState with a drag, a marquee and a selection under way and resolves all its cards at once.
 * Results come back in the order the cards were set, which the second test relies on when it
 * indexes them.
 */
#include "editor/CanvasCardPresentationResolver.h"

#include "CanvasTestCards.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using canvastest::makeCard;
using Phase = CanvasCardPresentationResolver::HoverPhase;

TEST(CanvasCardPresentationResolverTest, HoverPhaseByKindAndLift) {
  CanvasCardPresentationResolver::Input input;
  const CanvasCard video = makeCard(0, 0, 100, 100, CardKind::video);
  const CanvasCard sticky = makeCard(0, 0, 100, 100, CardKind::stickyNote);
  input.hoveredCardID = video.id;
  EXPECT_EQ(CanvasCardPresentationResolver::resolve(video, input).hoverPhase, Phase::lifting);
  input.hoverLiftCompletedCardID = video.id;
  EXPECT_EQ(CanvasCardPresentationResolver::resolve(video, input).hoverPhase, Phase::lifted);
  // The completed lift still names the video here. The sticky note counts as lifted without one,
  // and the video, no longer hovered, is idle in spite of it.
  input.hoveredCardID = sticky.id;
  EXPECT_EQ(CanvasCardPresentationResolver::resolve(sticky, input).hoverPhase, Phase::lifted);
  EXPECT_EQ(CanvasCardPresentationResolver::resolve(video, input).hoverPhase, Phase::idle);
}

TEST(CanvasCardPresentationResolverTest, ScreenRectsFollowTheDragAndClampedZoom) {
  CanvasState state;
  const CanvasCard video = makeCard(100, 100, 200, 40, CardKind::video);
  const CanvasCard audio = makeCard(0, 0, 20, 100, CardKind::audio);
  const CanvasCard text = makeCard(0, 0, 100, 100, CardKind::text);
  state.setCards({video, audio, text});
  state.setViewportOffset(QPointF(10, 20));
  state.setViewportZoom(5);  // resolves as 2
  state.setDraggingCardIDs({video.id});
  state.updateVisualCardDrag(10, 5);
  // The marquee lies far from the cards and its preview is empty, so no card may show as selected,
  // although the audio card is selected next.
  state.updateMarqueeSelection(std::nullopt, std::nullopt, QRectF(-1000, -1000, 10, 10));
  state.setSelectedCardIDs({audio.id});
  const auto all = CanvasCardPresentationResolver::resolveAll(CanvasCardPresentationResolver::input(state));
  ASSERT_EQ(all.size(), 3);
  const auto& v = all.at(0);
  // The drag is only visual: it moves the rectangle on screen and leaves the card's stored
  // position alone.
  EXPECT_EQ(v.card.worldPosition, video.worldPosition);
  // A card's position is its centre, so the left edge is 100 - 200 / 2 + 10 = 10 and the top 100 -
  // 40 / 2 + 5 = 85, which gives 30, 190 on screen.
  EXPECT_EQ(v.cardScreenRect, QRectF(10 + 2 * 10, 20 + 2 * 85, 400, 80));
  ASSERT_TRUE(v.mediaScreenRect.has_value());
  EXPECT_EQ(v.mediaScreenRect->height(), 0);  // 40 high: no room below the 48-unit header
  EXPECT_EQ(v.mediaViewportZoom, 2);
  // A media card with too little room keeps a rectangle of no width, while a text card has no
  // media rectangle at all.
  EXPECT_EQ(all.at(1).mediaScreenRect->width(), 0);
  EXPECT_FALSE(all.at(2).mediaScreenRect.has_value());
  // A marquee preview stands in for the selection; the committed one is kept apart.
  EXPECT_FALSE(all.at(1).isSelected);
  EXPECT_TRUE(all.at(1).isCommittedSelected);
}

}  // namespace
}  // namespace vorn
