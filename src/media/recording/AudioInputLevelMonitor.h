#pragma once

#include "media/recording/AudioInputLevels.h"
#include "media/recording/MicrophoneAuthorization.h"
#include "media/recording/RecordingAudioSource.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vorn {

class SaveScheduler;

// The live input meter of the audio preferences: while their audio section is shown it captures from the
// chosen input without recording, publishes the levels once per poll interval with a falling peak hold, and
// says why it cannot meter (permission, device). Main thread only; its polling goes through the injected
// scheduler.
class AudioInputLevelMonitor : public QObject {
  Q_OBJECT

 public:
  enum class Availability { idle, monitoring, needsPermission, permissionDenied, unavailable };
  using SourceFactory = std::function<std::shared_ptr<RecordingAudioSource>()>;

  // How fast the hold falls, in dB per second.
  static constexpr float kPeakHoldFallRate = 20.0f;

  AudioInputLevelMonitor(SourceFactory sourceFactory, MicrophoneAuthorization authorization,
                         std::chrono::milliseconds pollInterval, std::shared_ptr<SaveScheduler> scheduler,
                         QObject* parent = nullptr);
  // Ends the polling and stops the source.
  ~AudioInputLevelMonitor() override;

  // Reads the input's name again and, unless metering, what stands in the way.
  void refresh();
  // Meters the input, or says why it cannot; never asks for permission itself.
  void start();
  void stop();
  // Asks for permission and meters when it is granted.
  void requestPermission();

  const AudioInputLevels& level() const { return m_level; }
  float peakHoldDBFS() const { return m_peakHoldDBFS; }
  Availability availability() const { return m_availability; }
  const QString& inputDisplayName() const { return m_inputDisplayName; }

 Q_SIGNALS:
  void levelChanged();
  void peakHoldDBFSChanged();
  void availabilityChanged();
  void inputDisplayNameChanged();

 private:
  struct LevelInbox;

  Availability permissionDerivedAvailability();
  void publish();
  void setLevel(const AudioInputLevels& level);
  void setPeakHoldDBFS(float hold);
  void setAvailability(Availability availability);
  void setInputDisplayName(const QString& name);

  AudioInputLevels m_level;
  float m_peakHoldDBFS = AudioInputLevels::kSilenceFloorDBFS;
  Availability m_availability = Availability::idle;
  QString m_inputDisplayName;
  SourceFactory m_sourceFactory;
  MicrophoneAuthorization m_authorization;
  std::chrono::milliseconds m_pollInterval;
  std::shared_ptr<SaveScheduler> m_scheduler;
  std::shared_ptr<RecordingAudioSource> m_source;
  std::shared_ptr<LevelInbox> m_inbox;
  std::uint64_t m_pollTimer = 0;
};

}  // namespace vorn
