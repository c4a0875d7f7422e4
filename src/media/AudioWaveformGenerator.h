#pragma once

#include "media/WaveformSidecarCodec.h"
#include "media/WaveformSummary.h"
#include "platform/WorkStop.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vorn {

// Decodes the first audio track of a file to canonical float PCM and reduces it to a waveform summary:
// level-0 min/max buckets, the SHA-256 of the decoded samples and the coarser levels. The decoding runs
// on a worker thread, one generation at a time per generator; generators work in parallel. The waveform
// store uses it to fill its sidecars; it can also keep a sidecar of its own, named by the content hash.
// A generator must outlive the futures it hands out.
class AudioWaveformGenerator {
 public:
  struct Config {
    int baseBucketSize = 256;  // at least 256
    int levelCount = 6;        // at least 1
    double canonicalSampleRate = 48000;
    int canonicalChannelCount = 2;  // at most 255
  };

  struct GenerateError {
    enum class Kind { readerFailed, readerCreationFailed, noAudioTrack };
    Kind kind = Kind::readerFailed;
    // What the decoder said, for readerFailed; absent when it said nothing.
    std::optional<QString> readerError;

    QString description() const;
    friend bool operator==(const GenerateError&, const GenerateError&) = default;
  };

  struct Result {
    WaveformSummary summary;
    // The generator's own sidecar; absent when none was written.
    std::optional<QString> sidecarPath;
  };

  template <typename T>
  using Outcome = std::variant<T, GenerateError>;

  // The summary kept under a key, or why it could not be read.
  struct CachedSummary {
    std::optional<WaveformSummary> summary;           // absent when there is no such sidecar
    std::optional<QString> fileError;                 // the folder or the file could not be read
    std::optional<WaveformSidecarError> decodeError;  // the file is not a valid sidecar
  };

  AudioWaveformGenerator();
  virtual ~AudioWaveformGenerator();
  AudioWaveformGenerator(const AudioWaveformGenerator&) = delete;
  AudioWaveformGenerator& operator=(const AudioWaveformGenerator&) = delete;

  // The summary, and the path of a sidecar named by its content hash when one could be written.
  virtual QFuture<Outcome<Result>> summaryWithSidecar(const QString& path, const Config& config);
  // The summary alone; nothing is written.
  virtual QFuture<Outcome<WaveformSummary>> summary(const QString& path, const Config& config);
  // The summary in the sidecar named `key`, read on the calling thread.
  virtual CachedSummary cachedSummary(const QString& key);
  // The core generation, on the generator's worker.
  virtual QFuture<Outcome<WaveformSummary>> generate(const QString& path, const Config& config);
  // Ends the generations of this generator, running and to come, soon after (they fail with readerFailed):
  // nobody waits for a summary nobody will see, the application's quit included. Any thread.
  void cancel();

  // "RazoVadodo/AudioCache" in the generic cache folder, created when missing; nothing when it
  // cannot be, with the reason in `error`.
  static std::optional<QString> audioCacheDirectory(QString* error = nullptr);
  // Its "Waveforms" subfolder, created when missing.
  static std::optional<QString> waveformsDirectory(QString* error = nullptr);

  // A summary of per-channel samples already in memory, all lists of one length, at least one list.
  static WaveformSummary summary(std::span<const std::vector<float>> channels, std::uint32_t baseBucketSize,
                                 int levelCount, double sampleRate);
  // SHA-256 of the channels interleaved frame by frame as 32-bit floats.
  static QByteArray contentHash(std::span<const std::vector<float>> channels);

 private:
  Outcome<WaveformSummary> decode(const QString& path, const Config& config);

  // Generations of one generator run one at a time.
  std::mutex m_serial;
  // Its own cancel; its reads stop as well as the process's work ends.
  WorkStopSource m_stop;
};

}  // namespace vorn
