#include "platform/media/VideoFrameReader.h"

#include "mediasupport/TestClip.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkStop.h"
#include "platform/media/FfmpegSupport.h"
#include "support/TempDir.h"
#include "support/ThreadCpuClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

namespace vorn {
namespace {

constexpr int kFps = 12;
constexpr int kFrames = 24;

// The frame index a decoded picture shows, read from its centre.
int shownIndex(const VideoFrame& frame) {
  return test::testClipIndexOf(frame.image.pixelColor(frame.image.width() / 2, frame.image.height() / 2));
}

struct ClipFormat {
  const char* codec;
  const char* file;
};

class VideoFrameReaderTest : public ::testing::TestWithParam<ClipFormat> {
 protected:
  void SetUp() override {
    if (!test::hasEncoder(QString::fromUtf8(GetParam().codec))) GTEST_SKIP() << "encoder missing";
    m_path = m_dir.path(QString::fromUtf8(GetParam().file));
    test::TestClipRecipe desc;
    desc.codec = QString::fromUtf8(GetParam().codec);
    desc.frameCount = kFrames;
    desc.framesPerSecond = kFps;
    ASSERT_EQ(test::writeTestClip(m_path, desc), QString());
  }

  test::TempDir m_dir;
  QString m_path;
};

// Frame i is on screen from i/12 s up to just before (i+1)/12 s. The times are in 1/600 s (50 ticks
// a frame) and visited out of order, so both forward decoding and seeks back and far ahead are used.
TEST_P(VideoFrameReaderTest, DecodesTheFrameShownAtEachTime) {
  auto opened = VideoFrameReader::open(m_path);
  ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
  auto reader = opened.take();
  EXPECT_EQ(reader->stream().size, QSize(64, 48));

  struct Request {
    std::int64_t ticks;
    int expected;
  };
  const Request requests[] = {
      {0, 0},     {49, 0},  {50, 1},   {99, 1},    {100, 2},  {1, 0},     {600, 12},  {649, 12},
      {1150, 23}, {375, 7}, {374, 7},  {349, 6},   {900, 18}, {250, 5},   {1199, 23}, {300, 6},
      {301, 6},   {450, 9}, {500, 10}, {1000, 20}, {0, 0},    {5000, 23}, {725, 14},  {650, 13},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.ticks);
    const auto frame = reader->frame(RationalTime(request.ticks, 600));
    ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
    EXPECT_EQ(shownIndex(frame.value()), request.expected);
    // Containers store times at their own precision (Matroska in milliseconds).
    EXPECT_NEAR(frame.value().time.seconds(), static_cast<double>(request.expected) / kFps, 0.001);
  }
}

TEST_P(VideoFrameReaderTest, PlaysEveryFrameInOrder) {
  auto reader = VideoFrameReader::open(m_path).take();
  for (int i = 0; i < kFrames; ++i) {
    const auto frame = reader->frame(RationalTime(i, kFps));
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(shownIndex(frame.value()), i);
  }
}

TEST_P(VideoFrameReaderTest, ScalesDownToTheMaximumSizeKeepingTheAspect) {
  auto reader = VideoFrameReader::open(m_path).take();
  const auto frame = reader->frame(RationalTime(5, kFps), QSize(32, 32));
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame.value().image.size(), QSize(32, 24));
  EXPECT_EQ(frame.value().image.format(), QImage::Format_RGBA8888);
  EXPECT_EQ(shownIndex(frame.value()), 5);
  EXPECT_EQ(reader->frame(RationalTime(5, kFps), QSize(640, 480)).value().image.size(), QSize(64, 48));
}

TEST_P(VideoFrameReaderTest, RefusesInvalidAndNegativeTimes) {
  auto reader = VideoFrameReader::open(m_path).take();
  for (const RationalTime at : {RationalTime::invalid(), RationalTime(-1, 600)}) {
    const auto frame = reader->frame(at);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().kind, MediaError::Kind::invalidTime);
  }
  EXPECT_EQ(shownIndex(reader->frame(RationalTime(3, kFps)).value()), 3);
}

