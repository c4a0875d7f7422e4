#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace
