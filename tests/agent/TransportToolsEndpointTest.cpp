#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ProjectTools.h"
#include "agent/tools/TimelineTools.h"
#include "agent/tools/TransportTools.h"
#include "editor/EditorState.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;

QUuid uuid(int n) {
  return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The application as the endpoint sees it, with the test's editor as the open project.
class TransportEditorHost : public AgentHost {
 public:
  class Access : public AgentEditorAccess {
   public:
    explicit Access(EditorState* editor) : m_editor(editor) {}
    bool isEditable() const override { return !m_editor || !m_editor->editingMode().readOnly; }
    void setAgentUndoLabel(const std::optional<QString>& label) override {
      if (m_editor) m_editor->setAgentUndoLabel(label);
    }
    EditorState* editorState() const override { return m_editor.data(); }

   private:
    QPointer<EditorState> m_editor;
  };

  EditorState* editor = nullptr;
  std::shared_ptr<AgentEditorAccess> activeEditor() const override {
    return editor ? std::make_shared<Access>(editor) : nullptr;
  }
};

QByteArray postOnce(quint16 port, const QByteArray& message) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(2000)) return {};
  socket.write(message);
  QByteArray received;
  // The server answers on the main thread, so the event loop has to run while we wait.
  (void)QTest::qWaitFor(
      [&] {
        received += socket.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0) return false;
        const qsizetype lengthAt = received.indexOf("Content-Length: ");
        if (lengthAt < 0 || lengthAt > headEnd) return false;
        const qsizetype length =
            received.mid(lengthAt + 16, received.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
        return received.size() >= headEnd + 4 + length;
      },
      5000);
  return received;
}

class TransportToolsEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<AgentToolRegistry>(
        QList<const AgentToolProvider*>{&meta, &projectTools, &timeline, &transport});
    server = std::make_unique<AgentMCPServer>(
        &host, registry.get(), AgentMCPServer::Options{AgentMCPServer::kIdleTimeout, dir.path("data/mcp.json")});
    server->start();
    ASSERT_TRUE(server->port());
  }

  void TearDown() override {
    server->stop();
    host.editor = nullptr;
    if (editor) editor->close();
  }

  // A media file the asset points at; the integrity check finds it on disk.
  Asset makeAsset(int n, Asset::AssetType type, std::optional<double> duration) {
    const QString path = dir.path(QStringLiteral("media/asset-%1.bin").arg(n));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("media");
    Asset asset;
    asset.id = uuid(n);
    asset.type = type;
    asset.name = QStringLiteral("Asset %1").arg(n);
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = duration;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    return asset;
  }

  EditorState& open(const QList<Asset>& assets = {}, const QList<CanvasCard>& cards = {}) {
    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Cut");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.assets = assets;
    project.canvas.cards = cards;
    bundle = dir.path(QStringLiteral("Cut.vornproj"));
    ProjectDocumentIO::writeNewBundle(project, bundle);
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.shortID = project.shortID;
    stub.url = QUrl::fromLocalFile(bundle);
    EditorState::Environment env;
    env.scheduler = scheduler;
    env.wallClock = [] { return 1000.0; };
    settings = std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(400ms);
    EXPECT_FALSE(editor->isLoadingProject());
    // Let the load's follow-up work (integrity check, settling of the save loop) finish.
    scheduler->advance(3000ms);
    host.editor = editor.get();
    return *editor;
  }

  QJsonObject rpc(const QString& method, const QJsonObject& params = {}) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", ++nextID}, {"method", method}, {"params", params}})
            .toJson(QJsonDocument::Compact);
    const QByteArray response = postOnce(
        *server->port(), "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server->token().toUtf8() +
                             "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK")) << response.left(60).constData();
    // Timers the call started (the save loop) run now, as the event loop would run them.
    scheduler->advance(0ms);
    return QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object().value("result").toObject();
  }

  QJsonObject call(const QString& name, const QJsonObject& arguments = {}) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_FALSE(result.value("isError").toBool()) << qPrintable(name) << ": " << qPrintable(errorOf(result));
    return result.value("structuredContent").toObject();
  }

  static QString errorOf(const QJsonObject& result) {
    const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
    return QJsonDocument::fromJson(text.toUtf8()).object().value("message").toString();
  }

  QString failure(const QString& name, const QJsonObject& arguments) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    return errorOf(result);
  }

  QStringList undoLabels() const { return editor->historyStore().undoLabels(); }
  const Timeline& liveTimeline() const { return editor->timelineState().timeline(); }

  test::TempDir dir;
  QString bundle;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  std::shared_ptr<QSettings> settings;
  std::unique_ptr<EditorState> editor;
  TransportEditorHost host;
  MetaTools meta;
  ProjectTools projectTools;
  TimelineTools timeline;
  TransportTools transport;
  std::unique_ptr<AgentToolRegistry> registry;
  std::unique_ptr<AgentMCPServer> server;
  int nextID = 0;
};

TEST_F(TransportToolsEndpoint, MovesThePlayheadAndRunsTheTransport) {
  open();
  EXPECT_EQ(call("playhead_set", {{"time", 5}}).value("playheadTime").toDouble(), 0) << "an empty timeline has no room";
  EXPECT_EQ(failure("playhead_set", {{"time", "5"}}), QStringLiteral("Invalid parameters: 'time' must be a number"));
  EXPECT_EQ(failure("playback_control", {{"action", "Play"}}),
            QStringLiteral("Invalid parameters: action must be one of play, pause, stop"));
  const QJsonObject stopped = call("playback_control", {{"action", "stop"}});
  EXPECT_FALSE(stopped.value("isPlaying").toBool());
  EXPECT_EQ(stopped.value("playheadTime").toDouble(), 0);
  EXPECT_TRUE(undoLabels().isEmpty()) << "transport changes are not project edits";
}

TEST_F(TransportToolsEndpoint, RenderFrameReportsWhyNothingCouldBeDrawn) {
  EXPECT_FALSE(rpc("tools/call", {{"name", "render_frame"}, {"arguments", QJsonObject{}}}).isEmpty());
  open();
  EXPECT_EQ(failure("render_frame", {{"max_dimension", "512"}}),
            QStringLiteral("Invalid parameters: 'max_dimension' must be a number"));
  const QString empty = failure("render_frame", {{"time", -3}});
  EXPECT_TRUE(empty.contains(QStringLiteral("render_frame failed: The timeline has no video to render.")))
      << empty.toStdString();
}

}  // namespace
}  // namespace vorn
