#include "render/frame/AssetProbeCache.h"
#include "render/frame/SourceFrameDecoder.h"

#include "mediasupport/TestClip.h"
#include "support/FileChange.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>

namespace vorn {
namespace {

// Frame i is a flat grey of level 24 + 6i, so a decoded picture says exactly which frame it is
// (up to frame 38).
constexpr int kBaseLevel = 24;
constexpr int kLevelStep = 6;

test::TestClipRecipe greyFrames(const QString& codec, int fps, int frameCount, int levelOffset = 0) {
  test::TestClipRecipe desc;
  desc.codec = codec;
  desc.framesPerSecond = fps;
  desc.frameCount = frameCount;
  desc.keyframeInterval = 12;
  desc.pixel = [levelOffset](int index, int, int) {
    const int level = std::min(255, kBaseLevel + levelOffset + kLevelStep * index);
    return QColor(level, level, level);
  };
  return desc;
}

int frameNumber(const QImage& image, int levelOffset = 0) {
  const int level = qGreen(image.pixel(image.width() / 2, image.height() / 2));
  return static_cast<int>(std::lround(double(level - kBaseLevel - levelOffset) / kLevelStep));
}

QUuid assetID() { return QUuid(QStringLiteral("{6f1c1a52-52a8-4d3b-9a4e-0d2b1c7e9a11}")); }

struct Codec {
  const char* name;
  const char* file;
};

class SourceFrameDecoderExactness : public ::testing::TestWithParam<Codec> {
 protected:
  void SetUp() override {
    if (!test::hasEncoder(QString::fromUtf8(GetParam().name))) GTEST_SKIP() << "encoder missing";
  }
  QUrl write(int fps, int frameCount) {
    const QString path = m_dir.path(QString::fromUtf8(GetParam().file));
    EXPECT_EQ(test::writeTestClip(path, greyFrames(QString::fromUtf8(GetParam().name), fps, frameCount)), QString());
    return QUrl::fromLocalFile(path);
  }

