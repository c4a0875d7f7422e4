/*
 * Plays a take by decoding it into a ring from which the audio output reads. Play fills the ring
 * before starting the output; after that a timer-driven tick refills it, updates the progress and
 * detects the end. All state of one take sits in a Playback object, whose presence means that a
 * take is loaded, and stop discards it whole. Each start goes through stop first, so two takes do
 * not overlap.
 */
#include "media/recording/CanvasRecorderTakePlayer.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PlayerAudioOutput.h"
#include "platform/audio/PlayerAudioRing.h"
#include "platform/audio/PlayerClock.h"
#include "platform/audio/QtAudioOutput.h"
#include "platform/media/AudioDecoder.h"
#include "storage/SaveScheduler.h"

#include <QMediaDevices>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

// A second of sound waits in the ring; the ticker tops it up twenty times a second.
constexpr int kTakeRingFrames = PlayerAudioOutput::kSampleRate;
// Upper limit of one decoder read, which also bounds the size of the temporary sample buffer.
constexpr int kTakeDecodeChunkFrames = 4096;

}  // namespace

struct CanvasRecorderTakePlayer::Playback {
  std::unique_ptr<AudioDecoder> decoder;
  std::unique_ptr<PlayerAudioOutput> output;
  std::shared_ptr<PlayerAudioRing> ring;
  double duration = 0;
  // Counts what went into the ring. Its length in seconds decides when the take has ended, while
  // the decoder's stated duration serves only the progress.
  std::int64_t framesDecoded = 0;
  bool decoderDrained = false;
};

CanvasRecorderTakePlayer::Environment CanvasRecorderTakePlayer::Environment::standard() {
  Environment environment;
  environment.scheduler = std::make_shared<QtSaveScheduler>();
  environment.makeOutput = []() -> std::unique_ptr<PlayerAudioOutput> {
    // Looked up on each call, so a take uses the output that is the default when it starts.
    // Without a device there is still an output object, so play does not fail for that reason.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::make_unique<NullAudioOutput>(std::make_shared<SteadyPlayerClock>());
    return std::make_unique<QtAudioOutput>(device);
  };
  return environment;
}

CanvasRecorderTakePlayer::CanvasRecorderTakePlayer(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
  assertMainThread();
}

CanvasRecorderTakePlayer::~CanvasRecorderTakePlayer() {
  if (m_tickTimer) m_env.scheduler->cancelTimer(m_tickTimer);
  if (m_playback) m_playback->output->stop();
}

void CanvasRecorderTakePlayer::toggle(const QString& path) {
  assertMainThread();
  // Read before stop, which clears the flag.
  const bool wasPlaying = m_isPlaying;
  stop();
  // A press while playing means stop.
  if (wasPlaying) return;

  // Decoded straight to the output's rate and the ring's channel count, so feed can pass samples
  // on without converting them.
  MediaResult<std::unique_ptr<AudioDecoder>> opened =
      AudioDecoder::open(path, AudioDecoder::Options{PlayerAudioOutput::kSampleRate, PlayerAudioRing::kChannelCount});
  if (!play(opened.ok() ? std::move(opened.value()) : nullptr))
    qCDebug(logMedia).noquote() << QStringLiteral("Canvas recorder take failed to play");
}

bool CanvasRecorderTakePlayer::play(std::unique_ptr<AudioDecoder> decoder) {
  assertMainThread();
  stop();
  auto playback = std::make_unique<Playback>();
  playback->decoder = std::move(decoder);
  if (playback->decoder) playback->output = m_env.makeOutput ? m_env.makeOutput() : nullptr;
  // The previous take has already been stopped here, so a failure leaves the player idle with no
  // playback stored.
  if (!playback->decoder || !playback->output) return false;
  const RationalTime duration = playback->decoder->duration();
  playback->duration = duration.isValid() ? duration.seconds() : 0;
  playback->ring = std::make_shared<PlayerAudioRing>(kTakeRingFrames);
  m_playback = std::move(playback);
  // Fills the ring before the output starts, so that sound is waiting when it first reads.
  feed();
  m_playback->output->start(m_playback->ring);
  setIsPlaying(true);
  setProgress(0);
  // The first update comes at once, before the first wait.
  tick();
  return true;
}

void CanvasRecorderTakePlayer::stop() {
  assertMainThread();
  if (m_tickTimer) m_env.scheduler->cancelTimer(m_tickTimer);
  m_tickTimer = 0;
  // Moves the playback out first, so it is destroyed and the member is empty by the time the
  // signals below are emitted.
  if (auto playback = std::move(m_playback)) playback->output->stop();
  setIsPlaying(false);
  setProgress(0);
}

// Needs a loaded playback. Reads until the ring is full or the decoder ends: with 10,000 frames
// free and none consumed meanwhile, full reads take 4,096, 4,096 and 1,808 frames.
bool CanvasRecorderTakePlayer::feed() {
  Playback& playback = *m_playback;
  std::vector<float> chunk;
  while (!playback.decoderDrained) {
    const int room = std::min(playback.ring->freeFrames(), kTakeDecodeChunkFrames);
    if (room <= 0) break;
    chunk.resize(static_cast<std::size_t>(room) * PlayerAudioRing::kChannelCount);
    const MediaResult<int> read = playback.decoder->read(chunk.data(), room);
    // A decoding error ends the take where it is, as the end of the file would.
    if (!read.ok() || read.value() <= 0) {
      playback.decoderDrained = true;
      break;
    }
    // Only the frames actually read are passed on; a read may return fewer than asked for.
    playback.ring->write(chunk.data(), read.value());
    playback.framesDecoded += read.value();
  }
  return playback.decoderDrained;
}

void CanvasRecorderTakePlayer::tick() {
  m_tickTimer = 0;
  if (!m_playback) return;
  const bool drained = feed();
  const double played = m_playback->output->playedSeconds();
  const double decodedSeconds = static_cast<double>(m_playback->framesDecoded) / PlayerAudioOutput::kSampleRate;
  // A drained decoder is not yet the end, as sound may still wait in the ring: with 3 seconds
  // decoded and 2.4 played, ticking goes on.
  if (drained && played >= decodedSeconds) {
    // The end of the take: the hub shows Play again.
    stop();
    return;
  }
  const double duration = m_playback->duration;
  // An unknown duration keeps the progress at 0 and avoids a division by zero; the clamp covers a
  // take that plays longer than its stated duration.
  setProgress(duration > 0 ? std::clamp(played / duration, 0.0, 1.0) : 0);
  QPointer<CanvasRecorderTakePlayer> self(this);
  // Armed anew by each tick. If a slot stopped playback during setProgress, the next tick finds no
  // playback and ends the chain.
  m_tickTimer = m_env.scheduler->startTimer(kTickInterval, [self] {
    if (self) self->tick();
  });
}

void CanvasRecorderTakePlayer::setIsPlaying(bool value) {
  // Lets stop run on an idle player without emitting anything.
  if (value == m_isPlaying) return;
  m_isPlaying = value;
  Q_EMIT isPlayingChanged();
}

void CanvasRecorderTakePlayer::setProgress(double value) {
  if (value == m_progress) return;
  m_progress = value;
  Q_EMIT progressChanged();
}

}  // namespace vorn
