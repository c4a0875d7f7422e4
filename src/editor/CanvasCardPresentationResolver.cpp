/*
 * Copies the canvas state into a plain Input, then derives every card's record from that Input
 * alone, in card order. Geometry is worked out in world units, including the drag offset, and is
 * projected to the screen as the last step.
 */
#include "editor/CanvasCardPresentationResolver.h"

#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace vorn {

namespace {

// The zoom applies before the offset, which is already in screen units: at zoom 2 and offset 100,
// world x 30 becomes 160 and a width of 50 becomes 100.
QRectF toScreen(const QRectF& world, const CanvasViewport& viewport) {
  return QRectF(viewport.offset.x() + viewport.zoom * world.x(), viewport.offset.y() + viewport.zoom * world.y(),
                viewport.zoom * world.width(), viewport.zoom * world.height());
}

}  // namespace

CanvasCardPresentationResolver::Input CanvasCardPresentationResolver::input(CanvasState& state) {
  const CanvasInteractionStore& store = state.interactionStore();
  Input input;
  input.cards = state.cards();
  input.viewport = CanvasViewport(state.viewportOffset(), state.viewportZoom());
  input.hoveredCardID = state.hoveredHostObservation();
  input.hoverLiftCompletedCardID = store.hoverLiftCompletedCardID();
  input.hoverPreviewingCardID = store.hoverPreviewingCardID();
  input.selectedCardIDs = store.marqueeEffectiveSelection();
  input.committedSelectedCardIDs = store.selection();
  input.isMarqueeSelectionPreviewing = store.marqueePreviewSelection().has_value();
  input.draggingCardIDs = store.draggingCardIDs();
  input.liveDragWorldDelta = store.liveDragWorldDelta();
  input.resizingCardID = store.resizingCardID();
  input.editingCardID = store.editingCardID();
  input.isPanning = state.isPanning();
  input.isZooming = state.isZooming();
  return input;
}

QList<CanvasCardPresentationResolver::Presentation> CanvasCardPresentationResolver::resolveAll(const Input& input) {
  QList<Presentation> result;
  result.reserve(input.cards.size());
  for (const CanvasCard& card : input.cards) {
    assertMainThread();
    result.append(resolve(card, input));
  }
  return result;
}

CanvasCardPresentationResolver::Presentation CanvasCardPresentationResolver::resolve(const CanvasCard& card,
                                                                                     const Input& input) {
  Presentation p;
  p.card = card;
  p.isHovered = input.hoveredCardID && *input.hoveredCardID == card.id;
  p.isSelected = input.selectedCardIDs.contains(card.id);
  p.isCommittedSelected = input.committedSelectedCardIDs.contains(card.id);
  const bool dragging = input.draggingCardIDs.contains(card.id);
  // The delta is in world units and must be added before projection, so that the zoom scales it
  // along with the card. Cards outside the drag get zero.
  const double dx = dragging ? input.liveDragWorldDelta.width() : 0;
  const double dy = dragging ? input.liveDragWorldDelta.height() : 0;

  if (!p.isHovered) {
    p.hoverPhase = HoverPhase::idle;
  } else if (card.kind == CardKind::audio || card.kind == CardKind::music || card.kind == CardKind::stickyNote) {
    // These kinds count as lifted as soon as they are hovered. The others stay in lifting until
    // the completed id names this same card, so an id left from another card has no effect.
    p.hoverPhase = HoverPhase::lifted;
  } else {
    p.hoverPhase = (input.hoverLiftCompletedCardID && *input.hoverLiftCompletedCardID == card.id) ? HoverPhase::lifted
                                                                                                  : HoverPhase::lifting;
  }

  const double width = card.worldSize.width;
  const double height = card.worldSize.height;
  // A card's position is its centre, so half the size is taken off: centre 100 with width 40
  // starts at 80.
  const QRectF world(card.worldPosition.x - width / 2 + dx, card.worldPosition.y - height / 2 + dy, width, height);
  p.cardScreenRect = toScreen(world, input.viewport);

  std::optional<QRectF> media;
  switch (card.kind) {
    case CardKind::video:
    case CardKind::image:
      // The top 48 units are kept out of the media region. A card only 30 high gets a media height
      // of 0 instead of -18.
      media = QRectF(world.x(), world.y() + 48, std::max(width, 0.0), std::max(height - 48, 0.0));
      break;
    case CardKind::audio:
    case CardKind::music:
      // The inset is 11 at the left, right and bottom and 45 at the top, hence 22 and 56. A height
      // of 100 leaves 44.
      media = QRectF(world.x() + 11, world.y() + 45, std::max(width - 22, 0.0), std::max(height - 56, 0.0));
      break;
    case CardKind::text:
    case CardKind::stickyNote:
      break;
  }
  if (media) p.mediaScreenRect = toScreen(*media, input.viewport);
  p.mediaViewportZoom = input.viewport.zoom;
  return p;
}

}  // namespace vorn
