/*
 * Keeps rendered card faces in a hash and produces the ones that are absent through a queue worked
 * off in short timer turns. A request passes from the queue to the media loader, then to the
 * modifier preview, then to the face renderer, and its image is stored before the requester hears
 * of it. Since the card or canvas can change between these steps, each step checks again that the
 * request is current and the canvas idle; a busy canvas sends the request back to the start after
 * a delay. Discards raise counters that outdate requests already under way. A shared access clock
 * orders entries for eviction.
 */
#include "canvas/layers/CardSnapshotCache.h"

#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "media/HardwareProfile.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

// Indexed by the integer value of the fidelity, so the rows must stay in the order standard, high,
// full, matching the enumerators.
CanvasCardFidelity const kFallbackOrder[3][2] = {
    {CanvasCardFidelity::high, CanvasCardFidelity::full},      // standard
    {CanvasCardFidelity::standard, CanvasCardFidelity::full},  // high
    {CanvasCardFidelity::high, CanvasCardFidelity::standard},  // full
};

std::int64_t machineSnapshotBudget() {
  return CardSnapshotCache::byteBudgetFor(HardwareProfile::shared().totalCacheBudgetBytes());
}

}  // namespace

// Hashes the same three fields that Key's equality compares, so equal keys land in the same
// bucket.
std::size_t qHash(const CardSnapshotCache::Key& key, std::size_t seed) {
  return qHashMulti(seed, key.cardID, static_cast<int>(key.fidelity), static_cast<int>(key.mediaQuality));
}

// The budget is held as a function and asked for at every use, not fixed at construction.
CardSnapshotCache::CardSnapshotCache()
    : m_byteBudgetProvider(machineSnapshotBudget),
      m_mediaLoader(&CardSnapshotRendering::loadMedia),
      m_previewRenderer(CardSnapshotRendering::defaultModifierPreviewRenderer()),
      m_faceRenderer(&CardSnapshotRendering::renderImage) {}

CardSnapshotCache::~CardSnapshotCache() = default;

QList<std::pair<CanvasCardFidelity, CardSnapshotMediaQuality>> CardSnapshotCache::fallbackKeys(
    CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality) {
  // For standard fidelity at full quality the result is high/full, full/full, standard/standard,
  // high/standard, full/standard. At standard quality only the first two fidelities are offered,
  // both at standard quality.
  const auto& order = kFallbackOrder[static_cast<int>(fidelity)];
  QList<std::pair<CanvasCardFidelity, CardSnapshotMediaQuality>> keys;
  for (const CanvasCardFidelity other : order) keys.append({other, quality});
  if (quality == CardSnapshotMediaQuality::full) {
    keys.append({fidelity, CardSnapshotMediaQuality::standard});
    for (const CanvasCardFidelity other : order) keys.append({other, CardSnapshotMediaQuality::standard});
  }
  return keys;
}

std::int64_t CardSnapshotCache::byteBudgetFor(std::int64_t totalCacheBudgetBytes) {
  // A total of 1000 MiB gives 200 MiB. A total of 50 MiB would give 10 MiB, so the 16 MiB minimum
  // applies; it does so for totals below 80 MiB.
  const double share = std::floor(static_cast<double>(totalCacheBudgetBytes) * 4.0 / 20.0);
  return std::max(kMinimumBudgetBytes, static_cast<std::int64_t>(share));
}

std::int64_t CardSnapshotCache::byteBudget() const { return m_byteBudgetProvider(); }

void CardSnapshotCache::setByteBudgetProvider(std::function<std::int64_t()> provider) {
  // An empty function restores the default, since byteBudget() calls the provider without testing
  // it. A lower budget evicts nothing until the next store, trim or applyBudget.
  m_byteBudgetProvider = provider ? std::move(provider) : std::function<std::int64_t()>(machineSnapshotBudget);
}

void CardSnapshotCache::setMediaLoader(MediaLoader loader) {
  m_mediaLoader = loader ? std::move(loader) : MediaLoader(&CardSnapshotRendering::loadMedia);
}

void CardSnapshotCache::setModifierPreviewRenderer(CardSnapshotRendering::ModifierPreviewRenderer renderer) {
  // Unlike the other setters, this one keeps an empty function: applyModifierPreview then passes
  // the media on without a preview.
  m_previewRenderer = std::move(renderer);
}

void CardSnapshotCache::setFaceRenderer(FaceRenderer renderer) {
  m_faceRenderer = renderer ? std::move(renderer) : FaceRenderer(&CardSnapshotRendering::renderImage);
}

