/*
 * Tests the coordinator that starts and stops the agent endpoint, against a real local server, an
 * INI file and a discovery file in a temporary directory. They follow one state through its
 * changes: the stored setting decides whether an endpoint starts, a running endpoint publishes its
 * port and token in the discovery file, and ending it removes that file. Further cases cover a
 * call still in progress at the end, suppressed coordinators, and discovery files left by other
 * processes.
 */
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/DiscoveryFile.h"

#include "AgentToolTesting.h"
#include "FakeAgentHost.h"
#include "support/HttpAnswer.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace vorn {
namespace {

// The temporary directory is declared before the settings because the settings file is placed
// inside it, and members are built in declaration order.
struct CoordinatorFixture : ::testing::Test {
  test::TempDir temp;
  test::FakeAgentHost host;
  QSettings settings;
  int registriesMade = 0;

  CoordinatorFixture() : settings(temp.path("settings.ini"), QSettings::IniFormat) {}

  // The override is global to the process. It keeps the tests off the user's real discovery file,
  // and TearDown clears it so that later tests do not inherit it.
  void SetUp() override { discovery::setDiscoveryBaseOverride(temp.path("data")); }
  void TearDown() override { discovery::setDiscoveryBaseOverride(std::nullopt); }

  // The factory captures the fixture and the raw provider pointer, so both must outlive the
  // coordinator. It counts its calls, which lets a test tell a reused endpoint from a rebuilt one.
  std::unique_ptr<AgentAccessCoordinator> make(bool suppressed = false, const AgentToolProvider* tools = nullptr) {
    return std::make_unique<AgentAccessCoordinator>(&host, &settings, suppressed, [this, tools] {
      ++registriesMade;
      QList<const AgentToolProvider*> providers;
      if (tools) providers.append(tools);
      return std::make_unique<AgentToolRegistry>(providers);
    });
  }

  QString discoveryPath() const { return *discovery::defaultDiscoveryFileURL(); }
  QJsonObject discoveryObject() const {
    QFile file(discoveryPath());
    // A missing file reads as an empty object, so the value checks fail in the test instead of
    // stopping it here.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
};

TEST_F(CoordinatorFixture, OffUntilTurnedOnAndEachStartIsFresh) {
  auto coordinator = make();
  EXPECT_FALSE(coordinator->isEnabled());
  // With the setting never written, a launch must leave the endpoint off.
  coordinator->startIfNeeded();
  EXPECT_EQ(coordinator->server(), nullptr);

  coordinator->setEnabled(true);
  AgentMCPServer* first = coordinator->server();
  ASSERT_NE(first, nullptr);
  // Enabling again must keep the running server: same pointer, and still one registry made.
  coordinator->setEnabled(true);
  EXPECT_EQ(coordinator->server(), first);
  EXPECT_EQ(registriesMade, 1);
  EXPECT_TRUE(settings.value("vorn.agent.mcpEnabled").toBool());
  const QJsonObject before = discoveryObject();
  EXPECT_EQ(before.value("token").toString(), first->token());

  coordinator->setEnabled(false);
  EXPECT_EQ(coordinator->server(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(discoveryPath()));

  coordinator->setEnabled(true);
  const QJsonObject after = discoveryObject();
  // A new start must bring a new token, so a client holding the old discovery data cannot go on
  // using it.
  EXPECT_NE(after.value("token"), before.value("token"));
  EXPECT_EQ(after.value("port").toInt(), *coordinator->server()->port());

  // Quitting stops the endpoint and removes the file; the setting stays on for the next launch.
  coordinator->shutdown(QStringLiteral("the program quit"));
  EXPECT_EQ(coordinator->server(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(discoveryPath()));
  // A second coordinator over the same settings stands for the next launch; it is only asked, not
  // started.
  EXPECT_TRUE(make()->isEnabled());
}

TEST_F(CoordinatorFixture, LaunchWithTheSettingOnStartsTheEndpoint) {
  settings.setValue("vorn.agent.mcpEnabled", true);
  auto coordinator = make();
  coordinator->startIfNeeded();
  ASSERT_NE(coordinator->server(), nullptr);
  EXPECT_TRUE(coordinator->server()->isRunning());
  coordinator->shutdown(QStringLiteral("the program quit"));
}

// A call still running when the endpoint ends is answered, on its connection, as cancelled: when the application quits
// and when the person turns Agent Access off.
TEST_F(CoordinatorFixture, ACallStillRunningWhenTheEndpointEndsIsAnsweredAsCancelled) {
  struct Ending {
    const char* name;
    std::function<void(AgentAccessCoordinator&)> end;
    QString text;
  };
  // Each ending has its own reason, and the caller must be told that reason after the word
  // "Cancelled".
  const QList<Ending> endings{
      {"quit", [](AgentAccessCoordinator& c) { c.shutdown(QStringLiteral("the program quit.")); },
       QStringLiteral("Cancelled: the program quit.")},
      {"turned off", [](AgentAccessCoordinator& c) { c.setEnabled(false); },
       QStringLiteral("Cancelled: ") + AgentAccessCoordinator::turnedOffReason()},
  };
  for (const Ending& ending : endings) {
    // The tool stores its reply object and does not answer, which keeps the call running for as
    // long as the test wants. Both it and the provider are declared before the coordinator, so
    // they are destroyed after it.
    AgentToolReply held;
    const test::ListProvider tools({test::makeTool(
        "slow", false, [&](const AgentToolContext&, const QJsonValue&, AgentToolReply reply) { held = reply; })});
    // Written anew in each round, since turning the endpoint off also changes the stored setting.
    settings.setValue("vorn.agent.mcpEnabled", true);
    auto coordinator = make(false, &tools);
    coordinator->startIfNeeded();
    ASSERT_NE(coordinator->server(), nullptr);
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, *coordinator->server()->port());
    const QByteArray body = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"slow"}})";
    // The request is written by hand so that the raw connection stays in view. The socket buffers
    // it until connected, and the length is taken from the body itself.
    caller.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                 coordinator->server()->token().toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    // Once the reply is held, the call has reached the tool; ending the endpoint earlier would not
    // test a running call. Waiting also runs the event loop that client and server share.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(held); }, test::kHangMilliseconds)) << ending.name;

