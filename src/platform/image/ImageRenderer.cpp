#include "platform/image/ImageRenderer.h"

#include "platform/image/ClampToExtentNode.h"
#include "platform/image/ConstantColorNode.h"
#include "platform/image/CropImageNode.h"
#include "platform/image/ImageNode.h"
#include "platform/image/PixelOperationNode.h"
#include "platform/image/SourceImageNode.h"
#include "platform/image/SourceOverNode.h"
#include "platform/image/TransformImageNode.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// Chunks of [0, count) shared by the calling thread and pool threads. The caller takes chunks too,
// so the loop finishes even when every pool thread is busy (for instance with another render).
struct ChunkLoop {
  std::atomic<int> next{0};
  int chunkCount = 0;
  int chunkSize = 0;
  int count = 0;
  const std::function<void(int, int)>* body = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;

  void run() {
    for (;;) {
      const int chunk = next.fetch_add(1);
      if (chunk >= chunkCount) return;
      const int begin = chunk * chunkSize;
      (*body)(begin, std::min(count, begin + chunkSize));
      std::lock_guard lock(mutex);
      if (++done == chunkCount) finished.notify_all();
    }
  }
};

void runChunks(QThreadPool* pool, int count, int chunkSize, const std::function<void(int, int)>& body) {
  auto loop = std::make_shared<ChunkLoop>();
  loop->chunkSize = chunkSize;
  loop->count = count;
  loop->chunkCount = (count + chunkSize - 1) / chunkSize;
  loop->body = &body;
  const int helpers = std::min(pool->maxThreadCount(), loop->chunkCount) - 1;
  for (int i = 0; i < helpers; ++i) {
    // A helper that starts after the caller returned finds no chunk left and leaves at once.
    pool->start([loop] { loop->run(); });
  }
  loop->run();
  std::unique_lock lock(loop->mutex);
  loop->finished.wait(lock, [&] { return loop->done == loop->chunkCount; });
}

constexpr int kMinRowsPerBand = 8;

// Pixels per band of the optimized evaluation: a few float buffers of this size stay in a core's
// second-level cache.
constexpr int kBandPixels = 8192;

int poolThreads(QThreadPool* pool) { return pool ? std::max(1, pool->maxThreadCount()) : 1; }

// The part of `region` inside the node's extent, as ImageRenderer::render draws it.
PixelRect insideExtent(const ImageNode& node, const PixelRect& region) {
  const ImageRect extent = node.extent();
  if (extent.isInfinite()) return region;
  const std::optional<PixelRect> covering = PixelRect::covering(extent);
  return covering ? region.intersected(*covering) : PixelRect{};
}

// Steps whose band of output rows may read input rows far away (rotations, shears, custom kernels)
// are drawn whole, once, rather than band by band.
bool drawnWhole(const ImageNode& node, const PixelRect& inside) {
  switch (node.kind()) {
    case ImageNode::Kind::custom:
      return node.inputsReadInPlace() == nullptr;
    case ImageNode::Kind::transform: {
      const TransformImageNode::Warp warp = static_cast<const TransformImageNode&>(node).warp();
      const AffineTransform& t = warp.transform;
      if (t.isIntegerTranslation()) return false;
      // A warp too large for the whole region is drawn whole too, so that it stays transparent
      // even where its bands alone would fit.
      bool tooLarge = false;
      warp.inputRegion(inside, &tooLarge);
      return t.b != 0 || t.c != 0 || tooLarge;
    }
    default:
      return false;
  }
}

// The step that draws `region` once crops that keep all of it are looked through.
const ImageNode* drawingStep(const ImageNode* node, PixelRect& region) {
  while (node) {
    region = insideExtent(*node, region);
    if (node->kind() != ImageNode::Kind::crop) return node;
    const auto* crop = static_cast<const CropImageNode*>(node);
    if (PixelRect::centresInside(crop->rect(), region) != region) return node;
    node = crop->input().node().get();
  }
  return nullptr;
}

