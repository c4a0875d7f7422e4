// The real program ended by something other than a quit, with an agent's edit made just before: the display it shows
// its window on goes away (a logout, a display server that crashed, a remote desktop dropped), or the terminal it was
// started from closes; and the display gone or a SIGTERM come while a large picture is decoded for the agent.

#include "AgentApplicationFixture.h"
#include "VirtualDisplay.h"
#include "app/AppCommands.h"
#include "app/WaitingCloudChanges.h"
#include "backend/auth/KeychainSessionTokenStore.h"
#include "cloud/sync/api/HeadDocument.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestDrawing.h"
#include "mediasupport/TestHeifGrid.h"
#include "model/JsonCoding.h"
#include "model/Project.h"
#include "platform/ProcessKeeps.h"
#include "platform/media/VideoFrameReader.h"
#include "storage/BundleFiles.h"
#include "storage/LibrarySnapshot.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ChildTestRun.h"
#include "support/FakeBackend.h"
#include "support/HttpAnswer.h"
#include "support/PrivateSecretService.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vorn::test {
namespace {

// Generous for a busy machine and the sanitizers' builds; a passing wait ends at once.
constexpr int kProcessWaitMs = 60000;

// A JSON-RPC tool call to the program's agent endpoint, sent on a connection of its own and left to run; null when
// the endpoint cannot be reached.
std::unique_ptr<QTcpSocket> sendTool(const QJsonObject& discovery, const QString& name, const QJsonObject& arguments) {
  const QJsonObject message{{"jsonrpc", "2.0"},
                            {"id", 1},
                            {"method", "tools/call"},
                            {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}};
  const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(discovery.value("port").toInt()));
  if (!socket->waitForConnected(kProcessWaitMs)) return nullptr;
  socket->write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                discovery.value("token").toString().toUtf8() +
                "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  socket->flush();
  return socket;
}

// The same, waited for: the call's result, or empty.
QJsonObject callTool(const QJsonObject& discovery, const QString& name, const QJsonObject& arguments) {
  const std::unique_ptr<QTcpSocket> socket = sendTool(discovery, name, arguments);
  if (!socket) return {};
  QByteArray received;
  std::optional<QByteArray> answer;
  QElapsedTimer waiting;
  waiting.start();
  while (!(answer = httpAnswerBody(received)) && waiting.elapsed() < kProcessWaitMs) {
    if (!socket->waitForReadyRead(100) && socket->state() == QAbstractSocket::UnconnectedState) break;
    received += socket->readAll();
  }
  received += socket->readAll();
  answer = httpAnswerBody(received);
  return answer ? QJsonDocument::fromJson(*answer).object().value("result").toObject() : QJsonObject();
}

// What a call sent with sendTool was answered, read until the answer is whole or the connection closes; empty when
// none came.
QJsonObject answerOf(QTcpSocket& socket) {
  QByteArray received = socket.readAll();
  QElapsedTimer waiting;
  waiting.start();
  while (!httpAnswerBody(received) && waiting.elapsed() < kProcessWaitMs &&
         socket.state() != QAbstractSocket::UnconnectedState) {
    socket.waitForReadyRead(100);
    received += socket.readAll();
  }
  received += socket.readAll();
  const std::optional<QByteArray> answer = httpAnswerBody(received);
  return answer ? QJsonDocument::fromJson(*answer).object().value("result").toObject() : QJsonObject();
}

// The code and message of a tool's failure, empty for a success.
std::pair<QString, QString> toolErrorOf(const QJsonObject& result) {
  if (!result.value("isError").toBool()) return {};
  const QJsonObject error =
      QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
          .object();
  return {error.value("code").toString(), error.value("message").toString()};
}

// What every call the end of the program stops is answered.
const QString kQuitBeforeTheCall = QStringLiteral("Cancelled: Vorn Studio quit before the call finished.");

// A project of one video track, written as a new bundle in `home`'s projects folder, with Agent Access turned on;
// the bundle's path.
QString writeAgentProject(TempDir& home, vorn::Project project) {
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  vorn::Track track;
  track.id = QUuid::createUuid();
  track.type = vorn::Track::TrackType::video;
  project.timeline.tracks.append(track);
  const QString bundle = home.path(QStringLiteral("projects/%1.vornproj").arg(project.name));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  vorn::ProjectDocumentIO::writeNewBundle(project, bundle);
  home.write(QStringLiteral("config/Vorn/Vorn Studio.conf"), QByteArray("[General]\nvorn.agent.mcpEnabled=true\n"));
  return bundle;
}

// The program's environment in `home`, with `loggingRules`: the test executable marks itself a test host, and the
// program runs as a person starts it.
QProcessEnvironment personsEnvironment(TempDir& home, const QString& loggingRules) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("XCTestBundlePath"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return env;
}

// The agent endpoint of `program`, running in `home`, once its project is open (the agent sees it); none when the
// program ends first or never opens it. `readOutput` takes what the program printed meanwhile.
std::optional<QJsonObject> endpointOnceTheProjectIsOpen(QProcess& program, TempDir& home,
                                                        const std::function<void()>& readOutput) {
  const QString discoveryPath = home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json"));
  QElapsedTimer waiting;
  waiting.start();
  while (waiting.elapsed() < kProcessWaitMs && program.state() != QProcess::NotRunning) {
    program.waitForFinished(50);
    readOutput();
    QFile discoveryFile(discoveryPath);
    if (!discoveryFile.open(QIODevice::ReadOnly)) continue;
    const QJsonObject found = QJsonDocument::fromJson(discoveryFile.readAll()).object();
    if (callTool(found, QStringLiteral("observe"), {})
            .value("structuredContent")
            .toObject()
            .value("projectOpen")
            .toBool()) {
      return found;
    }
  }
  return std::nullopt;
}

enum class Ending { displayGoesAway, displayGoesAwayAsItQuits, terminalCloses };

void PrintTo(Ending ending, std::ostream* out) {
  switch (ending) {
    case Ending::displayGoesAway:
      *out << "the display goes away";
      return;
    case Ending::displayGoesAwayAsItQuits:
      *out << "the display goes away as it quits";
      return;
    case Ending::terminalCloses:
      *out << "the terminal closes";
      return;
  }
}

// Where the program is to show itself: on `display`, started here, unless the terminal is what closes (offscreen
// then). The display's failure, empty when it runs or none is needed.
QString showOnDisplayUnlessTheTerminalCloses(Ending ending, std::optional<VirtualDisplay>& display,
                                             QProcessEnvironment& env) {
  if (ending == Ending::terminalCloses) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return {};
  }
  display.emplace();
  if (display->name().isEmpty()) return display->failure();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), display->name());
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return {};
}

class ProcessEnding : public testing::TestWithParam<Ending> {};

// An agent adds a text card and is answered; before the autosave's quiet window has passed, the display goes away
// (Qt's X11 layer then calls exit() from inside the event loop) or the terminal closes (SIGHUP). Either used to end
// the program at once: the card was lost, and ending through exit() let the libraries clean up under the pools'
// threads still at work, a crash in a third of the rounds. Now it ends as a quit does: the card is in the saved
// project, the program exits by itself with status 0, no signal ends it, and no work was left running at its end.
TEST_P(ProcessEnding, TheLastAgentEditIsSavedAndTheProgramEndsAsAQuitDoes) {
  const Ending ending = GetParam();
  TempDir home;
  vorn::Project project;
  project.name = QStringLiteral("Ending");
  project.shortID = QStringLiteral("EN-0001");
  const QString bundle = writeAgentProject(home, project);

  QProcessEnvironment env = personsEnvironment(home, QStringLiteral("studio.vorn.editor.runtime.info=true"));
  std::optional<VirtualDisplay> display;
  if (ending != Ending::terminalCloses && QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  const QString displayFailure = showOnDisplayUnlessTheTerminalCloses(ending, display, env);
  ASSERT_TRUE(displayFailure.isEmpty()) << displayFailure.toStdString();

  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  startAsATerminalDoes(program);
  program.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), bundle});
  struct Stop {
    QProcess& process;
    ~Stop() { stopProcess(process); }
  } stop{program};
  QString output;
  const auto readOutput = [&] { output += QString::fromUtf8(program.readAll()); };

  const std::optional<QJsonObject> discovery = endpointOnceTheProjectIsOpen(program, home, readOutput);
  ASSERT_TRUE(discovery) << output.toStdString();

  const QString text = QStringLiteral("The line added last");
  const QJsonObject added = callTool(*discovery, QStringLiteral("canvas_add_text_card"), {{"text", text}});
  ASSERT_FALSE(added.isEmpty()) << output.toStdString();
  ASSERT_FALSE(added.value("isError").toBool()) << QJsonDocument(added).toJson().toStdString();

  switch (ending) {
    case Ending::displayGoesAway:
      ASSERT_TRUE(display->end());
      break;
    case Ending::displayGoesAwayAsItQuits:
      // As a desktop session ends: the session's SIGTERM, and its display server going at the same moment.
      ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
      ASSERT_TRUE(display->end());
      break;
    case Ending::terminalCloses:
      ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGHUP), 0);
      break;
  }
  const bool finished = program.waitForFinished(kProcessWaitMs);
  readOutput();
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "a signal ended it:\n" << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("work still running"))) << output.toStdString();

  const vorn::Project saved = vorn::ProjectDocumentIO::readProject(bundle);
  int cards = 0;
  for (const vorn::CanvasCard& card : saved.canvas.cards) cards += card.metadata.scriptText == text ? 1 : 0;
  EXPECT_EQ(cards, 1) << "the text card is not in the saved project:\n" << output.toStdString();
}

