#include "platform/FreedMemory.h"
#include "platform/BackgroundPriority.h"
#include "platform/WorkPools.h"
#include "support/Waits.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vorn {
namespace {

// A leftover that notes when it is freed.
std::shared_ptr<void> leftover(std::atomic<int>& freed) {
  return std::shared_ptr<void>(new int(0), [&freed](void* held) {
    delete static_cast<int*>(held);
    ++freed;
  });
}

// What a large read leaves is freed at the next hand-back of freed memory, not before; at most two wait for it, an
// older one being freed as soon as a third comes.
TEST(FreedMemory, LeftoversWaitForTheNextReleaseAndAtMostTwoAreKept) {
  releaseFreedMemory();
  std::atomic<int> first{0}, second{0}, third{0};
  keepUntilReleased(leftover(first));
  keepUntilReleased(leftover(second));
  vorn::workpools::waitForDone();
  EXPECT_EQ(first + second, 0);
  keepUntilReleased(leftover(third));
  vorn::workpools::waitForDone();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second + third, 0);
  keepUntilReleased(nullptr);
  releaseFreedMemory();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
}

// A hand-back aside frees what waits for it on a thread of its own below the usual priority, and leaves the caller's
// alone: the main thread asks for it after a large project opened or was edited, and never waits on it.
TEST(FreedMemory, AHandBackAsideFreesOnAThreadOfItsOwnAtBackgroundPriority) {
  releaseFreedMemory();
  const int callerNiceness = currentThreadNiceness();
  std::promise<std::pair<std::thread::id, int>> freedPromise;
  std::future<std::pair<std::thread::id, int>> freed = freedPromise.get_future();
  keepUntilReleased(std::shared_ptr<void>(new int(0), [&freedPromise](void* held) {
    delete static_cast<int*>(held);
    freedPromise.set_value({std::this_thread::get_id(), currentThreadNiceness()});
  }));
  releaseFreedMemoryAside();
  ASSERT_EQ(freed.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
  const auto [thread, niceness] = freed.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  // A caller already at background priority or below starts the pool at its own.
  EXPECT_GT(niceness, std::min(callerNiceness, 9));
  EXPECT_EQ(currentThreadNiceness(), callerNiceness);
}

}  // namespace
}  // namespace vorn
