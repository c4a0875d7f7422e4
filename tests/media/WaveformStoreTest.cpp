/*
 * Follows a sound from a file on disk to the columns a view draws: decoding into a summary,
 * keeping that summary as a sidecar, loading it again, and reducing it to an envelope that can be
 * sliced by time. The helpers write known tones as WAV files, so decoded results can be compared
 * with summaries computed from the same samples in memory. Two generator subclasses observe
 * WaveformStore::load from inside, one by counting generations and one by holding a decode open.
 * Loads are awaited on the test thread's event loop, because their answers are tied to a context
 * object living there.
 */
#include "media/AudioWaveformGenerator.h"
#include "media/WaveformSidecarCodec.h"
#include "media/WaveformStore.h"
#include "mediasupport/NamedPipe.h"
#include "mediasupport/TestAudio.h"
#include "platform/WorkPools.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <variant>
#include <vector>

namespace vorn {
namespace {

using SummaryOutcome = AudioWaveformGenerator::Outcome<WaveformSummary>;
using GenerateError = AudioWaveformGenerator::GenerateError;

// Waits on this thread's event loop, so continuations that come back to it can run.
template <typename T>
T awaitResult(QFuture<T> future) {
  QFutureWatcher<T> watcher;
  QEventLoop loop;
  // Connected before setFuture() so that no finish can be missed. One that falls between the check
  // below and exec() still arrives, because the watcher delivers it as an event on this thread.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!watcher.isFinished()) loop.exec();
  return future.result();
}

// Counts the generations that actually run, over all generators made with one counter.
class CountingGenerator : public AudioWaveformGenerator {
 public:
  explicit CountingGenerator(std::shared_ptr<std::atomic<int>> calls) : m_calls(std::move(calls)) {}
  QFuture<SummaryOutcome> generate(const QString& path, const Config& config) override {
    // Counted before delegating, so a generation that ends in an error counts as well.
    ++*m_calls;
    return AudioWaveformGenerator::generate(path, config);
  }

 private:
  std::shared_ptr<std::atomic<int>> m_calls;
};

// A frame-by-frame distinct signal per channel, so misplaced samples change buckets and hash.
std::vector<std::vector<float>> tones(int frames, int channels) {
  std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(std::size_t(frames)));
  for (int c = 0; c < channels; ++c) {
    for (int f = 0; f < frames; ++f) {
      out[std::size_t(c)][std::size_t(f)] =
          float((0.3 + 0.2 * c) * std::sin(2 * std::numbers::pi * (110.0 * (c + 1)) * f / 48000.0 + 0.1 * f / frames));
    }
  }
  return out;
}

// Orders samples frame by frame: first sample of every channel, then the second. There must be at
// least one channel, and none may be shorter than the first, whose length sets the frame count.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels) {
  std::vector<float> out;
  for (std::size_t f = 0; f < channels.front().size(); ++f) {
    for (const auto& channel : channels) out.push_back(channel[f]);
  }
  return out;
}

QString writeWav(const test::TempDir& dir, const QString& name, const std::vector<std::vector<float>>& channels) {
  const QString path = dir.path(name);
  const QString error = test::writeTestAudio(path, interleave(channels), int(channels.size()), 48000);
  // A fatal ASSERT needs a function returning void, so a failed write is recorded here and the
  // caller goes on with the path.
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  return path;
}

SummaryOutcome generate(const QString& path) {
  AudioWaveformGenerator generator;
  auto future = generator.generate(path, {});
  // Blocks until the decode has ended, so the local generator outlives its own work.
  future.waitForFinished();
  return future.result();
}

// Where the store keeps the sidecar for a key. waveformsDirectory() must yield a directory, as its
// result is dereferenced directly.
QString storeSidecarPath(const QString& key) {
  return QDir(*AudioWaveformGenerator::waveformsDirectory()).filePath(key + QStringLiteral(".vwave"));
}

