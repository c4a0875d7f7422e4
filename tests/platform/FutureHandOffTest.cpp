#include "platform/FutureHandOff.h"

#include "support/HeldFinish.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorn {
namespace {

enum class End { result, failure, cancellation };

// A future ended the given way by another thread, or here before it is handed over.
QFuture<int> endedFuture(End end, bool onWorker) {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  const auto finish = [promise, end] {
    switch (end) {
      case End::result:
        promise->addResult(7);
        break;
      case End::failure:
        promise->setException(std::make_exception_ptr(std::runtime_error("lost")));
        break;
      case End::cancellation:
        promise->future().cancel();
        break;
    }
    promise->finish();
  };
  if (!onWorker) {
    finish();
    return promise->future();
  }
  const QFuture<int> future = promise->future();
  QThreadPool::globalInstance()->start(finish);
  return future;
}

QString failureText(const QFuture<int>& future) {
  try {
    QFuture<int>(future).waitForFinished();
  } catch (const std::runtime_error& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

// What a continuation saw and what the future it returned ended with.
struct Heard {
  int runs = 0;
  bool onMainThread = false;
  std::optional<int> value;
  bool continuedCanceled = false;
  QString continuedFailure;
  std::optional<int> continuedValue;
};

template <typename Argument, typename Function>
Heard continueWith(End end, bool onWorker, Function function) {
  QObject receiver;
  Heard heard;
  const QFuture<int> continued =
      thenOnMainThread(endedFuture(end, onWorker), &receiver, [&heard, function](Argument argument) {
        ++heard.runs;
        heard.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return function(heard, argument);
      });
  EXPECT_TRUE(QTest::qWaitFor([&] { return continued.isFinished(); }, 30000));
  heard.continuedFailure = failureText(continued);
  heard.continuedCanceled = continued.isCanceled() && heard.continuedFailure.isEmpty();
  if (continued.resultCount() > 0) heard.continuedValue = continued.result();
  return heard;
}

// The rules of QFuture::then with a context object, on futures ended here and on a worker: a function of the value
// runs only with a result, and the other ends pass on; a function of the future runs on a result or a failure (what
// it throws ends the continued future), and only a cancellation passes on.
TEST(FutureHandOff, ContinuationsFollowTheRulesOfThenWithAContextObject) {
  const auto ofValue = [](End end, bool onWorker) {
    return continueWith<int>(end, onWorker, [](Heard& seen, int value) {
      seen.value = value;
      return value + 1;
    });
  };
  // It reads the result, which rethrows the failure into the continued future.
  const auto ofFuture = [](End end, bool onWorker) {
    return continueWith<QFuture<int>>(end, onWorker, [](Heard& seen, QFuture<int> done) {
      seen.value = done.result();
      return *seen.value;
    });
  };
  const struct {
    const char* function;
    End end;
    int runs;
    std::optional<int> continuedValue;
    const char* continuedFailure;
    bool continuedCanceled;
  } cases[] = {
      {"of the value", End::result, 1, 8, "", false},
      {"of the value", End::failure, 0, std::nullopt, "lost", false},
      {"of the value", End::cancellation, 0, std::nullopt, "", true},
      {"of the future", End::result, 1, 7, "", false},
      {"of the future", End::failure, 1, std::nullopt, "lost", false},
      {"of the future", End::cancellation, 0, std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    for (const bool onWorker : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.function << " " << int(c.end) << (onWorker ? " on a worker" : " here"));
      const bool takesValue = std::string(c.function) == "of the value";
      const Heard heard = takesValue ? ofValue(c.end, onWorker) : ofFuture(c.end, onWorker);
      EXPECT_EQ(heard.runs, c.runs);
      if (c.runs) {
        EXPECT_TRUE(heard.onMainThread);
      }
      if (c.runs && c.end == End::result) {
        EXPECT_EQ(heard.value, 7);
      }
      EXPECT_EQ(heard.continuedValue, c.continuedValue);
      EXPECT_EQ(heard.continuedFailure, QString::fromUtf8(c.continuedFailure));
      EXPECT_EQ(heard.continuedCanceled, c.continuedCanceled);
    }
  }
}

TEST(FutureHandOff, WhenFinishedHearsEveryEndOnceAndAFinishedFutureInsideTheCall) {
  for (const End end : {End::result, End::failure, End::cancellation}) {
    for (const bool onWorker : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(end) << (onWorker ? " on a worker" : " here"));
      QObject receiver;
      int runs = 0;
      std::optional<End> seen;
      whenFinished(endedFuture(end, onWorker), &receiver, [&](const QFuture<int>& done) {
        ++runs;
        EXPECT_TRUE(done.isFinished());
        seen = done.resultCount() > 0 ? End::result : failureOf(done) ? End::failure : End::cancellation;
      });
      if (!onWorker) {
        EXPECT_EQ(runs, 1) << "handled inside the call";
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 30000));
      QCoreApplication::processEvents();
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(seen, end);
    }
  }
}

TEST(FutureHandOff, NothingRunsForAReceiverThatIsGoneAndTheContinuedFutureIsCancelled) {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  int runs = 0;
  auto receiver = std::make_unique<QObject>();
  const QFuture<int> continued = thenOnMainThread(promise->future(), receiver.get(), [&](int value) {
    ++runs;
    return value;
  });
  receiver.reset();
  EXPECT_TRUE(continued.isCanceled());
  std::thread([promise] {
    promise->addResult(1);
    promise->finish();
  }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(thenOnMainThread(QtFuture::makeReadyFuture(1), nullptr, [&](int) { ++runs; }).isCanceled());
  EXPECT_EQ(runs, 0);
}

TEST(FutureHandOff, AHandlerMayDestroyItsReceiver) {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  auto* receiver = new QObject;
  QPointer<QObject> watched(receiver);
  bool ran = false;
  whenFinished(promise->future(), receiver, [&](const QFuture<int>&) {
    ran = true;
    delete receiver;
  });
  promise->addResult(1);
  promise->finish();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 30000));
  EXPECT_FALSE(watched);
  // What told of the end goes from the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The finishing thread stands between marking the future finished and running what was attached, as one preempted
// under load does: what is handed over runs once (Qt 6.4's continuation would run twice, its promise gone).
TEST(FutureHandOff, AFutureFinishedWhileItIsTakenIsHeardOnce) {
  test::HeldFinish held;
  QObject receiver;
  int runs = 0;
  int heldRuns = 0;
  for (int i = 0; i < 20; ++i) {
    const QFuture<int> continued = thenOnMainThread(held.finished(i), &receiver, [&, i](int value) {
      ++runs;
      EXPECT_EQ(value, i);
      return value;
    });
    if (held.wasHeld()) ++heldRuns;
    held.letGo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(continued.isFinished());
  }
  EXPECT_EQ(runs, 20);
  // Not a condition of the outcome; a machine of one CPU never holds.
  if (heldRuns == 0) GTEST_LOG_(INFO) << "the finishing thread never stood held";
}

// A receiver destroyed just as a worker finishes its future, at every moment of the hand-over in turn: nothing is
// posted to it once it is gone (Qt 6.4's context object is read and posted to on the finishing thread).
TEST(FutureHandOff, AReceiverDestroyedAsTheFutureFinishesHearsNothing) {
  test::RacingFinish racer;
  int runs = 0;
  for (int i = 0; i < 3000; ++i) {
    auto* receiver = new QObject;
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    thenOnMainThread(promise->future(), receiver, [&](int) { ++runs; });
    racer.finishSoon([promise] {
      promise->addResult(1);
      promise->finish();
    });
    test::spin((i * 7919) % 400);
    delete receiver;
    ASSERT_TRUE(racer.waitDone()) << "the finishing thread is stuck handing the end over";
    QCoreApplication::sendPostedEvents();
  }
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace vorn