// A decoder already open when the process's work begins to end (the display gone, nothing tearing its owner down)
// stops at its next picture, whatever stop its caller gave (none, or one of its own never cancelled), a frame's decode
// and a reading of the whole stream alike; its caller's own cancel still stops it, and once the end has passed the
// same reader decodes as before. An open decoder ran on, one picture after another, holding the end to its bound.
TEST_P(VideoFrameReaderTest, ADecoderAlreadyOpenStopsAsTheWorkEndsAndOnItsOwnCancel) {
  auto reader = VideoFrameReader::open(m_path).take();
  ASSERT_TRUE(reader->frame(RationalTime(1, kFps)).ok());
  WorkStopSource own;
  {
    const processkeeps::WorkEnding ending;
    for (const WorkStop& stop : {WorkStop(), own.token()}) {
      for (const bool nearby : {false, true}) {
        SCOPED_TRACE(nearby ? "a nearby frame" : "the exact frame");
        const RationalTime at(kFrames - 2, kFps);
        const auto frame = nearby ? reader->nearbyFrame(at, QSize(), stop) : reader->frame(at, QSize(), stop);
        ASSERT_FALSE(frame.ok()) << "an open decoder decoded on past the end's beginning";
        EXPECT_EQ(frame.error().kind, MediaError::Kind::decodeFailed);
      }
    }
    EXPECT_FALSE(reader->nextFrame().ok()) << "a reading of the whole stream went on past the end's beginning";
  }
  EXPECT_EQ(shownIndex(reader->frame(RationalTime(5, kFps), QSize(), own.token()).value()), 5);
  own.requestStop();
  const auto cancelled = reader->frame(RationalTime(9, kFps), QSize(), own.token());
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().kind, MediaError::Kind::decodeFailed);
  EXPECT_EQ(shownIndex(reader->frame(RationalTime(9, kFps)).value()), 9);
}

// A hurried decode (a newer frame is wanted) hands out the first frame it moves on to, before the asked one unless
// that is it, and stays there: the next request decodes on, or seeks, from where it stopped, exactly as before.
// Decoding on reaches up to a second (12 frames) ahead; where the encoder put its keyframes is its own affair.
TEST_P(VideoFrameReaderTest, AHurriedDecodeStopsAtTheFirstFrameItReachesAndTheNextGoesOnFromThere) {
  auto reader = VideoFrameReader::open(m_path).take();
  std::atomic<bool> hurried{true};
  constexpr int kAKeyframeOnTheWay = -1;
  struct Step {
    int asked;
    bool hurry;
    int shown;  // or kAKeyframeOnTheWay: a frame after the one shown before and before the asked one
  };
  const Step steps[] = {
      {4, true, 0},                    // from the start: the first frame decoded
      {4, false, 4},                   // decoding on to the asked frame
      {5, true, 5},                    // the next frame is the asked one
      {11, true, 6},                   // within reach: one frame on
      {20, true, kAKeyframeOnTheWay},  // out of reach: the first frame from a keyframe on the way
      {20, false, 20},                 // on from there
      {3, false, 3},                   // back
      {3, true, 3},                    // no frame of its own to move on to, and on the asked one: as it is
  };
  int shownBefore = -1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.asked);
    const auto frame = reader->frame(RationalTime(step.asked, kFps), QSize(), {}, step.hurry ? &hurried : nullptr);
    ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
    const int shown = shownIndex(frame.value());
    if (step.shown == kAKeyframeOnTheWay) {
      EXPECT_GT(shown, shownBefore);
      EXPECT_LT(shown, step.asked);
    } else {
      EXPECT_EQ(shown, step.shown);
    }
    EXPECT_EQ(frame.value().beforeAskedTime, shown < step.asked);
    shownBefore = shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoFrameReaderTest,
                         ::testing::Values(ClipFormat{"mpeg4", "clip.mp4"}, ClipFormat{"libx264", "clip.mp4"},
                                           ClipFormat{"ffv1", "clip.mkv"}),
                         [](const auto& info) { return std::string(info.param.codec); });

// A drag over a clip of long groups of pictures (30 frames at 30 fps, numbered; the encoder may add keyframes of its
// own), asked for frames near each step: where a seek is needed it shows the keyframe of the asked frame's group,
// decoded alone; ahead of where it stands in a group it decodes on (to the exact frame, or hurried to the next one it
// reaches). Keyframes are read from the file's own packets.
class VideoFrameReaderNearbyTest : public ::testing::TestWithParam<ClipFormat> {
 protected:
  static constexpr int kRate = 30;

  void SetUp() override {
    if (!test::hasEncoder(QString::fromUtf8(GetParam().codec))) GTEST_SKIP() << "encoder missing";
    test::TestClipRecipe desc;
    desc.codec = QString::fromUtf8(GetParam().codec);
    desc.size = QSize(144, 32);
    desc.framesPerSecond = kRate;
    desc.frameCount = 75;
    desc.keyframeInterval = 30;
    desc.pixel = test::numberedFrames(desc.size.width());
    m_path = m_dir.path(QString::fromUtf8(GetParam().file));
    ASSERT_EQ(test::writeTestClip(m_path, desc), QString());
    m_keyframes = keyframesOf(m_path);
    ASSERT_FALSE(m_keyframes.empty());
    ASSERT_EQ(m_keyframes.front(), 0);
  }