TEST(AudioWaveformGenerator, SummarisesDecodedFramesLikeTheSamplesInMemory) {
  test::TempDir dir;
  struct Case {
    const char* name;
    int frames;
    std::size_t levels;
    std::size_t baseBuckets;
  };
  // 5251 frames fill 20 buckets and leave 131 frames for a 21st; folding then gives 21 / 4 = 5 and
  // 5 / 4 = 1. A sound of 100 frames still gets one bucket.
  const Case cases[] = {
      {"a length that is not a multiple of 256", 256 * 20 + 131, 3, 21},  // 21, 5, 1 buckets
      {"100 frames", 100, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto channels = tones(c.frames, 2);
    // The loudest samples sit in the short last bucket, which must come from those frames alone.
    channels[0].back() = 0.9f;
    // Both planted samples exceed the tones' largest amplitude of 0.5, so they alone decide the
    // last bucket's extremes.
    channels[1].back() = -0.9f;
    const SummaryOutcome outcome =
        generate(writeWav(dir, QString::number(c.frames) + QStringLiteral(".wav"), channels));
    ASSERT_TRUE(std::holds_alternative<WaveformSummary>(outcome));
    const auto& summary = std::get<WaveformSummary>(outcome);
    // The generator ran with a default Config, so this also ties those defaults to 256 samples per
    // bucket, six levels and 48 kHz.
    EXPECT_EQ(summary, AudioWaveformGenerator::summary(channels, 256, 6, 48000));
    EXPECT_EQ(summary.sampleRate, 48000u);
    EXPECT_EQ(summary.channelCount, 2);
    EXPECT_DOUBLE_EQ(summary.durationSeconds, c.frames / 48000.0);
    ASSERT_EQ(summary.levels.size(), c.levels);
    ASSERT_EQ(summary.levels[0].bucketCount(), c.baseBuckets);
    EXPECT_EQ(float(summary.levels[0].channels[0].back()), float(qfloat16(0.9f)));
    // A channel ends with the last bucket's minimum and maximum, so the minimum is the value
    // before back().
    EXPECT_EQ(float(summary.levels[0].channels[1][summary.levels[0].channels[1].size() - 2]), float(qfloat16(-0.9f)));
  }
}

TEST(AudioWaveformGenerator, RepeatsAMonoChannelInBucketsAndHash) {
  test::TempDir dir;
  const auto mono = tones(3000, 1);
  const SummaryOutcome outcome = generate(writeWav(dir, QStringLiteral("mono.wav"), mono));
  ASSERT_TRUE(std::holds_alternative<WaveformSummary>(outcome));
  const auto& summary = std::get<WaveformSummary>(outcome);
  EXPECT_EQ(summary.channelCount, 2);
  for (const auto& level : summary.levels) EXPECT_EQ(level.channels[1], level.channels[0]);
  // The hash covers both copies of the channel, so a mono file has the same hash as a stereo file
  // with two equal channels.
  EXPECT_EQ(summary.contentHash, AudioWaveformGenerator::contentHash(std::vector{mono[0], mono[0]}));
  EXPECT_EQ(summary, AudioWaveformGenerator::summary(std::vector{mono[0], mono[0]}, 256, 6, 48000));
}

TEST(AudioWaveformGenerator, FilesWithoutSoundHaveNoAudioTrack) {
  test::TempDir dir;
  QImage image(16, 16, QImage::Format_RGB32);
  // A new QImage has undefined pixels until it is filled.
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir.path(QStringLiteral("still.png"))));
  // The last path is never created: a missing file is reported in the same way as one without
  // sound.
  const QString paths[] = {dir.path(QStringLiteral("still.png")), dir.write(QStringLiteral("notes.txt"), "hello"),
                           dir.path(QStringLiteral("missing.wav"))};
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    const SummaryOutcome outcome = generate(path);
    ASSERT_TRUE(std::holds_alternative<GenerateError>(outcome));
    EXPECT_EQ(std::get<GenerateError>(outcome).kind, GenerateError::Kind::noAudioTrack);
  }
}