  test::TempDir m_dir;
  AssetProbeCache m_probes{3};
  // A small picture cache, so that most requests really decode.
  SourceFrameDecoder m_decoder{m_probes, 2, SourceFrameDecoder::Limits{4, 2}};
};

// The start, the middle and the last 1/600 s of every frame of a 25 fps clip, in shuffled order:
// each gives exactly the frame whose interval holds it.
TEST_P(SourceFrameDecoderExactness, EveryInstantOfEveryFrameGivesThatFrame) {
  const QUrl url = write(25, 36);
  struct Request {
    double seconds;
    int expected;
  };
  std::vector<Request> requests;
  for (int k = 0; k < 36; ++k) {
    requests.push_back({k / 25.0, k});
    requests.push_back({(k + 0.5) / 25.0, k});
    requests.push_back({(k + 1) / 25.0 - 1 / 600.0, k});
  }
  std::shuffle(requests.begin(), requests.end(), std::mt19937(7));
  for (const Request& request : requests) {
    SCOPED_TRACE(request.seconds);
    const auto image = m_decoder.frame(assetID(), url, request.seconds, QSizeF(64, 48));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(frameNumber(*image), request.expected);
  }
}

// Frame n of a 30 fps project lies at n/30 s; a 25 fps source shows frame ⌊n · 25/30⌋ there.
TEST_P(SourceFrameDecoderExactness, TwentyFiveFpsSourceInThirtyFpsProject) {
  const QUrl url = write(25, 38);
  std::vector<int> projectFrames(45);
  std::iota(projectFrames.begin(), projectFrames.end(), 0);
  std::shuffle(projectFrames.begin(), projectFrames.end(), std::mt19937(11));
  for (const int n : projectFrames) {
    SCOPED_TRACE(n);
    const auto image = m_decoder.frame(assetID(), url, n / 30.0, std::nullopt);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(frameNumber(*image), n * 25 / 30);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SourceFrameDecoderExactness,
                         ::testing::Values(Codec{"mpeg4", "grey.mp4"}, Codec{"libx264", "grey.mp4"},
                                           Codec{"ffv1", "grey.mkv"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip at a frame rate of `rate` / `divisor` whose every frame shows its number. `endMargin` is
// how far before the next frame's start the last instant of a frame is asked for: a time within half
// a tick of the stream before a frame's start counts as that frame. MP4 counts in ticks of 1/12800 s
// or finer; AVI in whole frames, where the allowance is half a millisecond; Matroska in
// milliseconds, with each start rounded to the nearest.
struct RateCase {
  const char* name;
  const char* codec;
  const char* file;
  int rate;
  int divisor;
  double endMargin;
  int bFrames = 2;
};

class SourceFrameDecoderFrameStarts : public ::testing::TestWithParam<RateCase> {
 protected:
  static constexpr int kFrames = 40;

  void SetUp() override {
    if (!test::hasEncoder(QString::fromUtf8(GetParam().codec))) GTEST_SKIP() << "encoder missing";
    test::TestClipRecipe desc;
    desc.codec = QString::fromUtf8(GetParam().codec);
    desc.size = QSize(144, 32);
    desc.framesPerSecond = GetParam().rate;
    desc.frameRateDivisor = GetParam().divisor;
    desc.frameCount = kFrames;
    desc.keyframeInterval = 12;
    desc.bFrames = GetParam().bFrames;
    desc.pixel = test::numberedFrames(desc.size.width());
    const QString path = m_dir.path(QString::fromUtf8(GetParam().file));
    ASSERT_EQ(test::writeTestClip(path, desc), QString());
    m_url = QUrl::fromLocalFile(path);
  }

  double startOf(int frame) const { return double(frame) * GetParam().divisor / GetParam().rate; }

  // The start, the middle and the last instant of every frame.
  std::vector<std::pair<double, int>> requests() const {
    std::vector<std::pair<double, int>> result;
    for (int k = 0; k < kFrames; ++k) {
      result.emplace_back(startOf(k), k);
      result.emplace_back((startOf(k) + startOf(k + 1)) / 2, k);
      result.emplace_back(startOf(k + 1) - GetParam().endMargin, k);
    }
    return result;
  }

  test::TempDir m_dir;
  QUrl m_url;
  AssetProbeCache m_probes{3};
};

// In order, with room to keep every picture: a frame's end and the next frame's start lie closer
// together than the timeline's 1/600 s at 29.97 and 23.976 fps, and must neither decode nor be kept
// as one.
TEST_P(SourceFrameDecoderFrameStarts, EveryInstantInOrderGivesItsFrame) {
  SourceFrameDecoder decoder(m_probes, 2, SourceFrameDecoder::Limits{3 * kFrames, 2});
  for (const auto& [seconds, expected] : requests()) {
    SCOPED_TRACE(seconds);
    const auto image = decoder.frame(assetID(), m_url, seconds, std::nullopt);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(test::frameNumberOf(*image), expected);
  }
}

// Shuffled, with a small picture cache: every request seeks or decodes on for real.
TEST_P(SourceFrameDecoderFrameStarts, EveryInstantShuffledGivesItsFrame) {
  SourceFrameDecoder decoder(m_probes, 2, SourceFrameDecoder::Limits{4, 2});
  auto shuffled = requests();
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  for (const auto& [seconds, expected] : shuffled) {
    SCOPED_TRACE(seconds);
    const auto image = decoder.frame(assetID(), m_url, seconds, std::nullopt);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(test::frameNumberOf(*image), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SourceFrameDecoderFrameStarts,
                         ::testing::Values(RateCase{"h264_29_97", "libx264", "clip.mp4", 30000, 1001, 50e-6},
                                           RateCase{"h264_23_976", "libx264", "clip.mp4", 24000, 1001, 50e-6},
                                           RateCase{"h264_25", "libx264", "clip.mp4", 25, 1, 50e-6},
                                           RateCase{"h264_60", "libx264", "clip.mp4", 60, 1, 50e-6},
                                           RateCase{"mkv_29_97", "mpeg4", "clip.mkv", 30000, 1001, 1.1e-3},
                                           RateCase{"mkv_23_976", "mpeg4", "clip.mkv", 24000, 1001, 1.1e-3},
                                           RateCase{"mkv_25", "mpeg4", "clip.mkv", 25, 1, 1.1e-3},
                                           RateCase{"mkv_60", "mpeg4", "clip.mkv", 60, 1, 1.1e-3},
                                           // One tick a frame: the second half of a frame is still that
                                           // frame. AVI stores no presentation times, so no reordering.
                                           RateCase{"avi_29_97", "mpeg4", "clip.avi", 30000, 1001, 0.6e-3, 0},
                                           RateCase{"avi_25", "mpeg4", "clip.avi", 25, 1, 0.6e-3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class SourceFrameDecoderTest : public ::testing::Test {
 protected:
  QUrl writeClip(const QString& name, int levelOffset = 0, QSize size = QSize(64, 48), int frameCount = 24) {
    test::TestClipRecipe desc = greyFrames(QStringLiteral("mpeg4"), 12, frameCount, levelOffset);
    desc.size = size;
    const QString path = m_dir.path(name);
    EXPECT_EQ(test::writeTestClip(path, desc), QString());
    return QUrl::fromLocalFile(path);
  }

  test::TempDir m_dir;
  AssetProbeCache m_probes{3};
};

TEST_F(SourceFrameDecoderTest, KeepsPicturesAndDecodersWithinTheirLimits) {
  SourceFrameDecoder decoder(m_probes, 2, SourceFrameDecoder::Limits{3, 2});
  const QUrl url = writeClip(QStringLiteral("a.mp4"));
  // A negative time is time 0, in the key as in the decode.
  const auto first = decoder.frame(assetID(), url, -1.0, QSizeF(32, 32));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), QSize(32, 24));
  EXPECT_EQ(frameNumber(*first), 0);
  EXPECT_EQ(decoder.counters().decodesStarted, 1);
  const auto again = decoder.frame(assetID(), url, 0.0, QSizeF(32.4, 31.6));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->cacheKey(), first->cacheKey());
  EXPECT_EQ(decoder.counters().decodesStarted, 1);

  for (int i = 1; i <= 4; ++i) decoder.frame(assetID(), url, i / 12.0, QSizeF(32, 32));
  EXPECT_EQ(decoder.keptFrameCount(), 3);
  // Three sizes, two decoders kept: the least recently used one was dropped.
  decoder.frame(assetID(), url, 0.0, QSizeF(16, 16));
  decoder.frame(assetID(), url, 0.0, std::nullopt);
  EXPECT_EQ(decoder.keptGeneratorCount(), 2);
  EXPECT_EQ(decoder.counters().generatorCancellationsRequested, 1);

  decoder.removeAll();
  EXPECT_EQ(decoder.keptFrameCount(), 0);
  EXPECT_EQ(decoder.keptGeneratorCount(), 0);
  const auto afterClear = decoder.frame(assetID(), url, 0.0, QSizeF(32, 32));
  ASSERT_TRUE(afterClear.has_value());
  EXPECT_EQ(frameNumber(*afterClear), 0);
}

// A scrub over a movie: a step's decode hurried by the next step hands out the frame it has reached, earlier than the
// asked one, which is not kept as that time's picture; the end of the scrub lets the steps' pictures go and keeps the
// decoder where it stopped, so the still where the scrub ended decodes on from there and is kept.
TEST_F(SourceFrameDecoderTest, AScrubKeepsNoHurriedPictureAndItsEndLetsItsStepsGo) {
  SourceFrameDecoder decoder(m_probes, 2, SourceFrameDecoder::Limits{48, 4});
  const QUrl url = writeClip(QStringLiteral("scrub.mp4"));
  std::atomic<bool> hurried{false};
  const auto step = [&](int frame, bool hurry) {
    hurried = hurry;
    FrameRenderWork work;
    work.hurried = &hurried;
    const std::optional<QImage> picture = decoder.frame(assetID(), url, frame / 12.0, QSizeF(32, 32), work);
    EXPECT_TRUE(picture.has_value());
    return std::pair(picture ? frameNumber(*picture) : -1, work.beforeAskedTime);
  };
  EXPECT_EQ(step(2, false), std::pair(2, false));
  EXPECT_EQ(step(3, false), std::pair(3, false));
  EXPECT_EQ(decoder.keptFrameCount(), 2);
  // Hurried on its way to frame 9 from frame 3: frame 4, kept as no time's picture.
  EXPECT_EQ(step(9, true), std::pair(4, true));
  EXPECT_EQ(decoder.keptFrameCount(), 2);
  // Hurried onto the asked frame itself: that frame, kept.
  EXPECT_EQ(step(5, true), std::pair(5, false));
  EXPECT_EQ(decoder.keptFrameCount(), 3);
  const std::int64_t decodes = decoder.counters().decodesStarted;

  decoder.removePictures();
  EXPECT_EQ(decoder.keptFrameCount(), 0);
  EXPECT_EQ(decoder.keptFrameBytes(), 0);
  EXPECT_EQ(decoder.keptGeneratorCount(), 1);
  // Where the scrub ended: decoded on by the same decoder, and kept alone.
  EXPECT_EQ(step(7, false), std::pair(7, false));
  EXPECT_EQ(decoder.counters().decodesStarted, decodes + 1);
  EXPECT_EQ(decoder.counters().generatorCancellationsRequested, 0);
  EXPECT_EQ(decoder.keptFrameCount(), 1);
  EXPECT_EQ(decoder.keptFrameBytes(), 32 * 24 * 4);
}

// The kept pictures hold no more bytes than their limit, however many their count allows: the oldest go first, and
// the newest stays even when it alone is larger (the frame asking for it draws it).
TEST_F(SourceFrameDecoderTest, KeptPicturesStayWithinTheirBytes) {
  // A 64 x 48 picture as RGBA.
  constexpr std::int64_t kPicture = 64 * 48 * 4;
  struct Case {
    std::int64_t byteLimit;
    std::int64_t kept;
  };
  const QUrl url = writeClip(QStringLiteral("bytes.mp4"));
  for (const Case& c : {Case{kPicture * 5 / 2, 2}, Case{kPicture, 1}, Case{kPicture / 2, 1}, Case{0, 4}}) {
    SCOPED_TRACE(c.byteLimit);
    SourceFrameDecoder decoder(m_probes, 2, SourceFrameDecoder::Limits{10, 2, c.byteLimit});
    for (int i = 0; i < 4; ++i) {
      const auto picture = decoder.frame(assetID(), url, i / 12.0, std::nullopt);
      ASSERT_TRUE(picture.has_value());
      ASSERT_EQ(picture->sizeInBytes(), kPicture);
    }
    EXPECT_EQ(decoder.keptFrameCount(), c.kept);
    EXPECT_EQ(decoder.keptFrameBytes(), c.kept * kPicture);
    // The newest pictures are the ones kept: asking for them again decodes nothing, asking for an older one does.
    const std::int64_t decoded = decoder.counters().decodesStarted;
    for (std::int64_t i = 4 - c.kept; i < 4; ++i)
      EXPECT_EQ(frameNumber(*decoder.frame(assetID(), url, i / 12.0, {})), i);
    EXPECT_EQ(decoder.counters().decodesStarted, decoded);
    if (c.kept < 4) {
      EXPECT_EQ(frameNumber(*decoder.frame(assetID(), url, 0.0, {})), 0);
      EXPECT_EQ(decoder.counters().decodesStarted, decoded + 1);
      EXPECT_LE(decoder.keptFrameBytes(), std::max(c.byteLimit, kPicture));
    }
    decoder.removeAll();
    EXPECT_EQ(decoder.keptFrameBytes(), 0);
  }
}

// Replacing an asset's file (as relinking or regenerating does) must not hand out the old file's
// pictures or probe, although the asset id, the URL and the times asked for are the same.
TEST_F(SourceFrameDecoderTest, ReplacedFileDecodesAfresh) {
  SourceFrameDecoder decoder(m_probes, 2);
  const QUrl url = writeClip(QStringLiteral("clip.mp4"));
  const auto before = decoder.frame(assetID(), url, 0.5, std::nullopt);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(frameNumber(*before), 6);
  EXPECT_EQ(m_probes.probe(assetID(), url)->naturalSize, QSizeF(64, 48));

  const QUrl replacement = writeClip(QStringLiteral("new.mp4"), 100, QSize(32, 24), 12);
  ASSERT_TRUE(QFile::remove(url.toLocalFile()));
  ASSERT_TRUE(QFile::rename(replacement.toLocalFile(), url.toLocalFile()));

  EXPECT_EQ(m_probes.probe(assetID(), url)->naturalSize, QSizeF(32, 24));
  const auto after = decoder.frame(assetID(), url, 0.5, std::nullopt);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size(), QSize(32, 24));
  EXPECT_EQ(frameNumber(*after, 100), 6);
}

// A still's and a movie's file changed under their paths (touched, another file renamed over it, written anew in
// place): each change is decoded afresh, and what is kept of each asset is the picture and the decoder of its file as
// it is now, however often it changed. The pictures and open decoders of every earlier file stayed until they aged
// out.
TEST_F(SourceFrameDecoderTest, AFileChangedUnderItsPathLetsGoOfItsEarlierPicturesAndDecoders) {
  SourceFrameDecoder decoder(m_probes, 2);
  const QUuid stillID = QUuid::createUuid();
  const auto stillOf = [](int n) {
    QImage image(QSize(60 + 2 * n, 40), QImage::Format_RGB32);
    image.fill(QColor(30 * n % 256, 90, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    return bytes;
  };
  const QString still = m_dir.write(QStringLiteral("changing.png"), stillOf(0));
  const QUrl movie = writeClip(QStringLiteral("changing.mp4"));
  const auto movieOf = [&](int n) {
    QFile file(writeClip(QStringLiteral("next-%1.mp4").arg(n), 10 * n).toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto expectOnlyTheFileNow = [&](int n) {
    const std::optional<QImage> picture = decoder.frame(stillID, QUrl::fromLocalFile(still), 0, std::nullopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(60 + 2 * n, 40));
    const std::optional<QImage> frame = decoder.frame(assetID(), movie, 0.5, std::nullopt);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frameNumber(*frame, 10 * n), 6);
    EXPECT_EQ(decoder.keptFrameCount(), 2);
    EXPECT_EQ(decoder.keptFrameBytes(), picture->sizeInBytes() + frame->sizeInBytes());
    EXPECT_EQ(decoder.keptGeneratorCount(), 1);
  };
  ASSERT_NO_FATAL_FAILURE(expectOnlyTheFileNow(0));
  int version = 0;
  for (const auto& c : test::kEachFileChangeInTurn) {
    SCOPED_TRACE(c.name);
    if (c.change != test::FileChange::touched) ++version;
    ASSERT_EQ(test::changeFile(still, c.change, stillOf(version), 10), QString());
    ASSERT_EQ(test::changeFile(movie.toLocalFile(), c.change, movieOf(version), 10), QString());
    const std::int64_t decodes = decoder.counters().decodesStarted;
    ASSERT_NO_FATAL_FAILURE(expectOnlyTheFileNow(version));
    EXPECT_EQ(decoder.counters().decodesStarted, decodes + 1) << "the movie was not decoded afresh";
  }
}

TEST_F(SourceFrameDecoderTest, StillsAreOneCachedPictureScaledDownOnly) {
  SourceFrameDecoder decoder(m_probes, 2);
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  const QString path = m_dir.path(QStringLiteral("still.png"));
  ASSERT_TRUE(picture.save(path));
  const QUrl url = QUrl::fromLocalFile(path);

  const auto small = decoder.frame(assetID(), url, 1.0, QSizeF(50, 50));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->size(), QSize(50, 25));
  EXPECT_EQ(small->pixelColor(25, 12), QColor(10, 200, 30));
  EXPECT_EQ(decoder.frame(assetID(), url, 7.0, QSizeF(50, 50))->cacheKey(), small->cacheKey());
  EXPECT_EQ(decoder.keptFrameCount(), 1);
  // Never enlarged; a degenerate maximum size leaves it whole.
  EXPECT_EQ(decoder.frame(assetID(), url, 0, QSizeF(400, 400))->size(), QSize(200, 100));
  EXPECT_EQ(decoder.frame(assetID(), url, 0, QSizeF(0, 50))->size(), QSize(200, 100));
}

TEST_F(SourceFrameDecoderTest, FailuresAndCancellationGiveNoPictureAndKeepNothing) {
  SourceFrameDecoder decoder(m_probes, 1);
  EXPECT_FALSE(decoder.frame(assetID(), QUrl::fromLocalFile(m_dir.path(QStringLiteral("missing.mp4"))), 0, {}));
  const QString text = m_dir.write(QStringLiteral("notes.mp4"), QByteArray(512, 'x'));
  EXPECT_FALSE(decoder.frame(assetID(), QUrl::fromLocalFile(text), 0, {}));

  const QUrl url = writeClip(QStringLiteral("clip.mp4"));
  const std::atomic<bool> cancelled{true};
  EXPECT_FALSE(decoder.frame(assetID(), url, 0.5, {}, &cancelled));
  EXPECT_EQ(decoder.keptFrameCount(), 0);
  EXPECT_EQ(frameNumber(*decoder.frame(assetID(), url, 0.5, {})), 6);
}

// Many threads asking for frames of two clips at once all get the right frame.
TEST_F(SourceFrameDecoderTest, ConcurrentRequestsGetTheirOwnFrames) {
  SourceFrameDecoder decoder(m_probes, 3, SourceFrameDecoder::Limits{8, 2});
  const QUrl urls[] = {writeClip(QStringLiteral("a.mp4")), writeClip(QStringLiteral("b.mp4"), 100, QSize(64, 48), 12)};
  const int frameCounts[] = {24, 12};
  const QUuid ids[] = {assetID(), QUuid::createUuid()};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 12; ++i) {
        const int clip = (t + i) % 2;
        const int index = (t * 5 + i * 7) % frameCounts[clip];
        const auto image = decoder.frame(ids[clip], urls[clip], index / 12.0, QSizeF(64, 48));
        if (!image || frameNumber(*image, clip * 100) != index) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vorn
