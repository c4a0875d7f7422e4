#include "ExportTestSupport.h"
#include "TimelineFixtures.h"
#include "ToneFile.h"
#include "mediasupport/DamagedMedia.h"
#include "mediasupport/HdrReference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "platform/image/SourceImageNode.h"
#include "platform/media/VideoFrameReader.h"
#include "render/export/CompositionFrameSource.h"
#include "render/export/ExportError.h"
#include "render/export/ExportFrameSource.h"
#include "render/export/TimelineExport.h"
#include "render/export/VideoCompositionReader.h"
#include "render/frame/StillPictureCache.h"
#include "render/preview/CompositionMediaFiles.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <variant>
#include <vector>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;

// What a frame shows: its pixels, made now for one that came as its decoded picture alone.
QImage shownPixels(const ExportFrameSource::Frame& frame) {
  return frame.image.isNull() && frame.pixels ? frame.pixels() : frame.image;
}

// The pixels of a decoded source picture, made now where they are made when first read.
QImage pixelsOf(const Image& picture) {
  const auto* source = dynamic_cast<const SourceImageNode*>(picture.node().get());
  return source ? source->image() : QImage();
}

// A red clip dissolving into a green one, exported through the composition build and the compositor.
class TimelineExportTest : public ::testing::Test {
 protected:
  QString solidMovie(const QString& name, QColor colour, double seconds) {
    const QString path = m_dir.path(name);
    test::TestClipRecipe desc;
    desc.size = {64, 36};
    desc.frameCount = int(seconds * 12);
    desc.pixel = [colour](int, int, int) { return colour; };
    EXPECT_TRUE(test::writeTestClip(path, desc).isEmpty());
    return path;
  }

  Timeline redToGreen() {
    m_paths.insert(fixedId(1001), solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 3));
    m_paths.insert(fixedId(1002), solidMovie(QStringLiteral("green.mp4"), QColor(0, 255, 0), 2));
    Track track =
        makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {makeTransition(10, 1, 2, 1)});
    Timeline timeline = makeTimeline({track});
    timeline.settings.resolution = {64, 36};
    return timeline;
  }

  // A one-second tone file, one frequency per channel.
  void addTone(int assetID, std::vector<double> frequencies) {
    const QString path = m_dir.path(QStringLiteral("tone%1.wav").arg(assetID));
    test::ToneSpec desc;
    desc.amplitude = kToneAmplitude;
    desc.seconds = 1;
    desc.sampleRate = 48000;
    desc.channels = static_cast<int>(frequencies.size());
    desc.channelFrequencies = std::move(frequencies);
    const QString failure = test::writeToneFile(path, desc);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    m_paths.insert(fixedId(assetID), path);
  }

  static constexpr double kToneAmplitude = 0.25;

  PreviewEngine::AssetURLResolver resolver() const {
    return [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    };
  }

  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
};

TEST_F(TimelineExportTest, MovieAndStillAreDrawnByTheCompositor) {
  const Timeline timeline = redToGreen();
  ExportOptions options;
  // The export's own size, not the timeline's, decides the frame; a native size keeps it tiny.
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);
  TimelineExport movie(timeline, options, resolver());
  ExportEngine::run(movie.request(m_dir.path("cut.mp4")));
  const test::ProbedFile file = test::probeFile(m_dir.path("cut.mp4"));
  ASSERT_EQ(file.video.size(), 1u);
  EXPECT_EQ(file.video[0].packets, 120);

  // The output may not replace one of the clips it reads.
  EXPECT_THROW(ExportEngine::run(movie.request(m_paths.value(fixedId(1001)))), ExportError);

  options.outputType = ExportOutputType::image;
  options.playheadTime = 60;
  TimelineExport still(timeline, options, resolver());
  ExportEngine::run(still.request(m_dir.path("last.png")));
  const QImage image(m_dir.path("last.png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(64, 36));
  const QColor last = image.pixelColor(32, 18);
  EXPECT_GT(last.green(), 200) << "the last frame, not black";
  EXPECT_LT(last.red(), 40);
}

// Counts the opens of files, each by its path, as the kernel reports them (every open by any reader, the
// decoding library's included); the events of an open are queued before the open returns. Closes are watched
// too: the kernel merges an event into an identical one just before it, so back-to-back opens and closes of
// one file would otherwise count as one.
class FileOpenCounter {
 public:
  explicit FileOpenCounter(const QStringList& paths) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(m_fd, 0);
    for (const QString& path : paths)
      m_paths[inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE)] = path;
  }
  ~FileOpenCounter() { ::close(m_fd); }
  // The opens since the last call, by path.
  std::map<QString, int> opens() {
    std::map<QString, int> counted;
    for (const auto& [watch, path] : m_paths) counted[path] = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++counted[m_paths.at(event->wd)];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return counted;
  }

 private:
  int m_fd;
  std::map<int, QString> m_paths;
};

