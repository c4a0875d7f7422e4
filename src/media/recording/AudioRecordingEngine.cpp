/*
 * Runs one take at a time by connecting the source's buffers to a RecordingSink that writes the
 * file. A sink in m_sink is what marks a take as running. Start, finish and cancel hold the
 * operation mutex throughout and take the sink mutex inside it only for brief access to the sink
 * and path. The level and time reads copy the sink pointer under that second mutex and then query
 * the sink, so they work while an operation is blocked.
 */
#include "media/recording/AudioRecordingEngine.h"

#include "media/recording/RecordingSink.h"

#include <QFile>

#include <cmath>
#include <cstdint>

namespace vorn {

AudioRecordingEngine::AudioRecordingEngine(std::shared_ptr<RecordingAudioSource> source)
    : m_source(std::move(source)) {}

AudioRecordingEngine::~AudioRecordingEngine() {
  std::lock_guard operation(m_operationMutex);
  if (!currentSink()) return;
  m_source->stop();
  m_sink->close(true);
}

// The returned copy keeps the sink alive for the caller even if finish or cancel drops the member
// meanwhile.
std::shared_ptr<RecordingSink> AudioRecordingEngine::currentSink() const {
  std::lock_guard lock(m_sinkMutex);
  return m_sink;
}

std::optional<RecordingError> AudioRecordingEngine::start(const QString& path) {
  std::lock_guard operation(m_operationMutex);
  if (currentSink()) return RecordingError{RecordingError::Kind::alreadyRecording, std::nullopt};
  auto created = RecordingSink::create(path, m_writeFault);
  // Nothing is removed here, as creation also fails when the path names a file that already
  // existed.
  if (!created) return created.error();
  std::shared_ptr<RecordingSink> sink = created.value();
  // The callback owns a share of the sink and does not use the engine, so buffers can arrive
  // before m_sink is set below.
  if (auto failure = m_source->start([sink](const PcmAudioBuffer& buffer) { sink->write(buffer); })) {
    sink->close(false);
    QFile::remove(path);
    return failure;
  }
  std::lock_guard lock(m_sinkMutex);
  m_sink = std::move(sink);
  m_path = path;
  return std::nullopt;
}

RecordingResult<RecordedAudio> AudioRecordingEngine::finish() {
  std::lock_guard operation(m_operationMutex);
  std::shared_ptr<RecordingSink> sink;
  QString path;
  {
    std::lock_guard lock(m_sinkMutex);
    if (!m_sink || !m_path) return RecordingError{RecordingError::Kind::notRecording, std::nullopt};
    sink = m_sink;
    path = *m_path;
  }
  // The source stops first, so that the sink is closed after capture has ended.
  m_source->stop();
  // Closed before it is dropped, so the elapsed time read meanwhile includes the drained tail.
  const RecordingSink::Closing closing = sink->close(true);
  {
    std::lock_guard lock(m_sinkMutex);
    m_sink.reset();
    m_path.reset();
  }
  if (closing.failure) {
    QFile::remove(path);
    return RecordingError{RecordingError::Kind::conversionFailed, closing.failure};
  }
  // The length comes from the frames written, not from wall time: 96,000 frames give 2 seconds.
  return RecordedAudio{path, static_cast<double>(closing.framesWritten) / kSampleRate};
}

void AudioRecordingEngine::cancel() {
  std::lock_guard operation(m_operationMutex);
  std::shared_ptr<RecordingSink> sink;
  std::optional<QString> path;
  {
    std::lock_guard lock(m_sinkMutex);
    sink = std::move(m_sink);
    path = std::move(m_path);
    // Unlike finish, this drops the sink before stopping, so reads return zero at once. The path
    // needs its reset because a moved-from optional still holds a value.
    m_sink.reset();
    m_path.reset();
  }
  if (!sink) return;
  m_source->stop();
  sink->close(false);
  if (path) QFile::remove(*path);
}

AudioInputLevels AudioRecordingEngine::currentLevels() const {
  const auto sink = currentSink();
  return sink ? sink->levels() : AudioInputLevels::zero();
}

std::int64_t AudioRecordingEngine::framesWritten() const {
  const auto sink = currentSink();
  return sink ? sink->framesWritten() : 0;
}

double AudioRecordingEngine::elapsedSeconds() const { return static_cast<double>(framesWritten()) / kSampleRate; }

bool AudioRecordingEngine::isRecording() const { return currentSink() != nullptr; }

std::int64_t AudioRecordingEngine::conversionCapacity(double inputRate, std::int64_t inputFrames) {
  if (!(inputRate > 0) || inputFrames < 0) return 0;
  // At 96,000 Hz, 1,025 input frames give 512.5, rounded up to 513, plus 64 makes 577.
  const double frames = std::ceil(kSampleRate / inputRate * static_cast<double>(inputFrames));
  // Caught before the cast, which is undefined for a double outside the integer's range; the limit
  // lies far enough below the maximum for the margin to fit.
  if (frames >= 9.0e18) return INT64_MAX;
  return static_cast<std::int64_t>(frames) + kConversionMarginFrames;
}

std::optional<PcmAudioFormat> AudioRecordingEngine::converterInputFormat() const {
  const auto sink = currentSink();
  return sink ? sink->converterInputFormat() : std::nullopt;
}

void AudioRecordingEngine::setWriteFaultForTesting(WriteFault fault) {
  // Waits for a running operation, as start reads the fault under the same mutex.
  std::lock_guard operation(m_operationMutex);
  m_writeFault = std::move(fault);
}

}  // namespace vorn