  // The frame numbers of the stream's keyframes, in order.
  static std::vector<int> keyframesOf(const QString& path) {
    std::vector<int> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return frames;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
      const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;
      const std::int64_t start = stream && stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
      AVPacket* packet = av_packet_alloc();
      while (stream && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE) {
          frames.push_back(
              static_cast<int>(av_rescale_q(packet->pts - start, stream->time_base, AVRational{1, kRate})));
        }
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
    }
    avformat_close_input(&format);
    std::sort(frames.begin(), frames.end());
    return frames;
  }
  int keyframeAtOrBefore(int frame) const {
    int found = 0;
    for (const int key : m_keyframes) {
      if (key <= frame) found = key;
    }
    return found;
  }

  test::TempDir m_dir;
  QString m_path;
  std::vector<int> m_keyframes;
};

TEST_P(VideoFrameReaderNearbyTest, StepsThatWouldSeekShowTheirGroupsKeyframeAndTheNextDecodeOnFromIt) {
  auto reader = VideoFrameReader::open(m_path).take();
  std::atomic<bool> hurried{false};
  const int late = 52, lateKey = keyframeAtOrBefore(late);
  ASSERT_LT(lateKey, late - 7) << "the encoder put a keyframe just before frame " << late;
  enum class Ask { nearby, hurried, exact };
  struct Step {
    Ask ask;
    int asked;
    int shown;
  };
  const Step steps[] = {
      {Ask::nearby, late, lateKey},               // a fresh reader, deep in a group: its keyframe alone
      {Ask::hurried, late + 2, lateKey},          // the next step, hurried: decoded on from the group's start
      {Ask::nearby, late + 4, late + 4},          // the next, not hurried: decoded on to its own frame
      {Ask::nearby, late + 3, lateKey},           // behind that, in the same group: the keyframe shown before
      {Ask::exact, late + 3, late + 3},           // where it rests: the exact frame
      {Ask::nearby, 20, keyframeAtOrBefore(20)},  // back into the first group
      {Ask::nearby, lateKey, lateKey},            // on a keyframe: that frame, exactly
      {Ask::exact, keyframeAtOrBefore(20) + 1, keyframeAtOrBefore(20) + 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.asked);
    const RationalTime at(step.asked, kRate);
    hurried = step.ask == Ask::hurried;
    const auto frame = step.ask == Ask::exact ? reader->frame(at, QSize(), {}, &hurried)
                                              : reader->nearbyFrame(at, QSize(), {}, &hurried);
    ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
    EXPECT_EQ(test::frameNumberOf(frame.value().image), step.shown);
    EXPECT_NEAR(frame.value().time.seconds(), double(step.shown) / kRate, 0.5 / kRate);
    EXPECT_EQ(frame.value().beforeAskedTime, step.shown < step.asked);
  }
}