// Preparing an export reads each source as the composition build does (its container once, its first bytes once)
// and its check for media that cannot be read opens nothing more; the export then opens each movie once, for its
// decoder (a dissolve whose clips run on past it holds no endpoint frame, which would be another reader). A still is
// still checked by the picture readers, and a damaged source is still found (see
// AClipWhoseFileCannotBeReadIsMissingMediaAndKeepsItsPlace).
TEST_F(TimelineExportTest, PreparingAnExportReadsEachSourceOnceForTheBuildAndTheExportOnceForItsDecoder) {
  // The files are made just now; the builds judge them by a clock long after, so what was read of them is kept.
  struct LaterClock {
    LaterClock() {
      CompositionMediaFiles::forgetRemembered();
      CompositionMediaFiles::setClock([] { return std::int64_t(4102444800) * 1000000000; });
    }
    ~LaterClock() {
      CompositionMediaFiles::setClock(nullptr);
      CompositionMediaFiles::forgetRemembered();
    }
  } laterClock;
  // Both movies run past the dissolve on either side, so it draws from their own frames, not a held one.
  m_paths.insert(fixedId(1001), solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 3));
  m_paths.insert(fixedId(1002), solidMovie(QStringLiteral("green.mp4"), QColor(0, 255, 0), 3));
  Clip incoming = makeClip(2, 2, 2);
  incoming.sourceStartTime = 1;
  Timeline timeline = makeTimeline(
      {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), incoming}, {makeTransition(10, 1, 2, 1)})});
  timeline.settings.resolution = {64, 36};
  const QString stillPath = m_dir.path(QStringLiteral("blue.png"));
  QImage blue(64, 36, QImage::Format_RGB32);
  blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(blue.save(stillPath));
  m_paths.insert(fixedId(1003), stillPath);
  timeline.tracks[0].clips.append(makeClip(3, 4, 1, ClipKind::media, CardKind::image));
  const QString red = m_paths.value(fixedId(1001));
  const QString green = m_paths.value(fixedId(1002));
  FileOpenCounter counter({red, green, stillPath});
  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);

  TimelineExport movie(timeline, options, resolver());
  const ExportRequest request = movie.request(m_dir.path("counted.mp4"));
  EXPECT_TRUE(request.missingMedia.empty());
  EXPECT_EQ(request.duration, 5.0);
  std::map<QString, int> opens = counter.opens();
  EXPECT_LE(opens[red], 2) << "the red movie's container and first bytes";
  EXPECT_LE(opens[green], 2) << "the green movie's container and first bytes";
  EXPECT_GE(opens[stillPath], 1) << "the still is read as a picture";

  // Files unchanged since: a second export's preparation reads none of the movies again.
  TimelineExport again(timeline, options, resolver());
  EXPECT_TRUE(again.request(m_dir.path("again.mp4")).missingMedia.empty());
  opens = counter.opens();
  EXPECT_EQ(opens[red], 0);
  EXPECT_EQ(opens[green], 0);

  ExportEngine::run(request);
  opens = counter.opens();
  EXPECT_EQ(opens[red], 1) << "one decoder for the red movie";
  EXPECT_EQ(opens[green], 1) << "one decoder for the green movie";
  const test::ProbedFile file = test::probeFile(m_dir.path("counted.mp4"));
  ASSERT_EQ(file.video.size(), 1u);
  EXPECT_EQ(file.video[0].packets, 150);
}

// The source without the list of times: each drawing thread decodes the sources for itself.
class UnplannedFrames : public ExportFrameSource {
 public:
  explicit UnplannedFrames(ExportFrameSource& frames) : m_frames(frames) {}
  Frame frame(double seconds) override { return m_frames.frame(seconds); }
  int concurrency() const override { return m_frames.concurrency(); }

 private:
  ExportFrameSource& m_frames;
};

// The threads that draw alternate frames share one decode of the sources; each frame still gets the
// pictures of its own time, at the project's rate and where a changed rate shows a picture twice.
TEST_F(TimelineExportTest, ThreadsSharingOneDecodeMakeTheSameMovieAsThreadsDecodingForThemselves) {
  // Every source frame has a colour of its own, so a picture from the wrong time shows.
  test::TestClipRecipe desc;
  desc.size = {64, 36};
  desc.framesPerSecond = 30;
  desc.frameCount = 90;
  desc.keyframeInterval = 10;
  m_paths.insert(fixedId(1001), m_dir.path("first.mp4"));
  m_paths.insert(fixedId(1002), m_dir.path("second.mp4"));
  ASSERT_TRUE(test::writeTestClip(m_paths.value(fixedId(1001)), desc).isEmpty());
  ASSERT_TRUE(test::writeTestClip(m_paths.value(fixedId(1002)), desc).isEmpty());
  Track track =
      makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {makeTransition(10, 1, 2, 1)});
  track.clips[1].sourceStartTime = 0.5;
  Timeline timeline = makeTimeline({track});
  timeline.settings.resolution = {64, 36};

  for (const ExportFrameRate rate : {ExportFrameRate::matchProject, ExportFrameRate::fps60}) {
    SCOPED_TRACE(rate == ExportFrameRate::matchProject ? "the project's rate" : "twice the project's rate");
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    options.frameRate = rate;
    TimelineExport shared(timeline, options, resolver());
    ExportEngine::run(shared.request(m_dir.path("shared.mp4")));
    TimelineExport separate(timeline, options, resolver());
    ExportRequest request = separate.request(m_dir.path("separate.mp4"));
    UnplannedFrames unplanned(*request.frames);
    request.frames = &unplanned;
    ExportEngine::run(request);

    const std::vector<QImage> expected = test::decodedFrames(m_dir.path("separate.mp4"));
    const std::vector<QImage> frames = test::decodedFrames(m_dir.path("shared.mp4"));
    ASSERT_GE(expected.size(), rate == ExportFrameRate::matchProject ? 120u : 240u);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k) ASSERT_EQ(frames[k], expected[k]) << "frame " << k;
  }
}