// A header can say anything: a 1 Hz sound of 88 KB would be 12 hours to decode at 48 kHz, gigabytes of
// samples, and a quit would wait for it. Such a file, one without channels, and a pipe in a file's place end
// the generation at once; a generation its generator no longer wants (its editor gone) ends too.
TEST(AudioWaveformGenerator, AFileThatIsNoSoundOrAnUnwantedGenerationEndsAtOnce) {
  test::TempDir dir;
  const QString pipe = dir.path(QStringLiteral("pipe.wav"));
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  // A sound of over half an hour at 1 kHz: a minute and more to decode at 48 kHz on a busy machine.
  const QString long1k = dir.write(QStringLiteral("long.wav"), test::wavWithHeader(1000, 1, 16, 4000000));
  struct Case {
    const char* name;
    QString path;
    bool cancelled;
    GenerateError::Kind kind;
  };
  const Case cases[] = {
      {"1 Hz", dir.write(QStringLiteral("1hz.wav"), test::wavWithHeader(1, 1, 16, 88000)), false,
       GenerateError::Kind::readerCreationFailed},
      {"no channels", dir.write(QStringLiteral("none.wav"), test::wavWithHeader(48000, 0, 16, 88000)), false,
       GenerateError::Kind::noAudioTrack},
      {"pipe", pipe, false, GenerateError::Kind::noAudioTrack},
      {"no longer wanted", long1k, true, GenerateError::Kind::readerFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A generator for each case, since cancel() takes effect even when called before generate()
    // and could carry over into the next case.
    AudioWaveformGenerator generator;
    if (c.cancelled) generator.cancel();
    test::NamedPipeWatch watch({pipe});
    auto future = generator.generate(c.path, {});
    // Generous: the answer comes at once, and a generation that runs on fails here rather than hanging.
    const bool ended = QTest::qWaitFor([&] { return future.isFinished(); }, 60000);
    EXPECT_TRUE(ended);
    // After a timeout the decode is told to stop, so that the wait below can return and the test
    // fails instead of hanging.
    if (!ended) generator.cancel();
    future.waitForFinished();
    EXPECT_TRUE(watch.stop());
    const SummaryOutcome outcome = future.result();
    ASSERT_TRUE(std::holds_alternative<GenerateError>(outcome));
    EXPECT_EQ(std::get<GenerateError>(outcome).kind, c.kind);
  }
}

TEST(AudioWaveformGenerator, KeepsASidecarNamedByTheContentHash) {
  test::TempDir dir;
  const QString path = writeWav(dir, QStringLiteral("own.wav"), tones(2000, 2));
  AudioWaveformGenerator generator;
  auto future = generator.summaryWithSidecar(path, {});
  future.waitForFinished();
  const auto outcome = future.result();
  ASSERT_TRUE(std::holds_alternative<AudioWaveformGenerator::Result>(outcome));
  const auto& result = std::get<AudioWaveformGenerator::Result>(outcome);
  // Two hex digits for each of the 32 hash bytes give the 64 characters checked next.
  const QString key = QString::fromLatin1(result.summary.contentHash.toHex());
  EXPECT_EQ(key.size(), 64);
  ASSERT_TRUE(result.sidecarPath);
  EXPECT_EQ(QFileInfo(*result.sidecarPath).fileName(), key + QStringLiteral(".vwave"));

  const auto cached = generator.cachedSummary(key);
  EXPECT_FALSE(cached.fileError);
  EXPECT_FALSE(cached.decodeError);
  ASSERT_TRUE(cached.summary);
  EXPECT_EQ(*cached.summary, result.summary);

  // An unknown key simply has no summary. It is not the same as a sidecar that exists but cannot
  // be decoded, which sets decodeError.
  EXPECT_FALSE(generator.cachedSummary(QStringLiteral("f-00000000000000000000000000000000")).summary);
  QFile broken(*result.sidecarPath);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // 64 bytes are more than the 54-byte header, so the length check passes and the wrong magic is
  // what gets reported.
  broken.write(QByteArray("RIFF") + QByteArray(60, '\0'));
  // Closing flushes the bytes to disk before cachedSummary() reads them.
  broken.close();
  const auto undecodable = generator.cachedSummary(key);
  EXPECT_FALSE(undecodable.summary);
  ASSERT_TRUE(undecodable.decodeError);
  EXPECT_EQ(undecodable.decodeError->kind, WaveformSidecarError::Kind::badMagic);
}

TEST(WaveformStore, KeysFileIdentityAndFormatsTimesInShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  // The text is the shortest that reads back as the same double, with .0 added to whole numbers.
  // Near 1.77e9 neighbouring doubles lie about 2.4e-7 apart, so seven decimals are enough for the
  // long fraction. 1e16 takes the exponent form and gets no .0.
  const Case numbers[] = {{1700000000, "1700000000.0"},
                          {1700000000.25, "1700000000.25"},
                          {-1, "-1.0"},
                          {0.1, "0.1"},
                          {0, "0.0"},
                          {1765948800.123456789, "1765948800.1234567"},
                          {1e16, "1e+16"}};
  for (const Case& c : numbers) EXPECT_EQ(WaveformStore::keyNumber(c.value), QString::fromLatin1(c.text));

  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("a.wav"), "abc");
  const auto key = WaveformStore::sidecarKey(path);
  ASSERT_TRUE(key);
  // The prefix f- and 32 more characters.
  EXPECT_EQ(key->size(), 34);
  EXPECT_TRUE(key->startsWith(QStringLiteral("f-")));
  EXPECT_EQ(*key, key->toLower());
  // Another spelling of the same path must give the same key, even though the directory x does not
  // exist.
  EXPECT_EQ(WaveformStore::sidecarKey(dir.path(QStringLiteral("./x/../a.wav"))), key);
  // This rewrites a.wav in place, so the comparison of spellings has to come before it.
  EXPECT_NE(WaveformStore::sidecarKey(dir.write(QStringLiteral("a.wav"), "abcd")), key);  // new size
  EXPECT_NE(WaveformStore::sidecarKey(dir.path(QStringLiteral("missing.wav"))), key);
}