// Neither checks freshness nor counts as an access. The pointer holds only until the store next
// changes.
const CardSnapshotCache::Entry* CardSnapshotCache::entry(const Key& key) const {
  const auto found = m_store.constFind(key);
  return found == m_store.constEnd() ? nullptr : &*found;
}

void CardSnapshotCache::removeEntry(QHash<Key, Entry>::iterator it) {
  // The bytes must come off the total before the erase, which invalidates the iterator.
  m_totalBytes -= it->bytes;
  m_store.erase(it);
}

// The shared path of all the lookups. An entry whose identity differs from the card's is erased on
// the spot, so a raster of old content is never returned and its memory is freed early. A hit gets
// the next clock value, making it the last candidate for eviction.
std::optional<QImage> CardSnapshotCache::touchIfFresh(const Key& key, const CanvasCard& card, bool wantMedia,
                                                      std::optional<CardSnapshotMedia>* media) {
  const auto found = m_store.find(key);
  if (found == m_store.end()) return std::nullopt;
  if (!(found->identity == Identity(card))) {
    removeEntry(found);
    return std::nullopt;
  }
  found->lastAccess = ++m_accessClock;
  if (wantMedia && media) *media = found->media;
  return found->image;
}

std::optional<QImage> CardSnapshotCache::cachedImage(const CanvasCard& card, CanvasCardFidelity fidelity,
                                                     CardSnapshotMediaQuality quality) {
  assertMainThread();
  return touchIfFresh(Key{card.id, fidelity, quality}, card, false, nullptr);
}

std::optional<QImage> CardSnapshotCache::fallbackImage(const CanvasCard& card, CanvasCardFidelity fidelity,
                                                       CardSnapshotMediaQuality quality) {
  assertMainThread();
  for (const auto& [otherFidelity, otherQuality] : fallbackKeys(fidelity, quality)) {
    // Stale renditions met on the way are erased too, and the search stops at the first fresh one.
    if (auto image = touchIfFresh(Key{card.id, otherFidelity, otherQuality}, card, false, nullptr)) return image;
  }
  return std::nullopt;
}

std::optional<CardSnapshotMedia> CardSnapshotCache::cachedMedia(const CanvasCard& card, CanvasCardFidelity fidelity,
                                                                CardSnapshotMediaQuality quality) {
  assertMainThread();
  std::optional<CardSnapshotMedia> media;
  // The media stay empty when the entry is absent or stale, and also when a fresh entry was
  // rendered without media.
  touchIfFresh(Key{card.id, fidelity, quality}, card, true, &media);
  return media;
}

std::optional<CardSnapshotMedia> CardSnapshotCache::snapshotMedia(const CanvasCard& card, CanvasCardFidelity fidelity,
                                                                  CardSnapshotMediaQuality quality) {
  assertMainThread();
  if (auto media = cachedMedia(card, fidelity, quality)) return media;
  for (const auto& [otherFidelity, otherQuality] : fallbackKeys(fidelity, quality)) {
    std::optional<CardSnapshotMedia> media;
    touchIfFresh(Key{card.id, otherFidelity, otherQuality}, card, true, &media);
    // A fresh entry without media does not end the search; the next rendition is tried.
    if (media) return media;
  }
  return std::nullopt;
}

bool CardSnapshotCache::isCanvasBusy(CanvasState& state) {
  if (state.isPanning() || state.isZooming() || state.holdsCardRenders()) return true;
  // A state without an interaction store counts as having no drag or resize, and only the stroke
  // check remains.
  if (state.hasInteractionStore()) {
    const CanvasInteractionStore& store = state.interactionStore();
    if (!store.draggingCardIDs().isEmpty()) return true;
    const QSizeF delta = store.liveDragWorldDelta();
    if (delta.width() != 0 || delta.height() != 0) return true;
    if (store.resizingCardID()) return true;
  }
  return state.activeStrokeID().has_value();
}

void CardSnapshotCache::requestRender(const CanvasCard& card, CanvasCardFidelity fidelity,
                                      CardSnapshotMediaQuality quality, const CardSnapshotRenderContext& context,
                                      Rendered onRendered) {
  assertMainThread();
  // Both counters are captured now, so a discard at any later point makes the request outdated.
  startRequest(card, Request{Key{card.id, fidelity, quality}, context, std::move(onRendered), m_epoch,
                             m_cardEpochs.value(card.id)});
}

bool CardSnapshotCache::isCurrent(const Request& request) const {
  // A card that was never discarded reads as 0 here and at request time. After its first discard
  // the count is 1, and a request carrying 0 no longer matches.
  return request.epoch == m_epoch && request.cardEpoch == m_cardEpochs.value(request.key.cardID);
}

