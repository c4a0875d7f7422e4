#pragma once

#include "media/recording/AudioInputLevels.h"
#include "media/recording/AudioRecordingEngine.h"
#include "media/recording/MicrophoneAuthorization.h"
#include "media/recording/RecordingAudioSource.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class SaveScheduler;

// The observable front of one voice take: it checks microphone permission, counts in, records a new take
// file into the folder its caller names, publishes elapsed time, input level and the count-in digit, and
// finishes or cancels the take. The canvas and timeline voice sessions own one each. Main thread only; every
// wait goes through the injected scheduler, and the take's name through the injected clock.
class VoiceRecorderController : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, requestingPermission, permissionDenied, countingIn, recording, finishing };

  using SourceFactory = std::function<std::shared_ptr<RecordingAudioSource>()>;
  // The take's file once the engine records, none when no take started.
  using StartDone = std::function<void(std::optional<QString> takePath)>;
  using FinishDone = std::function<void(std::optional<RecordedAudio> take)>;

  struct Environment {
    std::shared_ptr<SaveScheduler> scheduler;
    // Wall-clock seconds since the epoch; the take's name is the local date and time it gives.
    std::function<double()> wallClock;

    // The real scheduler and the system clock.
    static Environment standard();
  };

  static constexpr std::chrono::milliseconds kCountInTick{1000};
  static constexpr std::chrono::milliseconds kMeterInterval{33};

  VoiceRecorderController(SourceFactory sourceFactory, MicrophoneAuthorization authorization, Environment environment,
                          QObject* parent = nullptr);
  // A take still running is neither finished nor cancelled here (its owner does that first); a start still
  // pending answers nothing.
  ~VoiceRecorderController() override;

  // `countIn` one-second ticks first (none for 0 or less). Busy, refused, cancelled or failed starts answer
  // none; a busy one at once. Only one start is under way at a time.
  void start(int countIn, const QString& directory, StartDone done);
  // The finished take, or none when no take is recording or it failed (then the file is gone).
  void finish(FinishDone done);
  // Ends a pending start (it answers none at once, and a take it opens is discarded), a count-in or a running
  // take (its file is deleted). A denial stays shown.
  void cancel();

  State state() const { return m_state; }
  double elapsed() const { return m_elapsed; }
  const AudioInputLevels& level() const { return m_level; }
  const std::optional<int>& countdown() const { return m_countdown; }
  const std::shared_ptr<AudioRecordingEngine>& engine() const { return m_engine; }
  // Why the most recent start opened no take when its engine failed; none after a start that recorded, was
  // refused or was cancelled, so a caller can tell the person what went wrong.
  const std::optional<RecordingError>& lastStartError() const { return m_lastStartError; }
  // The microphone a take uses: the running engine's source, else the one the factory would hand out.
  QString inputDisplayName() const;

  // "Voice Recording 2026-03-14 09.05.07.m4a"; from the second take of one name on, " 2", " 3", ... before
  // the extension.
  static QString takeFileName(const QDateTime& date, int ordinal = 1);

 Q_SIGNALS:
  void stateChanged();
  void elapsedChanged();
  void levelChanged();
  void countdownChanged();
  void engineChanged();

 private:
  struct PendingStart;

  void proceedWithAccess(const std::shared_ptr<PendingStart>& pending);
  void countInTick(const std::shared_ptr<PendingStart>& pending);
  void beginTake(const std::shared_ptr<PendingStart>& pending);
  void endStart(const std::shared_ptr<PendingStart>& pending, std::optional<QString> takePath);
  void meterPass();
  void stopMetering();
  void resetAfterTake();

  void setState(State state);
  void setElapsed(double elapsed);
  void setLevel(const AudioInputLevels& level);
  void setCountdown(std::optional<int> countdown);
  void setEngine(std::shared_ptr<AudioRecordingEngine> engine);

  State m_state = State::idle;
  std::optional<RecordingError> m_lastStartError;
  double m_elapsed = 0;
  AudioInputLevels m_level;
  std::optional<int> m_countdown;
  SourceFactory m_sourceFactory;
  MicrophoneAuthorization m_authorization;
  Environment m_env;
  std::shared_ptr<AudioRecordingEngine> m_engine;
  std::uint64_t m_meterTimer = 0;
  std::shared_ptr<PendingStart> m_pendingStart;
  // Moves on at every cancel, so a finish that answers afterwards leaves the recorder alone.
  std::uint64_t m_generation = 0;
};

}  // namespace vorn
