#pragma once

#include "platform/image/AffineTransform.h"
#include "platform/image/ImageRect.h"
#include "platform/image/PixelOperation.h"

#include <QImage>

#include <functional>
#include <memory>

namespace vorn {

class ImageNode;

// An immutable image recipe: a source and the steps applied to it, evaluated lazily by an
// ImageContext over just the region asked for. Extents follow the image-space convention (origin
// bottom-left, y up). Copying an Image copies a shared pointer; recipes are safe to share between
// threads. Each operation returns a new recipe and leaves this one as it was.
class Image {
 public:
  // The empty image: null extent, no pixels.
  Image();
  explicit Image(std::shared_ptr<const ImageNode> node);

  static Image empty() { return Image(); }
  // The pixels of `image` with extent (0, 0, width, height); the top row of the QImage becomes the
  // top of the extent. Stored at 8 bits, 16 bits or as floats per channel, whichever the QImage's
  // format holds, premultiplied. A null QImage gives the empty image.
  static Image fromQImage(const QImage& image);
  // An opaque 8-bit picture of `size` whose pixels are made the first time anything reads them: `make` gives
  // them (RGBX8888, or RGBA8888 with every alpha 255, of `size`), once, on whichever thread reads first. A
  // recipe that shows the picture unchanged can be told without making them (ImageContext::sourceShownWhole).
  static Image madeWhenRead(QSize size, std::function<QImage()> make);
  // An infinite image of one colour, given unpremultiplied.
  static Image constantColor(float red, float green, float blue, float alpha = 1.0f);

  ImageRect extent() const;
  bool isEmpty() const { return extent().isEmpty(); }
  const std::shared_ptr<const ImageNode>& node() const { return m_node; }
  // True when both are the very same recipe (not merely equal pixels).
  bool isSameRecipe(const Image& other) const { return m_node == other.m_node; }

  Image transformed(const AffineTransform& transform) const;
  Image cropped(const ImageRect& rect) const;
  // Repeats the edge pixels outward without end; the extent becomes infinite.
  Image clampedToExtent() const;
  Image applyingPixelOperation(PixelOperation operation) const;
  // This image drawn over `background` (source-over); the extent is the union of both.
  Image compositedOver(const Image& background) const;

 private:
  std::shared_ptr<const ImageNode> m_node;
};

}  // namespace vorn
