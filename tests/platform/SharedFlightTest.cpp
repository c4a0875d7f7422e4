/*
 * Checks how coroutines waiting on an AwaitLatch, or sharing one flight's result, are let go.
 * Small helper coroutines wait on the object and record in the test's own locals what they got and
 * how often they went on. A test starts them, opens the latch or ends the flight, and reads the
 * record twice: right after that call, then after the event loop has run. The first reading tells
 * Resumption::now from Resumption::queued, and the second shows that the waiter went on once in
 * both cases.
 */
#include "platform/SharedFlight.h"

#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A QCoro task starts running when called, so this reaches the co_await before it returns, and
// dropping the returned task does not cancel it. The latch is taken by value yet answers to the
// caller's open(), so copies share one state. `passed` is a reference and must outlive the wait.
QCoro::Task<> passLatch(AwaitLatch latch, int& passed) {
  co_await latch;
  ++passed;
}

// What one joiner of a flight ended with: the value, or the text of the error it caught.
struct Joined {
  // Counted after the try block, so a value and an error both add one; 0 means the joiner is still
  // waiting.
  int resumed = 0;
  QString value;
  QString error;
};

QCoro::Task<> joinFlight(std::shared_ptr<SharedValueFlight<QString>> flight, Joined& into) {
  // The awaiter is a local of the coroutine, so it keeps its share of the flight until the joiner
  // has finished, even if the caller lets go.
  SharedValueFlightAwaiter<QString> joined{std::move(flight)};
  try {
    into.value = co_await joined;
  } catch (const std::runtime_error& error) {
    into.error = QString::fromUtf8(error.what());
  }
  ++into.resumed;
}

// The same as joinFlight for a flight without a value: `into.value` stays empty and only an error
// leaves text.
QCoro::Task<> joinPlainFlight(std::shared_ptr<SharedFlight> flight, Joined& into) {
  SharedFlightAwaiter joined{std::move(flight)};
  try {
    co_await joined;
  } catch (const std::runtime_error& error) {
    into.error = QString::fromUtf8(error.what());
  }
  ++into.resumed;
}

// Queued resumptions arrive through the event loop, so nothing queued shows in a test's counts
// until this runs.
void runPostedResumptions() { QCoreApplication::processEvents(); }

TEST(AwaitLatch, ALatchOpenedBeforeTheWaitLetsTheWaiterThroughAtOnce) {
  const AwaitLatch latch;
  latch.open(Resumption::queued);
  int passed = 0;
  passLatch(latch, passed);
  EXPECT_EQ(passed, 1) << "an open latch does not suspend, whatever resumption its opener asked for";
  EXPECT_TRUE(latch.isOpen());
}

TEST(AwaitLatch, TheWaiterGoesOnInsideTheOpeningOrFromTheEventLoop) {
  struct Case {
    const char* name;
    Resumption resumption;
    int passedInsideOpen;
  };
  for (const Case& c : {Case{"now", Resumption::now, 1}, Case{"queued", Resumption::queued, 0}}) {
    const AwaitLatch latch;
    int passed = 0;
    passLatch(latch, passed);
    // Proves the waiter is suspended; otherwise a count of 1 after open() could come from a latch
    // that never held it.
    ASSERT_EQ(passed, 0) << c.name;
    latch.open(c.resumption);
    EXPECT_EQ(passed, c.passedInsideOpen) << c.name;
    runPostedResumptions();
    EXPECT_EQ(passed, 1) << c.name;
  }
}

TEST(AwaitLatch, RacingOpeningsLetTheWaiterGoOnce) {
  struct Case {
    const char* name;
    Resumption first;
    Resumption second;
  };
  for (const Case& c : {Case{"now, then queued", Resumption::now, Resumption::queued},
                        Case{"queued, then now", Resumption::queued, Resumption::now},
                        Case{"queued twice", Resumption::queued, Resumption::queued}}) {
    const AwaitLatch latch;
    int passed = 0;
    passLatch(latch, passed);
    latch.open(c.first);
    latch.open(c.second);
    // For "queued, then now" this is 0: the second opening does not hurry the resumption already
    // queued, and the count reaches 1 only from the event loop.
    EXPECT_EQ(passed, c.first == Resumption::now ? 1 : 0) << c.name << ": the second opening does nothing";
    runPostedResumptions();
    runPostedResumptions();
    EXPECT_EQ(passed, 1) << c.name;
  }
}

