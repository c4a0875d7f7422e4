/*
 * Gathers the signals of the editor, its cloud link, the sync engine, the cloud service and the
 * account into one changed signal, and builds a new presentation whenever one is asked for. A
 * presentation is a snapshot, so a listener must call presentation again after each signal. The
 * engine and the service can be replaced during the source's life, so their connections are kept
 * in lists and renewed by observeEngine and observeService. The build step works from its
 * arguments alone and hands the presentation callbacks that own their captures.
 */
#include "editor/view/cloud/EditorCloudSyncPresentationSource.h"
#include "backend/BackendClock.h"

#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "editor/view/cloud/EditorCloudActions.h"
#include "platform/MainThread.h"

namespace vorn {

// The connections made here use this object as their context, so Qt drops them when it is
// destroyed. The two observe calls at the end attach to whatever engine and service already exist,
// since the signals report later changes only.
EditorCloudSyncPresentationSource::EditorCloudSyncPresentationSource(EditorState& state,
                                                                     std::function<ProjectStub()> project,
                                                                     EditorCloudServices services, QObject* parent)
    : CloudSyncPresentationSource(parent),
      m_state(&state),
      m_project(std::move(project)),
      m_services(std::move(services)) {
  assertMainThread();
  const auto changedNow = [this] { Q_EMIT changed(); };
  connect(&state.cloudLink(), &EditorCloudLink::isCloudLinkedChanged, this, changedNow);
  connect(&state, &EditorState::editingModeChanged, this, changedNow);
  connect(&state.cloudLink(), &EditorCloudLink::syncEngineChanged, this, [this] {
    // Moves to the new engine before announcing the change, so its signals are already connected
    // when listeners react.
    observeEngine();
    Q_EMIT changed();
  });
  if (m_services.observeSignedIn) {
    m_services.observeSignedIn(this, [this] {
      observeService();
      Q_EMIT changed();
    });
  }
  observeEngine();
  observeService();
}

EditorCloudSyncPresentationSource::~EditorCloudSyncPresentationSource() = default;

void EditorCloudSyncPresentationSource::observeEngine() {
  // Drops the old connections first; otherwise a repeated call on the same engine would emit
  // changed twice for one signal.
  for (const QMetaObject::Connection& connection : std::as_const(m_engineConnections)) disconnect(connection);
  m_engineConnections.clear();
  m_engine = m_state ? m_state->cloudLink().syncEngine() : nullptr;
  if (!m_engine) return;
  const auto changedNow = [this] { Q_EMIT changed(); };
  // The loop works because these signals share one member pointer type; a signal with another
  // signature needs its own connect.
  for (auto signal : {&ProjectSyncEngine::stateChanged, &ProjectSyncEngine::uploadProgressChanged,
                      &ProjectSyncEngine::nextRetryAtChanged, &ProjectSyncEngine::backoffAttemptChanged,
                      &ProjectSyncEngine::dirtyChanged, &ProjectSyncEngine::lastPushedChanged})
    m_engineConnections << connect(m_engine, signal, this, changedNow);
}

void EditorCloudSyncPresentationSource::observeService() {
  CloudProjectsService* service = m_services.cloudProjects ? m_services.cloudProjects() : nullptr;
  // An account signal that brings the same service leaves its connections alone. A different
  // service, or none, has the old ones removed first.
  if (service == m_service && !m_serviceConnections.isEmpty()) return;
  for (const QMetaObject::Connection& connection : std::as_const(m_serviceConnections)) disconnect(connection);
  m_serviceConnections.clear();
  m_service = service;
  if (!service) return;
  const auto changedNow = [this] { Q_EMIT changed(); };
  for (auto signal : {&CloudProjectsService::remoteProjectsChanged, &CloudProjectsService::accountBytesUsedChanged,
                      &CloudProjectsService::storageLimitBytesChanged, &CloudProjectsService::moveProgressChanged})
    m_serviceConnections << connect(service, signal, this, changedNow);
}

// A linked project is offered even when nobody is signed in, so the sign-in test matters for
// unlinked projects.
bool EditorCloudSyncPresentationSource::isOffered() const {
  if (m_state && m_state->cloudLink().isCloudLinked()) return true;
  return m_services.isSignedIn && m_services.isSignedIn();
}

CloudSyncPresentation EditorCloudSyncPresentationSource::presentation() const {
  assertMainThread();
  EditorState* state = m_state.data();
  // An engine counts only while the project is linked: one left over after a detach shows nothing.
  ProjectSyncEngine* engine = state && state->cloudLink().isCloudLinked() ? state->cloudLink().syncEngine() : nullptr;
  // The project and the service are asked for anew on each call, so a changed stub or account
  // shows up without being stored here.
  return build(state, engine, m_project ? m_project() : ProjectStub{},
               m_services.cloudProjects ? m_services.cloudProjects() : nullptr, m_services);
}

// Either pointer to the editor's side may be null, and so may the service; the fields that depend
// on a missing one keep their defaults.
CloudSyncPresentation EditorCloudSyncPresentationSource::build(EditorState* state, ProjectSyncEngine* engine,
                                                               const ProjectStub& stub, CloudProjectsService* service,
                                                               const EditorCloudServices& services) {
  CloudSyncPresentation p;
  // Returns before the list is searched and before the other actions are set, so saving a copy is
  // the one action filled in here.
  if (state && state->editingMode().anotherAccounts) {
    // Another account's project (read-only here): its cloud project is the owner's, and nothing here moves,
    // replaces or removes it, or asks the cloud about it under this account. What the read-only banner offers
    // stands in for all of it.
    p.offersOnlyACopy = true;
    // Held weakly because the presentation, and with it this callback, may outlive the editor's
    // link.
    QPointer<EditorCloudLink> link(&state->cloudLink());
    p.onSaveCopy = [link] {
      if (link) link->saveCopyForThisAccount();
    };
    return p;
  }

  // Stays empty when there is no service or the list lacks this id; the actions then treat the
  // project as unlisted.
  std::optional<CloudProjectDTO> listed;
  if (service) {
    for (const CloudProjectDTO& project : service->remoteProjects()) {
      if (project.id == stub.id) {
        listed = project;
        break;
      }
    }
  }
  if (engine) {
    p.state = engine->state();
    p.uploadFraction = engine->uploadFraction();
    p.uploadedBytes = engine->uploadedBytes();
    p.totalUploadBytes = engine->totalUploadBytes();
    p.nextRetryAt = engine->nextRetryAt();
    p.retryAttempt = engine->backoffAttempt();
    p.pendingUploadBytes = engine->totalUploadBytes();
    p.hasPendingChanges = engine->isDirty();
    p.lastUploadRefused = engine->isRefusedSinceLastPush();
  }
  if (service) {
    // A move is tracked by the service under the project's id, so its progress can show before the
    // project has a linked engine.
    const auto move = service->moveProgress().constFind(stub.id);
    if (move != service->moveProgress().constEnd()) p.pendingMoveFraction = *move;
    p.accountBytesUsed = service->accountBytesUsed();
    p.storageLimitBytes = service->storageLimitBytes();
  }
  // The account's list is preferred to the time recorded in the bundle, and a later push from here
  // then overrides either. A listed time of 10:00 with a push at 10:05 gives 10:05, while a listed
  // time of 10:10 stays.
  if (listed) {
    p.projectBytesUsed = listed->bytesUsed;
    // The back end stamps the change by its own clock: it is read against that clock.
    p.lastSyncedAt = BackendClock::shared().toLocal(listed->updatedAt);
  } else if (stub.cloudLinkage) {
    p.lastSyncedAt = stub.cloudLinkage->lastPushedModifiedAt;
  }
  // When this computer's own work last reached the cloud (this run's push, or the one the bundle recorded); never a
  // content time, which may be another computer's edit or the project's age.
  if (engine) p.lastPushedFromHereAt = engine->lastPushedAt();
  // The cloud changed no earlier than this computer's own push to it, whatever a list read before that says.
  if (p.lastPushedFromHereAt && (!p.lastSyncedAt || *p.lastSyncedAt < *p.lastPushedFromHereAt))
    p.lastSyncedAt = p.lastPushedFromHereAt;
  // The holder is filled in just for a read-only editor; another account's project has already
  // returned above.
  if (state && state->editingMode().readOnly) p.readOnlyHolder = state->editingMode().holder;

  // The values follow the declaration order of the struct's fields, so reordering those fields
  // means changing this line. Each callback below copies the whole set and keeps acting on the
  // project and service of this snapshot, even after the source has moved on to others.
  const EditorCloudActions actions{state ? &state->cloudLink() : nullptr, services, stub, service, listed};
  p.onMoveToCloud = [actions] { actions.moveToCloud(); };
  p.onDeleteFromCloud = [actions] { actions.deleteFromCloud(); };
  p.onSyncNow = [actions] { actions.syncNow(); };
  p.onManageStorage = [actions] { actions.manageStorage(); };
  p.onViewPlans = [actions] { actions.viewPlans(); };
  p.onReplaceCloudCopy = [actions] { actions.replaceCloudCopy(); };
  p.onRevealMissingFile = [actions](const QString& path) { actions.revealMissingFile(path); };
  p.onSignIn = [actions] { actions.signIn(); };
  p.onStopUpload = [actions] { actions.stopUpload(); };
  p.onTakeBack = [actions] { actions.takeBack(); };
  p.onShowConflictedCopy = [actions](const QUuid& id) { actions.showConflictedCopy(id); };
  // Captures the service pointer alone, as a refresh needs nothing else, and returns the task so
  // that the caller can wait for it.
  p.onRefreshAccount = [service = actions.service] { return EditorCloudActions::refreshAccount(service); };
  return p;
}

}  // namespace vorn
