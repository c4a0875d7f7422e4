#include "platform/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// What a thread lowered to the background reads, beside the application it belongs to.
struct Lowered {
  int niceness = 0;
  bool inBackground = false;
};

Lowered lowerAThread() {
  Lowered lowered;
  std::thread worker([&] {
    lowerCurrentThreadToBackground();
    lowered = {currentThreadNiceness(), currentThreadIsInBackground()};
  });
  worker.join();
  return lowered;
}

// An application started with `nice` (by a person, a script, a busy build machine): its filmstrip threads still
// give way to the rest of it, and the rest of it is not taken for background work, which the work pools would
// otherwise pass on to every thread they start for it. Each case raises the nice value of a process of its own, since
// no ordinary process can lower it again.
TEST(BackgroundPriorityDeathTest, ABackgroundThreadGivesWayToTheApplicationHoweverNiceItWasStarted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A test program itself run with `nice` tries the values it can still reach.
  const int runAt = currentThreadNiceness();
  for (const int startedAt : {0, 4, 9, 10, 15, 19}) {
    if (startedAt < runAt) continue;
    SCOPED_TRACE(startedAt);
    EXPECT_EXIT(
        {
          ::setpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()), startedAt);
          const int application = currentThreadNiceness();
          const Lowered lowered = lowerAThread();
          // Nothing lies below 19: there the thread can only be as nice as the rest.
          const bool below = application == 19 ? lowered.niceness == 19 : lowered.niceness > application;
          const bool applicationInForeground = application == 19 || !currentThreadIsInBackground();
          std::fprintf(stderr, "application %d, lowered thread %d%s%s\n", application, lowered.niceness,
                       lowered.inBackground ? "" : ", not taken as background",
                       applicationInForeground ? "" : ", the application taken as background");
          std::_Exit(below && lowered.inBackground && applicationInForeground && currentThreadNiceness() == application
                         ? 0
                         : 1);
        },
        testing::ExitedWithCode(0), "application");
  }
}

}  // namespace
}  // namespace vorn
