#pragma once

#include "model/CanvasCardMetadata.h"
#include "model/CardKind.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"
#include "model/WorldGeometry.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

struct CanvasCardDragPayload;

// One item on the project canvas: a media card showing a project asset, a text card or a sticky note.
// The card covers worldPosition ± half of worldSize. Region boards and planning arrows refer to it by id.
struct CanvasCard {
  using CardKind = vorn::CardKind;
  using CardMetadata = CanvasCardMetadata;

  // How a card of a kind may be resized on the canvas; not stored.
  enum class ResizeConstraint { proportional, horizontalOnly, free, locked };

  // Why a card may not go onto the timeline; the raw words name the reason in messages.
  enum class TimelineDragIneligibilityReason { unsupportedKind, generationInProgress, generationFailed, missingAsset };

  QUuid id;
  // The asset whose media the card shows; text cards, sticky notes and cards waiting for generated media
  // carry a fresh id that names no asset.
  QUuid assetID;
  WorldPoint worldPosition;
  WorldSize worldSize;
  CardKind kind = CardKind::image;
  QString label;
  CardMetadata metadata;
  QList<Modifier> modifiers;
  QList<QUuid> tagIDs;

  // The size a new card of the kind gets, from the media's pixel size when there is one.
  static WorldSize defaultWorldSize(CardKind kind, std::optional<WorldSize> mediaSize = std::nullopt);

  ResizeConstraint resizeConstraint() const;
  // None when the card may be placed on the timeline.
  std::optional<TimelineDragIneligibilityReason> timelineDragIneligibilityReason(bool assetExists) const;
  // The payload a drag of this card onto the timeline carries; none when the card may not go there.
  std::optional<CanvasCardDragPayload> timelineDragPayload(bool assetExists) const;

  static CanvasCard fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CanvasCard&, const CanvasCard&) = default;
};

std::size_t qHash(const CanvasCard& card, std::size_t seed = 0);
// What a saved document's text memo cuts a canvas's cards into runs by, and finds a run's earlier text by: a hash of
// the card's id (see JsonRunTextMemo).
std::size_t jsonRunKey(const CanvasCard& card);

QString toStoredText(CanvasCard::TimelineDragIneligibilityReason reason);

}  // namespace vorn
