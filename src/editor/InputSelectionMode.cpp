#include "editor/InputSelectionMode.h"

namespace vorn {
namespace {

// The image cards among `staged`, each id looked up as its first card.
int stagedImageCount(const QList<QUuid>& staged, const QList<CanvasCard>& cards) {
  int images = 0;
  for (const QUuid& id : staged) {
    for (const CanvasCard& card : cards) {
      if (card.id != id) continue;
      if (card.kind == CardKind::image) ++images;
      break;
    }
  }
  return images;
}

}  // namespace

bool InputSelectionMode::isEligible(const CanvasCard& card) const {
  if (!acceptedInputKinds.contains(card.kind)) return false;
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
  return stagedImageCount(staged, cards) < imageCapacity;
}

int InputSelectionMode::pickedImageCount(const QList<CanvasCard>& cards) const {
  return stagedImageCount(picked, cards);
}

bool InputSelectionMode::togglePick(const QUuid& id, const CanvasCard& card, const QList<CanvasCard>& cards) {
  if (!isEligible(card)) return false;
  if (picked.removeAll(id) > 0) return true;
  if (videoFrameTarget) {
    picked = {id};
    return true;
  }
  if (!hasRoom(card, picked, cards)) return false;
  picked.append(id);
  return true;
}

}  // namespace vorn
