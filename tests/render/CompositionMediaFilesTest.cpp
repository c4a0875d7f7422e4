#include "render/preview/CompositionMediaFiles.h"

#include "mediasupport/DamagedMedia.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"
#include "support/FfmpegOpens.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

// The files the tests make changed just now; the clock the builds judge them by is held at a time long after,
// so what was read of them may be trusted to show a change, unless a case says otherwise.
constexpr std::int64_t kLongAfter = std::int64_t(4102444800) * 1000000000;  // 2100-01-01

class CompositionMediaFilesTest : public ::testing::Test {
 protected:
  CompositionMediaFilesTest() {
    CompositionMediaFiles::forgetRemembered();
    CompositionMediaFiles::setClock([] { return kLongAfter; });
  }
  ~CompositionMediaFilesTest() override {
    CompositionMediaFiles::setClock(nullptr);
    CompositionMediaFiles::forgetRemembered();
  }

  // Gives a file or folder a time of change of its own, so a change is told apart from the one before however
  // close together the two came.
  static void setModified(const QString& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  }

  static QString writeClip(const QString& path, int frames) {
    test::TestClipRecipe recipe;
    recipe.frameCount = frames;
    return test::writeTestClip(path, recipe);
  }

  // What one build sees of the file, as the composition build asks: its movie streams, its duration, and
  // whether the picture reader takes it for a picture and reads it.
  struct Seen {
    qsizetype videoTracks = 0;
    std::optional<double> duration;
    bool isPicture = false;
    bool readableImage = false;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  static Seen build(const QString& path) {
    CompositionMediaFiles files;
    Seen seen{files.movieVideoTracks(path).size(), files.durationSeconds(path), files.isPicture(path),
              files.canReadImage(path)};
    // Asked again within the build, nothing is read again.
    const std::int64_t read = CompositionMediaFiles::filesRead();
    EXPECT_EQ((Seen{files.movieVideoTracks(path).size(), files.durationSeconds(path), files.isPicture(path),
                    files.canReadImage(path)}),
              seen);
    EXPECT_EQ(CompositionMediaFiles::filesRead(), read);
    return seen;
  }