// Holds its decode until the test lets it go on, so the test chooses the moment that is mid-decode, and notes when it
// went and whether one of its decodes still ran then.
class WatchedGenerator : public AudioWaveformGenerator {
 public:
  struct Watch {
    QSemaphore goOn;
    std::atomic<bool> gone = false;
    std::atomic<bool> wentMidDecode = false;
  };

  explicit WatchedGenerator(std::shared_ptr<Watch> watch) : m_watch(std::move(watch)) {}
  // A std::thread that is still joinable when destroyed ends the program, so it is detached or
  // joined here. A future that was never assigned counts as finished, and its thread is not
  // joinable, so an unused generator passes straight through.
  ~WatchedGenerator() override {
    if (!m_decode.isFinished()) {
      // The fault this watches for; the held decode still ends once let go on, without this object.
      m_watch->wentMidDecode = true;
      m_held.detach();
    } else if (m_held.joinable()) {
      m_held.join();
    }
    // Set last, so a test that sees gone can rely on wentMidDecode being settled.
    m_watch->gone = true;
  }
  // Meant for one call per object: a second would assign over a thread that is still joinable,
  // which ends the program.
  QFuture<SummaryOutcome> generate(const QString& path, const Config& config) override {
    auto promise = std::make_shared<QPromise<SummaryOutcome>>();
    // From here until finish() the future counts as running, which is what the destructor tests.
    promise->start();
    m_decode = promise->future();
    // A thread of its own: a held pool thread would keep the pool's one thread from the decode on a one-core machine.
    m_held = std::thread([watch = m_watch, promise, path, config] {
      watch->goOn.acquire();
      AudioWaveformGenerator decoder;
      // result() blocks this thread until the inner decode has ended, which keeps the local
      // decoder alive long enough.
      promise->addResult(decoder.generate(path, config).result());
      promise->finish();
    });
    return m_decode;
  }

