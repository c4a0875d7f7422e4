/*
 * Records short takes from a source that hands over buffers on demand, then checks what the engine
 * reports and what libavformat reads back from the file. The engine writes 48 kHz mono AAC and
 * converts input that arrives in another format. A take runs from start through pushed buffers to
 * finish or cancel, and a file is probed after finish has completed it. start returns an error or
 * nothing, so false means success, while finish returns a result that is true on success.
 */
#include "media/ManualAudioSource.h"
#include "media/recording/AudioRecordingEngine.h"
#include "media/recording/SyntheticAudioSource.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vorn {
namespace {

using test::ManualAudioSource;

// What libavformat reads from a finished take.
struct TakeProbe {
  // The defaults tell outcomes apart: a duration of -1 means no audio stream was found, while 0
  // also stands for a stream that states no duration.
  bool containerOpened = false;
  QString containerName;
  int packets = 0;
  bool opened = false;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int sampleRate = 0;
  int channels = 0;
  std::int64_t bitRate = 0;
  double duration = -1;
};

TakeProbe probeTake(const QString& path) {
  TakeProbe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return probe;
  probe.containerOpened = true;
  probe.containerName = QString::fromLatin1(format->iformat->name);
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    AVPacket* packet = av_packet_alloc();
    // Reading runs to the end of the file and counts packets whatever stream they belong to. A
    // packet's data must be released before the next read, or it leaks.
    while (av_read_frame(format, packet) >= 0) {
      ++probe.packets;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
      const AVStream* stream = format->streams[index];
      probe.opened = true;
      probe.codec = stream->codecpar->codec_id;
      probe.sampleRate = stream->codecpar->sample_rate;
      probe.channels = stream->codecpar->ch_layout.nb_channels;
      probe.bitRate = stream->codecpar->bit_rate;
      probe.duration = stream->duration == AV_NOPTS_VALUE ? 0 : stream->duration * av_q2d(stream->time_base);
    }
  }
  avformat_close_input(&format);
  return probe;
}

