#pragma once

#include "model/CanvasCard.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vorn {

// Input picking of a generation draft: while set on the canvas state, clicks and marquees pick input
// cards for the draft instead of selecting.
struct InputSelectionMode {
  enum class VideoFrameTarget { startFrame, endFrame };

  CardKind forCardKind = CardKind::image;
  QSet<CardKind> acceptedInputKinds;
  QList<QUuid> picked;
  int imageCapacity = -1;  // -1: no limit
  std::optional<VideoFrameTarget> videoFrameTarget;
  std::optional<QUuid> sourceDraftID;

  // Whether one more card may be picked given the current picks.
  bool canPick(const CanvasCard& card, const QList<QUuid>& picks, const QList<CanvasCard>& cards) const {
    if (imageCapacity == -1) return true;
    if (videoFrameTarget) return picks.size() < imageCapacity;
    if (card.kind != CardKind::image) return true;
    qsizetype images = 0;
    for (const CanvasCard& other : cards) {
      if (other.kind == CardKind::image && picks.contains(other.id)) ++images;
    }
    return images < imageCapacity;
  }

  // Picks the card or drops its pick; false when nothing changed. Kinds the draft does not take, and
  // videos still generating or failed while a frame is wanted, are never picked. A frame target holds
  // one pick, so picking replaces it.
  bool togglePick(const QUuid& id, const CanvasCard& card, const QList<CanvasCard>& cards) {
    if (!acceptedInputKinds.contains(card.kind)) return false;
    if (videoFrameTarget && card.kind == CardKind::video && card.metadata.generationPhase) {
      const auto kind = card.metadata.generationPhase->kind;
      if (kind == CanvasCardMetadata::GenerationPhase::Kind::generating ||
          kind == CanvasCardMetadata::GenerationPhase::Kind::failed) {
        return false;
      }
    }
    if (picked.removeAll(id) > 0) return true;
    if (videoFrameTarget) {
      picked = {id};
      return true;
    }
    if (!canPick(card, picked, cards)) return false;
    picked.append(id);
    return true;
  }

  friend bool operator==(const InputSelectionMode&, const InputSelectionMode&) = default;
};

}  // namespace vorn
