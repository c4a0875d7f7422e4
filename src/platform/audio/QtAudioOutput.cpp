/*
 * Plays the ring through a QAudioSink that pulls from a small QIODevice around it. That device
 * counts the frames handed over, and the played time is this count less what still waits in the
 * sink's buffer. Each `start` builds a new device and sink, so the count begins at zero again,
 * while the mute choice outlives them.
 */
#include "platform/audio/QtAudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vorn {

// Hands the sink what the ring holds and counts the frames it took.
class PlayerAudioRingDevice : public QIODevice {
 public:
  explicit PlayerAudioRingDevice(std::shared_ptr<PlayerAudioRing> ring) : m_ring(std::move(ring)) {}

  std::int64_t framesTaken() const { return m_framesTaken; }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    // The base class keeps a read buffer of its own, whose bytes have to be added for QIODevice's
    // count to be right.
    return static_cast<qint64>(m_ring->availableFrames()) * kBytesPerFrame + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // Only whole frames are handed out: room for 20 bytes takes 2 frames, 16 bytes.
    const int frames = static_cast<int>(maxSize / kBytesPerFrame);
    const int got = m_ring->read(reinterpret_cast<float*>(data), frames);
    // Counts what the ring really gave, so an empty ring does not move the player's clock forward.
    m_framesTaken += got;
    return static_cast<qint64>(got) * kBytesPerFrame;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  static constexpr qint64 kBytesPerFrame = sizeof(float) * PlayerAudioRing::kChannelCount;
  std::shared_ptr<PlayerAudioRing> m_ring;
  std::int64_t m_framesTaken = 0;
};

QtAudioOutput::QtAudioOutput(const QAudioDevice& device) : m_device(device) {}

QtAudioOutput::~QtAudioOutput() { stop(); }

void QtAudioOutput::start(std::shared_ptr<PlayerAudioRing> ring) {
  stop();
  QAudioFormat format;
  format.setSampleRate(kSampleRate);
  format.setChannelCount(PlayerAudioRing::kChannelCount);
  format.setSampleFormat(QAudioFormat::Float);
  m_source = std::make_unique<PlayerAudioRingDevice>(std::move(ring));
  m_source->open(QIODevice::ReadOnly);
  m_sink = std::make_unique<QAudioSink>(m_device, format);
  // Volume belongs to the sink, so a mute set earlier must be applied to each new one.
  m_sink->setVolume(m_muted ? 0.0 : 1.0);
  m_sink->start(m_source.get());
}

void QtAudioOutput::stop() {
  // The sink reads through a plain pointer to `m_source`, so it has to go first.
  if (m_sink) m_sink->stop();
  m_sink.reset();
  m_source.reset();
}

double QtAudioOutput::playedSeconds() const {
  if (!m_sink || !m_source) return 0;
  // Buffer size less free space is what the sink has taken but not yet played. With 48000 frames
  // taken and 76800 bytes queued, 9600 frames are unheard and the result is 0.8 s.
  const qint64 queuedBytes = std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree());
  const double queuedFrames = static_cast<double>(queuedBytes) / (sizeof(float) * PlayerAudioRing::kChannelCount);
  return std::max(0.0, (static_cast<double>(m_source->framesTaken()) - queuedFrames) / kSampleRate);
}

void QtAudioOutput::setMuted(bool muted) {
  m_muted = muted;
  if (m_sink) m_sink->setVolume(muted ? 0.0 : 1.0);
}

}  // namespace vorn
