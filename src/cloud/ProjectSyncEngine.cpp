#include "cloud/ProjectSyncEngine.h"

#include "platform/MainThread.h"

namespace vorn {

void ProjectSyncEngine::setState(SyncState state) {
  assertMainThread();
  if (m_state == state) return;
  m_state = state;
  Q_EMIT stateChanged();
}

void ProjectSyncEngine::setUploadProgress(std::int64_t uploaded, std::int64_t inFlight, std::int64_t total) {
  assertMainThread();
  if (m_uploadedBytes == uploaded && m_inFlightUploadBytes == inFlight && m_totalUploadBytes == total) return;
  m_uploadedBytes = uploaded;
  m_inFlightUploadBytes = inFlight;
  m_totalUploadBytes = total;
  Q_EMIT uploadProgressChanged();
}

}  // namespace vorn
