// What the agent's looks at the project cost the application: every render_frame gives back what it took, and a
// look at a picture card leaves the window and the endpoint's other calls answering while the picture is decoded.

#include "AgentApplicationFixture.h"
#include "editor/EditorState.h"
#include "PinnedMachine.h"
#include "media/HardwareProfile.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "render/frame/StillPictureCache.h"
#include "support/FfmpegOpens.h"
#include "support/FileChange.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace vorn {
namespace {

// What the process has resident now, in bytes; -1 when it cannot be told.
std::int64_t residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return -1;
  bool read = false;
  const qint64 pages = fields[1].toLongLong(&read);
  return read ? pages * ::sysconf(_SC_PAGESIZE) : -1;
}

double mebibytes(std::int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

class AgentPicturesApplication : public AgentProjectApplication {
 protected:
  ~AgentPicturesApplication() override {
    unpinMachine();
    app.reset();
  }

  Project projectNamed(const QString& name, QSize resolution) {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = name;
    project.shortID = QStringLiteral("AP-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    project.resolution = {resolution.width(), resolution.height()};
    project.timeline.settings.resolution = {resolution.width(), resolution.height()};
    project.timeline.settings.frameRate = FrameRate::fps24;
    return project;
  }

  Asset pictureAsset(Project& project, const QString& path, QSize size) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::image;
    asset.name = QFileInfo(path).completeBaseName();
    asset.url = QUrl::fromLocalFile(path);
    asset.createdAt = project.createdAt;
    asset.fileSize = QFileInfo(path).size();
    asset.width = size.width();
    asset.height = size.height();
    project.assets.append(asset);
    return asset;
  }

  // The picture at `path` as an asset of `project` and an image card of it on the canvas; the card.
  CanvasCard cameraCard(Project& project, const QString& path, const QSize& size) {
    const Asset asset = pictureAsset(project, path, size);
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = asset.id;
    card.kind = CardKind::image;
    card.label = QStringLiteral("Camera");
    card.worldPosition = {400, 300};
    card.worldSize = {600, 400};
    project.canvas.cards.append(card);
    return card;
  }

  // Memory pressure empties the caches and a machine's heat shrinks their budgets: both read as a machine at ease
  // while the case runs, and as they were afterwards.
  void pinMachine() { pinned.pin(app->appState()->hardwareProfile()); }
  void unpinMachine() { pinned.unpin(); }
  test::PinnedMachine pinned;
};

// The projects an agent checks frame by frame: small PNG stills, movies, and a photo timeline of camera-size photos.
enum class FramedMedia { smallStills, movies, photos };

struct FramedProject {
  FramedMedia media;
  const char* name;
};

class AgentRenderFrameMemory : public AgentPicturesApplication,
                               public ::testing::WithParamInterface<FramedProject> {
 protected:
  // Three clips of a second each on a 1080p timeline, of the case's media.
  EditorState* openFramedProject() {
    Project project = projectNamed(QStringLiteral("Frame by Frame"), {1920, 1080});
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.name = QStringLiteral("VIDEO 1");
    QDir().mkpath(home.path("media"));
    for (int p = 0; p < 3; ++p) {
      const QColor colour = QColor(60 * p + 40, 120, 200 - 50 * p);
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.startTime = p;
      clip.duration = 1.0;
      if (GetParam().media == FramedMedia::movies) {
        const QString path = home.path(QStringLiteral("media/shot-%1.mp4").arg(p));
        test::TestClipRecipe recipe;
        recipe.size = QSize(320, 180);
        recipe.framesPerSecond = 24;
        recipe.frameCount = 24;
        EXPECT_EQ(test::writeTestClip(path, recipe), QString());
        Asset asset;
        asset.id = QUuid::createUuid();
        asset.type = Asset::AssetType::video;
        asset.name = QFileInfo(path).completeBaseName();
        asset.url = QUrl::fromLocalFile(path);
        asset.duration = 1.0;
        asset.createdAt = project.createdAt;
        project.assets.append(asset);
        clip.assetID = asset.id;
        clip.mediaKind = CardKind::video;
        clip.sourceDuration = 1.0;
        clip.name = asset.name;
      } else {
        const bool photo = GetParam().media == FramedMedia::photos;
        const QString path = home.path(QStringLiteral("media/still-%1.%2").arg(p).arg(photo ? "jpg" : "png"));
        QImage still(photo ? QSize(4000, 3000) : QSize(64, 36), QImage::Format_RGB32);
        still.fill(colour);
        EXPECT_TRUE(still.save(path, photo ? "jpeg" : "png"));
        const Asset asset = pictureAsset(project, path, still.size());
        clip.assetID = asset.id;
        clip.mediaKind = CardKind::image;
        clip.name = asset.name;
      }
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
    return launchOn(project);
  }
};

// An agent that checks its work frame by frame asks for the same frame of a 1080p project again and again. Each call
// writes a fresh PNG and reads it back for the picture it answers with; what the read-back decoded is nobody's once
// the answer is sent, and the next call removes the file. The memory the calls hold levels off after the first few
// rather than growing by a frame's pixels with every call, whatever the clips are.
TEST_P(AgentRenderFrameMemory, RenderFrameAgainAndAgainHoldsNoMoreMemoryThanTheFirstCalls) {
  ASSERT_NE(openFramedProject(), nullptr);
  pinMachine();

  const auto renderFrame = [&] {
    const QJsonObject result = call("render_frame", {{"time", 1.0}, {"max_dimension", 480}});
    EXPECT_EQ(result.value("inlineImage").toObject().value("width").toInt(), 480);
  };
  // The first calls set up what every render reuses (the render's pools, the pictures of the clips).
  constexpr int kFirstCalls = 6;
  constexpr int kLaterCalls = 40;
  for (int i = 0; i < kFirstCalls; ++i) renderFrame();
  const std::int64_t decodedAfterFirst = PictureDecodeCache::shared().currentBytes();
  const std::int64_t residentAfterFirst = residentBytes();
  for (int i = 0; i < kLaterCalls; ++i) renderFrame();
  const std::int64_t decodedAfterLater = PictureDecodeCache::shared().currentBytes();
  const std::int64_t residentAfterLater = residentBytes();
  std::printf("%s, render_frame x%d then x%d: decoded pictures held %.1f -> %.1f MiB, resident %.1f -> %.1f MiB\n",
              GetParam().name, kFirstCalls, kLaterCalls, mebibytes(decodedAfterFirst), mebibytes(decodedAfterLater),
              mebibytes(residentAfterFirst), mebibytes(residentAfterLater));

  // One 1080p frame is about 8 MiB: forty calls that each kept theirs would hold 320 MiB more.
  const std::int64_t frameBytes = std::int64_t(1920) * 1080 * 4;
  EXPECT_LE(decodedAfterLater - decodedAfterFirst, frameBytes) << "the decoded pictures grew with the calls";
  if (residentAfterFirst > 0 && residentAfterLater > 0) {
    EXPECT_LT(residentAfterLater - residentAfterFirst, 10 * frameBytes) << "the process grew with the calls";
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, AgentRenderFrameMemory,
                         ::testing::Values(FramedProject{FramedMedia::smallStills, "SmallStills"},
                                           FramedProject{FramedMedia::movies, "Movies"},
                                           FramedProject{FramedMedia::photos, "Photos"}),
                         [](const ::testing::TestParamInfo<FramedProject>& info) { return info.param.name; });

// A camera's raw photo on the canvas, looked at by the agent before anything else developed it: the develop takes
// seconds, and meanwhile the window and the endpoint's other calls go on. An observe sent on a second connection
// while the picture is developed is answered before the look is; the look then shows the picture. The develop ran
// inside the call on the main thread, and the observe waited for all of it.
TEST_F(AgentPicturesApplication, LookingAtARawPhotoCardLeavesTheOtherCallsAnsweringWhileItIsDeveloped) {
  // 24 megapixels, as a camera's: red on the left, blue on the right.
  const QSize sensor(6000, 4000);
  QString path;
  {
    QImage scene(sensor, QImage::Format_RGB32);
    scene.fill(qRgb(200, 40, 30));
    for (int y = 0; y < sensor.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(scene.scanLine(y));
      std::fill(line + sensor.width() / 2, line + sensor.width(), qRgb(30, 60, 210));
    }
    path = home.write(QStringLiteral("media/CAMERA.DNG"), test::testDng(scene));
  }
  Project project = projectNamed(QStringLiteral("Raw Photo"), {1920, 1080});
  const CanvasCard card = cameraCard(project, path, sensor);
  ASSERT_NE(launchOn(project), nullptr);
  pinMachine();

  // The longest the main thread went without running its events while the card was looked at.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticks;
  ticks.setInterval(5);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
  });

  const auto develops = [&] {
    const PictureDecodeCache::Counters counters = PictureDecodeCache::shared().countersOf(path);
    return counters.fullDecodes + counters.shared;
  };
  const std::int64_t developsBefore = develops();
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  ticks.start();
  const std::unique_ptr<QTcpSocket> look =
      send("tools/call", {{"name", "canvas_render_card"},
                          {"arguments", QJsonObject{{"id", card.id.toString(QUuid::WithoutBraces)},
                                                    {"max_dimension", 300}}}});
  QByteArray lookReceived;
  const auto lookAnswer = [&]() -> std::optional<QByteArray> {
    lookReceived += look->readAll();
    return test::httpAnswerBody(lookReceived);
  };
  // Once the develop for the look is under way, wherever it runs; the bound only stops a call that never comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return develops() > developsBefore || lookAnswer().has_value(); }, 120000));
  const qint64 observeSent = clock.elapsed();
  const std::unique_ptr<QTcpSocket> observe =
      send("tools/call", {{"name", "observe"}, {"arguments", QJsonObject{}}});
  QByteArray observeReceived;
  std::optional<QByteArray> observed;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        observeReceived += observe->readAll();
        observed = test::httpAnswerBody(observeReceived);
        return observed.has_value();
      },
      120000));
  const qint64 observeAnswered = clock.elapsed();
  const bool lookAnsweredFirst = lookAnswer().has_value();
  std::optional<QByteArray> looked;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (looked = lookAnswer()).has_value(); }, 120000));
  const qint64 lookAnswered = clock.elapsed();
  ticks.stop();
  std::printf("canvas_render_card on a %dx%d raw photo answered after %.3f s; an observe sent %.3f s in answered "
              "%.3f s later; the main thread's longest wait between events %.3f s\n",
              sensor.width(), sensor.height(), lookAnswered / 1000.0, observeSent / 1000.0,
              (observeAnswered - observeSent) / 1000.0, longestGap / 1000.0);

  EXPECT_FALSE(lookAnsweredFirst) << "the observe waited for the picture's develop";
  EXPECT_EQ(QJsonDocument::fromJson(*observed).object().value("result").toObject().value("structuredContent")
                .toObject()
                .value("projectName")
                .toString(),
            project.name);
  const QJsonObject result = QJsonDocument::fromJson(*looked).object().value("result").toObject();
  ASSERT_FALSE(result.value("isError").toBool()) << QJsonDocument(result).toJson().toStdString();
  const QJsonObject inlineImage = result.value("structuredContent").toObject().value("inlineImage").toObject();
  EXPECT_EQ(inlineImage.value("width").toInt(), 300);
  EXPECT_EQ(inlineImage.value("height").toInt(), 200);
  const QImage shown = QImage::fromData(
      QByteArray::fromBase64(result.value("content").toArray().at(1).toObject().value("data").toString().toLatin1()),
      "JPEG");
  ASSERT_EQ(shown.size(), QSize(300, 200));
  const QColor left = shown.pixelColor(60, 100);
  const QColor right = shown.pixelColor(240, 100);
  EXPECT_GT(left.red(), left.blue() + 80) << "the left half is not the photo's red";
  EXPECT_GT(right.blue(), right.red() + 80) << "the right half is not the photo's blue";
}