constexpr char kCloudPartVariable[] = "VORN_APP_PROCESS_ENDING_PART";

// The same, signed in with a project linked to the cloud, whose last edit the cloud does not have yet (its push, when
// one starts, gets no answer): however the program ends, that edit waits for the account's next sign-in, recorded as
// a quit whose push could not go records it. With the display gone nothing was recorded: the push and the lease's
// release need the event loop, which does not run again, and the next sign-in never pushed the edit.
TEST_P(ProcessEnding, ACloudProjectsLastEditWaitsForTheNextSignIn) {
  const Ending ending = GetParam();
  if (PrivateSecretService::part(kCloudPartVariable) != "run") {
    if (ending != Ending::terminalCloses && QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
      GTEST_SKIP() << "Xvfb is not installed";
    if (const std::optional<QString> missing = PrivateSecretService::missingTools())
      GTEST_SKIP() << missing->toStdString();
    // The program reads its session from the keyring, as it does when a person starts it.
    PrivateSecretService keyring(kCloudPartVariable);
    keyring.openGate();
    keyring.child(QStringLiteral("run"));
    keyring.run(240'000);
    return;
  }
  TempDir home;
  FakeBackend backend;
  const QUuid cloudID = QUuid::createUuid();
  const QString cloudText = cloudID.toString(QUuid::WithoutBraces).toLower();
  vorn::Project project;
  project.id = cloudID;
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Harbour");
  project.shortID = QStringLiteral("HB-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  project.canvas.savedViewport = vorn::SavedViewport{0, 0, 1};
  vorn::Track track;
  track.id = QUuid::createUuid();
  track.type = vorn::Track::TrackType::video;
  project.timeline.tracks.append(track);
  const QString document = vorn::HeadDocument::encode(
      vorn::ProjectDocumentIO::projectEncoder(vorn::ProjectDocumentIO::relativizingAssetURLs(project, {})));
  const QUuid head = QUuid::fromString(backend.addProjectWithHead(cloudText, project.name, QJsonArray{}, document));
  project.baseRevisionID = head;
  const QString bundle = home.path(QStringLiteral("projects/Harbour.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  vorn::ProjectDocumentIO::writeNewBundle(project, bundle);
  vorn::ProjectListingMetadata listing = *vorn::BundleFiles::readListing(bundle);
  listing.cloud = vorn::CloudLinkage{cloudID, head, project.modifiedAt};
  vorn::BundleFiles::writeListing(bundle, listing);
  home.write(QStringLiteral("config/Vorn/Vorn Studio.conf"), QByteArray("[General]\nvorn.agent.mcpEnabled=true\n"));
  // Signed in earlier: the keyring holds the session.
  const auto [access, refresh] = backend.issueTokenPair();
  ASSERT_EQ(vorn::KeychainSessionTokenStore::shared()->saveTokens(access, refresh), std::nullopt);
  // A push gets no answer: the revision it would make the head stays waiting.
  backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"), FakeHttpServer::Response::stalled(),
                 10);

  // The keyring's bus, its home and its runtime folder stay the child's; the rest is the test's own.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("XCTestBundlePath"));
  env.remove(QStringLiteral("XCTestConfigurationFilePath"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("studio.vorn.editor.runtime.info=true"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral("cache")));
  env.insert(QStringLiteral("VORN_API_BASE_URL"), backend.url().toString());
  std::optional<VirtualDisplay> display;
  const QString displayFailure = showOnDisplayUnlessTheTerminalCloses(ending, display, env);
  ASSERT_TRUE(displayFailure.isEmpty()) << displayFailure.toStdString();

  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  startAsATerminalDoes(program);
  // As a person starts it on the project: the stored session is restored.
  program.start(QStringLiteral(VORN_STUDIO_BINARY), {bundle});
  struct Stop {
    QProcess& process;
    FakeBackend& backend;
    ~Stop() {
      stopProcess(process);
      backend.answerStalled(FakeHttpServer::Response::dropped());
    }
  } stop{program, backend};
  QString output;
  const auto readOutput = [&] { output += QString::fromUtf8(program.readAll()); };

  // The back end answers while the test waits: the project is open, signed in, once this computer holds its lease.
  const QString discoveryPath = home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json"));
  std::optional<QJsonObject> discovery;
  const bool opened = QTest::qWaitFor(
      [&] {
        readOutput();
        if (program.state() == QProcess::NotRunning) return true;
        if (!backend.leases().contains(cloudText)) return false;
        QFile discoveryFile(discoveryPath);
        if (!discoveryFile.open(QIODevice::ReadOnly)) return false;
        const QJsonObject found = QJsonDocument::fromJson(discoveryFile.readAll()).object();
        if (!callTool(found, QStringLiteral("observe"), {})
                 .value("structuredContent")
                 .toObject()
                 .value("projectOpen")
                 .toBool())
          return false;
        discovery = found;
        return true;
      },
      kProcessWaitMs);
  ASSERT_TRUE(opened && discovery) << output.toStdString();

  const QString text = QStringLiteral("The line added last");
  const QJsonObject added = callTool(*discovery, QStringLiteral("canvas_add_text_card"), {{"text", text}});
  ASSERT_FALSE(added.isEmpty()) << output.toStdString();
  ASSERT_FALSE(added.value("isError").toBool()) << QJsonDocument(added).toJson().toStdString();

  switch (ending) {
    case Ending::displayGoesAway:
      ASSERT_TRUE(display->end());
      break;
    case Ending::displayGoesAwayAsItQuits:
      ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
      // The display goes while the quit's push waits for its answer.
      ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, kProcessWaitMs)) << output.toStdString();
      ASSERT_TRUE(display->end());
      break;
    case Ending::terminalCloses:
      ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGHUP), 0);
      break;
  }
  const bool finished = QTest::qWaitFor(
      [&] {
        readOutput();
        return program.state() == QProcess::NotRunning;
      },
      kProcessWaitMs);
  readOutput();
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "a signal ended it:\n" << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

  const vorn::Project saved = vorn::ProjectDocumentIO::readProject(bundle);
  int cards = 0;
  for (const vorn::CanvasCard& card : saved.canvas.cards) cards += card.metadata.scriptText == text ? 1 : 0;
  EXPECT_EQ(cards, 1) << "the text card is not in the saved project:\n" << output.toStdString();
  EXPECT_EQ(backend.revisions(cloudText).size(), 1) << "the cloud has the edit already";
  const QSettings settings(home.path(QStringLiteral("config/Vorn/Vorn Studio.conf")), QSettings::IniFormat);
  EXPECT_EQ(settings.value(QLatin1String(vorn::WaitingCloudChanges::kSettingsKey)).toStringList(), QStringList{bundle})
      << "the edit does not wait for the next sign-in:\n"
      << output.toStdString();
  EXPECT_EQ(settings.value(QLatin1String(vorn::WaitingCloudChanges::kAccountsKey)).toMap().value(bundle).toString(),
            QLatin1String(FakeBackend::kFirstAccountID));
}

// How the program is ended: a termination signal, the terminal's hang-up, or the display gone (Qt's
// X11 layer then calls exit() from inside the event loop).
enum class AnsweredEnding { sigterm, sighup, displayGoesAway };

std::string answeredEndingName(AnsweredEnding ending) {
  switch (ending) {
    case AnsweredEnding::sigterm:
      return "OnSigterm";
    case AnsweredEnding::sighup:
      return "OnSighup";
    case AnsweredEnding::displayGoesAway:
      break;
  }
  return "WhenTheDisplayGoesAway";
}

void PrintTo(AnsweredEnding ending, std::ostream* out) { *out << answeredEndingName(ending); }

// Ends `program` as `ending` says; false when that could not be done.
bool endAs(AnsweredEnding ending, QProcess& program, std::optional<VirtualDisplay>& display) {
  switch (ending) {
    case AnsweredEnding::sigterm:
      return ::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0;
    case AnsweredEnding::sighup:
      return ::kill(static_cast<pid_t>(program.processId()), SIGHUP) == 0;
    case AnsweredEnding::displayGoesAway:
      break;
  }
  return display && display->end();
}

// A picture of the size cameras and phones make, or a drawing of a million elements, whose decode or parse takes
// seconds on one core, decoded for a look the agent asked for (render_frame of the timeline it was placed on,
// canvas_render_card of its card) as the program ends.
enum class LargePicture { cameraRaw, heif, svg };
enum class PictureLook { renderFrame, cardLook };
struct DecodeEnding {
  LargePicture picture;
  PictureLook look;
  // A SIGTERM comes, the terminal hangs up, or the display goes away.
  AnsweredEnding ending;
};

std::string decodeEndingName(const DecodeEnding& ending) {
  return std::string(ending.picture == LargePicture::cameraRaw ? "ACameraRaw"
                     : ending.picture == LargePicture::heif    ? "ALargeHeif"
                                                               : "ALargeSvg") +
         (ending.look == PictureLook::renderFrame ? "ForRenderFrame" : "ForACardLook") +
         answeredEndingName(ending.ending);
}

void PrintTo(const DecodeEnding& ending, std::ostream* out) { *out << decodeEndingName(ending); }

// One processor this test may run on: the program runs on it alone, as on the smallest machine. Each test process
// takes its own of those it may run on (by its process number), so that the cases a parallel run starts side by side
// do not all share the first one, which would give each far less than a core of its own.
int oneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return -1;
  QList<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.append(cpu);
  }
  if (processors.isEmpty()) return -1;
  return processors.at(static_cast<qsizetype>(::getpid()) % processors.size());
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' own work at exit (the leak check) takes seconds of its own.
constexpr qint64 kGoneWithinMilliseconds = 30'000;
#else
// Spending more of the processor than this after its end began, the program waited for a decode nobody wants any
// more: the decode and the develop take seconds of it, the end alone tens of milliseconds. The time the program's
// threads ran, not the time on the clock, since the other programs a busy machine runs on the same core (these very
// cases among them, run side by side) lengthen the latter as much as they like. On a core of its own the two agree.
constexpr qint64 kGoneWithinMilliseconds = 1'000;
#endif

