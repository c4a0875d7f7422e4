/*
 * Turns a list of strokes into an ordered set of filled shape layers, doing as little work as the
 * input allows. A pass first decides, from the list order and the sampled hashes, whether anything
 * changed, and returns before touching a layer if not. Otherwise it drops layers of vanished
 * strokes, creates or updates the rest, and reattaches them only when their order or membership
 * differs. What one pass records (order, active stroke, hashes) is what the next compares against.
 */
#include "canvas/layers/CanvasDoodleReconciler.h"

#include "canvas/layers/CanvasLayerInputHash.h"
#include "canvas/layers/DoodleGeometry.h"
#include "platform/MainThread.h"

#include <QSet>

#include <vector>

namespace vorn {

namespace {

// Used for the stroke being drawn only; other strokes are outlined with 0 passes.
constexpr int kActiveStrokeSmoothingPasses = 4;

void addDoodlePoint(Hasher& hasher, const DoodlePoint& point) {
  hasher.addDouble(point.x);
  hasher.addDouble(point.y);
  hasher.addDouble(point.pressure);
}

}  // namespace

QColor CanvasDoodleReconciler::fillColor(DoodleColor color) {
  switch (color) {
    case DoodleColor::ink:
      return QColor::fromRgbF(0.353f, 0.541f, 0.71f);
    case DoodleColor::vorn:
      return QColor::fromRgbF(0.639f, 0.227f, 0.322f);
    case DoodleColor::green:
      return QColor::fromRgbF(0.365f, 0.678f, 0.459f);
    case DoodleColor::amber:
      return QColor::fromRgbF(0.82f, 0.62f, 0.28f);
    case DoodleColor::onSurface:
      break;
  }
  // Shared by onSurface and by a value outside the enum, so a colour is returned in either case.
  return QColor::fromRgbF(0.878f, 0.863f, 0.843f);
}

std::size_t CanvasDoodleReconciler::renderHash(const DoodleStroke& stroke) {
  Hasher hasher = canvaslayerhash::start();
  hasher.addString(JsonEnumTraits<DoodleColor>::toText(stroke.color));
  hasher.addDouble(stroke.baseThickness);
  // With 5 points the samples are indices 0, 2 and 4. Two points give just the first and last, and
  // a single point is fed twice. An empty stroke adds neither points nor bounds.
  const qsizetype count = stroke.points.size();
  hasher.addCount(count);
  if (count > 0) {
    addDoodlePoint(hasher, stroke.points.first());
    if (count >= 3) addDoodlePoint(hasher, stroke.points.at(count / 2));
    addDoodlePoint(hasher, stroke.points.last());
    if (const std::optional<QRectF> bounds = stroke.bounds()) canvaslayerhash::addRect(hasher, *bounds);
  }
  return hasher.finalize();
}

CanvasDoodleReconciler::CanvasDoodleReconciler(std::shared_ptr<Layer> doodleLayer)
    : m_doodleLayer(std::move(doodleLayer)) {}

void CanvasDoodleReconciler::reconcile(const QList<DoodleStroke>& strokes, const std::optional<QUuid>& activeStrokeID) {
  assertMainThread();
  QList<QUuid> ids;
  ids.reserve(strokes.size());
  for (const DoodleStroke& stroke : strokes) ids.append(stroke.id);

  // Points into the caller's list, so it is good for this call only. It stays null when the active
  // id is not in the list, and the active hash is then empty too.
  const DoodleStroke* active = nullptr;
  if (activeStrokeID) {
    for (const DoodleStroke& stroke : strokes) {
      if (stroke.id == *activeStrokeID) {
        active = &stroke;
        break;
      }
    }
  }
  const std::optional<std::size_t> activeHash = active ? std::optional(renderHash(*active)) : std::nullopt;

  // While drawing with an unchanged list no stroke but the active one can have changed.
  const bool drawingSameList = activeStrokeID.has_value() && ids == m_mountedOrder;
  // Left empty while an unchanged list is being drawn. The layer loop below reads that emptiness
  // as leave to skip the inactive strokes, so filling it in that case would bring back a hash per
  // stroke.
  QHash<QUuid, std::size_t> table;
  if (!drawingSameList) {
    for (const DoodleStroke& stroke : strokes) table.insert(stroke.id, renderHash(stroke));
  }

  // The id is compared as well as the hash, so making another stroke of the same list active still
  // runs a pass.
  if (drawingSameList && activeStrokeID == m_lastActiveStrokeID && activeHash == m_lastActiveRenderHash) return;

  if (!activeStrokeID) {
    // Ids go in by list order, so swapping two strokes changes the result and lets the layers be
    // restacked. The table is complete here, since it is skipped only while a stroke is active.
    Hasher hasher = canvaslayerhash::start();
    hasher.addCount(strokes.size());
    canvaslayerhash::addOptionalUuid(hasher, activeStrokeID);
    for (const DoodleStroke& stroke : strokes) {
      hasher.addUuid(stroke.id);
      hasher.addWord(table.value(stroke.id));
    }
    const std::size_t inputHash = hasher.finalize();
    if (inputHash == m_lastInputHash) return;
    m_lastInputHash = inputHash;
  } else {
    // The first reconcile after drawing ends then always runs in full.
    m_lastInputHash = 0;
  }
  m_lastActiveStrokeID = activeStrokeID;
  m_lastActiveRenderHash = activeHash;

  // The early returns above come before this, so a skipped pass opens no transaction.
  LayerTransaction transaction;
  const QSet<QUuid> idSet(ids.cbegin(), ids.cend());
  // erase returns the next entry, so the iterator is advanced by hand only when a layer is kept.
  // The hash record goes with its layer to keep both maps on the same ids.
  for (auto it = m_mounted.begin(); it != m_mounted.end();) {
    if (idSet.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->removeFromSuperlayer();
    m_mountedRenderHashes.remove(it.key());
    it = m_mounted.erase(it);
  }

  std::vector<std::shared_ptr<Layer>> ordered;
  ordered.reserve(static_cast<std::size_t>(strokes.size()));
  for (const DoodleStroke& stroke : strokes) {
    // Indexing inserts a null pointer for an unknown id, which marks the stroke as new. The
    // reference must not outlive another insertion into the map.
    std::shared_ptr<ShapeLayer>& layer = m_mounted[stroke.id];
    const bool isNew = !layer;
    if (isNew) {
      layer = std::make_shared<ShapeLayer>();
      layer->setAllowsEdgeAntialiasing(true);
      // The path is the stroke's outline, which can overlap itself. Under the non-zero rule,
      // overlaps wound the same way stay filled, where even-odd would leave holes.
      layer->setFillRule(ShapeLayer::FillRule::nonZero);
      layer->setStrokeColor(QColor());
    }
    const bool isActive = activeStrokeID && *activeStrokeID == stroke.id;
    const auto recorded = m_mountedRenderHashes.constFind(stroke.id);
    const bool hasRecorded = recorded != m_mountedRenderHashes.cend();
    if (!isActive && activeStrokeID && !isNew && hasRecorded && table.isEmpty()) {
      ordered.push_back(layer);
      continue;
    }
    // Reuses a hash already computed in this pass where there is one, and hashes on the spot only
    // when the table was left empty.
    const std::size_t current = isActive && activeHash      ? *activeHash
                                : table.contains(stroke.id) ? table.value(stroke.id)
                                                            : renderHash(stroke);
    // The fill follows the colour the stroke had when its layer was made.
    if (isNew) layer->setFillColor(fillColor(stroke.color));
    if (isNew || isActive || !hasRecorded || *recorded != current) {
      layer->setPath(doodleStrokeOutlinePath(stroke, isActive ? kActiveStrokeSmoothingPasses : 0));
      m_mountedRenderHashes.insert(stroke.id, current);
    }
    ordered.push_back(layer);
  }

  // Reassigning an unchanged list would repaint every stroke on each pointer event of a drawing.
  if (m_doodleLayer->sublayers() != ordered) {
    // Emptying and refilling puts a layer inserted in the middle of the list at its right depth.
    m_doodleLayer->removeAllSublayers();
    for (const auto& layer : ordered) m_doodleLayer->addSublayer(layer);
  }
  // Compared with order included, so the next call treats a reordered list as a changed one.
  m_mountedOrder = ids;
}

}  // namespace vorn