// The index of an MP4 holds each keyframe at its decoding time, which runs ahead of its presentation where frames are
// reordered: the last frames of a group come before the next keyframe's index entry. From a group's keyframe, steps to
// its last frames and then past the next keyframe each show a frame of their own group: the step into the next group
// never gets the keyframe of the one before.
TEST_P(VideoFrameReaderNearbyTest, StepsAcrossAKeyframeShowTheirOwnGroup) {
  ASSERT_GE(m_keyframes.size(), 3u);
  const int key = m_keyframes[1], nextKey = m_keyframes[2];
  ASSERT_GT(nextKey, key + 12);
  ASSERT_LT(nextKey + 6, 75);
  struct Step {
    int asked;
    int lowest;  // the step's group's keyframe
  };
  for (const int behind : {1, 2}) {
    SCOPED_TRACE(behind);
    auto reader = VideoFrameReader::open(m_path).take();
    const Step steps[] = {{key + 10, key}, {nextKey - behind, key}, {nextKey + 5, nextKey}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.asked);
      const auto frame = reader->nearbyFrame(RationalTime(step.asked, kRate));
      ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
      const int shown = test::frameNumberOf(frame.value().image);
      EXPECT_GE(shown, step.lowest);
      EXPECT_LE(shown, step.asked);
      EXPECT_EQ(frame.value().beforeAskedTime, shown < step.asked);
    }
    const auto exact = reader->frame(RationalTime(nextKey + 6, kRate));
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(test::frameNumberOf(exact.value().image), nextKey + 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoFrameReaderNearbyTest,
                         ::testing::Values(ClipFormat{"mpeg4", "nearby.mp4"}, ClipFormat{"libx264", "nearby.mp4"},
                                           ClipFormat{"libx264", "nearby.mkv"}),
                         [](const auto& info) {
                           return std::string(info.param.codec) +
                                  (QString::fromUtf8(info.param.file).endsWith(QStringLiteral(".mkv")) ? "_mkv"
                                                                                                       : "_mp4");
                         });

// Transport streams (.ts from recorders, .m2ts/.mts from cameras) carry no index: seeks search by
// packet timestamps and land anywhere, often between keyframes, and times start late (here 1.4 s).
// 10 s at 25 fps, with one keyframe at the start or one a second.
struct TransportCase {
  const char* file;
  int keyframeInterval;
};

class TransportStreamSeeking : public ::testing::TestWithParam<TransportCase> {
 protected:
  static constexpr int kRate = 25;
  static constexpr int kCount = 250;

  void SetUp() override {
    if (!test::hasEncoder(QStringLiteral("libx264"))) GTEST_SKIP() << "encoder missing";
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("libx264");
    desc.size = QSize(144, 32);
    desc.framesPerSecond = kRate;
    desc.frameCount = kCount;
    desc.keyframeInterval = GetParam().keyframeInterval;
    desc.startSeconds = 1.4;
    desc.pixel = test::numberedFrames(desc.size.width());
    m_path = m_dir.path(QString::fromUtf8(GetParam().file));
    ASSERT_EQ(test::writeTestClip(m_path, desc), QString());
  }

  static void expectFrame(VideoFrameReader& reader, double seconds, int expected) {
    SCOPED_TRACE(seconds);
    const auto frame = reader.frame(RationalTime::fromSeconds(seconds, 90000));
    ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
    EXPECT_EQ(test::frameNumberOf(frame.value().image), expected);
    EXPECT_EQ(frame.value().time, RationalTime(expected, kRate));
  }

  test::TempDir m_dir;
  QString m_path;
};

TEST_P(TransportStreamSeeking, LateSeeksOnAFreshReaderFindTheirFrame) {
  for (const auto& [seconds, expected] : {std::pair{8.0, 200}, {9.0, 225}, {9.98, 249}, {12.0, 249}, {5.02, 125}}) {
    auto reader = VideoFrameReader::open(m_path).take();
    expectFrame(*reader, seconds, expected);
  }
}

TEST_P(TransportStreamSeeking, SeeksBackAndForthFindTheirFrame) {
  auto reader = VideoFrameReader::open(m_path).take();
  const std::pair<double, int> requests[] = {
      {5.0, 125}, {0.0, 0},    {9.0, 225}, {0.02, 0},  {0.04, 1}, {7.5, 187}, {3.0, 75},
      {3.04, 76}, {9.96, 249}, {1.0, 25},  {6.1, 152}, {2.0, 50}, {0.0, 0},
  };
  for (const auto& [seconds, expected] : requests) expectFrame(*reader, seconds, expected);
  // Reading on in order after a seek back to the start gives every frame.
  for (int i = 1; i < 30; ++i) {
    const auto next = reader->nextFrame();
    ASSERT_TRUE(next.ok() && next.value().has_value());
    EXPECT_EQ(test::frameNumberOf(next.value()->image), i);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, TransportStreamSeeking,
                         ::testing::Values(TransportCase{"clip.ts", 250}, TransportCase{"clip.ts", 25},
                                           TransportCase{"clip.m2ts", 25}),
                         [](const auto& info) {
                           return QFileInfo(QString::fromUtf8(info.param.file)).suffix().toStdString() + "_gop" +
                                  std::to_string(info.param.keyframeInterval);
                         });

// A picture stored 320×240 with pixels twice as wide as tall is shown 640×240, scaled down and turned
// from there.
TEST(VideoFrameReader, StretchesNonSquarePixelsToThePresentationSize) {
  struct Case {
    QSize pixelAspect;
    int rotation;
    QSize maxSize;
    QSize shown;  // the stream's display size
    QSize frame;  // the picture decoded within `maxSize`
  };
  const Case cases[] = {
      {{2, 1}, 0, {}, {640, 240}, {640, 240}},  {{2, 1}, 0, {320, 320}, {640, 240}, {320, 120}},
      {{2, 1}, 90, {}, {240, 640}, {240, 640}}, {{1, 2}, 0, {}, {160, 240}, {160, 240}},
      {{1, 1}, 0, {}, {320, 240}, {320, 240}},
  };
  test::TempDir dir;
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(made);
    test::TestClipRecipe desc;
    desc.size = QSize(320, 240);
    desc.sampleAspect = c.pixelAspect;
    desc.rotation = c.rotation;
    desc.frameCount = 6;
    desc.pixel = test::numberedFrames(desc.size.width());
    const QString path = dir.path(QStringLiteral("clip%1.mp4").arg(made++));
    ASSERT_EQ(test::writeTestClip(path, desc), QString());

    auto reader = VideoFrameReader::open(path).take();
    EXPECT_EQ(reader->stream().size, QSize(320, 240));
    EXPECT_EQ(reader->stream().displaySize(), c.shown);
    const auto frame = reader->frame(RationalTime(3, 12), c.maxSize);
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().image.size(), c.frame);
    if (c.rotation == 0) {
      EXPECT_EQ(test::frameNumberOf(frame.value().image), 3);
    }
  }
}

