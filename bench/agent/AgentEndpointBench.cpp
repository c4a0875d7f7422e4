// A read ("observe") through the agent endpoint of an open editor while a "render_frame" waits for a worker, every
// worker of the shared pool being held by a long job: the render waits on its worker, not in front of the reads.
// Reports the median time of one read, from its request to the whole of its answer, beside the same read with
// nothing else in flight.

#include "BenchEventLoop.h"
#include "BenchTiming.h"
#include "agent/AgentHost.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/EditorEndpointHost.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ProjectTools.h"
#include "agent/tools/TimelineTools.h"
#include "agent/tools/TransportTools.h"
#include "editor/EditorState.h"
#include "platform/WorkPools.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/SaveScheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

// A tools/call request to the endpoint.
QByteArray toolCall(const QString& token, int id, const QString& name, const QJsonObject& arguments) {
  return test::mcpRequest(token, id, QStringLiteral("tools/call"), {{"name", name}, {"arguments", arguments}});
}

// Sends one call and runs the event loop until its whole answer is in; false when it did not come.
bool callOnce(quint16 port, const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(2000)) return false;
  socket.write(request);
  QByteArray received;
  bench::spinUntil(
      [&] {
        received += socket.readAll();
        return test::isWholeAnswer(received);
      },
      20'000);
  return test::isWholeAnswer(received) && received.startsWith("HTTP/1.1 200");
}

struct OpenEditorEndpoint {
  OpenEditorEndpoint() {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Cut");
    project.shortID = QStringLiteral("C-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    const QString bundle = dir.filePath(QStringLiteral("Cut.vornproj"));
    ProjectDocumentIO::writeNewBundle(project, bundle);
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.shortID = project.shortID;
    stub.url = QUrl::fromLocalFile(bundle);
    EditorState::Environment environment;
    environment.scheduler = std::make_shared<QtSaveScheduler>();
    environment.wallClock = [] { return 1000.0; };
    environment.exporter = [](EditorExportJob) {};
    settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, environment);
    editor->startInitialLoad();
    bench::spinUntil([this] { return !editor->isLoadingProject(); }, 20'000);
    host.editor = editor.get();
    registry = std::make_unique<AgentToolRegistry>(
        QList<const AgentToolProvider*>{&meta, &projectTools, &timeline, &transport});
    server = std::make_unique<AgentMCPServer>(
        &host, registry.get(),
        AgentMCPServer::Options{AgentMCPServer::kIdleTimeout, dir.filePath(QStringLiteral("data/mcp.json"))});
    server->start();
  }
  ~OpenEditorEndpoint() {
    server->stop();
    host.editor = nullptr;
    editor->close();
    // The last save runs in the background; the folder goes once it has been written.
    vorn::workpools::waitForDone();
    QCoreApplication::processEvents();
    editor.reset();
    vorn::workpools::waitForDone();
  }

  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings;
  std::unique_ptr<EditorState> editor;
  test::EditorEndpointHost host;
  MetaTools meta;
  ProjectTools projectTools;
  TimelineTools timeline;
  TransportTools transport;
  std::unique_ptr<AgentToolRegistry> registry;
  std::unique_ptr<AgentMCPServer> server;
};

// Argument: 1 = a frame render waits for a worker meanwhile.
void BM_ObserveThroughTheAgentEndpoint(benchmark::State& state) {
  bench::benchApplication<QApplication>("bench_agent");
  OpenEditorEndpoint endpoint;
  if (!endpoint.server->port()) return state.SkipWithError("the endpoint did not listen");
  const quint16 port = *endpoint.server->port();
  int id = 0;
  if (!callOnce(port, toolCall(endpoint.server->token(), ++id, QStringLiteral("timeline_add_text_clip"),
                               {{"text", "Hello"}, {"atTime", 0}}))) {
    return state.SkipWithError("the clip was not added");
  }
  QSemaphore release;
  QTcpSocket rendering;
  int busy = 0;
  if (state.range(0) != 0) {
    QThreadPool* shared = &vorn::workpools::quickJobs();
    QSemaphore started;
    busy = shared->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
      shared->start([&release, &started] {
        started.release();
        release.acquire();
      });
    }
    started.acquire(busy);
    rendering.connectToHost(QHostAddress::LocalHost, port);
    rendering.write(toolCall(endpoint.server->token(), ++id, QStringLiteral("render_frame"), {{"time", 0.5}}));
    rendering.waitForBytesWritten(2000);
  }
  std::vector<double> samples;
  bool failed = false;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    failed |= !callOnce(port, toolCall(endpoint.server->token(), ++id, QStringLiteral("observe"), {}));
    const double milliseconds = bench::elapsedMilliseconds(timer);
    state.SetIterationTime(milliseconds / 1e3);
    samples.push_back(milliseconds);
  }
  rendering.waitForReadyRead(0);
  const bool renderWaited = state.range(0) == 0 || rendering.bytesAvailable() == 0;
  release.release(busy);
  if (state.range(0) != 0) {
    QByteArray received;
    bench::spinUntil(
        [&] {
          received += rendering.readAll();
          return test::isWholeAnswer(received);
        },
        60'000);
  }
  vorn::workpools::waitForDone();
  if (failed) return state.SkipWithError("a read failed");
  if (!renderWaited) return state.SkipWithError("the render did not wait for a worker");
  state.counters["median_ms"] = bench::medianOf(samples);
}
BENCHMARK(BM_ObserveThroughTheAgentEndpoint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace vorn