  test::TempDir dir;
};

// A build reads again only the files that may have changed since the build before: a missing file is looked for
// again once its folder changes, a file that was there once the file itself changes.
TEST_F(CompositionMediaFilesTest, LaterBuildsReadOnlyWhatChanged) {
  QDir().mkpath(dir.path(QStringLiteral("assets")));
  setModified(dir.path(QStringLiteral("assets")), 1577836800);
  const QString path = dir.path(QStringLiteral("assets/shot.mov"));

  const Seen missing = build(path);
  EXPECT_EQ(missing.videoTracks, 0);
  EXPECT_FALSE(missing.duration.has_value());
  EXPECT_FALSE(missing.isPicture);
  EXPECT_FALSE(missing.readableImage);
  std::int64_t read = CompositionMediaFiles::filesRead();
  EXPECT_EQ(build(path), missing);
  EXPECT_EQ(CompositionMediaFiles::filesRead(), read) << "a missing file was looked for again";

  // Another file coming into the folder changes it: the missing one is looked for again (and is still missing).
  dir.write(QStringLiteral("assets/other.txt"), "other");
  setModified(dir.path(QStringLiteral("assets")), 1577923200);
  EXPECT_EQ(build(path), missing);
  EXPECT_GT(CompositionMediaFiles::filesRead(), read);

  ASSERT_EQ(writeClip(path, 24), QString());
  const Seen present = build(path);
  EXPECT_EQ(present.videoTracks, 1);
  ASSERT_TRUE(present.duration.has_value());
  EXPECT_NEAR(*present.duration, 2.0, 0.1);
  EXPECT_FALSE(present.isPicture);
  read = CompositionMediaFiles::filesRead();
  EXPECT_EQ(build(path), present);
  EXPECT_EQ(CompositionMediaFiles::filesRead(), read) << "an unchanged file was read again";

  // Written again in place, longer: read again, and its new length is what the build sees.
  ASSERT_EQ(writeClip(path, 48), QString());
  const Seen longer = build(path);
  ASSERT_TRUE(longer.duration.has_value());
  EXPECT_NEAR(*longer.duration, 4.0, 0.1);
  EXPECT_GT(CompositionMediaFiles::filesRead(), read);

  // Removed: seen as missing by the next build.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(build(path), missing);
}

// A file or folder that changed so shortly before it is read that a change within the same tick of the file
// system's clock would look the same is not trusted: every build reads it again.
TEST_F(CompositionMediaFilesTest, WhatChangedJustNowIsReadAgainByEveryBuild) {
  const QString present = dir.path(QStringLiteral("shot.mov"));
  ASSERT_EQ(writeClip(present, 24), QString());
  const QString missing = dir.path(QStringLiteral("gone.mov"));
  const std::int64_t changed = QFileInfo(present).lastModified().toMSecsSinceEpoch() * 1000000;
  CompositionMediaFiles::setClock([changed] { return changed + 1000000000; });  // a second after
  for (const QString& path : {present, missing}) {
    SCOPED_TRACE(path.toStdString());
    const Seen first = build(path);
    const std::int64_t read = CompositionMediaFiles::filesRead();
    EXPECT_EQ(build(path), first);
    EXPECT_GT(CompositionMediaFiles::filesRead(), read);
  }
}

// What the export asks of each clip's file, judged from what a build read of it, is what a full look at the file
// answers, for movies, pictures and files that are neither or are damaged; the judgement from the build's reading is
// asked first, so it cannot lean on an answer the full look kept.
TEST_F(CompositionMediaFilesTest, ReadabilityJudgedFromABuildsReadingAgreesWithAFullLook) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::function<QString(const QString&)> make;
    bool readable;
  };
  const auto movie = [](const QString& path) { return writeClip(path, 6).isEmpty() ? path : QString(); };
  const QList<Case> cases{
      {"movie.mp4", movie, true},
      {"cut.mp4",
       [&](const QString& path) { return movie(path).isEmpty() || !test::cutFileTo(path, 60) ? QString() : path; },
       false},
      {"picture.png",
       [](const QString& path) {
         QImage picture(16, 9, QImage::Format_RGB32);
         picture.fill(Qt::blue);
         return picture.save(path) ? path : QString();
       },
       true},
      {"huge.png",
       [&](const QString& path) {
         dir.write(QFileInfo(path).fileName(), test::pngHeaderOfSize(QSize(40000, 40000)));
         return path;
       },
       false},
      {"empty.mp4", [&](const QString& path) { return dir.write(QFileInfo(path).fileName(), {}); }, false},
      {"noise.mp4", [&](const QString& path) { return dir.write(QFileInfo(path).fileName(), QByteArray(4096, 'x')); },
       false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const QString path = item.make(dir.path(QString::fromLatin1(item.name)));
    ASSERT_FALSE(path.isEmpty());
    CompositionMediaFiles files;
    const std::optional<QString> judged =
        MediaReadability::mediaProblem(path, files.open(path), files.isPicture(path));
    const std::optional<QString> looked = MediaReadability::problem(path, MediaReadability::Expected::anyMedia);
    EXPECT_EQ(judged, looked);
    EXPECT_EQ(!judged.has_value(), item.readable) << judged.value_or(QString()).toStdString();
  }
}

