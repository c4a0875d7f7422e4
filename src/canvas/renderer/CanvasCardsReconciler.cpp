/*
 * Keeps a tree of layers in step with a list of cards, one mounted layer per card, showing dragged
 * cards under a separate proxy layer. Each pass hashes its inputs and returns early when nothing
 * changed; otherwise it recycles layers of departed cards, places the rest, and fills them from
 * the snapshot cache. A stamp per card records what its current picture was made from, and a
 * missing or different stamp leads to a render request. Finished renders come back through a
 * callback that updates the mounted layer, or clears the input hash and signals readiness so that
 * another pass can mount the card.
 */
#include "canvas/renderer/CanvasCardsReconciler.h"

#include "canvas/board/CanvasAlignmentEngine.h"
#include "canvas/layers/CardLayerPool.h"
#include "design/foundation/ReduceMotion.h"
#include "editor/InputSelectionMode.h"
#include "media/HardwareProfile.h"
#include "model/Hasher.h"
#include "platform/MainThread.h"
#include "platform/layers/LayerAnimation.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

// Fixed keys let a later call remove or replace an animation by name. The entry and the hover lift
// both drive the transform, so they need separate keys.
const QString kEntryOpacityKey = QStringLiteral("canvasCardEntry.opacity");
const QString kEntryTransformKey = QStringLiteral("canvasCardEntry.transform");
const QString kHoverLiftKey = QStringLiteral("vorn.hoverLift.transform");

// Plus and minus zero hash alike.
void addReconcilerDouble(Hasher& hasher, double value) { hasher.addDouble(value == 0 ? 0.0 : value); }

// Hash containers have no stable iteration order. Sorting gives equal sets the same sequence, and
// therefore the same input hash.
QList<QUuid> sortedByText(QList<QUuid> ids) {
  std::sort(ids.begin(), ids.end(), [](const QUuid& a, const QUuid& b) {
    return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
  });
  return ids;
}

bool defaultEntryAnimationIsEnabled(CanvasCardEntryAnimation animation) {
  // Cards come at once on a desktop with its animations turned off.
  return !VornFoundation::reducesMotion() &&
         CanvasCardsReconciler::isEntryAnimationEnabled(animation, HardwareProfile::shared());
}

// A layer without a host has no clock, so its time counts as 0.
double hostTime(const Layer& layer) {
  const LayerHost* host = layer.host();
  return host ? host->currentTime() : 0;
}

}  // namespace

bool CanvasCardsReconciler::isEntryAnimationEnabled(CanvasCardEntryAnimation animation,
                                                    const HardwareProfile& hardware) {
  return animation == CanvasCardEntryAnimation::projectLoad &&
         hardware.performanceBudget() == HardwareProfile::PerformanceBudget::unconstrained;
}

CanvasCardsReconciler::CanvasCardsReconciler(std::shared_ptr<Layer> cardsLayer, std::shared_ptr<Layer> dragProxyLayer,
                                             CardSnapshotCache& snapshotCache, CardLayerPool& layerPool,
                                             Policies policies)
    : m_cardsLayer(std::move(cardsLayer)),
      m_dragProxyLayer(std::move(dragProxyLayer)),
      m_snapshotCache(snapshotCache),
      m_layerPool(layerPool),
      m_policies(std::move(policies)) {
  assertMainThread();
  // Empty policies are filled in here so that the passes can call them without a test. The
  // snapshot-ready handler gets no default and is tested where it is called.
  if (!m_policies.fidelity) m_policies.fidelity = [](const CanvasCard&) { return CanvasCardFidelity::standard; };
  if (!m_policies.mediaQuality) {
    m_policies.mediaQuality = [](const CanvasCard&) { return CardSnapshotMediaQuality::standard; };
  }
  if (!m_policies.entryAnimationIsEnabled) m_policies.entryAnimationIsEnabled = defaultEntryAnimationIsEnabled;
  if (!m_policies.entryAnimationApplier) m_policies.entryAnimationApplier = &CanvasCardsReconciler::applyEntryAnimation;
  if (!m_policies.isDimmed) m_policies.isDimmed = [](const CanvasCard&) { return false; };
}

CanvasCardsReconciler::~CanvasCardsReconciler() = default;