// Asked for, a picture converted from 8-bit 4:2:0 limited range at its own size and orientation comes with
// the decoder's picture (its planes only) and the matrix of the conversion; a scaled, stretched, turned or
// deeper picture, or a reader that was not asked, has none. A reader asked to convert later hands such a
// picture out unconverted, and converted afterwards it is the very frame the other reader gave; every other
// picture it converts as before.
TEST(VideoFrameReader, HandsOutTheDecodedPictureOnlyWhenAskedAndConvertedAsItIs) {
  struct Case {
    const char* name;
    bool keep;
    test::TestClipRecipe::Matrix matrix;
    bool tagColor;
    int bitDepth;
    int rotation;
    QSize sampleAspect;
    QSize maxSize;
    int expectedMatrix;  // 0: no decoded picture
  };
  using Matrix = test::TestClipRecipe::Matrix;
  const Case cases[] = {
      {"BT.709", true, Matrix::bt709, true, 8, 0, {1, 1}, {}, SWS_CS_ITU709},
      {"untagged SD", true, Matrix::bt601, false, 8, 0, {1, 1}, {}, SWS_CS_ITU601},
      {"fits the maximum", true, Matrix::bt709, true, 8, 0, {1, 1}, {320, 240}, SWS_CS_ITU709},
      {"not asked", false, Matrix::bt709, true, 8, 0, {1, 1}, {}, 0},
      {"scaled down", true, Matrix::bt709, true, 8, 0, {1, 1}, {160, 120}, 0},
      {"turned", true, Matrix::bt709, true, 8, 90, {1, 1}, {}, 0},
      {"stretched", true, Matrix::bt709, true, 8, 0, {2, 1}, {}, 0},
      {"10-bit", true, Matrix::bt709, true, 10, 0, {1, 1}, {}, 0},
  };
  test::TempDir dir;
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestClipRecipe desc;
    desc.size = QSize(320, 240);
    desc.frameCount = 6;
    desc.matrix = c.matrix;
    desc.tagColor = c.tagColor;
    desc.bitDepth = c.bitDepth;
    if (c.bitDepth == 10) {
      desc.codec = QStringLiteral("libx265");
      if (!test::hasEncoder(desc.codec)) continue;
      desc.pixelCodes = [](int, int, int) { return std::array<int, 3>{500, 512, 512}; };
    }
    desc.rotation = c.rotation;
    desc.sampleAspect = c.sampleAspect;
    const QString path = dir.path(QStringLiteral("clip%1.%2").arg(made++).arg(c.bitDepth == 10 ? "mov" : "mp4"));
    ASSERT_EQ(test::writeTestClip(path, desc), QString());

    VideoFrameReader::Options options;
    options.keepDecodedPicture = c.keep;
    auto reader = VideoFrameReader::open(path, options).take();
    const auto frame = reader->frame(RationalTime(3, 12), c.maxSize);
    ASSERT_TRUE(frame.ok());
    const VideoFrame& picture = frame.value();
    options.convertLater = true;
    const auto later = VideoFrameReader::open(path, options).take()->frame(RationalTime(3, 12), c.maxSize);
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later.value().time, picture.time);
    EXPECT_EQ(later.value().opaque, picture.opaque);
    if (!c.expectedMatrix) {
      EXPECT_EQ(picture.decoded, nullptr);
      EXPECT_EQ(later.value().image, picture.image);
      continue;
    }
    EXPECT_TRUE(later.value().image.isNull());
    ASSERT_NE(later.value().decoded, nullptr);
    EXPECT_EQ(later.value().decodedMatrix, c.expectedMatrix);
    DecodedPictureConverter converter;
    EXPECT_EQ(converter.picture(*later.value().decoded, later.value().decodedMatrix), picture.image);
    ASSERT_NE(picture.decoded, nullptr);
    EXPECT_EQ(picture.decoded->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(QSize(picture.decoded->width, picture.decoded->height), picture.image.size());
    EXPECT_EQ(picture.decodedMatrix, c.expectedMatrix);
    EXPECT_EQ(picture.decoded->nb_side_data, 0);
    EXPECT_EQ(picture.decoded->pict_type, AV_PICTURE_TYPE_NONE);
    ASSERT_NE(picture.decoded->buf[0], nullptr);
    // The reader goes on decoding; the picture handed out keeps its own reference to its planes.
    const std::uint8_t luma = picture.decoded->data[0][0];
    ASSERT_TRUE(reader->frame(RationalTime(5, 12), c.maxSize).ok());
    EXPECT_EQ(picture.decoded->data[0][0], luma);
  }
}

