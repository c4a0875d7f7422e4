#include "platform/image/PixelBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace vorn {

namespace {
// Keeps pixel arithmetic inside int even after adding a region's size.
constexpr double kMaxCoordinate = 1 << 29;

// Fresh memory has to be faulted in page by page, and the allocator hands large blocks back to
// the system as soon as they are freed, so buffers that a render makes and drops every frame are
// kept for the next one. Band-sized buffers stay with the thread that used them; frame-sized ones
// (steps drawn whole, whole renders) go to one shared pool whose blocks are released once unused
// for a moment, so an idle process holds little.
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMB = std::size_t(1) << 18;  // floats per megabyte
constexpr std::size_t kMaxSmallFloats = 4 * kMB;
constexpr std::size_t kMaxLargeFloats = 192 * kMB;
constexpr auto kLargeBlockLife = std::chrono::seconds(2);

struct BlockList {
  struct Block {
    float* data;
    std::size_t capacity;
    Clock::time_point kept;
  };
  std::size_t maxFloats;
  std::size_t maxBlocks;
  std::vector<Block> blocks;
  std::size_t keptFloats = 0;

  ~BlockList() {
    for (const Block& block : blocks) delete[] block.data;
  }

  // The smallest kept block that fits and is not more than twice as large.
  float* take(std::size_t floats, std::size_t& capacity) {
    std::size_t best = blocks.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::size_t c = blocks[i].capacity;
      if (c >= floats && c / 2 <= floats && (best == blocks.size() || c < blocks[best].capacity)) best = i;
    }
    if (best == blocks.size()) return nullptr;
    const Block block = blocks[best];
    blocks.erase(blocks.begin() + std::ptrdiff_t(best));
    keptFloats -= block.capacity;
    capacity = block.capacity;
    return block.data;
  }

  // Blocks are kept oldest first; room is made by dropping the oldest.
  void keep(float* data, std::size_t capacity, Clock::time_point now) {
    while (!blocks.empty() && (blocks.size() >= maxBlocks || keptFloats + capacity > maxFloats)) dropOldest();
    blocks.push_back({data, capacity, now});
    keptFloats += capacity;
  }

  void dropOlderThan(Clock::time_point limit) {
    while (!blocks.empty() && blocks.front().kept < limit) dropOldest();
  }

  void dropOldest() {
    delete[] blocks.front().data;
    keptFloats -= blocks.front().capacity;
    blocks.erase(blocks.begin());
  }
};

// Trivially destructible, so it can still be read while the thread's other objects are destroyed.
thread_local bool t_smallBlocksGone = false;

struct SmallBlocks : BlockList {
  SmallBlocks() : BlockList{2 * kMaxSmallFloats, 16, {}} {}
  ~SmallBlocks() { t_smallBlocksGone = true; }
};

SmallBlocks* smallBlocks() {
  if (t_smallBlocksGone) return nullptr;
  thread_local SmallBlocks blocks;
  return &blocks;
}

struct LargeBlocks {
  std::mutex mutex;
  BlockList list{kMaxLargeFloats, 6, {}};
};

LargeBlocks& largeBlocks() {
  // Never destroyed: buffers may still be released while the process shuts down.
  static LargeBlocks* blocks = new LargeBlocks;
  return *blocks;
}

float* takeBlock(std::size_t floats, std::size_t& capacity) {
  if (floats <= kMaxSmallFloats) {
    SmallBlocks* small = smallBlocks();
    return small ? small->take(floats, capacity) : nullptr;
  }
  LargeBlocks& large = largeBlocks();
  std::lock_guard lock(large.mutex);
  large.list.dropOlderThan(Clock::now() - kLargeBlockLife);
  return large.list.take(floats, capacity);
}

void releaseBlock(float* data, std::size_t capacity) {
  if (capacity <= kMaxSmallFloats) {
    if (SmallBlocks* small = smallBlocks()) {
      small->keep(data, capacity, {});
      return;
    }
  } else if (capacity <= kMaxLargeFloats) {
    LargeBlocks& large = largeBlocks();
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(large.mutex);
    large.list.dropOlderThan(now - kLargeBlockLife);
    large.list.keep(data, capacity, now);
    return;
  }
  delete[] data;
}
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
  const std::size_t floats = std::size_t(rect.pixelCount()) * 4;
  std::size_t capacity = floats;
  float* data = takeBlock(floats, capacity);
  if (!data) data = new float[floats];
  m_data = std::unique_ptr<float[], Release>(data, Release{capacity});
}

void PixelBuffer::Release::operator()(float* data) const {
  if (data) releaseBlock(data, capacity);
}

void PixelBuffer::fillZero() {
  if (m_data) std::memset(m_data.get(), 0, std::size_t(m_rect.pixelCount()) * 4 * sizeof(float));
}

void PixelBuffer::copyFrom(const PixelBuffer& source) {
  const PixelRect overlap = m_rect.intersected(source.rect());
  if (overlap.isEmpty()) return;
  for (int y = overlap.y; y < overlap.maxY(); ++y) {
    std::memcpy(pixelAt(overlap.x, y), source.pixelAt(overlap.x, y), std::size_t(overlap.width) * 4 * sizeof(float));
  }
}

}  // namespace vorn
