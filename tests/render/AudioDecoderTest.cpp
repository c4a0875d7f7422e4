/*
 * Writes a one-second 440 Hz mono tone at 8000 Hz, decodes it as stereo and compares the samples
 * with the sine worked out directly. Seeks and reads share one decoder, so each read starts where
 * the last call left it.
 */
#include "platform/media/AudioDecoder.h"

#include "ToneFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vorn {
namespace {

double toneAt(double seconds, double amplitude = 0.5) {
  return amplitude * std::sin(2 * std::numbers::pi * 440 * seconds);
}

TEST(AudioDecoderTest, SeeksExactlyAndPlaysMonoOnBothChannelsAtFullLevel) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("mono.flac"));
  ASSERT_TRUE(test::writeToneFile(path, {440, 0.5, 1, 8000, 1}).isEmpty());
  auto opened = AudioDecoder::open(path, {8000, 2, -1});
  ASSERT_TRUE(opened);
  auto decoder = opened.take();
  EXPECT_EQ(decoder->stream().channelCount, 1);

  // Two interleaved samples per frame; 400 frames last 0.05 s.
  std::vector<float> samples(2 * 400);
  // The last seek, to frame 900, lands inside frames 800 to 1199 that were just read.
  for (const double at : {0.6, 0.1, 0.1125}) {  // backwards, then a little forwards
    ASSERT_FALSE(decoder->seek(RationalTime::fromSeconds(at, 8000)));
    ASSERT_EQ(decoder->read(samples.data(), 400).value(), 400);
    for (int frame = 0; frame < 400; frame += 37) {
      EXPECT_NEAR(samples[2 * frame], toneAt(at + frame / 8000.0), 2e-4) << at << " " << frame;
      EXPECT_EQ(samples[2 * frame], samples[2 * frame + 1]);
    }
  }
  // Reading on to the end gives what is left, then nothing.
  ASSERT_FALSE(decoder->seek(RationalTime::fromSeconds(0.95, 8000)));
  // 0.95 s is frame 7600 of 8000, so exactly 400 frames remain; the end is then a count of zero,
  // not an error.
  EXPECT_EQ(decoder->read(samples.data(), 400).value(), 400);
  EXPECT_EQ(decoder->read(samples.data(), 400).value(), 0);
  EXPECT_TRUE(decoder->seek(RationalTime::invalid()));

  auto noStream = AudioDecoder::open(path, {8000, 2, 3});
  ASSERT_FALSE(noStream);
  EXPECT_EQ(noStream.error().kind, MediaError::Kind::noAudioStream);
}

}  // namespace
}  // namespace vorn
