/*
 * Adapts the renderer, the memory cache and the disk cache to the interfaces the frame server
 * calls, so that the server need not know their concrete types. Each port forwards to the object
 * it wraps and keeps shared ownership of what it was given, so a port can outlive the code that
 * made it. Differences in argument order, naming and value types are settled here.
 */
#pragma once

#include "render/frame/DiskFrameCache.h"
#include "render/frame/FrameRenderer.h"
#include "render/frame/FrameServerPorts.h"
#include "render/frame/PreviewFrameCache.h"

#include <memory>

namespace vorn {

// The frame engine's own parts seen through the frame server's narrow interfaces.

class FrameRendererPort : public FrameServerRenderer {
 public:
  // `keepAlive` holds the renderer and what it works on (its probes and decoder) for as long as renders run.
  FrameRendererPort(FrameRenderer& renderer, std::shared_ptr<void> keepAlive)
      : m_renderer(renderer), m_keepAlive(std::move(keepAlive)) {}
  std::optional<Image> renderFrame(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality quality,
                                   const FrameSourceIndex& sources, FrameRenderWork& work) override;
  std::optional<QImage> rasterize(const Image& image, const QSizeF& size) override;
  QString colorSpaceToken() override;
  void releaseDecodedPictures() override { m_renderer.releaseDecodedPictures(); }

 private:
  // A plain reference that owns nothing; it stays valid only while m_keepAlive, or someone else,
  // holds the renderer.
  FrameRenderer& m_renderer;
  std::shared_ptr<void> m_keepAlive;
};

class PreviewFrameCachePort : public FrameServerMemoryCache {
 public:
  // The cache must not be null, because it is dereferenced here.
  explicit PreviewFrameCachePort(std::shared_ptr<PreviewFrameCache> cache) : m_owned(std::move(cache)), m_cache(*m_owned) {}
  std::optional<Image> image(const RenderFrameKey& key) override { return m_cache.image(key); }
  bool contains(const RenderFrameKey& key) override { return m_cache.contains(key); }
  void insert(const RenderFrameKey& key, const Image& image, std::uint64_t generation) override {
    // The cache takes the image before the key, the reverse of the interface.
    m_cache.insert(image, key, generation);
  }
  void setBaseRenderSize(const QSizeF& size) override { m_cache.setBaseRenderSize(size); }
  void setPlayheadFrame(std::int64_t frameIndex) override { m_cache.setPlayheadFrame(frameIndex); }
  // Clearing means starting a new generation; the number returned is the cache's own, of the kind
  // insert() takes along with a picture.
  std::uint64_t removeAll() override { return m_cache.beginGeneration(); }
  std::int64_t count() override { return m_cache.count(); }
  void tearDown() override { m_cache.tearDown(); }

 private:
  // Must stay declared before m_cache: members are initialised in declaration order, and m_cache
  // is bound to the object this one points to.
  std::shared_ptr<PreviewFrameCache> m_owned;
  PreviewFrameCache& m_cache;
};

class DiskFrameCachePort : public FrameServerDiskCache {
 public:
  explicit DiskFrameCachePort(std::shared_ptr<DiskFrameCache> cache) : m_cache(std::move(cache)) {}
  std::optional<QImage> image(const PersistableRenderFrameKey& key) override { return m_cache->image(key); }
  std::optional<std::int64_t> store(const QImage& bitmap, const PersistableRenderFrameKey& key) override;
  bool contains(const PersistableRenderFrameKey& key) override { return m_cache->contains(key); }
  Budget budget() override;

 private:
  // Must not be null, since each call goes straight through it.
  std::shared_ptr<DiskFrameCache> m_cache;
};

// Persistable keys from a fresh frame identity per plan, in the renderer's working colour space.
PersistableFrameKeysMaker persistableFrameKeys(std::shared_ptr<FrameRenderer> renderer);

}  // namespace vorn