// The processor time in milliseconds every thread of process `pid` has run so far, those that ended included; -1
// once it has gone.
qint64 processorMilliseconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The name in parentheses may hold spaces; the fields after it are numbers: utime and stime are the 12th and 13th.
  const int nameEnd = line.lastIndexOf(')');
  if (nameEnd < 0) return -1;
  const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
  if (fields.size() < 13) return -1;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / (ticks > 0 ? ticks : 100);
}

class ProcessEndingDuringADecode : public testing::TestWithParam<DecodeEnding> {};

// On one core, a 50-megapixel camera raw, a 12000x9000 HEIF or an SVG drawing of a million elements imported into the
// Library and placed on the timeline or the canvas (the agent told the placement is done), then looked at through
// render_frame or canvas_render_card; while the look decodes it, the display goes away, a SIGTERM comes or the
// terminal hangs up. The end cancels the raw's develop as it begins and leaves libheif's decode and Qt's parse of the
// drawing, which nothing can stop, running where it waits for them nowhere: the program is gone at once with status 0
// and its clean-up run, the placement in the saved project, the look answered as cancelled. The save had queued on
// the quick jobs' two threads behind the decode and a job waiting on it (for the drawing, both threads parsed all of
// it to learn its size), and the end waited for the decode: with the display gone, the placement was lost and the
// program exited 1 after ten seconds without cleaning up; on SIGTERM, the quit's flush passed its deadline and the
// program went only once the decode had ended; on SIGTERM and SIGHUP the look was answered as an internal error.
TEST_P(ProcessEndingDuringADecode, TheProgramGoesAtOnceWithTheLastEditSaved) {
  const DecodeEnding ending = GetParam();
  const int processor = oneProcessor();
  ASSERT_GE(processor, 0);
  const bool displayGoesAway = ending.ending == AnsweredEnding::displayGoesAway;
  if (displayGoesAway && QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  TempDir home;
  QDir().mkpath(home.path(QStringLiteral("media")));
  QString picture;
  if (ending.picture == LargePicture::cameraRaw) {
    QImage scene(8660, 5774, QImage::Format_RGB32);
    scene.fill(qRgb(200, 40, 30));
    picture = home.write(QStringLiteral("media/CAMERA.DNG"), testDng(scene));
  } else if (ending.picture == LargePicture::heif) {
    QString failure;
    const QByteArray heif = testHeifGrid(detailedHeifTile(512), 24, 18, QSize(12000, 9000), failure);
    ASSERT_FALSE(heif.isEmpty()) << failure.toStdString();
    picture = home.write(QStringLiteral("media/LARGE.heic"), heif);
  } else {
    picture = home.write(QStringLiteral("media/LARGE.svg"), svgOfManyElements(QSize(1920, 1080), 1'000'000));
  }
  vorn::Project project;
  project.name = QStringLiteral("Pictures");
  project.shortID = QStringLiteral("PI-0001");
  project.resolution = {1920, 1080};
  project.timeline.settings.resolution = {1920, 1080};
  project.timeline.settings.frameRate = vorn::FrameRate::fps24;
  const QString bundle = writeAgentProject(home, project);

  QProcessEnvironment env = personsEnvironment(
      home, QStringLiteral("studio.vorn.editor.runtime.info=true\nstudio.vorn.editor.media.info=true"));
  std::optional<VirtualDisplay> display;
  if (displayGoesAway) {
    const QString displayFailure = showOnDisplayUnlessTheTerminalCloses(Ending::displayGoesAway, display, env);
    ASSERT_TRUE(displayFailure.isEmpty()) << displayFailure.toStdString();
  } else {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }

  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  startAsATerminalDoes(program, processor);
  program.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), bundle});
  struct Stop {
    QProcess& process;
    ~Stop() { stopProcess(process); }
  } stop{program};
  QString output;
  const auto readOutput = [&] { output += QString::fromUtf8(program.readAll()); };

  const std::optional<QJsonObject> discovery = endpointOnceTheProjectIsOpen(program, home, readOutput);
  ASSERT_TRUE(discovery) << output.toStdString();

  // The edit the agent is told is done: the Library's picture placed.
  const QJsonObject item = callTool(*discovery, QStringLiteral("library_import_file"), {{"path", picture}});
  const QString itemID = item.value("structuredContent").toObject().value("id").toString();
  ASSERT_FALSE(itemID.isEmpty()) << QJsonDocument(item).toJson().toStdString() << output.toStdString();
  const bool onCanvas = ending.look == PictureLook::cardLook;
  const QJsonObject placed =
      onCanvas ? callTool(*discovery, QStringLiteral("library_add_to_canvas"), {{"itemID", itemID}})
               : callTool(*discovery, QStringLiteral("library_add_to_timeline"), {{"itemID", itemID}, {"atTime", 0}});
  ASSERT_FALSE(placed.value("isError").toBool()) << QJsonDocument(placed).toJson().toStdString();
  const QString placedID = placed.value("structuredContent").toObject().value("id").toString();
  ASSERT_FALSE(placedID.isEmpty()) << QJsonDocument(placed).toJson().toStdString();

  // The look, left to run; the end comes while the picture it shows is decoded (for it, or for the card or the
  // monitor it waits on), and before it is answered.
  const std::unique_ptr<QTcpSocket> look =
      onCanvas ? sendTool(*discovery, QStringLiteral("canvas_render_card"), {{"id", placedID}})
               : sendTool(*discovery, QStringLiteral("render_frame"), {{"time", 0.5}});
  ASSERT_NE(look, nullptr);
  // A raw file's whole develop, the one render_frame needs, rather than the card's quick one at half its size.
  const QString decoding = ending.picture == LargePicture::cameraRaw ? QStringLiteral(" camera raw picture\n")
                           : ending.picture == LargePicture::heif    ? QStringLiteral(" HEIF picture\n")
                                                                     : QStringLiteral(" SVG picture\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        readOutput();
        return output.contains(decoding) || program.state() == QProcess::NotRunning;
      },
      kProcessWaitMs));
  ASSERT_TRUE(output.contains(decoding)) << output.toStdString();
  ASSERT_EQ(look->bytesAvailable(), 0) << "the look was answered before the end came";

  const qint64 pid = program.processId();
  const qint64 ranBefore = processorMilliseconds(pid);
  ASSERT_GE(ranBefore, 0);
  qint64 ranLast = ranBefore;
  QElapsedTimer sinceTheEnd;
  sinceTheEnd.start();
  ASSERT_TRUE(endAs(ending.ending, program, display));
  const bool finished = QTest::qWaitFor(
      [&] {
        readOutput();
        const qint64 ran = processorMilliseconds(pid);
        if (ran >= 0) ranLast = ran;
        return program.state() == QProcess::NotRunning;
      },
      kProcessWaitMs);
  const qint64 took = sinceTheEnd.elapsed();
  const qint64 ran = ranLast - ranBefore;
  readOutput();
  std::printf("gone %lld ms after the end began, having run %lld ms of the processor\n", static_cast<long long>(took),
              static_cast<long long>(ran));
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "a signal ended it:\n" << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_LT(ran, kGoneWithinMilliseconds) << output.toStdString();
  for (const char* said :
       {"passed its deadline", "exits without cleaning up", "work still running", "a save still writing"}) {
    EXPECT_FALSE(output.contains(QLatin1String(said))) << said << "\n" << output.toStdString();
  }
  // Its clean-up ran: the editor closed and the end of the work went its way.
  EXPECT_TRUE(output.contains(displayGoesAway ? QStringLiteral("the work ends, the project saves")
                                              : QStringLiteral("Project closed")))
      << output.toStdString();

  const vorn::Project saved = vorn::ProjectDocumentIO::readProject(bundle);
  bool kept = false;
  for (const vorn::CanvasCard& card : saved.canvas.cards) kept |= card.id == QUuid::fromString(placedID);
  for (const vorn::Track& savedTrack : saved.timeline.tracks) {
    for (const vorn::Clip& clip : savedTrack.clips) kept |= clip.id == QUuid::fromString(placedID);
  }
  EXPECT_TRUE(kept) << "the placement is not in the saved project:\n" << output.toStdString();
  // The look the end stopped is answered as every call the end stops is, whatever stopped it: never as a failure of
  // its picture. A SIGTERM's end stopped the look's decode before the calls were answered, and the look then failed
  // as if its file were broken ("could not decode image", "Missing media") or the look could not be taken.
  const QJsonObject answer = answerOf(*look);
  ASSERT_FALSE(answer.isEmpty()) << "the look was never answered:\n" << output.toStdString();
  const auto [code, message] = toolErrorOf(answer);
  EXPECT_EQ(code.toStdString(), "cancelled") << QJsonDocument(answer).toJson().toStdString();
  EXPECT_EQ(message, kQuitBeforeTheCall) << message.toStdString();
}

