#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelMemory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorn {
namespace {

// Sizes no other test of this process asks for, so the shared pool holds nothing of them at first.
constexpr int kWidth = 1931;
constexpr int kHeight = 1087;

QImage framePicture() {
  const qsizetype line = qsizetype(kWidth) * 4;
  return pixelmemory::image(kWidth, kHeight, line, std::size_t(line) * kHeight + 64, QImage::Format_RGBA8888);
}

TEST(PixelMemory, PictureMemoryIsReusedOnlyOnceEveryCopyIsGoneOnAnyThread) {
  QImage first = framePicture();
  ASSERT_FALSE(first.isNull());
  const uchar* memory = first.constBits();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 64, 0u);
  EXPECT_EQ(first.bytesPerLine(), kWidth * 4);
  first.fill(Qt::red);

  // A copy held elsewhere keeps the memory from the next picture, and its pixels stay as they were.
  QImage held = first;
  first = QImage();
  QImage second = framePicture();
  EXPECT_NE(second.constBits(), memory);
  second.fill(Qt::blue);
  EXPECT_EQ(held.pixelColor(kWidth - 1, kHeight - 1), QColor(Qt::red));

  // The last copy goes on another thread (as a decoded frame does once the compositor is done with
  // it); the next picture of that size takes the memory back.
  std::thread([moved = std::move(held)]() mutable { moved = QImage(); }).join();
  const QImage third = framePicture();
  EXPECT_EQ(third.constBits(), memory);
}

TEST(PixelMemory, BlocksServeOnlyRequestsOfAboutTheirSize) {
  struct Case {
    std::size_t kept;
    std::size_t asked;
    bool reused;
  };
  // Blocks so large that keeping one makes the pool let go of nearly everything else it holds.
  const Case cases[] = {
      {180'000'000, 180'000'000, true},
      {180'000'000, 100'000'000, true},   // at most twice what is asked
      {180'000'000, 80'000'000, false},   // more than twice as large
      {100'000'000, 180'000'000, false},  // too small
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kept << " kept, " << c.asked << " asked");
    std::size_t capacity = 0;
    void* kept = pixelmemory::take(c.kept, capacity, pixelmemory::Keeper::shared);
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(capacity, c.kept);
    pixelmemory::release(kept, capacity, pixelmemory::Keeper::shared);
    std::size_t again = 0;
    void* taken = pixelmemory::take(c.asked, again, pixelmemory::Keeper::shared);
    ASSERT_NE(taken, nullptr);
    EXPECT_GE(again, c.asked);
    EXPECT_EQ(taken == kept, c.reused);
    pixelmemory::release(taken, again, pixelmemory::Keeper::shared);
    // Empty the pool of this case's blocks for the next case.
    std::size_t a = 0, b = 0;
    void* x = pixelmemory::take(c.kept, a, pixelmemory::Keeper::shared);
    void* y = pixelmemory::take(c.asked, b, pixelmemory::Keeper::shared);
    std::free(x);
    std::free(y);
  }
}

TEST(PixelMemory, PixelBuffersOfOneThreadReuseTheirMemory) {
  // Bands of this size that earlier work on this thread kept would be taken first.
  pixelmemory::dropKeptBlocks();
  const PixelRect band{0, 0, 1931, 61};
  const float* memory = nullptr;
  {
    PixelBuffer buffer(band);
    memory = buffer.row(0);
  }
  PixelBuffer again(band);
  EXPECT_EQ(again.row(0), memory);
  // A buffer still alive is never handed out twice.
  PixelBuffer other(band);
  EXPECT_NE(other.row(0), again.row(0));
}

// Of kept blocks of one size, the next buffer takes the one let go of last, whose memory is still warm, whichever
// order the blocks were first made in.
TEST(PixelMemory, ABufferTakesTheBlockLetGoOfLast) {
  pixelmemory::dropKeptBlocks();
  const PixelRect band{0, 0, 1931, 61};
  for (const bool firstGoesLast : {false, true}) {
    SCOPED_TRACE(firstGoesLast ? "the first made goes last" : "the last made goes last");
    std::optional<PixelBuffer> first(std::in_place, band);
    std::optional<PixelBuffer> second(std::in_place, band);
    const float* lastLetGo = firstGoesLast ? first->row(0) : second->row(0);
    const float* letGoBefore = firstGoesLast ? second->row(0) : first->row(0);
    (firstGoesLast ? second : first).reset();
    (firstGoesLast ? first : second).reset();
    PixelBuffer warm(band);
    EXPECT_EQ(warm.row(0), lastLetGo);
    PixelBuffer next(band);
    EXPECT_EQ(next.row(0), letGoBefore);
  }
  pixelmemory::dropKeptBlocks();
}

TEST(PixelMemory, ImpossiblePicturesAreNull) {
  EXPECT_TRUE(pixelmemory::image(0, 10, 40, 400, QImage::Format_RGBA8888).isNull());
  EXPECT_TRUE(pixelmemory::image(10, 10, 40, 399, QImage::Format_RGBA8888).isNull());
  EXPECT_TRUE(pixelmemory::image(10, -1, 40, 400, QImage::Format_RGBA8888).isNull());
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Bytes the allocator has handed out and not been given back (AddressSanitizer's allocator keeps no count).
std::size_t allocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// At a rest point every block kept for reuse is let go: those of a thread that is alive but idle, as a
// pool thread waiting for work is, and those of the shared pool; the next buffer is simply made anew.
TEST(PixelMemory, KeptBlocksAreLetGoAtARestPoint) {
  constexpr std::size_t kBlock = std::size_t(3) << 20;
  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;
  std::thread idle([&] {
    std::size_t capacity = 0;
    void* block = pixelmemory::take(kBlock, capacity, pixelmemory::Keeper::thisThread);
    pixelmemory::release(block, capacity, pixelmemory::Keeper::thisThread);
    std::unique_lock lock(mutex);
    stage = 1;
    changed.notify_all();
    changed.wait(lock, [&] { return stage == 2; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stage == 1; });
  }
  std::size_t capacity = 0;
  void* shared = pixelmemory::take(kBlock + 4096, capacity, pixelmemory::Keeper::shared);
  pixelmemory::release(shared, capacity, pixelmemory::Keeper::shared);

  const std::size_t kept = allocatedBytes();
  pixelmemory::dropKeptBlocks();
  EXPECT_GE(kept - allocatedBytes(), 2 * kBlock);
  {
    std::lock_guard lock(mutex);
    stage = 2;
  }
  changed.notify_all();
  idle.join();
}
#endif

}  // namespace
}  // namespace vorn
