/*
 * Carries out the cloud buttons' actions on a copied set of captures, so that work started here
 * can outlast the presentation that offered it. Deleting and replacing first go through an
 * application dialog, and its confirmation starts a coroutine; both coroutines share
 * detachAndRemove. Replacing then continues into moveToCloud, which links the editor again once
 * the upload has succeeded. The editor link and the service are weak pointers, tested before use
 * because either may disappear during a wait.
 */
#include "editor/view/cloud/EditorCloudActions.h"

#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/CloudProjectsServiceError.h"
#include "cloud/ProjectSyncEngine.h"
#include "editor/EditorCloudLink.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SharedFlight.h"

#include <QDir>

#include <memory>

namespace vorn {
namespace {

void callService(const std::function<void()>& service) {
  if (service) service();
}

// Turns the link's completion callback into something a coroutine can await. The callback and this
// frame share ownership of the flight, so it stays valid whichever of them ends first.
QCoro::Task<void> awaitConnect(QPointer<EditorCloudLink> link) {
  if (!link) co_return;
  const auto flight = std::make_shared<SharedFlight>();
  link->connectCloudSync([flight] { flight->finish(); });
  SharedFlightAwaiter connected{flight};
  co_await connected;
}

}  // namespace

void EditorCloudActions::moveToCloud() const {
  assertMainThread();
  const QPointer<EditorCloudLink> weak = cloudLink;
  if (!services.requestMoveToCloud) return;
  // Captures the weak link rather than this, since the outcome may arrive after these actions are
  // destroyed.
  services.requestMoveToCloud(stub, [weak](MoveToCloudOutcome outcome) {
    // Only a finished move links the open editor to the copy it just made.
    if (outcome.kind != MoveToCloudOutcome::Kind::succeeded) return;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    awaitConnect(weak);
  });
}

void EditorCloudActions::deleteFromCloud() const {
  assertMainThread();
  EditorCloudDeleteRequest request;
  request.projectName = stub.name;
  // A project missing from the list counts as a cloud copy, and its bytesUsed stays empty.
  request.subject = listed && listed->hasNoHeadRevision() ? EditorCloudDeleteRequest::Subject::strandedReservation
                                                          : EditorCloudDeleteRequest::Subject::cloudCopy;
  request.hasLocalCopy = stub.url.has_value();
  if (listed) request.bytesUsed = listed->bytesUsed;
  EditorCloudActions captured = *this;
  request.onConfirmed = [captured] { removeCloudCopy(captured); };
  if (services.requestDeleteFromCloud) services.requestDeleteFromCloud(std::move(request));
}

void EditorCloudActions::replaceCloudCopy() const {
  assertMainThread();
  EditorCloudActions captured = *this;
  if (services.requestReplaceCloudCopy)
    services.requestReplaceCloudCopy(stub, [captured] { replaceWithThisCopy(captured); });
}

// Detaches before removing, so the editor isn't linked to a copy that is being deleted. The
// parameter is taken by value because the coroutine frame must own it across the waits.
QCoro::Task<bool> EditorCloudActions::detachAndRemove(EditorCloudActions actions) {
  assertMainThread();
  QPointer<EditorCloudLink> link = actions.cloudLink;
  const ProjectStub stub = actions.stub;
  if (link) link->disconnectCloudSync();
  std::optional<QString> failure;
  if (!actions.service) {
    failure = QStringLiteral("The cloud projects service is gone.");
  } else {
    try {
      co_await actions.service->removeFromCloud(stub.id, DetachTarget::fromBundleURL(stub.url));
    } catch (...) {
      // C++ forbids co_await inside a catch handler, so the failure is stored here and the link is
      // restored after the block.
      failure = describeError(std::current_exception());
    }
  }
  if (failure) {
    logNonFatal(logLibrary(), QStringLiteral("Cloud detach failed for ") + stub.name, *failure);
    // A bundle still linked to its cloud copy syncs again.
    co_await awaitConnect(link);
    co_return false;
  }
  // Asks for the service again instead of using the captured one, as the account may have changed
  // during the removal.
  if (actions.services.cloudProjects) {
    if (CloudProjectsService* current = actions.services.cloudProjects()) co_await current->refresh();
  }
  co_return true;
}

QCoro::Task<void> EditorCloudActions::removeCloudCopy(EditorCloudActions actions) {
  co_await detachAndRemove(std::move(actions));
}

QCoro::Task<void> EditorCloudActions::replaceWithThisCopy(EditorCloudActions actions) {
  assertMainThread();
  // Removing the cloud copy only makes sense when the upload that replaces it can follow; signed out it cannot,
  // and the user would be left with neither the cloud copy nor the link.
  if (!actions.services.isSignedIn || !actions.services.isSignedIn()) {
    logNonFatal(logLibrary(), QStringLiteral("Cloud copy not replaced for ") + actions.stub.name,
                QStringLiteral("Nobody is signed in, so no new copy could be uploaded."));
    callService(actions.services.signIn);
    co_return;
  }
  // Passes a copy because the actions are needed again for the move. If the removal fails, no
  // upload follows and detachAndRemove has already relinked the editor.
  const bool removed = co_await detachAndRemove(actions);
  if (removed) actions.moveToCloud();
}

void EditorCloudActions::syncNow() const {
  assertMainThread();
  if (!cloudLink) return;
  ProjectSyncEngine* engine = cloudLink->syncEngine();
  if (!engine) return;
  // Resuming comes first because stopUpload may have paused this same engine.
  engine->resume();
  engine->flush();
}

// The linked editor's engine comes first. A project still on its first move may have none, and
// then the engine that the service runs for that move is paused.
void EditorCloudActions::stopUpload() const {
  assertMainThread();
  ProjectSyncEngine* engine = cloudLink ? cloudLink->syncEngine() : nullptr;
  if (!engine && service) engine = service->inFlightMoveEngine(stub.id);
  if (engine) engine->pause();
}

void EditorCloudActions::takeBack() const {
  assertMainThread();
  if (!cloudLink) return;
  // The editor's mode follows the outcome; nothing else is done with it.
  cloudLink->takeBackEditing();
}

// The project list opens even when the editor is gone; clearing the notice is the part that needs
// the link.
void EditorCloudActions::showConflictedCopy(const QUuid&) const {
  assertMainThread();
  if (cloudLink) cloudLink->setCloudForkNotice(std::nullopt);
  callService(services.showProjectList);
}

void EditorCloudActions::revealMissingFile(const QString& path) const {
  assertMainThread();
  if (!stub.url) return;
  // Joins a relative path to the bundle: "media/a.mov" in "/p/x" becomes "/p/x/media/a.mov". QDir
  // returns an absolute path unchanged.
  const QUrl file = QUrl::fromLocalFile(QDir(stub.url->toLocalFile()).filePath(path));
  if (services.revealFile) services.revealFile(file);
}

void EditorCloudActions::manageStorage() const {
  assertMainThread();
  callService(services.openCloudStoragePanel);
}

void EditorCloudActions::viewPlans() const {
  assertMainThread();
  callService(services.openPlans);
}

void EditorCloudActions::signIn() const {
  assertMainThread();
  callService(services.signIn);
}

QCoro::Task<void> EditorCloudActions::refreshAccount(QPointer<CloudProjectsService> service) {
  if (service) co_await service->refresh();
}

}  // namespace vorn
