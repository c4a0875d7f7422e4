/*
 * Turns audio into min/max summaries, from a file or from samples in memory, and stores or reads
 * them as sidecar files. The file path runs from a pool task through decode, which buckets and
 * hashes the samples block by block, to WaveformMipmap for the coarser levels. m_serial admits one
 * decode at a time, and m_stop is tested between blocks. Both paths hash interleaved little-endian
 * floats, so equal samples give equal hashes whichever way they came. Failures travel as values in
 * the returned variant or struct.
 */
#include "media/AudioWaveformGenerator.h"

#include "media/WaveformMipmap.h"
#include "platform/Logging.h"
#include "platform/Sha256Hasher.h"
#include "platform/WorkPools.h"
#include "platform/media/AudioDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// Frames asked of the decoder at a time: large enough to keep the per-read overhead small, small
// enough that the interleaved block stays in cache while it is bucketed and hashed.
constexpr int kReadFrames = 4096;
// The longest sound the buckets are reserved for ahead: the duration comes from the file's header, which
// may say anything; longer sounds still grow their lists as they decode.
constexpr double kMostReservedSeconds = 6 * 3600;

// Feeds interleaved float samples to the hash as little-endian bytes.
void hashSamples(Sha256Hasher& hasher, const float* samples, std::size_t count) {
  // Little-endian machines hash the memory as it stands, others swap each sample first, so the
  // digest does not depend on the machine.
  if constexpr (std::endian::native == std::endian::little) {
    hasher.add(samples, count * sizeof(float));
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      char bytes[4];
      qToLittleEndian(std::bit_cast<std::uint32_t>(samples[i]), bytes);
      hasher.add(bytes, sizeof bytes);
    }
  }
}

}  // namespace

QString AudioWaveformGenerator::GenerateError::description() const {
  switch (kind) {
    case Kind::readerFailed:
      return readerError ? QStringLiteral("reading the audio failed: %1").arg(*readerError)
                         : QStringLiteral("reading the audio failed");
    case Kind::readerCreationFailed:
      return QStringLiteral("the audio cannot be decoded");
    case Kind::noAudioTrack:
      return QStringLiteral("the file has no audio track");
  }
  return {};
}

AudioWaveformGenerator::AudioWaveformGenerator() = default;
AudioWaveformGenerator::~AudioWaveformGenerator() = default;

// Sets a flag that decode tests before each block. A generation still waiting for m_serial meets
// it too, after its file has been opened.
void AudioWaveformGenerator::cancel() { m_stop.requestStop(); }

// An existing folder counts as success. The error text is written on failure alone, and a null
// pointer is accepted.
std::optional<QString> AudioWaveformGenerator::audioCacheDirectory(QString* error) {
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (caches.isEmpty()) {
    if (error) *error = QStringLiteral("there is no cache folder");
    return std::nullopt;
  }
  const QString folder = QDir(caches).filePath(QStringLiteral("RazoVadodo/AudioCache"));
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("cannot create the folder %1").arg(folder);
    return std::nullopt;
  }
  return folder;
}

std::optional<QString> AudioWaveformGenerator::waveformsDirectory(QString* error) {
  const auto audioCache = audioCacheDirectory(error);
  if (!audioCache) return std::nullopt;
  const QString folder = QDir(*audioCache).filePath(QStringLiteral("Waveforms"));
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("cannot create the folder %1").arg(folder);
    return std::nullopt;
  }
  return folder;
}

// The task works on copies of the path and config. A generation that waits for m_serial keeps its
// pool thread occupied while it waits.
QFuture<AudioWaveformGenerator::Outcome<WaveformSummary>> AudioWaveformGenerator::generate(const QString& path,
                                                                                           const Config& config) {
  return QtConcurrent::run(&workpools::longRuns(), [this, path, config] {
    const std::lock_guard lock(m_serial);
    return decode(path, config);
  });
}

