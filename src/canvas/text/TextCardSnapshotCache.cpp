/*
 * Answers a request for a card's picture by lowering the scale to the raster cap, building a key
 * from what the picture depends on and comparing it with the entry held under the card's id. On a
 * mismatch TextCardStaticContent draws a new picture, which replaces the old entry and sets off a
 * budget pass. The byte total must equal the sum over the stored entries, so code that adds or
 * removes an entry adjusts both. Hits and stores advance the access clock, whose order decides
 * what is evicted first.
 */
#include "canvas/text/TextCardSnapshotCache.h"

#include "canvas/text/TextCardStaticContent.h"
#include "media/HardwareProfile.h"
#include "platform/MainThread.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// The face spends 15 points on each side, and a 40-point header plus 15 above and below the text.
constexpr double kHorizontalChrome = 30;
constexpr double kVerticalChrome = 70;

// Maps NaN, infinities and negatives to zero, so a malformed card size ends as an empty box and
// not as a raster request.
double positivePart(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

std::int64_t machineBudget() {
  return HardwareProfile::shared().cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::textCardSnapshot);
}

}  // namespace

TextCardSnapshotCache& TextCardSnapshotCache::shared() {
  assertMainThread();
  static TextCardSnapshotCache cache;
  return cache;
}

TextCardSnapshotCache::TextCardSnapshotCache() : m_budgetProvider(machineBudget) {}

TextCardSnapshotCache::~TextCardSnapshotCache() = default;

QString TextCardSnapshotCache::displayText(const CanvasCard& card) {
  return card.metadata.scriptText.value_or(card.label);
}

TextStyleModifier::ResolvedStyle TextCardSnapshotCache::effectiveStyle(const CanvasCard& card) {
  return TextStyleModifier::resolvedStyle(card).value_or(TextStyleModifier::ResolvedStyle{});
}

// The chrome comes off in world units, before scaling: a 330 × 270 card at scale 2 gives 600 × 400
// pixels. A 100 × 60 card would be left with a height of -10, so both sides fall back to the whole
// card, 200 × 120.
QSizeF TextCardSnapshotCache::textBoxPixelSize(const CanvasCard& card, double renderScale) {
  double width = card.worldSize.width - kHorizontalChrome;
  double height = card.worldSize.height - kVerticalChrome;
  // A card resized smaller than its chrome still has text to show: the whole card holds it.
  if (!(width > 0 && height > 0)) {
    width = card.worldSize.width;
    height = card.worldSize.height;
  }
  return QSizeF(positivePart(renderScale * width), positivePart(renderScale * height));
}

// One division is enough because the box grows linearly with the scale. A 5030 × 1070 card at
// scale 2 has a 10000 × 2000 box, so the scale drops to 2 × 0.8192 = 1.6384 and the long side to
// 8192.
double TextCardSnapshotCache::cappedRenderScale(const CanvasCard& card, double renderScale) {
  const QSizeF pixels = textBoxPixelSize(card, renderScale);
  const double longest = std::max(pixels.width(), pixels.height());
  if (!(longest > kMaxRasterSide) || !std::isfinite(longest)) return renderScale;
  return renderScale * (kMaxRasterSide / longest);
}

std::optional<QImage> TextCardSnapshotCache::image(const CanvasCard& card, double requestedScale) {
  assertMainThread();
  // The layer stretches the picture to the card, so a huge card is drawn coarser instead of at a
  // scale whose raster would not fit in memory.
  const double renderScale = cappedRenderScale(card, requestedScale);
  const QString text = displayText(card);
  // The key takes the capped scale, the one the picture is really drawn at, and the hash of the
  // text in place of the text itself.
  const CacheKey key{qHash(text), card.worldSize.width, card.worldSize.height, renderScale, true, effectiveStyle(card)};
  // There is one slot per card, so asking for a card at two different scales in turn renders it
  // each time.
  const auto found = m_store.find(card.id);
  if (found != m_store.end() && found->key == key) {
    found->lastAccess = ++m_accessClock;
    return found->image;
  }
  const QImage rendered = render(card, text, renderScale);
  // An older picture of the card stays until replaced or evicted; its key no longer matches.
  if (rendered.isNull()) return std::nullopt;
  // The budget pass inside store may evict this very picture when it alone exceeds the budget; the
  // caller still gets it, as the local QImage holds its own reference to the pixels.
  store(rendered, card.id, key);
  return rendered;
}