// A reader that decodes a dissolve's two files side by side hands the compositor the same pictures, with the same
// decoder's pictures, as one decoding them one after the other, frame by frame through the dissolve; where both
// sides are cut from one file, or a track below shows the first file again, that file's one decoder is asked in order
// either way, beside the other file's.
TEST_F(TimelineExportTest, DecodingTheSourcesOfAFrameAtOnceGivesThePicturesOfDecodingThemInTurn) {
  test::TestClipRecipe desc;
  desc.size = {64, 36};
  desc.framesPerSecond = 30;
  desc.frameCount = 90;
  desc.keyframeInterval = 10;
  // Every frame of either file has a colour of its own, so a picture from the wrong time or file shows.
  const QString first = m_dir.path("first.mp4");
  const QString second = m_dir.path("second.mp4");
  desc.pixel = [](int index, int, int) { return QColor((index * 7) % 256, (index * 13) % 256, 60); };
  ASSERT_TRUE(test::writeTestClip(first, desc).isEmpty());
  desc.pixel = [](int index, int, int) { return QColor(220, (index * 5) % 256, (index * 11) % 256); };
  ASSERT_TRUE(test::writeTestClip(second, desc).isEmpty());
  Track track =
      makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {makeTransition(10, 1, 2, 1)});
  track.clips[1].sourceStartTime = 0.5;
  Track below = makeTrack(2, Track::TrackType::video, {makeClip(3, 0, 4)});
  below.clips[0].assetID = fixedId(1001);
  below.clips[0].sourceStartTime = 0.25;
  enum class Files { twoFiles, oneFile, twoFilesAndTheFirstBelow };
  for (const Files files : {Files::twoFiles, Files::oneFile, Files::twoFilesAndTheFirstBelow}) {
    SCOPED_TRACE(files == Files::oneFile    ? "both clips from one file"
                 : files == Files::twoFiles ? "a file for each clip"
                                            : "a file for each clip, the first again on a track below");
    const bool oneFile = files == Files::oneFile;
    Timeline timeline = files == Files::twoFilesAndTheFirstBelow ? makeTimeline({track, below}) : makeTimeline({track});
    timeline.settings.resolution = {64, 36};
    m_paths.insert(fixedId(1001), first);
    m_paths.insert(fixedId(1002), oneFile ? first : second);
    auto built = PreviewEngine::buildComposition(timeline, resolver());
    ASSERT_TRUE(std::holds_alternative<CompositionResult>(built));
    const CompositionResult& result = std::get<CompositionResult>(built);
    VideoCompositionReader inTurn(result, true);
    VideoCompositionReader atOnce(result, true);
    atOnce.setDecodesSourcesAtOnce(true);
    int twoPictureFrames = 0;
    for (int k = 0; k < 120; ++k) {
      SCOPED_TRACE(k);
      const MediaTime time = MediaTime::fromSeconds(k / 30.0, 60000);
      std::vector<VideoCompositionReader::DecodedPicture> expectedPictures;
      std::vector<VideoCompositionReader::DecodedPicture> pictures;
      const VideoCompositionRequest expected = inTurn.request(time, &expectedPictures);
      const VideoCompositionRequest request = atOnce.request(time, &pictures);
      ASSERT_EQ(request.sourceFrames.keys(), expected.sourceFrames.keys());
      ASSERT_EQ(pictures.size(), expectedPictures.size());
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pixelsOf(pictures[i].source), pixelsOf(expectedPictures[i].source)) << "picture " << i;
        EXPECT_EQ(pictures[i].matrix, expectedPictures[i].matrix);
      }
      if (expected.sourceFrames.size() == (files == Files::twoFilesAndTheFirstBelow ? 3u : 2u)) ++twoPictureFrames;
      EXPECT_EQ(inTurn.frame(request), inTurn.frame(expected));
    }
    EXPECT_GE(twoPictureFrames, 29) << "the dissolve draws from both sides";
  }
}

// The sources are read only a few times ahead of the threads that draw the frames, not into memory for
// the whole movie while its frames wait for the encoder; taking frames lets it read on, planning again
// starts it over, and the source stops it when it goes.
TEST_F(TimelineExportTest, TheSourcesAreReadOnlyAFewTimesAhead) {
  const Timeline timeline = redToGreen();
  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);
  auto movie = std::make_unique<TimelineExport>(timeline, options, resolver());
  const ExportRequest request = movie->request(m_dir.path("ahead.mp4"));
  auto* frames = dynamic_cast<CompositionFrameSource*>(request.frames);
  ASSERT_NE(frames, nullptr);
  const ExportEngine::FramePlan plan = ExportEngine::framePlan(request.options.normalized(), request.duration);
  ASSERT_GT(plan.sourceTimes.size(), 4 * CompositionFrameSource::kDecodeAhead);
  const auto readsNoFurther = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames->decodedAhead() == CompositionFrameSource::kDecodeAhead; },
                                test::kHangMilliseconds));
    // Once the read-ahead is idle nothing more is read until a frame is taken, so what it holds then is all it reads.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames->readingAheadIsIdle(); }, test::kHangMilliseconds));
    EXPECT_FALSE(frames->decodedAhead() > CompositionFrameSource::kDecodeAhead);
  };

  frames->plan(plan.sourceTimes);
  readsNoFurther();
  for (std::size_t k = 0; k < 2 * CompositionFrameSource::kDecodeAhead; ++k) {
    const QImage frame = shownPixels(frames->frame(plan.sourceTimes[k]));
    ASSERT_FALSE(frame.isNull()) << "frame " << k;
    EXPECT_GT(frame.pixelColor(32, 18).red(), 200) << "frame " << k;
  }
  readsNoFurther();
  frames->plan(plan.sourceTimes);
  readsNoFurther();
  EXPECT_FALSE(shownPixels(frames->frame(plan.sourceTimes[0])).isNull());
  movie.reset();
}

