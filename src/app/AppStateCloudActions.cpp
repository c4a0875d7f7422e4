// The root state's cloud project actions: the requests the shell's cloud dialogs present, and the deletion of a
// project's cloud copy with what it means for an open editor of that project.

#include "app/AppState.h"

#include "app/TaskEnd.h"

#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SharedFlight.h"

namespace vorn {

void AppState::installDefaultCloudOperations() {
  if (!m_cloudOperations.refresh) {
    m_cloudOperations.refresh = [this]() -> QCoro::Task<void> {
      auto refreshing = m_cloudProjects->refresh();
      co_await refreshing;
    };
  }
  if (!m_cloudOperations.removeFromCloud) {
    m_cloudOperations.removeFromCloud = [this](QUuid projectID) -> QCoro::Task<void> {
      co_await m_cloudProjects->removeFromCloud(projectID, DetachTarget::lookUpByProjectID());
    };
  }
}

void AppState::startCloudProjectsRefresh() { m_cloudOperations.refresh(); }

void AppState::openCloudStoragePanel() {
  assertMainThread();
  if (!m_currentUser) return;
  setCloudStoragePanelPresented(true);
  // The panel shows at once; the usage and the list catch up.
  startCloudProjectsRefresh();
}

void AppState::requestMoveToCloud(const ProjectStub& stub, std::function<void(MoveToCloudOutcome)> onFinished) {
  assertMainThread();
  if (!m_currentUser) return;
  setMoveToCloudRequest(MoveToCloudRequest{stub, std::move(onFinished)});
  // The dialog shows the account's storage use and limit.
  startCloudProjectsRefresh();
}

QCoro::Task<void> AppState::deleteFromCloud(QUuid projectID) {
  assertMainThread();
  // The open editor of that project stops syncing before its cloud copy goes, and stays open on its local copy.
  QPointer<ActiveEditor> detached;
  if (m_activeEditor && m_activeEditor->projectID() == projectID) {
    detached = m_activeEditor.data();
    detached->disconnectCloudSync();
  }
  QPointer<AppState> self(this);
  QCoro::Task<TaskEnd> removing = endOf(m_cloudOperations.removeFromCloud(projectID));
  const TaskEnd end = co_await removing;
  if (!self) co_return;
  if (end.failure) {
    logNonFatal(logLibrary(),
                QStringLiteral("Delete from cloud failed for ") + projectID.toString(QUuid::WithoutBraces).toUpper(),
                describeError(end.failure));
    // A copy that is still there is synced again; an editor closed meanwhile is left alone.
    if (detached) {
      const auto flight = std::make_shared<SharedFlight>();
      detached->connectCloudSync([flight] { flight->finish(); });
      SharedFlightAwaiter reconnected{flight};
      co_await reconnected;
      if (!self) co_return;
    }
  }
  QCoro::Task<void> refreshing = m_cloudOperations.refresh();
  co_await refreshing;
}

void AppState::setCloudStoragePanelPresented(bool value) {
  assertMainThread();
  if (m_isCloudStoragePanelPresented == value) return;
  m_isCloudStoragePanelPresented = value;
  Q_EMIT isCloudStoragePanelPresentedChanged();
}

void AppState::setMoveToCloudRequest(std::optional<MoveToCloudRequest> request) {
  assertMainThread();
  m_moveToCloudRequest = std::move(request);
  Q_EMIT moveToCloudRequestChanged();
}

void AppState::setDeleteFromCloudRequest(std::optional<DeleteFromCloudRequest> request) {
  assertMainThread();
  m_deleteFromCloudRequest = std::move(request);
  Q_EMIT deleteFromCloudRequestChanged();
}

void AppState::setReplaceCloudCopyRequest(std::optional<ReplaceCloudCopyRequest> request) {
  assertMainThread();
  m_replaceCloudCopyRequest = std::move(request);
  Q_EMIT replaceCloudCopyRequestChanged();
}

}  // namespace vorn
