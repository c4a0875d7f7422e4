#pragma once

#include <QObject>

#include <cstdint>

namespace vorn {

// The sync engine of one cloud project: its state and the byte counters of its current upload, as
// the quit flow and the cloud views read them. Main thread only.
class ProjectSyncEngine : public QObject {
  Q_OBJECT
 public:
  enum class SyncState { idle, syncing, offlinePending, overQuota, failed };

  using QObject::QObject;

  SyncState state() const { return m_state; }
  void setState(SyncState state);

  // Bytes of the current upload that are done, of the file in flight, and in all.
  std::int64_t uploadedBytes() const { return m_uploadedBytes; }
  std::int64_t inFlightUploadBytes() const { return m_inFlightUploadBytes; }
  std::int64_t totalUploadBytes() const { return m_totalUploadBytes; }
  void setUploadProgress(std::int64_t uploaded, std::int64_t inFlight, std::int64_t total);

  // Picks the work up again after the connection came back.
  void resume() { Q_EMIT resumeRequested(); }

 Q_SIGNALS:
  void stateChanged();
  void uploadProgressChanged();
  void resumeRequested();

 private:
  SyncState m_state = SyncState::idle;
  std::int64_t m_uploadedBytes = 0;
  std::int64_t m_inFlightUploadBytes = 0;
  std::int64_t m_totalUploadBytes = 0;
};

}  // namespace vorn
