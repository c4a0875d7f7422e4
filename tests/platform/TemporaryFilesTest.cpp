#include "platform/TemporaryFiles.h"
#include "support/ChildTestRun.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace vorn {
namespace {

using temporaryfiles::Kind;

struct KindName {
  Kind kind;
  QString stem;
  QString suffix;
};

const KindName kKindNames[] = {
    {Kind::agentFrame, "vorn-agent-render-frame-", ".png"},
    {Kind::generationDownload, "vorn-download-", ".part"},
    {Kind::assetPackDownload, "vorn-pack-dl-", ".zip"},
    {Kind::blankFiller, "vorn-blank-filler-", ".mov"},
};

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every kind of file is named by the process that makes it, in the folder asked for or the system's temporary one.
TEST(TemporaryFiles, EveryKindIsNamedByItsProcess) {
  test::TempDir dir;
  for (const KindName& each : kKindNames) {
    SCOPED_TRACE(each.stem.toStdString());
    const QRegularExpression form(
        QStringLiteral("^%1%2-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}%3$")
            .arg(QRegularExpression::escape(each.stem))
            .arg(QCoreApplication::applicationPid())
            .arg(QRegularExpression::escape(each.suffix)));
    const QString asked = temporaryfiles::newPath(each.kind, dir.path());
    EXPECT_EQ(QFileInfo(asked).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(form.match(QFileInfo(asked).fileName()).hasMatch()) << asked.toStdString();
    const QString system = temporaryfiles::newPath(each.kind);
    EXPECT_EQ(QFileInfo(system).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(form.match(QFileInfo(system).fileName()).hasMatch()) << system.toStdString();
    EXPECT_NE(temporaryfiles::newPath(each.kind, dir.path()), asked) << "two files of a kind share a name";
  }
}

// A process killed while it holds files of every kind (render_frame's frame, a download, a filler being written)
// leaves them: its work never ends. The next launch's sweep takes them, and only them: the files of this process and
// of another one still running stay, and so do a link and a folder under a gone process's names (and the file the
// link points at) and files whose names are of other forms.
TEST(TemporaryFiles, TheSweepTakesWhatAKilledProcessLeftAndKeepsWhatRunningOnesHold) {
  if (qEnvironmentVariableIsSet("VORN_TEST_LEFTOVERS_FOLDER")) {
    const QString folder = qEnvironmentVariable("VORN_TEST_LEFTOVERS_FOLDER");
    for (const KindName& each : kKindNames) {
      const QString path = temporaryfiles::newPath(each.kind, folder);
      temporaryfiles::hold(path);
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write("left") != 4) return;
      file.close();
    }
    ::raise(SIGKILL);
    return;
  }

  test::TempDir dir;
  test::TempDir elsewhere;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VORN_TEST_LEFTOVERS_FOLDER"), dir.path());
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
    environment.remove(QString::fromLatin1(name));
  }
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {test::currentTestFilter()});
  ASSERT_TRUE(child.waitForStarted(test::kHangMilliseconds)) << child.errorString().toStdString();
  const qint64 killed = child.processId();
  ASSERT_TRUE(child.waitForFinished(test::kHangMilliseconds));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
  // Reaped by now: no process has its id.
  QStringList left = entriesOf(dir.path());
  ASSERT_EQ(left.size(), std::size(kKindNames)) << left.join(' ').toStdString() << child.readAll().toStdString();
  for (const KindName& each : kKindNames) {
    EXPECT_EQ(left.filter(QRegularExpression(QStringLiteral("^%1%2-.*%3$")
                                                 .arg(QRegularExpression::escape(each.stem))
                                                 .arg(killed)
                                                 .arg(QRegularExpression::escape(each.suffix))))
                  .size(),
              1)
        << each.stem.toStdString() << " in " << left.join(' ').toStdString();
  }

  QStringList stays;
  const auto plant = [&](const QString& name) {
    QFile file(dir.path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    stays.append(name);
  };
  for (const KindName& each : kKindNames) {
    plant(QFileInfo(temporaryfiles::newPath(each.kind, dir.path())).fileName());
    // The process that started this test runs until it has ended.
    plant(each.stem + QString::number(::getppid()) + QLatin1Char('-') + uuidText() + each.suffix);
  }
  const QString target = elsewhere.write(QStringLiteral("precious.png"), "precious");
  const QString linkName = QStringLiteral("vorn-agent-render-frame-%1-%2.png").arg(killed).arg(uuidText());
  ASSERT_TRUE(QFile::link(target, dir.path(linkName)));
  stays.append(linkName);
  const QString folderName = QStringLiteral("vorn-download-%1-%2.part").arg(killed).arg(uuidText());
  ASSERT_TRUE(QDir(dir.path()).mkdir(folderName));
  stays.append(folderName);
  for (const QString& other : {QStringLiteral("vorn-blank-filler-1920x1080-3.mov"),
                               QStringLiteral("vorn-download-%1.part").arg(uuidText().toLower()),
                               QStringLiteral("vorn-pack-dl-%1-%2.zip").arg(killed).arg(uuidText().toLower()),
                               QStringLiteral("vorn-agent-render-frame-%1-%2.jpg").arg(killed).arg(uuidText()),
                               QStringLiteral("x-vorn-agent-render-frame-%1-%2.png").arg(killed).arg(uuidText()),
                               QStringLiteral("vorn-agent-render-frame-0-%1.png").arg(uuidText())}) {
    plant(other);
  }

  EXPECT_EQ(temporaryfiles::sweepLeftovers(dir.path()), int(std::size(kKindNames)));
  stays.sort();
  EXPECT_EQ(entriesOf(dir.path()), stays);
  QFile precious(target);
  ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
  EXPECT_EQ(precious.readAll(), QByteArray("precious"));
  EXPECT_EQ(temporaryfiles::sweepLeftovers(dir.path()), 0) << "a second sweep found more";
  // Nothing of this test outlives it.
  for (const QString& name : stays) temporaryfiles::remove(dir.path(name));
}

}  // namespace
}  // namespace vorn