// A Matroska file cut short still opens; what is left decodes and the missing end never hangs or
// crashes: a request past the cut gives a frame that really is in the file, or an error.
TEST(VideoFrameReader, TruncatedStreamDecodesWhatIsLeft) {
  test::TempDir dir;
  const QString path = dir.path("clip.mkv");
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("mpeg4");
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(file.size() * 6 / 10));
  file.close();

  auto opened = VideoFrameReader::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
  auto reader = opened.take();
  EXPECT_EQ(shownIndex(reader->frame(RationalTime(2, kFps)).value()), 2);
  for (const int index : {23, 20, 1, 23}) {
    const auto frame = reader->frame(RationalTime(index, kFps));
    if (frame.ok()) {
      EXPECT_GE(shownIndex(frame.value()), 0);
      EXPECT_LE(shownIndex(frame.value()), index);
    } else {
      EXPECT_EQ(frame.error().kind, MediaError::Kind::decodeFailed);
    }
  }
}

// A phone's portrait video is 1080 pixels wide, not a multiple of swscale's blocks: decoding it used to
// store past the end of every picture and corrupt the heap. Two requests, as two playhead moves make.
TEST(VideoFrameReader, DecodesPortraitVideoOfAnyWidth) {
  test::TempDir dir;
  for (const QSize size : {QSize(1080, 1920), QSize(36, 64), QSize(1082, 1922)}) {
    SCOPED_TRACE(size.width());
    const QString path = dir.path(QStringLiteral("portrait%1.mp4").arg(size.width()));
    test::TestClipRecipe desc;
    desc.size = size;
    desc.frameCount = 4;
    ASSERT_EQ(test::writeTestClip(path, desc), QString());
    auto reader = VideoFrameReader::open(path).take();
    for (const int index : {1, 3}) {
      const auto frame = reader->frame(RationalTime(index, 12));
      ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
      EXPECT_EQ(frame.value().image.size(), size);
      EXPECT_EQ(shownIndex(frame.value()), index);
      const QImage& image = frame.value().image;
      EXPECT_EQ(test::testClipIndexOf(image.pixelColor(image.width() - 1, image.height() - 1)), index);
    }
  }
}

// What swscale stores for any picture width and every conversion the media layer asks of it stays within
// the layout it is given (a sanitizer cannot see these stores: the library is not instrumented).
// Decoder threads follow the picture: a small clip needs one, larger pictures a thread per half a million
// pixels, and never more than the machine's budget.
TEST(VideoFrameReader, DecoderThreadsAreSizedByThePictureWithinTheBudget) {
  struct Case {
    QSize picture;
    int budget;
    int threads;
  };
  const Case cases[] = {
      {{320, 180}, 16, 1}, {{640, 360}, 16, 1},  {{854, 480}, 16, 2},  {{1280, 720}, 16, 2},
      {{1920, 1080}, 16, 4}, {{2560, 1440}, 16, 8}, {{3840, 2160}, 16, 16}, {{7680, 4320}, 16, 16},
      {{3840, 2160}, 6, 6},  {{1920, 1080}, 1, 1},  {{1920, 1080}, 0, 1},   {{0, 0}, 8, 1},
      {{1080, 1920}, 16, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VideoFrameReader::decoderThreadsFor(c.picture, c.budget), c.threads)
        << c.picture.width() << "x" << c.picture.height() << " budget " << c.budget;
  }
}

int threadsOfThisProcess() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// Three small clips open at once, as a canvas of cards holds them, start no crowd of decoder threads however
// many cores the machine has.
TEST(VideoFrameReader, SmallClipsOpenWithoutAThreadPerCore) {
  if (!test::hasEncoder(QStringLiteral("libx264"))) GTEST_SKIP() << "encoder missing";
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("small.mp4"));
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("libx264");
  desc.size = QSize(320, 180);
  desc.frameCount = 6;
  desc.framesPerSecond = kFps;
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  const int budget = VideoFrameReader::decoderThreadBudget();
  VideoFrameReader::setDecoderThreadBudget(16);
  const int before = threadsOfThisProcess();
  std::vector<std::unique_ptr<VideoFrameReader>> readers;
  for (int i = 0; i < 3; ++i) {
    auto opened = VideoFrameReader::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    readers.push_back(opened.take());
    ASSERT_TRUE(readers.back()->frame(RationalTime(0, 1)).ok());
  }
  EXPECT_LE(threadsOfThisProcess() - before, 3);
  VideoFrameReader::setDecoderThreadBudget(budget);
}

