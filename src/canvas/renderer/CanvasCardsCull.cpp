/*
 * Picks the cards that get a layer in a pass. The camera and view size are rounded into a coarse
 * key; when the cache holds an equal key its stored cards are handed back, otherwise the spatial
 * grid proposes candidates that are tested against a widened visible rectangle. Cards under
 * interaction join the result wherever they lie. Exclusions are applied last, after the cache is
 * written, so one stored cull serves callers with different exclusions. The same key also decides
 * whether a panning canvas can leave out the pass.
 */
#include "canvas/renderer/CanvasCardsCull.h"

#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasSpatialGrid.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <cmath>

namespace vorn {

namespace {

constexpr qsizetype kDenseCandidateCount = 80;
// Far inside the range where a double still counts whole numbers exactly and an int64 holds them.
constexpr double kMaxBucket = 9.0e15;

// The range is checked before rounding, because llround has no defined result for a value that
// does not fit its type. With a step of 64, a value of 31 falls in bucket 0, 32 in bucket 1 and
// -32 in bucket -1.
std::optional<std::int64_t> cullBucket(double value, double step) {
  const double scaled = value / step;
  if (!std::isfinite(scaled) || std::fabs(scaled) > kMaxBucket) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(scaled));  // halves away from zero
}

std::optional<CullCacheKey> buildCullKey(CanvasState& state, const QSizeF& viewSize, bool isPanning, bool isZooming,
                                         const QSet<QUuid>& interactionIDs) {
  // A zoom of 1.0 is bucket 50 at rest and bucket 10 while zooming. Numbers from different steps
  // are not comparable, which is why both motion flags are part of the key.
  const double zoomStep = isZooming ? 0.1 : 0.02;
  const double offsetStep = isPanning ? 256 : 64;
  const auto zoom = cullBucket(state.viewportZoom(), zoomStep);
  const auto x = cullBucket(state.viewportOffset().x(), offsetStep);
  const auto y = cullBucket(state.viewportOffset().y(), offsetStep);
  const auto width = cullBucket(viewSize.width(), 64);
  const auto height = cullBucket(viewSize.height(), 64);
  if (!zoom || !x || !y || !width || !height) return std::nullopt;
  CullCacheKey key;
  key.zoomBucket = *zoom;
  key.offsetXBucket = *x;
  key.offsetYBucket = *y;
  key.screenWidthBucket = *width;
  key.screenHeightBucket = *height;
  key.cardsVersion = state.cardsVersion();
  key.isPanning = isPanning;
  key.isZooming = isZooming;
  key.interactionIDs = interactionIDs;
  return key;
}

// A card's world position is its centre, so half the size is taken off to reach the top left
// corner.
QRectF cardWorldRect(const CanvasCard& card) {
  return QRectF(card.worldPosition.x - card.worldSize.width * 0.5, card.worldPosition.y - card.worldSize.height * 0.5,
                card.worldSize.width, card.worldSize.height);
}

QList<CanvasCard> withoutExcluded(const QList<CanvasCard>& cards, const QSet<QUuid>& excluding) {
  if (excluding.isEmpty()) return cards;
  QList<CanvasCard> kept;
  kept.reserve(cards.size());
  for (const CanvasCard& card : cards) {
    if (!excluding.contains(card.id)) kept.append(card);
  }
  return kept;
}

}  // namespace

QRectF cullVisibleWorldRect(double zoom, const QPointF& offset, const QSizeF& viewSize) {
  // Written as a negated comparison so that a NaN zoom is turned away too.
  if (!(zoom > 0) || !std::isfinite(zoom) || !std::isfinite(offset.x()) || !std::isfinite(offset.y()) ||
      !std::isfinite(viewSize.width()) || !std::isfinite(viewSize.height())) {
    return {};
  }
  // Inverts screen = world * zoom + offset. With zoom 0.5, offset (-200, 100) and a view of 800 by
  // 600, the result starts at (400, -200) and measures 1600 by 1200.
  const QRectF rect(-offset.x() / zoom, -offset.y() / zoom, viewSize.width() / zoom, viewSize.height() / zoom);
  // Finite inputs can still overflow when divided by a very small zoom.
  if (!std::isfinite(rect.left()) || !std::isfinite(rect.top()) || !std::isfinite(rect.width()) ||
      !std::isfinite(rect.height())) {
    return {};
  }
  return rect;
}

QRectF cullRect(const QRectF& around, bool isZooming, bool isDense) {
  if (around.isNull()) return {};
  // A dense canvas gets a smaller margin, which limits the extra layers. Dense and zooming gives
  // 0.6, so a rectangle 1000 wide at left 0 becomes 2200 wide starting at -600.
  double margin = isDense ? 0.25 : 0.5;
  if (isZooming) margin += isDense ? 0.35 : 0.75;
  const double width = around.width();
  const double height = around.height();
  return QRectF(around.left() - margin * width, around.top() - margin * height, width + 2 * margin * width,
                height + 2 * margin * height);
}

