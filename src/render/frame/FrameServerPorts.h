#pragma once

#include "platform/image/Image.h"
#include "render/frame/FrameRenderWork.h"
#include "render/frame/FrameSourceIndex.h"
#include "render/frame/PersistableRenderFrameKey.h"
#include "render/frame/PreviewQuality.h"
#include "render/frame/RenderFrameKey.h"
#include "render/plan/RenderPlan.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

// What the frame server needs of the parts around it. Each is called from worker threads as well as
// the main thread, so every implementation guards its own state.

// Draws frame N of a plan.
class FrameServerRenderer {
 public:
  virtual ~FrameServerRenderer() = default;
  // The frame's picture (a recipe, not yet drawn), made on the calling (worker) thread. `work.cancelled`
  // is a request to stop, `work.hurried` one to finish from the movie frames reached (see FrameRenderWork); a
  // render that ignores them simply has its result thrown away, or comes late. A render made from earlier frames
  // than the asked one says so in `work`. Nothing when the frame cannot be drawn.
  virtual std::optional<Image> renderFrame(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality quality,
                                           const FrameSourceIndex& sources, FrameRenderWork& work) = 0;
  // Draws a picture over (0, 0, size) into a premultiplied bitmap; nothing when it cannot.
  virtual std::optional<QImage> rasterize(const Image& image, const QSizeF& size) = 0;
  // The token of the working colour space frames are drawn in; asked once, at the first plan swap.
  virtual QString colorSpaceToken() = 0;
  // Lets go of the source pictures the renderer holds decoded for frames to come; its open decoders stay. A renderer
  // that holds none does nothing.
  virtual void releaseDecodedPictures() {}
};

// Rendered frames in memory for this run, dropped as a whole on every plan swap.
class FrameServerMemoryCache {
 public:
  virtual ~FrameServerMemoryCache() = default;
  virtual std::optional<Image> image(const RenderFrameKey& key) = 0;
  virtual bool contains(const RenderFrameKey& key) = 0;
  // Dropped unless `generation` is the cache's current generation.
  virtual void insert(const RenderFrameKey& key, const Image& image, std::uint64_t generation) = 0;
  virtual void setBaseRenderSize(const QSizeF& size) = 0;
  // Frames at the playhead survive trims.
  virtual void setPlayheadFrame(std::int64_t frameIndex) = 0;
  // Drops every entry and starts a new generation (wrapping), which it returns.
  virtual std::uint64_t removeAll() = 0;
  virtual std::int64_t count() = 0;
  virtual void tearDown() = 0;
};

// Rendered frames on disk across runs, under their persistable keys.
class FrameServerDiskCache {
 public:
  struct Budget {
    std::int64_t cap = 0;
    std::int64_t used = 0;
    // A byte cap of at least 1 and not torn down.
    bool enabled = false;
  };

  virtual ~FrameServerDiskCache() = default;
  virtual std::optional<QImage> image(const PersistableRenderFrameKey& key) = 0;
  // Takes the raw pixels of a finished bitmap and queues them under the key; their byte count, or
  // nothing when the pixels cannot be taken.
  virtual std::optional<std::int64_t> store(const QImage& bitmap, const PersistableRenderFrameKey& key) = 0;
  // From the cache's index of stored entries.
  virtual bool contains(const PersistableRenderFrameKey& key) = 0;
  virtual Budget budget() = 0;
};

// The cross-launch identities of one plan's frames: the key of a frame of the plan's segment at
// `segmentIndex`, or nothing when the segment is not persistable (an asset whose file cannot be
// identified, for one). Made once per plan swap, where the file identities are read; called from
// any thread.
using PersistableFrameKeys =
    std::function<std::optional<PersistableRenderFrameKey>(qsizetype segmentIndex, std::int64_t frameIndex,
                                                           PreviewQuality quality)>;
using PersistableFrameKeysMaker = std::function<PersistableFrameKeys(
    const RenderPlan& plan, const FrameSourceIndex& sources, const QString& colorSpaceToken)>;

}  // namespace vorn
