#pragma once

#include "model/WorldGeometry.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vorn {

class CanvasState;

// Finds a free spot on the canvas for a card of a given size, as near a preferred centre as the search
// allows. A spot is free when the card's rectangle, grown by kClearance on every side, touches no other
// card and no rectangle the caller asked to avoid. A preferred centre on a region board lays the card out
// in rows inside that board, growing it downwards when it is full. Nothing here changes the canvas:
// callers apply a resolution through CanvasState::applyPlacement or take only its centre. Main thread.
struct CanvasPlacement {
  struct Resolution {
    WorldPoint center;
    // Both set only when the spot lies on a board that had to grow to hold the card.
    std::optional<QUuid> boardID;
    std::optional<QRectF> boardRect;

    friend bool operator==(const Resolution&, const Resolution&) = default;
  };

  static constexpr double kClearance = 24;
  static constexpr double kSpacing = 48;
  static constexpr double kBoardSideInset = 32;
  static constexpr double kBoardTitleStrip = 72;
  static constexpr double kBoardBottomInset = 32;
  static constexpr double kBoardWidthSlack = 64;
  static constexpr double kEdgeTolerance = 0.5;
  static constexpr int kRings = 49;
  static constexpr int kBoardLayouts = 65;

  // Always answers: the preferred centre when free, else a slot on the smallest board under it, else the
  // nearest free spot of the ring search, else a spot to the right of everything.
  static Resolution resolve(const WorldSize& size, const WorldPoint& preferredCenter, const CanvasState& state,
                            const QSet<QUuid>& excluding = {}, const QList<QRectF>& avoiding = {});
  // Settles a card that may now overlap others (after a resize): none when the card is missing or its
  // rectangle is already free.
  static std::optional<Resolution> resolution(const QUuid& besideCard, const CanvasState& state);
  static bool isAreaFree(const QRectF& rect, const CanvasState& state, const QSet<QUuid>& excluding = {},
                         const QList<QRectF>& avoiding = {});
  // A centre near the middle of the existing content; (0, 0) on an empty canvas.
  static WorldPoint freeCenterNearContent(const WorldSize& size, const CanvasState& state,
                                          const QList<QRectF>& avoiding = {});
  static std::optional<QRectF> occupiedBounds(const CanvasState& state);
  // The grid offsets of one ring of the search: (0, 0) for ring 0, else 8·ring offsets, the top and
  // bottom rows alternating from left to right, then the left and right columns alternating downwards.
  static QList<QPoint> ringOffsets(int ring);
};

}  // namespace vorn