// A frame that shows one source picture as it was decoded comes with the decoder's own picture and the
// matrix it was converted with, so the encoder takes that instead of converting the frame back; a frame
// of the dissolve mixes two pictures and has none. Once the movie is planned, such a frame comes as the
// decoded picture alone, converted only when asked for its pixels; unplanned (as a still is drawn) it comes
// with its pixels too. The movie shows the clips' colours either way: the BT.601 clips' pictures are not
// what the BT.709 movie takes, so their pixels are made and converted.
TEST_F(TimelineExportTest, FramesShowingOneSourcePictureUnchangedCarryTheDecodedPicture) {
  for (const auto matrix : {test::TestClipRecipe::Matrix::bt709, test::TestClipRecipe::Matrix::bt601}) {
    const bool bt709 = matrix == test::TestClipRecipe::Matrix::bt709;
    SCOPED_TRACE(bt709 ? "BT.709" : "BT.601");
    const auto solid = [&](const QString& name, QColor colour, int assetID) {
      test::TestClipRecipe desc;
      desc.size = {64, 36};
      desc.frameCount = 36;
      desc.matrix = matrix;
      desc.pixel = [colour](int, int, int) { return colour; };
      const QString path = m_dir.path(name);
      ASSERT_TRUE(test::writeTestClip(path, desc).isEmpty());
      m_paths.insert(fixedId(assetID), path);
    };
    solid(QStringLiteral("red%1.mp4").arg(bt709), QColor(255, 0, 0), 1001);
    solid(QStringLiteral("green%1.mp4").arg(bt709), QColor(0, 255, 0), 1002);
    Track track =
        makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {makeTransition(10, 1, 2, 1)});
    Timeline timeline = makeTimeline({track});
    timeline.settings.resolution = {64, 36};
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);

    TimelineExport movie(timeline, options, resolver());
    const ExportRequest request = movie.request(m_dir.path("decoded.mp4"));
    ASSERT_NE(request.frames, nullptr);
    const ExportEngine::FramePlan plan = ExportEngine::framePlan(request.options.normalized(), request.duration);
    const ExportFrameSource::Frame unplanned = request.frames->frame(0.5);
    ASSERT_FALSE(unplanned.image.isNull());
    ASSERT_NE(unplanned.decoded, nullptr);
    request.frames->plan(plan.sourceTimes);
    int dissolving = 0;
    for (const double time : plan.sourceTimes) {
      const ExportFrameSource::Frame frame = request.frames->frame(time);
      // The centred one-second dissolve mixes the clips between 1.5 s and 2.5 s.
      if (time > 1.5 + 1e-6 && time < 2.5 - 1e-6) {
        ++dissolving;
        EXPECT_FALSE(frame.image.isNull()) << time;
        EXPECT_EQ(frame.decoded, nullptr) << "a dissolve frame at " << time;
        continue;
      }
      EXPECT_TRUE(frame.image.isNull()) << "converted though shown as decoded, at " << time;
      ASSERT_NE(frame.decoded, nullptr) << time;
      EXPECT_EQ(frame.decoded->width, 64);
      EXPECT_EQ(frame.decoded->height, 36);
      EXPECT_EQ(frame.decodedMatrix, bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601) << time;
      ASSERT_TRUE(frame.pixels) << time;
      const QImage pixels = frame.pixels();
      ASSERT_EQ(pixels.size(), QSize(64, 36)) << time;
      if (time == 0.5) {
        EXPECT_EQ(pixels, unplanned.image) << "the planned frame's pixels are the unplanned frame's";
      }
      EXPECT_GT(pixels.pixelColor(32, 18).value(), 200) << time;
    }
    EXPECT_EQ(dissolving, 29);

    ExportEngine::run(request);
    const std::vector<QImage> frames = test::decodedFrames(m_dir.path("decoded.mp4"));
    ASSERT_EQ(frames.size(), plan.sourceTimes.size());
    const QColor first = frames.front().pixelColor(32, 18);
    const QColor last = frames.back().pixelColor(32, 18);
    EXPECT_GT(first.red(), 230);
    EXPECT_LT(first.green(), 30);
    EXPECT_GT(last.green(), 230);
    EXPECT_LT(last.red(), 30);
  }
}

// The pictures an export draws are decoded side by side, not one after the other: each of the first two decodes, held
// as it starts until the other has started too, finds the other under way (decoded in turn, the first waited for the
// second in vain, and then alone). Every distinct picture is decoded once, each clip's picture is the one its frames
// draw, and nothing of the decodes runs on once the request is made.
TEST_F(TimelineExportTest, ThePicturesAnExportDrawsAreDecodedSideBySide) {
  const QColor colours[] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200)};
  QList<Clip> clips;
  for (int p = 0; p < 3; ++p) {
    const QString path = m_dir.path(QStringLiteral("picture-%1.png").arg(p));
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(colours[p]);
    ASSERT_EQ(test::writeTestPicture(path, picture, test::TestPictureFormat::png8), QString());
    m_paths.insert(fixedId(1001 + p), path);
    clips.push_back(makeClip(1 + p, p, 1, ClipKind::media, CardKind::image));
  }
  // The third clip shows the first picture again.
  m_paths.insert(fixedId(1004), m_paths.value(fixedId(1001)));
  clips.push_back(makeClip(4, 3, 1, ClipKind::media, CardKind::image));
  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, clips)});
  timeline.settings.resolution = {64, 36};

  struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList started;
    int foundTheOtherUnderWay = 0;
  };
  const auto meeting = std::make_shared<Meeting>();
  TimelineExport::setPictureDecodeHook([meeting](const QString& path) {
    std::unique_lock lock(meeting->mutex);
    meeting->started.append(path);
    meeting->changed.notify_all();
    if (meeting->started.size() > 2) return;
    if (meeting->changed.wait_for(lock, std::chrono::milliseconds(test::kHangMilliseconds),
                                  [&] { return meeting->started.size() >= 2; }))
      ++meeting->foundTheOtherUnderWay;
  });
  struct HookRemoval {
    ~HookRemoval() { TimelineExport::setPictureDecodeHook(nullptr); }
  } removal;

  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);
  TimelineExport job(timeline, options, resolver());
  const StillPictureCache::Counters before = StillPictureCache::shared().counters();
  const ExportRequest request = job.request(m_dir.path(QStringLiteral("pictures.mp4")));
  EXPECT_EQ(meeting->foundTheOtherUnderWay, 2);
  EXPECT_EQ(StillPictureCache::shared().counters().decodes - before.decodes, 3);
  {
    std::lock_guard lock(meeting->mutex);
    EXPECT_EQ(meeting->started.size(), 3) << meeting->started.join(QStringLiteral(", ")).toStdString();
  }
  EXPECT_TRUE(request.missingMedia.empty());
  ExportEngine::run(request);
  const QString path = m_dir.path(QStringLiteral("pictures.mp4"));
  auto reader = VideoFrameReader::open(path);
  ASSERT_TRUE(reader) << path.toStdString();
  for (int second = 0; second < 4; ++second) {
    SCOPED_TRACE(second);
    const auto frame = reader.value()->frame(RationalTime::fromSeconds(second + 0.5));
    ASSERT_TRUE(frame && !frame.value().image.isNull());
    const QColor shown = frame.value().image.pixelColor(32, 18);
    const QColor wanted = colours[second == 3 ? 0 : second];
    EXPECT_NEAR(shown.red(), wanted.red(), 12);
    EXPECT_NEAR(shown.green(), wanted.green(), 12);
    EXPECT_NEAR(shown.blue(), wanted.blue(), 12);
  }
  // No stray decode: the decodes ended with the request.
  EXPECT_EQ(StillPictureCache::shared().counters().decodes - before.decodes, 3);
  EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
}

