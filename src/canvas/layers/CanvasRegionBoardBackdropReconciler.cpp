/*
 * Keeps one shape layer per board id in the layer given at construction and updates it in place
 * from the current board list. A reconcile call compares a fingerprint of its arguments with the
 * last one, drops the layers of boards that are gone, then creates or restyles the rest and
 * settles the tree order last. The mounted layers, their order and the last fingerprint carry over
 * between calls.
 */
#include "canvas/layers/CanvasRegionBoardBackdropReconciler.h"

#include "canvas/layers/CanvasLayerInputHash.h"
#include "model/JsonCoding.h"
#include "platform/MainThread.h"

#include <QPainterPath>
#include <QRectF>
#include <QSet>

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

constexpr double kBackdropMinimumZoom = 0.0001;
constexpr double kBackdropCornerRadius = 12;
constexpr double kBackdropDash = 7;
constexpr double kBackdropGap = 5;

QColor backdropWithAlpha(const QColor& color, double alpha) {
  QColor result = color;
  result.setAlphaF(static_cast<float>(alpha));
  return result;
}

}  // namespace

const QColor& CanvasRegionBoardBackdropReconciler::selectedBoardColor() {
  static const QColor color = QColor::fromRgbF(0.541f, 0.471f, 0.722f);
  return color;
}

const QColor& CanvasRegionBoardBackdropReconciler::boardColor() {
  static const QColor color = QColor::fromRgbF(0.353f, 0.541f, 0.71f);
  return color;
}

CanvasRegionBoardBackdropReconciler::CanvasRegionBoardBackdropReconciler(std::shared_ptr<Layer> regionBoardsLayer)
    : m_regionBoardsLayer(std::move(regionBoardsLayer)) {}

std::size_t CanvasRegionBoardBackdropReconciler::inputHash(const QList<CanvasRegionBoard>& boards,
                                                           const std::optional<QUuid>& selectedID,
                                                           const std::optional<QUuid>& activeID, double zoom) {
  Hasher hasher = canvaslayerhash::start();
  // Boards enter in list order, so swapping two of them changes the fingerprint and lets reconcile
  // restack their layers.
  for (const CanvasRegionBoard& board : boards) {
    hasher.addUuid(board.id);
    hasher.addDouble(board.worldOrigin.x);
    hasher.addDouble(board.worldOrigin.y);
    hasher.addDouble(board.worldSize.width);
    hasher.addDouble(board.worldSize.height);
  }
  canvaslayerhash::addOptionalUuid(hasher, selectedID);
  canvaslayerhash::addOptionalUuid(hasher, activeID);
  hasher.addDouble(zoom);
  return hasher.finalize();
}

std::shared_ptr<ShapeLayer> CanvasRegionBoardBackdropReconciler::makeLayer(const CanvasRegionBoard& board) {
  auto layer = std::make_shared<ShapeLayer>();
  layer->setName(QStringLiteral("canvas-region-board-") + uuidText(board.id));
  layer->setAllowsEdgeAntialiasing(true);
  layer->setFillRule(ShapeLayer::FillRule::nonZero);
  return layer;
}

void CanvasRegionBoardBackdropReconciler::reconcile(const QList<CanvasRegionBoard>& boards,
                                                    const std::optional<QUuid>& selectedID,
                                                    const std::optional<QUuid>& activeID, double zoom) {
  assertMainThread();
  const std::size_t hash = inputHash(boards, selectedID, activeID, zoom);
  // The stored fingerprint is optional, so the first call gets through even with an empty board
  // list.
  if (m_lastInputHash && *m_lastInputHash == hash) return;
  m_lastInputHash = hash;
  // A zero, negative or vanishing zoom would divide every size into infinity.
  const double z = zoom > kBackdropMinimumZoom ? zoom : kBackdropMinimumZoom;

  QList<QUuid> ids;
  ids.reserve(boards.size());
  for (const CanvasRegionBoard& board : boards) ids.append(board.id);
  const QSet<QUuid> idSet(ids.cbegin(), ids.cend());

  LayerTransaction transaction;
  for (auto it = m_mounted.begin(); it != m_mounted.end();) {
    if (idSet.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->removeFromSuperlayer();
    it = m_mounted.erase(it);
  }

  std::vector<std::shared_ptr<ShapeLayer>> ordered;
  ordered.reserve(static_cast<std::size_t>(boards.size()));
  for (const CanvasRegionBoard& board : boards) {
    // operator[] inserts a null pointer for an unknown id, which the next line fills. The
    // reference must not outlive this turn of the loop, because a later insertion may move the
    // hash's entries.
    std::shared_ptr<ShapeLayer>& layer = m_mounted[board.id];
    if (!layer) layer = makeLayer(board);
    // A negative size becomes the same area with positive sides: origin x 100 and width -40 give x
    // 60 and width 40.
    const QRectF rect =
        QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height).normalized();
    const bool isSelected = selectedID && *selectedID == board.id;
    const bool isActive = activeID && *activeID == board.id;
    // An active board that is not selected keeps the plain colour and the fainter fill; it shares
    // only the thicker line and the stronger stroke with a selected one.
    const QColor& color = isSelected ? selectedBoardColor() : boardColor();
    const double width = isSelected || isActive ? 1.5 : 1.0;

    layer->setFrame(rect);
    QPainterPath path;
    // The path is relative to the layer's frame, hence the origin 0, 0. At zoom 0.5 the radius is
    // 24 world units, which is 12 on screen.
    path.addRoundedRect(QRectF(0, 0, rect.width(), rect.height()), kBackdropCornerRadius / z,
                        kBackdropCornerRadius / z);
    layer->setPath(path);
    layer->setLineWidth(width / z);
    layer->setLineDashPattern({kBackdropDash / z, kBackdropGap / z});
    layer->setFillColor(backdropWithAlpha(color, isSelected ? 0.07 : 0.045));
    layer->setStrokeColor(backdropWithAlpha(color, isSelected || isActive ? 0.92 : 0.5));
    // A board at most one unit wide or high on screen is hidden: width 80 at zoom 0.01 gives 0.8.
    layer->setHidden(z * rect.width() <= 1 || z * rect.height() <= 1);
    ordered.push_back(layer);
  }

  // Moving, resizing or restyling boards leaves the ids equal, so the sublayers are taken out and
  // added again only when a board comes, goes or changes place.
  if (ids != m_mountedOrder) {
    m_regionBoardsLayer->removeAllSublayers();
    for (const auto& layer : ordered) m_regionBoardsLayer->addSublayer(layer);
    m_mountedOrder = ids;
  }
}

}  // namespace vorn
