/*
 * Works out which whole pixels a rectangle touches and holds float RGBA pixels for such a
 * rectangle in recycled memory. A buffer takes its block when constructed and hands it back
 * through its deleter. An empty one holds no block, so filling and copying do nothing. Copying
 * goes through the intersection of both rectangles, which keeps every row access inside both
 * buffers.
 */
#include "platform/image/PixelBuffer.h"

#include "platform/image/PixelMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vorn {

namespace {
// Keeps pixel arithmetic inside int even after adding a region's size.
constexpr double kMaxCoordinate = 1 << 29;
}  // namespace

PixelRect PixelRect::intersected(const PixelRect& other) const {
  const int x0 = std::max(x, other.x);
  const int y0 = std::max(y, other.y);
  const int x1 = std::min(maxX(), other.maxX());
  const int y1 = std::min(maxY(), other.maxY());
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<PixelRect> PixelRect::covering(const ImageRect& rect) {
  if (rect.isNull() || rect.isInfinite()) return std::nullopt;
  const ImageRect r = rect.integral();
  if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY()))
    return std::nullopt;
  // Checked while still doubles, since converting a value outside int's range is undefined.
  if (std::abs(r.minX()) > kMaxCoordinate || std::abs(r.minY()) > kMaxCoordinate ||
      std::abs(r.maxX()) > kMaxCoordinate || std::abs(r.maxY()) > kMaxCoordinate)
    return std::nullopt;
  return PixelRect{int(r.minX()), int(r.minY()), int(r.width), int(r.height)};
}

PixelRect PixelRect::centresInside(const ImageRect& rect, const PixelRect& within) {
  if (rect.isInfinite()) return within;
  if (rect.isEmpty()) return {within.x, within.y, 0, 0};
  const ImageRect r = rect.standardized();
  // Centre c = p + 0.5 lies inside when min <= c < max.
  auto first = [](double min, int lo) { return std::max<double>(lo, std::ceil(min - 0.5)); };
  // The end is exclusive: for 2.5 to 4.5, first gives ceil(2.0) = 2 and end gives ceil(4.0) = 4,
  // so pixels 2 and 3 are in, while pixel 4, centred on the maximum, is out.
  auto end = [](double max, int hi) { return std::min<double>(hi, std::ceil(max - 0.5)); };
  const double x0 = first(r.minX(), within.x);
  const double y0 = first(r.minY(), within.y);
  const double x1 = end(r.maxX(), within.maxX());
  const double y1 = end(r.maxY(), within.maxY());
  if (x1 <= x0 || y1 <= y0) return {within.x, within.y, 0, 0};
  return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

PixelBuffer::PixelBuffer(const PixelRect& rect) : m_rect(rect) {
  if (rect.isEmpty()) {
    m_rect.width = std::max(0, m_rect.width);
    m_rect.height = std::max(0, m_rect.height);
    return;
  }
  const std::size_t bytes = std::size_t(rect.pixelCount()) * 4 * sizeof(float);
  std::size_t capacity = 0;
  auto* data = static_cast<float*>(pixelmemory::take(bytes, capacity, pixelmemory::Keeper::thisThread));
  if (!data) throw std::bad_alloc();
  // The block may be larger than asked for, so the deleter carries its real capacity, by which the
  // pool files it.
  m_data = std::unique_ptr<float[], Release>(data, Release{capacity});
}

void PixelBuffer::Release::operator()(float* data) const {
  // The block joins those of the thread that drops the buffer, which need not be the one that made
  // it.
  pixelmemory::release(data, capacity, pixelmemory::Keeper::thisThread);
}

void PixelBuffer::fillZero() {
  if (m_data) std::memset(m_data.get(), 0, std::size_t(m_rect.pixelCount()) * 4 * sizeof(float));
}

void PixelBuffer::copyFrom(const PixelBuffer& source) {
  const PixelRect overlap = m_rect.intersected(source.rect());
  if (overlap.isEmpty()) return;
  // Row by row, as the two buffers may differ in width; pixels outside the overlap keep their
  // values.
  for (int y = overlap.y; y < overlap.maxY(); ++y) {
    std::memcpy(pixelAt(overlap.x, y), source.pixelAt(overlap.x, y), std::size_t(overlap.width) * 4 * sizeof(float));
  }
}

}  // namespace vorn
