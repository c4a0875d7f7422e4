/*
 * Applies a chain of per-pixel operations to a region in one pass over its rows. render walks down
 * to the first input that is not such an operation, then reads each row straight from a source or
 * has the renderer draw that input first. applyAll runs the chain on a row, changing between
 * premultiplied and straight colour just where the wanted form changes.
 */
#include "platform/image/PixelOperationNode.h"

#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelLoops.h"
#include "platform/image/SourceImageNode.h"

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

// An opaque pixel (most of a decoded frame's) is the same either way: it is passed over, and a span of them at once.
void unpremultiply(float* p, int count) {
  if (pixelloops::allOpaque(p, count)) return;
  for (int i = 0; i < count; ++i, p += 4) {
    const float a = p[3];
    if (a == 1) continue;
    // Zero alpha leaves no colour to recover, so it becomes black instead of a division by zero.
    // At alpha 0.5 a stored 0.2 becomes 0.4.
    const float inv = a > 0 ? 1.0f / a : 0.0f;
    p[0] *= inv;
    p[1] *= inv;
    p[2] *= inv;
  }
}

void premultiply(float* p, int count) {
  if (pixelloops::allOpaque(p, count)) return;
  for (int i = 0; i < count; ++i, p += 4) {
    const float a = p[3];
    if (a == 1) continue;
    p[0] *= a;
    p[1] *= a;
    p[2] *= a;
  }
}

void applyAll(const std::vector<const PixelOperation*>& operations, const PixelSpan& span) {
  PixelOperation::AlphaMode mode = PixelOperation::AlphaMode::premultiplied;
  for (const PixelOperation* operation : operations) {
    if (operation->alphaMode != mode) {
      if (operation->alphaMode == PixelOperation::AlphaMode::unpremultiplied) {
        unpremultiply(span.rgba, span.count);
      } else {
        premultiply(span.rgba, span.count);
      }
      mode = operation->alphaMode;
    }
    if (operation->apply) operation->apply(span);
  }
  // The row leaves premultiplied whatever the last operation wanted, by the alpha the operations
  // left in it.
  if (mode == PixelOperation::AlphaMode::unpremultiplied) premultiply(span.rgba, span.count);
}

}  // namespace

PixelOperationNode::PixelOperationNode(Image input, PixelOperation operation)
    : m_input(std::move(input)), m_operation(std::move(operation)) {}

Image PixelOperationNode::runBase() const {
  Image base = m_input;
  while (base.node() && base.node()->kind() == Kind::pixelOperation) {
    base = static_cast<const PixelOperationNode*>(base.node().get())->input();
  }
  return base;
}

void PixelOperationNode::render(ImageRenderer& renderer, PixelBuffer& out) const {
  // Gather the run of operations below this one, innermost first.
  std::vector<const PixelOperation*> operations{&m_operation};
  Image base = m_input;
  while (base.node() && base.node()->kind() == Kind::pixelOperation) {
    const auto* below = static_cast<const PixelOperationNode*>(base.node().get());
    operations.push_back(&below->operation());
    base = below->input();
  }
  // For C(B(A(base))) the walk gathers C, B, A, but they must run as A, B, C.
  std::reverse(operations.begin(), operations.end());
  ++renderer.stats().pixelPasses;

  const PixelRect region = out.rect();
  const auto* source = base.node() && base.node()->kind() == Kind::source
                           ? static_cast<const SourceImageNode*>(base.node().get())
                           : nullptr;
  // A source's pixels are read row by row in the pass below; until then out holds none of them.
  if (source)
    ++renderer.stats().nodesRendered;
  else
    out = renderer.render(base, region);

  renderer.parallelRows(region.height, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      float* row = out.row(r);
      if (source) source->readRow(region.y + r, region.x, region.width, row);
      applyAll(operations, PixelSpan{row, region.width, region.x, region.y + r});
    }
  });
}

}  // namespace vorn