// A person's environment in `home` (the Library in its data folder), on a display of its own when the display is
// what goes away and offscreen otherwise; the display's failure, empty when there is none.
QString answeredEndingEnvironment(AnsweredEnding ending, TempDir& home, const QString& loggingRules,
                                  std::optional<VirtualDisplay>& display, QProcessEnvironment& env) {
  env = personsEnvironment(home, loggingRules);
  env.remove(QStringLiteral("VORN_LIBRARY_ROOT_FOR_TESTS"));
  return showOnDisplayUnlessTheTerminalCloses(
      ending == AnsweredEnding::displayGoesAway ? Ending::displayGoesAway : Ending::terminalCloses, display, env);
}

class ProcessEndingAfterALibraryChange : public testing::TestWithParam<AnsweredEnding> {};

// An agent saves a card of the canvas to the Library and is answered; 0.05 s later the program is ended. The saved
// item is in library.json, beside its copy of the media, and the next launch lists it. The Library wrote its index a
// quarter of a second after the change, on a timer that needed the event loop, and no end wrote it: the item was
// lost, its copy left in the Library's media folder with no item naming it.
TEST_P(ProcessEndingAfterALibraryChange, TheSavedCardIsInTheLibraryAndListedAtTheNextLaunch) {
  const AnsweredEnding ending = GetParam();
  if (ending == AnsweredEnding::displayGoesAway && QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  TempDir home;
  QImage still(96, 64, QImage::Format_RGB32);
  still.fill(qRgb(30, 120, 200));
  QDir().mkpath(home.path(QStringLiteral("media")));
  const QString picture = home.path(QStringLiteral("media/still.png"));
  ASSERT_TRUE(still.save(picture));
  vorn::Project project;
  project.name = QStringLiteral("Keeps");
  project.shortID = QStringLiteral("KE-0001");
  const QString bundle = writeAgentProject(home, project);

  QProcessEnvironment env;
  std::optional<VirtualDisplay> display;
  const QString displayFailure =
      answeredEndingEnvironment(ending, home, QStringLiteral("studio.vorn.editor.runtime.info=true"), display, env);
  ASSERT_TRUE(displayFailure.isEmpty()) << displayFailure.toStdString();
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  startAsATerminalDoes(program);
  program.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), bundle});
  struct Stop {
    QProcess& process;
    ~Stop() { stopProcess(process); }
  } stop{program};
  QString output;
  const auto readOutput = [&] { output += QString::fromUtf8(program.readAll()); };
  const std::optional<QJsonObject> discovery = endpointOnceTheProjectIsOpen(program, home, readOutput);
  ASSERT_TRUE(discovery) << output.toStdString();

  // The card the agent saves: a picture it brought into the Library and placed on the canvas.
  const QJsonObject imported = callTool(*discovery, QStringLiteral("library_import_file"), {{"path", picture}});
  const QString importedID = imported.value("structuredContent").toObject().value("id").toString();
  ASSERT_FALSE(importedID.isEmpty()) << QJsonDocument(imported).toJson().toStdString() << output.toStdString();
  const QJsonObject placed = callTool(*discovery, QStringLiteral("library_add_to_canvas"), {{"itemID", importedID}});
  const QString cardID = placed.value("structuredContent").toObject().value("id").toString();
  ASSERT_FALSE(cardID.isEmpty()) << QJsonDocument(placed).toJson().toStdString();
  const QJsonObject saved = callTool(*discovery, QStringLiteral("library_save_card"), {{"cardID", cardID}});
  const QUuid savedID = QUuid::fromString(saved.value("structuredContent").toObject().value("id").toString());
  ASSERT_FALSE(savedID.isNull()) << QJsonDocument(saved).toJson().toStdString() << output.toStdString();

  // A moment after the answer, well inside the quarter of a second the index used to wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(endAs(ending, program, display));
  const bool finished = program.waitForFinished(kProcessWaitMs);
  readOutput();
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

  QFile index(home.path(QStringLiteral("data/Vorn Studio/Library/library.json")));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly)) << "no library.json";
  const vorn::LibrarySnapshot stored = vorn::decodeJsonText<vorn::LibrarySnapshot>(index.readAll());
  const auto item = std::find_if(stored.items.cbegin(), stored.items.cend(),
                                 [&](const vorn::LibraryItem& one) { return one.id == savedID; });
  ASSERT_NE(item, stored.items.cend()) << "the saved card is not in library.json:\n" << output.toStdString();
  EXPECT_TRUE(item->url && QFileInfo::exists(item->url->toLocalFile())) << "its media is not in the Library";

  // The next launch lists it.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QFile::remove(home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json")));
  QProcess next;
  next.setProcessEnvironment(env);
  next.setProcessChannelMode(QProcess::MergedChannels);
  startAsATerminalDoes(next);
  next.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), bundle});
  struct StopNext {
    QProcess& process;
    ~StopNext() { stopProcess(process); }
  } stopNext{next};
  QString nextOutput;
  const std::optional<QJsonObject> again =
      endpointOnceTheProjectIsOpen(next, home, [&] { nextOutput += QString::fromUtf8(next.readAll()); });
  ASSERT_TRUE(again) << nextOutput.toStdString();
  QStringList listed;
  for (const QJsonValue& one : callTool(*again, QStringLiteral("library_list"), {})
                                   .value("structuredContent")
                                   .toObject()
                                   .value("items")
                                   .toArray()) {
    listed.append(one.toObject().value("id").toString());
  }
  EXPECT_TRUE(listed.contains(saved.value("structuredContent").toObject().value("id").toString()))
      << listed.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, ProcessEndingAfterALibraryChange,
                         testing::Values(AnsweredEnding::sigterm, AnsweredEnding::sighup,
                                         AnsweredEnding::displayGoesAway),
                         [](const testing::TestParamInfo<AnsweredEnding>& info) {
                           return answeredEndingName(info.param);
                         });

// The endings after which the frame render_frame wrote for the agent was left in the temporary folder: a large
// picture's decode left running, the process then ending without its clean-ups at exit, and the display gone, which
// ends the process from inside exit().
struct FrameEnding {
  bool decodeRunning;
  AnsweredEnding ending;
};

std::string frameEndingName(const FrameEnding& ending) {
  return std::string(ending.decodeRunning ? "WhileALargeHeifIsDecoded" : "WithNothingRunning") +
         answeredEndingName(ending.ending);
}

void PrintTo(const FrameEnding& ending, std::ostream* out) { *out << frameEndingName(ending); }

class ProcessEndingAfterARenderedFrame : public testing::TestWithParam<FrameEnding> {};