void expectTakeFormat(const TakeProbe& probe) {
  // This assertion leaves just the helper, so the calling test carries on with its own checks.
  ASSERT_TRUE(probe.opened);
  EXPECT_EQ(probe.codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(probe.sampleRate, 48000);
  EXPECT_EQ(probe.channels, 1);
}

const PcmAudioFormat kFileFormat{48000, 1};
const PcmAudioFormat kCdStereo{44100, 2};

class AudioRecordingEngineTest : public ::testing::Test {
 protected:
  QString take(const char* name = "take.m4a") const { return dir.path(QString::fromLatin1(name)); }

  test::TempDir dir;
  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  AudioRecordingEngine engine{source};
};

TEST(AudioRecordingEngineCapacityTest, OutputRoomIsTheRateRatioRoundedUpPlusTheMargin) {
  struct Case {
    double rate;
    std::int64_t frames;
    std::int64_t capacity;
  };
  // 4,096 frames at 44.1 kHz become 4,096 × 48,000 / 44,100 = 4,458.2, rounded up to 4,459, plus a
  // margin of 64 gives 4,523. With no input frames the margin alone remains.
  const Case cases[] = {{44100, 4096, 4523}, {48000, 4096, 4160}, {96000, 4096, 2112},
                        {22050, 1, 67},      {8000, 0, 64},       {32000, 1000, 1564}};
  for (const Case& c : cases) {
    EXPECT_EQ(AudioRecordingEngine::conversionCapacity(c.rate, c.frames), c.capacity) << c.rate << " " << c.frames;
  }
}

TEST_F(AudioRecordingEngineTest, FileFormatBuffersAreWrittenWithoutAConverter) {
  ASSERT_FALSE(engine.start(take()));
  EXPECT_TRUE(engine.isRecording());
  source->pushTone(kFileFormat, 96000.0 / 48000.0);
  EXPECT_EQ(engine.converterInputFormat(), std::nullopt);
  EXPECT_DOUBLE_EQ(engine.elapsedSeconds(), 2.0);
  EXPECT_NEAR(engine.currentLevels().peak, 0.5f, 1e-3);

  const auto recorded = engine.finish();
  ASSERT_TRUE(recorded) << recorded.error().description().toStdString();
  EXPECT_EQ(recorded.value(), (RecordedAudio{take(), 2.0}));
  EXPECT_FALSE(engine.isRecording());
  EXPECT_EQ(engine.currentLevels(), AudioInputLevels::zero());
  EXPECT_EQ(source->stops, 1);

  const TakeProbe probe = probeTake(take());
  expectTakeFormat(probe);
  EXPECT_NEAR(probe.bitRate, 128000, 16000);
  EXPECT_NEAR(probe.duration, 2.0, 0.001);
  // 96,000 / 1,024 is 93.75, which would fit in 94 packets; 1,024 frames of encoder lead-in bring
  // it to 94.75, hence 95.
  EXPECT_EQ(probe.packets, 95);  // 96,000 frames in 1,024-frame AAC packets, the last one short
}

TEST_F(AudioRecordingEngineTest, CdStereoIsConvertedToFileFormatWithoutLosingItsEnd) {
  ASSERT_FALSE(engine.start(take()));
  source->pushTone(kCdStereo, 1.5);
  EXPECT_EQ(engine.converterInputFormat(), kCdStereo);
  const auto recorded = engine.finish();
  ASSERT_TRUE(recorded) << recorded.error().description().toStdString();
  // The converter's last milliseconds are drained into the take.
  EXPECT_NEAR(recorded.value().duration, 1.5, 0.001);
  const TakeProbe probe = probeTake(take());
  expectTakeFormat(probe);
  EXPECT_NEAR(probe.duration, 1.5, 0.001);
}

TEST_F(AudioRecordingEngineTest, AFormatChangeMidTakeReplacesTheConverterAndKeepsEveryPart) {
  ASSERT_FALSE(engine.start(take()));
  source->pushTone(kCdStereo, 0.5);
  EXPECT_EQ(engine.converterInputFormat(), kCdStereo);
  source->pushTone(PcmAudioFormat{32000, 1}, 0.5);
  EXPECT_EQ(engine.converterInputFormat(), (PcmAudioFormat{32000, 1}));
  source->pushTone(kFileFormat, 0.5);
  EXPECT_EQ(engine.converterInputFormat(), std::nullopt);
  const auto recorded = engine.finish();
  ASSERT_TRUE(recorded) << recorded.error().description().toStdString();
  // The parts are resampled separately, so the allowance is 0.002 s, or 96 frames of 72,000.
  // Losing a whole part would cost 24,000.
  EXPECT_NEAR(recorded.value().duration, 1.5, 0.002);
  EXPECT_NEAR(probeTake(take()).duration, recorded.value().duration, 0.001);
}

TEST_F(AudioRecordingEngineTest, ATakeWithoutAudioIsAFinishedFileWithoutFrames) {
  ASSERT_FALSE(engine.start(take()));
  const auto recorded = engine.finish();
  ASSERT_TRUE(recorded) << recorded.error().description().toStdString();
  // finish treats an empty take as a success of length 0. The probe is then checked at container
  // level, as there is no audio stream to inspect.
  EXPECT_EQ(recorded.value().duration, 0.0);
  // The MPEG-4 writer leaves out a track without samples; the container itself is complete.
  const TakeProbe probe = probeTake(take());
  EXPECT_TRUE(probe.containerOpened);
  EXPECT_TRUE(probe.containerName.contains(QStringLiteral("mp4")));
  EXPECT_EQ(probe.packets, 0);
}

TEST_F(AudioRecordingEngineTest, OneTakeAtATime) {
  // With nothing under way, finish reports an error, but cancel does nothing and leaves the source
  // alone.
  const auto notRecording = engine.finish();
  ASSERT_FALSE(notRecording);
  EXPECT_EQ(notRecording.error().kind, RecordingError::Kind::notRecording);
  engine.cancel();
  EXPECT_EQ(source->stops, 0);

  ASSERT_FALSE(engine.start(take()));
  // The refused start must touch nothing: no second file appears, and the first take goes on
  // counting, as its 0.25 s shows.
  const auto second = engine.start(take("second.m4a"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, RecordingError::Kind::alreadyRecording);
  EXPECT_FALSE(QFile::exists(take("second.m4a")));
  source->pushTone(kFileFormat, 0.25);
  EXPECT_DOUBLE_EQ(engine.elapsedSeconds(), 0.25);

  engine.cancel();
  EXPECT_FALSE(engine.isRecording());
  EXPECT_FALSE(QFile::exists(take()));
  EXPECT_EQ(engine.currentLevels(), AudioInputLevels::zero());
  EXPECT_EQ(engine.elapsedSeconds(), 0.0);
  // Buffers that arrive after the end are ignored.
  source->pushTone(kFileFormat, 0.25);
  EXPECT_FALSE(QFile::exists(take()));

  // The engine records again once idle.
  ASSERT_FALSE(engine.start(take("again.m4a")));
  source->pushTone(kFileFormat, 0.1);
  ASSERT_TRUE(engine.finish());
}

TEST_F(AudioRecordingEngineTest, StartFailuresLeaveNoFileAndReplaceNone) {
  source->startFailure = RecordingError{RecordingError::Kind::engineStartFailed,
                                        AudioError{QStringLiteral("QAudio"), 1, QStringLiteral("no device")}};
  EXPECT_EQ(engine.start(take()), source->startFailure);
  EXPECT_FALSE(QFile::exists(take()));
  EXPECT_FALSE(engine.isRecording());
  source->startFailure.reset();

  const QString existing = dir.write(QStringLiteral("existing.m4a"), QByteArrayLiteral("earlier take"));
  // An occupied path is refused, not overwritten. Reading the bytes back proves that the failure
  // path did not delete them either.
  const auto occupied = engine.start(existing);
  ASSERT_TRUE(occupied);
  EXPECT_EQ(occupied->kind, RecordingError::Kind::fileCreationFailed);
  QFile kept(existing);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArrayLiteral("earlier take"));

  const auto noContainer = engine.start(take("take.unknownext"));
  ASSERT_TRUE(noContainer);
  EXPECT_EQ(noContainer->kind, RecordingError::Kind::fileCreationFailed);
  EXPECT_FALSE(QFile::exists(take("take.unknownext")));
  // Of the three start calls just the first reached the source. The file is set up before the
  // source starts, so a bad path costs no start.
  EXPECT_EQ(source->starts, 1);
}

TEST_F(AudioRecordingEngineTest, AFailedWriteSticksAndFinishDeletesTheFile) {
  std::atomic<int> packets = 0;
  const AudioError diskFull{QStringLiteral("posix"), 28, QStringLiteral("No space left on device")};
  engine.setWriteFaultForTesting([&]() -> std::optional<AudioError> {
    // The first five calls pass and the sixth fails. Half a second is 24,000 frames, about 24
    // packets, so the failure falls inside the first push.
    if (++packets > 5) return diskFull;
    return std::nullopt;
  });
  ASSERT_FALSE(engine.start(take()));
  source->pushTone(kFileFormat, 0.5);
  const double elapsedAtFailure = engine.elapsedSeconds();
  EXPECT_LT(elapsedAtFailure, 0.5);
  // After the failure further audio is dropped and elapsed time stands still, but the take stays
  // open until finish, which hands over the stored error and deletes the file.
  source->pushTone(kFileFormat, 0.5);
  EXPECT_EQ(engine.elapsedSeconds(), elapsedAtFailure);
  EXPECT_TRUE(engine.isRecording());

  const auto finished = engine.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), (RecordingError{RecordingError::Kind::conversionFailed, diskFull}));
  EXPECT_FALSE(QFile::exists(take()));
  EXPECT_FALSE(engine.isRecording());
}

