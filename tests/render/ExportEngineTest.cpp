/*
 * Exports generated pictures and sound through ExportEngine and ImageExporter, then probes or
 * decodes the written files and checks what they hold. A test fills an ExportRequest with borrowed
 * pointers to sources that live on its own stack or in a local unique_ptr, so the sources have to
 * outlive the call to run. That call either returns with the finished file at outputPath or throws
 * an ExportError, and the failure tests check both the message and what is left on disk. Planning
 * steps such as framePlan, stillTime and gainFor are also called directly with numbers that can be
 * worked by hand.
 */
#include "ExportTestSupport.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/HeifPicture.h"
#include "platform/image/PictureReader.h"
#include "render/export/ExportEngine.h"
#include "render/export/ExportError.h"
#include "render/export/ExportLoudness.h"
#include "render/export/ExportSettings.h"
#include "render/export/ImageExporter.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sys/resource.h>

namespace vorn {
namespace {

using test::probeFile;
using test::SineAudioSource;
using test::SyntheticFrameSource;

// Both sides are even, which the 4:2:0 formats need because they halve the chroma planes in each
// direction. The small size keeps the many encodes quick.
constexpr QSize kTiny(64, 36);

// Builds the common movie request at 30 frames a second, so a test can count its pictures as
// seconds times 30: 0.2 s gives 6 and 10 s gives 300. The sources are borrowed and must live until
// run returns. A null audio source makes a movie without a sound track. The container is left at
// its default, so a test that needs MOV or M4V sets it afterwards.
ExportRequest movieRequest(const QString& path, ExportFrameSource* frames, ExportAudioSource* audio, double seconds) {
  ExportRequest request;
  request.outputPath = path;
  request.duration = seconds;
  request.renderSize = kTiny;
  request.frames = frames;
  request.audio = audio;
  request.options.projectFrameRate = 30;
  request.options.quality = ExportQuality::low;
  return request;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// The Hidden filter matters: without it entryList passes over names that start with a dot, and a
// forgotten temporary file of that kind would go unseen.
QStringList leftovers(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

// Ten seconds at 30 frames a second are 300 pictures starting at 0/30 to 299/30 s, so the last one
// asked for lies at 9.967 s and not at the end time itself.
TEST(ExportEngineTest, TenSecondMovieHasEveryFrameAndMatchingSound) {
  test::TempDir dir;
  SyntheticFrameSource frames(kTiny);
  SineAudioSource audio(0.2);
  std::vector<double> progress;
  ExportRequest request = movieRequest(dir.path("cut.mp4"), &frames, &audio, 10.0);
  request.onProgress = [&](double p) { progress.push_back(p); };
  ExportEngine::run(request);

  const test::ProbedFile file = probeFile(dir.path("cut.mp4"));
  ASSERT_EQ(file.video.size(), 1u);
  ASSERT_EQ(file.audio.size(), 1u);
  EXPECT_EQ(file.video[0].packets, 300);
  EXPECT_NEAR(file.video[0].duration, 10.0, 1e-6);
  // Sound gets a wider tolerance than the pictures because AAC is coded in blocks of 1024 samples,
  // about 21 ms at 48 kHz, so a track need not end exactly on the asked time.
  EXPECT_NEAR(file.audio[0].duration, 10.0, 0.05);
  EXPECT_NEAR(file.duration, 10.0, 0.05);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);
  // One report for each whole percent from 0 to 100 makes 101, and the bound leaves room for one
  // more.
  EXPECT_LE(progress.size(), 102u) << "progress is throttled to whole percents";
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  const std::vector<double> asked = frames.times();
  ASSERT_EQ(asked.size(), 300u);
  EXPECT_NEAR(asked[299], 299.0 / 30.0, 1e-9);
}

// However slow the encoder, the pictures are drawn only a few frames ahead of it: each drawing thread
// fills a queue of ExportEngine::kRenderAhead converted pictures and then waits, so an export's memory does
// not grow with the movie.
TEST(ExportEngineTest, PicturesAreDrawnOnlyAFewFramesAheadOfTheEncoder) {
  test::TempDir dir;
  class TwoThreads : public SyntheticFrameSource {
   public:
    using SyntheticFrameSource::SyntheticFrameSource;
    // Has to equal kWorkers below, from which the expected queue sizes are worked out.
    int concurrency() const override { return 2; }
  } frames(kTiny);
  constexpr int kWorkers = 2;
  constexpr int kFrames = 300;
  // Guards the counters and the held flag, which the drawing hook and the progress callback both
  // use.
  std::mutex mutex;
  std::condition_variable changed;
  int drawn = 0;    // frames the drawing threads have started
  int written = 0;  // frames the encoder has reported written
  int mostAhead = 0;
  bool held = false;
  // Runs for each picture as it is drawn. Counting and comparing under one lock keeps drawn and
  // written consistent, so mostAhead is a lead that really occurred. The empty string returned
  // means that the picture did not fail; the failure test further down returns a message here
  // instead.
  frames.hook = [&](double) {
    std::lock_guard lock(mutex);
    ++drawn;
    mostAhead = std::max(mostAhead, drawn - written);
    changed.notify_all();
    return QString();
  };
  ExportRequest request = movieRequest(dir.path("held.mp4"), &frames, nullptr, 10.0);
  request.onProgress = [&](double progress) {
    std::unique_lock lock(mutex);
    // Turns progress back into a count of written pictures, taking the pictures to fill the first
    // 0.999 of the range. After 4 of 300 pictures the report is 4 / 300 * 0.999 = 0.01332, and
    // 0.01332 / 0.999 * 300 gives 4 again. The final 1.0 gives 300.3, which rounds to 300.
    written = static_cast<int>(std::lround(progress / 0.999 * kFrames));
    // Only the first report waits. The closing report of 1.0 must not, since no further picture
    // would be drawn to wake it.
    if (held || progress >= 1.0) return;
    // Set before the wait so that later reports pass straight through. The wait releases the mutex
    // while it sleeps; if it kept it, the drawing hook could not raise drawn and the export would
    // stand still.
    held = true;
    // The encoder stops at its first frame until the drawing threads have filled every queue.
    changed.wait(lock, [&] { return drawn >= written + kWorkers * ExportEngine::kRenderAhead; });
  };
  ExportEngine::run(request);

  EXPECT_EQ(probeFile(dir.path("held.mp4")).video.at(0).packets, kFrames);
  EXPECT_EQ(drawn, kFrames);
  // The lower bound shows that the queues really were filled while the encoder stood still;
  // without it, an engine that draws one picture at a time would pass the upper bound too.
  EXPECT_GE(mostAhead, kWorkers * ExportEngine::kRenderAhead);
  // A full queue and one picture being drawn per thread, the one being encoded, and the three frames that
  // progress may lag behind (reported once a percent, so after every fourth of 300 frames).
  EXPECT_LE(mostAhead, kWorkers * (ExportEngine::kRenderAhead + 1) + 1 + 3);
}

// A movie's 5.1 sound track names its layout: AAC in MP4 as well as the PCM a QuickTime movie carries.
TEST(ExportEngineTest, SurroundMovieSoundCarriesANamedLayout) {
  struct Case {
    const char* name;
    ExportContainer container;
    const char* codec;
    // These are FFmpeg's names: 5.1 has its surround pair at the back, 5.1(side) has it at the
    // sides.
    const char* layout;
  };
  const Case cases[] = {
      {"surround.mp4", ExportContainer::mp4, "aac", "5.1"},
      {"surround.mov", ExportContainer::mov, "pcm_s16le", "5.1(side)"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticFrameSource frames(kTiny);
    // The source itself has six channels. The sound file cases below show that asking for surround
    // from a two-channel source gives a two-channel file.
    SineAudioSource audio(0.2, 1000, 6);
    ExportRequest request = movieRequest(dir.path(QString::fromLatin1(c.name)), &frames, &audio, 0.5);
    request.options.container = c.container;
    request.options.audio.channels = ExportAudioChannels::surround51;
    ExportEngine::run(request);
    const test::ProbedFile file = probeFile(request.outputPath);
    ASSERT_EQ(file.audio.size(), 1u);
    EXPECT_EQ(file.audio[0].codec.toStdString(), c.codec);
    EXPECT_EQ(file.audio[0].channels, 6);
    EXPECT_EQ(file.audio[0].channelLayout.toStdString(), c.layout);
  }
}

// One row of the encoding table: the options asked for, from encoding to hdrMetadata, followed by
// what the probe must find in the file. The two halves may disagree on purpose, where the engine
// replaces a choice that the codec or container cannot hold.
struct CodecCase {
  const char* name;
  ExportEncoding encoding;
  ExportContainer container;
  ExportBitDepth bitDepth;
  ExportColorSpace colorSpace;
  bool alpha;
  bool hdrMetadata;
  const char* formatName;
  const char* codec;
  // The profile number as FFmpeg reports it, which has a meaning only together with the codec: 2
  // is Main 10 for HEVC but the standard 422 flavour for ProRes.
  int profile;
  const char* pixelFormat;
  const char* primaries;
  const char* transfer;
  const char* matrix;
  // The four-character sample entry code. HEVC is expected under hvc1 and not hev1, because
  // Apple's players open only the former.
  const char* tag;
  const char* audioCodec;
  // The major brand is four characters long, padded with spaces, so the trailing spaces in the
  // table are part of the value.
  const char* brand;
};

// Besides the plain pairings, two rows check replaced choices: HEVC asked for twelve bits is
// written with ten, and ProRes asked for in MP4 is written as a QuickTime movie with PCM sound.
TEST(ExportEngineTest, EachEncodingWritesItsCodecProfilePixelsAndColourTags) {
  const CodecCase cases[] = {
      {"h264 mp4", ExportEncoding::h264, ExportContainer::mp4, ExportBitDepth::eight, ExportColorSpace::rec709, false,
       false, "mp4", "h264", 100, "yuv420p", "bt709", "bt709", "bt709", "avc1", "aac", "isom"},
      {"h264 m4v", ExportEncoding::h264, ExportContainer::m4v, ExportBitDepth::eight, ExportColorSpace::sRGB, false,
       false, "mp4", "h264", 100, "yuv420p", "bt709", "iec61966-2-1", "bt709", "avc1", "aac", "M4V "},
      {"h264 mov", ExportEncoding::h264, ExportContainer::mov, ExportBitDepth::eight, ExportColorSpace::rec709, false,
       false, "mov", "h264", 100, "yuv420p", "bt709", "bt709", "bt709", "avc1", "pcm_s16le", "qt  "},
      {"hevc p3", ExportEncoding::hevc, ExportContainer::mp4, ExportBitDepth::eight, ExportColorSpace::displayP3, false,
       false, "mp4", "hevc", 1, "yuv420p", "smpte432", "iec61966-2-1", "bt709", "hvc1", "aac", "isom"},
      {"hevc pq", ExportEncoding::hevc, ExportContainer::mov, ExportBitDepth::ten, ExportColorSpace::rec2020PQ, false,
       true, "mov", "hevc", 2, "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", "hvc1", "pcm_s16le", "qt  "},
      {"hevc hlg", ExportEncoding::hevc, ExportContainer::mp4, ExportBitDepth::twelve, ExportColorSpace::rec2020HLG,
       false, true, "mp4", "hevc", 2, "yuv420p10le", "bt2020", "arib-std-b67", "bt2020nc", "hvc1", "aac", "isom"},
      {"prores 422", ExportEncoding::proRes422, ExportContainer::mov, ExportBitDepth::ten, ExportColorSpace::rec709,
       false, false, "mov", "prores", 2, "yuv422p10le", "bt709", "bt709", "bt709", "apcn", "pcm_s16le", "qt  "},
      // ProRes lives only in QuickTime: an MPEG-4 choice is moved to MOV. The decoder reports 4444 as 12-bit.
      {"prores 4444 alpha", ExportEncoding::proRes4444, ExportContainer::mp4, ExportBitDepth::ten,
       ExportColorSpace::rec709, true, false, "mov", "prores", 4, "yuva444p12le", "bt709", "bt709", "bt709",
       "ap4h", "pcm_s16le", "qt  "},
  };
  test::TempDir dir;
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticFrameSource frames(kTiny, c.bitDepth != ExportBitDepth::eight);
    SineAudioSource audio(0.2);
    // The suffix names no container, so the format and brand found below can only come from the
    // request's options.
    const QString path = dir.path(QString::fromUtf8(c.name).replace(' ', '_') + ".movie");
    ExportRequest request = movieRequest(path, &frames, &audio, 0.2);
    request.options.encoding = c.encoding;
    request.options.container = c.container;
    request.options.bitDepth = c.bitDepth;
    request.options.colorSpace = c.colorSpace;
    request.options.includeAlpha = c.alpha;
    request.options.writeHDRMetadata = c.hdrMetadata;
    ExportEngine::run(request);
    const test::ProbedFile file = probeFile(path);
    // FFmpeg reads MP4 and QuickTime files with one demuxer whose name is a list holding both mov
    // and mp4. This check therefore only places the file in that family, and the brand below tells
    // the two apart.
    EXPECT_TRUE(file.formatName.contains(QString::fromUtf8(c.formatName))) << file.formatName.toStdString();
    EXPECT_EQ(file.majorBrand.toStdString(), c.brand);
    ASSERT_EQ(file.video.size(), 1u);
    const test::ProbedStream& v = file.video[0];
    EXPECT_EQ(v.codec.toStdString(), c.codec);
    EXPECT_EQ(v.profile, c.profile);
    EXPECT_EQ(v.pixelFormat.toStdString(), c.pixelFormat);
    EXPECT_EQ(v.primaries.toStdString(), c.primaries);
    EXPECT_EQ(v.transfer.toStdString(), c.transfer);
    EXPECT_EQ(v.matrix.toStdString(), c.matrix);
    EXPECT_EQ(v.tag.toStdString(), c.tag);
    // HDR10's static metadata is stored by the container, for PQ only: the first frame's green is the whole
    // signal, PQ's 10,000 cd/m².
    const bool hdr10 = c.hdrMetadata && c.colorSpace == ExportColorSpace::rec2020PQ;
    // The HLG row asks for HDR metadata as well and must come out without it, since a static
    // mastering description belongs to HDR10, which uses PQ.
    EXPECT_EQ(v.hasMasteringDisplay, hdr10);
    EXPECT_EQ(v.maxCLL, hdr10 ? 10000 : 0);
    EXPECT_EQ(v.packets, 6);
    ASSERT_EQ(file.audio.size(), 1u);
    EXPECT_EQ(file.audio[0].codec.toStdString(), c.audioCodec);
    EXPECT_EQ(file.audio[0].channels, 2);
  }
}

TEST(ExportEngineTest, MovieSoundFollowsTheChosenLayoutAndRate) {
  test::TempDir dir;
  SyntheticFrameSource frames(kTiny);
  SineAudioSource audio(0.2);
  ExportRequest request = movieRequest(dir.path("surround.mov"), &frames, &audio, 0.5);
  request.options.container = ExportContainer::mov;
  request.options.audio.channels = ExportAudioChannels::surround51;
  request.options.audio.bitDepth = ExportAudioBitDepth::twentyFour;
  // The 96 kHz rate survives here because a QuickTime movie carries PCM. The AAC sound file case
  // below asks for the same rate and gets 48 kHz.
  request.options.audio.sampleRate = ExportAudioSampleRate::k96;
  ExportEngine::run(request);
  const test::ProbedFile file = probeFile(dir.path("surround.mov"));
  ASSERT_EQ(file.audio.size(), 1u);
  EXPECT_EQ(file.audio[0].codec, QStringLiteral("pcm_s24le"));
  EXPECT_EQ(file.audio[0].channels, 6);
  EXPECT_EQ(file.audio[0].sampleRate, 96000);
}

// A changed rate plans one time more than duration times rate, so one second gives 31 entries at
// 30 and 25 entries at 24. An unchanged rate plans just the frames themselves, which is 30 for one
// second at 29.97.
TEST(ExportEngineTest, FramePlanKeepsOrResamplesTheRate) {
  ExportOptions options;
  options.projectFrameRate = 25;
  options.frameRate = ExportFrameRate::fps30;
  ExportEngine::FramePlan plan = ExportEngine::framePlan(options, 1.0);
  ASSERT_EQ(plan.sourceTimes.size(), 31u);
  EXPECT_EQ(plan.rateNum, 30);
  // Output 1/30 s is nearest source 1/25 s; the last output times repeat the last source frame.
  EXPECT_NEAR(plan.sourceTimes[1], 1.0 / 25, 1e-12);
  // The last output time is 1.0 s, which would be source frame 25. One second at 25 frames a
  // second holds only frames 0 to 24, so the plan stays on frame 24, at 0.96 s.
  EXPECT_NEAR(plan.sourceTimes[30], 24.0 / 25, 1e-12);

  options.frameRate = ExportFrameRate::fps24;
  EXPECT_EQ(ExportEngine::framePlan(options, 1.0).sourceTimes.size(), 25u);

  // Output 0.5 s at 2 fps lies halfway between source frames at 0.25 s and 0.75 s: the later wins.
  options.projectFrameRate = 2;
  options.frameRate = ExportFrameRate::fps25;
  plan = ExportEngine::framePlan(options, 1.0);
  EXPECT_NEAR(plan.sourceTimes[0], 0.0, 1e-12);

  // 29.97 against 29.97002997 is no change of rate: frames keep their own times.
  options.projectFrameRate = 29.97;
  options.frameRate = ExportFrameRate::fps29_97;
  plan = ExportEngine::framePlan(options, 1.0);
  // The rate is kept as the exact fraction 30000/1001. Frame 29 then starts at 29 * 1001 / 30000 =
  // 0.96763 s; a rounded 29.97 would let the times drift away from the encoded timestamps over a
  // long movie.
  EXPECT_EQ(plan.rateNum, 30000);
  EXPECT_EQ(plan.rateDen, 1001);
  EXPECT_EQ(plan.sourceTimes.size(), 30u);
  EXPECT_NEAR(plan.sourceTimes[29], 29 * 1001.0 / 30000, 1e-12);
}

TEST(ExportEngineTest, ResampledMovieRepeatsSourceFrames) {
  test::TempDir dir;
  SyntheticFrameSource frames(kTiny);
  ExportRequest request = movieRequest(dir.path("resampled.mp4"), &frames, nullptr, 1.0);
  request.options.projectFrameRate = 25;
  request.options.frameRate = ExportFrameRate::fps30;
  ExportEngine::run(request);
  const test::ProbedFile file = probeFile(dir.path("resampled.mp4"));
  ASSERT_EQ(file.video.size(), 1u);
  // Of the 31 pictures in the file, 25 show a new source frame and six repeat the one before.
  EXPECT_EQ(file.video[0].packets, 31);
  EXPECT_TRUE(file.audio.empty());
  // A repeated source frame is drawn once.
  EXPECT_EQ(frames.times().size(), 25u);
}

TEST(ExportEngineTest, LoudnessNormalisationReachesTheTargetWithinHalfALoudnessUnit) {
  test::TempDir dir;
  for (const double target : {-23.0, -16.0}) {
    SCOPED_TRACE(target);
    // An amplitude of 0.05 peaks at 20 * log10(0.05) = -26 dBFS. That is far enough below the -1
    // dBTP ceiling for the loudness target to decide the gain for both targets.
    SineAudioSource audio(0.05);
    ExportRequest request;
    request.outputPath = dir.path("normalised.wav");
    request.duration = 3.0;
    request.audio = &audio;
    request.options.outputType = ExportOutputType::audio;
    request.options.audio.codec = ExportAudioCodec::lpcm;
    request.options.audio.bitDepth = ExportAudioBitDepth::twentyFour;
    request.options.audio.normalizeLoudness = true;
    request.options.audio.loudnessTargetLUFS = target;
    ExportEngine::run(request);
    const test::DecodedAudio decoded = test::decodeAudio(request.outputPath);
    ASSERT_EQ(decoded.channels, 2);
    // The samples are interleaved: three seconds at 48000 frames with two values each. A lost or
    // added block at either end would show up here.
    EXPECT_EQ(decoded.samples.size(), 3u * 48000u * 2u);
    EXPECT_NEAR(test::integratedLoudness(decoded), target, 0.5);
  }
}

// Sample values can sit well below the waveform they stand for: a tone at a quarter of the rate,
// sampled 45° off its crests, never shows more than 0.71 of its 0.5 amplitude. The ceiling holds for
// the true peak, so both a plain tone and that one end at -1 dBTP, not above it.
TEST(ExportEngineTest, NormalisationGainStopsAtTheTruePeakCeiling) {
  struct Case {
    const char* name;
    double frequency;
    // In radians. At 48 kHz a 12 kHz tone advances 90° a sample, so starting at 45° puts each
    // sample at 0.5 * 0.707 = 0.354 in size. A gain worked out from samples alone would take the
    // waveform 3 dB past the ceiling.
    double phase;
  };
  const Case cases[] = {
      {"crests on samples", 1000, 0},
      {"crests between samples", 12000, M_PI / 4},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SineAudioSource audio(0.5, c.frequency, 2, c.phase);
    ExportRequest request;
    request.outputPath = dir.path("loud.flac");
    request.duration = 2.0;
    request.audio = &audio;
    request.options.outputType = ExportOutputType::audio;
    request.options.audio.codec = ExportAudioCodec::flac;
    request.options.audio.bitDepth = ExportAudioBitDepth::twentyFour;
    request.options.audio.normalizeLoudness = true;
    // Beyond what either tone can reach under the ceiling.
    request.options.audio.loudnessTargetLUFS = 5;
    ExportEngine::run(request);
    const test::DecodedAudio decoded = test::decodeAudio(request.outputPath);
    // The check works in both directions: a gain from sample peaks would end near +2 dBTP for the
    // second tone, and an overcautious one would end below -1.02.
    EXPECT_NEAR(test::truePeakDB(decoded), -1.0, 0.02);
    EXPECT_LT(test::integratedLoudness(decoded), 4.5) << "the ceiling, not the target, set the gain";
  }

  // Silence asks for more than the limit: +20 dB, and no peak to hold it back.
  const ExportLoudnessResult silent = ExportLoudnessAnalyzer::gainFor(-HUGE_VAL, 0, -14);
  EXPECT_TRUE(silent.clamped);
  EXPECT_DOUBLE_EQ(silent.gainDB, 20);
  // Going from -60 to -14 LUFS would take 46 dB, which is cut to the 20 dB limit. The peak of 0.01
  // is -40 dB and rises only to -20 dB, so the ceiling plays no part.
  const ExportLoudnessResult quiet = ExportLoudnessAnalyzer::gainFor(-60, 0.01, -14);
  EXPECT_TRUE(quiet.clamped);
  EXPECT_FALSE(quiet.peakLimited);
  EXPECT_NEAR(quiet.gainDB, 20.0, 1e-9);
  // The target wants 16 dB, which is inside the limit, but a peak of 0.5 is already at -6.02 dB.
  // Only 5.02 dB are left below the -1 dB ceiling, so the peak sets the gain.
  const ExportLoudnessResult peaky = ExportLoudnessAnalyzer::gainFor(-30, 0.5, -14);
  EXPECT_FALSE(peaky.clamped);
  EXPECT_TRUE(peaky.peakLimited);
  EXPECT_NEAR(peaky.gainDB, -1 - 20 * std::log10(0.5), 1e-9);
}

// Bursts of a 12 kHz tone, 20 ms every 250 ms, with silence between them; every crest falls an eighth of a
// sample past a sample at 48 kHz.
class BurstAudioSource : public ExportAudioSource {
 public:
  int sourceChannelCount() const override { return 2; }
  // Takes over the position as well as the format, so that starting again at the same frame yields
  // identical samples. Normalisation depends on this, because a gain measured on one pass is
  // applied to another.
  void start(int sampleRate, int channelCount, std::int64_t frame) override {
    m_rate = sampleRate;
    m_channels = channelCount;
    m_position = frame;
  }
  void read(float* out, int frameCount) override {
    // At 48 kHz the period is 12000 frames, or 250 ms, and the burst length below is 960 frames,
    // or 20 ms, which holds 240 whole cycles of the tone.
    const std::int64_t period = m_rate / 4;
    const std::int64_t length = m_rate / 50;
    for (int i = 0; i < frameCount; ++i, ++m_position) {
      const std::int64_t at = m_position % period;
      // This is 78.75°. At 48 kHz the tone moves 90° a sample, so a crest follows 11.25° later, an
      // eighth of a sample. The highest sample is 0.5 * sin(78.75°) = 0.490, slightly under the
      // real crest of 0.5.
      const double phase = 0.4375 * M_PI;
      const float v =
          at < length ? static_cast<float>(0.5 * std::sin(2 * M_PI * 12000.0 * double(at) / m_rate + phase)) : 0.0f;
      // Frames are interleaved and the same value goes to each channel, so the buffer needs room
      // for frameCount times m_channels floats.
      for (int c = 0; c < m_channels; ++c) out[i * m_channels + c] = v;
    }
  }

 private:
  std::int64_t m_rate = 48000;
  int m_channels = 2;
  std::int64_t m_position = 0;
};

// A normalised sound file of 12 kHz bursts keeps its true peak at or under the ceiling whatever its format,
// measured on the file as written: the loudness the target asks for would put the bursts well above it.
TEST(ExportEngineTest, NormalisedBurstsKeepTheirTruePeakUnderTheCeilingInEveryFormat) {
  struct Case {
    const char* name;
    ExportAudioCodec codec;
    ExportAudioBitDepth depth;
    // Each case stays at 48 kHz, the rate for which the burst's starting phase was chosen to place
    // the crests between samples.
    ExportAudioSampleRate rate;
    const char* file;
  };
  const Case cases[] = {
      {"16-bit PCM", ExportAudioCodec::lpcm, ExportAudioBitDepth::sixteen, ExportAudioSampleRate::k48, "bursts.wav"},
      {"24-bit PCM", ExportAudioCodec::lpcm, ExportAudioBitDepth::twentyFour, ExportAudioSampleRate::k48, "bursts.wav"},
      {"32-bit float PCM", ExportAudioCodec::lpcm, ExportAudioBitDepth::thirtyTwoFloat, ExportAudioSampleRate::k48,
       "bursts.wav"},
      {"FLAC", ExportAudioCodec::flac, ExportAudioBitDepth::twentyFour, ExportAudioSampleRate::k48, "bursts.flac"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurstAudioSource audio;
    ExportRequest request;
    request.outputPath = dir.path(QString::fromUtf8(c.file));
    request.duration = 4.0;
    request.audio = &audio;
    request.options.outputType = ExportOutputType::audio;
    request.options.audio.codec = c.codec;
    request.options.audio.bitDepth = c.depth;
    request.options.audio.sampleRate = c.rate;
    request.options.audio.normalizeLoudness = true;
    // A target of 0 LUFS asks for more gain than the ceiling permits, so the true peak decides the
    // result in each format.
    request.options.audio.loudnessTargetLUFS = 0;
    ExportEngine::run(request);
    const double peak = test::truePeakDB(test::decodeAudio(request.outputPath));
    EXPECT_LE(peak, ExportLoudnessAnalyzer::kTruePeakCeilingDBTP) << peak;
    // Together with the check above, this holds the peak between -1.2 and -1 dBTP. A file that was
    // simply too quiet would satisfy the ceiling alone.
    EXPECT_GT(peak, -1.2) << "quieter than the ceiling asks";
  }
}

// A square wave: its edges make a lossy encoder ring well above the peaks it was given.
class SquareAudioSource : public ExportAudioSource {
 public:
  int sourceChannelCount() const override { return 2; }
  void start(int sampleRate, int channelCount, std::int64_t frame) override {
    m_rate = sampleRate;
    m_channels = channelCount;
    m_position = frame;
  }
  void read(float* out, int frameCount) override {
    for (int i = 0; i < frameCount; ++i, ++m_position) {
      // The quotient goes up 440 times a second and its parity picks the sign, which makes a 220
      // Hz wave. At 48 kHz, frame 109 gives 47960 / 48000 = 0 and frame 110 gives 48400 / 48000 =
      // 1, so the first flip comes at frame 110. The 64-bit position keeps the product from
      // overflowing.
      const float v = (m_position * 440 / m_rate) % 2 == 0 ? 0.1f : -0.1f;
      for (int c = 0; c < m_channels; ++c) out[i * m_channels + c] = v;
    }
  }

 private:
  std::int64_t m_rate = 48000;
  int m_channels = 2;
  std::int64_t m_position = 0;
};

// The ceiling of a normalised export holds for the file as written: AAC rings about 4 dB above the
// square wave's edges, so the file is measured after encoding and written again quieter. The target is
// beyond what the ceiling lets the square wave reach.
TEST(ExportEngineTest, NormalisedAACKeepsItsTruePeakUnderTheCeiling) {
  test::TempDir dir;
  SquareAudioSource audio;
  ExportRequest request;
  request.outputPath = dir.path("loud.m4a");
  request.duration = 2.0;
  request.audio = &audio;
  request.options.outputType = ExportOutputType::audio;
  request.options.audio.codec = ExportAudioCodec::aac;
  request.options.audio.normalizeLoudness = true;
  request.options.audio.loudnessTargetLUFS = 3;
  ExportEngine::run(request);
  const test::DecodedAudio decoded = test::decodeAudio(request.outputPath);
  const double peak = test::truePeakDB(decoded);
  EXPECT_LE(peak, -1.0);
  // Writing the file again must correct the overshoot without giving away much level, so the
  // result may lie at most 1.5 dB under the ceiling.
  EXPECT_GT(peak, -2.5) << "quieter than the ceiling asks";
  // This export is encoded more than once, and the temporary file of each pass has to be gone
  // afterwards.
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// Pink noise at about -20 dBFS RMS from a fixed seed: most of its energy sits low, yet enough lies
// above an encoder's low-pass to move its loudness.
class PinkNoiseAudioSource : public ExportAudioSource {
 public:
  int sourceChannelCount() const override { return 2; }
  void start(int, int channelCount, std::int64_t) override {
    m_channels = channelCount;
    // Reseeding here and clearing the filter below make each start deliver the same noise from its
    // beginning, whatever frame is asked for. If the generator ran on, the pass that is measured
    // and the pass that is written would hold different sound, and the corrected gain would not
    // fit.
    m_random.seed(166);
    m_b = {};
  }
  void read(float* out, int frameCount) override {
    for (int i = 0; i < frameCount; ++i) {
      // White noise in [-1, 1) from the generator's raw output, then Paul Kellet's pinking filter.
      const double white = double(m_random() - m_random.min()) / double(m_random.max() - m_random.min()) * 2 - 1;
      // The six states m_b[0] to m_b[5] are one-pole low-pass filters with different corner
      // frequencies. Their sum approximates pink noise's fall of 3 dB an octave. They carry over
      // from one read to the next, so the block size does not change the sound.
      m_b[0] = 0.99886 * m_b[0] + white * 0.0555179;
      m_b[1] = 0.99332 * m_b[1] + white * 0.0750759;
      m_b[2] = 0.96900 * m_b[2] + white * 0.1538520;
      m_b[3] = 0.86650 * m_b[3] + white * 0.3104856;
      m_b[4] = 0.55000 * m_b[4] + white * 0.5329522;
      m_b[5] = -0.7616 * m_b[5] - white * 0.0168980;
      const double pink = m_b[0] + m_b[1] + m_b[2] + m_b[3] + m_b[4] + m_b[5] + m_b[6] + white * 0.5362;
      // Stored only after the sum above has used it, because this term is the white noise of the
      // sample before. Setting it earlier would mix in the current sample and change the filter's
      // response.
      m_b[6] = white * 0.115926;
      const auto v = static_cast<float>(pink * 0.025);
      for (int c = 0; c < m_channels; ++c) out[i * m_channels + c] = v;
    }
  }

 private:
  int m_channels = 2;
  // The C++ standard fixes this generator's sequence, while it leaves the output of the library's
  // distributions open. Scaling the raw output by hand therefore gives the same noise with any
  // standard library.
  std::minstd_rand m_random;
  std::array<double, 7> m_b{};
};

// A normalised AAC file plays at its target as written: the encoder's low-pass takes energy the mix's
// gain counted on, so the file is measured after encoding and written again with the gain corrected.
TEST(ExportEngineTest, NormalisedLowBitrateAACPlaysAtItsTarget) {
  struct Case {
    const char* name;
    // A factory rather than a source, so that the table can hold different source classes and each
    // case starts with a fresh object.
    std::function<std::unique_ptr<ExportAudioSource>()> source;
    double target;
  };
  const Case cases[] = {
      {"pink noise", [] { return std::make_unique<PinkNoiseAudioSource>(); }, -23},
      {"12 kHz bursts", [] { return std::make_unique<BurstAudioSource>(); }, -14},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Owns the source for the whole case, since the request below keeps only a raw pointer to it.
    std::unique_ptr<ExportAudioSource> audio = c.source();
    ExportRequest request;
    request.outputPath = dir.path("target.m4a");
    request.duration = 4.0;
    request.audio = audio.get();
    request.options.outputType = ExportOutputType::audio;
    request.options.audio.codec = ExportAudioCodec::aac;
    // AAC has no sample size, so the bit depth selects its bit rate here. The low rate is what
    // makes the encoder cut the high frequencies that the correction has to make up for.
    request.options.audio.bitDepth = ExportAudioBitDepth::sixteen;  // 128 kbit/s
    request.options.audio.normalizeLoudness = true;
    request.options.audio.loudnessTargetLUFS = c.target;
    ExportEngine::run(request);
    const test::DecodedAudio decoded = test::decodeAudio(request.outputPath);
    const double loudness = test::integratedLoudness(decoded);
    RecordProperty(c.name, std::to_string(loudness));
    EXPECT_NEAR(loudness, c.target, 0.2);
    EXPECT_LE(test::truePeakDB(decoded), ExportLoudnessAnalyzer::kTruePeakCeilingDBTP);
  }
}

// Missing media is a gap in a movie or sound file; what would be nothing but gaps is refused: a movie
// with no other picture, a sound file with no other sound in its span, a still whose frame it draws.
TEST(ExportEngineTest, MissingMediaRefusesOnlyExportsOfNothingButTheGap) {
  SyntheticFrameSource frames(kTiny);
  SineAudioSource sound(0.1);
  // A source without channels stands for a project that has no other sound, just as a null frames
  // pointer below stands for one without other pictures.
  SineAudioSource silence(0.0, 1000, 0);
  // Each entry gives the file's name, the start and end of its clip in seconds, and whether its
  // pictures and its sound are missing. The first lacks only pictures from 2 to 4 s, the second
  // only sound from 6 to 8 s.
  const std::vector<ExportMissingMedia> missing = {
      {QStringLiteral("sea.mov"), 2, 4, true, false},
      {QStringLiteral("gull.wav"), 6, 8, false, true},
  };
  const auto request = [&](ExportOutputType type, bool pictures, bool audible) {
    ExportRequest made;
    made.options.outputType = type;
    made.duration = 10;
    made.renderSize = kTiny;
    made.frames = pictures ? &frames : nullptr;
    made.audio = audible ? static_cast<ExportAudioSource*>(&sound) : &silence;
    made.missingMedia = missing;
    return made;
  };
  // The exported range ends at 6 s, exactly where the missing sound starts. Touching ends do not
  // count as overlap, so nothing in this range is missing.
  ExportRequest early = request(ExportOutputType::audio, true, false);
  early.options.range = {ExportRangeKind::custom, 0, 6};
  // A still draws a single frame, and 3 s lies inside the missing clip from 2 to 4 s. It is
  // refused even though the project has other pictures.
  ExportRequest stillAt3 = request(ExportOutputType::image, true, true);
  stillAt3.options.playheadTime = 3;
  ExportRequest emptyOfMissing = request(ExportOutputType::video, false, false);
  emptyOfMissing.missingMedia.clear();
  struct Case {
    const char* name;
    ExportRequest request;
    // Empty when the export may go ahead, otherwise the message it is refused with.
    std::optional<QString> problem;
  };
  const Case cases[] = {
      {"movie with other pictures", request(ExportOutputType::video, true, true), std::nullopt},
      {"movie of nothing but the gap", request(ExportOutputType::video, false, true),
       "Missing media: sea.mov. Locate the file or remove its clip, then export again."},
      {"sound with other sound", request(ExportOutputType::audio, true, true), std::nullopt},
      {"sound of nothing but the gap", request(ExportOutputType::audio, true, false),
       "Missing media: gull.wav. Locate the file or remove its clip, then export again."},
      {"sound ending where the missing sound starts", early, std::nullopt},
      {"still at 0", request(ExportOutputType::image, true, true), std::nullopt},
      {"still inside the missing picture", stillAt3,
       "Missing media: sea.mov. Locate the file or remove its clip, then export again."},
      {"nothing missing", emptyOfMissing, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportEngine::missingMediaProblem(c.request.options.normalized(), c.request), c.problem);
  }

  // What an export that goes ahead leaves as gaps, and so must tell of.
  struct GapCase {
    const char* name;
    ExportOutputType type;
    ExportRange range;
    QStringList names;
  };
  const GapCase gaps[] = {
      {"movie: pictures and sound", ExportOutputType::video, {}, {"sea.mov", "gull.wav"}},
      {"movie of the first half", ExportOutputType::video, {ExportRangeKind::custom, 0, 5}, {"sea.mov"}},
      {"sound: sound only", ExportOutputType::audio, {}, {"gull.wav"}},
      {"sound ending where the missing sound starts", ExportOutputType::audio, {ExportRangeKind::custom, 0, 6}, {}},
  };
  for (const GapCase& c : gaps) {
    SCOPED_TRACE(c.name);
    ExportOptions options;
    options.outputType = c.type;
    options.range = c.range;
    EXPECT_EQ(ExportEngine::missingMediaGaps(options.normalized(), 10, missing), c.names);
  }
  EXPECT_EQ(ExportEngine::missingMediaWarning({"sea.mov"}),
            QStringLiteral("Missing media: sea.mov. The export is black and silent where its clip is."));
  EXPECT_EQ(ExportEngine::missingMediaWarning({"sea.mov", "gull.wav"}),
            QStringLiteral("Missing media: sea.mov, gull.wav. The export is black and silent where their clips are."));
  EXPECT_EQ(ExportEngine::missingMediaWarning({}), QString());

  test::TempDir dir;
  ExportRequest refused = request(ExportOutputType::video, false, true);
  refused.outputPath = dir.path("cut.mp4");
  // A second missing picture, so the message has to list both names and switch to the plural
  // wording. The names come in the order of the list, not of the timeline, where this clip lies
  // first.
  refused.missingMedia.push_back({QStringLiteral("tide.mov"), 0, 1, true, true});
  try {
    ExportEngine::run(refused);
    ADD_FAILURE() << "a movie of nothing but gaps was written";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.description(), QStringLiteral("Export failed: Missing media: sea.mov, tide.mov. Locate the files "
                                                  "or remove their clips, then export again."));
  }
  EXPECT_FALSE(QFile::exists(refused.outputPath));
}

// One row of the sound file table. The expected values can differ from those asked for: AAC at 96
// kHz is written at 48 kHz, and surround from a two-channel source stays at two channels.
struct AudioCase {
  const char* name;
  ExportAudioCodec codec;
  ExportAudioChannels channels;
  ExportAudioSampleRate rate;
  int sourceChannels;
  const char* formatName;
  const char* expectedCodec;
  int expectedChannels;
  int expectedRate;
  // The layout a reader names, where the case checks it.
  const char* expectedLayout = nullptr;
};

TEST(ExportEngineTest, AudioFilesUseTheCodecContainerAndLayoutAsked) {
  const AudioCase cases[] = {
      {"aac", ExportAudioCodec::aac, ExportAudioChannels::stereo, ExportAudioSampleRate::k96, 2, "mp4", "aac", 2,
       48000},
      {"alac", ExportAudioCodec::alac, ExportAudioChannels::mono, ExportAudioSampleRate::k44_1, 2, "mp4", "alac", 1,
       44100},
      {"flac", ExportAudioCodec::flac, ExportAudioChannels::stereo, ExportAudioSampleRate::k48, 2, "flac", "flac", 2,
       48000},
      {"wav on stereo source", ExportAudioCodec::lpcm, ExportAudioChannels::surround51, ExportAudioSampleRate::k48, 2,
       "wav", "pcm_s16le", 2, 48000},
      {"wav 5.1", ExportAudioCodec::lpcm, ExportAudioChannels::surround51, ExportAudioSampleRate::k48, 6, "wav",
       "pcm_s16le", 6, 48000, "5.1(side)"},
      // ALAC and AAC know 5.1 only with back surrounds; the side form either failed to start the encoder
      // or was stored as a layout no reader names.
      {"alac 5.1 44.1 kHz", ExportAudioCodec::alac, ExportAudioChannels::surround51, ExportAudioSampleRate::k44_1, 6,
       "mp4", "alac", 6, 44100, "5.1"},
      {"alac 5.1 48 kHz", ExportAudioCodec::alac, ExportAudioChannels::surround51, ExportAudioSampleRate::k48, 6, "mp4",
       "alac", 6, 48000, "5.1"},
      {"alac 5.1 96 kHz", ExportAudioCodec::alac, ExportAudioChannels::surround51, ExportAudioSampleRate::k96, 6, "mp4",
       "alac", 6, 96000, "5.1"},
      {"aac 5.1", ExportAudioCodec::aac, ExportAudioChannels::surround51, ExportAudioSampleRate::k48, 6, "mp4", "aac",
       6, 48000, "5.1"},
      {"flac 5.1", ExportAudioCodec::flac, ExportAudioChannels::surround51, ExportAudioSampleRate::k48, 6, "flac",
       "flac", 6, 48000},
  };
  test::TempDir dir;
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    SineAudioSource audio(0.2, 1000, c.sourceChannels);
    ExportRequest request;
    // The suffix says nothing about the format, so the container found below follows from the
    // codec alone.
    request.outputPath = dir.path(QString::fromUtf8(c.name).replace(' ', '_') + ".out");
    request.duration = 10.0;
    request.audio = &audio;
    request.options.outputType = ExportOutputType::audio;
    // Half a second out of a ten-second timeline: the duration check below fails if the range is
    // ignored or the file runs on to the end.
    request.options.range = {ExportRangeKind::custom, 2.0, 2.5};
    request.options.audio.codec = c.codec;
    request.options.audio.channels = c.channels;
    request.options.audio.sampleRate = c.rate;
    ExportEngine::run(request);
    const test::ProbedFile file = probeFile(request.outputPath);
    EXPECT_TRUE(file.formatName.contains(QString::fromUtf8(c.formatName))) << file.formatName.toStdString();
    ASSERT_EQ(file.audio.size(), 1u);
    EXPECT_EQ(file.audio[0].codec.toStdString(), c.expectedCodec);
    EXPECT_EQ(file.audio[0].channels, c.expectedChannels);
    EXPECT_EQ(file.audio[0].sampleRate, c.expectedRate);
    // A null pointer means that the case makes no claim about the layout; comparing it as a string
    // would be undefined.
    if (c.expectedLayout) {
      EXPECT_EQ(file.audio[0].channelLayout.toStdString(), c.expectedLayout);
    }
    EXPECT_NEAR(file.duration, 0.5, 0.05);
  }

  ExportRequest silent;
  silent.outputPath = dir.path("none.wav");
  silent.duration = 1.0;
  silent.options.outputType = ExportOutputType::audio;
  try {
    ExportEngine::run(silent);
    FAIL() << "an export without sound must fail";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.description(), QStringLiteral("Export failed: Project has no audio to export."));
  }
  EXPECT_FALSE(QFile::exists(silent.outputPath));
}

// Every way an export can fail leaves the earlier file as it was, and no temporary file beside it.
TEST(ExportEngineTest, FailedOrCancelledExportKeepsThePreviousFile) {
  test::TempDir dir;
  // The three failures below run against this one file, and its bytes are compared once at the
  // end, so a failure that damages it is caught whichever block caused it.
  const QString target = dir.write(QStringLiteral("kept.mp4"), QByteArray(100000, 'x'));
  const QByteArray before = readAll(target);

  {
    SCOPED_TRACE("frame that cannot be drawn");
    SyntheticFrameSource frames(kTiny);
    // A non-empty string makes the frame fail with that text. Failing only after 0.3 s lets
    // several frames through first, so the export breaks off while it is under way and not at its
    // start.
    frames.hook = [](double t) { return t > 0.3 ? QStringLiteral("decoder gave up") : QString(); };
    ExportRequest request = movieRequest(target, &frames, nullptr, 1.0);
    try {
      ExportEngine::run(request);
      FAIL() << "expected a failure";
    } catch (const ExportError& error) {
      EXPECT_EQ(error.kind(), ExportError::Kind::exportFailed);
      EXPECT_TRUE(error.description().contains(QStringLiteral("decoder gave up")));
    }
  }
  {
    SCOPED_TRACE("cancelled");
    // Atomic because it is set from the drawing hook while the export reads it through the
    // request's pointer, and these may be on different threads.
    std::atomic<bool> cancel = false;
    SyntheticFrameSource frames(kTiny);
    frames.hook = [&](double t) {
      if (t > 0.5) cancel = true;
      return QString();
    };
    SineAudioSource audio(0.1);
    ExportRequest request = movieRequest(target, &frames, &audio, 5.0);
    request.cancelled = &cancel;
    try {
      ExportEngine::run(request);
      FAIL() << "expected cancellation";
    } catch (const ExportError& error) {
      EXPECT_EQ(error.description(), QStringLiteral("Export was cancelled."));
    }
  }
  {
    SCOPED_TRACE("disk full");
    // The file size limit makes writes past 8 KiB fail with EFBIG, as a full disk would.
    struct sigaction ignore {};
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the engine can report.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process can
    // raise the soft one again afterwards.
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);
    SyntheticFrameSource frames(kTiny);
    SineAudioSource audio(0.3);
    ExportRequest request = movieRequest(target, &frames, &audio, 2.0);
    // QuickTime movies carry PCM here, so two seconds of 16-bit stereo at 48 kHz come to 384,000
    // bytes. That passes the 8192-byte limit however well the pictures compress.
    request.options.container = ExportContainer::mov;
    // Noted in a flag instead of using FAIL(), which returns from the test at once and would leave
    // the whole process with the small file limit.
    bool threw = false;
    try {
      ExportEngine::run(request);
    } catch (const ExportError& error) {
      threw = error.kind() == ExportError::Kind::exportFailed;
    }
    // The limit is raised before the signal handler is put back; in the other order, a write in
    // between could still end the process. Both come before the EXPECT so that its report is not
    // held to the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(threw);
  }
  EXPECT_EQ(readAll(target), before);
  EXPECT_EQ(leftovers(dir.path()), QStringList());
}

// A movie or sound file longer than any timeline is refused before anything is written, with its length; a still
// of such a timeline is one frame and goes ahead.
TEST(ExportEngineTest, AnExportLongerThanADayIsRefusedWithItsLengthBeforeAnythingIsWritten) {
  test::TempDir dir;
  ExportOptions sound;
  sound.outputType = ExportOutputType::audio;
  ExportOptions still;
  still.outputType = ExportOutputType::image;
  const QString tooLong = QStringLiteral(
      "the timeline lasts %1 hours, and an export lasts at most 24 hours. Shorten "
      "the clips that run past that, then export again.");
  struct Case {
    ExportOptions options;
    double duration;
    std::optional<QString> refusal;
  };
  // The limit is inclusive and the hours are rounded up: 86400 s is exactly 24 hours and passes,
  // while 86400.5 s is just over and is given as 25. In the same way 1e12 / 3600 = 277777777.8
  // becomes 277777778. An infinite length has no number to print and gets words instead.
  const Case cases[] = {
      {ExportOptions(), 86400, std::nullopt},
      {ExportOptions(), 86400.5, tooLong.arg(25)},
      {sound, 1e12, tooLong.arg(277777778)},
      {sound, INFINITY, tooLong.arg(QStringLiteral("more than a million billion"))},
      {still, 1e12, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(ExportEngine::tooLongProblem(c.options, c.duration), c.refusal);
  }
  SineAudioSource audio(0.1);
  ExportRequest request;
  request.outputPath = dir.path(QStringLiteral("long.wav"));
  request.duration = 1e12;
  request.audio = &audio;
  request.options = sound;
  request.options.audio.codec = ExportAudioCodec::lpcm;
  try {
    ExportEngine::run(request);
    FAIL() << "expected a refusal";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.description(), QStringLiteral("Export failed: ") + tooLong.arg(277777778));
  }
  // Lists all files, hidden ones included, so this also shows that not even a temporary file was
  // created before the refusal.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(ExportEngineTest, RefusesAFolderOrASourceFileAsOutput) {
  test::TempDir dir;
  const QString source = dir.write(QStringLiteral("clip.mov"), QByteArray("source bytes"));
  QDir(dir.path()).mkdir(QStringLiteral("folder"));
  // A link to the source has a path of its own, so comparing path strings would not recognise it.
  // Writing through it would destroy the clip that the export reads.
  QFile::link(source, dir.path("alias.mov"));
  for (const QString& target : {dir.path("folder"), source, dir.path("alias.mov"), dir.path("missing/out.mp4")}) {
    SCOPED_TRACE(target.toStdString());
    SyntheticFrameSource frames(kTiny);
    ExportRequest request = movieRequest(target, &frames, nullptr, 0.2);
    request.sourcePaths = {source};
    EXPECT_THROW(ExportEngine::run(request), ExportError);
  }
  EXPECT_EQ(readAll(source), QByteArray("source bytes"));
}

TEST(ExportEngineTest, StillsShowTheAskedFrameAndNeverPastTheLast) {
  EXPECT_DOUBLE_EQ(ExportEngine::stillTime(ExportOptions{}, 10), 0);
  ExportOptions options;
  options.projectFrameRate = 30;
  options.playheadTime = 42;
  // The playhead at 42 s lies past the ten-second end, so the still is the last frame, which
  // starts one frame length earlier at 10 - 1/30 = 9.967 s.
  EXPECT_NEAR(ExportEngine::stillTime(options, 10), 10 - 1.0 / 30, 1e-12);
  options.playheadTime = -3;
  EXPECT_DOUBLE_EQ(ExportEngine::stillTime(options, 10), 0);
  options.playheadTime.reset();
  options.range = {ExportRangeKind::custom, 2.5, 4};
  // Without a playhead the still is taken from the start of the chosen range. The NaN playhead
  // below counts as no playhead and gives the same time.
  EXPECT_DOUBLE_EQ(ExportEngine::stillTime(options, 10), 2.5);
  options.playheadTime = std::nan("");
  EXPECT_DOUBLE_EQ(ExportEngine::stillTime(options, 10), 2.5);
  // With nothing on the timeline the last frame would start at -1/30 s, so the time is held at 0.
  EXPECT_DOUBLE_EQ(ExportEngine::stillTime(options, 0), 0);

  test::TempDir dir;
  struct StillCase {
    ExportImageFormat format;
    const char* name;
    bool alpha;
  };
  for (const StillCase& c :
       {StillCase{ExportImageFormat::png, "still.png", true}, StillCase{ExportImageFormat::jpeg, "still.jpg", true},
        StillCase{ExportImageFormat::tiff16, "still.tif", false}}) {
    SCOPED_TRACE(c.name);
    SyntheticFrameSource frames(kTiny);
    ExportRequest request;
    request.outputPath = dir.write(QString::fromUtf8(c.name), "old");
    request.duration = 2.0;
    request.frames = &frames;
    request.options.outputType = ExportOutputType::image;
    request.options.projectFrameRate = 30;
    // Past the two-second end, so the one frame drawn has to be the last, at 2 - 1/30 s. This ties
    // the engine's run to the stillTime results above.
    request.options.playheadTime = 5.0;
    request.options.image.format = c.format;
    request.options.image.includeAlpha = c.alpha;
    std::vector<double> progress;
    request.onProgress = [&](double p) { progress.push_back(p); };
    ExportEngine::run(request);
    ASSERT_EQ(frames.times().size(), 1u);
    EXPECT_NEAR(frames.times()[0], 2.0 - 1.0 / 30, 1e-12);
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.75, 1.0}));
    const test::ProbedFile file = probeFile(request.outputPath);
    ASSERT_EQ(file.video.size(), 1u);
    const QString expected = c.format == ExportImageFormat::tiff16 ? QStringLiteral("tiff/rgb48le")
                             : c.format == ExportImageFormat::png  ? QStringLiteral("png/rgba")
                                                                   : QStringLiteral("mjpeg/yuvj420p");
    // The JPEG case asks for alpha too, but the format has no place for it and the file holds
    // plain yuvj420p.
    EXPECT_EQ(file.video[0].codec + '/' + file.video[0].pixelFormat, expected);
  }
  EXPECT_EQ(leftovers(dir.path()), QStringList());
}

