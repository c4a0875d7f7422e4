// The application's own preview players for the library: FFmpeg decodes, QAudioSink plays the sound on
// the default output device, and where there is none the players keep time by the clock alone, so a
// preview behaves the same on a machine without sound.
#include "library/service/LibraryPreviewPlayback.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/VideoFrameReader.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vorn {

namespace {

// Both preview players open their decoder with this rate and channel count, and PreviewSound gives
// the sink the same two values. They must stay in step, because the decoded samples are passed to
// the sink unconverted.
constexpr int kPreviewSampleRate = 48000;
constexpr int kPreviewChannels = 2;
// One frame is a sample for each channel: 4 bytes of float times 2 channels, so 8 bytes.
constexpr qint64 kPreviewBytesPerFrame = sizeof(float) * kPreviewChannels;

// Hands the sink samples decoded on demand; audio decodes many times faster than it plays, and the
// sink asks for a few milliseconds at a time.
class DecodingAudioSource : public QIODevice {
 public:
  explicit DecodingAudioSource(std::unique_ptr<AudioDecoder> decoder) : m_decoder(std::move(decoder)) {}

  // Set by the first read that yields nothing. The sink may still hold unplayed samples then, so
  // PreviewSound::isFinished also waits for the sink to go idle.
  bool reachedEnd() const { return m_reachedEnd; }
  std::int64_t framesTaken() const { return m_framesTaken; }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // Only whole frames are handed out: a request for 4100 bytes gives 512 frames, or 4096 bytes.
    // A request smaller than one frame returns 0 without marking the end.
    const int frames = static_cast<int>(maxSize / kPreviewBytesPerFrame);
    if (frames <= 0 || m_reachedEnd) return 0;
    const MediaResult<int> read = m_decoder->read(reinterpret_cast<float*>(data), frames);
    // A decoding error counts as zero frames, so a file that breaks off in the middle ends its
    // preview there as if it were over.
    const int got = read ? read.value() : 0;
    if (got == 0) m_reachedEnd = true;
    m_framesTaken += got;
    return static_cast<qint64>(got) * kPreviewBytesPerFrame;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::unique_ptr<AudioDecoder> m_decoder;
  bool m_reachedEnd = false;
  std::int64_t m_framesTaken = 0;
};

// The sound of one preview and its clock: the sink's played position, or elapsed time when there is no
// sound to play or no device to play it on. Main thread.
class PreviewSound {
 public:
  // `decoder` may be null (a silent file); `duration` in seconds, 0 when unknown.
  PreviewSound(std::unique_ptr<AudioDecoder> decoder, double duration)
      : m_decoder(std::move(decoder)), m_duration(duration) {}
  ~PreviewSound() { stop(); }

  bool start() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // Without a decoder or an output device no sink is made, and start() still succeeds. The
    // missing sink is what makes playedSeconds() and isFinished() go by m_clock.
    if (m_decoder && !device.isNull()) {
      QAudioFormat format;
      format.setSampleRate(kPreviewSampleRate);
      format.setChannelCount(kPreviewChannels);
      format.setSampleFormat(QAudioFormat::Float);
      // The decoder moves into the source here, so a PreviewSound can play its sound from the
      // start only once.
      m_source = std::make_unique<DecodingAudioSource>(std::move(m_decoder));
      m_source->open(QIODevice::ReadOnly);
      m_sink = std::make_unique<QAudioSink>(device, format);
      m_sink->start(m_source.get());
      if (m_sink->error() != QAudio::NoError) {
        stop();
        return false;
      }
    }
    m_clock.start();
    m_running = true;
    return true;
  }

  void suspend() {
    if (!m_running) return;
    // The position must be read before m_running is cleared, since from then on playedSeconds()
    // answers with the held value.
    m_heldSeconds = playedSeconds();
    m_running = false;
    if (m_sink) m_sink->suspend();
  }

  void stop() {
    m_running = false;
    if (m_sink) m_sink->stop();
    // The sink keeps a plain pointer to the source it reads from, so it has to go first.
    m_sink.reset();
    m_source.reset();
  }

  // The position in seconds, which is also the clock that the video player times its pictures by.
  double playedSeconds() const {
    if (!m_running) return m_heldSeconds;
    if (m_sink && m_source) {
      // Frames taken from the source are not yet heard while they wait in the sink's buffer, so
      // those are subtracted. With 48000 frames taken and 76800 bytes queued, 9600 frames are
      // waiting and the position is 38400 / 48000 = 0.8 seconds.
      const qint64 queued = std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree());
      const double frames = static_cast<double>(m_source->framesTaken()) - double(queued) / kPreviewBytesPerFrame;
      return std::max(0.0, frames / kPreviewSampleRate);
    }
    return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
  }

  bool isFinished() const {
    if (m_sink && m_source) {
      // A sink error also counts as finished, so a device that fails during playback does not keep
      // the preview waiting.
      return m_sink->error() != QAudio::NoError || (m_source->reachedEnd() && m_sink->state() == QAudio::IdleState);
    }
    // An unknown duration (0) is finished at once. For a silent video this leaves the end to the
    // pictures alone.
    return !(m_duration > 0) || playedSeconds() >= m_duration;
  }

 private:
  std::unique_ptr<AudioDecoder> m_decoder;
  double m_duration = 0;
  std::unique_ptr<DecodingAudioSource> m_source;
  std::unique_ptr<QAudioSink> m_sink;
  QElapsedTimer m_clock;
  bool m_running = false;
  double m_heldSeconds = 0;
};

