/*
 * Builds image recipes as a graph of immutable nodes: the factories make leaf nodes from pixels, a
 * maker function or a colour, and each operation wraps the current image in a new node that shares
 * its input. No pixels are drawn by the operations. A null node stands for the empty image, so
 * operations test for it first, and steps that would change nothing return the same node, which
 * keeps isSameRecipe true and the graph short.
 */
#include "platform/image/Image.h"

#include "platform/image/ClampToExtentNode.h"
#include "platform/image/ConstantColorNode.h"
#include "platform/image/CropImageNode.h"
#include "platform/image/PixelOperationNode.h"
#include "platform/image/SourceImageNode.h"
#include "platform/image/SourceOverNode.h"
#include "platform/image/TransformImageNode.h"

namespace vorn {

Image::Image() = default;

Image::Image(std::shared_ptr<const ImageNode> node) : m_node(std::move(node)) {}

Image Image::fromQImage(const QImage& image) {
  if (image.isNull()) return Image();
  const SourceImageNode::Depth depth = SourceImageNode::depthFor(image.format());
  const QPixelFormat pixelFormat = image.pixelFormat();
  // Opaque formats count as premultiplied, since full alpha leaves colours as they are. The one
  // flag picks the converted layout and is also told to the node, so the two must agree.
  const bool straight = pixelFormat.alphaUsage() == QPixelFormat::UsesAlpha &&
                        pixelFormat.premultiplied() == QPixelFormat::NotPremultiplied;
  // Opaque 8-bit RGBA holds the very bytes of its premultiplied layout: it is kept as it is.
  if (image.format() == QImage::Format_RGBX8888) return Image(std::make_shared<SourceImageNode>(image, depth, true));
  QImage converted = image.convertToFormat(SourceImageNode::formatFor(depth, !straight));
  if (converted.isNull()) return Image();
  return Image(std::make_shared<SourceImageNode>(std::move(converted), depth, !straight));
}

Image Image::madeWhenRead(QSize size, std::function<QImage()> make) {
  if (size.isEmpty() || !make) return Image();
  return Image(std::make_shared<SourceImageNode>(size, std::move(make)));
}

Image Image::constantColor(float red, float green, float blue, float alpha) {
  // The node takes premultiplied values: red 1 at alpha 0.5 is handed on as (0.5, 0, 0, 0.5).
  return Image(
      std::make_shared<ConstantColorNode>(std::array<float, 4>{red * alpha, green * alpha, blue * alpha, alpha}));
}

ImageRect Image::extent() const { return m_node ? m_node->extent() : ImageRect::null(); }

Image Image::transformed(const AffineTransform& transform) const {
  if (transform.isIdentity() || !m_node) return *this;
  return Image(std::make_shared<TransformImageNode>(*this, transform));
}

Image Image::cropped(const ImageRect& rect) const {
  if (!m_node || rect.isInfinite()) return *this;
  const ImageRect current = extent();
  // With an extent of (0, 0, 100, 50), a crop starting at x 200 ends here as the empty image,
  // while one from -10 to 200 on both axes returns this recipe below.
  if (current.intersected(rect).isEmpty()) return Image();
  // A crop that keeps the whole of a finite extent changes nothing.
  const ImageRect r = rect.standardized();
  if (!current.isInfinite() && r.minX() <= current.minX() && r.minY() <= current.minY() && r.maxX() >= current.maxX() &&
      r.maxY() >= current.maxY()) {
    return *this;
  }
  return Image(std::make_shared<CropImageNode>(*this, rect));
}

Image Image::clampedToExtent() const {
  // An infinite extent has no edge to repeat.
  if (!m_node || extent().isInfinite()) return *this;
  return Image(std::make_shared<ClampToExtentNode>(*this));
}

Image Image::applyingPixelOperation(PixelOperation operation) const {
  if (!m_node) return *this;
  return Image(std::make_shared<PixelOperationNode>(*this, std::move(operation)));
}

Image Image::compositedOver(const Image& background) const {
  // When both are empty this returns an empty image too.
  if (!background.m_node) return *this;
  if (!m_node) return background;
  return Image(std::make_shared<SourceOverNode>(*this, background));
}

}  // namespace vorn