// Side by side, an export's decodes hold to the still cache's budget by what they take while decoding (the whole
// picture), not by the little an export drawn small holds of each: with room for one large picture's decode, the
// second starts once the first is done and held. Both were decoded at once, as each was held at 64 x 36.
TEST_F(TimelineExportTest, AnExportsSideBySideDecodesHoldToTheStillCachesBudget) {
  const QSize natural(2400, 1800);
  QList<Clip> clips;
  for (int p = 0; p < 2; ++p) {
    const QString path = m_dir.path(QStringLiteral("large-%1.png").arg(p));
    QImage picture(natural, QImage::Format_RGB32);
    for (int y = 0; y < natural.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < natural.width(); ++x) row[x] = qRgb((x * 7 + y * p) % 256, (y * 13 + x) % 256, (x ^ y) % 256);
    }
    ASSERT_EQ(test::writeTestPicture(path, picture, test::TestPictureFormat::png8), QString());
    m_paths.insert(fixedId(1001 + p), path);
    clips.push_back(makeClip(1 + p, p, 1, ClipKind::media, CardKind::image));
  }
  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, clips)});
  timeline.settings.resolution = {64, 36};
  const std::int64_t wholeDecode = PictureReader::decodedBytes(natural, QImage::Format_RGB32);
  StillPictureCache& stills = StillPictureCache::shared();
  stills.removeAll();
  stills.setByteBudget([wholeDecode] { return wholeDecode * 3 / 2; });
  struct Restore {
    ~Restore() {
      TimelineExport::setPictureDecodeHook(nullptr);
      StillPictureCache::shared().setByteBudget({});
      StillPictureCache::shared().removeAll();
    }
  } restore;
  struct Starts {
    std::mutex mutex;
    int started = 0;
    // What the still cache held as each decode started.
    std::vector<std::int64_t> heldAtStart;
  };
  const auto starts = std::make_shared<Starts>();
  TimelineExport::setPictureDecodeHook([starts](const QString&) {
    std::lock_guard lock(starts->mutex);
    ++starts->started;
    starts->heldAtStart.push_back(StillPictureCache::shared().entryCount());
  });

  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);
  TimelineExport job(timeline, options, resolver());
  const ExportRequest request = job.request(m_dir.path(QStringLiteral("large.mp4")));
  EXPECT_TRUE(request.missingMedia.empty());
  std::lock_guard lock(starts->mutex);
  ASSERT_EQ(starts->heldAtStart.size(), 2u);
  EXPECT_EQ(starts->heldAtStart[0], 0);
  EXPECT_EQ(starts->heldAtStart[1], 1) << "the second decode started beside the first";
  EXPECT_EQ(stills.entryCount(), 2);
  EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
}

// A photograph held on screen is drawn once for every frame of an export that shows it: in a Display P3 export (its
// pictures in floats, taken to P3's primaries over every pixel) the frames showing one photograph are one picture, the
// same pixels as a fresh drawing of it; the next photograph is drawn anew, and so is every frame of a movie, whose
// pictures differ. Each frame was drawn, converted and packed again.
TEST_F(TimelineExportTest, APhotographHeldOnScreenIsDrawnOnceForTheFramesShowingIt) {
  QImage vivid(64, 36, QImage::Format_RGB32);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 64; ++x) vivid.setPixel(x, y, qRgb(4 * x, 7 * y, 255 - 3 * x));
  for (int p = 0; p < 2; ++p) {
    const QString path = m_dir.path(QStringLiteral("p3-%1.png").arg(p));
    ASSERT_EQ(test::writeTestPicture(path, p == 0 ? vivid : vivid.mirrored(true, false), test::TestPictureFormat::png8,
                                     1, {QColorSpace(QColorSpace::DisplayP3)}),
              QString());
    m_paths.insert(fixedId(1001 + p), path);
  }
  m_paths.insert(fixedId(1003), m_dir.path(QStringLiteral("red.mp4")));
  solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 1);
  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video,
                              {makeClip(1, 0, 1, ClipKind::media, CardKind::image),
                               makeClip(2, 1, 1, ClipKind::media, CardKind::image), makeClip(3, 2, 1)})});
  timeline.settings.resolution = {64, 36};
  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);
  options.colorSpace = ExportColorSpace::displayP3;
  const auto framesOf = [&](TimelineExport& job, const std::vector<double>& times) {
    const ExportRequest request = job.request(m_dir.path(QStringLiteral("unused.mp4")));
    std::vector<QImage> frames;
    for (const double time : times) frames.push_back(shownPixels(request.frames->frame(time)));
    return frames;
  };
  TimelineExport job(timeline, options, resolver());
  const std::vector<QImage> frames = framesOf(job, {0.1, 0.5, 0.9, 1.1, 1.5, 2.2, 2.6});
  for (const QImage& frame : frames) ASSERT_FALSE(frame.isNull());
  // The first photograph's three frames, then the second's two.
  EXPECT_EQ(frames[1].constBits(), frames[0].constBits());
  EXPECT_EQ(frames[2].constBits(), frames[0].constBits());
  EXPECT_NE(frames[3].constBits(), frames[0].constBits());
  EXPECT_EQ(frames[4].constBits(), frames[3].constBits());
  EXPECT_NE(frames[3], frames[0]);
  // The movie's frames are each its own.
  EXPECT_NE(frames[6].constBits(), frames[5].constBits());
  // What a fresh export draws of each.
  TimelineExport fresh(timeline, options, resolver());
  const std::vector<QImage> drawn = framesOf(fresh, {0.9, 1.5});
  EXPECT_EQ(frames[2], drawn[0]);
  EXPECT_EQ(frames[4], drawn[1]);
}

