#include "mediasupport/MediaProbe.h"
#include "model/Project.h"
#include "storage/ProjectDocumentIO.h"
#include "support/HttpAnswer.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sched.h>
#include <vector>

namespace {

// The program starts and quits in well under a second; the waits are generous for the sanitizers' builds on a busy
// machine, where starting and quitting (the leak check included) take many seconds. A passing wait ends at once.
constexpr int kProcessWaitMs = 60000;

// Each program started here gets its own data, configuration and runtime folders, so it can meet
// neither a developer's running instance nor another test's.
class IsolatedProgram {
 public:
  explicit IsolatedProgram(const QString& home) {
    m_env = QProcessEnvironment::systemEnvironment();
    // The test executable marks itself a test host; the program runs as a person starts it.
    m_env.remove(QStringLiteral("XCTestBundlePath"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("studio.vorn.editor.runtime.info=true"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_process.setProcessEnvironment(m_env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
  }
  ~IsolatedProgram() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  QProcess& process() { return m_process; }
  const QProcessEnvironment& environment() const { return m_env; }

  void start(const QStringList& arguments = {}) { m_process.start(QStringLiteral(VORN_STUDIO_BINARY), arguments); }

  // Reads output until a line containing `text` arrives; the launch prints it once it is ready.
  bool waitForOutput(const QString& text, int timeoutMs = kProcessWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!m_output.contains(text) && timer.elapsed() < timeoutMs) {
      if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning) break;
      m_output += QString::fromUtf8(m_process.readAll());
    }
    return m_output.contains(text);
  }
  const QString& output() const { return m_output; }

  void signal(int sig) { ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), sig), 0); }

 private:
  QProcessEnvironment m_env;
  QProcess m_process;
  QString m_output;
};

const QString kReady = QStringLiteral("Launched in");

// The real program, started offscreen, must keep running until told to stop and then exit cleanly
// on SIGTERM and on SIGINT.
TEST(ProcessLifecycle, StartsAndQuitsCleanlyOnTerminationSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    vorn::test::TempDir home;
    IsolatedProgram program(home.path());
    program.start();
    ASSERT_TRUE(program.waitForOutput(kReady)) << program.output().toStdString();
    EXPECT_FALSE(program.process().waitForFinished(300)) << program.output().toStdString();
    program.signal(sig);
    ASSERT_TRUE(program.process().waitForFinished(kProcessWaitMs));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << "signal " << sig;
    EXPECT_EQ(program.process().exitCode(), 0) << "signal " << sig;
  }
}

TEST(ProcessLifecycle, VerificationModeStartsOnTheProjectList) {
  vorn::test::TempDir home;
  IsolatedProgram program(home.path());
  program.start({QStringLiteral("--vorn-verification-mode")});
  EXPECT_TRUE(program.waitForOutput(QStringLiteral("Launched in verification mode on route projectList")))
      << program.output().toStdString();
  program.signal(SIGTERM);
  ASSERT_TRUE(program.process().waitForFinished(kProcessWaitMs));
  EXPECT_EQ(program.process().exitCode(), 0);
}

TEST(ProcessLifecycle, ASecondLaunchHandsOverToTheRunningInstanceAndExits) {
  vorn::test::TempDir home;
  IsolatedProgram first(home.path());
  first.start({QStringLiteral("--vorn-verification-mode")});
  ASSERT_TRUE(first.waitForOutput(kReady)) << first.output().toStdString();

  QProcess second;
  second.setProcessEnvironment(first.environment());
  second.start(QStringLiteral(VORN_STUDIO_BINARY), {QStringLiteral("vorn://open/abc")});
  ASSERT_TRUE(second.waitForFinished(kProcessWaitMs));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(QString::fromUtf8(second.readAll()).contains(kReady));
  EXPECT_EQ(first.process().state(), QProcess::Running);

  // Another data folder is another instance: it starts on its own.
  vorn::test::TempDir otherHome;
  IsolatedProgram other(otherHome.path());
  other.start({QStringLiteral("--vorn-verification-mode")});
  EXPECT_TRUE(other.waitForOutput(kReady)) << other.output().toStdString();

  for (IsolatedProgram* program : {&first, &other}) {
    program->signal(SIGTERM);
    ASSERT_TRUE(program->process().waitForFinished(kProcessWaitMs));
    EXPECT_EQ(program->process().exitCode(), 0);
  }
}

