/*
 * Picks the starting size of a canvas card, tells how it may be resized and whether it can be
 * dragged to the timeline, and reads, writes and hashes the card. The drag payload is built only
 * when the eligibility check finds no reason against it, so the two answers cannot disagree.
 * fromJson and toJson share their member names and must change together.
 */
#include "model/CanvasCard.h"

#include "model/CanvasCardDragPayload.h"

#include <cmath>

namespace vorn {

// Only video and image cards use mediaSize; the other kinds return a fixed size before it is
// looked at.
WorldSize CanvasCard::defaultWorldSize(CardKind kind, std::optional<WorldSize> mediaSize) {
  switch (kind) {
    case CardKind::text:
      return {440, 450};
    case CardKind::stickyNote:
      return {306, 268};
    case CardKind::audio:
    case CardKind::music:
      return {440, 142};
    case CardKind::video:
    case CardKind::image:
      break;
  }
  // The limits apply to the picture alone. The chrome height is added at the end, so a card with a
  // picture 460 high is 508 high.
  constexpr double kMaxWidth = 680, kMinWidth = 258, kMinHeight = 280, kMaxHeight = 460, kArea = 160000;
  constexpr double kChromeHeight = 48;
  // Without a usable media size the ratio stays 1, which gives a picture of 400 by 400 and a card
  // of 400 by 448.
  double a = 1;
  if (mediaSize && mediaSize->width > 0 && mediaSize->height > 0) {
    a = mediaSize->width / mediaSize->height;
    if (a <= 0.001) a = 0.001;
  }
  double width = 0, height = 0;
  // Above 680 / 280, about 2.43, no size meets both the width and the height limits. The width
  // limit wins: a ratio of 4 gives 680 by 170. Below 258 / 460, about 0.56, the height limit wins:
  // a ratio of 0.5 gives 230 by 460.
  if (a > kMaxWidth / kMinHeight) {
    width = kMaxWidth;
    height = kMaxWidth / a;
  } else if (a < kMinWidth / kMaxHeight) {
    width = a * kMaxHeight;
    height = kMaxHeight;
  } else {
    // Aims at the same area whatever the ratio: 16:9 gives about 533 by 300.
    const double w = std::clamp(std::sqrt(a * kArea), kMinWidth, kMaxWidth);
    const double h = w / a;
    // Scaling to the nearer height limit keeps the ratio. At 2.25 the width starts as 600 and the
    // height as about 267, so the picture becomes 630 by 280. The outer branches have already
    // removed ratios for which this would break a width limit.
    if (h < kMinHeight) {
      width = a * kMinHeight;
      height = kMinHeight;
    } else if (h > kMaxHeight) {
      width = a * kMaxHeight;
      height = kMaxHeight;
    } else {
      width = w;
      height = h;
    }
  }
  return {width, height + kChromeHeight};
}

CanvasCard::ResizeConstraint CanvasCard::resizeConstraint() const {
  switch (kind) {
    case CardKind::video:
    case CardKind::image:
      return ResizeConstraint::proportional;
    case CardKind::audio:
    case CardKind::music:
      return ResizeConstraint::horizontalOnly;
    case CardKind::text:
    case CardKind::stickyNote:
      return ResizeConstraint::free;
  }
  return ResizeConstraint::free;
}

// The order decides which reason is reported: a card still generating that has no asset yet gives
// generationInProgress, not missingAsset. Any other phase goes on to the asset test. The caller
// finds out whether the asset exists.
std::optional<CanvasCard::TimelineDragIneligibilityReason> CanvasCard::timelineDragIneligibilityReason(
    bool assetExists) const {
  if (kind == CardKind::text || kind == CardKind::stickyNote) return TimelineDragIneligibilityReason::unsupportedKind;
  if (metadata.generationPhase) {
    using Phase = CardMetadata::GenerationPhase::Kind;
    if (metadata.generationPhase->kind == Phase::generating) {
      return TimelineDragIneligibilityReason::generationInProgress;
    }
    if (metadata.generationPhase->kind == Phase::failed) return TimelineDragIneligibilityReason::generationFailed;
  }
  if (!assetExists) return TimelineDragIneligibilityReason::missingAsset;
  return std::nullopt;
}

std::optional<CanvasCardDragPayload> CanvasCard::timelineDragPayload(bool assetExists) const {
  if (timelineDragIneligibilityReason(assetExists)) return std::nullopt;
  // The values are matched by position. id and assetID are both QUuid, so swapping them would
  // still compile.
  return CanvasCardDragPayload{id, kind, assetID, label, modifiers, tagIDs};
}

QString toStoredText(CanvasCard::TimelineDragIneligibilityReason reason) {
  using R = CanvasCard::TimelineDragIneligibilityReason;
  switch (reason) {
    case R::unsupportedKind:
      return QStringLiteral("unsupportedKind");
    case R::generationInProgress:
      return QStringLiteral("generationInProgress");
    case R::generationFailed:
      return QStringLiteral("generationFailed");
    case R::missingAsset:
      return QStringLiteral("missingAsset");
  }
  return QStringLiteral("unsupportedKind");
}

CanvasCard CanvasCard::fromJson(const JsonObjectReader& reader) {
  CanvasCard card;
  card.id = reader.get<QUuid>("id");
  card.assetID = reader.get<QUuid>("assetID");
  card.worldPosition = reader.get<WorldPoint>("worldPosition");
  card.worldSize = reader.get<WorldSize>("worldSize");
  card.kind = reader.get<CardKind>("kind");
  card.label = reader.get<QString>("label");
  card.metadata = reader.get<CardMetadata>("metadata");
  // A missing list reads as empty, while toJson writes both lists even when empty.
  card.modifiers = reader.getOr<QList<Modifier>>("modifiers", {});
  card.tagIDs = reader.getOr<QList<QUuid>>("tagIDs", {});
  return card;
}

void CanvasCard::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("assetID", assetID);
  writer.put("worldPosition", worldPosition);
  writer.put("worldSize", worldSize);
  writer.put("kind", kind);
  writer.put("label", label);
  writer.put("metadata", metadata);
  writer.put("modifiers", modifiers);
  writer.put("tagIDs", tagIDs);
}

void CanvasCard::hash(Hasher& hasher) const {
  hasher.addUuid(id);
  hasher.addUuid(assetID);
  hasher.addDouble(worldPosition.x);
  hasher.addDouble(worldPosition.y);
  hasher.addDouble(worldSize.width);
  hasher.addDouble(worldSize.height);
  hasher.addString(toStoredText(kind));
  hasher.addString(label);
  metadata.hash(hasher);
  // The count goes in before the elements, marking where the modifiers end and the tags begin.
  // Both lists are fed in order, so reordering either changes the input.
  hasher.addCount(modifiers.size());
  for (const Modifier& modifier : modifiers) modifier.hash(hasher);
  hasher.addCount(tagIDs.size());
  for (const QUuid& tagID : tagIDs) hasher.addUuid(tagID);
}

std::size_t qHash(const CanvasCard& card, std::size_t seed) {
  Hasher hasher(seed);
  card.hash(hasher);
  return hasher.finalize();
}

// Moving, resizing or relabelling a card leaves this key unchanged, as only the id enters it.
std::size_t jsonRunKey(const CanvasCard& card) {
  constexpr std::size_t kSeed = 0x5BD1E9955BD1E995u;
  return qHash(card.id, kSeed);
}

}  // namespace vorn