 private:
  std::shared_ptr<Watch> m_watch;
  QFuture<SummaryOutcome> m_decode;
  std::thread m_held;
};

// Each test gets a new fixture and so a count starting at zero. Within a test, every load() makes
// a new generator on the same counter, so a generation is counted whichever load caused it.
class WaveformStoreLoad : public ::testing::Test {
 protected:
  std::optional<WaveformSummary> load(const QString& path) {
    return awaitResult(WaveformStore::load(path, std::make_shared<CountingGenerator>(m_calls), &m_context));
  }

  test::TempDir m_dir;
  QObject m_context;
  std::shared_ptr<std::atomic<int>> m_calls = std::make_shared<std::atomic<int>>(0);
};

// The waveform's view goes (its editor closed) while the file is still being decoded: the generator it let go of
// stays until its decode has ended, and nothing is answered.
TEST_F(WaveformStoreLoad, AGeneratorLetGoOfMidDecodeStaysUntilTheDecodeEnds) {
  const QString path = writeWav(m_dir, QStringLiteral("long.wav"), tones(48000 * 10, 1));
  auto watch = std::make_shared<WatchedGenerator::Watch>();
  // Its own context instead of the fixture's, because the test has to destroy it halfway.
  auto context = std::make_unique<QObject>();
  const QFuture<std::optional<WaveformSummary>> loaded =
      WaveformStore::load(path, std::make_shared<WatchedGenerator>(watch), context.get());
  // The semaphore starts without permits, so the decode cannot have got past acquire().
  ASSERT_FALSE(loaded.isFinished());
  context.reset();
  EXPECT_TRUE(loaded.isCanceled());
  QCoreApplication::processEvents();
  // processEvents() does not deliver deferred deletions, so they are sent explicitly. A generator
  // released that way too early would go here and set gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watch->gone) << "the generator went while its decode was held";

  // One permit is enough, as there is a single held decode.
  watch->goOn.release();
  // The bound only stops a generator that never goes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch->gone.load();
      },
      120000));
  EXPECT_FALSE(watch->wentMidDecode);
  // The decode's late result must not revive a load whose context has gone.
  EXPECT_TRUE(loaded.isCanceled());
}