TEST(ScaledPictureLayout, HoldsEverythingSwscaleStores) {
  struct Output {
    AVPixelFormat format;
    int bytesPerPixel;
  };
  const AVPixelFormat sources[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV422P10LE,
                                   AV_PIX_FMT_YUV420P10LE};
  const Output outputs[] = {{AV_PIX_FMT_RGBA, 4}, {AV_PIX_FMT_RGB48, 6}, {AV_PIX_FMT_RGBA64, 8}};
  // Some of these pairs have no vector code, which the library says at every context it makes.
  struct QuietLibrary {
    int level = av_log_get_level();
    QuietLibrary() { av_log_set_level(AV_LOG_ERROR); }
    ~QuietLibrary() { av_log_set_level(level); }
  } quiet;
  std::vector<int> widths = {1080, 1082, 1920};
  for (int width = 2; width <= 68; width += 2) widths.push_back(width);
  constexpr std::size_t kGuard = 256;
  constexpr std::uint8_t kUntouched = 0xA5;
  constexpr int kHeight = 6;
  for (const AVPixelFormat source : sources) {
    for (const Output& output : outputs) {
      for (const int width : widths) {
        for (const int divisor : {1, 2}) {
          SCOPED_TRACE(testing::Message() << "source " << source << " output " << output.format << " width "
                                          << width << " / " << divisor);
          ffmpeg::FramePtr frame(av_frame_alloc());
          frame->format = source;
          frame->width = width;
          frame->height = kHeight;
          ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
          std::ptrdiff_t linesizes[4] = {};
          for (int plane = 0; plane < 4; ++plane) linesizes[plane] = frame->linesize[plane];
          av_image_fill_black(frame->data, linesizes, source, AVCOL_RANGE_MPEG, width, kHeight);
          const int outWidth = std::max(2, width / divisor);
          const int outHeight = kHeight / divisor;
          ffmpeg::ScaleContextPtr scaler(sws_getContext(width, kHeight, source, outWidth, outHeight, output.format,
                                                        SWS_BILINEAR, nullptr, nullptr, nullptr));
          ASSERT_TRUE(scaler);
          const ffmpeg::ScaledPictureLayout layout =
              ffmpeg::scaledPictureLayout(outWidth, outHeight, output.bytesPerPixel);
          ASSERT_GE(layout.stride, outWidth * output.bytesPerPixel);
          std::vector<std::uint8_t> memory(layout.bytes + kGuard, kUntouched);
          std::uint8_t* planes[4] = {memory.data(), nullptr, nullptr, nullptr};
          const int strides[4] = {layout.stride, 0, 0, 0};
          sws_scale(scaler.get(), frame->data, frame->linesize, 0, kHeight, planes, strides);
          std::size_t overrun = 0;
          for (std::size_t i = 0; i < kGuard; ++i) {
            if (memory[layout.bytes + i] != kUntouched) overrun = i + 1;
          }
          EXPECT_EQ(overrun, 0u);
        }
      }
    }
  }
}

// The processor time thread `thread` has used, in milliseconds (the clock test::ThreadCpuClock reads on the thread
// itself).
double cpuMillisecondsOf(pthread_t thread) {
  clockid_t clock{};
  timespec time{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &time) != 0) return 0;
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1'000'000.0;
}

// The processor time of the costliest single packet of the first `packets` of the movie at `path`, decoded on one
// thread as the filmstrip's reader decodes, and how many of them the decoder took in before it handed out its first
// picture.
struct PacketCosts {
  double costliestMs = 0;
  int packetsBeforeFirstPicture = 0;
};

