/*
 * Meters an input by letting the capture callback leave its latest reading in a mutex-guarded
 * inbox, which a main-thread timer polls. A successful start stores source and inbox together and
 * runs the first poll, and each poll arms the next. Stopping cancels the timer, stops the source
 * and returns the meter to silence. Source, inbox and timer are set only while metering, whereas
 * the availability also tells why metering is not running. The setters at the end emit only on a
 * real change, so other methods call them freely.
 */
#include "media/recording/AudioInputLevelMonitor.h"

#include "media/recording/AudioLevelMeterScale.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <QPointer>

#include <mutex>

namespace vorn {

// Where the capture thread leaves the reading of each buffer for the next poll; readings are not summed.
struct AudioInputLevelMonitor::LevelInbox {
  std::mutex mutex;
  AudioInputLevels levels;
};

AudioInputLevelMonitor::AudioInputLevelMonitor(SourceFactory sourceFactory, MicrophoneAuthorization authorization,
                                               std::chrono::milliseconds pollInterval,
                                               std::shared_ptr<SaveScheduler> scheduler, QObject* parent)
    : QObject(parent),
      m_sourceFactory(std::move(sourceFactory)),
      m_authorization(std::move(authorization)),
      m_pollInterval(pollInterval),
      m_scheduler(std::move(scheduler)) {
  assertMainThread();
}

AudioInputLevelMonitor::~AudioInputLevelMonitor() {
  // A timer id of 0 means that no poll is pending.
  if (m_pollTimer) m_scheduler->cancelTimer(m_pollTimer);
  if (m_source) m_source->stop();
}

// Asks the factory for a source just to learn whether it needs the microphone; that source is not
// started. A source that needs no access is idle whatever the authorization says, and a status
// other than authorized or notDetermined counts as denied.
AudioInputLevelMonitor::Availability AudioInputLevelMonitor::permissionDerivedAvailability() {
  if (!m_sourceFactory()->requiresMicrophoneAccess()) return Availability::idle;
  switch (m_authorization.status()) {
    case MicrophoneAuthorization::Status::authorized:
      return Availability::idle;
    case MicrophoneAuthorization::Status::notDetermined:
      return Availability::needsPermission;
    default:
      return Availability::permissionDenied;
  }
}

void AudioInputLevelMonitor::refresh() {
  assertMainThread();
  // The name comes from what the factory returns now, not from the source being metered.
  setInputDisplayName(m_sourceFactory()->displayName());
  if (m_availability != Availability::monitoring) setAvailability(permissionDerivedAvailability());
}

void AudioInputLevelMonitor::start() {
  assertMainThread();
  if (m_availability == Availability::monitoring) return;
  std::shared_ptr<RecordingAudioSource> source = m_sourceFactory();
  setInputDisplayName(source->displayName());
  if (source->requiresMicrophoneAccess()) {
    const auto status = m_authorization.status();
    if (status != MicrophoneAuthorization::Status::authorized) {
      setAvailability(status == MicrophoneAuthorization::Status::notDetermined ? Availability::needsPermission
                                                                               : Availability::permissionDenied);
      return;
    }
  }
  // The callback shares ownership of the inbox and does not touch the monitor, so a buffer
  // arriving late still has a valid place to write. A new inbox for each start keeps such a buffer
  // out of the next session's readings.
  auto inbox = std::make_shared<LevelInbox>();
  const auto failure = source->start([inbox](const PcmAudioBuffer& buffer) {
    // Measured before locking, so the capture thread holds the mutex only for a small copy.
    const AudioInputLevels levels = AudioInputLevels::measure(buffer);
    std::lock_guard lock(inbox->mutex);
    inbox->levels = levels;
  });
  if (failure) {
    logNonFatal(logMedia(), QStringLiteral("Input level monitor could not start"), failure->description());
    setAvailability(Availability::unavailable);
    return;
  }
  // Stored only after the source has started: a failed start leaves both members empty and can
  // simply be tried again.
  m_source = std::move(source);
  m_inbox = std::move(inbox);
  setLevel(AudioInputLevels::zero());
  setPeakHoldDBFS(AudioInputLevels::kSilenceFloorDBFS);
  setAvailability(Availability::monitoring);
  publish();
}

void AudioInputLevelMonitor::publish() {
  // The timer that led here has fired, so its id is forgotten before anything could cancel it.
  m_pollTimer = 0;
  // Ends the chain of polls when a slot called stop while the previous poll, or start, was
  // emitting.
  if (!m_inbox) return;
  AudioInputLevels reading;
  {
    std::lock_guard lock(m_inbox->mutex);
    reading = m_inbox->levels;
  }
  setLevel(reading);
  const double seconds = std::chrono::duration<double>(m_pollInterval).count();
  // Uses the configured interval as the elapsed time, not a measured one. With a 50 ms interval
  // the hold falls 20 × 0.05 = 1 dB per poll: from -6 to -7 dBFS while the new peak is lower than
  // that.
  setPeakHoldDBFS(AudioLevelMeterScale::decayedPeakHold(m_peakHoldDBFS, AudioInputLevels::decibels(reading.peak),
                                                        seconds, kPeakHoldFallRate));
  QPointer<AudioInputLevelMonitor> self(this);
  m_pollTimer = m_scheduler->startTimer(m_pollInterval, [self] {
    if (self) self->publish();
  });
}

void AudioInputLevelMonitor::stop() {
  assertMainThread();
  if (m_pollTimer) m_scheduler->cancelTimer(m_pollTimer);
  m_pollTimer = 0;
  if (m_source) m_source->stop();
  m_source.reset();
  m_inbox.reset();
  setLevel(AudioInputLevels::zero());
  setPeakHoldDBFS(AudioInputLevels::kSilenceFloorDBFS);
  // Only a running meter goes back to the permission state; an earlier unavailable or
  // permissionDenied stays visible. Calling stop without a start is harmless.
  if (m_availability == Availability::monitoring) setAvailability(permissionDerivedAvailability());
}

void AudioInputLevelMonitor::requestPermission() {
  assertMainThread();
  QPointer<AudioInputLevelMonitor> self(this);
  // The answer may come after the monitor is gone, hence the guarded pointer. It has to arrive on
  // the main thread, as start asserts that, and start checks the authorization status again
  // itself.
  m_authorization.request([self](bool granted) {
    if (!self) return;
    if (granted) {
      self->start();
    } else {
      self->setAvailability(Availability::permissionDenied);
    }
  });
}

void AudioInputLevelMonitor::setLevel(const AudioInputLevels& level) {
  if (level == m_level) return;
  m_level = level;
  Q_EMIT levelChanged();
}

void AudioInputLevelMonitor::setPeakHoldDBFS(float hold) {
  if (hold == m_peakHoldDBFS) return;
  m_peakHoldDBFS = hold;
  Q_EMIT peakHoldDBFSChanged();
}

void AudioInputLevelMonitor::setAvailability(Availability availability) {
  if (availability == m_availability) return;
  m_availability = availability;
  Q_EMIT availabilityChanged();
}

void AudioInputLevelMonitor::setInputDisplayName(const QString& name) {
  if (name == m_inputDisplayName) return;
  m_inputDisplayName = name;
  Q_EMIT inputDisplayNameChanged();
}

}  // namespace vorn
