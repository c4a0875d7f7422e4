#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageColorSpace.h"
#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelBuffer.h"

#include <QImage>

#include <memory>

class QThreadPool;

namespace vorn {

class SourceImageNode;

// Evaluates image recipes into pixels. It renders only the region asked for, runs each run of
// consecutive transforms as one warp and each run of consecutive per-pixel operations as one pass,
// and spreads the work over its own small thread pool in horizontal bands that go through the whole
// recipe while their pixels are in cache. One context may serve several threads at once; the frame
// renderer keeps one for its life. The end of the process's work knows its pool while it lives (workpools::OwnPool).
class ImageContext {
 public:
  // How recipes are evaluated. `general` draws every step over its whole region the plain way;
  // `optimized` (the default) draws in cache-sized bands and takes the shortcuts a recipe allows.
  // Both give the same pixels; tests hold the optimized evaluation to the general one.
  enum class Evaluation { optimized, general };

  // maxThreads <= 0 picks the machine's core count, at most 8.
  explicit ImageContext(int maxThreads = 0, Evaluation evaluation = Evaluation::optimized);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  ImageColorSpace workingColorSpace() const { return ImageColorSpace::deviceRGB(); }

  // Premultiplied float RGBA over the whole pixels covering `rect`; empty for a null or infinite
  // rectangle.
  PixelBuffer render(const Image& image, const ImageRect& rect, ImageRenderStats* stats = nullptr) const;
  // The pixels covering `rect` as a QImage whose top row is the top of the rectangle; values are
  // clamped to the format's range and NaN becomes 0. Null for a null or infinite rectangle.
  QImage createQImage(const Image& image, const ImageRect& rect,
                      QImage::Format format = QImage::Format_RGBA8888_Premultiplied,
                      ImageRenderStats* stats = nullptr) const;
  // The picture createQImage would copy over `rect` into an opaque 8-bit frame, shared instead of
  // copied: an RGBX8888 source of exactly the rectangle's size, shown unchanged (through crops that
  // keep it whole, whole-pixel moves into place and source-overs whose backgrounds it hides). Null
  // when the recipe draws anything else there.
  QImage sharedOpaqueSource(const Image& image, const ImageRect& rect) const;
  // The source sharedOpaqueSource would give, told without making the pixels of a picture made when read
  // (Image::madeWhenRead): its node, to be matched with an Image's node(); null when there is none.
  const SourceImageNode* sourceShownWhole(const Image& image, const ImageRect& rect) const;

 private:
  std::unique_ptr<QThreadPool> m_pool;
  Evaluation m_evaluation;
};

}  // namespace vorn
