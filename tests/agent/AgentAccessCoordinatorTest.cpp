#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/DiscoveryFile.h"

#include "FakeAgentHost.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorn {
namespace {

struct CoordinatorFixture : ::testing::Test {
  test::TempDir temp;
  test::FakeAgentHost host;
  QSettings settings;
  int registriesMade = 0;

  CoordinatorFixture() : settings(temp.path("settings.ini"), QSettings::IniFormat) {}

  void SetUp() override { discovery::setDiscoveryBaseOverride(temp.path("data")); }
  void TearDown() override { discovery::setDiscoveryBaseOverride(std::nullopt); }

  std::unique_ptr<AgentAccessCoordinator> make(bool suppressed = false) {
    return std::make_unique<AgentAccessCoordinator>(&host, &settings, suppressed, [this] {
      ++registriesMade;
      return std::make_unique<AgentToolRegistry>(QList<const AgentToolProvider*>{});
    });
  }

  QString discoveryPath() const { return *discovery::defaultDiscoveryFileURL(); }
  QJsonObject discoveryObject() const {
    QFile file(discoveryPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
};

TEST_F(CoordinatorFixture, OffUntilTurnedOnAndEachStartIsFresh) {
  auto coordinator = make();
  EXPECT_FALSE(coordinator->isEnabled());
  coordinator->startIfNeeded();
  EXPECT_EQ(coordinator->server(), nullptr);

  coordinator->setEnabled(true);
  AgentMCPServer* first = coordinator->server();
  ASSERT_NE(first, nullptr);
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
  EXPECT_NE(after.value("token"), before.value("token"));
  EXPECT_EQ(after.value("port").toInt(), *coordinator->server()->port());

  // Quitting stops the endpoint and removes the file; the setting stays on for the next launch.
  coordinator->shutdown();
  EXPECT_EQ(coordinator->server(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(discoveryPath()));
  EXPECT_TRUE(make()->isEnabled());
}

TEST_F(CoordinatorFixture, LaunchWithTheSettingOnStartsTheEndpoint) {
  settings.setValue("vorn.agent.mcpEnabled", true);
  auto coordinator = make();
  coordinator->startIfNeeded();
  ASSERT_NE(coordinator->server(), nullptr);
  EXPECT_TRUE(coordinator->server()->isRunning());
  coordinator->shutdown();
}

TEST_F(CoordinatorFixture, TestHostsNeitherStartNorWriteTheSetting) {
  auto coordinator = make(true);
  coordinator->setEnabled(true);
  EXPECT_FALSE(settings.contains("vorn.agent.mcpEnabled"));
  EXPECT_EQ(coordinator->server(), nullptr);
  settings.setValue("vorn.agent.mcpEnabled", true);
  coordinator->startIfNeeded();
  EXPECT_EQ(coordinator->server(), nullptr);
}

// Turning Agent Access off with no endpoint clears a file left by a run that died, but never the file
// of another instance that is still running.
TEST_F(CoordinatorFixture, TurningOffClearsOnlyAStaleFile) {
  auto coordinator = make();
  auto writeWithPid = [&](qint64 pid) {
    temp.write("data/Vorn Studio/agent/mcp.json", QJsonDocument(QJsonObject{{"pid", pid}, {"token", "T"}}).toJson());
  };
  writeWithPid(::getppid());
  coordinator->setEnabled(false);
  EXPECT_TRUE(QFileInfo::exists(discoveryPath()));

  QProcess finished;
  finished.start("true");
  ASSERT_TRUE(finished.waitForStarted());
  const qint64 dead = finished.processId();
  ASSERT_TRUE(finished.waitForFinished());
  if (::kill(static_cast<pid_t>(dead), 0) == 0) GTEST_SKIP() << "pid reused";
  writeWithPid(dead);
  coordinator->setEnabled(false);
  EXPECT_FALSE(QFileInfo::exists(discoveryPath()));
}

}  // namespace
}  // namespace vorn