QFuture<AudioWaveformGenerator::Outcome<WaveformSummary>> AudioWaveformGenerator::summary(const QString& path,
                                                                                          const Config& config) {
  // This is a virtual call, so an override of generate also serves summary. summaryWithSidecar
  // calls decode directly and does not pass through such an override.
  return generate(path, config);
}

QFuture<AudioWaveformGenerator::Outcome<AudioWaveformGenerator::Result>> AudioWaveformGenerator::summaryWithSidecar(
    const QString& path, const Config& config) {
  // The decode and the sidecar's write are one task: nothing attaches to work another thread may be finishing.
  return QtConcurrent::run(&workpools::longRuns(), [this, path, config] {
    // The inner lambda limits the lock to the decode, so the generator's next generation can start
    // while this one's sidecar is being written.
    const Outcome<WaveformSummary> generated = [&] {
      const std::lock_guard lock(m_serial);
      return decode(path, config);
    }();
    // A failed decode is passed on unchanged and writes nothing.
    if (const auto* error = std::get_if<GenerateError>(&generated)) return Outcome<Result>(*error);
    Result result{std::get<WaveformSummary>(generated), std::nullopt};
    // No cache folder at all is the machine's business, not a failure of this summary.
    const auto audioCache = audioCacheDirectory();
    if (!audioCache) return Outcome<Result>(std::move(result));
    QString error;
    const auto folder = waveformsDirectory(&error);
    if (folder) {
      const QString sidecar =
          QDir(*folder).filePath(QString::fromLatin1(result.summary.contentHash.toHex()) + QStringLiteral(".vwave"));
      // QSaveFile puts the file under its final name at commit, so a reader does not meet a
      // half-written sidecar. If the open, write or commit fails, the name keeps whatever it held
      // before.
      QSaveFile file(sidecar);
      if (file.open(QIODevice::WriteOnly) && file.write(WaveformSidecarCodec::encode(result.summary)) >= 0 &&
          file.commit()) {
        result.sidecarPath = sidecar;
        return Outcome<Result>(std::move(result));
      }
      error = file.errorString();
    }
    // Reached when the folder or the file could not be written. The summary is still good, so it
    // is returned without a sidecar path and the failure is merely logged.
    logNonFatal(logMedia(), QStringLiteral("Waveform sidecar write failed"), error);
    return Outcome<Result>(std::move(result));
  });
}

// At most one of the three fields is set, and none when the sidecar does not exist, so a caller
// can tell a plain miss from a failure. The key is the file name without its ".vwave" ending.
AudioWaveformGenerator::CachedSummary AudioWaveformGenerator::cachedSummary(const QString& key) {
  CachedSummary cached;
  QString error;
  const auto audioCache = audioCacheDirectory(&error);
  if (!audioCache) {
    cached.fileError = error;
    return cached;
  }
  // The path is put together here and not through waveformsDirectory, so a lookup does not create
  // the "Waveforms" subfolder.
  QFile file(QDir(*audioCache).filePath(QStringLiteral("Waveforms/") + key + QStringLiteral(".vwave")));
  if (!file.exists()) return cached;
  if (!file.open(QIODevice::ReadOnly)) {
    cached.fileError = file.errorString();
    return cached;
  }
  const QByteArray bytes = file.readAll();
  // readAll returns what it got even after an error. Without this test, a read cut short would be
  // reported as a malformed sidecar.
  if (file.error() != QFileDevice::NoError) {
    cached.fileError = file.errorString();
    return cached;
  }
  auto decoded = WaveformSidecarCodec::decode(bytes);
  if (auto* error = std::get_if<WaveformSidecarError>(&decoded)) {
    cached.decodeError = *error;
  } else {
    cached.summary = std::move(std::get<WaveformSummary>(decoded));
  }
  return cached;
}

