#include "platform/SecretStore.h"

#include "platform/ProcessKeeps.h"
#include "support/ChildTestRun.h"
#include "support/PrivateSecretService.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The keyring tests run in a child copy of this executable, so that the session bus each one needs (a private
// one, or none at all) is the only one its process ever connects to: libsecret keeps its first connection.
constexpr char kChildVariable[] = "VORN_SECRET_STORE_TEST_CHILD";

const QString kTestService = QStringLiteral("Vorn Studio Test Secrets");
const QString kTestAccount = QStringLiteral("access_token");

bool isChild(const char* mode) { return qgetenv(kChildVariable) == mode; }

// The environment of a child: a home, data and runtime folder of its own (the keyring files land there), no display
// to autolaunch a bus from, and no bus of the parent's.
QProcessEnvironment childEnvironment(const test::TempDir& home, const char* mode) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QDir(home.path()).mkpath(QStringLiteral("run"));
  QFile::setPermissions(home.path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("run")));
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  environment.insert(QLatin1String(kChildVariable), QLatin1String(mode));
  return environment;
}

// Runs this test again in a child on a private session bus with a keyring on it, unlocked or locked, where `mode` is
// the child's; skips when the machine has no Secret Service to start.
void runWithPrivateSecretService(const char* mode, bool unlocked = true) {
  const QString dbusRunSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
  const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
  const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  QLibrary libsecret(QStringLiteral("secret-1"), 0);
  if (dbusRunSession.isEmpty() || dbusSend.isEmpty() || keyringDaemon.isEmpty() || !libsecret.load()) {
    GTEST_SKIP() << "No Secret Service to start: this test needs dbus-run-session, dbus-send, gnome-keyring-daemon "
                    "and libsecret (the Debian packages dbus-daemon, dbus-bin, gnome-keyring and libsecret-1-0, "
                    "which scripts/install-deps installs)";
  }
  libsecret.unload();
  // Short: the keyring's control socket goes in the runtime folder inside it.
  test::TempDir home(test::TempDir::Place::shortPath);
  // A private session bus with a keyring on it; the daemon is stopped before the bus goes away. A locked keyring is
  // one made (unlocked) by a first daemon and opened again by a second one without its password, whose unlock prompt
  // cannot be shown and so ends as a cancelled one does.
  const QString waitForKeyring = QStringLiteral(
      "ready=no\n"
      "for attempt in $(seq 1 100); do\n"
      "  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
      "string:org.freedesktop.secrets 2>/dev/null | grep -q true; then ready=yes; break; fi\n"
      "  sleep 0.1\n"
      "done\n");
  const QString unlockedKeyring = QStringLiteral(
      "printf '%s' vorn-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &\n"
      "keyring=$!\n");
  QString script = unlockedKeyring + waitForKeyring;
  if (!unlocked) {
    script += QStringLiteral(
                  "for attempt in $(seq 1 100); do\n"
                  "  if [ -e \"$XDG_DATA_HOME/keyrings/login.keyring\" ]; then break; fi\n"
                  "  sleep 0.1\n"
                  "done\n"
                  "kill $keyring 2>/dev/null; wait $keyring 2>/dev/null\n"
                  "gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &\n"
                  "keyring=$!\n") +
              waitForKeyring;
  }
  script += QStringLiteral(
      "if [ $ready = yes ]; then \"$@\"; status=$?; else echo 'the keyring daemon did not start'; status=1; fi\n"
      "kill $keyring 2>/dev/null; wait $keyring 2>/dev/null\n"
      "exit $status\n");
  test::expectChildPasses(dbusRunSession,
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                     QCoreApplication::applicationFilePath(), test::currentTestFilter()},
                    childEnvironment(home, mode));
}

TEST(KeychainSecretStoreTest, WritesReadsAndDeletesThroughASecretServiceStartedForTheTest) {
  if (isChild("secret-service")) {
    KeychainSecretStore store;
    EXPECT_EQ(store.read(kTestService, kTestAccount), std::nullopt);
    EXPECT_EQ(store.remove(kTestService, kTestAccount), SecretStore::Removal::absent);
    ASSERT_EQ(store.write(kTestService, kTestAccount, "first-token"), SecretStore::Write::stored);
    EXPECT_EQ(store.read(kTestService, kTestAccount), QByteArray("first-token"));
    // A second write replaces the bytes of the same item.
    ASSERT_EQ(store.write(kTestService, kTestAccount, "second-token"), SecretStore::Write::stored);
    EXPECT_EQ(store.read(kTestService, kTestAccount), QByteArray("second-token"));
    EXPECT_EQ(store.read(kTestService, QStringLiteral("refresh_token")), std::nullopt);
    EXPECT_EQ(store.read(QStringLiteral("Another Service"), kTestAccount), std::nullopt);
    EXPECT_EQ(store.remove(kTestService, kTestAccount), SecretStore::Removal::removed);
    EXPECT_EQ(store.read(kTestService, kTestAccount), std::nullopt);
    EXPECT_EQ(store.remove(kTestService, kTestAccount), SecretStore::Removal::absent);
    return;
  }
  runWithPrivateSecretService("secret-service");
}

