#pragma once

#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"

#include <functional>

class QThreadPool;

namespace vorn {

class ImageNode;

// What one render did, for tests and benchmarks that check the fusing of steps.
struct ImageRenderStats {
  int nodesRendered = 0;
  int warps = 0;        // resampling or shifting passes, one per run of consecutive transforms
  int pixelPasses = 0;  // one per run of consecutive per-pixel operations
};

// One evaluation of a recipe, made by ImageContext and handed to each node's render(). Nodes call
// render() for their inputs and parallelRows() for their pixel loops. render() must not be called
// from inside a parallelRows() body.
class ImageRenderer {
 public:
  ImageRenderer(QThreadPool* pool, ImageRenderStats* stats);

  // The pixels of `image` over `region`, transparent outside its extent.
  PixelBuffer render(const Image& image, const PixelRect& region);
  // Runs body(begin, end) over bands of [0, rowCount) on the thread pool and the calling thread,
  // returning once every band is done.
  void parallelRows(int rowCount, const std::function<void(int begin, int end)>& body);

  ImageRenderStats& stats() { return *m_stats; }

 private:
  QThreadPool* m_pool;
  ImageRenderStats* m_stats;
  ImageRenderStats m_ownStats;
};

}  // namespace vorn