// Entry point for new and deferred requests alike. A request that is outdated, already answered by
// a fresh entry or already queued under the same key is dropped without calling its callback.
void CardSnapshotCache::startRequest(const CanvasCard& card, Request request) {
  if (!isCurrent(request)) return;
  if (cachedImage(card, request.key.fidelity, request.key.mediaQuality)) return;
  if (m_pendingRenders.contains(request.key)) return;
  m_pendingRenders.insert(request.key);
  m_renderQueue.push_back(std::move(request));
  // The flag allows one posted turn at a time; later requests just join the queue.
  if (std::exchange(m_renderTurnPosted, true)) return;
  // A zero timer lets the pass that asked finish before the renders start.
  QTimer::singleShot(0, this, [this] { runRenderTurn(); });
}

void CardSnapshotCache::runRenderTurn() {
  m_renderTurnPosted = false;
  const auto now = [this]() -> std::int64_t {
    if (m_turnClock) return m_turnClock();
    // A steady clock keeps changes to the system time from stretching or cutting a turn.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t started = now();
  // While the editor holds the renders (a save writes), the queue waits as it is, looked at again after the
  // deferral, rather than each request being put off on a timer of its own.
  if (!m_renderQueue.empty()) {
    // Only the front request's canvas is consulted. If that canvas is gone, the loop below runs
    // and performRender drops the request.
    CanvasState* state = m_renderQueue.front().context.canvasState.data();
    if (state && state->holdsCardRenders()) {
      m_renderTurnPosted = true;
      QTimer::singleShot(m_deferralDelay, this, [this] { runRenderTurn(); });
      return;
    }
  }
  // At least one render a turn; the turn ends once a frame's time has gone.
  while (!m_renderQueue.empty()) {
    Request request = std::move(m_renderQueue.front());
    m_renderQueue.pop_front();
    performRender(std::move(request));
    // With calls of 5 ms each, the turn ends after the third, at 15 ms, and the rest wait for the
    // next turn.
    if (now() - started >= kRenderTurnMilliseconds) break;
  }
  // A request started inside the loop may already have posted the next turn, so the flag is tested
  // again before posting one here.
  if (m_renderQueue.empty() || std::exchange(m_renderTurnPosted, true)) return;
  QTimer::singleShot(0, this, [this] { runRenderTurn(); });
}

void CardSnapshotCache::requestLater(const CanvasCard& card, Request request) {
  // The timer is bound to this object, so it does not fire once the cache is destroyed. The
  // request keeps its original counters, and a discard during the wait still drops it.
  QTimer::singleShot(m_deferralDelay, this,
                     [this, card, request = std::move(request)]() mutable { startRequest(card, std::move(request)); });
}

void CardSnapshotCache::performRender(Request request) {
  // An outdated request leaves before touching the pending set, where the same key may by now
  // belong to a newer request.
  if (!isCurrent(request)) return;
  // The key must go before any deferral: startRequest would otherwise take the returning request
  // for a duplicate and drop it.
  m_pendingRenders.remove(request.key);
  CanvasState* state = request.context.canvasState.data();
  if (!state) return;
  // The card is read afresh from the canvas state, since it may have changed or gone while the
  // request was queued.
  const std::optional<CanvasCard> start = state->card(request.key.cardID);
  if (!start) return;
  if (isCanvasBusy(*state)) {
    requestLater(*start, std::move(request));
    return;
  }
  const CanvasCard startCard = *start;
  // The continuation owns its copy of the request because the media may arrive after this call has
  // returned.
  const Request copy = request;
  m_mediaLoader(startCard, request.key.fidelity, request.key.mediaQuality, request.context, this,
                [this, copy, startCard](std::optional<CardSnapshotMedia> media) {
                  afterMedia(copy, startCard, std::move(media));
                });
}

void CardSnapshotCache::afterMedia(Request request, const CanvasCard& start, std::optional<CardSnapshotMedia> media) {
  CanvasState* state = request.context.canvasState.data();
  if (!state || !isCurrent(request)) return;
  // Media already loaded are let go on a deferral; the retry runs the whole path again, loading
  // included.
  if (isCanvasBusy(*state)) {
    requestLater(start, std::move(request));
    return;
  }
  CardSnapshotRendering::applyModifierPreview(std::move(media), start, m_previewRenderer, this,
                                              [this, request, start](std::optional<CardSnapshotMedia> withPreview) {
                                                afterPreview(request, start, std::move(withPreview));
                                              });
}

void CardSnapshotCache::afterPreview(Request request, const CanvasCard& start, std::optional<CardSnapshotMedia> media) {
  CanvasState* state = request.context.canvasState.data();
  if (!state || !isCurrent(request)) return;
  if (isCanvasBusy(*state)) {
    requestLater(start, std::move(request));
    return;
  }
  const std::optional<CanvasCard> current = state->card(request.key.cardID);
  if (!current) return;
  // The media were loaded for the starting card, so they are used only if content and size are
  // still the same.
  if (!(Identity(*current) == Identity(start))) {
    // The card changed while its media loaded: render what it shows now.
    requestLater(*current, std::move(request));
    return;
  }
  const QImage image = m_faceRenderer(*current, request.key.fidelity, request.context, media);
  if (image.isNull()) {
    qCCritical(logRendering, "CardSnapshotCache: ImageRenderer.cgImage returned nil for card %s (kind: %s)",
               qUtf8Printable(current->id.toString(QUuid::WithoutBraces).toUpper()),
               qUtf8Printable(toStoredText(current->kind)));
    // A failed render stores nothing, is not retried here and does not call the callback.
    return;
  }
  store(request.key, *current, image, std::move(media));
  // The callback gets the image itself, so it is served even if the store has just evicted an
  // entry larger than the whole budget.
  if (request.onRendered) request.onRendered(image);
}

void CardSnapshotCache::store(const Key& key, const CanvasCard& card, const QImage& image,
                              std::optional<CardSnapshotMedia> media) {
  // Removing the old entry first keeps its bytes from staying in the total when the key is
  // overwritten.
  if (const auto previous = m_store.find(key); previous != m_store.end()) removeEntry(previous);
  // A 400 × 300 raster at 4 bytes a pixel has lines of 1600 bytes and counts as 480,000. Only the
  // face image is counted.
  const std::int64_t bytes = static_cast<std::int64_t>(image.height()) * image.bytesPerLine();
  m_store.insert(key, Entry{Identity(card), image, std::move(media), bytes, ++m_accessClock});
  m_totalBytes += bytes;
  evictToBudget();
}

void CardSnapshotCache::evictToBudget() {
  const std::int64_t budget = byteBudget();
  if (m_store.size() <= kCapacity && m_totalBytes <= budget) return;
  // Eviction works from a sorted copy of the keys, so erasing does not disturb the iteration.
  // Access values are unique, as each touch or insert advances the clock. With 258 entries inside
  // the byte budget, the two least recently used go.
  std::vector<std::pair<std::uint64_t, Key>> order;
  order.reserve(static_cast<std::size_t>(m_store.size()));
  for (auto it = m_store.cbegin(); it != m_store.cend(); ++it) order.emplace_back(it->lastAccess, it.key());
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [access, key] : order) {
    if (m_store.size() <= kCapacity && m_totalBytes <= budget) break;
    removeEntry(m_store.find(key));
  }
}

