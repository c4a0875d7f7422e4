#include "platform/WorkStop.h"

#include "platform/ProcessKeeps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace vorn {
namespace {

// How a loop is handed its stop: from its owner's source, joined with a flag of its caller's own, or with no cancel of
// its own at all.
enum class Made { fromASource, joiningAFlag, withoutACancel };

struct StopCase {
  Made made;
  bool ownCancel;
  bool workEnds;
  bool stopped;
};

// A loop looks at one stop, and it answers for its own cancel and for the end of the process's work alike, whichever
// comes first, as a stop token joined with the end's does; its own cancel alone tells the two apart.
TEST(WorkStop, AnswersItsOwnCancelAndTheEndOfTheWorkAlike) {
  for (const StopCase& c : {StopCase{Made::fromASource, false, false, false},
                            {Made::fromASource, true, false, true},
                            {Made::fromASource, false, true, true},
                            {Made::fromASource, true, true, true},
                            {Made::joiningAFlag, false, false, false},
                            {Made::joiningAFlag, true, false, true},
                            {Made::joiningAFlag, false, true, true},
                            {Made::joiningAFlag, true, true, true},
                            {Made::withoutACancel, false, false, false},
                            {Made::withoutACancel, false, true, true}}) {
    SCOPED_TRACE(testing::Message() << "made " << static_cast<int>(c.made) << ", own cancel " << c.ownCancel
                                    << ", the work ending " << c.workEnds);
    WorkStopSource source;
    std::atomic<bool> flag{false};
    const WorkStop stop = c.made == Made::fromASource    ? source.token()
                          : c.made == Made::joiningAFlag ? WorkStop::joining(&flag)
                                                         : WorkStop();
    // Made before either comes, as a loop's stop is handed to it before it runs.
    EXPECT_FALSE(stop.stopRequested());
    if (c.ownCancel) {
      source.requestStop();
      flag = true;
    }
    std::optional<processkeeps::WorkEnding> ending;
    if (c.workEnds) ending.emplace();
    EXPECT_EQ(stop.stopRequested(), c.stopped);
    EXPECT_EQ(stop.cancelRequested(), c.ownCancel);
    bool seenElsewhere = false;
    std::thread([&] { seenElsewhere = stop.stopRequested(); }).join();
    EXPECT_EQ(seenElsewhere, c.stopped) << "a loop on another thread saw otherwise";
    ending.reset();
    EXPECT_EQ(stop.stopRequested(), c.ownCancel) << "the end's answer outlived the end";
  }
}

// The owner's source and every stop it handed out share one cancel, which a stop keeps for as long as its loop holds
// it, after its owner has let go of the source (a load whose cache went while the load ran).
TEST(WorkStop, EveryCopyOfASourceAndItsStopsShareOneCancel) {
  std::optional<WorkStopSource> owner;
  owner.emplace();
  const WorkStop first = owner->token();
  const WorkStopSource copy = *owner;
  const WorkStop second = copy.token();
  WorkStopSource another;
  owner->requestStop();
  EXPECT_TRUE(first.stopRequested());
  EXPECT_TRUE(second.stopRequested());
  EXPECT_TRUE(copy.cancelRequested());
  EXPECT_FALSE(another.stopRequested()) << "a source of its own shared another's cancel";
  owner.reset();
  EXPECT_TRUE(first.stopRequested()) << "the stop lost its cancel with its owner's source";
  owner.emplace();
  EXPECT_FALSE(owner->stopRequested());
}

}  // namespace
}  // namespace vorn
