#include "model/CanvasDocument.h"

#include "platform/Logging.h"

#include <QSet>

namespace vorn {

namespace {

// A canvas of many cards has them read on several threads, runs of at least this many each.
constexpr qsizetype kCardsPerReadingThread = 512;

// The canvas keeps one card per id and the save writes what it keeps: a card whose id an earlier card of the
// file already has would be dropped without a word. It is kept under an id of its own instead, made from the
// repeated id and its place, so that reading the same document twice gives the same cards.
void giveRepeatedCardsIDsOfTheirOwn(QList<CanvasCard>& cards) {
  QSet<QUuid> seen;
  seen.reserve(cards.size());
  bool repeats = false;
  for (const CanvasCard& card : cards) {
    repeats |= seen.contains(card.id);
    seen.insert(card.id);
  }
  if (!repeats) return;
  QSet<QUuid> used = seen;
  seen.clear();
  qsizetype replaced = 0;
  QString first;
  for (qsizetype i = 0; i < cards.size(); ++i) {
    CanvasCard& card = cards[i];
    if (seen.contains(card.id)) {
      QUuid id = QUuid::createUuidV5(card.id, QStringLiteral("card %1").arg(i));
      for (int salt = 1; used.contains(id); ++salt) {
        id = QUuid::createUuidV5(card.id, QStringLiteral("card %1.%2").arg(i).arg(salt));
      }
      used.insert(id);
      if (replaced++ == 0) first = QStringLiteral("%1 (now %2)").arg(uuidText(card.id), uuidText(id));
      card.id = id;
    }
    seen.insert(card.id);
  }
  qCWarning(logPersistence, "Project reader gave %lld cards whose id an earlier card had ids of their own, first %s",
            static_cast<long long>(replaced), qUtf8Printable(first));
}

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
  giveRepeatedCardsIDsOfTheirOwn(document.cards);
  document.savedViewport = reader.getOptional<SavedViewport>("savedViewport");
  document.strokes = reader.getOr<QList<DoodleStroke>>("strokes", {});
  document.regionBoards = reader.getOr<QList<CanvasRegionBoard>>("regionBoards", {});
  document.planningArrows = reader.getOr<QList<CanvasPlanningArrow>>("planningArrows", {});
  return document;
}

void CanvasDocument::toJson(JsonObjectWriter& writer) const {
  // Written in runs, which a save's text memo takes back from the save before when their cards did not change.
  writer.putListSideBySide("cards", cards, kCardsPerReadingThread);
  if (writer.putsMembersInKeyOrder()) {
    // Put in key order, the order they are written in: an object the text writer had to reorder across the cards'
    // runs would be joined into one string, and a save streaming the document would write it all again.
    writer.put("planningArrows", planningArrows);
    writer.put("regionBoards", regionBoards);
    writer.putIfPresent("savedViewport", savedViewport);
    writer.put("strokes", strokes);
    return;
  }
  // Text whose members stay as written (the history's snapshots) keeps the order it has always had.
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
