#include "platform/image/PixelMemory.h"

#include "platform/ProcessKeeps.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vorn::pixelmemory {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kAlignment = 64;
constexpr std::size_t kMB = std::size_t(1) << 20;
// A thread keeps band-sized blocks; larger ones made and dropped on one thread go to the shared pool.
constexpr std::size_t kMaxThreadBlock = 16 * kMB;
constexpr std::size_t kMaxShared = 192 * kMB;
constexpr auto kSharedBlockLife = std::chrono::seconds(2);

void* allocate(std::size_t bytes, std::size_t& capacity) {
  capacity = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  return std::aligned_alloc(kAlignment, capacity);
}

struct BlockList {
  struct Block {
    void* data;
    std::size_t capacity;
    Clock::time_point kept;
  };
  std::size_t maxBytes;
  std::size_t maxBlocks;
  std::vector<Block> blocks;
  std::size_t keptBytes = 0;

  ~BlockList() {
    for (const Block& block : blocks) std::free(block.data);
  }

  // The smallest kept block that fits and is not more than twice as large; of blocks of one size, the one kept
  // last, whose memory is the likeliest to be in the cache still.
  void* take(std::size_t bytes, std::size_t& capacity) {
    std::size_t best = blocks.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::size_t c = blocks[i].capacity;
      if (c >= bytes && c / 2 <= bytes && (best == blocks.size() || c <= blocks[best].capacity)) best = i;
    }
    if (best == blocks.size()) return nullptr;
    const Block block = blocks[best];
    blocks.erase(blocks.begin() + std::ptrdiff_t(best));
    keptBytes -= block.capacity;
    capacity = block.capacity;
    return block.data;
  }

  // Blocks are kept oldest first; room is made by dropping the oldest. A block larger than the whole
  // bound is not kept.
  void keep(void* data, std::size_t capacity, Clock::time_point now) {
    if (capacity > maxBytes) {
      std::free(data);
      return;
    }
    while (!blocks.empty() && (blocks.size() >= maxBlocks || keptBytes + capacity > maxBytes)) dropOldest();
    blocks.push_back({data, capacity, now});
    keptBytes += capacity;
  }

  void dropOlderThan(Clock::time_point limit) {
    while (!blocks.empty() && blocks.front().kept < limit) dropOldest();
  }

  void dropOldest() {
    std::free(blocks.front().data);
    keptBytes -= blocks.front().capacity;
    blocks.erase(blocks.begin());
  }
};

// Trivially destructible, so it can still be read while the thread's other objects are destroyed.
thread_local bool t_threadBlocksGone = false;

struct ThreadBlocks;

// Every thread's kept blocks, so that a rest point can let go of them all: a thread that rendered once and
// then waits in its pool would otherwise keep its blocks for as long as the process runs.
struct ThreadBlockRegistry {
  std::mutex mutex;
  std::vector<ThreadBlocks*> lists;
};

// The kept blocks, of every thread and the shared pool, are one keep of the process.
void keepKeptBlocksForgettable() {
  static std::once_flag once;
  std::call_once(once, [] { processkeeps::add(&dropKeptBlocks); });
}

ThreadBlockRegistry& threadBlockRegistry() {
  // Never destroyed: threads may end while the process shuts down.
  static ThreadBlockRegistry* registry = [] {
    keepKeptBlocksForgettable();
    return new ThreadBlockRegistry;
  }();
  return *registry;
}

struct ThreadBlocks : BlockList {
  // Its own thread takes it for every block; another thread only to let go of them all. Uncontended
  // nearly always.
  std::mutex mutex;

  ThreadBlocks() : BlockList{32 * kMB, 16, {}} {
    ThreadBlockRegistry& registry = threadBlockRegistry();
    std::lock_guard lock(registry.mutex);
    registry.lists.push_back(this);
  }
  ~ThreadBlocks() {
    {
      ThreadBlockRegistry& registry = threadBlockRegistry();
      std::lock_guard lock(registry.mutex);
      registry.lists.erase(std::find(registry.lists.begin(), registry.lists.end(), this));
    }
    t_threadBlocksGone = true;
  }
};

ThreadBlocks* threadBlocks() {
  if (t_threadBlocksGone) return nullptr;
  thread_local ThreadBlocks blocks;
  return &blocks;
}

struct SharedBlocks {
  std::mutex mutex;
  BlockList list{kMaxShared, 12, {}};
};

SharedBlocks& sharedBlocks() {
  // Never destroyed: memory may still be released while the process shuts down.
  static SharedBlocks* blocks = [] {
    keepKeptBlocksForgettable();
    return new SharedBlocks;
  }();
  return *blocks;
}

struct ImageBlock {
  void* data;
  std::size_t capacity;
};

void releaseImage(void* info) {
  auto* block = static_cast<ImageBlock*>(info);
  release(block->data, block->capacity, Keeper::shared);
  delete block;
}

}  // namespace

void* take(std::size_t bytes, std::size_t& capacity, Keeper keeper) {
  if (bytes == 0) bytes = 1;
  void* data = nullptr;
  if (keeper == Keeper::thisThread && bytes <= kMaxThreadBlock) {
    if (ThreadBlocks* own = threadBlocks()) {
      std::lock_guard lock(own->mutex);
      data = own->take(bytes, capacity);
    }
  } else {
    SharedBlocks& shared = sharedBlocks();
    std::lock_guard lock(shared.mutex);
    shared.list.dropOlderThan(Clock::now() - kSharedBlockLife);
    data = shared.list.take(bytes, capacity);
  }
  return data ? data : allocate(bytes, capacity);
}

void release(void* data, std::size_t capacity, Keeper keeper) {
  if (!data) return;
  if (keeper == Keeper::thisThread && capacity <= kMaxThreadBlock) {
    if (ThreadBlocks* own = threadBlocks()) {
      std::lock_guard lock(own->mutex);
      own->keep(data, capacity, {});
      return;
    }
    std::free(data);
    return;
  }
  SharedBlocks& shared = sharedBlocks();
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(shared.mutex);
  shared.list.dropOlderThan(now - kSharedBlockLife);
  shared.list.keep(data, capacity, now);
}

void dropKeptBlocks() {
  {
    ThreadBlockRegistry& registry = threadBlockRegistry();
    std::lock_guard lock(registry.mutex);
    for (ThreadBlocks* list : registry.lists) {
      std::lock_guard listLock(list->mutex);
      while (!list->blocks.empty()) list->dropOldest();
    }
  }
  SharedBlocks& shared = sharedBlocks();
  std::lock_guard lock(shared.mutex);
  while (!shared.list.blocks.empty()) shared.list.dropOldest();
}

QImage image(int width, int height, qsizetype bytesPerLine, std::size_t bytes, QImage::Format format) {
  if (width <= 0 || height <= 0 || bytesPerLine <= 0 || bytes < std::size_t(bytesPerLine) * std::size_t(height))
    return QImage();
  std::size_t capacity = 0;
  void* data = take(bytes, capacity, Keeper::shared);
  if (!data) return QImage();
  auto* block = new ImageBlock{data, capacity};
  QImage result(static_cast<uchar*>(data), width, height, bytesPerLine, format, releaseImage, block);
  if (result.isNull()) releaseImage(block);
  return result;
}

}  // namespace vorn::pixelmemory
