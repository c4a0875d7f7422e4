/*
 * Decides which canvas cards can be picked as inputs and updates the picked ids. A toggle goes
 * through eligibility, then removal, then room, and returns whether the picks changed. Counts are
 * worked out afresh from the cards passed in, so an id without a card adds nothing.
 */
#include "editor/InputSelectionMode.h"

namespace vorn {
namespace {

// The cards of a kind among `staged`, each id looked up as its first card.
int stagedCount(CardKind kind, const QList<QUuid>& staged, const QList<CanvasCard>& cards) {
  int count = 0;
  for (const QUuid& id : staged) {
    for (const CanvasCard& card : cards) {
      if (card.id != id) continue;
      if (card.kind == kind) ++count;
      break;
    }
  }
  return count;
}

}  // namespace

bool InputSelectionMode::isEligible(const CanvasCard& card) const {
  if (!acceptedInputKinds.contains(card.kind)) return false;
  // A video without a generation phase passes.
  if (videoFrameTarget && card.kind == CardKind::video && card.metadata.generationPhase) {
    using Kind = CanvasCardMetadata::GenerationPhase::Kind;
    const Kind phase = card.metadata.generationPhase->kind;
    if (phase == Kind::generating || phase == Kind::failed) return false;
  }
  return true;
}

bool InputSelectionMode::hasRoom(const CanvasCard& card, const QList<QUuid>& staged,
                                 const QList<CanvasCard>& cards) const {
  if (imageCapacity == -1) return true;
  if (videoFrameTarget) return staged.size() < imageCapacity;
  if (card.kind != CardKind::image) return true;
  // With a capacity of 2 and two images staged, a third image is refused while a video still fits.
  return stagedCount(CardKind::image, staged, cards) < imageCapacity;
}

int InputSelectionMode::pickedImageCount(const QList<CanvasCard>& cards) const {
  return stagedCount(CardKind::image, picked, cards);
}

int InputSelectionMode::pickedCount(CardKind kind, const QList<CanvasCard>& cards) const {
  return stagedCount(kind, picked, cards);
}

bool InputSelectionMode::togglePick(const QUuid& id, const CanvasCard& card, const QList<CanvasCard>& cards) {
  if (!isEligible(card)) return false;
  // Removal comes before the room check, so a full selection can still be reduced.
  if (picked.removeAll(id) > 0) return true;
  if (videoFrameTarget) {
    // The new pick replaces the old one, so hasRoom is not asked.
    picked = {id};
    return true;
  }
  if (!hasRoom(card, picked, cards)) return false;
  picked.append(id);
  return true;
}

}  // namespace vorn