// What the picture reader takes for a picture the build draws as the picture or not at all, never as FFmpeg's movie of
// it: a camera's DNG (also under a movie's name, and cut short) and an AVIF, whole or cut short, as the filmstrip and
// the frame engine's probe tell them; and what the export asks of each is what a full look at the file answers.
TEST_F(CompositionMediaFilesTest, APictureTheReaderTakesIsNeverAMovie) {
  const QImage scene = test::testPictureReference(QSize(64, 48), false);
  const QByteArray dng = test::testDng(scene);
  struct Case {
    const char* name;
    std::function<QString(const QString&)> make;
    bool isPicture;
    bool readable;
  };
  const auto cut = [](const QString& path) { return test::cutFileTo(path, 50) ? path : QString(); };
  const auto avif = [&](const QString& path) {
    return test::writeTestPicture(path, scene, test::TestPictureFormat::avif).isEmpty() ? path : QString();
  };
  const QList<Case> cases{
      {"shot.dng", [&](const QString& path) { return dir.write(QFileInfo(path).fileName(), dng); }, true, true},
      {"shot-renamed.mov", [&](const QString& path) { return dir.write(QFileInfo(path).fileName(), dng); }, true, true},
      {"cut.dng",
       [&](const QString& path) { return cut(dir.write(QFileInfo(path).fileName(), dng)); }, true, false},
      {"still.avif", avif, true, true},
      {"cut.avif", [&](const QString& path) { return avif(path).isEmpty() ? QString() : cut(path); }, true, false},
      {"movie.mov", [](const QString& path) { return writeClip(path, 6).isEmpty() ? path : QString(); }, false, true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const QString path = item.make(dir.path(QString::fromLatin1(item.name)));
    ASSERT_FALSE(path.isEmpty());
    const Seen seen = build(path);
    EXPECT_EQ(seen.isPicture, item.isPicture);
    EXPECT_EQ(seen.isPicture, PictureReader::isPictureFile(path)) << "the build asks the picture reader";
    CompositionMediaFiles files;
    if (item.isPicture) {
      EXPECT_EQ(seen.videoTracks, 0) << "a picture drawn as FFmpeg's movie of it";
      EXPECT_EQ(files.mediaSeconds(path), std::nullopt);
    } else {
      EXPECT_EQ(seen.videoTracks, 1);
    }
    const std::optional<QString> judged = MediaReadability::mediaProblem(path, files.open(path), files.isPicture(path));
    EXPECT_EQ(judged, MediaReadability::problem(path, MediaReadability::Expected::anyMedia));
    EXPECT_EQ(!judged.has_value(), item.readable) << judged.value_or(QString()).toStdString();
  }
}

// A picture of every kind the reader reads (PNG, JPEG, a phone's HEIC, a camera's DNG, an SVG drawing, a one-picture
// MNG, and a PNG cut short, which the reader takes for a picture it refuses) is never handed to FFmpeg, whether read
// ahead or asked for one by one, in every way a build and the export's check ask of it; a movie is, once a build.
// FFmpeg was asked about every file first: a HEIC it cannot open was logged as an unreadable media file by every
// build that read it, and a camera's raw file cost a probe that decodes much of its sensor data.
TEST_F(CompositionMediaFilesTest, APictureIsNeverHandedToFfmpeg) {
  const QImage scene = test::testPictureReference(QSize(64, 48), false);
  QList<QString> pictures;
  for (const test::TestPictureFormat format :
       {test::TestPictureFormat::png8, test::TestPictureFormat::jpeg, test::TestPictureFormat::heic8}) {
    const QString path = dir.path(QStringLiteral("picture.") + test::testPictureSuffix(format));
    ASSERT_EQ(test::writeTestPicture(path, scene, format), QString());
    pictures.append(path);
  }
  pictures.append(dir.write(QStringLiteral("shot.dng"), test::testDng(scene)));
  pictures.append(dir.write(QStringLiteral("drawing.svg"), test::quarteredSvg(QSize(64, 48))));
  pictures.append(dir.write(QStringLiteral("still.mng"), test::oneFrameMng(test::quarteredPicture(QSize(64, 48)))));
  pictures.append(dir.write(QStringLiteral("cut.png"), test::damagedTestPicture(test::TestPictureFormat::png8)));
  const QString movie = dir.path(QStringLiteral("movie.mov"));
  ASSERT_EQ(writeClip(movie, 6), QString());

  const test::FfmpegOpens opens;
  for (const bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "one by one");
    CompositionMediaFiles::forgetRemembered();
    CompositionMediaFiles files;
    if (readAhead) files.readAhead(pictures + QList<QString>{movie});
    for (const QString& path : pictures) {
      SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
      EXPECT_TRUE(files.isPicture(path));
      EXPECT_TRUE(files.movieVideoTracks(path).isEmpty());
      EXPECT_TRUE(files.tracks(path, CompositionMediaType::video).isEmpty());
      EXPECT_TRUE(files.tracks(path, CompositionMediaType::audio).isEmpty());
      EXPECT_EQ(files.durationSeconds(path), std::nullopt);
      EXPECT_EQ(files.mediaSeconds(path), std::nullopt);
      EXPECT_EQ(files.canReadImage(path), !path.endsWith(QStringLiteral("cut.png")));
      EXPECT_EQ(MediaReadability::mediaProblem(path, files.open(path), files.isPicture(path)),
                MediaReadability::problem(path, MediaReadability::Expected::anyMedia));
      EXPECT_EQ(opens.of(path), 0) << "a picture was handed to FFmpeg";
    }
    EXPECT_EQ(files.movieVideoTracks(movie).size(), 1);
    EXPECT_FALSE(files.isPicture(movie));
    EXPECT_EQ(opens.of(movie), readAhead ? 1 : 2);
  }
}