// A keyring that is there but stays locked (its unlock prompt cancelled) refuses a write as locked, not as missing,
// and reads nothing.
TEST(KeychainSecretStoreTest, AKeyringLeftLockedRefusesAWriteAsLocked) {
  if (isChild("locked-secret-service")) {
    KeychainSecretStore store;
    EXPECT_EQ(store.write(kTestService, kTestAccount, "token"), SecretStore::Write::locked);
    EXPECT_EQ(store.read(kTestService, kTestAccount), std::nullopt);
    return;
  }
  runWithPrivateSecretService("locked-secret-service", false);
}

// A write the caller stopped waiting for (here at once: the main thread's bound is nothing) reports a failure, and
// the keyring keeps nothing of it once it has answered; a later write to the same item stands.
TEST(KeychainSecretStoreTest, AWriteGivenUpOnLeavesNothingBehindWhenItLands) {
  if (isChild("given-up-write")) {
    KeychainSecretStore store(std::chrono::milliseconds(0));
    // Off the main thread the bound is long, so these calls get the keyring's own answers.
    const auto inBackground = [](auto call) { return std::async(std::launch::async, call).get(); };
    const auto stored = [&] { return inBackground([&] { return store.read(kTestService, kTestAccount); }); };
    EXPECT_EQ(store.write(kTestService, kTestAccount, "given-up"), SecretStore::Write::refused);
    ASSERT_TRUE(store.waitForJobs(std::chrono::seconds(30)));
    EXPECT_EQ(stored(), std::nullopt);

    EXPECT_EQ(store.write(kTestService, kTestAccount, "given-up-before"), SecretStore::Write::refused);
    ASSERT_EQ(inBackground([&] { return store.write(kTestService, kTestAccount, "kept"); }),
              SecretStore::Write::stored);
    ASSERT_TRUE(store.waitForJobs(std::chrono::seconds(30)));
    EXPECT_EQ(stored(), QByteArray("kept"));
    return;
  }
  runWithPrivateSecretService("given-up-write");
}