// Without a version the content is hashed anew on every call. With one, the result is kept per
// card until a different version arrives, so the version must change whenever a card's content
// does; otherwise the old hash and stamp stay in use.
CanvasCardsReconciler::ContentEntry CanvasCardsReconciler::contentHashEntry(const CanvasCard& card,
                                                                            std::optional<qint64> version) {
  if (!version) {
    ContentHash content(card);
    const std::size_t value = qHash(content);
    return ContentEntry{std::move(content), value};
  }
  if (m_contentHashMemoVersion != version) {
    m_contentHashMemo.clear();
    m_contentHashMemoVersion = version;
  }
  if (const auto found = m_contentHashMemo.constFind(card.id); found != m_contentHashMemo.constEnd()) return *found;
  ContentHash content(card);
  const std::size_t value = qHash(content);
  return *m_contentHashMemo.insert(card.id, ContentEntry{std::move(content), value});
}

// Brings the layers in line with the given cards, whose order becomes the stacking order. The
// render context and the entry animation are not part of the input hash, so a call that differs
// only in those returns early unless the snapshots were forgotten in between.
void CanvasCardsReconciler::reconcile(const QList<CanvasCard>& cards, const QSet<QUuid>& draggingIDs,
                                      const CardSnapshotRenderContext& renderContext,
                                      const std::optional<QUuid>& hoveredHostID,
                                      const QHash<QUuid, double>& visualScales, CanvasCardEntryAnimation entryAnimation,
                                      std::optional<qint64> cardsVersion, const QSizeF& dragOffset) {
  assertMainThread();
  // The policies are asked once per card up front, so the hash and the stamps further down rest on
  // the same answers.
  QHash<QUuid, CanvasCardFidelity> fidelities;
  QHash<QUuid, CardSnapshotMediaQuality> qualities;
  QSet<QUuid> dimmed;
  fidelities.reserve(cards.size());
  qualities.reserve(cards.size());
  for (const CanvasCard& card : cards) {
    fidelities.insert(card.id, m_policies.fidelity(card));
    qualities.insert(card.id, m_policies.mediaQuality(card));
    if (m_policies.isDimmed(card)) dimmed.insert(card.id);
  }

  Hasher hasher;
  hasher.addOptional(hoveredHostID, [&](const QUuid& id) { hasher.addUuid(id); });
  for (const QUuid& id : sortedByText(visualScales.keys())) {
    hasher.addUuid(id);
    addReconcilerDouble(hasher, visualScales.value(id));
  }
  // Cards are hashed in list order, not sorted, so a mere restack gives a new hash and rebuilds
  // the stacking.
  for (const CanvasCard& card : cards) {
    hasher.addUuid(card.id);
    addReconcilerDouble(hasher, card.worldPosition.x);
    addReconcilerDouble(hasher, card.worldPosition.y);
    addReconcilerDouble(hasher, card.worldSize.width);
    addReconcilerDouble(hasher, card.worldSize.height);
    hasher.addWord(contentHashEntry(card, cardsVersion).hashValue);
    hasher.addInt64(static_cast<int>(fidelities.value(card.id)));
    hasher.addInt64(static_cast<int>(qualities.value(card.id)));
    hasher.addBool(dimmed.contains(card.id));
  }
  for (const QUuid& id : sortedByText(draggingIDs.values())) hasher.addUuid(id);
  // The offset is hashed so that a drag which changes nothing else still moves the proxy layer.
  addReconcilerDouble(hasher, dragOffset.width());
  addReconcilerDouble(hasher, dragOffset.height());
  const std::size_t inputHash = hasher.finalize();
  if (inputHash == m_lastInputHash) return;
  m_lastInputHash = inputHash;

  LayerTransaction transaction;
  QSet<QUuid> liveIDs;
  liveIDs.reserve(cards.size());
  for (const CanvasCard& card : cards) liveIDs.insert(card.id);
  for (auto it = m_mounted.begin(); it != m_mounted.end();) {
    if (liveIDs.contains(it.key())) {
      ++it;
      continue;
    }
    // The stamp goes together with the layer. A recycled layer may next serve another card, and a
    // card that comes back must not be taken for already drawn.
    m_layerPool.recycle(it.value());
    m_mountedStamps.remove(it.key());
    it = m_mounted.erase(it);
  }

  std::vector<std::shared_ptr<Layer>> cardLayers;
  std::vector<std::shared_ptr<Layer>> proxyLayers;
  std::vector<std::pair<std::shared_ptr<Layer>, int>> entries;
  cardLayers.reserve(static_cast<std::size_t>(cards.size()));
  proxyLayers.reserve(static_cast<std::size_t>(draggingIDs.size()));

  const auto placeLayer = [&](Layer& layer, const CanvasCard& card) {
    const QRectF frame = cardFrameGeometry(card, false, 1).layerRect;
    // With the anchor in the middle, the position is the card's centre and the visual scale grows
    // evenly to all sides.
    layer.setAnchorPoint(QPointF(0.5, 0.5));
    layer.setBounds(QRectF(QPointF(0, 0), frame.size()));
    layer.setPosition(frame.center());
    applyVisualScale(layer, visualScales.value(card.id, 1.0));
    const bool isDimmed = dimmed.contains(card.id);
    // Both branches are written each time, since a pooled layer or a card no longer dimmed may
    // still carry the other look.
    layer.setOpacity(isDimmed ? InputSelectionMode::kDimmedOpacity : 1.0);
    layer.setGrayscale(isDimmed);
  };

  for (int i = 0; i < cards.size(); ++i) {
    const CanvasCard& card = cards.at(i);
    const bool isDragging = draggingIDs.contains(card.id);
    const CanvasCardFidelity fidelity =
        fidelities.contains(card.id) ? fidelities.value(card.id) : m_policies.fidelity(card);
    const CardSnapshotMediaQuality quality =
        qualities.contains(card.id) ? qualities.value(card.id) : m_policies.mediaQuality(card);
    // Describes the picture this card should show now. Comparing it with the mounted stamp tells
    // whether the layer is already up to date.
    const CanvasCardSnapshotStamp stamp{contentHashEntry(card, cardsVersion).content, card.worldSize, fidelity,
                                        quality};
    const auto mountedLayer = m_mounted.constFind(card.id);
    const bool isMounted = mountedLayer != m_mounted.constEnd();
    const auto mountedStamp = m_mountedStamps.constFind(card.id);
    const bool stampUnchanged = isMounted && mountedStamp != m_mountedStamps.constEnd() && *mountedStamp == stamp;
    // A dragged card asks for no render and moves with whatever picture it has. Dropping it
    // changes the hashed dragging set, so the next pass takes up a render that is still due.
    const bool wantsRender = !isDragging && !stampUnchanged;

    const std::optional<QImage> exact = m_snapshotCache.cachedImage(card, fidelity, quality);
    const std::optional<QImage> fallback = m_snapshotCache.fallbackImage(card, fidelity, quality);
    auto& list = isDragging ? proxyLayers : cardLayers;
    // With no picture at all, a mounted card keeps its old contents and is only moved, while a new
    // card stays off the canvas until its render arrives. The last argument marks that request as
    // one that needs another pass.
    if (!exact && !fallback) {
      if (wantsRender) requestRender(card, fidelity, quality, renderContext, stamp, true);
      if (isMounted) {
        placeLayer(**mountedLayer, card);
        list.push_back(*mountedLayer);
      }
      continue;
    }

    std::shared_ptr<Layer> layer = isMounted ? *mountedLayer : m_layerPool.take();
    if (!isMounted) m_mounted.insert(card.id, layer);
    placeLayer(*layer, card);
    layer->setContents(exact ? *exact : *fallback);
    layer->setBackgroundColor(QColor());
    if (exact) {
      // Only an exact picture earns a stamp. A fallback removes it, so the card still counts as
      // out of date until the right render lands.
      m_mountedStamps.insert(card.id, stamp);
    } else {
      m_mountedStamps.remove(card.id);
      if (wantsRender) requestRender(card, fidelity, quality, renderContext, stamp, false);
    }
    list.push_back(layer);
    // Only newly mounted cards that are not being dragged enter with an animation. The index is
    // the card's place in the whole list, so cards skipped in between still take up their share of
    // the stagger.
    if (!isMounted && !isDragging && m_policies.entryAnimationIsEnabled(entryAnimation)) entries.emplace_back(layer, i);
  }

  // Both parents are emptied and refilled, which settles the stacking order and moves a card
  // between the canvas and the drag proxy in one step.
  m_cardsLayer->removeAllSublayers();
  m_dragProxyLayer->removeAllSublayers();
  for (const auto& layer : cardLayers) m_cardsLayer->addSublayer(layer);
  for (const auto& layer : proxyLayers) m_dragProxyLayer->addSublayer(layer);
  // Runs after the layers are attached, because the start time is read from the layer's host.
  for (const auto& [layer, index] : entries) m_policies.entryAnimationApplier(*layer, index);
  // Our tree is y-down all the way, so the proxy moves with the drag as it is.
  m_dragProxyLayer->setTransform(
      draggingIDs.isEmpty() ? QTransform() : QTransform::fromTranslate(dragOffset.width(), dragOffset.height()));
}