TEST_F(WaveformStoreLoad, GeneratesOnceAndThenReadsTheSidecar) {
  const QString path = writeWav(m_dir, QStringLiteral("twice.wav"), tones(5000, 2));
  const auto first = load(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(*m_calls, 1);
  const auto key = WaveformStore::sidecarKey(path);
  ASSERT_TRUE(key);
  EXPECT_TRUE(QFile::exists(storeSidecarPath(*key)));

  const auto second = load(path);
  // The second load had a new generator, so an unchanged count means the summary came from the
  // sidecar.
  EXPECT_EQ(*m_calls, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

TEST_F(WaveformStoreLoad, TouchingTheFileGeneratesUnderANewKey) {
  const QString path = writeWav(m_dir, QStringLiteral("touched.wav"), tones(5000, 2));
  ASSERT_TRUE(load(path));
  // Taken before the file time changes, since the key is computed from the file as it is at the
  // time of the call.
  const auto oldKey = WaveformStore::sidecarKey(path);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Only the modification time moves; content and size stay, so the new key can come from nothing
  // else.
  ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(10), QFileDevice::FileModificationTime));
  file.close();
  const auto newKey = WaveformStore::sidecarKey(path);
  ASSERT_TRUE(newKey);
  EXPECT_NE(newKey, oldKey);

  const auto again = load(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(*m_calls, 2);
  EXPECT_TRUE(QFile::exists(storeSidecarPath(*newKey)));
  // The sidecar under the old key is left in place; loading under a new key does not clear it
  // away.
  EXPECT_TRUE(QFile::exists(storeSidecarPath(*oldKey)));
}

TEST_F(WaveformStoreLoad, DeletesAnUndecodableSidecarAndGeneratesAgain) {
  const QString path = writeWav(m_dir, QStringLiteral("random.wav"), tones(5000, 2));
  const auto first = load(path);
  ASSERT_TRUE(first);
  const QString sidecar = storeSidecarPath(*WaveformStore::sidecarKey(path));
  QByteArray noise(4096, '\0');
  // The fixed seed gives the same noise on every run, so the outcome cannot vary.
  QRandomGenerator random(42);
  for (char& byte : noise) byte = char(random.bounded(256));
  {
    QFile file(sidecar);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
  }
  // readSidecar() removes a sidecar it cannot decode. The noise is therefore written a second time
  // below, so that load() meets it itself.
  EXPECT_FALSE(WaveformStore::readSidecar(*WaveformStore::sidecarKey(path)));
  EXPECT_FALSE(QFile::exists(sidecar));

  {
    QFile file(sidecar);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
  }
  const auto regenerated = load(path);
  // One generation for the first load and one for this one.
  EXPECT_EQ(*m_calls, 2);
  ASSERT_TRUE(regenerated);
  EXPECT_EQ(*regenerated, *first);
  QFile rewritten(sidecar);
  ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
  // Compares every byte. 5000 frames give levels of 20, 5 and 1 buckets, or 310 bytes, so any tail
  // left from the 4096 bytes of noise would show.
  EXPECT_EQ(rewritten.readAll(), WaveformSidecarCodec::encode(*first));
}

TEST_F(WaveformStoreLoad, GivesNothingForAFileThatDoesNotDecode) {
  const QString path = m_dir.write(QStringLiteral("text.wav"), "not audio at all");
  EXPECT_FALSE(load(path));
  // A failed generation leaves no sidecar behind.
  EXPECT_FALSE(QFile::exists(storeSidecarPath(*WaveformStore::sidecarKey(path))));
}

// Levels of 11250, 2812, 703, 175, 43 and 10 buckets, every value of level k being k / 10.
WaveformSummary levelledSummary() {
  WaveformSummary summary;
  summary.sampleRate = 48000;
  summary.channelCount = 2;
  summary.durationSeconds = 60;
  const std::size_t buckets[] = {11250, 2812, 703, 175, 43, 10};
  std::uint32_t bucketSize = 256;
  for (std::size_t k = 0; k < 6; ++k) {
    const float value = float(k) / 10;
    std::vector<qfloat16> pairs;
    // The minimum is the negated value, so both peaks of a column come out as k / 10 and either
    // one identifies the level.
    for (std::size_t b = 0; b < buckets[k]; ++b) pairs.insert(pairs.end(), {qfloat16(-value), qfloat16(value)});
    summary.levels.push_back({bucketSize, {pairs, pairs}});
    bucketSize *= 4;
  }
  return summary;
}

TEST(WaveformStore, EnvelopeReadsTheCoarsestLevelWideEnough) {
  struct Case {
    int target;
    qsizetype columns;
    float peak;  // tells the level: level k holds k / 10
  };
  // For 500 columns, level 3 with 175 buckets is too narrow, so level 2 with 703 is read. Exactly
  // 10 still fits level 5, while 11 needs level 4. A target of 0 gives one column, and 20000
  // exceeds every level, so the finest is used with one column per bucket.
  const Case cases[] = {{500, 500, 0.2f}, {0, 1, 0.5f}, {10, 10, 0.5f}, {11, 11, 0.4f}, {20000, 11250, 0.0f}};
  const WaveformSummary summary = levelledSummary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const WaveformEnvelope envelope = WaveformStore::envelope(summary, c.target);
    ASSERT_EQ(envelope.maxPeaks.size(), c.columns);
    ASSERT_EQ(envelope.minPeaks.size(), c.columns);
    EXPECT_EQ(envelope.duration, 60);
    for (qsizetype i = 0; i < c.columns; ++i) {
      ASSERT_FLOAT_EQ(envelope.maxPeaks[i], float(qfloat16(c.peak)));
      ASSERT_FLOAT_EQ(envelope.minPeaks[i], float(qfloat16(c.peak)));
    }
  }
}

TEST(WaveformStore, EnvelopeColumnsHoldTheirBucketsExtremesOverAllChannels) {
  WaveformSummary summary;
  summary.durationSeconds = 1;
  summary.channelCount = 2;
  auto pairs = [](std::initializer_list<float> values) {
    std::vector<qfloat16> out;
    for (const float v : values) out.push_back(qfloat16(v));
    return out;
  };
  // Five buckets into two columns: buckets 0-1 and 2-4. Peaks never go negative.
  summary.levels.push_back({256,
                            {pairs({0.1f, 0.2f, -0.5f, 0.1f, 0.3f, 0.4f, -0.1f, 0.0f, -0.2f, -0.1f}),
                             pairs({0.0f, 0.6f, 0.0f, 0.1f, -0.3f, 0.2f, 0.0f, 0.1f, 0.0f, 0.1f})}});
  const WaveformEnvelope envelope = WaveformStore::envelope(summary, 2);
  ASSERT_EQ(envelope.maxPeaks.size(), 2);
  EXPECT_FLOAT_EQ(envelope.maxPeaks[0], float(qfloat16(0.6f)));
  // The lowest value, -0.5, is in the first channel and the highest, 0.6, in the second: a column
  // combines channels, and its minimum peak is the depth below zero.
  EXPECT_FLOAT_EQ(envelope.minPeaks[0], float(qfloat16(0.5f)));
  EXPECT_FLOAT_EQ(envelope.maxPeaks[1], float(qfloat16(0.4f)));
  EXPECT_FLOAT_EQ(envelope.minPeaks[1], float(qfloat16(0.3f)));

  WaveformSummary empty;
  empty.durationSeconds = 3;
  // Without levels there are no columns, whatever the target, but the duration is kept.
  EXPECT_EQ(WaveformStore::envelope(empty, 100), (WaveformEnvelope{{}, {}, 3}));
}

TEST(WaveformEnvelope, SlicesColumnsOfATimeRange) {
  WaveformEnvelope envelope;
  envelope.duration = 10;
  for (int i = 0; i < 100; ++i) {
    envelope.maxPeaks.push_back(float(i));
    // Half of the maximum, so a slice that mixed up the two lists would be noticed.
    envelope.minPeaks.push_back(float(i) / 2);
  }
  struct Case {
    double start;
    double length;
    int first;  // -1: unchanged
    int end;
    double duration;
  };
  // At 10 columns per second, 2.5 s to 7.5 s is columns 25 up to 75. A start before zero or an end
  // past the last column is cut to the columns there are, yet the duration stays the requested
  // length. A very short range still gets one column. A start at or after the end, or a length of
  // zero or less, returns the envelope unchanged.
  const Case cases[] = {
      {2.5, 5, 25, 75, 5}, {12, 1, -1, 0, 0}, {10, 1, -1, 0, 0},     {3, 0, -1, 0, 0},
      {3, -1, -1, 0, 0},   {-1, 2, 0, 10, 2}, {9.95, 1, 99, 100, 1}, {4, 0.001, 40, 41, 0.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.length);
    const WaveformEnvelope sliced = envelope.slice(c.start, c.length);
    if (c.first < 0) {
      EXPECT_EQ(sliced, envelope);
      continue;
    }
    ASSERT_EQ(sliced.maxPeaks.size(), c.end - c.first);
    EXPECT_EQ(sliced.maxPeaks.front(), float(c.first));
    EXPECT_EQ(sliced.maxPeaks.back(), float(c.end - 1));
    EXPECT_EQ(sliced.minPeaks, envelope.minPeaks.mid(c.first, c.end - c.first));
    EXPECT_EQ(sliced.duration, c.duration);
  }
  // An envelope with no columns has nothing to slice and comes back as it is.
  EXPECT_EQ(WaveformEnvelope{}.slice(0, 1), WaveformEnvelope{});
}

}  // namespace
}  // namespace vorn