AudioWaveformGenerator::Outcome<WaveformSummary> AudioWaveformGenerator::decode(const QString& path,
                                                                                const Config& config) {
  // These checks vanish in release builds, so callers must keep to the ranges. The upper limits
  // match the summary's fields: the channel count is stored in 8 bits and the rate in 32.
  Q_ASSERT(config.baseBucketSize >= 256 && config.levelCount >= 1);
  Q_ASSERT(config.canonicalChannelCount >= 1 && config.canonicalChannelCount <= 255);
  Q_ASSERT(config.canonicalSampleRate >= 1 && config.canonicalSampleRate <= std::numeric_limits<std::uint32_t>::max());
  using Kind = GenerateError::Kind;
  const int channels = config.canonicalChannelCount;
  const auto rate = static_cast<int>(std::lround(config.canonicalSampleRate));
  auto opened = AudioDecoder::open(path, {rate, channels, -1});
  if (!opened) {
    // A missing file and one that is not media are reported like a file without audio. Other
    // failures to open become readerCreationFailed, and the decoder's own text is not passed on in
    // either case.
    switch (opened.error().kind) {
      case MediaError::Kind::fileNotFound:
      case MediaError::Kind::notMedia:
      case MediaError::Kind::noAudioStream:
        return GenerateError{Kind::noAudioTrack, std::nullopt};
      default:
        return GenerateError{Kind::readerCreationFailed, std::nullopt};
    }
  }
  AudioDecoder& decoder = *opened.value();

  const auto bucketSize = static_cast<std::size_t>(config.baseBucketSize);
  // One accumulator per channel, reused bucket after bucket; a partly filled one carries over to the
  // next block.
  std::vector<std::vector<float>> accumulators(static_cast<std::size_t>(channels), std::vector<float>(bucketSize));
  std::vector<std::vector<qfloat16>> base(static_cast<std::size_t>(channels));
  // The header's duration serves for reserving memory alone. An invalid one gives 0 and skips the
  // reservation.
  const double expectedFrames =
      decoder.duration().isValid()
          ? std::min(decoder.duration().seconds(), kMostReservedSeconds) * config.canonicalSampleRate
          : 0;
  if (expectedFrames > 0) {
    // Each bucket yields two values, and the added 2 covers rounding and the last partial bucket.
    // Ten seconds at 48000 with buckets of 256 is 1875 buckets, so 3754 values are reserved per
    // channel. At the six-hour cap it is 8100004 values, about 16 MB per channel.
    const auto pairs = static_cast<std::size_t>(expectedFrames / static_cast<double>(bucketSize) + 2) * 2;
    for (auto& list : base) list.reserve(pairs);
  }
  std::vector<float> block(static_cast<std::size_t>(kReadFrames) * static_cast<std::size_t>(channels));
  // The number of frames waiting in the accumulators, the same for every channel and below
  // bucketSize whenever a new block is read.
  std::size_t fill = 0;
  std::int64_t totalFrames = 0;
  Sha256Hasher hasher;

  while (true) {
    if (m_stop.stopRequested()) {
      return GenerateError{Kind::readerFailed, QStringLiteral("the waveform was no longer wanted")};
    }
    auto read = decoder.read(block.data(), kReadFrames);
    if (!read) return GenerateError{Kind::readerFailed, read.error().description};
    const auto frames = static_cast<std::size_t>(read.value());
    // No frames means the end of the sound. If that comes at the first read, the result is a
    // summary with a duration of 0, not an error.
    if (frames == 0) break;
    std::size_t i = 0;
    while (i < frames) {
      // Takes up to the end of the block or of the bucket, whichever is nearer. With buckets of
      // 1000, a block of 4096 frames fills four and leaves 96, and the next block gives 904 to
      // finish the fifth.
      const std::size_t take = std::min(frames - i, bucketSize - fill);
      for (int c = 0; c < channels; ++c) {
        float* into = accumulators[static_cast<std::size_t>(c)].data() + fill;
        // Samples lie frame by frame, so a channel is read with a stride of the channel count. In
        // stereo, channel 1 of frame 3 is at index 7.
        const float* from = block.data() + i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
        for (std::size_t k = 0; k < take; ++k) into[k] = from[k * static_cast<std::size_t>(channels)];
      }
      fill += take;
      i += take;
      if (fill == bucketSize) {
        for (int c = 0; c < channels; ++c) {
          WaveformMipmap::appendMinMax(accumulators[static_cast<std::size_t>(c)], base[static_cast<std::size_t>(c)]);
        }
        fill = 0;
      }
    }
    // The interleaved block is hashed, not the buckets, so the bucket size has no influence on the
    // hash.
    hashSamples(hasher, block.data(), frames * static_cast<std::size_t>(channels));
    totalFrames += static_cast<std::int64_t>(frames);
  }
  // The last bucket may be short: 600 frames in buckets of 256 leave 88. The accumulators are
  // reused, so beyond fill they can hold samples of the bucket before, and first(fill) keeps those
  // out of the minimum and maximum.
  if (fill > 0) {
    for (int c = 0; c < channels; ++c) {
      WaveformMipmap::appendMinMax(std::span<const float>(accumulators[static_cast<std::size_t>(c)]).first(fill),
                                   base[static_cast<std::size_t>(c)]);
    }
  }

  WaveformSummary summary;
  summary.sampleRate = static_cast<std::uint32_t>(config.canonicalSampleRate);
  summary.channelCount = static_cast<std::uint8_t>(channels);
  // Counted from the decoded frames, not taken from the header: 72000 frames at 48000 give 1.5
  // seconds.
  summary.durationSeconds = static_cast<double>(totalFrames) / config.canonicalSampleRate;
  summary.contentHash = hasher.finish();
  summary.levels =
      WaveformMipmap::build(static_cast<std::uint32_t>(config.baseBucketSize), std::move(base), config.levelCount);
  return summary;
}

