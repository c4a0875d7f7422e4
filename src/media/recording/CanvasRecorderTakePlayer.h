#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vorn {

class AudioDecoder;
class PlayerAudioOutput;
class PlayerAudioRing;
class SaveScheduler;

// Plays the canvas recorder's take under review (and the generation panel's voice preview) from its start, and
// publishes whether it plays and how far it has got. There is no seeking, pausing or looping: a toggle while playing stops. The sound goes
// through the player's audio output layer; without an output device the null output keeps time, so the
// progress and the end of playback behave as with sound. Main thread only.
class CanvasRecorderTakePlayer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kTickInterval{50};

  struct Environment {
    // Runs the progress ticker.
    std::shared_ptr<SaveScheduler> scheduler;
    // A new output for each playback.
    std::function<std::unique_ptr<PlayerAudioOutput>()> makeOutput;

    // The real scheduler, and the default output device (the null output on the machine's clock without one).
    static Environment standard();
  };

  explicit CanvasRecorderTakePlayer(Environment environment = Environment::standard(), QObject* parent = nullptr);
  ~CanvasRecorderTakePlayer() override;

  bool isPlaying() const { return m_isPlaying; }
  // The played fraction of the take, 0 to 1.
  double progress() const { return m_progress; }

  // Plays the file from its start when idle, stops when playing. A file that cannot be played leaves the
  // player idle.
  void toggle(const QString& path);
  // Plays an opened decoder from its start, ending any playback first (the voice preview plays its download this
  // way). False, leaving the player idle, when there is no decoder or no output.
  bool play(std::unique_ptr<AudioDecoder> decoder);
  // Ends any playback; harmless when idle.
  void stop();

 Q_SIGNALS:
  void isPlayingChanged();
  void progressChanged();

 private:
  struct Playback;

  void tick();
  // Tops the ring up from the decoder; true once the decoder has given everything.
  bool feed();
  void setIsPlaying(bool value);
  void setProgress(double value);

  Environment m_env;
  bool m_isPlaying = false;
  double m_progress = 0;
  std::unique_ptr<Playback> m_playback;
  std::uint64_t m_tickTimer = 0;
};

}  // namespace vorn
