#pragma once

#include "media/recording/AudioInputLevels.h"
#include "media/recording/RecordingAudioSource.h"
#include "media/recording/RecordingError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

class RecordingSink;

// A finished take: the file and its length in seconds (frames written / 48,000).
struct RecordedAudio {
  QString path;
  double duration = 0;

  bool operator==(const RecordedAudio&) const = default;
};

// Records one take at a time from a source into an AAC file at 48 kHz, mono, 128 kbit/s, whatever the source
// delivers; the container follows the file's extension (".m4a" for the voice recorder's takes). The voice
// recorder makes one per take, starts it, polls levels and elapsed time, then finishes or cancels it.
// Operations are serialised and may block (file and capture set-up, draining the encoder), so callers run
// start, finish and cancel off the main thread; the level and time reads are quick from any thread.
class AudioRecordingEngine {
 public:
  static constexpr double kSampleRate = 48000.0;
  static constexpr int kChannelCount = 1;
  static constexpr std::int64_t kBitRate = 128000;
  // Room for what the resampler holds back from earlier buffers.
  static constexpr std::int64_t kConversionMarginFrames = 64;

  // Stands in for the result of writing one encoded packet to the file; an error makes that write fail.
  using WriteFault = std::function<std::optional<AudioError>()>;

  explicit AudioRecordingEngine(std::shared_ptr<RecordingAudioSource> source);
  // A take still running is stopped and its file closed, not deleted: owners finish or cancel first.
  ~AudioRecordingEngine();

  AudioRecordingEngine(const AudioRecordingEngine&) = delete;
  AudioRecordingEngine& operator=(const AudioRecordingEngine&) = delete;

  QString sourceDisplayName() const { return m_source->displayName(); }
  bool requiresMicrophoneAccess() const { return m_source->requiresMicrophoneAccess(); }
  const std::shared_ptr<RecordingAudioSource>& source() const { return m_source; }

  // Creates the file (never replacing one that exists) and starts the source. A source that fails to start
  // leaves no file behind and its error is handed back as it is.
  std::optional<RecordingError> start(const QString& path);
  // Stops the source, drains the converter and the encoder and finalises the file. A failure recorded during
  // the take fails this with conversionFailed and deletes the file.
  RecordingResult<RecordedAudio> finish();
  // Stops the source and deletes the take's file; nothing without a take.
  void cancel();

  // The reading of the last buffer of the running take, zero without one.
  AudioInputLevels currentLevels() const;
  double elapsedSeconds() const;
  std::int64_t framesWritten() const;
  bool isRecording() const;

  // Output frames allowed for converting `inputFrames` frames at `inputRate`: the rate ratio rounded up plus
  // the margin.
  static std::int64_t conversionCapacity(double inputRate, std::int64_t inputFrames);

  // The input format of the converter the running take holds, none while buffers arrive in the file's format.
  std::optional<PcmAudioFormat> converterInputFormat() const;
  // Applies to takes started afterwards.
  void setWriteFaultForTesting(WriteFault fault);

 private:
  std::shared_ptr<RecordingSink> currentSink() const;

  const std::shared_ptr<RecordingAudioSource> m_source;
  // Held for the whole of start, finish and cancel.
  std::mutex m_operationMutex;
  // Guards the two fields below; held only briefly, so reads never wait for an operation.
  mutable std::mutex m_sinkMutex;
  std::shared_ptr<RecordingSink> m_sink;
  std::optional<QString> m_path;
  WriteFault m_writeFault;
};

}  // namespace vorn
