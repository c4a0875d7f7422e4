#pragma once

#include "canvas/layers/CardSnapshotRendering.h"
#include "editor/CanvasCardFidelity.h"
#include "editor/ContentHash.h"
#include "model/CanvasCard.h"
#include "model/WorldGeometry.h"
#include "platform/VornCache.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace vorn {

// The rasters of the card faces the layer canvas shows: one per card, fidelity and media quality,
// checked on every lookup against the card's current content and size, with another rendition of the
// same card offered while the wanted one renders. Renders wait while the canvas pans, zooms, is dragged,
// resized or drawn on. Memory stays within 256 entries and a fifth of the machine's cache budget. One
// per renderer; main thread only.
class CardSnapshotCache : public QObject, public VornCache {
 public:
  struct Key {
    QUuid cardID;
    CanvasCardFidelity fidelity = CanvasCardFidelity::standard;
    CardSnapshotMediaQuality mediaQuality = CardSnapshotMediaQuality::standard;
    friend bool operator==(const Key&, const Key&) = default;
  };

  // What a raster was rendered from; a card whose content or size changed has a new identity.
  struct Identity {
    ContentHash content;
    WorldSize worldSize;
    explicit Identity(const CanvasCard& card) : content(card), worldSize(card.worldSize) {}
    friend bool operator==(const Identity& a, const Identity& b) {
      return a.content == b.content && a.worldSize.width == b.worldSize.width &&
             a.worldSize.height == b.worldSize.height;
    }
  };

  struct Entry {
    Identity identity;
    QImage image;
    std::optional<CardSnapshotMedia> media;
    std::int64_t bytes = 0;
    std::uint64_t lastAccess = 0;
  };

  using Rendered = std::function<void(const QImage&)>;
  using MediaLoader =
      std::function<void(const CanvasCard&, CanvasCardFidelity, CardSnapshotMediaQuality,
                         const CardSnapshotRenderContext&, QObject* replyContext, CardSnapshotRendering::MediaReply)>;
  using FaceRenderer = std::function<QImage(const CanvasCard&, CanvasCardFidelity, const CardSnapshotRenderContext&,
                                            const std::optional<CardSnapshotMedia>&)>;

  static constexpr const char* kCacheName = "CardSnapshotCache";
  static constexpr double kBudgetWeight = 4.0;
  static constexpr int kCapacity = 256;
  static constexpr std::int64_t kMinimumBudgetBytes = 16LL * 1024 * 1024;
  // How long one turn of renders runs before the event loop gets its turn.
  static constexpr std::int64_t kRenderTurnMilliseconds = 12;

  CardSnapshotCache();
  ~CardSnapshotCache() override;

  // The other renditions to show while (fidelity, quality) renders, best first; a full-quality
  // rendition never stands in for a standard one.
  static QList<std::pair<CanvasCardFidelity, CardSnapshotMediaQuality>> fallbackKeys(CanvasCardFidelity fidelity,
                                                                                     CardSnapshotMediaQuality quality);
  // A fifth of the machine's total cache budget, never under 16 MiB.
  static std::int64_t byteBudgetFor(std::int64_t totalCacheBudgetBytes);

  // ---- Lookups: a fresh entry is touched, a stale one removed ----
  std::optional<QImage> cachedImage(const CanvasCard& card, CanvasCardFidelity fidelity,
                                    CardSnapshotMediaQuality quality);
  std::optional<QImage> fallbackImage(const CanvasCard& card, CanvasCardFidelity fidelity,
                                      CardSnapshotMediaQuality quality);
  std::optional<CardSnapshotMedia> cachedMedia(const CanvasCard& card, CanvasCardFidelity fidelity,
                                               CardSnapshotMediaQuality quality);
  std::optional<CardSnapshotMedia> snapshotMedia(const CanvasCard& card, CanvasCardFidelity fidelity,
                                                 CardSnapshotMediaQuality quality);

  // Schedules at most one render per key; `onRendered` runs once on the main thread after the image is
  // stored, and not at all when the request merges into a pending one or the card goes away.
  void requestRender(const CanvasCard& card, CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality,
                     const CardSnapshotRenderContext& context, Rendered onRendered);

