#pragma once

#include "AgentEditorDriver.h"
#include "ApplicationEditorFixture.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/DiscoveryFile.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "support/HttpAnswer.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorn {

// An application in a temporary home with agent access on, and calls to its agent endpoint.
class AgentToolsApplication : public ::testing::Test {
 protected:
  AgentToolsApplication()
      : dataHome("XDG_DATA_HOME", home.path("data")), configHome("XDG_CONFIG_HOME", home.path("config")) {
    QSettings settings(home.path("settings.ini"), QSettings::IniFormat);
    settings.setValue(AgentAccessCoordinator::kEnabledKey, true);
  }
  ~AgentToolsApplication() override { discovery::setDiscoveryBaseOverride(std::nullopt); }

  // Sends a JSON-RPC request on a connection of its own and leaves it to run; answerOf reads its answer.
  std::unique_ptr<QTcpSocket> send(const QString& method, const QJsonObject& params) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", ++nextID}, {"method", method}, {"params", params}})
            .toJson(QJsonDocument::Compact);
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket->waitForConnected(2000));
    socket->write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8() +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    return socket;
  }

  // The result of the answer that comes on `socket`, within `waitMs`.
  QJsonObject answerOf(QTcpSocket& socket, int waitMs) {
    QByteArray received;
    std::optional<QByteArray> answer;
    const bool answered = QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          answer = test::httpAnswerBody(received);
          return answer.has_value();
        },
        waitMs);
    EXPECT_TRUE(answered) << received.left(200).constData();
    if (driver) driver->settle();
    return QJsonDocument::fromJson(answer.value_or(QByteArray())).object().value("result").toObject();
  }

  QJsonObject rpc(const QString& method, const QJsonObject& params) {
    const std::unique_ptr<QTcpSocket> socket = send(method, params);
    // The application builds its views and renders on the same thread; on a loaded machine that can take a while, so
    // the bound only stops a call that would never be answered.
    return answerOf(*socket, 120000);
  }

  // Talks to the agent endpoint of `app` from now on, with its main window shown.
  void attachTo(Application& app) {
    AgentMCPServer* server = app.appState()->agentAccess()->server();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->port());
    port = *server->port();
    token = server->token();
    app.mainWindow()->show();
  }

  QJsonObject call(const QString& name, const QJsonObject& arguments = {}) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_FALSE(result.value("isError").toBool())
        << qPrintable(name) << ": "
        << qPrintable(result.value("content").toArray().at(0).toObject().value("text").toString());
    return result.value("structuredContent").toObject();
  }

  test::TempDir home;
  test::ScopedEnvironmentVariable dataHome;
  test::ScopedEnvironmentVariable configHome;
  std::unique_ptr<test::AgentEditorDriver> driver;
  quint16 port = 0;
  QString token;
  int nextID = 0;
};

// The application started on a project of the test's own, written as a new bundle in the home's projects folder and
// opened as a launch from the command line opens it, with its agent endpoint.
class AgentProjectApplication : public AgentToolsApplication {
 protected:
  ~AgentProjectApplication() override { app.reset(); }

  EditorState* editor() const { return editorStateOfActiveEditor(app->appState()->activeEditorState()); }

  // The editor once `project` has loaded, or null (and a failure) when it does not.
  EditorState* launchOn(const Project& project) {
    const QString bundle = home.path(QStringLiteral("projects/") + project.name + QStringLiteral(".vornproj"));
    QDir().mkpath(home.path("projects"));
    ProjectDocumentIO::writeNewBundle(project, bundle);
    discovery::setDiscoveryBaseOverride(home.path("data"));
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
        {},
        home.path("settings.ini")});
    attachTo(*app);
    const bool loaded = QTest::qWaitFor(
        [&] {
          EditorState* state = editor();
          return state && !state->isLoadingProject() && !state->projectLoadErrorMessage() &&
                 state->fullProject().name == project.name;
        },
        120000);
    EXPECT_TRUE(loaded);
    return loaded ? editor() : nullptr;
  }

  std::unique_ptr<Application> app;
};

}  // namespace vorn