// The ICC profile stored in a little-endian TIFF's first directory, if any.
QByteArray tiffICCProfile(const QByteArray& tiff) {
  // The casts to quint8 are needed because char may be signed: a byte of 0x80 or more would
  // otherwise be sign-extended and set all the higher bits of the result.
  const auto u16 = [&](qsizetype at) { return quint16(quint8(tiff[at]) | quint8(tiff[at + 1]) << 8); };
  const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
  // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, which starts with a
  // two-byte count followed by entries of twelve bytes.
  const quint32 ifd = u32(4);
  for (int i = 0; i < u16(ifd); ++i) {
    const qsizetype entry = ifd + 2 + i * 12;
    // Tag 34675 is the ICC profile. Within an entry the tag is at byte 0, the count at byte 4 and
    // the offset of the data at byte 8.
    if (u16(entry) == 34675) return tiff.mid(u32(entry + 8), u32(entry + 4));
  }
  return {};
}

class SolidFrameSource : public ExportFrameSource {
 public:
  explicit SolidFrameSource(QColor colour) : m_colour(colour) {}
  Frame frame(double) override {
    QImage image(kTiny, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_colour);
    return {image, {}};
  }

 private:
  QColor m_colour;
};

TEST(ExportEngineTest, StillsAreConvertedIntoTheirColourProfileAndCarryIt) {
  test::TempDir dir;
  struct Case {
    ExportImageFormat format;
    ExportImageColorProfile profile;
    const char* name;
    // In linear light sRGB red is 0.8225 red and 0.0332 green in Display P3, and 0.6274 and 0.0691
    // in Rec. 2020. The sRGB curve turns these into 0.9175 and 0.2003, and into 0.8138 and 0.2915.
    double red, green;  // the stored red of sRGB red, 0...1
  };
  const Case cases[] = {
      {ExportImageFormat::png, ExportImageColorProfile::sRGB, "srgb.png", 1.0, 0.0},
      {ExportImageFormat::png, ExportImageColorProfile::displayP3, "p3.png", 0.9175, 0.2},
      {ExportImageFormat::jpeg, ExportImageColorProfile::displayP3, "p3.jpg", 0.9175, 0.2},
      {ExportImageFormat::tiff16, ExportImageColorProfile::displayP3, "p3.tif", 0.9175, 0.2},
      {ExportImageFormat::tiff16, ExportImageColorProfile::rec2020, "2020.tif", 0.8138, 0.2915},
      {ExportImageFormat::png, ExportImageColorProfile::rec2020, "2020.png", 0.8138, 0.2915},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolidFrameSource frames(QColor(255, 0, 0));
    ExportRequest request;
    request.outputPath = dir.path(QString::fromUtf8(c.name));
    request.duration = 1.0;
    request.frames = &frames;
    request.options.outputType = ExportOutputType::image;
    request.options.image.format = c.format;
    request.options.image.colorProfile = c.profile;
    ExportEngine::run(request);
    QFile file(request.outputPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Rec. 2020 is left as an invalid colour space, which the checks below take as having nothing
    // to compare with. For that profile they only ask that a valid one is stored and, outside
    // TIFF, that it is not sRGB.
    const QColorSpace expected = c.profile == ExportImageColorProfile::sRGB        ? QColorSpace(QColorSpace::SRgb)
                                 : c.profile == ExportImageColorProfile::displayP3 ? QColorSpace(QColorSpace::DisplayP3)
                                                                                   : QColorSpace();
    if (c.format == ExportImageFormat::tiff16) {
      const QByteArray icc = tiffICCProfile(bytes);
      ASSERT_FALSE(icc.isEmpty());
      const QColorSpace stored = QColorSpace::fromIccProfile(icc);
      ASSERT_TRUE(stored.isValid());
      if (expected.isValid()) {
        EXPECT_EQ(stored, expected);
      }
      // 16-bit red as the decoder reads it.
      EXPECT_NEAR(test::firstFrameLuma(request.outputPath, 0, 0) / 65535.0, c.red, 0.01);
    } else {
      const QImage image = QImage::fromData(bytes);
      ASSERT_FALSE(image.isNull());
      ASSERT_TRUE(image.colorSpace().isValid());
      if (expected.isValid()) {
        EXPECT_EQ(image.colorSpace(), expected);
      } else {
        EXPECT_NE(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
      }
      const QColor pixel = image.pixelColor(2, 2);
      // The tolerances leave room for eight-bit rounding and for JPEG's loss.
      EXPECT_NEAR(pixel.redF(), c.red, 0.02);
      EXPECT_NEAR(pixel.greenF(), c.green, 0.03);
      // The stored pixels read through the stored profile are the red that was rendered.
      const QColor shown = image.colorSpace().transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(pixel);
      EXPECT_NEAR(shown.redF(), 1.0, 0.03);
      EXPECT_NEAR(shown.greenF(), 0.0, 0.03);
      EXPECT_NEAR(shown.blueF(), 0.0, 0.03);
    }
  }
}

// HEIF stills: 10 bits a channel from the 16-bit picture when the export's depth is ten or twelve, 8 otherwise;
// the colour profile carried as the other formats carry it; alpha only when asked for.
TEST(ExportEngineTest, HeifStillsAreWrittenAtTheDepthTheExportAsksWithTheirProfile) {
  ASSERT_TRUE(ImageExporter::canWrite(ExportImageFormat::heif));
  test::TempDir dir;
  const QSize size(96, 64);
  struct Case {
    const char* name;
    ExportBitDepth depth;
    ExportImageColorProfile profile;
    bool alpha;
    int bits;
  };
  const Case cases[] = {
      {"eight.heic", ExportBitDepth::eight, ExportImageColorProfile::sRGB, false, 8},
      {"ten.heic", ExportBitDepth::ten, ExportImageColorProfile::sRGB, false, 10},
      {"twelve.heic", ExportBitDepth::twelve, ExportImageColorProfile::sRGB, true, 10},
      {"p3.heic", ExportBitDepth::eight, ExportImageColorProfile::displayP3, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage picture = test::testPictureReference(size, c.alpha);
    ExportOptions options;
    options.outputType = ExportOutputType::image;
    options.image.format = ExportImageFormat::heif;
    options.image.colorProfile = c.profile;
    options.image.includeAlpha = c.alpha;
    options.bitDepth = c.depth;
    const QString path = dir.write(QString::fromUtf8(c.name), "old");
    // Calls the exporter directly with a prepared picture, so the depth and PSNR checks measure
    // the HEIF writer alone. The path already holds a file, which the write has to replace.
    ImageExporter::write(picture, path, options);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const std::unique_ptr<HeifPicture> written = HeifPicture::open(file, error);
    ASSERT_TRUE(written) << error.toStdString();
    EXPECT_EQ(written->bitDepth(), c.bits);
    EXPECT_EQ(written->hasAlpha(), c.alpha);
    const QImage read = written->decode(error);
    ASSERT_FALSE(read.isNull()) << error.toStdString();
    ASSERT_EQ(read.size(), size);
    const QColorSpace expected = c.profile == ExportImageColorProfile::sRGB ? QColorSpace(QColorSpace::SRgb)
                                                                            : QColorSpace(QColorSpace::DisplayP3);
    EXPECT_EQ(read.colorSpace(), expected);
    // Only an sRGB still stores the picture's own values. A Display P3 file holds converted ones,
    // so it is compared further down, once PictureReader has taken it back to sRGB.
    if (c.profile == ExportImageColorProfile::sRGB) {
      EXPECT_GE(test::picturePSNR(read, picture), 45.0);
    }
    // The blue ramp climbs four 8-bit steps across the picture: ten bits keep its finer steps, eight bits hold
    // nothing between them.
    const QImage deep = read.convertToFormat(QImage::Format_RGBA64);
    const QSet<int> blues = test::middleRowBlues(read);
    // An 8-bit value v widens to v * 257 in 16 bits, so that 255 becomes 65535. A blue that is not
    // a multiple of 257 therefore lies between two 8-bit steps and can only come from a deeper
    // picture.
    const bool betweenEightBitSteps = std::any_of(blues.cbegin(), blues.cend(), [](int v) { return v % 257 != 0; });
    EXPECT_EQ(betweenEightBitSteps, c.bits == 10);
    if (c.bits == 10) {
      // Four 8-bit steps are sixteen 10-bit steps. Asking for twelve distinct values leaves some
      // room for the encoder's loss, yet is far more than eight bits could give.
      EXPECT_GE(blues.size(), 12);
    }
    // Imported again, the still reads at the depth it was written at, in the working space it was drawn in: an sRGB
    // still as it was decoded, a P3 one taken back from its profile to the picture it was made from.
    PictureReader reader(path);
    ASSERT_TRUE(reader.canRead());
    const QImage imported = reader.read();
    ASSERT_EQ(imported.size(), size);
    // QImage's depth counts the bits of a whole pixel: 8-bit colour takes at most 32, so more than
    // that means the reader kept the finer steps.
    EXPECT_EQ(imported.depth() > 32, c.bits == 10);
    EXPECT_EQ(imported.hasAlphaChannel(), c.alpha);
    if (c.profile == ExportImageColorProfile::sRGB) {
      EXPECT_EQ(imported.convertToFormat(QImage::Format_RGBA64), deep);
    } else {
      EXPECT_EQ(imported.colorSpace(), QColorSpace(QColorSpace::SRgb));
      // The values as stored must differ clearly from the picture. Otherwise the match after
      // import would also pass if neither the export nor the import had converted anything.
      EXPECT_LT(test::picturePSNR(read, picture), 40.0);
      EXPECT_GE(test::picturePSNR(imported, picture), 45.0);
    }
  }
}

TEST(ExportEngineTest, AnIccProfileIsAddedOnlyToTiffsItFits) {
  QByteArray notTiff("PNG....");
  // Data without a TIFF signature is refused, whatever the profile.
  EXPECT_FALSE(ImageExporter::embedICCProfile(notTiff, "profile"));
  // A one-entry directory (image width) in a minimal little-endian TIFF.
  QByteArray tiff = QByteArray::fromHex(
      "49492a0008000000"
      "0100"
      "000103000100000010000000"
      "00000000");
  // An empty profile is refused too, and the same buffer then serves for the successful call,
  // where the directory must still have its single entry.
  EXPECT_FALSE(ImageExporter::embedICCProfile(tiff, QByteArray()));
  ASSERT_TRUE(ImageExporter::embedICCProfile(tiff, "abc"));
  EXPECT_EQ(tiffICCProfile(tiff), QByteArray("abc"));
  // The width entry is kept, first, and the profile is not added twice.
  const quint32 ifd = quint8(tiff[4]) | quint8(tiff[5]) << 8;
  // Adding an entry lengthens the directory by twelve bytes, so its position is read from the
  // header again and not assumed to be the old offset of 8. It now counts the width and the
  // profile.
  EXPECT_EQ(quint8(tiff[ifd]), 2);
  // TIFF wants directory entries in ascending order of tag, so the width, tag 256, has to stay
  // ahead of the profile's 34675.
  EXPECT_EQ(tiff.mid(ifd + 2, 12), QByteArray::fromHex("000103000100000010000000"));
  EXPECT_FALSE(ImageExporter::embedICCProfile(tiff, "abc"));
}

}  // namespace
}  // namespace vorn