// True when drawing `region` band by band cannot beat drawing it whole: the step that draws it is
// drawn whole anyway or makes no intermediate pixels (a source, a colour, a pass over a source).
bool bandsGainNothing(const ImageNode* root, const PixelRect& region, bool wholeOnly) {
  PixelRect inside = region;
  const ImageNode* node = drawingStep(root, inside);
  if (!node || inside.isEmpty()) return true;
  if (drawnWhole(*node, inside)) return true;
  if (wholeOnly) return false;
  switch (node->kind()) {
    case ImageNode::Kind::source:
    case ImageNode::Kind::constantColor:
      return true;
    case ImageNode::Kind::pixelOperation: {
      const Image base = static_cast<const PixelOperationNode*>(node)->runBase();
      return base.node() && base.node()->kind() == ImageNode::Kind::source;
    }
    default:
      return false;
  }
}

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// Walks a recipe the way its bands will be drawn, noting the steps that cannot be drawn band by
// band and the region of each that the bands will read. It counts the steps as the general
// evaluation would, since the bands themselves draw every step many times over.
struct BandPlanner {
  ImageRenderStats& stats;
  std::vector<std::pair<const ImageNode*, PixelRect>> whole;

  void visit(const Image& image, const PixelRect& region) {
    const ImageNode* node = image.node().get();
    if (!node || region.isEmpty()) return;
    const PixelRect inside = insideExtent(*node, region);
    if (inside.isEmpty()) return;
    if (drawnWhole(*node, inside)) {
      for (auto& [seen, rect] : whole) {
        if (seen == node) {
          rect = bounding(rect, inside);
          return;
        }
      }
      whole.emplace_back(node, inside);
      return;
    }
    switch (node->kind()) {
      case ImageNode::Kind::source:
      case ImageNode::Kind::constantColor:
        ++stats.nodesRendered;
        return;
      case ImageNode::Kind::crop: {
        ++stats.nodesRendered;
        const auto* crop = static_cast<const CropImageNode*>(node);
        visit(crop->input(), PixelRect::centresInside(crop->rect(), inside));
        return;
      }
      case ImageNode::Kind::clampToExtent: {
        ++stats.nodesRendered;
        const auto* clamp = static_cast<const ClampToExtentNode*>(node);
        visit(clamp->input(), clamp->inputRegion(inside));
        return;
      }
      case ImageNode::Kind::pixelOperation: {
        ++stats.nodesRendered;
        ++stats.pixelPasses;
        const Image base = static_cast<const PixelOperationNode*>(node)->runBase();
        if (base.node() && base.node()->kind() == ImageNode::Kind::source) {
          ++stats.nodesRendered;  // read inside the pass
          return;
        }
        visit(base, inside);
        return;
      }
      case ImageNode::Kind::sourceOver: {
        ++stats.nodesRendered;
        const auto* over = static_cast<const SourceOverNode*>(node);
        visit(over->background(), inside);
        visit(over->foreground(), over->frontRegion(inside));
        return;
      }
      case ImageNode::Kind::transform: {
        ++stats.nodesRendered;
        ++stats.warps;
        const TransformImageNode::Warp warp = static_cast<const TransformImageNode*>(node)->warp();
        const AffineTransform& t = warp.transform;
        if (t.isIntegerTranslation()) {
          visit(warp.base, inside.translated(-int(t.tx), -int(t.ty)));
        } else if (const std::optional<PixelRect> source = warp.inputRegion(inside)) {
          visit(warp.base, *source);
        }
        return;
      }
      case ImageNode::Kind::custom:
        ++stats.nodesRendered;
        if (const std::vector<Image>* inputs = node->inputsReadInPlace()) {
          for (const Image& input : *inputs) visit(input, inside);
        }
        return;
    }
  }
};

}  // namespace

struct ImageRenderer::Prerendered {
  std::vector<std::pair<const ImageNode*, PixelBuffer>> buffers;

  const PixelBuffer* find(const ImageNode* node, const PixelRect& region) const {
    for (const auto& [seen, buffer] : buffers) {
      if (seen == node && buffer.rect().intersected(region) == region) return &buffer;
    }
    return nullptr;
  }
};

namespace {

std::atomic<ResamplingCount*> g_resamplingCount{nullptr};

}  // namespace

ResamplingCount::ResamplingCount() {
  ResamplingCount* none = nullptr;
  g_resamplingCount.compare_exchange_strong(none, this);
}

ResamplingCount::~ResamplingCount() {
  ResamplingCount* self = this;
  g_resamplingCount.compare_exchange_strong(self, nullptr);
}

void ResamplingCount::noteRows(std::int64_t rows, std::int64_t columns) {
  if (ResamplingCount* count = g_resamplingCount.load(std::memory_order_acquire)) {
    count->m_pixels.fetch_add(rows * columns);
  }
}

