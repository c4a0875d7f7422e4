#include "model/CanvasDocument.h"

namespace vorn {

namespace {

// A canvas of many cards has them read on several threads, runs of at least this many each.
constexpr qsizetype kCardsPerReadingThread = 512;

}  // namespace

SavedViewport SavedViewport::fromJson(const JsonObjectReader& reader) {
  SavedViewport viewport;
  viewport.offsetX = reader.get<double>("offsetX");
  viewport.offsetY = reader.get<double>("offsetY");
  viewport.zoom = reader.get<double>("zoom");
  // The canvas divides by the zoom to map the view back to the world.
  if (!(viewport.zoom > 0)) {
    reader.failAt("zoom", JsonCodingError::Kind::dataCorrupted, QStringLiteral("The zoom must be greater than 0."));
  }
  return viewport;
}

void SavedViewport::toJson(JsonObjectWriter& writer) const {
  writer.put("offsetX", offsetX);
  writer.put("offsetY", offsetY);
  writer.put("zoom", zoom);
}

CanvasDocument CanvasDocument::fromJson(const JsonObjectReader& reader) {
  CanvasDocument document;
  document.cards = reader.at("cards").readListSideBySide<CanvasCard>(kCardsPerReadingThread);
  document.savedViewport = reader.getOptional<SavedViewport>("savedViewport");
  document.strokes = reader.getOr<QList<DoodleStroke>>("strokes", {});
  document.regionBoards = reader.getOr<QList<CanvasRegionBoard>>("regionBoards", {});
  document.planningArrows = reader.getOr<QList<CanvasPlanningArrow>>("planningArrows", {});
  return document;
}

void CanvasDocument::toJson(JsonObjectWriter& writer) const {
  // Written in runs, which a save's text memo takes back from the save before when their cards did not change.
  writer.putListSideBySide("cards", cards, kCardsPerReadingThread);
  writer.putIfPresent("savedViewport", savedViewport);
  writer.put("strokes", strokes);
  writer.put("regionBoards", regionBoards);
  writer.put("planningArrows", planningArrows);
}

void SavedViewport::hash(Hasher& hasher) const {
  hasher.addDouble(offsetX);
  hasher.addDouble(offsetY);
  hasher.addDouble(zoom);
}

void CanvasDocument::hash(Hasher& hasher) const {
  hasher.addCount(cards.size());
  for (const CanvasCard& card : cards) card.hash(hasher);
  hasher.addOptional(savedViewport, [&](const SavedViewport& viewport) { viewport.hash(hasher); });
  hasher.addCount(strokes.size());
  for (const DoodleStroke& stroke : strokes) stroke.hash(hasher);
  hasher.addCount(regionBoards.size());
  for (const CanvasRegionBoard& board : regionBoards) board.hash(hasher);
  hasher.addCount(planningArrows.size());
  for (const CanvasPlanningArrow& arrow : planningArrows) arrow.hash(hasher);
}

std::size_t qHash(const CanvasDocument& document, std::size_t seed) {
  Hasher hasher(seed);
  document.hash(hasher);
  return hasher.finalize();
}

}  // namespace vorn