// The pictures a wide export alone draws (their colours kept in half floats for an SDR output) are held once while it
// runs, at eight bytes a pixel, and let go of as it ends, where they stayed in the still cache in floats beside a
// second copy of the same floats, 32 bytes a pixel (hundreds of megabytes for a slide show, which nothing else draws);
// the pictures of an sRGB export, which every other path draws too, stay held.
TEST_F(TimelineExportTest, AWideExportHoldsItsPicturesOnceAndLetsThemGoAsItEnds) {
  QImage vivid(64, 36, QImage::Format_RGB32);
  vivid.fill(qRgb(250, 20, 10));
  const QString path = m_dir.path(QStringLiteral("p3.png"));
  ASSERT_EQ(
      test::writeTestPicture(path, vivid, test::TestPictureFormat::png8, 1, {QColorSpace(QColorSpace::DisplayP3)}),
      QString());
  m_paths.insert(fixedId(1001), path);
  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, CardKind::image)})});
  timeline.settings.resolution = {64, 36};
  for (const ExportColorSpace space : {ExportColorSpace::displayP3, ExportColorSpace::sRGB}) {
    const bool wide = space == ExportColorSpace::displayP3;
    SCOPED_TRACE(wide ? "Display P3" : "sRGB");
    StillPictureCache::shared().removeAll();
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    options.colorSpace = space;
    {
      TimelineExport job(timeline, options, resolver());
      ExportEngine::run(job.request(m_dir.path(QStringLiteral("held-%1.mp4").arg(int(space)))));
      EXPECT_EQ(StillPictureCache::shared().entryCount(), 1);
      EXPECT_EQ(StillPictureCache::shared().currentBytes(), 64 * 36 * (wide ? 8 : 4));
    }
    EXPECT_EQ(StillPictureCache::shared().entryCount(), wide ? 0 : 1);
    EXPECT_EQ(StillPictureCache::shared().currentBytes(), wide ? 0 : 64 * 36 * 4);
  }
}

// The second clip's file is gone. The composition leaves it out and ends at 2 s; the movie still lasts
// the timeline's 4 s, black where the clip would be, instead of coming out 2 s long. A still at a time
// the clip would draw has nothing to show and is refused, naming the file (as the agent's frame render
// is); one outside it is drawn. With every picture gone, the movie is refused the same way, not with
// "add a video clip".
TEST_F(TimelineExportTest, MissingMediaLeavesAGapAndRefusesWhatWouldBeNothingButTheGap) {
  Timeline timeline = redToGreen();
  ASSERT_TRUE(QFile::remove(m_paths.value(fixedId(1002))));
  // Clips that would not be drawn or heard do not count: a disabled one, and one on a hidden, muted track.
  Clip disabled = test::makeClip(3, 0, 1);
  disabled.isEnabled = false;
  Track hidden = makeTrack(2, Track::TrackType::video, {test::makeClip(4, 0, 6)});
  hidden.isVisible = false;
  hidden.isMuted = true;
  timeline.tracks.first().clips.append(disabled);
  timeline.tracks.append(hidden);
  ExportOptions options;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(64, 36);

  TimelineExport movie(timeline, options, resolver());
  const ExportRequest request = movie.request(m_dir.path("cut.mp4"));
  ASSERT_EQ(request.missingMedia.size(), 1u);
  // Named as the timeline shows the clip, not by its file.
  EXPECT_EQ(request.missingMedia[0].name, QStringLiteral("clip 2"));
  EXPECT_EQ(request.missingMedia[0].start, 2.0);
  EXPECT_EQ(request.missingMedia[0].end, 4.0);
  EXPECT_EQ(request.duration, 4.0);
  ExportEngine::run(request);
  const test::ProbedFile file = test::probeFile(m_dir.path("cut.mp4"));
  ASSERT_EQ(file.video.size(), 1u);
  EXPECT_EQ(file.video[0].packets, 120);
  EXPECT_NEAR(file.duration, 4.0, 0.05);
  auto reader = VideoFrameReader::open(m_dir.path("cut.mp4")).take();
  const QImage red = reader->frame(RationalTime(30, 30)).value().image;
  EXPECT_GT(red.pixelColor(32, 18).red(), 200);
  const QImage gap = reader->frame(RationalTime(105, 30)).value().image;
  EXPECT_LT(gap.pixelColor(32, 18).red(), 40);
  EXPECT_LT(gap.pixelColor(32, 18).green(), 40);

  const QString refused = QStringLiteral(
      "Export failed: Missing media: clip 2. Locate the file or remove its "
      "clip, then export again.");
  options.outputType = ExportOutputType::image;
  for (const double time : {3.0, 0.5}) {
    SCOPED_TRACE(time);
    options.playheadTime = time;
    TimelineExport still(timeline, options, resolver());
    const QString path = m_dir.path(QStringLiteral("still%1.png").arg(time));
    try {
      ExportEngine::run(still.request(path));
      EXPECT_LT(time, 2.0) << "a still of the gap was written";
      EXPECT_GT(QImage(path).pixelColor(32, 18).red(), 200);
    } catch (const ExportError& error) {
      EXPECT_GE(time, 2.0);
      EXPECT_EQ(error.description(), refused);
      EXPECT_FALSE(QFile::exists(path));
    }
  }

  ASSERT_TRUE(QFile::remove(m_paths.value(fixedId(1001))));
  options.outputType = ExportOutputType::video;
  TimelineExport nothing(timeline, options, resolver());
  try {
    ExportEngine::run(nothing.request(m_dir.path("nothing.mp4")));
    ADD_FAILURE() << "a movie of nothing but gaps was written";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.description(), QStringLiteral("Export failed: Missing media: clip 1, clip 2. Locate the "
                                                  "files or remove their clips, then export again."));
  }
}

