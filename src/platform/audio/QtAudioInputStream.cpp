/*
 * Runs a QAudioSource on a thread made for each capture and passes its bytes through a write-only
 * QIODevice that turns them into planar float buffers for the handler. `start` and `stop` reach
 * that thread by blocking calls through an anchor object living there. The source is destroyed
 * before the device it writes to, and the thread ends last.
 */
#include "platform/audio/QtAudioInputStream.h"

#include <QAudio>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {

AudioError qtAudioError(QAudio::Error error) {
  QString text;
  switch (error) {
    case QAudio::NoError:
      text = QStringLiteral("no error");
      break;
    case QAudio::OpenError:
      text = QStringLiteral("the audio input device could not be opened");
      break;
    case QAudio::IOError:
      text = QStringLiteral("reading from the audio input device failed");
      break;
    case QAudio::UnderrunError:
      text = QStringLiteral("the audio input device ran out of data");
      break;
    case QAudio::FatalError:
      text = QStringLiteral("the audio input device failed and cannot be used");
      break;
  }
  return AudioError{QStringLiteral("QAudio"), static_cast<int>(error), text};
}

float sampleToFloat(const char* sample, QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      // Unsigned 8-bit audio has its silence at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 about
      // 0.992.
      return (static_cast<float>(static_cast<unsigned char>(*sample)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
      std::int16_t value;
      // Copied bytewise, because a sample's address in the byte array need not be aligned for its
      // type.
      std::memcpy(&value, sample, sizeof value);
      return static_cast<float>(value) / 32768.0f;
    }
    case QAudioFormat::Int32: {
      std::int32_t value;
      std::memcpy(&value, sample, sizeof value);
      return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
    case QAudioFormat::Float: {
      float value;
      std::memcpy(&value, sample, sizeof value);
      return value;
    }
    default:
      return 0.0f;
  }
}

// Receives the interleaved bytes QAudioSource writes on the capture thread and hands them on as planar float
// buffers of at most 4096 frames; a frame split between two writes waits for its rest.
class CaptureDevice final : public QIODevice {
 public:
  // `format` must be the one the source is opened with, since the bytes carry no description of
  // their own.
  CaptureDevice(QAudioFormat format, AudioInputStream::Handler handler)
      : m_format(format),
        m_pcmFormat{static_cast<double>(format.sampleRate()), format.channelCount()},
        m_handler(std::move(handler)) {}

  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }

  qint64 writeData(const char* data, qint64 size) override {
    const int bytesPerFrame = m_format.bytesPerFrame();
    // A format without a frame size cannot be split into frames, and the division below would be
    // by zero. The bytes are reported as taken and dropped.
    if (bytesPerFrame <= 0) return size;
    m_pending.append(data, static_cast<qsizetype>(size));
    // Rounds down to whole frames: with 8 bytes per frame, 20 pending bytes give 2 frames and
    // leave 4 for the next write.
    const qint64 frames = m_pending.size() / bytesPerFrame;
    const int bytesPerSample = m_format.bytesPerSample();
    const int channels = m_format.channelCount();
    qint64 done = 0;
    while (done < frames) {
      // 10000 pending frames go out as buffers of 4096, 4096 and 1808.
      const qint64 chunk = std::min<qint64>(frames - done, AudioDeviceList::kMaximumCaptureFrames);
      PcmAudioBuffer buffer(m_pcmFormat, chunk);
      for (qint64 frame = 0; frame < chunk; ++frame) {
        const char* at = m_pending.constData() + (done + frame) * bytesPerFrame;
        for (int channel = 0; channel < channels; ++channel) {
          buffer.channel(channel)[frame] = sampleToFloat(at + channel * bytesPerSample, m_format.sampleFormat());
        }
      }
      // Runs on the capture thread inside the source's write, so a slow handler holds up the
      // capture. The buffer lives only for this pass, so a handler that needs the samples later
      // must copy them.
      m_handler(buffer);
      done += chunk;
    }
    m_pending.remove(0, static_cast<qsizetype>(frames * bytesPerFrame));
    // The whole size counts as written, a split frame's bytes included, because they are already
    // kept in `m_pending`; a smaller number would tell the source that they were not taken.
    return size;
  }

 private:
  QAudioFormat m_format;
  PcmAudioFormat m_pcmFormat;
  AudioInputStream::Handler m_handler;
  QByteArray m_pending;
};