// Works on the calling thread and touches no file or generator state. The first list sets the
// frame count, and the sample rate is a divisor, so it must not be 0.
WaveformSummary AudioWaveformGenerator::summary(std::span<const std::vector<float>> channels,
                                                std::uint32_t baseBucketSize, int levelCount, double sampleRate) {
  Q_ASSERT(!channels.empty() && channels.size() <= 255);
  const std::size_t frames = channels.empty() ? 0 : channels.front().size();
  Q_ASSERT(std::all_of(channels.begin(), channels.end(), [frames](const auto& c) { return c.size() == frames; }));
  WaveformSummary summary;
  summary.sampleRate = static_cast<std::uint32_t>(sampleRate);
  summary.channelCount = static_cast<std::uint8_t>(channels.size());
  summary.durationSeconds = static_cast<double>(frames) / sampleRate;
  summary.contentHash = contentHash(channels);
  summary.levels =
      WaveformMipmap::build(baseBucketSize, WaveformMipmap::baseLevel(channels, baseBucketSize), levelCount);
  return summary;
}

// Channels {1, 2} and {3, 4} are hashed in the order 1, 3, 2, 4. The first list sets the length,
// so what a longer list has beyond it is left out; without any list the result is the hash of no
// bytes.
QByteArray AudioWaveformGenerator::contentHash(std::span<const std::vector<float>> channels) {
  Sha256Hasher hasher;
  if (channels.empty()) return hasher.finish();
  const std::size_t frames = channels.front().size();
  // Interleaving in chunks bounds the extra memory to 4096 frames. The digest depends on the
  // sequence of bytes and not on how they are split, so this size can change without changing any
  // hash.
  constexpr std::size_t kChunkFrames = 4096;
  std::vector<float> interleaved;
  interleaved.reserve(std::min(frames, kChunkFrames) * channels.size());
  for (std::size_t start = 0; start < frames; start += kChunkFrames) {
    const std::size_t count = std::min(kChunkFrames, frames - start);
    interleaved.clear();
    for (std::size_t f = start; f < start + count; ++f) {
      // A shorter list than the first is silent where it has no samples.
      for (const auto& channel : channels) interleaved.push_back(f < channel.size() ? channel[f] : 0.0f);
    }
    hashSamples(hasher, interleaved.data(), interleaved.size());
  }
  return hasher.finish();
}

}  // namespace vorn
