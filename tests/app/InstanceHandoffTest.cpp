#include "app/DismissalScheduler.h"
#include "app/InstanceHandoff.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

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
  ASSERT_TRUE(InstanceHandoff::handToRunningInstance({"/usr/bin/vorn-studio", "vorn://open/abc"}));
  QElapsedTimer timer;
  timer.start();
  while (received.isEmpty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
  ASSERT_TRUE(InstanceHandoff::handToRunningInstance({"/usr/bin/vorn-studio", link}));
  QElapsedTimer timer;
  timer.start();
  auto droppedLines = [&] {
    int count = 0;
    for (const test::CapturedLine& line : log.lines()) {
      if (line.text.contains(QStringLiteral("Ignored a hand-off from a second launch"))) ++count;
    }
    return count;
  };
  while (droppedLines() == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(droppedLines(), 1);
  EXPECT_TRUE(received.isEmpty());
}

TEST(InstanceHandoff, NobodyToHandToMeansNoHandoff) {
  PrivateRuntimeFolder runtime;
  EXPECT_FALSE(InstanceHandoff::handToRunningInstance({"/usr/bin/vorn-studio"}, 60));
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
