#pragma once

#include "editor/CanvasSpatialGrid.h"
#include "model/WorldGeometry.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <initializer_list>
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

  // Rectangles a placement keeps clear of besides the cards, such as the spots the earlier cards of one
  // call have taken, indexed like the cards so that a check looks only at those nearby. A call that
  // places many cards against one unchanging canvas (the same cards and the same excluded set) uses one
  // of these for all of them: its ring searches then remember the candidates they found taken, which
  // stay taken while rectangles are only added, and a card sent where many went before does not test
  // every one of their spots again.
  class Avoided {
   public:
    Avoided() = default;
    Avoided(const QList<QRectF>& rects);
    Avoided(std::initializer_list<QRectF> rects) : Avoided(QList<QRectF>(rects)) {}

    void append(const QRectF& rect);
    bool intersects(const QRectF& probe) const;

   private:
    friend struct CanvasPlacement;
    // A ring search: its centre and the card's size.
    struct SearchKey {
      double x, y, width, height;
      friend bool operator==(const SearchKey&, const SearchKey&) = default;
      friend std::size_t qHash(const SearchKey& key, std::size_t seed = 0) {
        return qHashMulti(seed, key.x, key.y, key.width, key.height);
      }
    };

    CanvasSpatialGrid m_grid;
    QList<QRectF> m_rects;
    // The index, in ring order, of the first candidate of a search not yet found taken.
    mutable QHash<SearchKey, int> m_ringProgress;
  };

  // Always answers: the preferred centre when free, else a slot on the smallest board under it, else the
  // nearest free spot of the ring search, else a spot to the right of everything.
  static Resolution resolve(const WorldSize& size, const WorldPoint& preferredCenter, const CanvasState& state,
                            const QSet<QUuid>& excluding = {}, const Avoided& avoiding = {});
  // Settles a card that may now overlap others (after a resize): none when the card is missing or its
  // rectangle is already free.
  static std::optional<Resolution> resolution(const QUuid& besideCard, const CanvasState& state);
  static bool isAreaFree(const QRectF& rect, const CanvasState& state, const QSet<QUuid>& excluding = {},
                         const Avoided& avoiding = {});
  // A centre near the middle of the existing content; (0, 0) on an empty canvas.
  static WorldPoint freeCenterNearContent(const WorldSize& size, const CanvasState& state,
                                          const Avoided& avoiding = {});
  static std::optional<QRectF> occupiedBounds(const CanvasState& state);
  // The grid offsets of one ring of the search: (0, 0) for ring 0, else 8·ring offsets, the top and
  // bottom rows alternating from left to right, then the left and right columns alternating downwards.
  static QList<QPoint> ringOffsets(int ring);

 private:
  static std::optional<WorldPoint> ringSearch(const WorldSize& size, const WorldPoint& center, const CanvasState& state,
                                              const QSet<QUuid>& excluding, const Avoided& avoiding);
};

}  // namespace vorn
