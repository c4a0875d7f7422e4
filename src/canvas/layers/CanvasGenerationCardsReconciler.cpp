/*
 * Mirrors a list of cards as layers, in list order. One hash over the inputs decides whether a
 * pass runs at all; when it does, layers of missing cards are removed, every remaining card is
 * configured again, and the parent's sublayers are rebuilt only if their order or membership
 * changed. Layers are kept by card id between passes, so a card keeps its layer while it stays
 * listed.
 */
#include "canvas/layers/CanvasGenerationCardsReconciler.h"

#include "canvas/layers/CanvasLayerInputHash.h"
#include "editor/InputSelectionMode.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <vector>

namespace vorn {

CanvasGenerationCardsReconciler::CanvasGenerationCardsReconciler(std::shared_ptr<Layer> generationLayer,
                                                                 LayerFactory layerFactory)
    : m_generationLayer(std::move(generationLayer)), m_layerFactory(std::move(layerFactory)) {
  // An empty std::function would throw when called, so the default is put in place here.
  if (!m_layerFactory) m_layerFactory = [] { return std::make_shared<GenerationCardLayer>(); };
}

std::size_t CanvasGenerationCardsReconciler::inputHash(const QList<CanvasCard>& cards,
                                                       const QSet<QUuid>& draggingCardIDs, const QSizeF& dragDelta,
                                                       double backingScale, const QSet<QUuid>& dimmedCardIDs) {
  Hasher hasher = canvaslayerhash::start();
  for (const CanvasCard& card : cards) {
    canvaslayerhash::addCardPlacement(hasher, card);
    hasher.addOptional(card.metadata.prompt, [&](const QString& prompt) { hasher.addString(prompt); });
    hasher.addOptional(card.metadata.estimatedGenerationCredits, [&](qint64 credits) { hasher.addInt64(credits); });
    // Membership is fed per card rather than as whole sets, so ids of cards not in the list leave
    // the hash alone.
    hasher.addBool(draggingCardIDs.contains(card.id));
    hasher.addBool(dimmedCardIDs.contains(card.id));
  }
  hasher.addDouble(dragDelta.width());
  hasher.addDouble(dragDelta.height());
  hasher.addDouble(backingScale);
  return hasher.finalize();
}

void CanvasGenerationCardsReconciler::reconcile(const QList<CanvasCard>& cards, const QSet<QUuid>& draggingCardIDs,
                                                const QSizeF& dragDelta, double backingScale,
                                                const QSet<QUuid>& dimmedCardIDs) {
  assertMainThread();
  const std::size_t hash = inputHash(cards, draggingCardIDs, dragDelta, backingScale, dimmedCardIDs);
  // An input that affects a layer must be part of inputHash, or a change to it alone ends here and
  // never shows.
  if (hash == m_lastInputHash) return;
  m_lastInputHash = hash;
  LayerTransaction transaction;

  QSet<QUuid> ids;
  for (const CanvasCard& card : cards) ids.insert(card.id);
  for (auto it = m_mounted.begin(); it != m_mounted.end();) {
    if (ids.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->removeFromSuperlayer();
    it = m_mounted.erase(it);
  }

  std::vector<std::shared_ptr<Layer>> ordered;
  ordered.reserve(static_cast<std::size_t>(cards.size()));
  for (const CanvasCard& card : cards) {
    std::shared_ptr<GenerationCardLayer>& layer = m_mounted[card.id];
    // The factory runs once per mounted card and must return a layer, which is used straight away.
    if (!layer) layer = m_layerFactory();
    // The world position is the card's centre: a 40 × 20 card at (100, 50) starts at (80, 40), and
    // a drag by (5, -5) moves that to (85, 35).
    QRectF frame(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                 card.worldSize.width, card.worldSize.height);
    if (draggingCardIDs.contains(card.id)) frame.translate(dragDelta.width(), dragDelta.height());
    layer->configure(card, frame, backingScale);
    const bool dimmed = dimmedCardIDs.contains(card.id);
    // Opacity and greyscale are set on every pass, dimmed or not, so a reused layer returns to
    // normal once its card leaves the dimmed set.
    layer->setOpacity(dimmed ? InputSelectionMode::kDimmedOpacity : 1.0);
    layer->setGrayscale(dimmed);
    ordered.push_back(layer);
  }

  // A drag that only moves cards leaves the sublayer list as it is.
  if (m_generationLayer->sublayers() != ordered) {
    m_generationLayer->removeAllSublayers();
    for (const auto& layer : ordered) m_generationLayer->addSublayer(layer);
  }
}

}  // namespace vorn
