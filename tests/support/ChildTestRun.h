#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace vorn::test {

// The filter that runs the test being run, and nothing else, in another run of this program.
inline QString currentTestFilter() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
}

// The first processor this process may run on; -1 when that cannot be told.
inline int firstAllowedProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  }
  return -1;
}

// Starts `program` as a terminal's shell does, whatever this test program inherited (a run under nohup ignores
// hang-ups), gone with this test program; given a `processor`, on that one alone, as on the smallest machine.
inline void startAsATerminalDoes(QProcess& program, int processor = -1) {
  program.setChildProcessModifier([processor] {
    if (processor >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processor, &one);
      ::sched_setaffinity(0, sizeof(one), &one);
    }
    struct sigaction hangUp = {};
    hangUp.sa_handler = SIG_DFL;
    sigemptyset(&hangUp.sa_mask);
    ::sigaction(SIGHUP, &hangUp, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
}

// Runs `program` (which runs one test) with `environment` and fails the calling test unless it ends well within
// `finishMilliseconds` and says its test passed; what it printed goes with the failure. The child leads a process
// group of its own, and what is left of the group once it has ended (a bus, a service the bus started) is ended too.
// Given a `processor`, the child runs on that one alone, as on the smallest machine, its pools sized so.
inline void expectChildPasses(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& environment, int finishMilliseconds = 60'000,
                              int processor = -1) {
  // A sharded run's shard would filter the one test out of the child.
  QProcessEnvironment own = environment;
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
    own.remove(QString::fromLatin1(name));
  }
  QProcess child;
  child.setProcessEnvironment(own);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setChildProcessModifier([processor] {
    ::setpgid(0, 0);
    if (processor < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ::sched_setaffinity(0, sizeof(one), &one);
  });
  child.start(program, arguments);
  ASSERT_TRUE(child.waitForStarted(10'000)) << child.errorString().toStdString();
  const pid_t group = static_cast<pid_t>(child.processId());
  const bool finished = child.waitForFinished(finishMilliseconds);
  if (!finished) {
    child.kill();
    child.waitForFinished(5'000);
  }
  if (group > 0) ::kill(-group, SIGKILL);
  const QByteArray output = child.readAll();
  ASSERT_TRUE(finished) << "the child did not finish:\n" << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The test being run, run again in a process of its own with `environment`, which tells it which part it plays there.
inline void expectCurrentTestPassesInChild(const QProcessEnvironment& environment, int finishMilliseconds = 60'000,
                                           int processor = -1) {
  expectChildPasses(QCoreApplication::applicationFilePath(), {currentTestFilter()}, environment, finishMilliseconds,
                    processor);
}

}  // namespace vorn::test