void ResamplingCount::noteConverted(std::int64_t pixels) {
  if (ResamplingCount* count = g_resamplingCount.load(std::memory_order_acquire)) count->m_converted.fetch_add(pixels);
}

ImageRenderer::ImageRenderer(QThreadPool* pool, ImageRenderStats* stats, bool optimized)
    : m_pool(pool), m_stats(stats ? stats : &m_ownStats), m_optimized(optimized) {}

PixelBuffer ImageRenderer::render(const Image& image, const PixelRect& region) {
  if (!m_optimized || m_prerendered) return renderHere(image, region);
  // The bands would only be copied together again.
  if (bandsGainNothing(image.node().get(), region, false)) return renderHere(image, region);
  PixelBuffer out(region);
  if (out.isEmpty()) return out;
  renderBands(image, region, [&](const PixelBuffer& band) { out.copyFrom(band); });
  return out;
}

PixelRows ImageRenderer::readable(const Image& image, const PixelRect& region, PixelBuffer& storage) {
  const ImageNode* node = image.node().get();
  if (m_optimized && node && node->kind() == ImageNode::Kind::source) {
    if (const std::optional<PixelRows> rows = static_cast<const SourceImageNode*>(node)->rowsInPlace(region)) {
      ++m_stats->nodesRendered;
      return *rows;
    }
  }
  storage = render(image, region);
  return storage.rows();
}

PixelBuffer ImageRenderer::renderHere(const Image& image, const PixelRect& region) {
  PixelBuffer out(region);
  if (out.isEmpty()) return out;
  const ImageNode* node = image.node().get();
  if (!node) {
    out.fillZero();
    return out;
  }
  const PixelRect inside = insideExtent(*node, region);
  if (inside.isEmpty()) {
    out.fillZero();
    return out;
  }
  if (m_prerendered) {
    if (const PixelBuffer* whole = m_prerendered->find(node, inside)) {
      if (inside != region) {
        placeOnTransparent(*whole, out);
      } else {
        out.copyFrom(*whole);
      }
      return out;
    }
  }
  if (inside == region || (m_optimized && node->rendersPastItsExtent())) return renderNode(node, region);
  const PixelBuffer part = renderNode(node, inside);
  placeOnTransparent(part, out);
  return out;
}

void ImageRenderer::placeOnTransparent(const PixelBuffer& part, PixelBuffer& out) {
  // A frame-sized picture clipped to a smaller extent (a quarter turn cut back to the frame) would spend
  // longer clearing and copying on one thread than its pool spent drawing it: the rows are shared out.
  const PixelRect region = out.rect();
  const PixelRect overlap = region.intersected(part.rect());
  const std::size_t pixelBytes = 4 * sizeof(float);
  if (overlap.isEmpty()) {
    out.fillZero();
    return;
  }
  const int left = overlap.x - region.x, right = overlap.maxX() - region.x;
  parallelRows(region.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      float* row = out.row(r);
      const int y = region.y + r;
      if (y < overlap.y || y >= overlap.maxY()) {
        std::memset(row, 0, std::size_t(region.width) * pixelBytes);
        continue;
      }
      std::memset(row, 0, std::size_t(left) * pixelBytes);
      std::memcpy(row + std::size_t(left) * 4, part.pixelAt(overlap.x, y), std::size_t(overlap.width) * pixelBytes);
      std::memset(row + std::size_t(right) * 4, 0, std::size_t(region.width - right) * pixelBytes);
    }
  });
}

PixelBuffer ImageRenderer::renderNode(const ImageNode* node, const PixelRect& region) {
  PixelBuffer target(region);
  ++m_stats->nodesRendered;
  if (node->kind() == ImageNode::Kind::custom && !node->writesEveryPixel()) target.fillZero();
  node->render(*this, target);
  return target;
}