// On one core, render_frame of a small picture on the timeline is answered with the PNG it wrote in the temporary
// folder; then (in the first cases) a look at a 12000x9000 HEIF placed after it is asked for, and the end comes while
// that picture is decoded. Nothing of the program's is left in its temporary folder once it has gone. The frame went
// only through a routine of Qt's at exit, which a process ending with a decode left running, or from inside exit()
// as the display went, never ran: one PNG more in the temporary folder at each such end.
TEST_P(ProcessEndingAfterARenderedFrame, NothingIsLeftInTheTemporaryFolder) {
  const FrameEnding ending = GetParam();
  if (ending.ending == AnsweredEnding::displayGoesAway &&
      QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  const int processor = oneProcessor();
  ASSERT_GE(processor, 0);
  TempDir home;
  QDir().mkpath(home.path(QStringLiteral("media")));
  QImage small(160, 90, QImage::Format_RGB32);
  small.fill(qRgb(220, 180, 40));
  const QString picture = home.path(QStringLiteral("media/small.png"));
  ASSERT_TRUE(small.save(picture));
  QString large;
  if (ending.decodeRunning) {
    QString failure;
    const QByteArray heif = testHeifGrid(detailedHeifTile(512), 24, 18, QSize(12000, 9000), failure);
    ASSERT_FALSE(heif.isEmpty()) << failure.toStdString();
    large = home.write(QStringLiteral("media/LARGE.heic"), heif);
  }
  vorn::Project project;
  project.name = QStringLiteral("Frames");
  project.shortID = QStringLiteral("FR-0001");
  project.resolution = {640, 360};
  project.timeline.settings.resolution = {640, 360};
  project.timeline.settings.frameRate = vorn::FrameRate::fps24;
  const QString bundle = writeAgentProject(home, project);

  QProcessEnvironment env;
  std::optional<VirtualDisplay> display;
  const QString displayFailure = answeredEndingEnvironment(
      ending.ending, home, QStringLiteral("studio.vorn.editor.runtime.info=true\nstudio.vorn.editor.media.info=true"),
      display, env);
  ASSERT_TRUE(displayFailure.isEmpty()) << displayFailure.toStdString();
  const QString temporary = home.path(QStringLiteral("tmp"));
  QDir().mkpath(temporary);
  env.insert(QStringLiteral("TMPDIR"), temporary);
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  startAsATerminalDoes(program, processor);
  program.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), bundle});
  struct Stop {
    QProcess& process;
    ~Stop() { stopProcess(process); }
  } stop{program};
  QString output;
  const auto readOutput = [&] { output += QString::fromUtf8(program.readAll()); };
  const std::optional<QJsonObject> discovery = endpointOnceTheProjectIsOpen(program, home, readOutput);
  ASSERT_TRUE(discovery) << output.toStdString();

  const auto place = [&](const QString& file, double at) {
    const QJsonObject item = callTool(*discovery, QStringLiteral("library_import_file"), {{"path", file}});
    const QString itemID = item.value("structuredContent").toObject().value("id").toString();
    EXPECT_FALSE(itemID.isEmpty()) << QJsonDocument(item).toJson().toStdString() << output.toStdString();
    const QJsonObject placed =
        callTool(*discovery, QStringLiteral("library_add_to_timeline"), {{"itemID", itemID}, {"atTime", at}});
    EXPECT_FALSE(placed.value("isError").toBool()) << QJsonDocument(placed).toJson().toStdString();
  };
  place(picture, 0);
  const QJsonObject rendered = callTool(*discovery, QStringLiteral("render_frame"), {{"time", 0.5}});
  const QString frame = rendered.value("structuredContent").toObject().value("path").toString();
  ASSERT_TRUE(!frame.isEmpty() && QFileInfo::exists(frame)) << QJsonDocument(rendered).toJson().toStdString();
  ASSERT_TRUE(frame.startsWith(temporary)) << frame.toStdString();

  std::unique_ptr<QTcpSocket> look;
  if (ending.decodeRunning) {
    place(large, 10);
    look = sendTool(*discovery, QStringLiteral("render_frame"), {{"time", 10.5}});
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          readOutput();
          return output.contains(QStringLiteral(" HEIF picture\n")) || program.state() == QProcess::NotRunning;
        },
        kProcessWaitMs));
    ASSERT_TRUE(output.contains(QStringLiteral(" HEIF picture\n"))) << output.toStdString();
    // Said as the decode is handed to libheif: once the program has run a fifth of a second of the processor more,
    // the decode of seconds is under way inside the library, where the end leaves it running.
    const qint64 pid = program.processId();
    const qint64 decoding = processorMilliseconds(pid);
    ASSERT_GE(decoding, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processorMilliseconds(pid) >= decoding + 200; }, kProcessWaitMs));
  }
  ASSERT_TRUE(endAs(ending.ending, program, display));
  const bool finished = QTest::qWaitFor(
      [&] {
        readOutput();
        return program.state() == QProcess::NotRunning;
      },
      kProcessWaitMs);
  readOutput();
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList())
      << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, ProcessEndingAfterARenderedFrame,
                         testing::Values(FrameEnding{true, AnsweredEnding::sigterm},
                                         FrameEnding{true, AnsweredEnding::displayGoesAway},
                                         FrameEnding{false, AnsweredEnding::displayGoesAway}),
                         [](const testing::TestParamInfo<FrameEnding>& info) { return frameEndingName(info.param); });

constexpr char kQuitDuringADrawingPart[] = "VORN_APP_QUIT_DURING_A_DRAWING_PART";
// What the child says once the drawing is parsed, the moment it waits for the parent to say the quit may come.
constexpr char kDrawingParsedLine[] = "The drawing is being parsed.";

class ProcessQuitDuringADrawing : public vorn::AgentProjectApplication {
 protected:
  // Whether the reader has said it begins to draw the drawing, on whatever thread it does.
  static inline std::atomic<bool> s_drawing{false};
  static inline QtMessageHandler s_otherHandler = nullptr;
  static void hearDrawing(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("Drawing a ")) && text.endsWith(QLatin1String(" SVG picture"))) s_drawing = true;
    if (s_otherHandler) s_otherHandler(type, context, text);
  }

  // The child's part: the drawing imported and placed on the timeline through the agent, render_frame asked and left
  // to run; once the drawing's parse is under way and the parent has said so, Ctrl+Q.
  void quitWhileTheDrawingIsParsed() {
    QDir().mkpath(home.path(QStringLiteral("media")));
    const QString drawing =
        home.write(QStringLiteral("media/LARGE.svg"), svgOfManyElements(QSize(1920, 1080), 1'000'000));
    vorn::Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Drawings");
    project.shortID = QStringLiteral("DR-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.resolution = {1920, 1080};
    project.timeline.settings.resolution = {1920, 1080};
    project.timeline.settings.frameRate = vorn::FrameRate::fps24;
    vorn::Track track;
    track.id = QUuid::createUuid();
    track.type = vorn::Track::TrackType::video;
    project.timeline.tracks.append(track);
    s_otherHandler = qInstallMessageHandler(&hearDrawing);
    struct Restore {
      ~Restore() { qInstallMessageHandler(s_otherHandler); }
    } restore;
    ASSERT_NE(launchOn(project), nullptr);
    const QString itemID = call(QStringLiteral("library_import_file"), {{"path", drawing}}).value("id").toString();
    ASSERT_FALSE(itemID.isEmpty());
    const QString placedID =
        call(QStringLiteral("library_add_to_timeline"), {{"itemID", itemID}, {"atTime", 0}}).value("id").toString();
    ASSERT_FALSE(placedID.isEmpty());
    const std::unique_ptr<QTcpSocket> look =
        send(QStringLiteral("tools/call"), {{"name", "render_frame"}, {"arguments", QJsonObject{{"time", 0.5}}}});
    ASSERT_TRUE(QTest::qWaitFor([] { return s_drawing.load(); }, kProcessWaitMs)) << "the drawing was not drawn";
    std::printf("%s\n", kDrawingParsedLine);
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    QTimer::singleShot(0, app->mainWindow(), [this] { app->commands()->action(QStringLiteral("quit"))->trigger(); });
    EXPECT_EQ(app->run(), 0);
    app.reset();
    std::printf("The application has gone.\n");
    std::fflush(stdout);
    bool kept = false;
    const vorn::Project saved =
        vorn::ProjectDocumentIO::readProject(home.path(QStringLiteral("projects/Drawings.vornproj")));
    for (const vorn::Track& savedTrack : saved.timeline.tracks) {
      for (const vorn::Clip& clip : savedTrack.clips) kept |= clip.id == QUuid::fromString(placedID);
    }
    EXPECT_TRUE(kept) << "the placement is not in the saved project";
    // The look the quit stopped is answered as on every other road to the end.
    // (The file's reading of an answer, not the fixture's, which would settle an application that has gone.)
    const QJsonObject answer = vorn::test::answerOf(*look);
    ASSERT_FALSE(answer.isEmpty()) << "the look was never answered";
    const auto [code, message] = toolErrorOf(answer);
    EXPECT_EQ(code.toStdString(), "cancelled") << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(message, kQuitBeforeTheCall) << message.toStdString();
  }
};

