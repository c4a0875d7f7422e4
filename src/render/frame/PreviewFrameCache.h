#pragma once

#include "platform/VornCache.h"
#include "platform/image/Image.h"
#include "render/frame/RenderFrameKey.h"

#include <QHash>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The rendered preview frames of one open editor, kept in memory while the render plan stands. Its
// size is an estimate from the render size and tier (four bytes a pixel), held within the preview
// frames' share of the machine's cache budget; it evicts the frames farthest from the playhead first
// and never a frame at the playhead. The frame server looks frames up and inserts them and starts a
// generation at every plan swap; the preview frame service reports the playhead.
//
// It takes part in the application's cache budget through the hooks given at creation: its slice of
// the machine's cache budget (read at every use, so a strained machine shrinks the limit) and
// registration with the budget coordinator, made on the first accepted insert and undone at teardown.
// Thread-safe.
class PreviewFrameCache : public VornCache, public std::enable_shared_from_this<PreviewFrameCache> {
 public:
  static constexpr std::int64_t kMinimumLimitBytes = 16 * 1024 * 1024;
  static constexpr double kBudgetWeight = 6.0;

  struct BudgetHooks {
    // The preview frames' slice of the machine's cache budget; absent leaves the limit at
    // kMinimumLimitBytes.
    std::function<std::int64_t()> sliceBudgetBytes;
    std::function<void(PreviewFrameCache&)> registerCache;
    std::function<void(PreviewFrameCache&)> unregisterCache;
  };

  explicit PreviewFrameCache(const QSizeF& baseRenderSize, BudgetHooks hooks = {});

  PreviewFrameCache(const PreviewFrameCache&) = delete;
  PreviewFrameCache& operator=(const PreviewFrameCache&) = delete;

  // Stores the frame unless `generation` is given and is not the current one (a frame of a replaced
  // plan); then trims to the limit. Returns the number of frames held.
  std::int64_t insert(const Image& image, const RenderFrameKey& key, std::optional<std::uint64_t> generation);
  std::optional<Image> image(const RenderFrameKey& key) const;
  bool contains(const RenderFrameKey& key) const;
  // Drops every frame and returns the new generation (wrapping).
  std::uint64_t beginGeneration();
  // Ignored for a side that is not a positive finite number, or the current size; otherwise every
  // cost is recomputed and the cache trimmed.
  void setBaseRenderSize(const QSizeF& size);
  void setPlayheadFrame(std::int64_t frame);
  std::int64_t playheadFrame() const;
  // Evicts down to `fraction` of the limit, farthest from the playhead first, keeping the playhead's
  // frames.
  void trimToBudget(double fraction);
  // For tests and callers that size the cache themselves.
  void setCostLimitOverride(std::optional<std::int64_t> bytes);
  std::int64_t byteLimit() const;

  // What the cache budget coordinator asks of every cache.
  QString cacheName() const override { return QStringLiteral("PreviewFrameCache"); }
  double budgetWeight() const override { return kBudgetWeight; }
  std::int64_t currentBytes() const override;
  // The offered share is not used: the cache evicts down to its own slice.
  void applyBudget(std::int64_t) override { trimToBudget(1.0); }
  // f <= 0 empties the cache, the playhead's frames too.
  void trim(double toFraction) override;
  // Runs once; later calls return at once.
  void tearDown() override;
  bool isTornDown() const;

  std::int64_t count() const;

 private:
  struct Entry {
    Image image;
    std::int64_t costBytes = 0;
  };

  std::int64_t costOf(PreviewQuality quality) const;  // under m_mutex
  std::int64_t byteLimitLocked() const;               // under m_mutex
  void trimLocked(double fraction);                   // under m_mutex

  const BudgetHooks m_hooks;
  mutable std::mutex m_mutex;
  QHash<RenderFrameKey, Entry> m_entries;
  std::int64_t m_totalBytes = 0;
  std::int64_t m_playheadFrame = 0;
  std::uint64_t m_currentGeneration = 0;
  std::optional<std::int64_t> m_costLimitOverride;
  QSizeF m_baseRenderSize;
  bool m_registered = false;
  bool m_isTornDown = false;
};

}  // namespace vorn
