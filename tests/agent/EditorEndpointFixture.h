#pragma once

#include "EditorEndpointHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vorn::test {

// A real agent endpoint on a loopback port over the test's tool providers, serving `host`. `Base` is the fixture
// the test builds its editor with; its temporary folder `dir` holds the endpoint's discovery file.
template <typename Base, typename Host = EditorEndpointHost>
class AgentEndpointFixture : public Base {
 protected:
  // Starts the endpoint over `providers`; a fixture's SetUp calls it once its providers exist.
  void startEndpoint(const QList<const AgentToolProvider*>& providers) {
    registry = std::make_unique<AgentToolRegistry>(providers);
    server = std::make_unique<AgentMCPServer>(
        &host, registry.get(),
        AgentMCPServer::Options{AgentMCPServer::kIdleTimeout, this->dir.path(QStringLiteral("data/mcp.json"))});
    server->start();
    ASSERT_TRUE(server->port());
  }

  // Stops the endpoint and lets it go before the fixture's tool providers, which its registry points at; the host
  // no longer offers the editor.
  void stopEndpoint() {
    if (server) server->stop();
    server.reset();
    registry.reset();
    host.editor = nullptr;
  }

  Host host;
  std::unique_ptr<AgentToolRegistry> registry;
  std::unique_ptr<AgentMCPServer> server;
  int nextID = 0;
};

// What an endpoint test opens its editor with: a temporary folder, a manual scheduler and the editor's settings.
class EndpointEditorBase : public ::testing::Test {
 protected:
  // The editor's environment: the test's scheduler, and a wall clock that stands still.
  EditorState::Environment editorEnvironment() const {
    EditorState::Environment env;
    env.scheduler = scheduler;
    env.wallClock = [] { return 1000.0; };
    return env;
  }

  // A real editor on `project` that has begun its load, the project first written as a bundle at `bundlePath`
  // unless `saved` is false; the test lets the load run on its scheduler.
  EditorState& openEditor(const Project& project, const QString& bundlePath, const EditorState::Environment& env,
                          bool saved = true) {
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.shortID = project.shortID;
    if (saved) {
      ProjectDocumentIO::writeNewBundle(project, bundlePath);
      stub.url = QUrl::fromLocalFile(bundlePath);
    }
    settings = std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    return *editor;
  }

  TempDir dir;
  QString bundle;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<QSettings> settings;
  std::unique_ptr<EditorState> editor;
};

// The usual endpoint test: the endpoint serving the editor the test opens, called one request at a time.
class EditorEndpointFixture : public AgentEndpointFixture<EndpointEditorBase> {
 protected:
  void TearDown() override {
    stopEndpoint();
    if (editor) editor->close();
  }

  // Opens the editor as the base does, and offers it to the endpoint.
  EditorState& openServedEditor(const Project& project, const QString& bundlePath, const EditorState::Environment& env,
                                bool saved = true) {
    EditorState& opened = openEditor(project, bundlePath, env, saved);
    host.editor = &opened;
    return opened;
  }

  // One JSON-RPC call on a connection of its own. Unless the test drives the clock itself, the timers the call
  // started (the save loop) run now, as the event loop would run them.
  QJsonObject rpc(const QString& method, const QJsonObject& params = {}) {
    const QByteArray response =
        postOnce(*server->port(), mcpRequest(server->token(), ++nextID, method, params), answerWaitMs);
    EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK")) << response.left(60).constData();
    if (settleAfterEachCall) scheduler->advance(std::chrono::milliseconds(0));
    return mcpResultOf(response);
  }

  // The structured result of a successful call; fails the test when the call failed.
  QJsonObject call(const QString& name, const QJsonObject& arguments = {}) {
    const QJsonObject result = rpc(QStringLiteral("tools/call"), {{"name", name}, {"arguments", arguments}});
    EXPECT_FALSE(result.value("isError").toBool()) << qPrintable(name) << ": " << qPrintable(toolErrorOf(result));
    return result.value("structuredContent").toObject();
  }

  // The error message of a call that must fail.
  QString failure(const QString& name, const QJsonObject& arguments = {}) {
    const QJsonObject result = rpc(QStringLiteral("tools/call"), {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    return toolErrorOf(result);
  }

  // The keys of a tool's answer that the description tools/list gives of the tool does not name (as whole words):
  // what an agent reading the description is not told it may find there.
  QStringList keysNotNamedByDescription(const QString& tool, const QJsonObject& answer) {
    QString description;
    for (const QJsonValue& listed : rpc(QStringLiteral("tools/list")).value("tools").toArray()) {
      if (listed["name"].toString() == tool) description = listed["description"].toString();
    }
    QStringList unnamed;
    for (const QString& key : answer.keys()) {
      if (!description.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(key)))))
        unnamed << key;
    }
    return unnamed;
  }

  QStringList undoLabels() const { return editor->historyStore().undoLabels(); }
  const Timeline& liveTimeline() const { return editor->timelineState().timeline(); }

  bool settleAfterEachCall = true;
  int answerWaitMs = 5000;
};

// The text the tools read and write for the id uuid(n): upper case, without braces.
inline QString idText(int n) { return uuid(n).toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace vorn::test