// On one core, an SVG drawing of a million elements imported and placed on the timeline through the agent, and
// render_frame asked; while Qt parses the drawing, Ctrl+Q. The quit leaves the parse, which nothing can stop, running
// where it waits for it nowhere: the program is gone at once, its run ended with status 0, the placement in the
// saved project. The quit's close of the editor waited for the background work queued behind the parse, and the end
// for the parse itself.
TEST_F(ProcessQuitDuringADrawing, CtrlQGoesAtOnceWithTheLastEditSaved) {
  if (qEnvironmentVariableIsSet(kQuitDuringADrawingPart)) return quitWhileTheDrawingIsParsed();
  const int processor = oneProcessor();
  ASSERT_GE(processor, 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kQuitDuringADrawingPart), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"),
             QStringLiteral("studio.vorn.editor.runtime.info=true\nstudio.vorn.editor.media.info=true"));
  for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
    env.remove(QString::fromLatin1(shard));
  }
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setChildProcessModifier([processor] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ::sched_setaffinity(0, sizeof(one), &one);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  child.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
  struct Stop {
    QProcess& process;
    ~Stop() { stopProcess(process); }
  } stop{child};
  QByteArray output;
  const bool parsed = QTest::qWaitFor(
      [&] {
        output += child.readAll();
        return output.contains(kDrawingParsedLine) || child.state() == QProcess::NotRunning;
      },
      3 * kProcessWaitMs);
  ASSERT_TRUE(parsed && output.contains(kDrawingParsedLine)) << output.toStdString();

  const qint64 pid = child.processId();
  const qint64 ranBefore = processorMilliseconds(pid);
  ASSERT_GE(ranBefore, 0);
  qint64 ranLast = ranBefore;
  QElapsedTimer sinceTheQuit;
  sinceTheQuit.start();
  child.write("go\n");
  const bool finished = QTest::qWaitFor(
      [&] {
        output += child.readAll();
        const qint64 ran = processorMilliseconds(pid);
        if (ran >= 0) ranLast = ran;
        return child.state() == QProcess::NotRunning;
      },
      kProcessWaitMs);
  output += child.readAll();
  const qint64 took = sinceTheQuit.elapsed();
  const qint64 ran = ranLast - ranBefore;
  std::printf("gone %lld ms after Ctrl+Q, having run %lld ms of the processor\n", static_cast<long long>(took),
              static_cast<long long>(ran));
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_LT(ran, kGoneWithinMilliseconds) << output.toStdString();
  EXPECT_TRUE(output.contains("The application has gone.") && output.contains("[  PASSED  ] 1 test"))
      << output.toStdString();
  for (const char* said : {"passed its deadline", "work still running", "a save still writing"}) {
    EXPECT_FALSE(output.contains(said)) << said << "\n" << output.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ProcessEndingDuringADecode,
    testing::Values(DecodeEnding{LargePicture::cameraRaw, PictureLook::renderFrame, AnsweredEnding::displayGoesAway},
                    DecodeEnding{LargePicture::cameraRaw, PictureLook::renderFrame, AnsweredEnding::sigterm},
                    DecodeEnding{LargePicture::cameraRaw, PictureLook::cardLook, AnsweredEnding::displayGoesAway},
                    DecodeEnding{LargePicture::cameraRaw, PictureLook::cardLook, AnsweredEnding::sigterm},
                    DecodeEnding{LargePicture::heif, PictureLook::renderFrame, AnsweredEnding::displayGoesAway},
                    DecodeEnding{LargePicture::heif, PictureLook::renderFrame, AnsweredEnding::sigterm},
                    DecodeEnding{LargePicture::heif, PictureLook::cardLook, AnsweredEnding::displayGoesAway},
                    DecodeEnding{LargePicture::heif, PictureLook::cardLook, AnsweredEnding::sigterm},
                    DecodeEnding{LargePicture::svg, PictureLook::renderFrame, AnsweredEnding::displayGoesAway},
                    DecodeEnding{LargePicture::svg, PictureLook::renderFrame, AnsweredEnding::sigterm},
                    DecodeEnding{LargePicture::svg, PictureLook::cardLook, AnsweredEnding::displayGoesAway},
                    DecodeEnding{LargePicture::svg, PictureLook::cardLook, AnsweredEnding::sigterm},
                    DecodeEnding{LargePicture::cameraRaw, PictureLook::renderFrame, AnsweredEnding::sighup},
                    DecodeEnding{LargePicture::heif, PictureLook::cardLook, AnsweredEnding::sighup},
                    DecodeEnding{LargePicture::svg, PictureLook::renderFrame, AnsweredEnding::sighup}),
    [](const testing::TestParamInfo<DecodeEnding>& info) { return decodeEndingName(info.param); });

INSTANTIATE_TEST_SUITE_P(Endings, ProcessEnding,
                         testing::Values(Ending::displayGoesAway, Ending::displayGoesAwayAsItQuits,
                                         Ending::terminalCloses),
                         [](const testing::TestParamInfo<Ending>& info) {
                           switch (info.param) {
                             case Ending::displayGoesAway:
                               return std::string("WhenTheDisplayGoesAway");
                             case Ending::displayGoesAwayAsItQuits:
                               return std::string("WhenTheDisplayGoesAwayAsItQuits");
                             case Ending::terminalCloses:
                               break;
                           }
                           return std::string("WhenTheTerminalCloses");
                         });

// How many threads of process `pid` carry `name` (its first 15 characters, which the system keeps).
int threadsNamed(qint64 pid, const char* name) {
  int count = 0;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == QByteArray(name).left(15)) ++count;
  }
  return count;
}

// The real program on one processor of its own, as on the smallest machine, started in `home` with `env` on `bundle`,
// and ended with the test; what it prints is gathered as the test reads it.
class ProgramOnOneCore {
 public:
  ProgramOnOneCore(const QProcessEnvironment& env, const QString& bundle) {
    const int processor = oneProcessor();
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setChildProcessModifier([processor] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(std::max(processor, 0), &one);
      ::sched_setaffinity(0, sizeof(one), &one);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_program.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), bundle});
  }
  ~ProgramOnOneCore() { stopProcess(m_program); }
  ProgramOnOneCore(const ProgramOnOneCore&) = delete;
  ProgramOnOneCore& operator=(const ProgramOnOneCore&) = delete;

  QProcess& process() { return m_program; }
  // What it printed until now.
  const QString& output() {
    m_output += QString::fromUtf8(m_program.readAll());
    return m_output;
  }
  std::string said() { return output().toStdString(); }
  // How many times it printed `line` until now, waiting until it has printed it `times` at least (or has ended).
  bool waitToHaveSaid(const QString& line, int times) {
    return QTest::qWaitFor([&] { return output().count(line) >= times || m_program.state() == QProcess::NotRunning; },
                           kProcessWaitMs) &&
           output().count(line) >= times;
  }
  std::optional<QJsonObject> endpointOnceTheProjectIsOpen(TempDir& home) {
    return vorn::test::endpointOnceTheProjectIsOpen(m_program, home, [this] { output(); });
  }

 private:
  QProcess m_program;
  QString m_output;
};

// The id a placing or importing call answered with.
QString idOf(const QJsonObject& answer) { return answer.value("structuredContent").toObject().value("id").toString(); }

// How the desktop goes away under the program: its display alone (a display server that crashed, a remote desktop
// dropped), or with the session's SIGTERM at the same moment (a logout).
enum class DesktopGoes { display, session };

// The movie on the timeline as the desktop goes: a short 1920x1080 H.264 one, or a long 3840x2160 HEVC one whose
// filmstrip is still decoding then.
enum class MovieOnTheTimeline { short1080p, long4K };

struct MovieEnding {
  MovieOnTheTimeline movie;
  DesktopGoes goes;
};

// Whether a thread of process `pid` that gives way (as a filmstrip's reader does, below the application's own
// priority) runs or waits for the processor now.
bool aThreadGivingWayRuns(qint64 pid) {
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // After the name in parentheses: the state, and the nice value 17 fields on.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 16 && fields[0] == "R" && fields[16].toInt() > 0) return true;
  }
  return false;
}

// On one core, a project with a movie on its timeline, shown and looked at (its decoders open, with FFmpeg's own
// frame threads), when the desktop goes away: the program ends at once with status 0 and its clean-up run.
// - A short 1920x1080 movie: the frame threads took their worker's name, and the end waited its whole bound for them
//   to leave the process (they go only with their decoder, which nothing closes on this road): exit 1 after five
//   seconds, without cleaning up.
// - A long 3840x2160 HEVC movie, its filmstrip still decoding: nothing tears the editor down on this road, so nothing
//   cancelled the filmstrip's load, and its reader decoded on, one picture after another, while the end waited for
//   its pool: exit 1 after five seconds, without cleaning up (a SIGTERM closes the editor first, which cancels it).
class ProcessEndingWithAMovie : public testing::TestWithParam<MovieEnding> {};