class FfmpegAudioPlayback final : public LibraryAudioPlayback {
 public:
  // Opens the file on the calling thread and throws when no decoder can be had. The video player
  // never throws for this; it reports a bad file through hasFailed().
  explicit FfmpegAudioPlayback(const QString& path) {
    MediaResult<std::unique_ptr<AudioDecoder>> opened =
        AudioDecoder::open(path, {kPreviewSampleRate, kPreviewChannels, -1});
    if (!opened) throw std::runtime_error(opened.error().description.toStdString());
    m_decoder = opened.take();
    const RationalTime duration = m_decoder->duration();
    // An invalid or negative duration becomes 0, which PreviewSound takes as unknown.
    m_duration = duration.isValid() ? std::max(0.0, duration.seconds()) : 0;
  }

  bool prepareToPlay() override {
    // The first call moves the decoder into the sound, so a later call finds none and just reports
    // that the sound exists.
    if (!m_decoder) return m_sound != nullptr;
    m_sound = std::make_unique<PreviewSound>(std::move(m_decoder), m_duration);
    return true;
  }
  bool play() override {
    // Needs prepareToPlay() first, and works once per object.
    if (!m_sound || m_played) return false;
    m_played = true;
    return m_sound->start();
  }
  void stop() override {
    if (m_sound) m_sound->stop();
  }
  bool isPlaying() const override { return m_sound && m_played && !m_sound->isFinished(); }
  double duration() const override { return m_duration; }
  double currentTime() const override { return m_sound ? m_sound->playedSeconds() : 0; }

 private:
  std::unique_ptr<AudioDecoder> m_decoder;
  std::unique_ptr<PreviewSound> m_sound;
  double m_duration = 0;
  bool m_played = false;
};

// Plays a video's pictures against its sound's clock. A worker thread opens the file and decodes
// pictures (at most 640 pixels on a side, what a card or row shows) a few ahead; the main thread takes
// each when its time has come.
class FfmpegVideoPlayback final : public LibraryVideoPlayback {
 public:
  static constexpr int kQueuedFrames = 3;
  static constexpr int kPreviewFrameSide = 640;

  explicit FfmpegVideoPlayback(const QString& path) : m_shared(std::make_shared<Shared>()) {
    m_pump.setInterval(10);
    connect(&m_pump, &QTimer::timeout, this, [this] { pump(); });
    QPointer<FfmpegVideoPlayback> self(this);
    // The worker gets its own reference to the shared state and touches nothing else of the
    // player. It only passes `self` along to the main thread.
    m_worker = std::thread([shared = m_shared, path, self] { decode(shared, path, self); });
  }
  ~FfmpegVideoPlayback() override { clearItem(); }

  void play() override {
    if (!m_hasItem || m_playRequested) return;
    m_playRequested = true;
    startWhenOpened();
  }
  void pause() override {
    m_pump.stop();
    if (m_sound) m_sound->suspend();
  }
  // Ends the preview for good and may be called again without effect. Joining waits for the worker
  // to finish opening the file or decoding its current picture.
  void clearItem() override {
    if (!m_hasItem) return;
    m_hasItem = false;
    m_pump.stop();
    {
      std::lock_guard lock(m_shared->mutex);
      // Set under the lock so that the worker cannot check the flag, miss the change and then
      // sleep through the wake-up.
      m_shared->quit = true;
    }
    m_shared->wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
    m_sound.reset();
  }
  bool hasCurrentItem() const override { return m_hasItem; }
  double duration() const override {
    std::lock_guard lock(m_shared->mutex);
    // NaN means the file is not open yet, while 0 means it is open but its length is not known.
    return m_shared->opened ? m_shared->duration : std::numeric_limits<double>::quiet_NaN();
  }
  double currentTime() const override { return m_sound ? m_sound->playedSeconds() : 0; }
  bool hasFailed() const override {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failed;
  }
  QImage frame() const override { return m_frame; }

