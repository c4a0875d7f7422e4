#include "app/DismissalScheduler.h"
#include "app/InstanceHandoff.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <unistd.h>

namespace vorn {
namespace {

// Points the runtime folder at a private temporary one for the test's duration: a short one, or one whose path is
// `length` bytes long.
class PrivateRuntimeFolder {
 public:
  explicit PrivateRuntimeFolder(int length = 0) : m_previous(qgetenv("XDG_RUNTIME_DIR")) {
    m_path = m_dir.path();
    if (length > m_path.size()) {
      m_path += QLatin1Char('/') + QString(length - m_path.size() - 1, QLatin1Char('r'));
      QDir().mkpath(m_path);
      QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("XDG_RUNTIME_DIR", m_path.toUtf8());
  }
  ~PrivateRuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_previous); }
  QString path() const { return m_path; }

 private:
  test::TempDir m_dir{test::TempDir::Place::shortPath};
  QString m_path;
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

// The path a socket's address holds, without its terminating zero, less the 9 bytes more of the private path the
// server is first made at.
constexpr qsizetype kSocketPathBytes = 107 - 9;

bool isOnlyItsOwners(const QString& folder) {
  return (QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeOther)) == 0;
}

// A runtime folder whose path leaves no room for the socket's name in a socket's address: the socket goes to a
// short folder of the user's own in the temporary folder (in /tmp when that one's path is long too), the lock stays
// in the runtime folder, and a later launch still hands over. A runtime folder that leaves room keeps the socket
// beside the lock, where an instance of an earlier version listens.
TEST(InstanceHandoff, ASocketPathTooLongForAnAddressMovesToAShortFolderOfTheUsersOwn) {
  test::TempDir shortTemporary(test::TempDir::Place::shortPath);
  const QString longTemporary = shortTemporary.path(QString(120, QLatin1Char('t')));
  QDir().mkpath(longTemporary);
  const struct {
    int runtimeLength;
    QString temporary;
    QString socketFolder;
  } cases[] = {
      // "/vorn-studio-", 16 digits and ".sock" take 34 bytes.
      {int(kSocketPathBytes) - 34, shortTemporary.path(), {}},
      {int(kSocketPathBytes) - 33, shortTemporary.path(),
       shortTemporary.path(QStringLiteral("vorn-studio-%1").arg(::getuid()))},
      {200, shortTemporary.path(), shortTemporary.path(QStringLiteral("vorn-studio-%1").arg(::getuid()))},
      {200, longTemporary, QStringLiteral("/tmp/vorn-studio-%1").arg(::getuid())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("a runtime folder of %1 bytes, the temporary folder %2")
                     .arg(c.runtimeLength)
                     .arg(c.temporary)
                     .toStdString());
    const test::ScopedEnvironmentVariable temporary("TMPDIR", c.temporary);
    PrivateRuntimeFolder runtime(c.runtimeLength);
    ASSERT_EQ(runtime.path().size(), c.runtimeLength);
    const QString name = InstanceHandoff::serverName();
    EXPECT_LE(QFile::encodeName(name).size(), kSocketPathBytes);
    EXPECT_EQ(QFileInfo(InstanceHandoff::lockFileName()).absolutePath(), runtime.path());
    EXPECT_EQ(QFileInfo(name).absolutePath(), c.socketFolder.isEmpty() ? runtime.path() : c.socketFolder);

    InstanceHandoff primary;
    ASSERT_TRUE(primary.acquire());
    ASSERT_TRUE(primary.listen());
    EXPECT_TRUE(QFileInfo::exists(name));
    if (!c.socketFolder.isEmpty()) {
      EXPECT_EQ(QFileInfo(c.socketFolder).ownerId(), ::getuid());
      EXPECT_TRUE(isOnlyItsOwners(c.socketFolder));
    }
    QSignalSpy received(&primary, &InstanceHandoff::argumentsReceived);
    InstanceHandoff later;
    EXPECT_EQ(launchBeside(later, {"/usr/bin/vorn-studio", "vorn://open/abc"}), InstanceHandoff::Launch::handedOff);
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), (QStringList{"/usr/bin/vorn-studio", "vorn://open/abc"}));
  }
}

// The short folder is in a temporary folder others may write to: a link put in its place (or a folder another user
// made) is never used, since a launch would hand what it was asked to open (a reset link's token) to whoever listens
// there; a folder of the user's own left open to others is closed first.
TEST(InstanceHandoff, AShortSocketFolderThatIsNotTheUsersOwnAloneIsNeverUsed) {
  test::TempDir shortTemporary(test::TempDir::Place::shortPath);
  const test::ScopedEnvironmentVariable temporary("TMPDIR", shortTemporary.path());
  test::TempDir elsewhere(test::TempDir::Place::shortPath);
  PrivateRuntimeFolder runtime(200);
  const QString folder = QFileInfo(InstanceHandoff::serverName()).absolutePath();
  ASSERT_EQ(QFileInfo(folder).absolutePath(), shortTemporary.path());

  ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
  {
    InstanceHandoff primary;
    ASSERT_TRUE(primary.acquire());
    EXPECT_FALSE(primary.listen());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // Nobody answers the later launch, which never connects there.
    InstanceHandoff later;
    EXPECT_EQ(later.handOffOrTakeOver({"/usr/bin/vorn-studio", "vorn://open/abc"}, 100),
              InstanceHandoff::Launch::unanswered);
  }

  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkdir(folder));
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
  InstanceHandoff primary;
  ASSERT_TRUE(primary.acquire());
  ASSERT_TRUE(primary.listen());
  EXPECT_TRUE(isOnlyItsOwners(folder));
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
