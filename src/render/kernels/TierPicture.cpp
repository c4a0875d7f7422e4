#include "render/kernels/TierPicture.h"

#include "platform/image/ImageNode.h"
#include "platform/image/ImageRenderer.h"
#include "platform/image/PixelOperationNode.h"
#include "platform/image/SourceImageNode.h"
#include "render/frame/ReducedPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

namespace {

// The share of the pixel [p, p + 1) that [from, to) covers.
double shareOf(int p, double from, double to) {
  return std::clamp(std::min(p + 1.0, to) - std::max(double(p), from), 0.0, 1.0);
}

// `full`'s pixels of `kept` (top row first), repeated outwards over the pixels `reduction` times those of
// `tier` (top row first): the full frame's picture clamped to its edges, over the blocks the tier averages.
QImage repeatedOutwards(const QImage& full, const QRect& kept, const QRect& tier, int reduction) {
  const int bytes = full.depth() / 8;
  QImage out(tier.width() * reduction, tier.height() * reduction, full.format());
  if (out.isNull()) return out;
  const int firstColumn = tier.x() * reduction, firstRow = tier.y() * reduction;
  const int left = std::clamp(kept.x() - firstColumn, 0, out.width());
  const int right = std::clamp(kept.x() + kept.width() - firstColumn, left, out.width());
  for (int r = 0; r < out.height(); ++r) {
    const uchar* source = full.constScanLine(std::clamp(firstRow + r, kept.y(), kept.y() + kept.height() - 1));
    uchar* row = out.scanLine(r);
    const uchar* first = source + std::size_t(kept.x()) * bytes;
    const uchar* last = source + std::size_t(kept.x() + kept.width() - 1) * bytes;
    for (int i = 0; i < left; ++i) std::memcpy(row + std::size_t(i) * bytes, first, bytes);
    if (right > left) {
      std::memcpy(row + std::size_t(left) * bytes, source + std::size_t(firstColumn + left) * bytes,
                  std::size_t(right - left) * bytes);
    }
    for (int i = right; i < out.width(); ++i) std::memcpy(row + std::size_t(i) * bytes, last, bytes);
  }
  return out;
}

// `input` cut to `rect`, each pixel weighed by the share of it that `rect` covers: a cut whose edges fall
// inside pixels, as a finer grid's cut at its own pixels looks averaged down.
class CoverageCropNode final : public ImageNode {
 public:
  CoverageCropNode(Image input, const ImageRect& rect)
      : m_inputs{std::move(input)}, m_rect(rect), m_extent(m_inputs[0].extent().intersected(rect)) {}

  ImageRect extent() const override { return m_extent; }
  bool writesEveryPixel() const override { return true; }
  const std::vector<Image>* inputsReadInPlace() const override { return &m_inputs; }
  PixelRect knownOpaque(const PixelRect& region) const override {
    const PixelRect whole{int(std::ceil(m_rect.minX())), int(std::ceil(m_rect.minY())),
                          int(std::floor(m_rect.maxX())) - int(std::ceil(m_rect.minX())),
                          int(std::floor(m_rect.maxY())) - int(std::ceil(m_rect.minY()))};
    const PixelRect inside = region.intersected(whole);
    return inside.isEmpty() ? PixelRect{} : ImageRenderer::knownOpaque(m_inputs[0], inside);
  }

  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    const PixelRect region = out.rect();
    out = renderer.render(m_inputs[0], region);
    std::vector<float> columns(std::size_t(region.width));
    for (int i = 0; i < region.width; ++i)
      columns[std::size_t(i)] = float(shareOf(region.x + i, m_rect.minX(), m_rect.maxX()));
    renderer.parallelRows(region.height, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) {
        const float row = float(shareOf(region.y + r, m_rect.minY(), m_rect.maxY()));
        float* p = out.row(r);
        for (int i = 0; i < region.width; ++i, p += 4) {
          const float share = row * columns[std::size_t(i)];
          if (share == 1.0f) continue;
          for (int c = 0; c < 4; ++c) p[c] *= share;
        }
      }
    });
  }

 private:
  std::vector<Image> m_inputs;
  ImageRect m_rect;
  ImageRect m_extent;
};

class TierPictureNode final : public ImageNode {
 public:
  TierPictureNode(Image drawn, QImage full, int reduction, const ImageRect& fullExtent)
      : m_inputs{std::move(drawn)}, m_full(std::move(full)), m_reduction(reduction), m_fullExtent(fullExtent) {
    if (const std::optional<PixelRect> covering = PixelRect::covering(fullExtent)) {
      m_kept = PixelRect::centresInside(fullExtent, *covering).intersected({0, 0, m_full.width(), m_full.height()});
    }
  }

  ImageRect extent() const override { return m_inputs[0].extent(); }
  bool writesEveryPixel() const override { return true; }
  const std::vector<Image>* inputsReadInPlace() const override { return &m_inputs; }
  PixelRect knownOpaque(const PixelRect& region) const override {
    return ImageRenderer::knownOpaque(m_inputs[0], region);
  }
  void render(ImageRenderer& renderer, PixelBuffer& out) const override {
    out = renderer.render(m_inputs[0], out.rect());
  }