TEST(SharedFlight, EveryJoinerReceivesTheValueOrTheError) {
  struct Case {
    const char* name;
    bool fails;
    Resumption resumption;
  };
  for (const Case& c : {Case{"value, now", false, Resumption::now}, Case{"value, queued", false, Resumption::queued},
                        Case{"error, now", true, Resumption::now}, Case{"error, queued", true, Resumption::queued}}) {
    auto flight = std::make_shared<SharedValueFlight<QString>>();
    // Sized once and never grown, because each suspended joiner keeps a reference to its element.
    std::vector<Joined> joiners(3);
    for (Joined& joiner : joiners) joinFlight(flight, joiner);
    if (c.fails) {
      flight->fail(std::make_exception_ptr(std::runtime_error("refused")), c.resumption);
    } else {
      flight->succeed(QStringLiteral("token"), c.resumption);
    }
    for (const Joined& joiner : joiners) {
      EXPECT_EQ(joiner.resumed, c.resumption == Resumption::now ? 1 : 0) << c.name;
    }
    runPostedResumptions();
    for (const Joined& joiner : joiners) {
      EXPECT_EQ(joiner.resumed, 1) << c.name;
      EXPECT_EQ(joiner.value, c.fails ? QString() : QStringLiteral("token")) << c.name;
      EXPECT_EQ(joiner.error, c.fails ? QStringLiteral("refused") : QString()) << c.name;
    }
  }
}

TEST(SharedFlight, APlainFlightRethrowsItsErrorToEveryJoiner) {
  auto flight = std::make_shared<SharedFlight>();
  Joined first;
  Joined second;
  joinPlainFlight(flight, first);
  joinPlainFlight(flight, second);
  // No resumption is named and no events are run before the checks, so they hold only if the
  // default resumes joiners inside fail().
  flight->fail(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_EQ(first.error, QStringLiteral("offline"));
  EXPECT_EQ(second.error, QStringLiteral("offline"));
  EXPECT_EQ(first.resumed + second.resumed, 2);
}

TEST(SharedFlight, AJoinerOutlivesTheOwnerAndTheWork) {
  struct Owner {
    std::shared_ptr<SharedValueFlight<QString>> running = std::make_shared<SharedValueFlight<QString>>();
  };
  auto owner = std::make_unique<Owner>();
  // A second share of the flight, standing for the work, so that the flight can still be ended
  // after its owner is destroyed.
  std::shared_ptr<SharedValueFlight<QString>> work = owner->running;
  Joined joiner;
  joinFlight(owner->running, joiner);
  owner.reset();
  // The work ends and lets go of the flight before the joiner is resumed: only the joiner holds it then.
  work->succeed(QStringLiteral("late"), Resumption::queued);
  work.reset();
  runPostedResumptions();
  EXPECT_EQ(joiner.resumed, 1);
  EXPECT_EQ(joiner.value, QStringLiteral("late"));
}

TEST(SharedFlight, TheFirstEndingStandsAndResumesEachJoinerOnce) {
  auto flight = std::make_shared<SharedValueFlight<QString>>();
  Joined early;
  joinFlight(flight, early);
  flight->succeed(QStringLiteral("first"));
  flight->fail(std::make_exception_ptr(std::runtime_error("second")));
  flight->succeed(QStringLiteral("third"));
  flight->finish();
  // Gives a second resumption, had a later ending queued one, the chance to show in the count.
  runPostedResumptions();
  EXPECT_EQ(early.resumed, 1);
  EXPECT_EQ(early.value, QStringLiteral("first"));
  Joined late;
  joinFlight(flight, late);
  EXPECT_EQ(late.resumed, 1) << "a joiner after the end does not wait";
  EXPECT_EQ(late.value, QStringLiteral("first"));
  EXPECT_TRUE(late.error.isEmpty());
}

}  // namespace
}  // namespace vorn
