#pragma once

#include "model/CanvasCard.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vorn {

// Input picking of a generation draft: while set on the canvas state, clicks and marquees pick input
// cards for the draft instead of selecting. The canvas's clicks, its marquee and its dimming all ask
// isEligible and hasRoom, so one rule decides what may be picked everywhere. Main thread.
struct InputSelectionMode {
  enum class VideoFrameTarget { startFrame, endFrame };

  // The opacity of a card the picking cannot take; such a card is also drawn grey.
  static constexpr double kDimmedOpacity = 0.35;

  CardKind forCardKind = CardKind::image;
  QSet<CardKind> acceptedInputKinds;
  QList<QUuid> picked;
  // References: the most image cards; a frame: the most cards. -1: no limit.
  int imageCapacity = -1;
  std::optional<VideoFrameTarget> videoFrameTarget;
  std::optional<QUuid> sourceDraftID;

  // Whether the card may be picked at all: its kind is taken, and while a frame is wanted it is no video
  // still generating or failed.
  bool isEligible(const CanvasCard& card) const;
  // Whether one more card like `card` fits beside `staged` (the picks, or a list a marquee builds).
  bool hasRoom(const CanvasCard& card, const QList<QUuid>& staged, const QList<CanvasCard>& cards) const;
  // The image cards among the picks: each id counts through the first card with it; ids without a card
  // are skipped.
  int pickedImageCount(const QList<CanvasCard>& cards) const;
  // The picks of one kind, counted the same way.
  int pickedCount(CardKind kind, const QList<CanvasCard>& cards) const;
  // Picks the card or drops its pick; false when nothing changed. Dropping comes before any room test, so
  // a full selection can always give a pick back. A frame target holds one pick, so picking replaces it.
  bool togglePick(const QUuid& id, const CanvasCard& card, const QList<CanvasCard>& cards);

  friend bool operator==(const InputSelectionMode&, const InputSelectionMode&) = default;
};

}  // namespace vorn
