#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"
#include "platform/BackgroundPriority.h"
#include "platform/WorkPools.h"
#include "support/Waits.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vorn::test {
namespace {

class EditorStateClosingTest : public EditorStateFixture {};

// A project's look at a large picture still decoding as the project closes (render_frame, whose job on the quick jobs
// still waits for the decode; a card's face of a large HEIF): the decode runs on by itself, and from the close on it
// gives way, with every thread it starts, to what comes next, as it does to the end of the work; its caller is still
// answered. It kept its priority, and on one core took two thirds of the core from the next project's open.
TEST_F(EditorStateClosingTest, ADecodeTheProjectLeftRunningGivesWayOnceItCloses) {
  makeEditor(stubFor(sampleProject(), false));
  scheduler->settle();
  struct Held {
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> nicenessAtStart{-100};
    std::atomic<int> nicenessAfterTheClose{-100};
    std::atomic<int> startedNiceness{-100};
  };
  const auto held = std::make_shared<Held>();
  struct LetGo {
    std::shared_ptr<Held> held;
    ~LetGo() {
      held->release.release();
      workpools::waitForDone(kHangMilliseconds);
    }
  } letGo{held};
  std::future<bool> look = std::async(std::launch::async, [held] {
    return workpools::callLeftRunningAtTheEnd([held] {
      held->nicenessAtStart = currentThreadNiceness();
      held->started.release();
      held->release.acquire();
      held->nicenessAfterTheClose = currentThreadNiceness();
      std::thread([held] { held->startedNiceness = currentThreadNiceness(); }).join();
    });
  });
  ASSERT_TRUE(held->started.tryAcquire(1, kHangMilliseconds));
  editor->close();
  held->release.release();
  ASSERT_EQ(look.wait_for(std::chrono::milliseconds(kHangMilliseconds)), std::future_status::ready);
  EXPECT_TRUE(look.get()) << "the look was not answered";
  EXPECT_LT(held->nicenessAtStart, 19);
  EXPECT_EQ(held->nicenessAfterTheClose, 19) << "the decode kept its priority past its project's close";
  EXPECT_EQ(held->startedNiceness, 19) << "a thread the decode started then did not give way";
}

}  // namespace
}  // namespace vorn::test
