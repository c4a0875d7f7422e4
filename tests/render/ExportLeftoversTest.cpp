// An export killed part-way: a child copy of this executable exports a movie and is killed (SIGKILL) while it
// writes, which leaves its half movie behind as the hidden temporary of the target. The next export to that folder
// removes it, and never the temporary of an export still running, in this process or another.

#include "ExportTestSupport.h"
#include "render/export/ExportEngine.h"
#include "render/export/ExportOutputFile.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace vorn {
namespace {

using test::SyntheticFrameSource;

constexpr char kLeftoverTargetVariable[] = "VORN_EXPORT_LEFTOVER_TARGET";
// Printed by the child once part of its movie is written.
constexpr char kWritingLine[] = "child: the movie is half written";

ExportRequest smallMovie(const QString& path, ExportFrameSource* frames, double seconds) {
  ExportRequest request;
  request.outputPath = path;
  request.duration = seconds;
  request.renderSize = QSize(64, 36);
  request.frames = frames;
  request.options.projectFrameRate = 30;
  request.options.quality = ExportQuality::low;
  return request;
}

QStringList hiddenFiles(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The child: exports a movie of ten seconds and holds still half-way, until it is killed.
void exportUntilKilled(const QString& target) {
  SyntheticFrameSource frames(QSize(64, 36));
  frames.hook = [](double seconds) {
    if (seconds >= 5.0) {
      std::printf("%s\n", kWritingLine);
      std::fflush(stdout);
      QThread::sleep(60);
    }
    return QString();
  };
  ExportEngine::run(smallMovie(target, &frames, 10.0));
  ADD_FAILURE() << "the child was not killed";
}

// A child exporting to `target`, started and held half-way through its movie.
struct ExportingChild {
  explicit ExportingChild(const QString& target) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kLeftoverTargetVariable), target);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=ExportLeftovers.*"), QStringLiteral("--gtest_repeat=1")});
  }
  ~ExportingChild() { kill(); }
  // Whether it reached the middle of its movie (generous: under the sanitizers a frame costs many times more).
  bool writing() {
    if (!process.waitForStarted(30000)) return false;
    while (!output.contains(kWritingLine)) {
      if (!process.waitForReadyRead(120000)) return false;
      output += process.readAll();
    }
    return true;
  }
  void kill() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(30000);
  }
  QProcess process;
  QByteArray output;
};

TEST(ExportLeftovers, AKilledExportsHalfMovieGoesAtTheNextExportToItsFolderAndARunningOnesStays) {
  if (!qEnvironmentVariableIsEmpty(kLeftoverTargetVariable)) {
    exportUntilKilled(qEnvironmentVariable(kLeftoverTargetVariable));
    return;
  }
  test::TempDir dir;
  const QString folder = dir.path(QStringLiteral("exports"));
  const QString elsewhere = dir.path(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // Files of other programs, or of names the exports never make, and a leftover in another folder: none is ours to
  // remove here.
  const QStringList others = {QStringLiteral(".notes.part"), QStringLiteral("film.mp4.part"),
                              QStringLiteral(".film.mp4.1234567.part"), QStringLiteral(".film.mp4.ABCDEF12.part"),
                              QStringLiteral("film.mp4.1a2b3c4d.part")};
  for (const QString& name : others) dir.write(QStringLiteral("exports/") + name, "someone's");
  dir.write(QStringLiteral("elsewhere/.film.mp4.1a2b3c4d.part"), "another folder's");

  ExportingChild running(folder + QStringLiteral("/running.mp4"));
  ASSERT_TRUE(running.writing()) << running.output.toStdString();
  const QStringList whileRunning = hiddenFiles(folder);
  QString runningPart;
  for (const QString& name : whileRunning) {
    if (name.startsWith(QStringLiteral(".running.mp4.")) && ExportOutputFile::isTemporaryName(name)) runningPart = name;
  }
  ASSERT_FALSE(runningPart.isEmpty()) << whileRunning.join(' ').toStdString();
  EXPECT_GT(QFileInfo(folder + "/" + runningPart).size(), 0);

  // An export to the folder while the other runs leaves the running one's file alone.
  {
    SyntheticFrameSource frames(QSize(64, 36));
    ExportEngine::run(smallMovie(folder + QStringLiteral("/beside.mp4"), &frames, 0.2));
  }
  EXPECT_TRUE(QFileInfo::exists(folder + "/" + runningPart)) << "the running export's movie was removed";

  // Killed, the export leaves its half movie behind; the next export to the folder removes it.
  running.kill();
  EXPECT_EQ(running.process.exitStatus(), QProcess::CrashExit);
  ASSERT_TRUE(QFileInfo::exists(folder + "/" + runningPart));
  {
    SyntheticFrameSource frames(QSize(64, 36));
    ExportEngine::run(smallMovie(folder + QStringLiteral("/after.mp4"), &frames, 0.2));
  }
  QStringList expected = others;
  expected << QStringLiteral("after.mp4") << QStringLiteral("beside.mp4");
  expected.sort();
  EXPECT_EQ(hiddenFiles(folder), expected);
  EXPECT_EQ(hiddenFiles(elsewhere), QStringList{QStringLiteral(".film.mp4.1a2b3c4d.part")});
}

// The half movie of a name as long as the folder takes is named within the limit, its start kept by whole
// characters, and is still known as a leftover by the sweep.
TEST(ExportTemporaryName, ATemporaryOfTheLongestNameStaysWithinTheLimitAndIsKnownAsOne) {
  const QString fourBytes = QString::fromUtf8("\xF0\x9F\x8E\xAC");
  struct Case {
    const char* label;
    QString name;
  };
  const Case cases[] = {
      {"short", QStringLiteral("movie.mp4")},
      {"255 bytes", QString(251, QLatin1Char('a')) + QStringLiteral(".mp4")},
      {"two-byte letters", QString(125, QChar(0x00E9)) + QStringLiteral(".mp4")},
      {"three-byte characters", QString(83, QChar(0x6620)) + QStringLiteral(".mp4")},
      {"four-byte characters", QStringLiteral("d") + fourBytes.repeated(62) + QStringLiteral(".mp4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString temporary = ExportOutputFile::temporaryName(c.name, QStringLiteral("0123abcd"), 255);
    EXPECT_LE(QFile::encodeName(temporary).size(), 255);
    EXPECT_TRUE(ExportOutputFile::isTemporaryName(temporary));
    EXPECT_TRUE(temporary.endsWith(QStringLiteral(".0123abcd.part")));
    const QString kept = temporary.mid(1, temporary.size() - 15);
    EXPECT_TRUE(c.name.startsWith(kept)) << "the movie's name, cut at its end";
    EXPECT_EQ(QString::fromUtf8(QFile::encodeName(kept)), kept) << "no character is cut in two";
    if (QFile::encodeName(c.name).size() + 15 <= 255) {
      EXPECT_EQ(kept, c.name);
    }
  }
}

}  // namespace
}  // namespace vorn