// Drops the stamps but leaves layers and their pictures in place, so nothing blinks. Clearing the
// hash makes the next pass check each card again instead of returning early.
void CanvasCardsReconciler::forgetSnapshots() {
  m_mountedStamps.clear();
  m_lastInputHash = 0;
}

void CanvasCardsReconciler::forgetSnapshots(const QSet<QUuid>& cardIDs) {
  for (const QUuid& id : cardIDs) m_mountedStamps.remove(id);
  m_lastInputHash = 0;
}

void CanvasCardsReconciler::requestRender(const CanvasCard& card, CanvasCardFidelity fidelity,
                                          CardSnapshotMediaQuality quality, const CardSnapshotRenderContext& context,
                                          const CanvasCardSnapshotStamp& stamp, bool mounting) {
  // The render may finish after this object is gone, so the callback holds a guarded pointer and
  // its own copies of the id and stamp.
  QPointer<CanvasCardsReconciler> self(this);
  const QUuid cardID = card.id;
  m_snapshotCache.requestRender(card, fidelity, quality, context, [self, cardID, stamp, mounting](const QImage& image) {
    if (!self) return;
    self->applySnapshot(image, cardID, stamp);
    if (!mounting) return;
    // Cleared before the handler runs: a pass started from the handler has the same inputs as the
    // last one and would otherwise return early without mounting the card.
    self->m_lastInputHash = 0;
    if (self->m_policies.snapshotReadyHandler) self->m_policies.snapshotReadyHandler();
  });
}