class QtAudioInputStream final : public AudioInputStream {
 public:
  // Keeps the device's preferred rate and channel count and changes only the sample type to float
  // where the device supports that; otherwise `sampleToFloat` converts. For a null device the
  // format stays unset, so `format()` is not valid.
  explicit QtAudioInputStream(const QAudioDevice& device) : m_device(device) {
    if (m_device.isNull()) return;
    m_format = m_device.preferredFormat();
    QAudioFormat floatFormat = m_format;
    floatFormat.setSampleFormat(QAudioFormat::Float);
    if (m_device.isFormatSupported(floatFormat)) m_format = floatFormat;
  }

  ~QtAudioInputStream() override { stop(); }

  PcmAudioFormat format() const override {
    return PcmAudioFormat{static_cast<double>(m_format.sampleRate()), m_format.channelCount()};
  }

  std::optional<AudioError> start(Handler handler) override {
    // Already capturing: the running stream keeps its first handler, and the new one is dropped
    // without an error.
    if (m_thread) return std::nullopt;
    if (m_device.isNull()) {
      AudioError error = qtAudioError(QAudio::OpenError);
      error.description = QStringLiteral("there is no audio input device");
      return error;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("studio.vorn.recording.capture"));
    m_thread->start();
    m_anchor = std::make_unique<QObject>();
    // A queued call runs on the thread its context object lives on, so the anchor must be moved
    // before the call below.
    m_anchor->moveToThread(m_thread.get());
    std::optional<AudioError> failure;
    // QAudioSource writes on the thread it was made on, so it is made, started and later ended there.
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [&] {
          m_capture = std::make_unique<CaptureDevice>(m_format, std::move(handler));
          m_capture->open(QIODevice::WriteOnly);
          m_source = std::make_unique<QAudioSource>(m_device, m_format);
          // Set before `start`, since QAudioSource takes a buffer size only until then.
          m_source->setBufferSize(m_format.bytesForFrames(AudioDeviceList::kMaximumCaptureFrames));
          m_source->start(m_capture.get());
          if (m_source->error() != QAudio::NoError) failure = qtAudioError(m_source->error());
        },
        Qt::BlockingQueuedConnection);
    // Ends the thread as well, so `m_thread` is null again and a later `start` can make a new
    // attempt.
    if (failure) stop();
    return failure;
  }

  void stop() override {
    if (!m_thread) return;
    auto teardown = [this] {
      // The source holds a plain pointer to the capture device, so it is stopped and destroyed
      // first.
      if (m_source) m_source->stop();
      m_source.reset();
      m_capture.reset();
    };
    if (QThread::currentThread() == m_thread.get()) {
      teardown();
    } else {
      // Blocks until the source is gone, which is why no handler call can follow `stop()`.
      QMetaObject::invokeMethod(m_anchor.get(), teardown, Qt::BlockingQueuedConnection);
    }
    m_thread->quit();
    if (QThread::currentThread() != m_thread.get()) m_thread->wait();
    m_anchor.reset();
    m_thread.reset();
  }

 private:
  QAudioDevice m_device;
  QAudioFormat m_format;
  std::unique_ptr<QThread> m_thread;
  std::unique_ptr<QObject> m_anchor;
  std::unique_ptr<QAudioSource> m_source;
  std::unique_ptr<CaptureDevice> m_capture;
};

}  // namespace

std::unique_ptr<AudioInputStream> makeQtAudioInputStream(const QAudioDevice& device) {
  return std::make_unique<QtAudioInputStream>(device);
}

}  // namespace vorn
