// Tidy Up of CanvasState: cards laid out in a grid inside their boards, boards pushed apart, loose
// cards lined up in rows by kind below the boards, applied as one undo step.
#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn {

namespace {

constexpr double kSideInset = 32;
constexpr double kTopInset = 72;
constexpr double kBottomInset = 32;
constexpr double kGap = 48;
constexpr double kBoardClearance = 96;

// Order of the loose rows from top to bottom. A kind left out of this list gets no centre in
// tidyLayout, and its loose cards stay where they are.
constexpr std::array<CardKind, 6> kLooseRowOrder = {CardKind::image, CardKind::video, CardKind::audio,
                                                    CardKind::music, CardKind::text,  CardKind::stickyNote};

// Exact: QRectF's own comparison is fuzzy, and a board moved by a hair must still be written.
bool sameRect(const QRectF& a, const QRectF& b) {
  return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Both the layout and the later check for a changed board start from this form, so the two
// rectangles can be compared directly.
QRectF boardRect(const CanvasRegionBoard& board) {
  return canvasgeometry::standardized(
      QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height));
}

// Centres are absolute world positions keyed by card id, not offsets within the board, so whoever
// moves rect must move them by the same amount.
struct BoardLayout {
  QRectF rect;
  QList<QPair<QUuid, QPointF>> centers;
};

// One board's cards in a grid of equal cells the size of its largest card, centred in the board's
// inner area; the board only grows.
BoardLayout layOutBoard(const QList<const CanvasCard*>& cards, const QRectF& board) {
  BoardLayout layout{board, {}};
  if (cards.isEmpty()) return layout;
  double cellWidth = 0;
  double cellHeight = 0;
  for (const CanvasCard* card : cards) {
    cellWidth = std::max(cellWidth, card->worldSize.width);
    cellHeight = std::max(cellHeight, card->worldSize.height);
  }
  // Without a usable cell size the board and its cards stay untouched.
  if (!(cellWidth > 0) || !(cellHeight > 0)) return layout;
  const qsizetype count = cards.size();
  const double innerWidth = std::max(board.width() - 2 * kSideInset, 0.0);
  // Each column needs a cell and a gap, except that the last needs no gap, hence the gap added to
  // the inner width. A board 800 wide with cells 200 wide has 736 inside: (736 + 48) / 248 rounds
  // down to 3 columns.
  const qsizetype fit = static_cast<qsizetype>(std::floor((innerWidth + kGap) / (cellWidth + kGap)));
  // At least one column, even if a card is wider than the board, and no more columns than cards.
  // The early return for an empty list keeps the upper bound at 1 or more.
  const qsizetype columns = std::clamp<qsizetype>(fit, 1, count);
  // Division rounded up: 5 cards in 3 columns give (5 + 3 - 1) / 3 = 2 rows.
  const qsizetype rows = (count + columns - 1) / columns;
  const double contentWidth = (cellWidth + kGap) * static_cast<double>(columns) - kGap;
  const double contentHeight = (cellHeight + kGap) * static_cast<double>(rows) - kGap;
  // Growth goes right and down, as the top left corner is kept. In the example the content is 248
  // * 3 - 48 = 696 wide and needs 760 with insets, so the width stays 800.
  layout.rect = QRectF(board.x(), board.y(), std::max(board.width(), contentWidth + 2 * kSideInset),
                       std::max(board.height(), contentHeight + kTopInset + kBottomInset));
  const double newInnerWidth = std::max(layout.rect.width() - 2 * kSideInset, 0.0);
  const double newInnerHeight = std::max(layout.rect.height() - kTopInset - kBottomInset, 0.0);
  // Spare room is split evenly on both sides: (736 - 696) / 2 = 20, so the first cell starts 52
  // from the board's left edge.
  const double startX = layout.rect.x() + kSideInset + std::max((newInnerWidth - contentWidth) / 2, 0.0);
  const double startY = layout.rect.y() + kTopInset + std::max((newInnerHeight - contentHeight) / 2, 0.0);
  for (qsizetype i = 0; i < count; ++i) {
    const double column = static_cast<double>(i % columns);
    const double row = static_cast<double>(i / columns);
    // A card smaller than the cell sits in the middle of it, because the cell's centre is what
    // gets stored.
    layout.centers.append({cards.at(i)->id, QPointF(startX + (cellWidth + kGap) * column + cellWidth / 2,
                                                    startY + (cellHeight + kGap) * row + cellHeight / 2)});
  }
  return layout;
}

}  // namespace