TEST_P(ProcessEndingWithAMovie, EndsAtOnceWithItsCleanUp) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  const bool long4K = GetParam().movie == MovieOnTheTimeline::long4K;
  if (long4K && !hasEncoder(QStringLiteral("libx265"))) GTEST_SKIP() << "libx265 is not there";
  TempDir home;
  QDir().mkpath(home.path(QStringLiteral("media")));
  TestClipRecipe recipe;
  recipe.framesPerSecond = 24;
  if (long4K) {
    // Thirty seconds of a moving picture, encoded once as a second of it, every frame of which the filmstrip's
    // reader decodes on its way: many seconds of the one core.
    recipe.codec = QStringLiteral("libx265");
    recipe.size = QSize(3840, 2160);
    recipe.frameCount = 24;
    recipe.keyframeInterval = 24;
    recipe.texture = true;
    recipe.quickestEncode = true;
    recipe.repeats = 30;
  } else {
    recipe.codec = hasEncoder(QStringLiteral("libx264")) ? QStringLiteral("libx264") : QStringLiteral("mpeg4");
    recipe.size = QSize(1920, 1080);
    recipe.frameCount = 48;
  }
  const QString movie = home.path(QStringLiteral("media/movie.mp4"));
  const QString written = writeTestClip(movie, recipe);
  ASSERT_TRUE(written.isEmpty()) << written.toStdString();
  vorn::Project project;
  project.name = QStringLiteral("Movie");
  project.shortID = QStringLiteral("MO-0001");
  project.resolution = {recipe.size.width(), recipe.size.height()};
  project.timeline.settings.resolution = {recipe.size.width(), recipe.size.height()};
  project.timeline.settings.frameRate = vorn::FrameRate::fps24;
  const QString bundle = writeAgentProject(home, project);
  QProcessEnvironment env = personsEnvironment(home, QStringLiteral("studio.vorn.editor.runtime.info=true"));
  std::optional<VirtualDisplay> display;
  const QString displayFailure = showOnDisplayUnlessTheTerminalCloses(Ending::displayGoesAway, display, env);
  ASSERT_TRUE(displayFailure.isEmpty()) << displayFailure.toStdString();
  ProgramOnOneCore program(env, bundle);
  const std::optional<QJsonObject> discovery = program.endpointOnceTheProjectIsOpen(home);
  ASSERT_TRUE(discovery) << program.said();

  const QString item = idOf(callTool(*discovery, QStringLiteral("library_import_file"), {{"path", movie}}));
  ASSERT_FALSE(item.isEmpty()) << program.said();
  const QJsonObject placed =
      callTool(*discovery, QStringLiteral("library_add_to_timeline"), {{"itemID", item}, {"atTime", 0}});
  ASSERT_FALSE(idOf(placed).isEmpty()) << QJsonDocument(placed).toJson().toStdString();
  // The agent looks at a frame of it, and the monitor and the player show it: their decoders stay open, each with
  // the threads FFmpeg started for it, the monitor's from one of the program's workers. A 4K frame drawn on one
  // shared core may take longer than render_frame's own bound; what that row ends during is the filmstrip's decode,
  // which placing the clip starts by itself.
  if (!long4K) {
    const QJsonObject frame = callTool(*discovery, QStringLiteral("render_frame"), {{"time", 1.0}});
    ASSERT_FALSE(frame.isEmpty() || frame.value("isError").toBool()) << QJsonDocument(frame).toJson().toStdString();
  }
  const qint64 pid = program.process().processId();
  if (long4K) {
    // The clip's filmstrip is read below the program's own priority.
    EXPECT_TRUE(QTest::qWaitFor([&] { return aThreadGivingWayRuns(pid); }, kProcessWaitMs))
        << "the clip's filmstrip did not decode\n"
        << program.said();
  } else {
    const int decoderThreads =
        VideoFrameReader::decoderThreadsFor(recipe.size, VideoFrameReader::decoderThreadBudget());
    ASSERT_GT(decoderThreads, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return threadsNamed(pid, processkeeps::kLibraryThreadName) >= 2 * decoderThreads; }, kProcessWaitMs))
        << "the monitor's and the player's decoders did not start threads of their own\n"
        << program.said();
  }

  const qint64 ranBefore = processorMilliseconds(pid);
  qint64 ranLast = ranBefore;
  QElapsedTimer sinceTheEnd;
  sinceTheEnd.start();
  if (GetParam().goes == DesktopGoes::session) {
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
  }
  ASSERT_TRUE(display->end());
  const bool finished = QTest::qWaitFor(
      [&] {
        program.output();
        const qint64 ran = processorMilliseconds(pid);
        if (ran >= 0) ranLast = ran;
        return program.process().state() == QProcess::NotRunning;
      },
      kProcessWaitMs);
  std::printf("gone %lld ms after the desktop went, having run %lld ms of the processor\n",
              static_cast<long long>(sinceTheEnd.elapsed()), static_cast<long long>(ranLast - ranBefore));
  ASSERT_TRUE(finished) << program.said();
  EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << program.said();
  EXPECT_EQ(program.process().exitCode(), 0) << program.said();
  // The end neither waited out its bound for threads that are not its own nor skipped the clean-up.
  for (const char* said : {"exits without cleaning up", "work still running", "a save still writing"}) {
    EXPECT_FALSE(program.output().contains(QLatin1String(said))) << said << "\n" << program.said();
  }
  EXPECT_TRUE(program.output().contains(QStringLiteral("the work ends, the project saves")) ||
              program.output().contains(QStringLiteral("Project closed")))
      << program.said();
}

INSTANTIATE_TEST_SUITE_P(Desktop, ProcessEndingWithAMovie,
                         testing::Values(MovieEnding{MovieOnTheTimeline::short1080p, DesktopGoes::display},
                                         MovieEnding{MovieOnTheTimeline::short1080p, DesktopGoes::session},
                                         MovieEnding{MovieOnTheTimeline::long4K, DesktopGoes::display},
                                         MovieEnding{MovieOnTheTimeline::long4K, DesktopGoes::session}),
                         [](const testing::TestParamInfo<MovieEnding>& info) {
                           return std::string(info.param.movie == MovieOnTheTimeline::long4K ? "Long4KMovie" : "") +
                                  (info.param.goes == DesktopGoes::display ? "WhenTheDisplayGoesAway"
                                                                           : "WhenTheSessionEnds");
                         });

// A call made to the program and the processor time the program ran until it was answered: the answer's wait as it
// would be on a core of the program's own (the clock's time is printed beside it, which other programs on the same
// core lengthen).
struct TimedCall {
  QJsonObject answer;
  qint64 ranMilliseconds = 0;
};

TimedCall timedCall(qint64 pid, const QJsonObject& discovery, const QString& name, const QJsonObject& arguments) {
  const qint64 before = processorMilliseconds(pid);
  QElapsedTimer clock;
  clock.start();
  TimedCall call;
  call.answer = callTool(discovery, name, arguments);
  call.ranMilliseconds = processorMilliseconds(pid) - before;
  std::printf("%s answered after %lld ms, the program having run %lld ms of the processor\n", qPrintable(name),
              static_cast<long long>(clock.elapsed()), static_cast<long long>(call.ranMilliseconds));
  return call;
}

// Large enough that its decode takes seconds of one core, as a 108-megapixel photograph's does; written to `home`.
QString writeLargeHeif(TempDir& home, const QString& name, QString& failure) {
  const QByteArray heif = testHeifGrid(detailedHeifTile(512), 24, 18, QSize(12000, 9000), failure);
  if (heif.isEmpty()) return {};
  QDir().mkpath(home.path(QStringLiteral("media")));
  return home.write(QStringLiteral("media/") + name, heif);
}

constexpr char kLargeHeifDecodes[] = "Decoding a 12000x9000 HEIF picture";

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kProjectOpensWithinMilliseconds = 20'000;
#else
// What opening another project may take of the one core while the first one's large picture decodes: the decode
// alone takes ten seconds of it.
constexpr qint64 kProjectOpensWithinMilliseconds = 2'000;
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kShortCallMilliseconds = 10'000;
#else
// What a short call may take of the one core while large pictures decode beside it: its own work is a tenth of it.
constexpr qint64 kShortCallMilliseconds = 1'000;
#endif