  // ---- Seams for tests and the application ----
  void setByteBudgetProvider(std::function<std::int64_t()> provider);
  void setRenderDeferralDelay(std::chrono::milliseconds delay) { m_deferralDelay = delay; }
  // The clock a turn of renders is measured by, in milliseconds; tests give their own.
  void setRenderTurnClock(std::function<std::int64_t()> clock) { m_turnClock = std::move(clock); }
  void setMediaLoader(MediaLoader loader);
  void setModifierPreviewRenderer(CardSnapshotRendering::ModifierPreviewRenderer renderer);
  void setFaceRenderer(FaceRenderer renderer);

  std::int64_t byteBudget() const;
  void evictToBudget();
  // Empties the store and the pending set and leaves the budget coordinator's registry.
  void purge();
  // Forgets every raster, stored or still rendering, so each card renders afresh when next asked for: the
  // renderer's media sources changed. A render already under way finishes without storing its result.
  void discardAll();
  // The same for the cards given alone: a file they show changed on disk.
  void discardCards(const QSet<QUuid>& cardIDs);

  // ---- The cache contract ----
  QString cacheName() const override { return QString::fromLatin1(kCacheName); }
  double budgetWeight() const override { return kBudgetWeight; }
  std::int64_t currentBytes() const override { return m_totalBytes; }
  void applyBudget(std::int64_t offeredBytes) override;
  // Zero or less empties the store (pending renders stay pending); above zero evicts to the budget.
  void trim(double toFraction) override;
  void tearDown() override { purge(); }

  std::int64_t totalBytes() const { return m_totalBytes; }
  qsizetype count() const { return m_store.size(); }
  std::uint64_t accessClock() const { return m_accessClock; }
  bool isPending(const Key& key) const { return m_pendingRenders.contains(key); }
  qsizetype pendingCount() const { return m_pendingRenders.size(); }
  const Entry* entry(const Key& key) const;

  static bool isCanvasBusy(CanvasState& state);

 private:
  struct Request {
    Key key;
    CardSnapshotRenderContext context;
    Rendered onRendered;
    // The discardAll() count when the request was made; a request from before the last one is dropped.
    std::uint64_t epoch = 0;
    // The same for discardCards() of its card.
    std::uint64_t cardEpoch = 0;
  };
  // Whether the request was made after the last discard of everything and of its card.
  bool isCurrent(const Request& request) const;

  std::optional<QImage> touchIfFresh(const Key& key, const CanvasCard& card, bool wantMedia,
                                     std::optional<CardSnapshotMedia>* media);
  void removeEntry(QHash<Key, Entry>::iterator it);
  void requestLater(const CanvasCard& card, Request request);
  void startRequest(const CanvasCard& card, Request request);
  void runRenderTurn();
  void performRender(Request request);
  void afterMedia(Request request, const CanvasCard& start, std::optional<CardSnapshotMedia> media);
  void afterPreview(Request request, const CanvasCard& start, std::optional<CardSnapshotMedia> media);
  void store(const Key& key, const CanvasCard& card, const QImage& image, std::optional<CardSnapshotMedia> media);

  QHash<Key, Entry> m_store;
  QSet<Key> m_pendingRenders;
  // Renders asked for and not yet started, in the order asked. They start a turn at a time, so that input, timers and
  // painting come in between the turns of a canvas that asks for thousands at once.
  std::deque<Request> m_renderQueue;
  bool m_renderTurnPosted = false;
  std::function<std::int64_t()> m_turnClock;
  std::uint64_t m_accessClock = 0;
  std::uint64_t m_epoch = 0;
  // The discardCards() count of each card it discarded.
  QHash<QUuid, std::uint64_t> m_cardEpochs;
  std::int64_t m_totalBytes = 0;
  std::chrono::milliseconds m_deferralDelay{50};
  std::function<std::int64_t()> m_byteBudgetProvider;
  MediaLoader m_mediaLoader;
  CardSnapshotRendering::ModifierPreviewRenderer m_previewRenderer;
  FaceRenderer m_faceRenderer;
};

std::size_t qHash(const CardSnapshotCache::Key& key, std::size_t seed = 0);

}  // namespace vorn