void CanvasCardsReconciler::applySnapshot(const QImage& image, const QUuid& cardID,
                                          const CanvasCardSnapshotStamp& stamp) {
  const auto found = m_mounted.constFind(cardID);
  // The card may have left the canvas, or not be mounted yet, while the render ran; then there is
  // no layer to fill.
  if (found == m_mounted.constEnd()) return;
  (*found)->setContents(image);
  (*found)->setBackgroundColor(QColor());
  // This is the stamp of the delivered picture, not of the card as it is now. If the card changed
  // meanwhile, the next full pass sees a mismatch.
  m_mountedStamps.insert(cardID, stamp);
}

double CanvasCardsReconciler::entryDelay(int index) {
  // A negative index counts as 0, and the cap keeps late cards of a long list from waiting ever
  // longer.
  return std::min(std::max(index, 0) * kEntryStagger, kEntryMaxDelay);
}

void CanvasCardsReconciler::applyEntryAnimation(Layer& layer, int index) {
  layer.removeAnimation(kEntryOpacityKey);
  layer.removeAnimation(kEntryTransformKey);
  const double start = hostTime(layer) + entryDelay(index);
  const LayerTimingFunction timing = LayerTimingFunction::cubicBezier(0.16, 1, 0.3, 1);
  LayerAnimation opacity;
  opacity.keyPath = QStringLiteral("opacity");
  opacity.from = 0.0;
  opacity.to = 1.0;
  opacity.duration = kEntryDuration;
  opacity.beginTime = start;
  opacity.timing = timing;
  // Holds the starting value during the delay. Without it a staggered card would show at full
  // opacity, then vanish and fade in.
  opacity.fillsBackwards = true;
  LayerAnimation transform = opacity;
  transform.keyPath = QStringLiteral("transform");
  // The scale acts first and the shift second, so the card starts a full 10 units lower at 98.5
  // percent of its size. A point at (100, 100) begins at (98.5, 108.5).
  transform.from = QTransform::fromTranslate(0, 10).scale(0.985, 0.985);
  transform.to = QTransform();
  layer.addAnimation(opacity, kEntryOpacityKey);
  layer.addAnimation(transform, kEntryTransformKey);
}

void CanvasCardsReconciler::applyVisualScale(Layer& layer, double scale) {
  QTransform target;
  if (scale != 1) {
    target = QTransform::fromScale(scale, scale);
    // A lifted card gives up its entry movement, and does so before the shown transform is read,
    // so the lift does not start from it.
    layer.removeAnimation(kEntryTransformKey);
  }
  const QTransform current = layer.transform();
  // Starts from what is on screen rather than the stored value. If a lift from 1 to 1.04 is
  // reversed at 1.02, the way back begins at 1.02 without a jump.
  const QTransform shown = layer.hasAnimations() ? layer.presentedTransform(hostTime(layer)) : current;
  // Both must match: during a running animation the stored transform already equals the target
  // while the shown one does not.
  if (current == target && shown == target) return;
  // The stored transform takes the target at once, so the layer rests there when the animation
  // ends.
  layer.setTransform(target);
  LayerAnimation lift;
  lift.keyPath = QStringLiteral("transform");
  lift.from = shown;
  lift.to = target;
  lift.duration = kHoverLiftDuration;
  lift.timing = LayerTimingFunction::easeInEaseOut();
  layer.addAnimation(lift, kHoverLiftKey);
}

}  // namespace vorn