    ending.end(*coordinator);
    EXPECT_EQ(coordinator->server(), nullptr) << ending.name;
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
          // Collects bytes until the server closes the connection. The outcome of the wait is
          // ignored, because the checks on the answer below decide the test.
          received += caller.readAll();
          return caller.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    // Picks up whatever is still buffered after the last poll.
    received += caller.readAll();
    // A missing or unreadable answer turns into empty objects here, and the next check then fails
    // and prints the raw bytes.
    const QJsonObject result = QJsonDocument::fromJson(test::httpAnswerBody(received).value_or(QByteArray()))
                                   .object()
                                   .value("result")
                                   .toObject();
    EXPECT_TRUE(result.value("isError").toBool()) << ending.name << ": " << received.constData();
    // The error is JSON inside the text of the first content item, so it has to be parsed a second
    // time.
    const QJsonObject error =
        QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
            .object();
    EXPECT_EQ(error.value("code").toString(), "cancelled") << ending.name;
    EXPECT_EQ(error.value("message").toString(), ending.text) << ending.name;
    // The tool's own answer, coming late, goes nowhere.
    held(AgentToolOutcome::success({QJsonObject(), {}}));
    // Lets work queued by the late answer run while the coordinator and the tool still exist.
    QCoreApplication::processEvents();
  }
}

TEST_F(CoordinatorFixture, TestHostsNeitherStartNorWriteTheSetting) {
  auto coordinator = make(true);
  coordinator->setEnabled(true);
  EXPECT_FALSE(settings.contains("vorn.agent.mcpEnabled"));
  EXPECT_EQ(coordinator->server(), nullptr);
  // Writing the setting directly shows that suppression also blocks a start that the stored
  // setting asks for.
  settings.setValue("vorn.agent.mcpEnabled", true);
  coordinator->startIfNeeded();
  EXPECT_EQ(coordinator->server(), nullptr);
}

// Turning Agent Access off with no endpoint clears a file left by a run that died, but never the file
// of another instance that is still running.
TEST_F(CoordinatorFixture, TurningOffClearsOnlyAStaleFile) {
  auto coordinator = make();
  auto writeWithPid = [&](qint64 pid) {
    // The path has to match the one discovery derives from the overridden base, or the coordinator
    // would look elsewhere.
    temp.write("data/Vorn Studio/agent/mcp.json", QJsonDocument(QJsonObject{{"pid", pid}, {"token", "T"}}).toJson());
  };
  // The parent process is certainly alive and is not this one, so it plays the other running
  // instance.
  writeWithPid(::getppid());
  coordinator->setEnabled(false);
  EXPECT_TRUE(QFileInfo::exists(discoveryPath()));

  QProcess finished;
  finished.start("true");
  ASSERT_TRUE(finished.waitForStarted());
  // Read while the process is known to QProcess, which reports 0 once it has finished.
  const qint64 dead = finished.processId();
  ASSERT_TRUE(finished.waitForFinished());
  // Signal 0 sends nothing and only asks whether the process exists. Success means the system has
  // already given the number to another process, so the stale case cannot be set up.
  if (::kill(static_cast<pid_t>(dead), 0) == 0) GTEST_SKIP() << "pid reused";
  writeWithPid(dead);
  coordinator->setEnabled(false);
  EXPECT_FALSE(QFileInfo::exists(discoveryPath()));
}

}  // namespace
}  // namespace vorn