// An item behind a lock the person keeps: the Secret Service answers the read as if there were no such item and the
// deletion as if it went, so the store asks it (without a prompt) whether the item is still there. The read and the
// removal answer `locked`, the removal asks the person once (its read) and never again for its deletion, and the
// item is still there once the keyring opens. An item that is not there reads and removes as absent all the same.
TEST(KeychainSecretStoreTest, AnItemBehindALockAnswersLockedAndItsRemovalAsksOnce) {
  constexpr char kPart[] = "VORN_SECRET_STORE_LOCKED_ITEM_PART";
  if (test::PrivateSecretService::part(kPart) == "locked") {
    KeychainSecretStore store;
    const auto inBackground = [](auto call) { return std::async(std::launch::async, call).get(); };
    ASSERT_EQ(inBackground([&] { return store.write(kTestService, kTestAccount, "kept"); }),
              SecretStore::Write::stored);
    ASSERT_TRUE(test::PrivateSecretService::lockKeyring());
    test::PrivateSecretService::PromptWatch prompts;
    EXPECT_EQ(inBackground([&] { return store.remove(kTestService, kTestAccount); }), SecretStore::Removal::locked);
    EXPECT_EQ(prompts.count(), 1) << "the removal's read asked; its deletion did not";
    EXPECT_EQ(inBackground([&] { return store.lookup(kTestService, kTestAccount).status; }),
              SecretStore::Lookup::Status::locked);
    EXPECT_EQ(inBackground([&] { return store.lookup(kTestService, QStringLiteral("never_written")).status; }),
              SecretStore::Lookup::Status::absent);
    EXPECT_EQ(inBackground([&] { return store.remove(kTestService, QStringLiteral("never_written")); }),
              SecretStore::Removal::absent);
    return;
  }
  if (test::PrivateSecretService::part(kPart) == "reopened") {
    KeychainSecretStore store;
    EXPECT_EQ(std::async(std::launch::async, [&] { return store.read(kTestService, kTestAccount); }).get(),
              QByteArray("kept"));
    return;
  }
  if (const std::optional<QString> missing = test::PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  test::PrivateSecretService keyring(kPart);
  keyring.openGate(true);
  keyring.child(QStringLiteral("locked"));
  keyring.stopKeyring();
  keyring.openGate(true);
  keyring.child(QStringLiteral("reopened"));
  keyring.run();
}

TEST(KeychainSecretStoreTest, WithoutASecretServiceSavesFailAndReadsFindNothingWithinTheBound) {
  if (isChild("no-secret-service")) {
    QElapsedTimer elapsed;
    elapsed.start();
    KeychainSecretStore store;
    EXPECT_EQ(store.write(kTestService, kTestAccount, "token"), SecretStore::Write::refused)
        << "no keyring is not a locked one";
    EXPECT_EQ(store.read(kTestService, kTestAccount), std::nullopt);
    EXPECT_EQ(store.remove(kTestService, kTestAccount), SecretStore::Removal::refused);
    EXPECT_LT(elapsed.elapsed(), KeychainSecretStore::kDefaultTimeout.count());
    return;
  }
  test::TempDir home;
  QProcessEnvironment environment = childEnvironment(home, "no-secret-service");
  // A session bus address where nothing listens.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + home.path(QStringLiteral("no-bus")));
  test::expectCurrentTestPassesInChild(environment);
}

// The process's store works on a thread of its own, which talks to the session bus; the end of the process's work
// ends it, and it has left the process before the libraries (D-Bus's own among them) clean up at exit. A job after
// that starts it again.
TEST(KeychainSecretStoreTest, TheEndOfTheProcessesWorkEndsTheProcessStoresThread) {
  if (isChild("thread-ends")) {
    const auto keychainThreads = [] {
      int count = 0;
      for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) &&
            comm.readAll().trimmed() == QByteArray(KeychainSecretStore::kThreadName).left(15))
          ++count;
      }
      return count;
    };
    for (int round = 0; round < 20; ++round) {
      EXPECT_EQ(KeychainSecretStore::shared()->read(kTestService, kTestAccount), std::nullopt);
      // A thread the keyring library has just started from the keychain thread carries its name until it is first
      // scheduled and names itself, which on a busy machine can take a moment.
      ASSERT_TRUE(QTest::qWaitFor([&] { return keychainThreads() == 1; }, test::kHangMilliseconds))
          << "round " << round << ": " << keychainThreads() << " keychain threads";
      EXPECT_TRUE(processkeeps::endAllWork(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
      EXPECT_EQ(keychainThreads(), 0) << "round " << round << ": the keychain thread was still there";
    }
    return;
  }
  test::TempDir home;
  QProcessEnvironment environment = childEnvironment(home, "thread-ends");
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + home.path(QStringLiteral("no-bus")));
  test::expectCurrentTestPassesInChild(environment);
}

// A keyring that never answers (its daemon asked for and never started): a call waiting for it off the main thread
// answers, as a failure, once the end of the work gives up on the keyring, and the end of the thread's work takes
// its short bound, not the call's own (ten minutes).
TEST(KeychainSecretStoreTest, AKeyringThatNeverAnswersHoldsTheEndOfTheWorkOnlyBriefly) {
  constexpr char kPart[] = "VORN_SECRET_STORE_NEVER_ANSWERS_PART";
  if (test::PrivateSecretService::part(kPart) == "never-answers") {
    KeychainSecretStore store;
    std::future<std::optional<QByteArray>> reading =
        std::async(std::launch::async, [&] { return store.read(kTestService, kTestAccount); });
    // The read is out, waiting for a Secret Service that does not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.waitForJobs(std::chrono::milliseconds(0)); }, 10'000));
    const auto started = std::chrono::steady_clock::now();
    store.abandonWaits();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the call answers";
    EXPECT_EQ(reading.get(), std::nullopt);
    EXPECT_FALSE(store.endThread(std::chrono::steady_clock::now() + std::chrono::seconds(60))) << "a job was given up";
    // Given up after its bound (a few seconds on a busy machine, with the thread's clean-up), not after the job's own
    // wait for the keyring, which the end of the work would otherwise sit out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, KeychainSecretStore::kDefaultTimeout / 2);
    return;
  }
  if (const std::optional<QString> missing = test::PrivateSecretService::missingTools())
    GTEST_SKIP() << missing->toStdString();
  test::PrivateSecretService keyring(kPart);
  // The gate stays shut until the child opens it.
  keyring.child(QStringLiteral("never-answers"));
  keyring.run();
}

}  // namespace
}  // namespace vorn