 private:
  // Everything the worker and the main thread exchange; each access after construction holds the
  // mutex.
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool opened = false;
    bool failed = false;
    bool quit = false;
    bool decodedAll = false;
    double duration = 0;
    std::unique_ptr<AudioDecoder> audio;
    std::deque<VideoFrame> frames;
  };

  static void decode(const std::shared_ptr<Shared>& shared, const QString& path,
                     const QPointer<FfmpegVideoPlayback>& owner) {
    MediaResult<std::unique_ptr<VideoFrameReader>> reader = VideoFrameReader::open(path);
    MediaResult<std::unique_ptr<AudioDecoder>> audio =
        AudioDecoder::open(path, {kPreviewSampleRate, kPreviewChannels, -1});
    {
      std::lock_guard lock(shared->mutex);
      // The outcome, duration and sound are filled in under the same lock as `opened`, so whoever
      // sees `opened` sees them complete. Only missing pictures count as a failure; without sound
      // the clock keeps the time.
      shared->opened = true;
      shared->failed = !reader.ok();
      if (reader) {
        const RationalTime duration = reader.value()->duration();
        shared->duration = duration.isValid() ? duration.seconds() : 0;
      }
      if (audio) shared->audio = audio.take();
    }
    // Starting has to happen on the main thread. The player may be gone by the time this queued
    // call runs, which is why `owner` is checked inside it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner] {
          if (owner) owner->startWhenOpened();
        },
        Qt::QueuedConnection);
    if (!reader) return;
    for (;;) {
      {
        std::unique_lock lock(shared->mutex);
        // This thread alone adds pictures, so the queue never grows past kQueuedFrames. It sleeps
        // here until pump() takes a picture out or clearItem() sets `quit`.
        shared->wake.wait(lock, [&] { return shared->quit || shared->frames.size() < kQueuedFrames; });
        if (shared->quit) return;
      }
      // Decoding runs without the lock, so the main thread is not held up by a slow picture.
      MediaResult<std::optional<VideoFrame>> next =
          reader.value()->nextFrame(QSize(kPreviewFrameSide, kPreviewFrameSide));
      std::lock_guard lock(shared->mutex);
      if (!next || !next.value()) {
        // An error and the plain end of the file both stop the worker, but only the error sets
        // `failed`. Pictures already queued can still be shown.
        shared->failed = shared->failed || !next;
        shared->decodedAll = true;
        return;
      }
      shared->frames.push_back(std::move(*next.value()));
    }
  }

  void startWhenOpened() {
    // Called by play() and by the worker's queued call, in either order. The one that finds both
    // the request and the open file starts playback, and m_sound keeps it from starting twice.
    if (!m_hasItem || !m_playRequested || m_sound) return;
    std::unique_ptr<AudioDecoder> audio;
    double duration = 0;
    {
      std::lock_guard lock(m_shared->mutex);
      if (!m_shared->opened || m_shared->failed) return;
      audio = std::move(m_shared->audio);
      duration = m_shared->duration;
    }
    m_sound = std::make_unique<PreviewSound>(std::move(audio), duration);
    m_sound->start();
    m_pump.start();
  }

  // Shows the last picture whose time has come and tells the end once the pictures and the sound are
  // both done.
  void pump() {
    const double now = m_sound ? m_sound->playedSeconds() : 0;
    std::optional<QImage> due;
    bool picturesDone = false;
    {
      std::lock_guard lock(m_shared->mutex);
      // Late pictures are skipped: with pictures at 0.00, 0.04 and 0.08 and the clock at 0.05, the
      // first two leave the queue, the one at 0.04 is shown and the last stays.
      while (!m_shared->frames.empty() && m_shared->frames.front().time.seconds() <= now) {
        due = std::move(m_shared->frames.front().image);
        m_shared->frames.pop_front();
      }
      picturesDone = m_shared->decodedAll && m_shared->frames.empty();
    }
    // Taking pictures out may have made room, so the worker is woken to decode more.
    m_shared->wake.notify_all();
    if (due) {
      // Stored before the signal, so a receiver that calls frame() gets the new picture.
      m_frame = std::move(*due);
      Q_EMIT frameChanged();
    }
    // With 8 seconds of pictures and 10 seconds of sound the end is told at 10. m_ended makes sure
    // it is told once.
    if (picturesDone && (!m_sound || m_sound->isFinished()) && !m_ended) {
      m_ended = true;
      m_pump.stop();
      Q_EMIT reachedEnd();
    }
  }

  std::shared_ptr<Shared> m_shared;
  std::thread m_worker;
  QTimer m_pump;
  std::unique_ptr<PreviewSound> m_sound;
  QImage m_frame;
  bool m_hasItem = true;
  bool m_playRequested = false;
  bool m_ended = false;
};

}  // namespace

LibraryPreviewPlayers LibraryPreviewPlayers::ffmpeg() {
  LibraryPreviewPlayers players;
  players.makeAudio = [](const QString& path) -> std::unique_ptr<LibraryAudioPlayback> {
    return std::make_unique<FfmpegAudioPlayback>(path);
  };
  players.makeVideo = [](const QString& path) -> std::unique_ptr<LibraryVideoPlayback> {
    return std::make_unique<FfmpegVideoPlayback>(path);
  };
  return players;
}

}  // namespace vorn
