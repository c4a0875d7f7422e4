#include "platform/UnixSignalQuitter.h"

#include <QCoreApplication>
#include <QList>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace vorn {
namespace {

// A signal raised while the event loop runs must end the loop through quit(), not kill the process.
TEST(UnixSignalQuitter, SignalEndsTheEventLoopOnTheMainThread) {
  for (int sig : {SIGTERM, SIGINT}) {
    UnixSignalQuitter quitter({SIGTERM, SIGINT});
    QTimer::singleShot(0, [sig] { ::raise(sig); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::exit(3);
    });
    watchdog.start(5000);
    const int code = QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "signal " << sig;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(quitter.receivedSignal(), sig);
  }
}

// With a quit handler the signal goes to it, on the main thread, and the loop runs on until the handler ends it.
TEST(UnixSignalQuitter, AQuitHandlerDecidesWhenTheLoopEnds) {
  UnixSignalQuitter quitter({SIGTERM});
  QList<int> handled;
  bool loopRanOn = false;
  quitter.setQuitHandler([&](int signal) {
    handled.append(signal);
    QTimer::singleShot(0, [&] {
      loopRanOn = true;
      QCoreApplication::exit(7);
    });
  });
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  watchdog.start(5000);
  EXPECT_EQ(QCoreApplication::exec(), 7);
  EXPECT_EQ(handled, QList<int>{SIGTERM});
  EXPECT_TRUE(loopRanOn);
}

// The terminal the process was started from closing ends the loop as the other signals do; a process started with
// hang-ups ignored (nohup) was asked to outlive its terminal, and its loop runs on.
TEST(UnixSignalQuitter, AHangUpEndsTheLoopUnlessTheProcessWasStartedIgnoringIt) {
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &before), 0);
  for (const bool ignoredAtStart : {false, true}) {
    SCOPED_TRACE(ignoredAtStart ? "started ignoring hang-ups" : "started from a terminal");
    struct sigaction atStart = {};
    atStart.sa_handler = ignoredAtStart ? SIG_IGN : SIG_DFL;
    sigemptyset(&atStart.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &atStart, nullptr), 0);
    UnixSignalQuitter quitter({SIGTERM, SIGINT, SIGHUP});
    QTimer::singleShot(0, [] { ::raise(SIGHUP); });
    // Long after an ignored hang-up; one that is heard has ended the loop well before.
    QTimer ranOn;
    ranOn.setSingleShot(true);
    QObject::connect(&ranOn, &QTimer::timeout, [] { QCoreApplication::exit(5); });
    ranOn.start(ignoredAtStart ? 200 : 5000);
    const int code = QCoreApplication::exec();
    EXPECT_EQ(code, ignoredAtStart ? 5 : 0);
    EXPECT_EQ(quitter.receivedSignal(), ignoredAtStart ? 0 : SIGHUP);
  }
  ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace vorn
