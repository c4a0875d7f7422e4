#pragma once

#include "AgentEditorDriver.h"
#include "ApplicationEditorFixture.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "agent/DiscoveryFile.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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

  QJsonObject rpc(const QString& method, const QJsonObject& params) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", ++nextID}, {"method", method}, {"params", params}})
            .toJson(QJsonDocument::Compact);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(2000));
    socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8() +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray received;
    const bool answered = QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          const qsizetype headEnd = received.indexOf("\r\n\r\n");
          const qsizetype lengthAt = received.indexOf("Content-Length: ");
          if (headEnd < 0 || lengthAt < 0 || lengthAt > headEnd) return false;
          const qsizetype eol = received.indexOf("\r\n", lengthAt);
          return received.size() >= headEnd + 4 + received.mid(lengthAt + 16, eol - lengthAt - 16).toLongLong();
        },
        // The application builds its views on the same thread; on a loaded machine that can take a while.
        20000);
    EXPECT_TRUE(answered);
    if (driver) driver->settle();
    return QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object().value("result").toObject();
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

}  // namespace vorn