// The application quit while the agent looks at a camera's raw photo on the canvas, its develop under way: the end
// of the work does not wait the develop out, which stops as the work ends, and no half-developed picture is kept
// for the file. The end of the work waited for the whole develop, seconds for a camera's sensor, and kept it.
TEST_F(AgentPicturesApplication, QuittingWhileARawPhotoCardIsLookedAtStopsItsDevelop) {
  const QSize sensor(6000, 4000);
  QString path;
  {
    QImage scene(sensor, QImage::Format_RGB32);
    scene.fill(qRgb(200, 40, 30));
    path = home.write(QStringLiteral("media/QUIT.DNG"), test::testDng(scene));
  }
  Project project = projectNamed(QStringLiteral("Raw Photo At The End"), {1920, 1080});
  const CanvasCard card = cameraCard(project, path, sensor);
  ASSERT_NE(launchOn(project), nullptr);
  pinMachine();

  PictureDecodeCache& cache = PictureDecodeCache::shared();
  const std::int64_t developsBefore = cache.countersOf(path).fullDecodes;
  const std::unique_ptr<QTcpSocket> look =
      send("tools/call", {{"name", "canvas_render_card"},
                          {"arguments", QJsonObject{{"id", card.id.toString(QUuid::WithoutBraces)},
                                                    {"max_dimension", 300}}}});
  QByteArray lookReceived;
  const auto lookAnswered = [&] {
    lookReceived += look->readAll();
    return test::httpAnswerBody(lookReceived).has_value();
  };
  // The bound only stops a develop that never begins.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.countersOf(path).fullDecodes > developsBefore || lookAnswered(); },
                              120000));
  ASSERT_FALSE(lookAnswered()) << "the look was answered before the application could quit during its develop";

  unpinMachine();
  QElapsedTimer quitting;
  quitting.start();
  app.reset();
  std::printf("the application went %.3f s after its quit, a %dx%d raw photo developing\n",
              quitting.elapsed() / 1000.0, sensor.width(), sensor.height());

  // Asked now, the file's develop is not held: it would be made again.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::optional<PictureDecodeCache::Key> key =
      PictureDecodeCache::Key::ofOpenFile(file.handle(), PictureDecodeCache::Develop::full);
  ASSERT_TRUE(key.has_value());
  bool developedAgain = false;
  cache.decoded(*key, [&] {
    developedAgain = true;
    return QImage();
  });
  EXPECT_TRUE(developedAgain) << "the develop ran to its end as the application went, and was kept";
}