// Files read ahead, several at once, answer what the build finds reading them one by one, and the build asking for
// them then reads nothing more; a read ahead given up before it starts leaves the files to be read when asked.
TEST_F(CompositionMediaFilesTest, FilesReadAheadAnswerAsFilesReadOneByOne) {
  QList<QString> paths;
  for (int i = 0; i < 12; ++i) {
    const QString path = dir.path(QStringLiteral("shot-%1.mov").arg(i));
    ASSERT_EQ(writeClip(path, 6 + i), QString());
    paths.append(path);
  }
  QImage picture(16, 9, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(dir.path(QStringLiteral("picture.png"))));
  paths.append(dir.path(QStringLiteral("picture.png")));
  paths.append(dir.write(QStringLiteral("noise.mov"), QByteArray(4096, 'x')));
  paths.append(dir.path(QStringLiteral("missing.mov")));
  // Named twice, as two assets of one file are.
  paths.append(paths.first());

  const auto seenBy = [](CompositionMediaFiles& files, const QString& path) {
    return Seen{files.movieVideoTracks(path).size(), files.durationSeconds(path), files.isPicture(path),
                files.canReadImage(path)};
  };
  std::vector<Seen> oneByOne;
  {
    CompositionMediaFiles files;
    for (const QString& path : paths) oneByOne.push_back(seenBy(files, path));
  }
  EXPECT_EQ(oneByOne[3].videoTracks, 1);
  EXPECT_NEAR(*oneByOne[3].duration, 0.75, 0.1);

  const std::atomic<bool> cancelled{true};
  for (const bool giveUp : {false, true}) {
    SCOPED_TRACE(giveUp);
    CompositionMediaFiles::forgetRemembered();
    CompositionMediaFiles files;
    const std::int64_t before = CompositionMediaFiles::filesRead();
    files.readAhead(paths, giveUp ? &cancelled : nullptr);
    const std::int64_t ahead = CompositionMediaFiles::filesRead();
    EXPECT_EQ(ahead == before, giveUp);
    // What the build asks of a movie is read ahead: asking reads nothing more.
    for (qsizetype i = 0; i < 12; ++i) {
      EXPECT_EQ(files.movieVideoTracks(paths[i]).size(), 1);
      EXPECT_EQ(files.durationSeconds(paths[i]), oneByOne[size_t(i)].duration);
    }
    if (!giveUp) {
      EXPECT_EQ(CompositionMediaFiles::filesRead(), ahead);
    }
    for (qsizetype i = 0; i < paths.size(); ++i) EXPECT_EQ(seenBy(files, paths[i]), oneByOne[size_t(i)]) << i;
  }
}

}  // namespace
}  // namespace vorn
