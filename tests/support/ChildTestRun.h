#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace vorn::test {

// The filter that runs the test being run, and nothing else, in another run of this program.
inline QString currentTestFilter() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
}

// Runs `program` (which runs one test) with `environment` and fails the calling test unless it ends well within
// `finishMilliseconds` and says its test passed; what it printed goes with the failure. The child leads a process
// group of its own, and what is left of the group once it has ended (a bus, a service the bus started) is ended too.
inline void expectChildPasses(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& environment, int finishMilliseconds = 60'000) {
  // A sharded run's shard would filter the one test out of the child.
  QProcessEnvironment own = environment;
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
    own.remove(QString::fromLatin1(name));
  }
  QProcess child;
  child.setProcessEnvironment(own);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setChildProcessModifier([] { ::setpgid(0, 0); });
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
inline void expectCurrentTestPassesInChild(const QProcessEnvironment& environment, int finishMilliseconds = 60'000) {
  expectChildPasses(QCoreApplication::applicationFilePath(), {currentTestFilter()}, environment, finishMilliseconds);
}

}  // namespace vorn::test