std::optional<CanvasRegionBoard> CanvasState::smallestRegionBoard(const QPointF& containing,
                                                                  const QList<CanvasRegionBoard>& in) {
  const CanvasRegionBoard* best = nullptr;
  double bestArea = 0;
  for (const CanvasRegionBoard& board : in) {
    const QRectF rect = boardRect(board);
    if (!canvasgeometry::containsHalfOpen(rect, containing)) continue;
    const double area = rect.width() * rect.height();
    // With nested boards the inner one wins. The strict comparison keeps the earlier board when
    // areas are equal.
    if (!best || area < bestArea) {
      best = &board;
      bestArea = area;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

CanvasState::TidyLayout CanvasState::tidyLayout(const QList<CanvasCard>& cards,
                                                const QList<CanvasRegionBoard>& boards) {
  TidyLayout result;
  if (cards.isEmpty() && boards.isEmpty()) return result;

  // Assign each card to the smallest board holding its centre.
  QHash<QUuid, QList<const CanvasCard*>> boardCards;
  // These lists point into the cards argument, so they are valid only while this call runs.
  QList<const CanvasCard*> loose;
  for (const CanvasCard& card : cards) {
    const std::optional<CanvasRegionBoard> board =
        smallestRegionBoard(QPointF(card.worldPosition.x, card.worldPosition.y), boards);
    if (board) {
      boardCards[board->id].append(&card);
    } else {
      loose.append(&card);
    }
  }

  QList<BoardLayout> layouts;
  layouts.reserve(boards.size());
  for (const CanvasRegionBoard& board : boards) {
    QList<const CanvasCard*> members = boardCards.value(board.id);
    // Reading order by card centre, which decides the grid cell. Cards with the same centre keep
    // their list order.
    std::stable_sort(members.begin(), members.end(), [](const CanvasCard* a, const CanvasCard* b) {
      if (a->worldPosition.y != b->worldPosition.y) return a->worldPosition.y < b->worldPosition.y;
      return a->worldPosition.x < b->worldPosition.x;
    });
    layouts.append(layOutBoard(members, boardRect(board)));
  }

  // Push boards apart, top to bottom, left to right.
  QList<qsizetype> order(boards.size());
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&layouts](qsizetype a, qsizetype b) {
    const QRectF& ra = layouts.at(a).rect;
    const QRectF& rb = layouts.at(b).rect;
    if (ra.top() != rb.top()) return ra.top() < rb.top();
    if (ra.left() != rb.left()) return ra.left() < rb.left();
    return a < b;
  });
  QList<QRectF> placed;
  placed.reserve(order.size());
  for (const qsizetype index : order) {
    BoardLayout& layout = layouts[index];
    QRectF rect = layout.rect;
    // Bounds the search, since stepping clear of one board can run into another. With 3 boards
    // placed there are at most 13 steps; after that the board stays at the position it has
    // reached.
    const qsizetype budget = 4 * placed.size() + 1;
    for (qsizetype step = 0; step < budget; ++step) {
      const QRectF* blocking = nullptr;
      for (const QRectF& other : placed) {
        const QRectF grown = other.adjusted(-kBoardClearance, -kBoardClearance, kBoardClearance, kBoardClearance);
        if (canvasgeometry::intersects(grown, rect)) {
          blocking = &other;
          break;
        }
      }
      if (!blocking) break;
      // The shorter of the two ways out is taken, right on a tie. With a blocker ending at x 400
      // and y 300 and a board at (350, 100), dx is 146 and dy is 296, so the board moves right to
      // x 496.
      const double dx = (blocking->right() + kBoardClearance) - rect.left();
      const double dy = (blocking->bottom() + kBoardClearance) - rect.top();
      if (dx <= dy) {
        rect.translate(dx, 0);
      } else {
        rect.translate(0, dy);
      }
    }
    const QPointF moved = rect.topLeft() - layout.rect.topLeft();
    if (!moved.isNull()) {
      layout.rect = rect;
      // The cards travel with their board, otherwise the grid would stay behind at the old place.
      for (auto& center : layout.centers) center.second += moved;
    }
    placed.append(rect);
  }

  for (qsizetype i = 0; i < boards.size(); ++i) {
    const BoardLayout& layout = layouts.at(i);
    if (!sameRect(layout.rect, boardRect(boards.at(i)))) result.boardRects.insert(boards.at(i).id, layout.rect);
    for (const auto& center : layout.centers) {
      result.cardCenters.insert(center.first, WorldPoint{center.second.x(), center.second.y()});
    }
  }

  if (!loose.isEmpty()) {
    QPointF corner;
    if (!placed.isEmpty()) {
      std::optional<QRectF> boardsUnion;
      for (const QRectF& rect : placed) boardsUnion = canvasgeometry::unite(boardsUnion, rect);
      // Loose cards start below the lowest board, aligned with the leftmost one, so their rows
      // cannot overlap a board.
      corner = QPointF(boardsUnion->left(), boardsUnion->bottom() + kBoardClearance);
    } else {
      std::optional<QRectF> looseUnion;
      for (const CanvasCard* card : loose) {
        looseUnion =
            canvasgeometry::unite(looseUnion, canvasgeometry::centeredRect(card->worldPosition, card->worldSize));
      }
      // Without boards the rows start at the top left corner the loose cards already span, which
      // keeps them in the same area.
      corner = looseUnion->topLeft();
    }
    double y = corner.y();
    for (const CardKind kind : kLooseRowOrder) {
      double x = corner.x();
      double tallest = 0;
      bool any = false;
      for (const CanvasCard* card : loose) {
        if (card->kind != kind) continue;
        any = true;
        // Cards in a row share their top edge, not their centre line. From x 0, widths 200 and 100
        // give centres at 100 and 200 + 48 + 50 = 298.
        result.cardCenters.insert(card->id, WorldPoint{x + card->worldSize.width / 2, y + card->worldSize.height / 2});
        x += card->worldSize.width + kGap;
        tallest = std::max(tallest, card->worldSize.height);
      }
      // A kind without cards takes up no row, so no blank gap appears between the others.
      if (any) y += tallest + kGap;
    }
  }

  // Cards already in place are dropped, so an empty result tells tidyUp that there is nothing to
  // do.
  for (const CanvasCard& card : cards) {
    const auto it = result.cardCenters.constFind(card.id);
    if (it != result.cardCenters.constEnd() && *it == card.worldPosition) result.cardCenters.erase(it);
  }
  return result;
}

void CanvasState::tidyUp() {
  assertMainThread();
  if (m_cards.size() < 2 && m_regionBoards.isEmpty()) return;
  const TidyLayout layout = tidyLayout(m_cards, m_regionBoards);
  if (layout.cardCenters.isEmpty() && layout.boardRects.isEmpty()) return;
  // Comes after the check for an empty layout, so tidying an already tidy canvas does not ask for
  // a change.
  if (!willMutate()) return;
  for (auto it = layout.boardRects.constBegin(); it != layout.boardRects.constEnd(); ++it) {
    const qsizetype index = regionBoardIndex(it.key());
    if (index < 0) continue;
    m_regionBoards[index].worldOrigin = WorldPoint{it->x(), it->y()};
    Q_EMIT regionBoardsChanged();
    m_regionBoards[index].worldSize = WorldSize{it->width(), it->height()};
    Q_EMIT regionBoardsChanged();
  }
  for (auto it = layout.cardCenters.constBegin(); it != layout.cardCenters.constEnd(); ++it) {
    const auto index = m_cardIndex.constFind(it.key());
    if (index == m_cardIndex.constEnd()) continue;
    m_cards[*index].worldPosition = *it;
    Q_EMIT cardsChanged();
    // reindexCard is given only the index, so the new position has to be stored first.
    reindexCard(*index);
  }
  refreshRegionBoardMembership();
  bumpCardsVersion();
  refreshRegionBoardMembership();
}

}  // namespace vorn