TEST_F(AudioRecordingEngineTest, ConversionFailuresStickWithTheirReason) {
  struct Case {
    const char* name;
    PcmAudioFormat format;
    std::int64_t frames;
    QString domain;
    int code;
  };
  // The fractional rate fails when a converter is chosen. At 1 Hz, 50,000 frames would need room
  // for 50,000 × 48,000 + 64 = 2,400,000,064 output frames, more than the 2,147,483,647 a signed
  // 32-bit count can hold.
  const Case cases[] = {
      {"no converter for a fractional rate", {44100.5, 1}, 4096, QStringLiteral("studio.vorn.recording"), 1},
      {"no output buffer that large", {1, 1}, 50000, QStringLiteral("ffmpeg"), AVERROR(ENOMEM)},
  };
  // Both cases reuse one engine and one path. That works because finish ends the failed take and
  // deletes its file; start would refuse a path that is still occupied.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(engine.start(take()));
    source->pushTone(kFileFormat, 0.1);
    source->push(PcmAudioBuffer(c.format, c.frames));
    source->pushTone(kFileFormat, 0.1);
    // Just the first tone counts: 4,800 frames / 48,000 = 0.1 s. The tone after the failed buffer
    // is dropped although its format needs no converter.
    EXPECT_DOUBLE_EQ(engine.elapsedSeconds(), 0.1);
    const auto finished = engine.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().kind, RecordingError::Kind::conversionFailed);
    ASSERT_TRUE(finished.error().underlying);
    EXPECT_EQ(finished.error().underlying->domain, c.domain);
    EXPECT_EQ(finished.error().underlying->code, c.code);
    EXPECT_FALSE(QFile::exists(take()));
  }
}

