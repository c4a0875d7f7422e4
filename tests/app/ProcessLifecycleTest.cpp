#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The real program, started offscreen, must keep running until told to stop and then exit cleanly
// on SIGTERM and on SIGINT.
TEST(ProcessLifecycle, StartsAndQuitsCleanlyOnTerminationSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORN_STUDIO_BINARY), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Still running after a moment: it did not crash or exit on its own.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), sig), 0);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "signal " << sig;
    EXPECT_EQ(process.exitCode(), 0) << "signal " << sig;
  }
}

}  // namespace
