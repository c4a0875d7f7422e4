/*
 * Keeps rendered preview frames in memory within a byte limit and evicts those farthest from the
 * playhead first. insert() adds a frame and trims at once, while beginGeneration() empties the
 * cache and returns the number by which insert() recognises frames of an older generation.
 * m_totalBytes must equal the sum of the entries' costs at every unlock, as trimming relies on it.
 * The register and unregister hooks run outside the lock, the budget hook inside it.
 */
#include "render/frame/PreviewFrameCache.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The smallest double too large for std::int64_t. The largest std::int64_t rounds up to it as a
// double, so limits are tested with >=.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

PreviewFrameCache::PreviewFrameCache(const QSizeF& baseRenderSize, BudgetHooks hooks)
    : m_hooks(std::move(hooks)), m_baseRenderSize(baseRenderSize) {}

// Estimated at four bytes a pixel, not measured from the image: 960 by 540 costs 2,073,600. A size
// that gives no usable number costs 1, so the cast stays defined and no entry is free.
std::int64_t PreviewFrameCache::costOf(PreviewQuality quality) const {
  const QSizeF size = renderSizeAt(m_baseRenderSize, quality);
  const double cost = size.width() * size.height() * 4;
  if (!std::isfinite(cost) || cost < 1 || cost >= kTwoTo63) return 1;
  return std::int64_t(cost);
}

std::int64_t PreviewFrameCache::byteLimitLocked() const {
  // The override is taken as it is, even below the minimum that applies to the hook's budget.
  if (m_costLimitOverride) return *m_costLimitOverride;
  if (!m_hooks.sliceBudgetBytes) return kMinimumLimitBytes;
  return std::max<std::int64_t>(m_hooks.sliceBudgetBytes(), kMinimumLimitBytes);
}

std::int64_t PreviewFrameCache::byteLimit() const {
  std::lock_guard lock(m_mutex);
  return byteLimitLocked();
}

std::int64_t PreviewFrameCache::insert(const Image& image, const RenderFrameKey& key,
                                       std::optional<std::uint64_t> generation) {
  bool registerNow = false;
  std::int64_t count = 0;
  {
    std::lock_guard lock(m_mutex);
    // A frame rendered for an earlier generation arrives too late and is dropped; without a
    // generation the check is skipped.
    if (generation && *generation != m_currentGeneration) return m_entries.size();
    // The flag is set under the lock, so of several threads inserting first only one calls the
    // hook.
    if (!m_isTornDown && !m_registered) registerNow = m_registered = true;
    const std::int64_t cost = costOf(key.quality);
    // Replacing an entry must first take off its old cost, or the total would count the key twice.
    if (const auto old = m_entries.constFind(key); old != m_entries.constEnd()) m_totalBytes -= old->costBytes;
    m_entries.insert(key, Entry{image, cost});
    m_totalBytes += cost;
    // The new frame can itself be evicted here if it lies farthest from the playhead, so the count
    // is taken afterwards.
    trimLocked(1.0);
    count = m_entries.size();
  }
  if (registerNow && m_hooks.registerCache) m_hooks.registerCache(*this);
  return count;
}

std::optional<Image> PreviewFrameCache::image(const RenderFrameKey& key) const {
  std::lock_guard lock(m_mutex);
  const auto entry = m_entries.constFind(key);
  if (entry == m_entries.constEnd()) return std::nullopt;
  return entry->image;
}

bool PreviewFrameCache::contains(const RenderFrameKey& key) const {
  std::lock_guard lock(m_mutex);
  return m_entries.contains(key);
}

std::uint64_t PreviewFrameCache::beginGeneration() {
  std::lock_guard lock(m_mutex);
  ++m_currentGeneration;
  m_entries.clear();
  m_totalBytes = 0;
  return m_currentGeneration;
}

void PreviewFrameCache::setBaseRenderSize(const QSizeF& size) {
  const auto valid = [](double side) { return std::isfinite(side) && side > 0; };
  if (!valid(size.width()) || !valid(size.height())) return;
  std::lock_guard lock(m_mutex);
  if (size.width() == m_baseRenderSize.width() && size.height() == m_baseRenderSize.height()) return;
  m_baseRenderSize = size;
  // Costs depend on the base size, so each one and the total are computed again before trimming.
  // The images stay.
  m_totalBytes = 0;
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    it->costBytes = costOf(it.key().quality);
    m_totalBytes += it->costBytes;
  }
  trimLocked(1.0);
}

void PreviewFrameCache::setPlayheadFrame(std::int64_t frame) {
  std::lock_guard lock(m_mutex);
  m_playheadFrame = frame;
}

std::int64_t PreviewFrameCache::playheadFrame() const {
  std::lock_guard lock(m_mutex);
  return m_playheadFrame;
}

void PreviewFrameCache::trimToBudget(double fraction) {
  std::lock_guard lock(m_mutex);
  trimLocked(fraction);
}

// Needs the lock held. Fractions above 1 mean the full limit, and negative ones or NaN a target of
// 0. Frames at the playhead are never candidates, so the total can stay above the target. With the
// playhead at 10, frames 4, 10 and 13 of 2,000,000 bytes each and a target of 4,000,000, only
// frame 4 goes.
void PreviewFrameCache::trimLocked(double fraction) {
  const double limit = double(byteLimitLocked());
  double target = 0;
  if (fraction > 1)
    target = limit;
  else if (fraction >= 0)
    target = fraction * limit;
  // Such a target cannot be cast to std::int64_t, and no total can exceed it, so there is nothing
  // to evict.
  if (target >= kTwoTo63) return;
  const std::int64_t targetBytes = std::max<std::int64_t>(std::int64_t(target), 0);
  if (m_totalBytes <= targetBytes) return;
  QList<RenderFrameKey> candidates;
  for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
    if (it.key().frameIndex != m_playheadFrame) candidates.append(it.key());
  }
  const auto distance = [this](const RenderFrameKey& key) {
    const std::int64_t d = key.frameIndex - m_playheadFrame;
    return d < 0 ? -d : d;
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const RenderFrameKey& a, const RenderFrameKey& b) { return distance(a) > distance(b); });
  for (const RenderFrameKey& key : candidates) {
    if (m_totalBytes <= targetBytes) break;
    m_totalBytes -= m_entries.value(key).costBytes;
    m_entries.remove(key);
  }
}

// Evicts nothing by itself; the new limit takes effect at the next trim.
void PreviewFrameCache::setCostLimitOverride(std::optional<std::int64_t> bytes) {
  std::lock_guard lock(m_mutex);
  m_costLimitOverride = bytes;
}

std::int64_t PreviewFrameCache::currentBytes() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytes;
}

void PreviewFrameCache::trim(double toFraction) {
  std::lock_guard lock(m_mutex);
  // Zero or less clears everything, the playhead's frame included, which trimToBudget(0) would
  // keep.
  if (toFraction <= 0) {
    m_entries.clear();
    m_totalBytes = 0;
    return;
  }
  trimLocked(toFraction);
}

void PreviewFrameCache::tearDown() {
  bool unregisterNow = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_isTornDown) return;
    m_isTornDown = true;
    // Read under the lock and acted on after it, so the hook is called at most once and only if
    // the cache was registered.
    unregisterNow = m_registered;
    m_entries.clear();
    m_totalBytes = 0;
  }
  if (unregisterNow && m_hooks.unregisterCache) m_hooks.unregisterCache(*this);
}

bool PreviewFrameCache::isTornDown() const {
  std::lock_guard lock(m_mutex);
  return m_isTornDown;
}

std::int64_t PreviewFrameCache::count() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

}  // namespace vorn