void ImageRenderer::renderBands(const Image& image, const PixelRect& region,
                                const std::function<void(const PixelBuffer& band)>& sink,
                                const std::function<bool(const PixelRect& band)>& drawnByCaller) {
  if (region.isEmpty()) return;
  if (!m_optimized || bandsGainNothing(image.node().get(), region, true)) {
    sink(renderHere(image, region));
    return;
  }

  BandPlanner planner{*m_stats, {}};
  planner.visit(image, region);
  Prerendered prerendered;
  for (const auto& [node, rect] : planner.whole) prerendered.buffers.emplace_back(node, renderNode(node, rect));

  const int rows = std::max(1, kBandPixels / std::max(1, region.width));
  const int bandCount = (region.height + rows - 1) / rows;
  const std::function<void(int, int)> drawBands = [&](int begin, int end) {
    ImageRenderer band(nullptr, nullptr, true);
    band.m_prerendered = &prerendered;
    for (int b = begin; b < end; ++b) {
      const int y = region.y + b * rows;
      const PixelRect rect{region.x, y, region.width, std::min(rows, region.maxY() - y)};
      if (drawnByCaller && drawnByCaller(rect)) continue;
      sink(band.renderHere(image, rect));
    }
  };
  if (bandCount == 1 || poolThreads(m_pool) == 1) {
    drawBands(0, bandCount);
  } else {
    // Runs of neighbouring bands, a few to a thread: a band's first rows often read what the band before read
    // last (a picture scaled up six times reads each source row in six output rows), and the thread keeps it.
    runChunks(m_pool, bandCount, std::max(1, bandCount / (poolThreads(m_pool) * 4)), drawBands);
  }
}

PixelRect ImageRenderer::knownOpaque(const Image& image, const PixelRect& region) {
  const ImageNode* node = image.node().get();
  if (!node || region.isEmpty()) return {};
  switch (node->kind()) {
    case ImageNode::Kind::source: {
      const auto* source = static_cast<const SourceImageNode*>(node);
      if (!source->opaque()) return {};
      return region.intersected({0, 0, source->width(), source->height()});
    }
    case ImageNode::Kind::constantColor:
      return static_cast<const ConstantColorNode*>(node)->premultipliedRgba()[3] == 1.0f ? region : PixelRect{};
    case ImageNode::Kind::crop: {
      const auto* crop = static_cast<const CropImageNode*>(node);
      return knownOpaque(crop->input(), PixelRect::centresInside(crop->rect(), region));
    }
    case ImageNode::Kind::sourceOver: {
      const auto* over = static_cast<const SourceOverNode*>(node);
      return knownOpaque(over->foreground(), over->frontRegion(region));
    }
    case ImageNode::Kind::transform: {
      const TransformImageNode::Warp warp = static_cast<const TransformImageNode*>(node)->warp();
      const AffineTransform& t = warp.transform;
      if (t.isIntegerTranslation()) {
        const int dx = int(t.tx), dy = int(t.ty);
        return knownOpaque(warp.base, region.translated(-dx, -dy)).translated(dx, dy);
      }
      if (t.b != 0 || t.c != 0) return {};
      const std::optional<PixelRect> source = warp.inputRegion(region);
      if (!source) return {};
      return warp.opaqueOutput(region, knownOpaque(warp.base, *source));
    }
    case ImageNode::Kind::clampToExtent: {
      // Every pixel repeats one of the input's edge pixels that the region reads.
      const auto* clamp = static_cast<const ClampToExtentNode*>(node);
      const PixelRect read = clamp->inputRegion(region);
      if (read.isEmpty() || knownOpaque(clamp->input(), read) != read) return {};
      return region;
    }
    case ImageNode::Kind::pixelOperation: {
      for (const ImageNode* step = node; step && step->kind() == ImageNode::Kind::pixelOperation;) {
        const auto* operation = static_cast<const PixelOperationNode*>(step);
        if (!operation->operation().keepsAlpha) return {};
        step = operation->input().node().get();
      }
      return knownOpaque(static_cast<const PixelOperationNode*>(node)->runBase(), region);
    }
    case ImageNode::Kind::custom:
      return node->knownOpaque(region);
  }
  return {};
}

int ImageRenderer::threadCount() const { return poolThreads(m_pool); }

void ImageRenderer::parallelRows(int rowCount, const std::function<void(int, int)>& body) {
  if (rowCount <= 0) return;
  const int threads = poolThreads(m_pool);
  if (threads == 1 || rowCount < 2 * kMinRowsPerBand) {
    body(0, rowCount);
    return;
  }
  // A few bands per thread evens out uneven rows.
  runChunks(m_pool, rowCount, std::max(kMinRowsPerBand, (rowCount + threads * 4 - 1) / (threads * 4)), body);
}

}  // namespace vorn
