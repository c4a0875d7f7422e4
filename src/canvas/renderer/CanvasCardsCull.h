#pragma once

#include "model/CanvasCard.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vorn {

class CanvasState;

// The situation a cull was computed for, in coarse buckets: a camera move inside one bucket reuses
// the last cull. Panning and zooming coarsen the buckets so a gesture re-culls a few times less often.
struct CullCacheKey {
  std::int64_t zoomBucket = 0;
  std::int64_t offsetXBucket = 0;
  std::int64_t offsetYBucket = 0;
  std::int64_t screenWidthBucket = 0;
  std::int64_t screenHeightBucket = 0;
  std::int64_t cardsVersion = 0;
  bool isPanning = false;
  bool isZooming = false;
  QSet<QUuid> interactionIDs;

  friend bool operator==(const CullCacheKey&, const CullCacheKey&) = default;
};

// The renderer's memo of its last cull. The cull reads the key and the cards and writes all four; the
// apply pass reads the key and the rectangle and clears the key to force a new cull. Main thread only.
struct CanvasCullCache {
  std::optional<CullCacheKey> key;
  QList<CanvasCard> cards;  // the full result, before the caller's exclusions
  QSet<QUuid> ids;
  QRectF cullRect;
};

// Which cards of the canvas get a layer in this pass: those whose world rectangle meets the visible
// world rectangle widened by a margin, plus the cards under interaction wherever they are, in canvas
// order and without the excluded ids. The grid is asked only on a key miss.
//
// A camera or view size that cannot be bucketed (non-finite, or too large for an integer) builds no
// key and no visible rectangle: such a cull keeps only the interaction cards and remembers nothing.
QList<CanvasCard> cullVisibleCards(CanvasState& state, bool isPanning, bool isZooming, CanvasCullCache* cache,
                                   const QSet<QUuid>& excluding, const QSizeF& viewSize);

// The visible world rectangle of the camera; null when the zoom is not positive or any value is not
// finite.
QRectF cullVisibleWorldRect(double zoom, const QPointF& offset, const QSizeF& viewSize);
// The visible rectangle widened by half its size on each side (a quarter when dense), plus 0.75
// (0.35 when dense) while zooming.
QRectF cullRect(const QRectF& around, bool isZooming, bool isDense);
// The dragged, resized, edited and previewed cards.
QSet<QUuid> cullInteractionCardIDs(CanvasState& state);
// With the motion flags of the state; none when a value cannot be bucketed.
std::optional<CullCacheKey> cullCacheKey(CanvasState& state, const QSizeF& viewSize);
// Anything selected, hovered, hover-previewed, dragged, resized, edited or previewed.
bool hasCardInteractionActivity(CanvasState& state);
// While a zoomed-out canvas pans with nothing under interaction, the cards pass can wait until the
// camera leaves its bucket.
bool canSkipCardsPass(CanvasState& state, const std::optional<CullCacheKey>& previousKey, const QSizeF& viewSize);

}  // namespace vorn