// A camera's raw photo on the timeline whose file changes under it as a photo editor's saves change it (touched,
// another file renamed over it, written anew in place), looked at with render_frame after each change: each change is
// developed anew and shown, and what the process holds of the photo stays one develop of the file as it is now, in the
// shared decodes and in the timeline's pictures alike. Every earlier develop stayed, a camera photo's hundreds of
// megabytes for each change.
TEST_F(AgentPicturesApplication, APhotoWhoseFileChangesHoldsOnlyTheDevelopOfItsFileAsItIsNow) {
  const QSize sensor(1200, 800);
  const auto sceneOf = [&](int version) {
    QImage scene(sensor, QImage::Format_RGB32);
    scene.fill(version % 2 ? qRgb(30, 60, 210) : qRgb(200, 40, 30));
    return scene;
  };
  const QString path = home.write(QStringLiteral("media/CHANGING.DNG"), test::testDng(sceneOf(0)));
  Project project = projectNamed(QStringLiteral("Changing Photo"), {640, 360});
  Track track;
  track.id = QUuid::createUuid();
  track.type = Track::TrackType::video;
  track.name = QStringLiteral("VIDEO 1");
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = pictureAsset(project, path, sensor).id;
  clip.mediaKind = CardKind::image;
  clip.name = QStringLiteral("CHANGING");
  clip.duration = 1.0;
  track.clips.append(clip);
  project.timeline.tracks.append(track);
  ASSERT_NE(launchOn(project), nullptr);
  pinMachine();

  // The frame's middle, red for an even version of the photo and blue for an odd one.
  const auto shownIsBlue = [&]() -> std::optional<bool> {
    const QJsonObject result = call("render_frame", {{"time", 0.5}});
    const QImage written(result.value("path").toString());
    if (written.isNull()) return std::nullopt;
    const QColor middle = written.pixelColor(written.width() / 2, written.height() / 2);
    return middle.blue() > middle.red();
  };
  const auto develops = [&] { return PictureDecodeCache::shared().countersOf(path).fullDecodes; };
  ASSERT_EQ(shownIsBlue(), false);
  const std::int64_t decodedFirst = PictureDecodeCache::shared().currentBytes();
  const std::int64_t stillsFirst = StillPictureCache::shared().currentBytes();
  ASSERT_GT(stillsFirst, 0);
  const std::int64_t oneDevelop = PictureReader::decodedBytes(sensor, QImage::Format_RGBX64);
  ASSERT_GE(decodedFirst, oneDevelop);
  int version = 0;
  for (const auto& c : test::kEachFileChangeInTurn) {
    SCOPED_TRACE(c.name);
    if (c.change != test::FileChange::touched) ++version;
    ASSERT_EQ(test::changeFile(path, c.change, test::testDng(sceneOf(version)), 10), QString());
    const std::int64_t developsBefore = develops();
    EXPECT_EQ(shownIsBlue(), version % 2 == 1);
    EXPECT_EQ(develops(), developsBefore + 1);
    const std::int64_t decoded = PictureDecodeCache::shared().currentBytes();
    const std::int64_t stills = StillPictureCache::shared().currentBytes();
    std::printf("%s: decoded pictures held %.1f MiB (first %.1f), timeline pictures %.1f MiB (first %.1f)\n", c.name,
                mebibytes(decoded), mebibytes(decodedFirst), mebibytes(stills), mebibytes(stillsFirst));
    EXPECT_LT(decoded - decodedFirst, oneDevelop) << "an earlier develop of the photo is still held";
    // The monitor's own picture of the photo may come meanwhile; one more of render_frame's would be an earlier one.
    EXPECT_LT(stills - stillsFirst, stillsFirst) << "an earlier picture of the photo is still held";
  }
}