// A file that is there but holds nothing this build decodes is left out of the composition as a missing one
// is: the export names its clip and still lasts the whole timeline, with a gap where the clip is.
TEST_F(TimelineExportTest, AClipWhoseFileCannotBeReadIsMissingMediaAndKeepsItsPlace) {
  struct Damage {
    const char* name;
    std::function<void(QFile&)> apply;
  };
  const QList<Damage> damages{
      {"cut before its index", [](QFile& file) { ASSERT_TRUE(file.resize(file.size() * 60 / 100)); }},
      {"empty", [](QFile& file) { ASSERT_TRUE(file.resize(0)); }},
      {"not media", [](QFile& file) {
         ASSERT_TRUE(file.resize(0));
         file.write(QByteArray(4096, 'x'));
       }}};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    m_paths.clear();
    Timeline timeline = redToGreen();
    QFile green(m_paths.value(fixedId(1002)));
    ASSERT_TRUE(green.open(QIODevice::ReadWrite));
    damage.apply(green);
    green.close();
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);

    const std::vector<ExportMissingMedia> told = TimelineExport::missingMedia(timeline, resolver());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, QStringLiteral("clip 2"));
    TimelineExport movie(timeline, options, resolver());
    const ExportRequest request = movie.request(m_dir.path("damaged.mp4"));
    ASSERT_EQ(request.missingMedia.size(), 1u);
    EXPECT_EQ(request.missingMedia[0].name, QStringLiteral("clip 2"));
    EXPECT_EQ(request.duration, 4.0);
    ExportEngine::run(request);
    EXPECT_NEAR(test::probeFile(m_dir.path("damaged.mp4")).duration, 4.0, 0.05) << "cut short at the damaged clip";
  }
}

// A still at the time of a clip whose file is there but no media of its own is refused saying why, as render_frame's
// answer is: a movie whose video another file keeps, a drawing nested deeper than it is drawn. The movie was drawn
// black, and the drawing's clip was named with no word of why.
TEST_F(TimelineExportTest, AStillOfAClipWhoseFileIsNoMediaOfItsOwnSaysWhy) {
  QByteArray nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"36\">";
  for (int i = 0; i < 600; ++i) nested += "<g>";
  for (int i = 0; i < 600; ++i) nested += "</g>";
  nested += "</svg>";
  const QString movie = m_dir.path(QStringLiteral("reference.mov"));
  ASSERT_EQ(test::writeTestClip(movie, test::TestClipRecipe()), QString());
  ASSERT_TRUE(test::referToAnotherFile(movie));
  const struct {
    QString path;
    QString reason;
  } cases[] = {
      {movie, QStringLiteral("its video is kept in another file, which is not read")},
      {m_dir.write(QStringLiteral("nested.svg"), nested), QStringLiteral("the drawing nests deeper than 512 elements")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    m_paths.clear();
    const Timeline timeline = redToGreen();
    m_paths.insert(fixedId(1002), c.path);
    ExportOptions options;
    options.outputType = ExportOutputType::image;
    options.image.format = ExportImageFormat::png;
    options.playheadTime = 3.5;
    const TimelineExport still(timeline, options, resolver());
    const QString path = m_dir.path(QStringLiteral("refused.png"));
    try {
      ExportEngine::run(still.request(path));
      ADD_FAILURE() << "a still of the clip was written";
    } catch (const ExportError& error) {
      EXPECT_EQ(error.description(), QStringLiteral("Export failed: Missing media: clip 2 (%1). Locate the file or "
                                                    "remove its clip, then export again.")
                                         .arg(c.reason))
          << error.description().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
  }
}

TEST_F(TimelineExportTest, CompositionIsBuiltAtTheExportSizeNotTheTimelines) {
  const Timeline timeline = redToGreen();
  ExportOptions options;
  options.outputType = ExportOutputType::image;
  options.resolution = ExportResolution::p720;
  options.aspectRatio = ExportAspectRatio::square1x1;
  // Deep frames, as the agent's frame render of a 10-bit timeline draws them.
  options.bitDepth = ExportBitDepth::ten;
  options.playheadTime = 0.5;
  TimelineExport still(timeline, options, resolver());
  EXPECT_EQ(still.composition().compositorConfig->renderSize, QSizeF(720, 720));
  ExportEngine::run(still.request(m_dir.path("square.png")));
  const QImage image(m_dir.path("square.png"));
  ASSERT_EQ(image.size(), QSize(720, 720));
  // The 16:9 red clip is fitted into the square: red across the middle, black bars above and below.
  EXPECT_GT(image.pixelColor(360, 360).red(), 200);
  EXPECT_LT(image.pixelColor(360, 40).red(), 40);
}

// A white or red movie exported in each colour space: the written codes are those of the space, and
// our own reader, which tone-maps HDR back to SDR, sees the picture it started from.
TEST_F(TimelineExportTest, MoviesAreEncodedInTheirColourSpace) {
  m_paths.insert(fixedId(1001), solidMovie(QStringLiteral("white.mp4"), QColor(255, 255, 255), 1));
  m_paths.insert(fixedId(1002), solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 1));
  struct Case {
    ExportColorSpace space;
    ExportEncoding encoding;
    ExportBitDepth depth;
    int clip;
    int luma;  // the written luma code at the centre
    QColor read;
    int readTolerance;
  };
  // The reader shows HDR reference white as its tone map does, below the highlights above it.
  const int hdrWhite = test::sdrLevelOfGrey(test::kReferenceWhiteNits, 1000);
  const Case cases[] = {
      {ExportColorSpace::rec709, ExportEncoding::h264, ExportBitDepth::eight, 1, 235, QColor(255, 255, 255), 6},
      // 64 + 876 × 0.5807 (203 cd/m² on the PQ curve) and 64 + 876 × 0.75 (the HLG reference level).
      {ExportColorSpace::rec2020PQ, ExportEncoding::hevc, ExportBitDepth::ten, 1, 573,
       QColor(hdrWhite, hdrWhite, hdrWhite), 6},
      {ExportColorSpace::rec2020HLG, ExportEncoding::hevc, ExportBitDepth::ten, 1, 721,
       QColor(hdrWhite, hdrWhite, hdrWhite), 6},
      // Display P3 stores sRGB red as (0.918, 0.200, 0.139), luma 16 + 219 × 0.348; the reader takes the P3-tagged
      // codes back to the red they were.
      {ExportColorSpace::displayP3, ExportEncoding::h264, ExportBitDepth::eight, 2, 92, QColor(255, 0, 0), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.space));
    Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(c.clip, 0, 1)})});
    timeline.settings.resolution = {64, 36};
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    options.encoding = c.encoding;
    options.container = ExportContainer::mov;
    options.colorSpace = c.space;
    options.bitDepth = c.depth;
    TimelineExport movie(timeline, options, resolver());
    const QString path = m_dir.path(QStringLiteral("colour-%1.mov").arg(int(c.space)));
    ExportEngine::run(movie.request(path));
    if (c.luma >= 0) {
      EXPECT_NEAR(test::firstFrameLuma(path, 32, 18), c.luma, 4);
    }

    auto reader = VideoFrameReader::open(path);
    ASSERT_TRUE(reader);
    auto frame = reader.value()->frame(RationalTime::fromSeconds(0.5));
    ASSERT_TRUE(frame);
    const QColor pixel = frame.value().image.pixelColor(32, 18);
    EXPECT_NEAR(pixel.red(), c.read.red(), c.readTolerance);
    EXPECT_NEAR(pixel.green(), c.read.green(), c.readTolerance);
    EXPECT_NEAR(pixel.blue(), c.read.blue(), c.readTolerance);
  }
}