// The offered amount is not used; the cache measures itself against its own provider's budget.
void CardSnapshotCache::applyBudget(std::int64_t) {
  assertMainThread();
  evictToBudget();
}

void CardSnapshotCache::trim(double toFraction) {
  assertMainThread();
  if (toFraction <= 0) {
    m_store.clear();
    m_totalBytes = 0;
    return;
  }
  evictToBudget();
}

void CardSnapshotCache::discardAll() {
  assertMainThread();
  // Requests still queued or loading are not removed but fail isCurrent when their next step
  // comes. Clearing the pending set lets the same keys be requested again at once.
  ++m_epoch;
  m_store.clear();
  m_pendingRenders.clear();
  m_totalBytes = 0;
}

void CardSnapshotCache::discardCards(const QSet<QUuid>& cardIDs) {
  assertMainThread();
  if (cardIDs.isEmpty()) return;
  // A card without a count yet is inserted at 0 and raised to 1.
  for (const QUuid& id : cardIDs) ++m_cardEpochs[id];
  for (auto it = m_store.begin(); it != m_store.end();) {
    if (cardIDs.contains(it.key().cardID)) {
      m_totalBytes -= it->bytes;
      it = m_store.erase(it);
    } else {
      ++it;
    }
  }
  m_pendingRenders.removeIf([&](const Key& key) { return cardIDs.contains(key.cardID); });
}

void CardSnapshotCache::purge() {
  assertMainThread();
  m_store.clear();
  m_pendingRenders.clear();
  m_totalBytes = 0;
  leaveRegistry();
}

}  // namespace vorn