TEST(ProcessLifecycle, AgentAccessRunsItsEndpointUntilTheApplicationQuits) {
  vorn::test::TempDir home;
  home.write(QStringLiteral("config/Vorn/Vorn Studio.conf"), QByteArray("[General]\nvorn.agent.mcpEnabled=true\n"));
  const QString discovery = home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json"));
  IsolatedProgram program(home.path());
  program.start({QStringLiteral("--vorn-verification-mode")});
  ASSERT_TRUE(program.waitForOutput(kReady)) << program.output().toStdString();
  QElapsedTimer timer;
  timer.start();
  while (!QFile::exists(discovery) && timer.elapsed() < kProcessWaitMs) program.process().waitForFinished(20);
  EXPECT_TRUE(QFile::exists(discovery)) << program.output().toStdString();
  program.signal(SIGTERM);
  ASSERT_TRUE(program.process().waitForFinished(kProcessWaitMs));
  EXPECT_EQ(program.process().exitCode(), 0);
  EXPECT_FALSE(QFile::exists(discovery));
}

// One POST of a JSON-RPC message to the program's agent endpoint, on a connection of its own.
class AgentCall {
 public:
  AgentCall(const QJsonObject& discovery, const QJsonObject& message) {
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(discovery.value("port").toInt()));
    EXPECT_TRUE(m_socket.waitForConnected(kProcessWaitMs));
    m_socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                   discovery.value("token").toString().toUtf8() + "\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body);
    m_socket.flush();
  }
  // The answer's JSON-RPC result, once the whole answer has come; empty when the connection ended without one.
  QJsonObject result(int timeoutMs = kProcessWaitMs) {
    QElapsedTimer timer;
    timer.start();
    std::optional<QByteArray> answer;
    while (!(answer = vorn::test::httpAnswerBody(m_received)) && timer.elapsed() < timeoutMs) {
      if (!m_socket.waitForReadyRead(100) && m_socket.state() == QAbstractSocket::UnconnectedState) break;
      m_received += m_socket.readAll();
    }
    m_received += m_socket.readAll();
    answer = vorn::test::httpAnswerBody(m_received);
    return answer ? QJsonDocument::fromJson(*answer).object().value("result").toObject() : QJsonObject();
  }

 private:
  QTcpSocket m_socket;
  QByteArray m_received;
};

QJsonObject toolCall(const QString& name, const QJsonObject& arguments) {
  return {{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "tools/call"},
          {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}};
}

// A project whose audio track holds about a minute of speech, and Agent Access turned on, in `home`.
struct SpeechProject {
  QString bundle;
  QUuid clipID;
};

