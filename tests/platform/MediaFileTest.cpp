#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"

#include "mediasupport/OpenedFiles.h"
#include "mediasupport/TestClip.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <optional>

namespace vorn {
namespace {

TEST(RationalTime, ComparesExactlyAcrossTimescales) {
  EXPECT_EQ(RationalTime(1, 2), RationalTime(300, 600));
  // One NTSC frame is a little longer than 1/30 s; doubles of either would not say so reliably.
  EXPECT_GT(RationalTime(1001, 30000), RationalTime(20, 600));
  EXPECT_LT(RationalTime(1000, 30000), RationalTime(21, 600));
}

TEST(RationalTime, RoundsSecondsHalfAwayFromZero) {
  EXPECT_EQ(RationalTime::fromSeconds(0.5 / 600), RationalTime(1, 600));
  EXPECT_EQ(RationalTime::fromSeconds(-0.5 / 600), RationalTime(-1, 600));
  EXPECT_EQ(RationalTime::fromSeconds(1.0 / 30), RationalTime(20, 600));
  EXPECT_FALSE(RationalTime::fromSeconds(std::nan("")).isValid());
  EXPECT_LT(RationalTime::invalid(), RationalTime(-5, 1));
}

TEST(MediaFile, ProbesStreamsAndDuration) {
  test::TempDir dir;
  const QString path = dir.path("clip.mp4");
  ASSERT_EQ(test::writeTestClip(path, test::TestClipRecipe()), QString());

  const auto file = MediaFile::open(path);
  ASSERT_TRUE(file.ok()) << file.error().description.toStdString();
  ASSERT_EQ(file.value().streams().size(), 1u);
  const MediaStream* video = file.value().bestVideoStream();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->kind, MediaStream::Kind::video);
  EXPECT_EQ(video->codecName, QStringLiteral("mpeg4"));
  EXPECT_EQ(video->size, QSize(64, 48));
  EXPECT_EQ(video->bitsPerComponent, 8);
  EXPECT_NEAR(video->frameRate, 12.0, 0.6);  // an average over the stored span
  EXPECT_FALSE(file.value().hasAudio());
  ASSERT_TRUE(file.value().duration().isValid());
  EXPECT_NEAR(file.value().duration().seconds(), 2.0, 1.0 / 12);
}

// The audio beside the video is described, and the reader still finds and decodes the video.
TEST(MediaFile, DescribesAudioBesideVideo) {
  test::TempDir dir;
  const QString path = dir.path("clip.mov");
  test::TestClipRecipe desc;
  desc.withAudio = true;
  ASSERT_EQ(test::writeTestClip(path, desc), QString());

  const auto file = MediaFile::open(path);
  ASSERT_TRUE(file.ok()) << file.error().description.toStdString();
  EXPECT_TRUE(file.value().hasAudio());
  ASSERT_EQ(file.value().streams().size(), 2u);
  const MediaStream& audio = file.value().streams()[1];
  EXPECT_EQ(audio.kind, MediaStream::Kind::audio);
  EXPECT_EQ(audio.codecName, QStringLiteral("pcm_s16le"));
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_EQ(audio.channelCount, 2);
  EXPECT_EQ(file.value().bestVideoStream()->index, 0);

  auto reader = VideoFrameReader::open(path).take();
  const auto frame = reader->frame(RationalTime(7, 12));
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(test::testClipIndexOf(frame.value().image.pixelColor(32, 24)), 7);
}

// A copy cut short keeps its index, written up front, which promises 10 s of picture and sound while
// the samples stop after about 4 s: the file lasts as long as what of it decodes, and the last frame
// within that length really is there.
TEST(MediaFile, CutShortFileLastsAsLongAsWhatDecodes) {
  test::TempDir dir;
  const QString path = dir.path("cut.mov");
  test::TestClipRecipe desc;
  desc.frameCount = 120;
  desc.framesPerSecond = 12;
  desc.withAudio = true;
  desc.indexFirst = true;
  ASSERT_EQ(test::writeTestClip(path, desc), QString());
  const auto whole = MediaFile::open(path);
  ASSERT_TRUE(whole.ok());
  EXPECT_NEAR(whole.value().duration().seconds(), 10.0, 0.1);
  for (const MediaStream& stream : whole.value().streams()) EXPECT_FALSE(stream.cutShort);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(file.size() * 45 / 100));
  file.close();

  const auto cut = MediaFile::open(path);
  ASSERT_TRUE(cut.ok()) << cut.error().description.toStdString();
  const double seconds = cut.value().duration().seconds();
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, 6.0);
  const MediaStream* video = cut.value().bestVideoStream();
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->cutShort);
  EXPECT_LE(cut.value().duration(), video->duration);

  auto reader = VideoFrameReader::open(path).take();
  EXPECT_LE(reader->duration(), video->duration);
  const int last = static_cast<int>(std::floor(seconds * 12 - 1e-6));
  const auto frame = reader->frame(RationalTime(last, 12));
  ASSERT_TRUE(frame.ok()) << frame.error().description.toStdString();
  const QImage& image = frame.value().image;
  EXPECT_EQ(test::testClipIndexOf(image.pixelColor(image.width() / 2, image.height() / 2)), last % 27);
}