// A phone's HEIC photo and a camera's raw photo imported through the agent and placed on the timeline, looked at with
// render_frame, exported, and looked at again once both files changed: the picture reader reads each, and no path
// hands either to FFmpeg. The composition opened every picture with FFmpeg before asking the picture reader: the HEIC,
// which FFmpeg cannot open, was logged as an unreadable media file three times a round, and a camera's raw file cost
// a probe of a fifth of a second and a couple of hundred megabytes.
TEST_F(AgentPicturesApplication, PhotosOnTheTimelineAreNeverOpenedByFfmpeg) {
  QDir().mkpath(home.path("media"));
  const QImage scene = test::testPictureReference(QSize(640, 360), false);
  const QString heic = home.path(QStringLiteral("media/PHONE.HEIC"));
  ASSERT_EQ(test::writeTestPicture(heic, scene, test::TestPictureFormat::heic8), QString());
  const QString dng = home.write(QStringLiteral("media/CAMERA.DNG"), test::testDng(scene));
  ASSERT_NE(launchOn(projectNamed(QStringLiteral("Photos Not Movies"), {640, 360})), nullptr);
  pinMachine();

  const test::FfmpegOpens opens;
  const auto openedPictures = [&] {
    return opens.endingWith(QStringLiteral(".heic")) + opens.endingWith(QStringLiteral(".dng"));
  };
  // A second each, end to end.
  double at = 0;
  for (const QString& path : {heic, dng}) {
    const QString itemID = call("library_import_file", {{"path", path}}).value("id").toString();
    ASSERT_FALSE(itemID.isEmpty());
    const QString clipID = call("library_add_to_timeline", {{"itemID", itemID}, {"atTime", at}}).value("id").toString();
    ASSERT_FALSE(clipID.isEmpty());
    call("timeline_trim_clip", {{"clipID", clipID}, {"edge", "end"}, {"time", at + 1}});
    at += 1;
  }
  EXPECT_EQ(openedPictures(), 0) << "importing and placing the photos opened them with FFmpeg";

  const auto lookAtBoth = [&] {
    for (const double time : {0.5, 1.5}) {
      const QJsonObject result = call("render_frame", {{"time", time}});
      const QImage written(result.value("path").toString());
      ASSERT_FALSE(written.isNull());
      EXPECT_GE(test::picturePSNR(written.scaled(scene.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_RGB32),
                                  scene.convertToFormat(QImage::Format_RGB32)),
                20.0)
          << time;
    }
  };
  ASSERT_NO_FATAL_FAILURE(lookAtBoth());
  EXPECT_EQ(openedPictures(), 0) << "render_frame opened the photos with FFmpeg";

  const QString out = home.path("photos.mp4");
  EXPECT_EQ(call("export_start", {{"path", out}}).value("state").toString(), QStringLiteral("preparing"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString state = call("export_status").value("state").toString();
        return state != QStringLiteral("preparing") && state != QStringLiteral("exporting");
      },
      300000));
  EXPECT_EQ(call("export_status").value("state").toString(), QStringLiteral("finished"));
  EXPECT_EQ(openedPictures(), 0) << "the export opened the photos with FFmpeg";

  // The files the project's assets name, changed: every build reads them afresh.
  for (const Asset& asset : editor()->fullProject().assets) {
    if (asset.url && asset.url->isLocalFile()) {
      ASSERT_EQ(test::changeFile(asset.url->toLocalFile(), test::FileChange::touched, {}, 30), QString());
    }
  }
  ASSERT_NO_FATAL_FAILURE(lookAtBoth());
  EXPECT_EQ(openedPictures(), 0) << "render_frame opened the changed photos with FFmpeg";
}

}  // namespace
}  // namespace vorn
