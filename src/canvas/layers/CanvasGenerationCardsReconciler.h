#pragma once

#include "canvas/layers/GenerationCardLayer.h"
#include "model/CanvasCard.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>

namespace vorn {

// Keeps one generation card layer under the render view's generation layer for every card shown with a
// generation placeholder, and moves each with its card, dragged cards by the live delta. Only what moves or
// changes such a layer enters its fingerprint (placement, prompt, credit estimate, drag and dimmed state, delta,
// scale), so
// camera moves and other card edits cost one hash. Main thread only.
class CanvasGenerationCardsReconciler {
 public:
  using LayerFactory = std::function<std::shared_ptr<GenerationCardLayer>()>;

  // A plain GenerationCardLayer per card unless `layerFactory` is given.
  explicit CanvasGenerationCardsReconciler(std::shared_ptr<Layer> generationLayer, LayerFactory layerFactory = {});

  // `dimmedCardIDs`: cards drawn grey and faint while inputs are picked.
  void reconcile(const QList<CanvasCard>& cards, const QSet<QUuid>& draggingCardIDs, const QSizeF& dragDelta,
                 double backingScale, const QSet<QUuid>& dimmedCardIDs = {});

  static std::size_t inputHash(const QList<CanvasCard>& cards, const QSet<QUuid>& draggingCardIDs,
                               const QSizeF& dragDelta, double backingScale, const QSet<QUuid>& dimmedCardIDs = {});

  // ---- Inspection ----
  std::shared_ptr<GenerationCardLayer> mountedLayer(const QUuid& cardID) const { return m_mounted.value(cardID); }

 private:
  std::shared_ptr<Layer> m_generationLayer;
  LayerFactory m_layerFactory;
  QHash<QUuid, std::shared_ptr<GenerationCardLayer>> m_mounted;
  std::size_t m_lastInputHash = 0;
};

}  // namespace vorn