std::optional<SpeechProject> makeSpeechProject(vorn::test::TempDir& home) {
  const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
  if (flite.isEmpty()) return std::nullopt;
  // About a minute of speech: far longer to recognise than the quit may take.
  QStringList sentences;
  for (int i = 0; i < 12; ++i) {
    sentences.append(QStringLiteral("The quick brown fox jumps over the lazy dog while the morning light comes over "
                                    "the hills."));
  }
  QDir().mkpath(home.path(QStringLiteral("media")));
  const QString speech = home.path(QStringLiteral("media/speech.wav"));
  QProcess speaking;
  speaking.start(flite, {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                         sentences.join(QLatin1Char(' ')), QStringLiteral("-o"), speech});
  EXPECT_TRUE(speaking.waitForFinished(kProcessWaitMs));
  const double seconds = vorn::test::probeFile(speech).duration;
  EXPECT_GT(seconds, 40.0);

  vorn::Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Speech");
  project.shortID = QStringLiteral("SP-0002");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  vorn::Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = vorn::Asset::AssetType::audio;
  asset.name = QStringLiteral("speech.wav");
  asset.url = QUrl::fromLocalFile(speech);
  asset.duration = seconds;
  asset.createdAt = project.createdAt;
  project.assets.append(asset);
  vorn::Track track;
  track.id = QUuid::createUuid();
  track.type = vorn::Track::TrackType::audio;
  vorn::Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = asset.id;
  clip.kind = vorn::ClipKind::media;
  clip.mediaKind = vorn::CardKind::audio;
  clip.duration = seconds;
  clip.sourceDuration = seconds;
  clip.name = asset.name;
  track.clips.append(clip);
  project.timeline.tracks.append(track);
  const QString bundle = home.path(QStringLiteral("projects/Speech.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  vorn::ProjectDocumentIO::writeNewBundle(project, bundle);
  home.write(QStringLiteral("config/Vorn/Vorn Studio.conf"), QByteArray("[General]\nvorn.agent.mcpEnabled=true\n"));
  return SpeechProject{bundle, clip.id};
}

// Starts the program on `project` with its editor's log shown, and answers its endpoint once the project is open.
std::optional<QJsonObject> startOnSpeech(IsolatedProgram& program, vorn::test::TempDir& home,
                                         const SpeechProject& project) {
  QProcessEnvironment env = program.environment();
  env.insert(QStringLiteral("QT_LOGGING_RULES"),
             QStringLiteral("studio.vorn.editor.runtime.info=true\nstudio.vorn.editor.editor.info=true"));
  program.process().setProcessEnvironment(env);
  program.start({QStringLiteral("--vorn-verification-mode"), project.bundle});
  if (!program.waitForOutput(kReady)) return std::nullopt;
  const QString discoveryPath = home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json"));
  QElapsedTimer waiting;
  waiting.start();
  while (!QFile::exists(discoveryPath) && waiting.elapsed() < kProcessWaitMs) program.process().waitForFinished(20);
  QFile discoveryFile(discoveryPath);
  if (!discoveryFile.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject discovery = QJsonDocument::fromJson(discoveryFile.readAll()).object();
  // The project is open once the agent sees it.
  while (waiting.elapsed() < kProcessWaitMs) {
    if (AgentCall(discovery, toolCall("observe", {}))
            .result()
            .value("structuredContent")
            .toObject()
            .value("projectOpen")
            .toBool()) {
      return discovery;
    }
    program.process().waitForFinished(50);
  }
  return std::nullopt;
}

QString answerText(const QJsonObject& answer) {
  return answer.value("content").toArray().at(0).toObject().value("text").toString();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' own work at exit (the leak check) takes seconds of its own.
constexpr qint64 kQuitBoundMs = 30000;
#else
// Waiting for the recognition took 22 s on a quiet machine; a quit that cancels it is done in well under a second
// there, and a busy machine stretches that by seconds, never to the recognition's length.
constexpr qint64 kQuitBoundMs = 10000;
#endif

// Quitting while captions are being made (SIGTERM, as the session's end sends it) used to wait for the recognition
// to end, 22 s for a minute of speech, and closed the agent's call without an answer. The recognition is cancelled:
// the call is answered as cancelled and the program is gone long before the recognition would have ended.
TEST(ProcessLifecycle, QuittingWhileCaptionsAreMadeCancelsThemAndAnswersTheAgent) {
  vorn::test::TempDir home;
  const std::optional<SpeechProject> project = makeSpeechProject(home);
  if (!project) GTEST_SKIP() << "flite is not installed";
  IsolatedProgram program(home.path());
  const std::optional<QJsonObject> discovery = startOnSpeech(program, home, *project);
  ASSERT_TRUE(discovery) << program.output().toStdString();

  AgentCall captions(*discovery, toolCall("captions_generate",
                                          {{"clipIDs", QJsonArray{project->clipID.toString(QUuid::WithoutBraces)}},
                                           {"locale", "en-US"}}));
  ASSERT_TRUE(program.waitForOutput(QStringLiteral("Caption transcription started")))
      << program.output().toStdString();
  QElapsedTimer quitting;
  quitting.start();
  program.signal(SIGTERM);
  const QJsonObject answer = captions.result();
  EXPECT_TRUE(answer.value("isError").toBool()) << QJsonDocument(answer).toJson().toStdString();
  EXPECT_TRUE(answerText(answer).contains(QStringLiteral("Cancelled: Vorn Studio quit before the captions were made.")))
      << answerText(answer).toStdString();
  ASSERT_TRUE(program.process().waitForFinished(kProcessWaitMs));
  EXPECT_EQ(program.process().exitCode(), 0);
  EXPECT_LT(quitting.elapsed(), kQuitBoundMs) << program.output().toStdString();
}


// A second launch in the first moments of the running instance's quit: the instance is going and must not take what
// the launch was asked to open (it would be lost with it); the launch starts on its own once the instance has gone,
// and opens the project. The instance is held stopped while the quit signal and the launch's hand-off reach it, so it
// wakes to both at once, as in the first milliseconds of a quit; the launch comes before, or a moment after, it wakes.
TEST(ProcessLifecycle, ALaunchDuringAQuitStartsOnItsOwnAndOpensItsProject) {
  vorn::test::TempDir home;
  vorn::Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Second");
  project.shortID = QStringLiteral("SC-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  const QString bundle = home.path(QStringLiteral("projects/Second.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  vorn::ProjectDocumentIO::writeNewBundle(project, bundle);
  home.write(QStringLiteral("config/Vorn/Vorn Studio.conf"), QByteArray("[General]\nvorn.agent.mcpEnabled=true\n"));
  const QString discoveryPath = home.path(QStringLiteral("data/Vorn Studio/agent/mcp.json"));

  for (const bool launchWhileStopped : {true, false}) {
    SCOPED_TRACE(launchWhileStopped ? "launched while the quitting instance was stopped" : "launched as it woke");
    IsolatedProgram first(home.path());
    first.start({QStringLiteral("--vorn-verification-mode")});
    ASSERT_TRUE(first.waitForOutput(kReady)) << first.output().toStdString();
    first.signal(SIGSTOP);
    first.signal(SIGTERM);
    IsolatedProgram second(home.path());
    if (launchWhileStopped) {
      second.start({QStringLiteral("--vorn-verification-mode"), bundle});
      // Time for the launch to reach the stopped instance's socket; one that handed off and ended (as launches did)
      // ends within it. On a machine too slow for that, the launch comes as the instance wakes, the other round.
      second.process().waitForFinished(3000);
      first.signal(SIGCONT);
    } else {
      first.signal(SIGCONT);
      second.start({QStringLiteral("--vorn-verification-mode"), bundle});
    }
    ASSERT_TRUE(first.process().waitForFinished(kProcessWaitMs));
    EXPECT_EQ(first.process().exitCode(), 0);
    ASSERT_TRUE(second.waitForOutput(kReady)) << second.output().toStdString();
    // The project is open once the agent sees it.
    QElapsedTimer waiting;
    waiting.start();
    bool open = false;
    while (!open && waiting.elapsed() < kProcessWaitMs && second.process().state() == QProcess::Running) {
      QFile discoveryFile(discoveryPath);
      if (discoveryFile.open(QIODevice::ReadOnly)) {
        const QJsonObject discovery = QJsonDocument::fromJson(discoveryFile.readAll()).object();
        open = AgentCall(discovery, toolCall("observe", {}))
                   .result()
                   .value("structuredContent")
                   .toObject()
                   .value("projectOpen")
                   .toBool();
      }
      if (!open) second.process().waitForFinished(50);
    }
    EXPECT_TRUE(open) << second.output().toStdString();
    if (second.process().state() == QProcess::Running) second.signal(SIGTERM);
    ASSERT_TRUE(second.process().waitForFinished(kProcessWaitMs));
    EXPECT_EQ(second.process().exitCode(), 0) << second.output().toStdString();
  }
}

// The first `count` processors the test itself may run on: the program is pinned to them as a small machine has
// them.
std::vector<int> firstProcessors(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<int> chosen;
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return chosen;
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(chosen.size()) < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) chosen.push_back(cpu);
  }
  return chosen;
}

struct PinnedWork {
  int cores;
  bool alsoExport;
};

class ProcessLifecyclePinned : public testing::TestWithParam<PinnedWork> {};

// On one core (and on two, with an export beside the captions) the long work held every thread of Qt's global
// pool, which Qt's raster engine hands parts of a large fill to and waits for on the main thread: a quit was handled
// only once the work ended (the captions then answered as made, the export finishing and leaving its file). Long
// work runs on pools of our own: a quit is handled at once, cancels the work, answers the captions call as
// cancelled, and leaves no exported file.
TEST_P(ProcessLifecyclePinned, AQuitDuringLongWorkOnFewCoresIsHandledAtOnce) {
  const PinnedWork work = GetParam();
  const std::vector<int> processors = firstProcessors(work.cores);
  if (static_cast<int>(processors.size()) < work.cores) GTEST_SKIP() << "fewer processors than the case needs";
  vorn::test::TempDir home;
  const std::optional<SpeechProject> project = makeSpeechProject(home);
  if (!project) GTEST_SKIP() << "flite is not installed";
  IsolatedProgram program(home.path());
  program.process().setChildProcessModifier([processors] {
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu : processors) CPU_SET(cpu, &pinned);
    ::sched_setaffinity(0, sizeof(pinned), &pinned);
  });
  const std::optional<QJsonObject> discovery = startOnSpeech(program, home, *project);
  ASSERT_TRUE(discovery) << program.output().toStdString();

  // The export first: it runs on its own once started, while the agent's calls wait for the captions, an edit.
  const QString exported = home.path(QStringLiteral("exported.mp4"));
  if (work.alsoExport) {
    const QJsonObject started = AgentCall(*discovery, toolCall("export_start", {{"path", exported}})).result();
    ASSERT_FALSE(started.value("isError").toBool()) << QJsonDocument(started).toJson().toStdString();
  }
  AgentCall captions(*discovery, toolCall("captions_generate",
                                          {{"clipIDs", QJsonArray{project->clipID.toString(QUuid::WithoutBraces)}},
                                           {"locale", "en-US"}}));
  ASSERT_TRUE(program.waitForOutput(QStringLiteral("Caption transcription started"))) << program.output().toStdString();
  QElapsedTimer quitting;
  quitting.start();
  program.signal(SIGTERM);
  const QJsonObject answer = captions.result();
  EXPECT_TRUE(answerText(answer).contains(QStringLiteral("Cancelled: Vorn Studio quit before the captions were made.")))
      << QJsonDocument(answer).toJson().toStdString();
  ASSERT_TRUE(program.process().waitForFinished(kProcessWaitMs));
  EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.process().exitCode(), 0);
  EXPECT_LT(quitting.elapsed(), kQuitBoundMs) << program.output().toStdString();
  EXPECT_FALSE(QFile::exists(exported));
}

INSTANTIATE_TEST_SUITE_P(Cores, ProcessLifecyclePinned,
                         testing::Values(PinnedWork{1, false}, PinnedWork{1, true}, PinnedWork{2, true}),
                         [](const testing::TestParamInfo<PinnedWork>& info) {
                           return QStringLiteral("On%1Core%2")
                               .arg(info.param.cores)
                               .arg(info.param.alsoExport ? QStringLiteral("sWithAnExport") : QStringLiteral("s"))
                               .toStdString();
                         });

}  // namespace