// The box is computed from the same capped scale as the fonts, so text wraps in proportion to the
// card.
QImage TextCardSnapshotCache::render(const CanvasCard& card, const QString& text, double renderScale) {
  TextCardStaticContent content;
  content.text = text;
  content.textStyle = effectiveStyle(card);
  content.scale = renderScale;
  content.pixelSize = textBoxPixelSize(card, renderScale);
  return content.render();
}

void TextCardSnapshotCache::store(const QImage& image, const QUuid& cardID, const CacheKey& key) {
  // The replaced picture's bytes leave the total before the new ones are added, or each re-render
  // of a card would count twice.
  if (const auto previous = m_store.constFind(cardID); previous != m_store.constEnd()) {
    m_totalBytes -= previous->bytes;
    m_store.erase(previous);
  }
  // Widened to 64 bits before multiplying. At four bytes a pixel a 600 × 400 picture counts as
  // 960,000 bytes.
  const std::int64_t bytes = static_cast<std::int64_t>(image.height()) * image.bytesPerLine();
  m_store.insert(cardID, Entry{key, image, bytes, ++m_accessClock});
  m_totalBytes += bytes;
  enforceBudget();
}

// An empty function restores the machine's own budget. Nothing is evicted here; the new figure
// takes effect at the next store, applyBudget or trim.
void TextCardSnapshotCache::setBudgetProvider(std::function<std::int64_t()> provider) {
  assertMainThread();
  m_budgetProvider = provider ? std::move(provider) : std::function<std::int64_t()>(machineBudget);
}

std::int64_t TextCardSnapshotCache::budgetBytes() const { return m_budgetProvider(); }

void TextCardSnapshotCache::enforceBudget() {
  const std::int64_t budget = budgetBytes();
  if (m_totalBytes <= budget) return;
  // The ids are copied out and sorted first, because the loop below removes entries from the hash
  // it would otherwise be walking. With a budget of 100 and pictures of 40, 50 and 30 from oldest
  // to newest, dropping the first leaves 80 and the loop stops.
  std::vector<std::pair<QUuid, std::uint64_t>> byAge;
  byAge.reserve(static_cast<size_t>(m_store.size()));
  for (auto it = m_store.cbegin(); it != m_store.cend(); ++it) byAge.emplace_back(it.key(), it->lastAccess);
  std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [cardID, lastAccess] : byAge) {
    // The size has to be read before the removal: afterwards value would return a default entry of
    // 0 bytes and the total would stay too high.
    m_totalBytes -= m_store.value(cardID).bytes;
    m_store.remove(cardID);
    if (m_totalBytes <= budget) break;
  }
}

void TextCardSnapshotCache::applyBudget(std::int64_t) {
  assertMainThread();
  enforceBudget();
}

void TextCardSnapshotCache::trim(double fraction) {
  assertMainThread();
  if (fraction <= 0) {
    empty();
    return;
  }
  enforceBudget();
}

void TextCardSnapshotCache::tearDown() {
  assertMainThread();
  empty();
  leaveRegistry();
}

void TextCardSnapshotCache::empty() {
  // The access clock keeps running: it only ever orders entries.
  m_store.clear();
  // Cleared together with the store; a leftover total would make the next budget pass evict fresh
  // pictures.
  m_totalBytes = 0;
}

// Looking up an entry this way does not count as a use, so it does not delay eviction. The pointer
// refers into the hash and holds only until the store next changes; it is null for a card without
// a picture.
const TextCardSnapshotCache::Entry* TextCardSnapshotCache::entry(const QUuid& cardID) const {
  const auto found = m_store.constFind(cardID);
  return found == m_store.constEnd() ? nullptr : &*found;
}

}  // namespace vorn
