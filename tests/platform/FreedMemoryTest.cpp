#include "platform/FreedMemory.h"
#include "platform/WorkPools.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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

}  // namespace
}  // namespace vorn
