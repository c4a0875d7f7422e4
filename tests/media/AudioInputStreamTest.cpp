/*
 * Checks two edges of audio input: a stream opened on a null device reports the open error from
 * start and delivers no buffer, and a planar buffer clamps its frame length to its capacity.
 */
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/QtAudioInputStream.h"

#include <QAudioDevice>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(QtAudioInputStreamTest, WithoutADeviceStartFailsWithQtsOpenErrorAndDeliversNothing) {
  const auto stream = makeQtAudioInputStream(QAudioDevice());
  int buffers = 0;
  const auto failure = stream->start([&](const PcmAudioBuffer&) { ++buffers; });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->domain, QStringLiteral("QAudio"));
  EXPECT_EQ(failure->code, static_cast<int>(QAudio::OpenError));
  stream->stop();
  EXPECT_EQ(buffers, 0);
}

TEST(PcmAudioBufferTest, FrameLengthStaysWithinTheCapacityAndChannelsArePlanar) {
  PcmAudioBuffer buffer(PcmAudioFormat{44100, 2}, 4);
  EXPECT_EQ(buffer.frameLength(), 4);
  buffer.setFrameLength(9);
  EXPECT_EQ(buffer.frameLength(), 4);
  buffer.setFrameLength(-1);
  EXPECT_EQ(buffer.frameLength(), 0);
  // The frame length is 0 by now, yet samples up to the capacity of 4 can still be addressed;
  // channel 1 starts right after channel 0.
  buffer.channel(1)[0] = 1.0f;
  EXPECT_EQ(buffer.channel(0)[3], 0.0f);
  EXPECT_EQ(buffer.channel(1) - buffer.channel(0), 4);
  EXPECT_EQ(PcmAudioFormat({44100, 2}).description(), QStringLiteral("44100 Hz, 2 ch, float32 planar"));
  EXPECT_FALSE((PcmAudioFormat{0, 1}).isValid());
}

}  // namespace
}  // namespace vorn
