#include "platform/image/ImageRenderer.h"

#include "platform/image/ImageNode.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vorn {

namespace {

// Bands shared by the calling thread and pool threads. The caller takes bands too, so the loop
// finishes even when every pool thread is busy (for instance with another render).
struct BandLoop {
  std::atomic<int> next{0};
  int bandCount = 0;
  int bandRows = 0;
  int rowCount = 0;
  const std::function<void(int, int)>* body = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;

  void run() {
    for (;;) {
      const int band = next.fetch_add(1);
      if (band >= bandCount) return;
      const int begin = band * bandRows;
      (*body)(begin, std::min(rowCount, begin + bandRows));
      std::lock_guard lock(mutex);
      if (++done == bandCount) finished.notify_all();
    }
  }
};

constexpr int kMinRowsPerBand = 8;

}  // namespace

ImageRenderer::ImageRenderer(QThreadPool* pool, ImageRenderStats* stats)
    : m_pool(pool), m_stats(stats ? stats : &m_ownStats) {}

PixelBuffer ImageRenderer::render(const Image& image, const PixelRect& region) {
  PixelBuffer out(region);
  if (out.isEmpty()) return out;
  const ImageNode* node = image.node().get();
  if (!node) {
    out.fillZero();
    return out;
  }
  const ImageRect extent = node->extent();
  PixelRect inside = region;
  if (!extent.isInfinite()) {
    const std::optional<PixelRect> covering = PixelRect::covering(extent);
    inside = covering ? region.intersected(*covering) : PixelRect{};
  }
  if (inside.isEmpty()) {
    out.fillZero();
    return out;
  }
  auto renderNode = [&](PixelBuffer& target) {
    ++m_stats->nodesRendered;
    if (node->kind() == ImageNode::Kind::custom) target.fillZero();
    node->render(*this, target);
  };
  if (inside == region) {
    renderNode(out);
    return out;
  }
  PixelBuffer part(inside);
  renderNode(part);
  out.fillZero();
  out.copyFrom(part);
  return out;
}

void ImageRenderer::parallelRows(int rowCount, const std::function<void(int, int)>& body) {
  if (rowCount <= 0) return;
  const int threads = m_pool ? std::max(1, m_pool->maxThreadCount()) : 1;
  if (threads == 1 || rowCount < 2 * kMinRowsPerBand) {
    body(0, rowCount);
    return;
  }
  // A few bands per thread evens out uneven rows.
  const int bandRows = std::max(kMinRowsPerBand, (rowCount + threads * 4 - 1) / (threads * 4));
  auto loop = std::make_shared<BandLoop>();
  loop->bandRows = bandRows;
  loop->rowCount = rowCount;
  loop->bandCount = (rowCount + bandRows - 1) / bandRows;
  loop->body = &body;
  const int helpers = std::min(threads, loop->bandCount) - 1;
  for (int i = 0; i < helpers; ++i) {
    // A helper that starts after the caller returned finds no band left and leaves at once.
    m_pool->start([loop] { loop->run(); });
  }
  loop->run();
  std::unique_lock lock(loop->mutex);
  loop->finished.wait(lock, [&] { return loop->done == loop->bandCount; });
}

}  // namespace vorn
