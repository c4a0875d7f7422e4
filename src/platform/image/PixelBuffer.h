#pragma once

#include "platform/image/ImageRect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

// A rectangle of whole pixels in image space (y up). Pixel (x, y) covers [x, x+1) × [y, y+1); its
// centre is (x + 0.5, y + 0.5).
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;

  bool isEmpty() const { return width <= 0 || height <= 0; }
  int maxX() const { return x + width; }
  int maxY() const { return y + height; }
  std::int64_t pixelCount() const { return isEmpty() ? 0 : std::int64_t(width) * height; }
  PixelRect intersected(const PixelRect& other) const;
  PixelRect translated(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
  ImageRect toImageRect() const { return {double(x), double(y), double(width), double(height)}; }

  // The whole pixels that cover `rect` (floor of the minimum, ceiling of the maximum); none for a
  // null, infinite or non-finite rectangle or one too large to address.
  static std::optional<PixelRect> covering(const ImageRect& rect);
  // The pixels whose centres lie inside `rect`. Infinite gives `within` itself.
  static PixelRect centresInside(const ImageRect& rect, const PixelRect& within);

  bool operator==(const PixelRect&) const = default;
};

// Read-only premultiplied float RGBA pixels of one rectangle that live in memory someone else owns: a
// pixel buffer, or a picture read where it lies. Row r holds the pixels of y = rect.y + r and starts
// `stride` floats (at least a row's worth) after row r - 1.
struct PixelRows {
  const float* origin = nullptr;  // row 0
  std::ptrdiff_t stride = 0;
  PixelRect rect;

  const float* row(int r) const { return origin + std::ptrdiff_t(r) * stride; }
  // The pixel at absolute image coordinates (x, y), which must lie inside rect.
  const float* pixelAt(int x, int y) const { return row(y - rect.y) + std::size_t(x - rect.x) * 4; }
};

// Premultiplied float RGBA pixels of one rectangle. Row r holds the pixels of y = rect.y + r, so
// rows run bottom to top like the image space itself. Renders make and drop many buffers of the
// same few sizes, so the memory comes from the recycled pixel memory: band-sized memory is kept by
// its thread, frame-sized memory in the shared pool.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // The pixels are left uninitialised; callers write every pixel or call fillZero().
  explicit PixelBuffer(const PixelRect& rect);

  const PixelRect& rect() const { return m_rect; }
  bool isEmpty() const { return m_rect.isEmpty(); }

  float* row(int r) { return m_data.get() + std::size_t(r) * std::size_t(m_rect.width) * 4; }
  const float* row(int r) const { return m_data.get() + std::size_t(r) * std::size_t(m_rect.width) * 4; }
  // The pixel at absolute image coordinates (x, y), which must lie inside rect().
  float* pixelAt(int x, int y) { return row(y - m_rect.y) + std::size_t(x - m_rect.x) * 4; }
  const float* pixelAt(int x, int y) const { return row(y - m_rect.y) + std::size_t(x - m_rect.x) * 4; }

  // Moves the rectangle by whole pixels; the pixels stay as they are.
  void translate(int dx, int dy) { m_rect = m_rect.translated(dx, dy); }

  // The pixels as rows to read; valid while the buffer lives and keeps its memory.
  PixelRows rows() const { return {m_data.get(), std::ptrdiff_t(m_rect.width) * 4, m_rect}; }

  void fillZero();
  // Copies the part of `source` that overlaps this buffer, at the same image coordinates.
  void copyFrom(const PixelBuffer& source);

 private:
  struct Release {
    std::size_t capacity;  // in bytes
    void operator()(float* data) const;
  };

  PixelRect m_rect;
  std::unique_ptr<float[], Release> m_data;
};

}  // namespace vorn