PacketCosts packetCostsOf(const QString& path, int packets) {
  PacketCosts costs;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) return costs;
  const auto closeFormat = [&format] { avformat_close_input(&format); };
  const AVCodec* codec = nullptr;
  const int index = avformat_find_stream_info(format, nullptr) >= 0
                        ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                        : -1;
  AVCodecContext* context = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (!context || avcodec_parameters_to_context(context, format->streams[index]->codecpar) < 0) {
    avcodec_free_context(&context);
    closeFormat();
    return costs;
  }
  context->thread_count = 1;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool pictureOut = false;
  if (avcodec_open2(context, codec, nullptr) >= 0) {
    for (int read = 0; read < packets && av_read_frame(format, packet) >= 0;) {
      if (packet->stream_index == index) {
        ++read;
        // The decoder decodes a packet as it is handed it.
        test::ThreadCpuClock decoding;
        avcodec_send_packet(context, packet);
        costs.costliestMs = std::max(costs.costliestMs, decoding.elapsed());
        while (avcodec_receive_frame(context, frame) == 0) pictureOut = true;
        if (!pictureOut) ++costs.packetsBeforeFirstPicture;
      }
      av_packet_unref(packet);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  closeFormat();
  return costs;
}

enum class DecodeStop { ownCancel, workEnding };

class VideoFrameReaderStopTest : public ::testing::TestWithParam<DecodeStop> {};

// A decode stopped (its owner's cancel, or the end of the process's work) while the decoder takes in the packets
// before its first picture, as it does from a movie's start and after every seek, returns once the packet in hand is
// decoded, however many more the decoder would take in before it hands out a picture: the decoding thread's
// processor time from the stop to the return is at most about the costliest single picture's, counted on its own
// clock, so that it holds on a loaded machine. It decoded on to the first picture out, the keyframe and the two
// pictures HEVC reorders after it (most of half a second of a core at 4K), which a filmstrip's reader, ten nice
// values below the application and sharing its core, went on with for seconds while the end of the work waited for
// it, past the end's bound.
TEST_P(VideoFrameReaderStopTest, AStopBeforeTheFirstPictureOutReturnsOnceThePacketInHandIsDecoded) {
  if (!test::hasEncoder(QStringLiteral("libx265"))) GTEST_SKIP() << "libx265 is not there";
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("movie.mp4"));
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("libx265");
  recipe.size = QSize(1920, 1080);
  recipe.framesPerSecond = 24;
  recipe.frameCount = 8;
  recipe.keyframeInterval = 8;
  recipe.texture = true;
  recipe.quickestEncode = true;
  ASSERT_EQ(test::writeTestClip(path, recipe), QString());
  const PacketCosts costs = packetCostsOf(path, recipe.frameCount);
  // The case at issue: the decoder hands out nothing for the first packets it takes in.
  ASSERT_GE(costs.packetsBeforeFirstPicture, 2);
  ASSERT_GT(costs.costliestMs, 0);

  // A stop raised once the decode has run a tenth of a picture, on the clock of the decoding thread; a stop that a
  // busy machine raised only after the first picture was out says nothing, and is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    VideoFrameReader::Options options;
    options.threadCount = 1;
    auto opened = VideoFrameReader::open(path, options);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    const std::unique_ptr<VideoFrameReader> reader = opened.take();
    WorkStopSource own;
    std::atomic<bool> decoding{false};
    std::atomic<double> returnedAtMs{0};
    bool stoppedShort = false;
    std::thread decoder([&] {
      decoding.store(true);
      const auto frame = reader->frame(RationalTime(0, 1), QSize(128, 72),
                                       GetParam() == DecodeStop::ownCancel ? own.token() : WorkStop());
      returnedAtMs.store(cpuMillisecondsOf(pthread_self()));
      stoppedShort = !frame.ok();
    });
    while (!decoding.load()) std::this_thread::yield();
    const double began = cpuMillisecondsOf(decoder.native_handle());
    while (cpuMillisecondsOf(decoder.native_handle()) - began < costs.costliestMs / 10 && returnedAtMs.load() == 0) {
      std::this_thread::yield();
    }
    std::optional<processkeeps::WorkEnding> ending;
    if (GetParam() == DecodeStop::ownCancel) {
      own.requestStop();
    } else {
      ending.emplace();
    }
    const double stoppedAt = cpuMillisecondsOf(decoder.native_handle());
    decoder.join();
    ending.reset();
    if (!stoppedShort) continue;
    const double afterTheStop = returnedAtMs.load() - stoppedAt;
    EXPECT_LE(afterTheStop, 1.3 * costs.costliestMs + 5)
        << "the decode went on past the packet in hand; the costliest picture takes " << costs.costliestMs << " ms";
    return;
  }
  GTEST_SKIP() << "every stop came after the first picture was out";
}

INSTANTIATE_TEST_SUITE_P(Stops, VideoFrameReaderStopTest,
                         testing::Values(DecodeStop::ownCancel, DecodeStop::workEnding),
                         [](const testing::TestParamInfo<DecodeStop>& info) {
                           return std::string(info.param == DecodeStop::ownCancel ? "ItsOwnCancel" : "TheWorkEnding");
                         });

}  // namespace
}  // namespace vorn