  // The full frame's picture at the tier's scale (y up).
  ImageRect scaledExtent() const {
    const double k = m_reduction;
    return {m_fullExtent.x / k, m_fullExtent.y / k, m_fullExtent.width / k, m_fullExtent.height / k};
  }
  int reduction() const { return m_reduction; }

  // Made the first time a kernel asks, from the full frame's picture, which is let go of then.
  const Image& continued() const {
    std::call_once(m_continuing, [this] {
      m_continued = makeContinued();
      m_full = QImage();
    });
    return m_continued;
  }

 private:
  Image makeContinued() const {
    if (m_kept.isEmpty() || m_full.isNull()) return m_inputs[0].clampedToExtent();
    QImage full = m_full;
    // Whole pixels of one or more bytes are repeated as they are; a picture of any other layout is converted.
    if (full.depth() % 8 != 0 || full.format() == QImage::Format_Indexed8) {
      const bool deep = SourceImageNode::depthFor(full.format()) != SourceImageNode::Depth::uint8;
      full = full.convertToFormat(deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    }
    const int k = m_reduction;
    const int height = full.height();
    // The kept pixels with the top row first, and the tier's pixels that hold them and one more on every side:
    // past those, every tier pixel averages full pixels repeated from the same edge pixels as its neighbour.
    const QRect kept(m_kept.x, height - m_kept.maxY(), m_kept.width, m_kept.height);
    const int x0 = kept.x() / k - 1, x1 = (kept.x() + kept.width() + k - 1) / k + 1;
    const int y0 = kept.y() / k - 1, y1 = (kept.y() + kept.height() + k - 1) / k + 1;
    const QImage repeated = repeatedOutwards(full, kept, QRect(x0, y0, x1 - x0, y1 - y0), k);
    const QImage averaged = ReducedPicture::averaged(repeated, k);
    if (averaged.isNull()) return m_inputs[0].clampedToExtent();
    // The tier's rows count up from its bottom edge, as the drawn picture's do.
    const int tierHeight = (height + k - 1) / k;
    return Image::fromQImage(averaged).transformed(AffineTransform::translation(x0, tierHeight - y1)).clampedToExtent();
  }

  std::vector<Image> m_inputs;  // the drawn picture
  mutable QImage m_full;
  int m_reduction;
  ImageRect m_fullExtent;
  PixelRect m_kept;  // of the full frame, y up
  mutable std::once_flag m_continuing;
  mutable Image m_continued;
};

// The tier picture `picture` is, or lies under a run of per-pixel operations on; the operations, the last made
// first, into `operations`.
const TierPictureNode* tierPictureOf(const Image& picture, std::vector<const PixelOperation*>* operations = nullptr) {
  const ImageNode* node = picture.node().get();
  while (node && node->kind() == ImageNode::Kind::pixelOperation) {
    const auto* step = static_cast<const PixelOperationNode*>(node);
    if (operations) operations->push_back(&step->operation());
    node = step->input().node().get();
  }
  return dynamic_cast<const TierPictureNode*>(node);
}

}  // namespace

Image TierPicture::make(const Image& drawn, const QImage& full, int reduction, const ImageRect& fullExtent) {
  if (reduction <= 1 || full.isNull() || !drawn.node()) return drawn;
  return Image(std::make_shared<TierPictureNode>(drawn, full, reduction, fullExtent));
}

Image TierPicture::clampedToExtent(const Image& picture) {
  std::vector<const PixelOperation*> operations;
  const TierPictureNode* tier = tierPictureOf(picture, &operations);
  if (!tier) return picture.clampedToExtent();
  Image continued = tier->continued();
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) continued = continued.applyingPixelOperation(**it);
  return continued;
}

Image TierPicture::cropped(const Image& result, const ImageRect& rect, double pixelScale) {
  if (!(pixelScale > 0 && pixelScale < 1) || !std::isfinite(pixelScale) || rect.isInfinite() || rect.isNull()) {
    return result.cropped(rect);
  }
  const double k = 1 / pixelScale;
  const ImageRect full{rect.x * k, rect.y * k, rect.width * k, rect.height * k};
  const std::optional<PixelRect> covering = PixelRect::covering(full);
  if (!covering) return result.cropped(rect);
  const PixelRect kept = PixelRect::centresInside(full, *covering);
  const ImageRect share{kept.x / k, kept.y / k, kept.width / k, kept.height / k};
  if (kept.isEmpty() || !result.node() || result.extent().intersected(share).isEmpty()) return Image();
  return Image(std::make_shared<CoverageCropNode>(result, share));
}

ImageRect TierPicture::extent(const Image& picture) {
  const TierPictureNode* tier = tierPictureOf(picture);
  return tier ? tier->scaledExtent() : picture.extent();
}

}  // namespace vorn
