/*
 * Combines two or three images through one shared node that does its work only when it is
 * rendered. Each filter supplies the list of inputs and a function for one row of pixels; the node
 * renders the inputs over the requested region and then calls that function row by row, in
 * parallel. The order of the list is the contract between the two: the image is at index 0, the
 * background at 1 and the mask at 2.
 */
#include "render/filters/CompositeFilters.h"

#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"

#include <functional>
#include <vector>

namespace vorn {

namespace {

// Renders each input over the asked region and combines them pixel by pixel.
class CombineNode final : public ImageNode {
 public:
  using Combine = std::function<void(const std::vector<const float*>& inputs, float* out, int count)>;

  CombineNode(std::vector<Image> inputs, Combine combine) : m_inputs(std::move(inputs)), m_combine(std::move(combine)) {
    m_extent = ImageRect::null();
    for (const Image& input : m_inputs) m_extent = m_extent.united(input.extent());
  }

  ImageRect extent() const override { return m_extent; }
  // Holds because render() covers the full width of every row and each row function assigns all
  // four floats of a pixel. A new row function must do the same.
  bool writesEveryPixel() const override { return true; }
  // Points into the node itself, so the list is valid only as long as the node is.
  const std::vector<Image>* inputsReadInPlace() const override { return &m_inputs; }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    std::vector<PixelBuffer> buffers;
    buffers.reserve(m_inputs.size());
    // Every input is rendered over the same rectangle before the parallel part starts, so row r
    // and pixel i mean the same place in all buffers, and the workers only read them.
    for (const Image& input : m_inputs) buffers.push_back(renderer.render(input, region));
    renderer.parallelRows(region.height, [&](int begin, int end) {
      // One list per band of rows, as workers sharing it would overwrite each other's pointers.
      std::vector<const float*> rows(buffers.size());
      for (int r = begin; r < end; ++r) {
        for (std::size_t k = 0; k < buffers.size(); ++k) rows[k] = buffers[k].row(r);
        m_combine(rows, out.row(r), region.width);
      }
    });
  }

 private:
  std::vector<Image> m_inputs;
  Combine m_combine;
  ImageRect m_extent;
};

Image combine(std::vector<Image> inputs, CombineNode::Combine combine) {
  return Image(std::make_shared<CombineNode>(std::move(inputs), std::move(combine)));
}

}  // namespace

Image CompositeFilters::addition(const Image& image, const Image& background, AdditionAlpha alpha) {
  const bool keepAlpha = alpha == AdditionAlpha::background;
  return combine({image, background}, [keepAlpha](const std::vector<const float*>& in, float* out, int count) {
    const float* f = in[0];
    const float* b = in[1];
    for (int i = 0; i < count * 4; i += 4) {
      out[i] = f[i] + b[i];
      out[i + 1] = f[i + 1] + b[i + 1];
      out[i + 2] = f[i + 2] + b[i + 2];
      // The sum is not held to 1: opaque grain over a background of alpha 0.4 gives 1.4 in sum
      // mode and 0.4 when the background's alpha is kept.
      out[i + 3] = keepAlpha ? b[i + 3] : f[i + 3] + b[i + 3];
    }
  });
}

Image CompositeFilters::multiply(const Image& image, const Image& background) {
  return combine({image, background}, [](const std::vector<const float*>& in, float* out, int count) {
    const float* f = in[0];
    const float* b = in[1];
    for (int i = 0; i < count * 4; i += 4) {
      const float af = f[i + 3], ab = b[i + 3];
      // The last two terms let each picture show where the other is transparent: with f all zero
      // the result is b unchanged.
      for (int c = 0; c < 3; ++c) out[i + c] = f[i + c] * b[i + c] + f[i + c] * (1 - ab) + b[i + c] * (1 - af);
      out[i + 3] = af + ab - af * ab;
    }
  });
}

Image CompositeFilters::blendWithMask(const Image& image, const Image& background, const Image& mask) {
  return combine({image, background, mask}, [](const std::vector<const float*>& in, float* out, int count) {
    const float* f = in[0];
    const float* b = in[1];
    const float* m = in[2];
    for (int i = 0; i < count * 4; i += 4) {
      const float luma = 0.2126f * m[i] + 0.7152f * m[i + 1] + 0.0722f * m[i + 2];
      // Written so that a NaN luma fails the first test and gives weight 0, the background.
      const float w = luma > 0 ? (luma < 1 ? luma : 1.0f) : 0.0f;
      for (int c = 0; c < 4; ++c) out[i + c] = b[i + c] + (f[i + c] - b[i + c]) * w;
    }
  });
}

}  // namespace vorn