// A 5.1 export mixes in 5.1: a source of six channels keeps each of them where it was, and stereo
// sources play on the front pair only, in a sound file as in a movie.
TEST_F(TimelineExportTest, SurroundExportKeepsEachChannelOfASurroundSource) {
  const std::vector<double> surround = {300, 500, 700, 900, 1100, 1300};
  const std::vector<double> stereo = {1900, 2300};
  addTone(1001, surround);
  addTone(1002, stereo);
  m_paths.insert(fixedId(1003), solidMovie(QStringLiteral("picture.mp4"), QColor(255, 0, 0), 1));
  std::vector<double> all = surround;
  all.insert(all.end(), stereo.begin(), stereo.end());

  using Heard = std::vector<std::vector<double>>;  // the tones each written channel carries
  struct Case {
    const char* name;
    bool movie;
    bool withSurround;
    bool withStereo;
    Heard heard;
  };
  const Case cases[] = {
      {"5.1 source in a sound file", false, true, false, {{300}, {500}, {700}, {900}, {1100}, {1300}}},
      {"5.1 and stereo sources in a sound file",
       false,
       true,
       true,
       {{300, 1900}, {500, 2300}, {700}, {900}, {1100}, {1300}}},
      {"5.1 source in a movie", true, true, false, {{300}, {500}, {700}, {900}, {1100}, {1300}}},
      {"stereo source in a movie", true, false, true, {{1900}, {2300}, {}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<Track> tracks;
    if (c.movie) tracks.append(makeTrack(1, Track::TrackType::video, {makeClip(3, 0, 1)}));
    if (c.withSurround) tracks.append(makeTrack(2, Track::TrackType::audio, {makeClip(1, 0, 1)}));
    if (c.withStereo) tracks.append(makeTrack(3, Track::TrackType::audio, {makeClip(2, 0, 1)}));
    ExportOptions options;
    options.outputType = c.movie ? ExportOutputType::video : ExportOutputType::audio;
    options.container = ExportContainer::mov;  // linear PCM in the movie too
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(64, 36);
    options.audio.codec = ExportAudioCodec::lpcm;
    options.audio.channels = ExportAudioChannels::surround51;
    TimelineExport exporter(makeTimeline(tracks), options, resolver());
    const QString output = m_dir.path(c.movie ? QStringLiteral("surround.mov") : QStringLiteral("surround.wav"));
    ExportEngine::run(exporter.request(output));

    const test::DecodedAudio decoded = test::decodeAudio(output);
    ASSERT_EQ(decoded.channels, 6);
    const long from = std::lround(0.2 * decoded.sampleRate);
    const long to = std::lround(0.8 * decoded.sampleRate);
    for (int channel = 0; channel < 6; ++channel) {
      const auto& expected = c.heard[static_cast<std::size_t>(channel)];
      for (const double frequency : all) {
        const double level =
            test::toneAmplitude(decoded.samples, 6, channel, from, to, frequency, decoded.sampleRate) / kToneAmplitude;
        const bool heard = std::find(expected.begin(), expected.end(), frequency) != expected.end();
        EXPECT_NEAR(level, heard ? 1.0 : 0.0, 0.02) << "channel " << channel << ", " << frequency << " Hz";
      }
    }
  }
}

}  // namespace
}  // namespace vorn
