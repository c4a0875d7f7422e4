#include "app/DismissalScheduler.h"
#include "app/InstanceHandoff.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

namespace vorn {
namespace {

// Points the runtime folder at a private temporary one for the test's duration.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() : m_previous(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8()); }
  ~PrivateRuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_previous); }
  QString path() const { return m_dir.path(); }

 private:
  test::TempDir m_dir;
  QByteArray m_previous;
};

// A later launch as another process makes it, on a thread of its own, while this thread runs the running instance's
// loop (unless `loopRuns` is false: an instance whose loop has ended), with `meanwhile` between its turns; its outcome.
InstanceHandoff::Launch launchBeside(InstanceHandoff& launch, const QStringList& arguments,
                                     const std::function<void()>& meanwhile = {}, bool loopRuns = true) {
  std::future<InstanceHandoff::Launch> outcome =
      std::async(std::launch::async, [&] { return launch.handOffOrTakeOver(arguments, 5000, 30000); });
  while (outcome.wait_for(std::chrono::milliseconds(loopRuns ? 0 : 10)) != std::future_status::ready) {
    if (meanwhile) meanwhile();
    if (loopRuns) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return outcome.get();
}

TEST(InstanceHandoff, OneInstanceHoldsTheLockAndReceivesLaterLaunchesArguments) {
  PrivateRuntimeFolder runtime;
  EXPECT_TRUE(InstanceHandoff::serverName().startsWith(runtime.path()));

  InstanceHandoff primary;
  ASSERT_TRUE(primary.acquire());
  InstanceHandoff later;
  EXPECT_FALSE(later.acquire());
  EXPECT_FALSE(later.listen());

  ASSERT_TRUE(primary.listen());
  QSignalSpy received(&primary, &InstanceHandoff::argumentsReceived);
  EXPECT_EQ(launchBeside(later, {"/usr/bin/vorn-studio", "vorn://open/abc"}), InstanceHandoff::Launch::handedOff);
  QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0][0].toStringList(), (QStringList{"/usr/bin/vorn-studio", "vorn://open/abc"}));
}

// A deep link over the hand-off's 64 KiB used to vanish without a word.
TEST(InstanceHandoff, AMessageOverTheLimitIsDroppedAndLogged) {
  PrivateRuntimeFolder runtime;
  InstanceHandoff primary;
  ASSERT_TRUE(primary.acquire());
  ASSERT_TRUE(primary.listen());
  QSignalSpy received(&primary, &InstanceHandoff::argumentsReceived);
  test::LogCapture log;
  const QString link = QStringLiteral("vorn://open/") + QString(70 * 1024, QLatin1Char('a'));
  InstanceHandoff later;
  EXPECT_EQ(launchBeside(later, {"/usr/bin/vorn-studio", link}), InstanceHandoff::Launch::handedOff);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  int dropped = 0;
  for (const test::CapturedLine& line : log.lines()) {
    if (line.text.contains(QStringLiteral("Ignored a hand-off from a second launch"))) ++dropped;
  }
  EXPECT_EQ(dropped, 1);
  EXPECT_TRUE(received.isEmpty());
}

TEST(InstanceHandoff, NobodyToHandToMeansTheLaunchStartsOnItsOwn) {
  PrivateRuntimeFolder runtime;
  InstanceHandoff launch;
  EXPECT_EQ(launch.handOffOrTakeOver({"/usr/bin/vorn-studio"}, 60), InstanceHandoff::Launch::ownInstance);
  InstanceHandoff later;
  EXPECT_FALSE(later.acquire());
}

// A launch in the first moments of the running instance's quit: the instance, going, never takes what the launch was
// asked to open (it would be lost with it); the launch waits for it to go and starts on its own. Going is either said
// ("going", while the quit's closing work runs) or, once the instance's loop has ended, its connection closed unread.
TEST(InstanceHandoff, ALaunchWhileTheInstanceGoesStartsOnItsOwnOnceItHasGone) {
  for (const bool loopEnded : {false, true}) {
    SCOPED_TRACE(loopEnded ? "after the instance's loop ended" : "during the quit's closing work");
    PrivateRuntimeFolder runtime;
    auto primary = std::make_unique<InstanceHandoff>();
    ASSERT_TRUE(primary->acquire());
    ASSERT_TRUE(primary->listen());
    QSignalSpy received(primary.get(), &InstanceHandoff::argumentsReceived);
    bool refused = false;
    primary->setGoing([&] { return refused = true; });
    if (loopEnded) primary->refuseHandoffs();

    InstanceHandoff later;
    QElapsedTimer since;
    since.start();
    const InstanceHandoff::Launch launched = launchBeside(
        later, {"/usr/bin/vorn-studio", "/tmp/Trip.vornproj"},
        [&] {
          // The instance goes once it has said so; with its loop ended it reads nothing, and goes a moment later (the
          // launch has connected by then on any machine but the slowest, where it finds the lock free at once).
          if (primary && (loopEnded ? since.elapsed() > 300 : refused)) primary.reset();
        },
        !loopEnded);
    EXPECT_EQ(launched, InstanceHandoff::Launch::ownInstance);
    EXPECT_TRUE(received.isEmpty());
    // The launch holds the lock now: a third one hands its arguments to it.
    InstanceHandoff third;
    EXPECT_FALSE(third.acquire());
  }
}

TEST(InstanceHandoff, OpenableURLsSkipTheProgramAndOptions) {
  const QList<QUrl> urls = InstanceHandoff::openableURLs(
      {"/usr/bin/vorn-studio", "--vorn-verification-mode", "vorn://open/abc", "Trip.vornproj", "", "-x"},
      QStringLiteral("/home/me/Videos"));
  EXPECT_EQ(urls, (QList<QUrl>{QUrl("vorn://open/abc"), QUrl::fromLocalFile("/home/me/Videos/Trip.vornproj")}));
}

TEST(BootClockDismissalScheduler, FiresAfterItsDelayAndNeverOnceCancelled) {
  auto scheduler = makeBootClockDismissalScheduler();
  int fired = 0;
  int cancelledFired = 0;
  // Timed from before the countdown starts: on a slow run its delay may be over before the next line.
  QElapsedTimer timer;
  timer.start();
  auto countdown = scheduler->schedule(0.005, [&] { ++fired; });
  auto cancelled = scheduler->schedule(0, [&] { ++cancelledFired; });
  cancelled.reset();
  while (fired == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelledFired, 0);
  EXPECT_GE(timer.elapsed(), 4);
}

}  // namespace
}  // namespace vorn