// The environment of a program offscreen in `home` that logs the decodes of large pictures.
QProcessEnvironment offscreenLoggingDecodes(TempDir& home) {
  QProcessEnvironment env = personsEnvironment(
      home, QStringLiteral("studio.vorn.editor.runtime.info=true\nstudio.vorn.editor.media.info=true"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// A small picture, written to `home`.
QString writeSmallPicture(TempDir& home, const QString& name) {
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(qRgb(30, 120, 200));
  QDir().mkpath(home.path(QStringLiteral("media")));
  const QString path = home.path(QStringLiteral("media/") + name);
  return picture.save(path, "png") ? path : QString();
}

// On one core, two 108-megapixel HEIFs placed on the canvas, whose cards' pictures decode for seconds; meanwhile the
// agent imports a small picture, places it on the timeline and the canvas, looks at the frame and at its card, and
// observes. Each call is answered at once, as without the large pictures. The cards' decodes held both threads of the
// quick jobs, waiting for the decodes they had handed on, and the import's check, the look and every call queued
// behind them waited 10-19 seconds.
TEST(ShortCallsBesideLargeDecodes, AreAnsweredAtOnce) {
  TempDir home;
  QString failure;
  const QString first = writeLargeHeif(home, QStringLiteral("FIRST.heic"), failure);
  const QString second = writeLargeHeif(home, QStringLiteral("SECOND.heic"), failure);
  ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << failure.toStdString();
  const QString smallPicture = writeSmallPicture(home, QStringLiteral("small.png"));
  ASSERT_FALSE(smallPicture.isEmpty());
  vorn::Project project;
  project.name = QStringLiteral("Beside");
  project.shortID = QStringLiteral("BE-0001");
  project.timeline.settings.frameRate = vorn::FrameRate::fps24;
  const QString bundle = writeAgentProject(home, project);
  ProgramOnOneCore program(offscreenLoggingDecodes(home), bundle);
  const std::optional<QJsonObject> discovery = program.endpointOnceTheProjectIsOpen(home);
  ASSERT_TRUE(discovery) << program.said();

  for (const QString& large : {first, second}) {
    const QString item = idOf(callTool(*discovery, QStringLiteral("library_import_file"), {{"path", large}}));
    ASSERT_FALSE(item.isEmpty()) << program.said();
    const QJsonObject placed = callTool(*discovery, QStringLiteral("library_add_to_canvas"), {{"itemID", item}});
    ASSERT_FALSE(idOf(placed).isEmpty()) << QJsonDocument(placed).toJson().toStdString() << program.said();
  }
  // Both cards' pictures decode now.
  ASSERT_TRUE(program.waitToHaveSaid(QLatin1String(kLargeHeifDecodes), 2)) << program.said();

  const qint64 pid = program.process().processId();
  const TimedCall imported =
      timedCall(pid, *discovery, QStringLiteral("library_import_file"), {{"path", smallPicture}});
  const QString item = idOf(imported.answer);
  ASSERT_FALSE(item.isEmpty()) << QJsonDocument(imported.answer).toJson().toStdString() << program.said();
  const TimedCall onTimeline =
      timedCall(pid, *discovery, QStringLiteral("library_add_to_timeline"), {{"itemID", item}, {"atTime", 0}});
  ASSERT_FALSE(idOf(onTimeline.answer).isEmpty()) << QJsonDocument(onTimeline.answer).toJson().toStdString();
  const TimedCall frame = timedCall(pid, *discovery, QStringLiteral("render_frame"), {{"time", 0.5}});
  const TimedCall onCanvas = timedCall(pid, *discovery, QStringLiteral("library_add_to_canvas"), {{"itemID", item}});
  const QString card = idOf(onCanvas.answer);
  ASSERT_FALSE(card.isEmpty()) << QJsonDocument(onCanvas.answer).toJson().toStdString();
  const TimedCall cardLook = timedCall(pid, *discovery, QStringLiteral("canvas_render_card"), {{"id", card}});
  const TimedCall observed = timedCall(pid, *discovery, QStringLiteral("observe"), {});
  for (const auto& [name, call] :
       {std::pair{"the import", &imported}, std::pair{"the placement on the timeline", &onTimeline},
        std::pair{"render_frame", &frame}, std::pair{"the placement on the canvas", &onCanvas},
        std::pair{"the card's look", &cardLook}, std::pair{"observe", &observed}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call->answer.isEmpty()) << program.said();
    EXPECT_FALSE(call->answer.value("isError").toBool()) << QJsonDocument(call->answer).toJson().toStdString();
    EXPECT_LT(call->ranMilliseconds, kShortCallMilliseconds) << program.said();
  }
}

// Where a project's large picture is shown while another project is opened: on its timeline, looked at through
// render_frame, or on its canvas, looked at through canvas_render_card.
enum class LargePictureShown { onTheTimeline, onTheCanvas };

class AnotherProjectOpens : public testing::TestWithParam<LargePictureShown> {};

// On one core, a project whose 108-megapixel HEIF is decoded for the agent's look at it; a second launch opens
// another project: the first one closes without waiting for the decode, and the other is open at once. The close
// waited for the whole decode, the callers waiting on it hearing only the end of the program's work: 11 seconds.
TEST_P(AnotherProjectOpens, WithoutWaitingForTheFirstProjectsDecode) {
  const bool onTimeline = GetParam() == LargePictureShown::onTheTimeline;
  TempDir home;
  QString failure;
  const QString large = writeLargeHeif(home, QStringLiteral("LARGE.heic"), failure);
  ASSERT_FALSE(large.isEmpty()) << failure.toStdString();
  vorn::Project project;
  project.name = QStringLiteral("First");
  project.shortID = QStringLiteral("FI-0001");
  project.timeline.settings.frameRate = vorn::FrameRate::fps24;
  const QString bundle = writeAgentProject(home, project);
  vorn::Project other;
  other.name = QStringLiteral("Other");
  other.shortID = QStringLiteral("OT-0001");
  const QString otherBundle = writeAgentProject(home, other);
  const QProcessEnvironment env = offscreenLoggingDecodes(home);
  ProgramOnOneCore program(env, bundle);
  const std::optional<QJsonObject> discovery = program.endpointOnceTheProjectIsOpen(home);
  ASSERT_TRUE(discovery) << program.said();

  const QString item = idOf(callTool(*discovery, QStringLiteral("library_import_file"), {{"path", large}}));
  ASSERT_FALSE(item.isEmpty()) << program.said();
  const QJsonObject placed =
      onTimeline ? callTool(*discovery, QStringLiteral("library_add_to_timeline"), {{"itemID", item}, {"atTime", 0}})
                 : callTool(*discovery, QStringLiteral("library_add_to_canvas"), {{"itemID", item}});
  const QString placedID = idOf(placed);
  ASSERT_FALSE(placedID.isEmpty()) << QJsonDocument(placed).toJson().toStdString();
  const std::unique_ptr<QTcpSocket> look =
      onTimeline ? sendTool(*discovery, QStringLiteral("render_frame"), {{"time", 0.5}})
                 : sendTool(*discovery, QStringLiteral("canvas_render_card"), {{"id", placedID}});
  ASSERT_NE(look, nullptr);
  ASSERT_TRUE(program.waitToHaveSaid(QLatin1String(kLargeHeifDecodes), 1)) << program.said();

  const qint64 pid = program.process().processId();
  const qint64 ranBefore = processorMilliseconds(pid);
  QElapsedTimer clock;
  clock.start();
  QProcess secondLaunch;
  secondLaunch.setProcessEnvironment(env);
  secondLaunch.setProcessChannelMode(QProcess::MergedChannels);
  secondLaunch.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("--vorn-verification-mode"), otherBundle});
  struct Stop {
    QProcess& process;
    ~Stop() { stopProcess(process); }
  } stopSecond{secondLaunch};
  ASSERT_TRUE(secondLaunch.waitForFinished(kProcessWaitMs)) << "the second launch did not hand its project over";
  EXPECT_EQ(secondLaunch.exitCode(), 0) << secondLaunch.readAll().toStdString();
  qint64 ran = 0;
  const bool opened = QTest::qWaitFor(
      [&] {
        program.output();
        QFile discoveryFile(home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json")));
        if (!discoveryFile.open(QIODevice::ReadOnly)) return false;
        const QJsonObject found = QJsonDocument::fromJson(discoveryFile.readAll()).object();
        const bool named = callTool(found, QStringLiteral("observe"), {})
                               .value("structuredContent")
                               .toObject()
                               .value("projectName")
                               .toString() == other.name;
        ran = processorMilliseconds(pid) - ranBefore;
        return named || program.process().state() == QProcess::NotRunning;
      },
      kProcessWaitMs);
  std::printf("the other project open %lld ms after its launch, the program having run %lld ms of the processor\n",
              static_cast<long long>(clock.elapsed()), static_cast<long long>(ran));
  ASSERT_TRUE(opened) << program.said();
  ASSERT_EQ(program.process().state(), QProcess::Running) << program.said();
  EXPECT_LT(ran, kProjectOpensWithinMilliseconds) << program.said();
}

INSTANTIATE_TEST_SUITE_P(LargePictures, AnotherProjectOpens,
                         testing::Values(LargePictureShown::onTheTimeline, LargePictureShown::onTheCanvas),
                         [](const testing::TestParamInfo<LargePictureShown>& info) {
                           return std::string(info.param == LargePictureShown::onTheTimeline ? "OnTheTimeline"
                                                                                             : "OnTheCanvas");
                         });

}  // namespace
}  // namespace vorn::test