TEST(AudioRecordingEngineNoConverterTest, TheFailureNamesBothFormats) {
  test::TempDir dir;
  auto source = std::make_shared<ManualAudioSource>();
  AudioRecordingEngine engine(source);
  ASSERT_FALSE(engine.start(dir.path(QStringLiteral("take.m4a"))));
  source->push(PcmAudioBuffer(PcmAudioFormat{44100.5, 2}, 16));
  const auto finished = engine.finish();
  ASSERT_FALSE(finished);
  ASSERT_TRUE(finished.error().underlying);
  EXPECT_EQ(finished.error().underlying->description,
            QStringLiteral("No converter from 44100.5 Hz, 2 ch, float32 planar to 48000 Hz, 1 ch, float32 planar"));
}

TEST(AudioRecordingEngineSyntheticTest, ASyntheticToneRecordsWithItsLevels) {
  test::TempDir dir;
  auto source = std::make_shared<SyntheticAudioSource>(48000, 1);
  AudioRecordingEngine engine(source);
  EXPECT_EQ(engine.sourceDisplayName(), QStringLiteral("Synthetic"));
  EXPECT_FALSE(engine.requiresMicrophoneAccess());
  ASSERT_FALSE(engine.start(dir.path(QStringLiteral("tone.m4a"))));
  // At 48 kHz a 1,000 Hz tone has 48 samples a cycle, so its peak comes close to the amplitude of
  // 0.25 and its rms to 0.25 / √2, about 0.177.
  source->emitTone(1000, 0.25f, 1.0);
  EXPECT_NEAR(engine.currentLevels().peak, 0.25f, 1e-3);
  EXPECT_NEAR(engine.currentLevels().rms, 0.25f / std::sqrt(2.0f), 1e-3);
  const auto recorded = engine.finish();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded.value().duration, 1.0);
}

}  // namespace
}  // namespace vorn
