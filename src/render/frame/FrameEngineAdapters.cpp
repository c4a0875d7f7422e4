/*
 * Passes the frame server's calls on to the renderer and the disk cache and converts between their
 * types on the way. Bitmaps become raw rasters for the cache's write queue, and a plan becomes a
 * function that hands out persistable keys for its frames.
 */
#include "render/frame/FrameEngineAdapters.h"

#include "platform/image/ImageRect.h"
#include "render/frame/DiskFrameRawImage.h"
#include "render/frame/PersistableFrameIdentity.h"

namespace vorn {

std::optional<Image> FrameRendererPort::renderFrame(const RenderPlan& plan, std::int64_t frameIndex,
                                                    PreviewQuality quality, const FrameSourceIndex& sources,
                                                    FrameRenderWork& work) {
  return m_renderer.render(plan, frameIndex, quality, sources, work);
}

std::optional<QImage> FrameRendererPort::rasterize(const Image& image, const QSizeF& size) {
  // Written as a negated test so that a NaN side is refused too, since each comparison with NaN is
  // false.
  if (!(size.width() >= 1 && size.height() >= 1)) return std::nullopt;
  QImage bitmap = m_renderer.context().createQImage(image, ImageRect{0, 0, size.width(), size.height()},
                                                    QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull()) return std::nullopt;
  return bitmap;
}

QString FrameRendererPort::colorSpaceToken() {
  return vorn::colorSpaceToken(m_renderer.context().workingColorSpace());
}

std::optional<std::int64_t> DiskFrameCachePort::store(const QImage& bitmap, const PersistableRenderFrameKey& key) {
  std::optional<DiskFrameRawImage> raw = DiskFrameRawImage::fromImage(bitmap, key.colorSpaceToken);
  if (!raw) return std::nullopt;
  // Taken before the raster is moved into the queue. This is the uncompressed size: a 1920 by 1080
  // bitmap counts 8,294,400 bytes.
  const auto bytes = static_cast<std::int64_t>(raw->pixels.size());
  m_cache->enqueueWrite(std::move(*raw), key, false);
  return bytes;
}

FrameServerDiskCache::Budget DiskFrameCachePort::budget() {
  const DiskFrameCache::Budget budget = m_cache->budget();
  return Budget{budget.cap, budget.used, budget.enabled};
}

PersistableFrameKeysMaker persistableFrameKeys(std::shared_ptr<FrameRenderer> renderer) {
  return [renderer](const RenderPlan& plan, const FrameSourceIndex& sources, const QString&) -> PersistableFrameKeys {
    auto identity = std::make_shared<PersistableFrameIdentity>();
    identity->rebuild(plan, sources, renderer->context().workingColorSpace());
    // The identity is built once per plan and shared by copies of this function. The plan is
    // captured by value because the caller's reference may be gone when a key is asked for;
    // segment must be a valid index into that plan's segments.
    return [identity, plan](qsizetype segment, std::int64_t frameIndex, PreviewQuality quality)
               -> std::optional<PersistableRenderFrameKey> {
      const auto key = identity->persistableKey(plan.segments.at(segment), frameIndex, quality, true);
      if (!key) return std::nullopt;
      return key->first;
    };
  };
}

}  // namespace vorn
