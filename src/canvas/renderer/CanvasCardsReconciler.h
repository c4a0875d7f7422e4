#pragma once

#include "canvas/layers/CardSnapshotCache.h"
#include "editor/CanvasCardFidelity.h"
#include "editor/ContentHash.h"
#include "model/CanvasCard.h"
#include "model/WorldGeometry.h"
#include "platform/layers/Layer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CardLayerPool;
class HardwareProfile;

// The animation new card layers arrive with: none, or the staggered fade of a project opening.
enum class CanvasCardEntryAnimation { none, projectLoad };

// What a mounted card layer's contents were rendered from.
struct CanvasCardSnapshotStamp {
  ContentHash content;
  WorldSize worldSize;
  CanvasCardFidelity fidelity = CanvasCardFidelity::standard;
  CardSnapshotMediaQuality mediaQuality = CardSnapshotMediaQuality::standard;

  friend bool operator==(const CanvasCardSnapshotStamp& a, const CanvasCardSnapshotStamp& b) {
    return a.content == b.content && a.worldSize.width == b.worldSize.width &&
           a.worldSize.height == b.worldSize.height && a.fidelity == b.fidelity && a.mediaQuality == b.mediaQuality;
  }
};

// Turns the live cards of a pass into pooled layers showing cached snapshots: keeps the layers of cards
// that stay, recycles those that left, asks the cache for missing rasters (showing another rendition
// meanwhile), moves dragged cards into the drag proxy so one transform carries the drag, fades new cards
// in on project load and lifts hovered ones. A pass with the inputs of the last one does nothing. Main
// thread only; coordinates are world units under the camera.
class CanvasCardsReconciler : public QObject {
 public:
  static constexpr double kEntryStagger = 0.012;
  static constexpr double kEntryMaxDelay = 0.18;
  static constexpr double kEntryDuration = 0.28;
  static constexpr double kHoverLiftDuration = 0.22;

  struct Policies {
    std::function<CanvasCardFidelity(const CanvasCard&)> fidelity;
    std::function<CardSnapshotMediaQuality(const CanvasCard&)> mediaQuality;
    // By default true only for a project load on a machine whose performance budget is unconstrained.
    std::function<bool(CanvasCardEntryAnimation)> entryAnimationIsEnabled;
    std::function<void(Layer&, int index)> entryAnimationApplier;
    std::function<void()> snapshotReadyHandler;
    // Cards drawn grey and faint (those an input pick cannot take); none by default.
    std::function<bool(const CanvasCard&)> isDimmed;
  };

  // The default entry policy on `hardware`: a project load on a machine whose performance budget is unconstrained.
  static bool isEntryAnimationEnabled(CanvasCardEntryAnimation animation, const HardwareProfile& hardware);

  CanvasCardsReconciler(std::shared_ptr<Layer> cardsLayer, std::shared_ptr<Layer> dragProxyLayer,
                        CardSnapshotCache& snapshotCache, CardLayerPool& layerPool, Policies policies);
  ~CanvasCardsReconciler() override;

  void reconcile(const QList<CanvasCard>& cards, const QSet<QUuid>& draggingIDs,
                 const CardSnapshotRenderContext& renderContext, const std::optional<QUuid>& hoveredHostID,
                 const QHash<QUuid, double>& visualScales, CanvasCardEntryAnimation entryAnimation,
                 std::optional<qint64> cardsVersion, const QSizeF& dragOffset);

  // The staggered fade and rise of a new layer; the n-th card of a pass waits n × 12 ms, at most 0.18 s.
  static void applyEntryAnimation(Layer& layer, int index);
  static double entryDelay(int index);
  // Scales the layer to `scale` from wherever a running lift has got to.
  static void applyVisualScale(Layer& layer, double scale);

  // The next pass asks for every card's raster again; the layers keep showing the old ones until then.
  void forgetSnapshots();
  // The same for the cards given alone: their layers keep their pictures until new ones come.
  void forgetSnapshots(const QSet<QUuid>& cardIDs);

  const QHash<QUuid, std::shared_ptr<Layer>>& mounted() const { return m_mounted; }
  const QHash<QUuid, CanvasCardSnapshotStamp>& mountedStamps() const { return m_mountedStamps; }
  std::size_t lastInputHash() const { return m_lastInputHash; }

 private:
  struct ContentEntry {
    ContentHash content;
    std::size_t hashValue = 0;
  };
  ContentEntry contentHashEntry(const CanvasCard& card, std::optional<qint64> version);
  void requestRender(const CanvasCard& card, CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality,
                     const CardSnapshotRenderContext& context, const CanvasCardSnapshotStamp& stamp, bool mounting);
  void applySnapshot(const QImage& image, const QUuid& cardID, const CanvasCardSnapshotStamp& stamp);

  std::shared_ptr<Layer> m_cardsLayer;
  std::shared_ptr<Layer> m_dragProxyLayer;
  CardSnapshotCache& m_snapshotCache;
  CardLayerPool& m_layerPool;
  Policies m_policies;
  QHash<QUuid, std::shared_ptr<Layer>> m_mounted;
  QHash<QUuid, CanvasCardSnapshotStamp> m_mountedStamps;
  std::size_t m_lastInputHash = 0;
  QHash<QUuid, ContentEntry> m_contentHashMemo;
  std::optional<qint64> m_contentHashMemoVersion;
};

}  // namespace vorn