// Missing, empty, foreign and cut-short files fail with a reason, for probing and for decoding alike.
TEST(MediaFile, BadInputFailsWithItsReason) {
  test::TempDir dir;
  const QString clip = dir.path("clip.mp4");
  ASSERT_EQ(test::writeTestClip(clip, test::TestClipRecipe()), QString());
  QFile source(clip);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();

  struct Case {
    const char* name;
    QString path;
    MediaError::Kind expected;
  };
  const Case cases[] = {
      {"missing", dir.path("nothing-here.mp4"), MediaError::Kind::fileNotFound},
      {"folder", dir.path(), MediaError::Kind::fileNotFound},
      {"empty", dir.write("empty.mp4", QByteArray()), MediaError::Kind::notMedia},
      {"text", dir.write("notes.mp4", QByteArray("just some words, not a movie\n").repeated(50)),
       MediaError::Kind::notMedia},
      // The index of an MP4 sits at its end: cut short, nothing of it can be read.
      {"truncated mp4", dir.write("cut.mp4", bytes.left(bytes.size() / 2)), MediaError::Kind::notMedia},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto probed = MediaFile::open(c.path);
    ASSERT_FALSE(probed.ok());
    EXPECT_EQ(probed.error().kind, c.expected);
    EXPECT_FALSE(probed.error().description.isEmpty());
    const auto reader = VideoFrameReader::open(c.path);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error().kind, c.expected);
  }
}

// A file that names other files or addresses for FFmpeg to read is no media of its own, whatever it is named: an
// HLS playlist, as a playlist or named as a movie, naming a movie or an address; a concat list named as a movie; the
// pattern of a numbered sequence of pictures; a downloaded sound that is a playlist. Each is refused, saying what it is
// read as, and nothing it names is opened or reached. FFmpeg read the movie the playlists and the list name and the
// numbered picture; its own rules kept it from the address and from what a downloaded playlist names, but it opened
// each as the playlist it is.
TEST(MediaFile, AFileThatNamesOthersIsNotReadAsMedia) {
  test::TempDir dir;
  const QString outside = dir.path(QStringLiteral("outside"));
  QDir().mkpath(outside);
  const QString movie = outside + QStringLiteral("/outside.mp4");
  ASSERT_EQ(test::writeTestClip(movie, test::TestClipRecipe()), QString());
  const QString numbered = dir.write(QStringLiteral("outside/frame1.dpx"), QByteArray(2048, '\0'));
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* connection = server.nextPendingConnection()) {
      ++connections;
      connection->abort();
      connection->deleteLater();
    }
  });
  const auto playlist = [](const QString& segment) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + segment.toUtf8() +
           "\n#EXT-X-ENDLIST\n";
  };
  const struct {
    const char* name;
    QString path;
    QByteArray bytes;
  } cases[] = {
      {"an HLS playlist", dir.path(QStringLiteral("walk.m3u8")), playlist(movie)},
      {"an HLS playlist named as a movie", dir.path(QStringLiteral("walk.mp4")), playlist(movie)},
      {"an HLS playlist naming an address", dir.path(QStringLiteral("stream.m3u8")),
       playlist(QStringLiteral("http://127.0.0.1:%1/segment.ts").arg(server.serverPort()))},
      {"a concat list named as a movie", outside + QStringLiteral("/list.mov"),
       "ffconcat version 1.0\nfile outside.mp4\n"},
      {"a numbered sequence's pattern", outside + QStringLiteral("/frame%d.dpx"), QByteArray(2048, '\0')},
      {"a downloaded sound that is a playlist naming a movie", {}, playlist(movie)},
      {"a downloaded sound that is a playlist naming an address",
       {},
       playlist(QStringLiteral("http://127.0.0.1:%1/segment.ts").arg(server.serverPort()))},
  };
  test::OpenedFiles opens({outside});
  ASSERT_TRUE(opens.watching());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool downloaded = c.path.isEmpty();
    if (!downloaded) {
      QFile file(c.path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
    }
    // Opened apart from this thread, which answers the address meanwhile.
    std::future<std::optional<MediaError>> opening = std::async(std::launch::async, [&]() -> std::optional<MediaError> {
      if (downloaded) {
        const auto decoder = AudioDecoder::openBytes(c.bytes, AudioDecoder::Options(), QStringLiteral("voice.mp3"));
        return decoder.ok() ? std::nullopt : std::optional(decoder.error());
      }
      const MediaResult<MediaFile> file = MediaFile::open(c.path);
      return file.ok() ? std::nullopt : std::optional(file.error());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                test::kHangMilliseconds));
    const std::optional<MediaError> refused = opening.get();
    EXPECT_TRUE(refused.has_value()) << "opened as media";
    if (refused) {
      EXPECT_TRUE(refused->description.contains(QStringLiteral("names other files or addresses")))
          << refused->description.toStdString();
    }
    const QStringList read = opens.opened();
    EXPECT_FALSE(read.contains(movie)) << read.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(read.contains(numbered)) << read.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(connections, 0);
  }
}

}  // namespace
}  // namespace vorn
