/*
 * Runs a bitmap through the enabled still modifiers and keeps the results in a bounded cache
 * shared by all threads. Both entry points filter the modifiers first, then look up a key made of
 * the card, its content fingerprint and the source size. A miss is rendered with the lock
 * released, and the lock is taken again only to store the result. Recency comes from a counter
 * that rises with each hit and each insert.
 */
#include "render/export/ModifierPreviewPipeline.h"

#include "platform/ProcessKeeps.h"
#include "platform/image/ImageContext.h"
#include "render/kernels/VideoModifierKernelRegistry.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vorn {

namespace {

struct Entry {
  QImage value;
  std::uint64_t clock = 0;
};

struct PreviewCache {
  std::mutex lock;
  QHash<ModifierPreviewPipeline::Key, Entry> store;
  std::uint64_t clock = 0;

  // The caller holds `lock`. A hit takes the next clock value, which makes it the newest entry.
  std::optional<QImage> touch(const ModifierPreviewPipeline::Key& key) {
    auto it = store.find(key);
    if (it == store.end()) return std::nullopt;
    it->clock = ++clock;
    return it->value;
  }

  // The caller holds `lock`. Clock values are unique, so the sort has no ties: with a 65th entry
  // the excess is 1 and the entry with the lowest clock goes.
  void insert(const QImage& image, const ModifierPreviewPipeline::Key& key) {
    store.insert(key, {image, ++clock});
    if (store.size() <= ModifierPreviewPipeline::kCapacity) return;
    std::vector<std::pair<std::uint64_t, ModifierPreviewPipeline::Key>> byClock;
    for (auto it = store.cbegin(); it != store.cend(); ++it) byClock.emplace_back(it->clock, it.key());
    std::sort(byClock.begin(), byClock.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t excess = byClock.size() - ModifierPreviewPipeline::kCapacity;
    for (std::size_t i = 0; i < excess; ++i) store.remove(byClock[i].second);
  }
};

PreviewCache& cache() {
  static PreviewCache instance;
  // The callback takes the lock itself and empties the store; the clock runs on, so later entries
  // still rank in order.
  static const processkeeps::Registration forgettable([] {
    std::lock_guard lock(instance.lock);
    instance.store.clear();
  });
  return instance;
}

const ImageContext& previewContext() {
  // Made once for the process, whose work's end joins its workers.
  static const ImageContext* const context = new ImageContext;
  return *context;
}

QList<Modifier> filtered(const QList<Modifier>& modifiers, const QSet<QString>& kinds) {
  QList<Modifier> kept;
  for (const Modifier& modifier : modifiers) {
    if (modifier.isEnabled && kinds.contains(modifier.kindID)) kept.append(modifier);
  }
  return kept;
}

}  // namespace

// Covers the same four fields that equality compares; a field added to the key belongs here too.
std::size_t qHash(const ModifierPreviewPipeline::Key& key, std::size_t seed) {
  return qHashMulti(seed, key.cardID, key.content, key.sourceWidth, key.sourceHeight);
}

QList<Modifier> ModifierPreviewPipeline::previewableModifiers(const QList<Modifier>& modifiers) {
  return filtered(modifiers, VideoModifierKernelRegistry::stillKindIDs());
}

QList<Modifier> ModifierPreviewPipeline::playbackModifiers(const QList<Modifier>& modifiers) {
  return filtered(modifiers, VideoModifierKernelRegistry::livePlaybackKindIDs());
}

std::optional<QImage> ModifierPreviewPipeline::cachedPreview(const QImage& source, const QList<Modifier>& modifiers,
                                                             const QUuid& cardID, std::uint64_t content) {
  if (previewableModifiers(modifiers).isEmpty()) return std::nullopt;
  const Key key{cardID, content, source.width(), source.height()};
  std::lock_guard lock(cache().lock);
  return cache().touch(key);
}

QImage ModifierPreviewPipeline::render(const QImage& source, const QList<Modifier>& modifiers, const QUuid& cardID,
                                       std::uint64_t content) {
  const QList<Modifier> kept = previewableModifiers(modifiers);
  if (kept.isEmpty()) return source;
  const Key key{cardID, content, source.width(), source.height()};
  {
    std::lock_guard lock(cache().lock);
    if (auto hit = cache().touch(key)) return *hit;
  }
  const Image input = Image::fromQImage(source);
  const ImageRect extent = input.extent();
  VideoModifierKernelContext context;
  context.image = input;
  context.time = MediaTime::zero();
  context.renderSize = QSizeF(extent.width, extent.height);
  // Each kernel reads the image the one before it left in the context, so list order shapes the
  // result.
  for (const Modifier& modifier : kept) context.image = VideoModifierKernelRegistry::apply(modifier, context);
  QImage preview = extent.isEmpty() ? QImage() : previewContext().createQImage(context.image.cropped(extent), extent);
  if (preview.isNull()) preview = source;
  // Two threads that miss on the same key may both render it; the later insert replaces the
  // earlier one.
  std::lock_guard lock(cache().lock);
  cache().insert(preview, key);
  return preview;
}

}  // namespace vorn