QSet<QUuid> cullInteractionCardIDs(CanvasState& state) {
  QSet<QUuid> ids;
  if (state.hasInteractionStore()) {
    const CanvasInteractionStore& store = state.interactionStore();
    ids = store.draggingCardIDs();
    if (store.resizingCardID()) ids.insert(*store.resizingCardID());
    if (store.editingCardID()) ids.insert(*store.editingCardID());
  }
  // The previewed card is kept by the state itself, so it counts even without an interaction
  // store.
  if (state.previewingCardID()) ids.insert(*state.previewingCardID());
  return ids;
}

std::optional<CullCacheKey> cullCacheKey(CanvasState& state, const QSizeF& viewSize) {
  return buildCullKey(state, viewSize, state.isPanning(), state.isZooming(), cullInteractionCardIDs(state));
}

bool hasCardInteractionActivity(CanvasState& state) {
  if (state.hasInteractionStore()) {
    const CanvasInteractionStore& store = state.interactionStore();
    // A selection blocks skipping the pass, though selected cards are not among the interaction
    // cards that the cull keeps alive.
    if (!store.selection().isEmpty()) return true;
    if (state.hoveredHostObservation()) return true;
    if (store.hoverPreviewingCardID()) return true;
    if (!store.draggingCardIDs().isEmpty()) return true;
    if (store.resizingCardID()) return true;
    if (store.editingCardID()) return true;
  } else if (state.hoveredHostObservation()) {
    return true;
  }
  return state.previewingCardID().has_value();
}

bool canSkipCardsPass(CanvasState& state, const std::optional<CullCacheKey>& previousKey, const QSizeF& viewSize) {
  // The cheap tests come before the key is built. A NaN zoom fails the comparison and so never
  // skips.
  if (!state.isPanning() || state.isZooming() || !(state.viewportZoom() <= 0.5)) return false;
  if (!previousKey) return false;
  if (hasCardInteractionActivity(state)) return false;
  const auto key = cullCacheKey(state, viewSize);
  return key && *key == *previousKey;
}

QList<CanvasCard> cullVisibleCards(CanvasState& state, bool isPanning, bool isZooming, CanvasCullCache* cache,
                                   const QSet<QUuid>& excluding, const QSizeF& viewSize) {
  assertMainThread();
  const double zoom = state.viewportZoom();
  const QPointF offset = state.viewportOffset();
  const QSet<QUuid> interactionIDs = cullInteractionCardIDs(state);

  const auto key = buildCullKey(state, viewSize, isPanning, isZooming, interactionIDs);
  if (cache) {
    if (key && cache->key == key) return withoutExcluded(cache->cards, excluding);
    // Stored even when empty, so that an unusable camera leaves no older key behind to match the
    // cards written below.
    cache->key = key;
  }

  // Without a key the camera is unusable: only the interaction cards live.
  const QRectF visible = key ? cullVisibleWorldRect(zoom, offset, viewSize) : QRectF();
  const CanvasSpatialGrid& grid = state.spatialGrid();
  QRectF rect;
  QList<QUuid> candidates;
  if (!visible.isNull()) {
    // Density is counted in the visible rectangle before widening, since the margin depends on the
    // answer. Exactly 80 candidates is not yet dense.
    const bool dense = grid.cardIDs(visible).size() > kDenseCandidateCount;
    rect = cullRect(visible, isZooming, dense);
    candidates = grid.cardIDs(rect);
  }
  if (cache) cache->cullRect = rect;

  const QList<CanvasCard>& cards = state.cards();
  const QHash<QUuid, qsizetype>& index = state.cardIndex();
  QSet<QUuid> live;
  live.reserve(candidates.size() + 4);
  for (const QUuid& id : candidates) {
    const auto found = index.constFind(id);
    // An id the index does not know, or whose position lies outside the list, is passed over
    // before the list is read.
    if (found == index.constEnd() || *found < 0 || *found >= cards.size()) continue;
    if (cardWorldRect(cards.at(*found)).intersects(rect)) live.insert(id);
  }
  // Joined after the rectangle test, so a card being dragged or edited keeps its layer when it is
  // out of view.
  live.unite(interactionIDs);

  QList<CanvasCard> result;
  result.reserve(live.size());
  QSet<QUuid> resultIDs;
  resultIDs.reserve(live.size());
  // Walking the canvas's own list restores its order, which the set has lost, and drops
  // interaction ids that no longer belong to a card.
  for (const CanvasCard& card : cards) {
    if (!live.contains(card.id)) continue;
    result.append(card);
    resultIDs.insert(card.id);
  }
  if (cache) {
    cache->cards = result;
    cache->ids = std::move(resultIDs);
  }
  return withoutExcluded(result, excluding);
}

}  // namespace vorn
