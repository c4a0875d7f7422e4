#pragma once

#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"

#include <atomic>
#include <cstdint>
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

// Counts, while it lives, the resampling along x that every render in the process does (the first of a scale's two
// passes, the costly one), in pixels: a source row resampled at the output's columns counts as many pixels as those
// columns. For tests that hold a frame's work to what it should be, a picture scaled up once per frame rather than
// once in each band that reads it. It also counts the pixels of 8-bit and wider pictures made (ImageContext::
// createQImage) that were drawn in floats first and then converted, a pass over them of its own: a picture the
// frame shows alone goes to its bytes straight from its resampled rows. One counter at a time: a second made while
// one lives counts nothing.
class ResamplingCount {
 public:
  ResamplingCount();
  ~ResamplingCount();
  ResamplingCount(const ResamplingCount&) = delete;
  ResamplingCount& operator=(const ResamplingCount&) = delete;

  std::int64_t pixels() const { return m_pixels.load(); }
  std::int64_t convertedPixels() const { return m_converted.load(); }

  // Called by the resampling loops: `rows` rows resampled at `columns` columns.
  static void noteRows(std::int64_t rows, std::int64_t columns);
  // Called as float pixels are converted into a picture's own layout.
  static void noteConverted(std::int64_t pixels);

 private:
  std::atomic<std::int64_t> m_pixels{0};
  std::atomic<std::int64_t> m_converted{0};
};

// One evaluation of a recipe, made by ImageContext and handed to each node's render(). Nodes call
// render() for their inputs and parallelRows() for their pixel loops. render() must not be called
// from inside a parallelRows() body.
//
// The optimized evaluation draws a recipe in horizontal bands a few rows high, each band through
// the whole recipe on one thread, so the intermediate pixels stay in cache and their memory is
// reused from band to band. A thread draws a run of neighbouring bands, so a step may keep what the
// band before left it (the rows of a picture scaled up that both read). Steps whose output rows depend on far-away
// input rows (rotations, custom kernels such as blurs) are drawn whole beforehand and the bands copy from them. It also
// skips work whose result is known, such as a background hidden by an opaque foreground. The
// general evaluation draws each step over its whole region; both give the same pixels.
class ImageRenderer {
 public:
  ImageRenderer(QThreadPool* pool, ImageRenderStats* stats, bool optimized = true);

  // The pixels of `image` over `region`, transparent outside its extent.
  PixelBuffer render(const Image& image, const PixelRect& region);
  // The same pixels for reading only. A float picture that covers the region is read where it lies;
  // anything else is drawn into `storage`, which must outlive the rows.
  PixelRows readable(const Image& image, const PixelRect& region, PixelBuffer& storage);
  // Runs body(begin, end) over bands of [0, rowCount) on the thread pool and the calling thread,
  // returning once every band is done.
  void parallelRows(int rowCount, const std::function<void(int begin, int end)>& body);
  // The threads parallelRows() may spread over; with 1 it runs every body on the caller in one call.
  int threadCount() const;
  // Draws `image` over `region` and hands the pixels to `sink` one horizontal band at a time, on
  // the thread that drew the band: bands arrive in any order and several at once. Returns once
  // every band has been handed over. A band for which `drawnByCaller` (when given) returns true is
  // taken as drawn by the caller and is neither drawn nor handed over.
  void renderBands(const Image& image, const PixelRect& region,
                   const std::function<void(const PixelBuffer& band)>& sink,
                   const std::function<bool(const PixelRect& band)>& drawnByCaller = {});

  // The part of `region` where `image` is opaque (alpha exactly 1), known from the recipe alone
  // without drawing it: an opaque source or colour, seen through crops and through moves and
  // scales that sample nothing else. One rectangle, empty when nothing is known.
  static PixelRect knownOpaque(const Image& image, const PixelRect& region);

  // False when every step is to be drawn the general way, without shortcuts.
  bool optimized() const { return m_optimized; }
  ImageRenderStats& stats() { return *m_stats; }

 private:
  struct Prerendered;

  PixelBuffer renderHere(const Image& image, const PixelRect& region);
  PixelBuffer renderNode(const ImageNode* node, const PixelRect& region);
  // `out` transparent but where it meets `part`, which gives those pixels.
  void placeOnTransparent(const PixelBuffer& part, PixelBuffer& out);

  QThreadPool* m_pool;
  ImageRenderStats* m_stats;
  ImageRenderStats m_ownStats;
  bool m_optimized;
  // While one band is drawn: the steps drawn whole beforehand.
  const Prerendered* m_prerendered = nullptr;
};

}  // namespace vorn
