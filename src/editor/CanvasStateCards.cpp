// Card collection of CanvasState: lookup, add, replace, remove, stacking, positions, updates and paste.
#include "editor/CanvasCardsPayload.h"
#include "editor/CanvasCommandDispatcher.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "generation/GenerationCardCompletion.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QElapsedTimer>
#include <QMimeData>

namespace vorn {

namespace {

// Holds the cards in a list whose order is the stacking order, last on top, with two structures
// beside it: an index from id to list position and a spatial grid for finding cards at a point.
// Whatever changes the list must keep both in step: a removal or new order calls for a rebuilt
// index, a moved or resized card for a new grid entry. Edits such as updateCard check for a real
// change, ask willMutate, write and signal, then bump the version and refresh board membership.
// The variants named WithoutHistory, and the position writers, skip willMutate. A card's world
// position is its center, not its corner.
QRectF cardRect(const CanvasCard& card) { return canvasgeometry::centeredRect(card.worldPosition, card.worldSize); }

// Decides whether the grid entry is out of date: it depends on position and size, not on label,
// tags or metadata.
bool sameRect(const CanvasCard& a, const CanvasCard& b) {
  return a.worldPosition == b.worldPosition && a.worldSize == b.worldSize;
}

}  // namespace

// Hands out a copy, which stays valid when the list changes later, unlike the pointer from
// findCard.
std::optional<CanvasCard> CanvasState::card(const QUuid& id) const {
  const CanvasCard* found = findCard(id);
  if (!found) return std::nullopt;
  return *found;
}

// The pointer leads into the card list and is good only until that list is next modified. Unknown
// ids give null.
const CanvasCard* CanvasState::findCard(const QUuid& id) const {
  const auto it = m_cardIndex.constFind(id);
  if (it == m_cardIndex.constEnd()) return nullptr;
  return &m_cards.at(*it);
}

// Empty when there are no cards, so callers can tell that apart from a rectangle of zero size.
std::optional<QRectF> CanvasState::cardsBoundingRect() const {
  std::optional<QRectF> result;
  for (const CanvasCard& card : m_cards) result = canvasgeometry::unite(result, cardRect(card));
  return result;
}

// Finds the topmost card under a screen point. The grid narrows the search to one cell, and the
// exact rectangle test then decides.
std::optional<QUuid> CanvasState::cardID(const QPointF& atScreenPoint) const {
  const QPointF world = screenToWorld(atScreenPoint);
  const QList<QUuid> candidates = m_spatialGrid.cardIDsInCellAt(world);
  qsizetype best = -1;
  for (const QUuid& id : candidates) {
    const auto index = m_cardIndex.constFind(id);
    // Candidates at or below the best position so far are skipped before the rectangle test: if
    // the cards at positions 2 and 5 both contain the point, 5 wins in whichever order the grid
    // lists them.
    if (index == m_cardIndex.constEnd() || *index <= best) continue;
    if (canvasgeometry::containsHalfOpen(cardRect(m_cards.at(*index)), world)) best = *index;
  }
  if (best < 0) return std::nullopt;
  return m_cards.at(best).id;
}

// Needed after a removal or a new order, because the positions of other cards shift too. Moving a
// card in the world leaves its list position alone.
void CanvasState::rebuildCardIndex() {
  m_cardIndex.clear();
  m_cardIndex.reserve(m_cards.size());
  for (qsizetype i = 0; i < m_cards.size(); ++i) m_cardIndex.insert(m_cards.at(i).id, i);
}

void CanvasState::rebuildSpatialGrid() {
  m_spatialGrid.reset();
  for (const CanvasCard& card : m_cards) m_spatialGrid.insert(card);
}

// Renews the grid entry of one card. It reads the card from the list, so the new position and size
// must be stored before the call.
void CanvasState::reindexCard(qsizetype index) {
  const CanvasCard& card = m_cards.at(index);
  m_spatialGrid.remove(card.id);
  m_spatialGrid.insert(card);
}

// Replaces the card and signals, but leaves the grid alone; updateCard follows with reindexCard
// when the rectangle has changed.
void CanvasState::storeCard(qsizetype index, const CanvasCard& card) {
  m_cards[index] = card;
  Q_EMIT cardsChanged();
}

// Adds a card on top of the others. An id already present is logged and ignored, since the index
// can hold one position per id. willMutate is not asked here: callers such as pasteCards ask once
// for the whole batch.
void CanvasState::appendCard(const CanvasCard& card) {
  assertMainThread();
  if (m_cardIndex.contains(card.id)) {
    qCCritical(logCanvas, "Canvas appendCard ignored card with duplicate id=%s",
               qUtf8Printable(card.id.toString(QUuid::WithoutBraces).toUpper()));
    return;
  }
  // The size before the append is the position the card will get: with four cards in the list the
  // new one is at 4. Index, grid and list all agree by the time the signal goes out.
  m_cardIndex.insert(card.id, m_cards.size());
  m_spatialGrid.insert(card);
  m_cards.append(card);
  Q_EMIT cardsChanged();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// Replaces all cards, keeping the first of any that share an id, and prunes the selection to ids
// that still exist. It does not ask willMutate.
void CanvasState::setCards(const QList<CanvasCard>& cards) {
  assertMainThread();
  QSet<QUuid> seen;
  seen.reserve(cards.size());
  qsizetype firstRepeat = -1;
  for (qsizetype i = 0; i < cards.size() && firstRepeat < 0; ++i) {
    if (seen.contains(cards[i].id)) {
      firstRepeat = i;
    } else {
      seen.insert(cards[i].id);
    }
  }
  // Without a repeated id the list is kept as given, shared rather than copied card by card.
  QList<CanvasCard> kept = cards;
  // For ids A, B, A, C the first repeat is at 2: the first two cards are taken over as they are,
  // the scan goes on at 3 and adds C, and one card is reported as dropped.
  if (firstRepeat >= 0) {
    kept = cards.first(firstRepeat);
    for (qsizetype i = firstRepeat + 1; i < cards.size(); ++i) {
      if (seen.contains(cards[i].id)) continue;
      seen.insert(cards[i].id);
      kept.append(cards[i]);
    }
  }
  if (kept.size() != cards.size()) {
    qCCritical(logCanvas,
               "Canvas setCards dropped duplicate card ids duplicateCount=%lld incomingCount=%lld keptCount=%lld",
               static_cast<long long>(cards.size() - kept.size()), static_cast<long long>(cards.size()),
               static_cast<long long>(kept.size()));
  }
  // The index and the grid follow the list before anyone is told: a listener looks cards up by them.
  const bool changed = kept != m_cards;
  if (changed) m_cards = kept;
  rebuildCardIndex();
  rebuildSpatialGrid();
  if (changed) Q_EMIT cardsChanged();
  const QSet<QUuid> selection = selectedCardIDs();
  QSet<QUuid> remaining;
  qsizetype stale = 0;
  for (const QUuid& id : selection) {
    // By now the set holds the id of every kept card, whichever path was taken above, so it can
    // serve to test the selection.
    if (seen.contains(id)) {
      remaining.insert(id);
    } else {
      ++stale;
    }
  }
  if (stale > 0) {
    qCInfo(logCanvas, "Canvas selection pruned stale cards count=%lld remaining=%lld", static_cast<long long>(stale),
           static_cast<long long>(remaining.size()));
    setSelectedCardIDs(remaining);
  }
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// Shared by applyAbsolutePositions and writeCardPositions. Ids without a card are skipped. The
// list order does not change, so the index stays valid and only the grid is renewed.
void CanvasState::writePositions(const QHash<QUuid, WorldPoint>& positions) {
  bool wrote = false;
  for (auto it = positions.constBegin(); it != positions.constEnd(); ++it) {
    const auto index = m_cardIndex.constFind(it.key());
    if (index == m_cardIndex.constEnd()) continue;
    m_cards[*index].worldPosition = *it;
    // After the write, because reindexCard files the card by its stored position.
    reindexCard(*index);
    wrote = true;
  }
  // Observers re-read the cards: one notice for the whole batch spares each of them a pass over every
  // card per moved card.
  if (wrote) Q_EMIT cardsChanged();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// Writes the same way as writeCardPositions, with debug lines around it that give the number of
// positions and the time taken.
void CanvasState::applyAbsolutePositions(const QHash<QUuid, WorldPoint>& positions) {
  assertMainThread();
  QElapsedTimer timer;
  timer.start();
  qCDebug(logCanvas, "CanvasState.applyAbsolutePositions begin count=%lld cards=%lld",
          static_cast<long long>(positions.size()), static_cast<long long>(m_cards.size()));
  writePositions(positions);
  qCDebug(logCanvas, "CanvasState.applyAbsolutePositions end count=%lld elapsedMs=%f",
          static_cast<long long>(positions.size()), static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
}

void CanvasState::writeCardPositions(const QHash<QUuid, WorldPoint>& positions) {
  assertMainThread();
  writePositions(positions);
}

// Sets size and center together, for a known card only, without asking willMutate. Both values
// feed the card's rectangle, so the grid entry is renewed once they are stored.
void CanvasState::setCardGeometry(const QUuid& cardID, const WorldSize& size, const WorldPoint& position) {
  assertMainThread();
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return;
  m_cards[*index].worldSize = size;
  Q_EMIT cardsChanged();
  m_cards[*index].worldPosition = position;
  Q_EMIT cardsChanged();
  reindexCard(*index);
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

void CanvasState::applyPlacement(const CanvasPlacement::Resolution& resolution, const QUuid& cardID) {
  assertMainThread();
  // The board goes first, so that the membership refresh at the end tests the card against the new
  // board rectangle.
  applyPlacementBoardRect(resolution);
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return;
  // An unchanged center skips just the write and the grid. Membership is refreshed all the same,
  // because the board rectangle may have changed.
  if (!(m_cards.at(*index).worldPosition == resolution.center)) {
    m_cards[*index].worldPosition = resolution.center;
    Q_EMIT cardsChanged();
    reindexCard(*index);
  }
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// Runs the transform on a copy and stores the result only if it differs and willMutate agrees.
// False means that nothing was stored: unknown id, no change, or a refusal.
bool CanvasState::updateCard(const QUuid& cardID, const std::function<CanvasCard(CanvasCard)>& transform) {
  assertMainThread();
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return false;
  const CanvasCard& stored = m_cards.at(*index);
  CanvasCard updated = transform(stored);
  // The index and the grid are keyed by id: a transform may not re-identify the card.
  updated.id = stored.id;
  if (updated == stored) return false;
  if (!willMutate()) return false;
  // Compared before storeCard, which overwrites the old rectangle.
  const bool moved = !sameRect(updated, m_cards.at(*index));
  storeCard(*index, updated);
  if (moved) reindexCard(*index);
  bumpCardsVersion();
  refreshRegionBoardMembership();
  return true;
}

// Lets the callback change the stored card in place, without willMutate. It serves updates such as
// generation progress, where the card changes many times in the course of one job.
void CanvasState::updateCardWithoutHistory(const QUuid& cardID, const std::function<void(CanvasCard&)>& mutate) {
  assertMainThread();
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return;
  const CanvasCard before = m_cards.at(*index);
  CanvasCard& stored = m_cards[*index];
  mutate(stored);
  // Puts the id back in case the callback changed it, as index and grid would no longer find the
  // card otherwise.
  stored.id = before.id;
  Q_EMIT cardsChanged();
  if (stored == before) return;
  if (!sameRect(stored, before)) reindexCard(*index);
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// Stores the label without surrounding spaces. A blank or unchanged label is dropped before
// willMutate is asked.
void CanvasState::renameCard(const QUuid& cardID, const QString& label) {
  assertMainThread();
  const QString trimmed = label.trimmed();
  if (trimmed.isEmpty()) return;
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return;
  if (m_cards.at(*index).label == trimmed) return;
  if (!willMutate()) return;
  m_cards[*index].label = trimmed;
  Q_EMIT cardsChanged();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// An empty optional removes the text. Text equal to the stored one returns before willMutate.
void CanvasState::setCardText(const QUuid& cardID, const std::optional<QString>& text) {
  assertMainThread();
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return;
  const std::optional<QString>& current = m_cards.at(*index).metadata.scriptText;
  if (current && text && *current == *text) return;
  if (!willMutate()) return;
  m_cards[*index].metadata.scriptText = text;
  Q_EMIT cardsChanged();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// The same change as setCardText, but willMutate has no say in it.
void CanvasState::setCardTextWithoutHistory(const QUuid& cardID, const std::optional<QString>& text) {
  updateCardWithoutHistory(cardID, [&text](CanvasCard& card) { card.metadata.scriptText = text; });
}

// Compared as an ordered list: the same tags in another order count as a change.
void CanvasState::setCardTags(const QUuid& cardID, const QList<QUuid>& tagIDs) {
  assertMainThread();
  const auto index = m_cardIndex.constFind(cardID);
  if (index == m_cardIndex.constEnd()) return;
  if (m_cards.at(*index).tagIDs == tagIDs) return;
  if (!willMutate()) return;
  m_cards[*index].tagIDs = tagIDs;
  Q_EMIT cardsChanged();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

void CanvasState::updateGenerationProgress(const QUuid& cardID, double progress,
                                           std::optional<qint64> estimatedCredits) {
  updateCardWithoutHistory(cardID, [&](CanvasCard& card) {
    auto& phase = card.metadata.generationPhase;
    // Progress moves only forward, and only while the card is generating: with 0.4 stored, a late
    // report of 0.3 is ignored and 0.6 is taken.
    if (phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::generating && progress > phase->progress) {
      phase->progress = progress;
    }
    // A report without an estimate keeps the earlier one.
    if (estimatedCredits) card.metadata.estimatedGenerationCredits = estimatedCredits;
  });
}

void CanvasState::markGenerationFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                                       const std::optional<QString>& detail) {
  updateCardWithoutHistory(cardID,
                           [&](CanvasCard& card) { vorn::markGenerationFailed(card, message, code, detail); });
}

void CanvasState::setGenerationJob(const QUuid& cardID, const QString& jobID, qint64 estimatedCredits) {
  updateCardWithoutHistory(cardID, [&](CanvasCard& card) {
    card.metadata.jobID = jobID;
    card.metadata.estimatedGenerationCredits = estimatedCredits;
  });
}

void CanvasState::deleteSelectedCards() {
  assertMainThread();
  // A copy, as the selection itself is cleared further down.
  const QSet<QUuid> selection = selectedCardIDs();
  if (selection.isEmpty()) return;
  if (!willMutate()) return;
  for (const QUuid& id : selection) m_spatialGrid.remove(id);
  m_cards.removeIf([&selection](const CanvasCard& card) { return selection.contains(card.id); });
  // Removing a card shifts those after it: with position 1 gone, the cards at 2 and 3 become 1 and
  // 2. The index must be rebuilt before listeners look cards up.
  rebuildCardIndex();
  Q_EMIT cardsChanged();
  setSelectedCardIDs({});
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

// Copies the selected cards with fresh ids, shifted by the offset, and selects the copies. They
// are appended and so lie on top of the others.
void CanvasState::duplicateSelectedCards(const QSizeF& offset) {
  assertMainThread();
  if (selectedCardIDs().isEmpty()) return;
  if (!willMutate()) return;
  const QList<CanvasCard> originals = selectedCards();
  QSet<QUuid> copies;
  for (CanvasCard copy : originals) {
    copy.id = QUuid::createUuid();
    copy.worldPosition = WorldPoint{copy.worldPosition.x + offset.width(), copy.worldPosition.y + offset.height()};
    // A copy of a card that is still generating is not itself generating, so it starts without a
    // phase.
    copy.metadata.generationPhase.reset();
    appendCard(copy);
    copies.insert(copy.id);
  }
  setSelectedCardIDs(copies);
}

// True when the cards fill the last places in any order: of five cards, two are at the front at
// positions 3 and 4. Ids are unique in the list, so checking that many places is enough.
bool CanvasState::isAtFront(const QSet<QUuid>& ids) const {
  if (ids.isEmpty()) return true;
  if (m_cards.size() < ids.size()) return false;
  for (qsizetype i = m_cards.size() - ids.size(); i < m_cards.size(); ++i) {
    if (!ids.contains(m_cards.at(i).id)) return false;
  }
  return true;
}

bool CanvasState::isAtBack(const QSet<QUuid>& ids) const {
  if (ids.isEmpty()) return true;
  if (m_cards.size() < ids.size()) return false;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    if (!ids.contains(m_cards.at(i).id)) return false;
  }
  return true;
}

// Does nothing, and does not ask willMutate, when the selection is already at the wanted end.
void CanvasState::moveSelection(bool toFront) {
  assertMainThread();
  const QSet<QUuid> selection = selectedCardIDs();
  if (selection.isEmpty()) return;
  if (toFront ? isAtFront(selection) : isAtBack(selection)) return;
  if (!willMutate()) return;
  QList<CanvasCard> moving;
  QList<CanvasCard> rest;
  // Splitting in list order keeps the order within both groups: with B and D selected, A B C D
  // becomes A C B D at the front and B D A C at the back.
  for (const CanvasCard& card : m_cards) (selection.contains(card.id) ? moving : rest).append(card);
  // One change, the new order: a listener told in between would find the moving cards gone from the canvas and let
  // go of what it keeps for them (their rows, their elements for assistive technology) only to make them anew.
  m_cards = toFront ? rest + moving : moving + rest;
  rebuildCardIndex();
  Q_EMIT cardsChanged();
  rebuildSpatialGrid();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

void CanvasState::bringSelectionToFront() { moveSelection(true); }

void CanvasState::sendSelectionToBack() { moveSelection(false); }

// Pastes the cards as a group centered on the given point, keeping their distances, and selects
// them. The empty check also protects the division by the count below.
void CanvasState::pasteCards(const QList<CanvasCard>& cards, const WorldPoint& at) {
  assertMainThread();
  if (cards.isEmpty()) return;
  if (!willMutate()) return;
  double sumX = 0;
  double sumY = 0;
  for (const CanvasCard& card : cards) {
    sumX += card.worldPosition.x;
    sumY += card.worldPosition.y;
  }
  const double count = static_cast<double>(cards.size());
  const double centroidX = sumX / count;
  const double centroidY = sumY / count;
  QSet<QUuid> pasted;
  for (CanvasCard copy : cards) {
    copy.id = QUuid::createUuid();
    // With cards at x 100 and 300 the centroid is 200; pasted at 50 they land at -50 and 150.
    copy.worldPosition =
        WorldPoint{at.x + (copy.worldPosition.x - centroidX), at.y + (copy.worldPosition.y - centroidY)};
    copy.metadata.generationPhase.reset();
    appendCard(copy);
    pasted.insert(copy.id);
  }
  setSelectedCardIDs(pasted);
}

// Pastes at the pointer, converted to world coordinates. The result tells whether the pasteboard
// held readable cards, so it is true even if willMutate then refuses the paste.
bool CanvasState::pasteFromPasteboard(const QMimeData* pasteboard) {
  assertMainThread();
  const std::optional<QList<CanvasCard>> cards = CanvasCardsPayload::readCards(pasteboard);
  if (!cards) return false;
  const QPointF world = screenToWorld(cursorScreenPoint);
  pasteCards(*cards, WorldPoint{world.x(), world.y()});
  return true;
}

void CanvasState::setClipboard(const QList<CanvasCard>& cards) {
  if (cards == m_clipboard) return;
  m_clipboard = cards;
  Q_EMIT clipboardChanged();
}

}  // namespace vorn
