#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "cloud/CloudDetachNotice.h"
#include "cloud/CloudForkNotice.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/events/ProjectEventStream.h"
#include "cloud/sync/ProjectFork.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "cloud/sync/pull/ProjectPuller.h"
#include "model/Project.h"
#include "storage/CloudLinkage.h"
#include "storage/SaveScheduler.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CloudProjectsService;
class EditorState;
class ProjectForkService;
class ProjectSyncEngineRegistry;

// How an editor reaches the cloud for a cloud-linked bundle. A factory left unset keeps that piece away: without
// `syncExchanges` the project is never linked (no engine, lease or event stream), without `deltaPullOnOpen` the
// bundle opens as it is. The application sets the live ones (src/app/EditorEnvironment.cpp); tests aim them at
// the fake back end.
struct EditorCloudEnvironment {
  // The sync engine's back-end calls for a cloud project.
  std::function<ProjectSyncEngine::Exchanges(QUuid projectID)> syncExchanges;
  std::function<std::unique_ptr<ProjectLeaseClient>(QUuid projectID)> makeLeaseClient;
  std::function<std::unique_ptr<ProjectEventStream>(QUuid projectID)> makeProjectEventStream;
  // Brings a linked bundle to the server's head unless it holds unpushed edits (the open and read-only pulls).
  std::function<QCoro::Task<ProjectPuller::Outcome>(QString bundlePath, CloudLinkage linkage,
                                                    QDateTime localModifiedAt)>
      deltaPullOnOpen;
  std::function<std::unique_ptr<ProjectForkService>()> makeForkService;
  // This computer's name as conflicted copies carry it.
  std::function<QCoro::Task<QString>()> deviceDisplayName;
  // The engine's view of the network; unset reads the shared registry's.
  std::function<NetworkConnectivityStatus()> connectivity;
  // Where the engine and the lease are registered, so sign-out and quit reach them; unset: the process's registry.
  ProjectSyncEngineRegistry* syncRegistry = nullptr;
  // The account signed in now, whose cloud the editor reaches; unset or none: links are not told apart by account.
  std::function<std::optional<QString>()> currentAccountID;
};

// The cloud link of one open project: the sync engine that pushes its saved revisions, the edit lease and the
// read-only mode it decides, the project's event stream and the pulls it starts, forks of diverged work and the
// detach when the cloud copy goes. The editor owns it, links it at the end of loading and closes it after the last
// save. Main thread only; every wait goes through the editor's scheduler.
class EditorCloudLink : public QObject {
  Q_OBJECT

 public:
  using CloudEnvironment = EditorCloudEnvironment;

  // What the link works with besides the editor's public face: the editor's scheduler, the cloud side, and the
  // few editor operations on state no one else may touch.
  struct Environment {
    std::shared_ptr<SaveScheduler> scheduler;
    CloudEnvironment cloud;
    // Bumped by every edit, undo and redo that reaches the live states; a pull or a fork that lands after them
    // must not replace them.
    std::function<std::uint64_t()> editGeneration;
    // The edit generation when editing was last taken back from read-only.
    std::function<std::uint64_t()> editGenerationAtTakeBack;
    // Makes the revision (none: no revision) the project's base without an undo step or a save of its own.
    std::function<void(std::optional<QUuid> revisionID)> setBaseRevision;
    // Replaces the live states with a project the cloud side brought the bundle to, and plays it.
    std::function<void(const Project& project)> adoptProject;
  };

  using LeaseOutcome = ProjectLeaseClient::AcquireOutcome;
  // The longest a lost lease waits for the last push before the editor turns read-only.
  static constexpr std::chrono::seconds kReadOnlyPushDeadline{10};
  // The longest the closing push may take before the engine is shut down with the revision unpushed.
  static constexpr std::chrono::seconds kClosingPushDeadline{10};
  // How long the editor says that editing cannot be taken back while the cloud cannot be reached, and what it says.
  static constexpr std::chrono::milliseconds kTakeBackUnavailableToastTime{8000};
  static QString takeBackUnavailableText();
  // The back end turned this project's push down: said once, while the push goes again with back-off.
  static constexpr std::chrono::milliseconds kRefusedUploadToastTime{8000};
  static QString refusedUploadText(const SyncFailure& refusal);
  // How many times the collision dialog's take-over asks a back end that does not answer before it gives up, and
  // the pause between two asks: a glitch of a few seconds is waited out with the dialog still up.
  static constexpr int kTakeOverAttempts = 3;
  static constexpr std::chrono::milliseconds kTakeOverRetryPause{2000};
  // What the editor says when the take-over could not reach the back end and the person edits without the lease.
  static QString takeOverUnavailableText();

  // `editor` owns the link and outlives it.
  EditorCloudLink(EditorState& editor, Environment environment, QObject* parent = nullptr);
  ~EditorCloudLink() override;

  // ---- Cloud link ---------------------------------------------------------------------------------
  // The engine that pushes this project's saved revisions; none while the project is local.
  ProjectSyncEngine* syncEngine() const { return m_syncEngine.get(); }
  // True exactly while an engine is installed; the cloud views follow it.
  bool isCloudLinked() const { return m_isCloudLinked; }
  // The account's cloud project list, refreshed after each push; set by whoever shows the editor.
  CloudProjectsService* cloudProjects() const;
  void setCloudProjects(CloudProjectsService* service);
  ProjectEventStream* projectEventStream() const { return m_projectEventStream.get(); }
  // Set once the open project was unlinked because its cloud copy was deleted elsewhere; the banner's Dismiss
  // clears it. Notifies only on a change.
  const std::optional<CloudDetachNotice>& cloudDetachNotice() const { return m_cloudDetachNotice; }
  void setCloudDetachNotice(const std::optional<CloudDetachNotice>& notice);
  // Set after this computer's diverged work was saved as a separate copy; cleared by the banner.
  const std::optional<CloudForkNotice>& cloudForkNotice() const { return m_cloudForkNotice; }
  void setCloudForkNotice(const std::optional<CloudForkNotice>& notice);
  // Detaches the open project from its cloud copy without a last push: the engine is shut down, the event stream
  // stopped and the lease given back. The editor stays open on its local copy. The application's delete-from-cloud
  // flow calls it before the cloud copy goes.
  void disconnectCloudSync();
  // Links the editor to the cloud when its bundle carries a linkage (read off the main thread) and no engine is
  // installed; `done` runs afterwards in every case.
  void connectCloudSync(std::function<void()> done = {});

  // ---- Edit lease ---------------------------------------------------------------------------------
  ProjectLeaseClient* leaseClient() const { return m_leaseClient.get(); }
  // Another device held the lease when the project opened; the collision dialog shows while it is set.
  const std::optional<LeaseHolder>& pendingLeaseCollision() const { return m_pendingLeaseCollision; }
  // The read-only banner's "Take Back Editing": forces the lease to this computer.
  QCoro::Task<LeaseOutcome> takeBackEditing();
  // The collision dialog's take-over: forces the lease and closes the collision. A back end that does not answer
  // is asked again (kTakeOverAttempts) while the dialog waits; when it still does not, the editor is editable, says
  // that it has not taken over, and takes the lease over as soon as the back end answers.
  QCoro::Task<LeaseOutcome> takeOverAfterCollision();
  // The collision dialog's read-only answer: read-only, held by the collision's device.
  void openReadOnlyAfterCollision();

  // ---- The editor's loading, saving and closing -----------------------------------------------------
  // Whether a linked bundle is brought to the server's head before it opens.
  bool pullsOnOpen() const { return static_cast<bool>(m_env.cloud.deltaPullOnOpen); }
  // The account signed in now, when the environment tells it.
  std::optional<QString> currentAccountID() const {
    return m_env.cloud.currentAccountID ? m_env.cloud.currentAccountID() : std::nullopt;
  }
  // The bundle's cloud link as the open read it, kept though an open for another account leaves the editor unlinked,
  // naming the account the cloud answered for once that is recorded, and none once the bundle is unlinked; none for a
  // bundle linked to no cloud project. Says whose the project is where nobody is signed in (an export's origin).
  const std::optional<CloudLinkage>& bundleLinkage() const { return m_bundleLinkage; }
  void setBundleLinkage(const std::optional<CloudLinkage>& linkage) { m_bundleLinkage = linkage; }
  // What the editor says when the project is another account's cloud project, and when the cloud answers that it
  // does not know a project whose link names no account.
  static QString anotherAccountsProjectText(const QString& projectName);
  static QString notThisAccountsProjectText(const QString& projectName);
  static QString refusedProjectText(const QString& projectName);
  // And when the cloud gives no answer for such a project before any list of the account's has come.
  static QString unansweredProjectText(const QString& projectName);
  // Another account's cloud project opens read-only; the banner's "Save a Copy" makes one of the signed-in account's
  // own on this computer, linked to no cloud project, and says where it went (or that it failed). One at a time.
  void saveCopyForThisAccount();
  bool isSavingCopy() const { return m_isSavingCopy; }
  static constexpr std::chrono::milliseconds kSavedCopyToastTime{10000};
  static QString savedCopyText(const QString& copyName);
  static QString copyFailedText(const QString& projectName);
  // The pull before a linked bundle opens.
  QCoro::Task<ProjectPuller::Outcome> pullOnOpen(const QString& bundlePath, const CloudLinkage& linkage,
                                                 const QDateTime& localModifiedAt);
  // Engine, lease and events for a linkage, as the end of loading and a connect install them.
  void linkCloud(const CloudLinkage& linkage);
  // The hand-off of one saved snapshot to the engine.
  void handSnapshotToSyncEngine();
  void stopProjectEvents();
  // The bundle's folder moved to `bundlePath`: the engine reads and writes it there.
  void followMovedBundle(const QString& bundlePath);
  // Closing: the last push (bounded), the engine's shut-down and the lease's release, after `lastSave`.
  void close(std::optional<QFuture<void>> lastSave);

  // ---- Cloud machinery ----------------------------------------------------------------------------
  // An engine for the bundle's cloud project, seeded so that a bundle that holds what was pushed last pushes
  // nothing until the next edit; none without a linkage or without the cloud.
  std::shared_ptr<ProjectSyncEngine> makeSyncEngine(const std::optional<CloudLinkage>& linkage,
                                                    const QString& bundlePath);
  // Installs (or, with none, removes) the engine and its row in the shared registry.
  void setSyncEngine(std::shared_ptr<ProjectSyncEngine> engine);
  // The engine pushed `head`: it becomes the project's base, and the cloud project list is refreshed.
  void handleDidPush(const QUuid& head);
  // Makes the revision the project's base without an undo step or a save of its own.
  void recordPushedRevision(const QUuid& revisionID);
  // The name the quit flow shows for this project's engine.
  QString registryDisplayName() const;
  // The cloud copy was deleted elsewhere: once per editor, unlinks the bundle (keeping every byte), stops the cloud
  // machinery and sets the detach notice.
  QCoro::Task<void> detachFromDeletedCloudProject();
  // The engine's fork hook: saves the live states, then copies the bundle as a separate cloud project and brings
  // the bundle to the server's head.
  QCoro::Task<ProjectFork> forkDivergedWork(QString bundlePath);
  QCoro::Task<void> saveBeforeFork();
  // After a fork: the open project follows the bundle, now at the server's head, and the fork notice is set.
  QCoro::Task<void> adoptServerHeadAfterFork(ProjectFork fork);
  // Makes the lease client for the linked project, registers it and asks for the lease.
  void startLease(const std::optional<CloudLinkage>& linkage);
  // The lease went to `holder` while this computer edited: save, push (bounded), then read-only.
  QCoro::Task<void> handleLeaseLost(LeaseHolder holder);
  // True while this computer edits without the lease because the back end could not be reached when it asked (at
  // open, or taking over from the collision dialog); it asks again once the back end answers.
  bool editsWithoutLease() const { return m_editsWithoutLease; }
  // True while the lease is still to be taken over because the person chose "Take Over" and the back end could not
  // be reached: the next ask forces it.
  bool takesOverWhenReachable() const { return m_takesOverWhenReachable; }
  // Waits for the engine's push, at most kReadOnlyPushDeadline.
  QCoro::Task<void> pushBeforeReadOnly(std::shared_ptr<ProjectSyncEngine> engine);
  // Drops the lease client, leaves read-only mode and gives the lease back in the background.
  void tearDownLease();
  // Starts the linked project's event stream.
  void startProjectEvents(const std::optional<CloudLinkage>& linkage);
  QCoro::Task<void> handleProjectEvent(ProjectEvent event);
  QCoro::Task<void> handleHeadMoved(QUuid head, QString deviceName);
  // Pulls a head another computer pushed into the read-only project: bundle, then live states. Unpushed work of this
  // computer under it is first kept as a separate copy, as a refused push would fork it.
  QCoro::Task<void> followRemoteHead(QUuid head);
  // The read-only pull found this computer's unpushed work under a head that moved: the work is saved as a separate
  // copy, the bundle brought to the server's head and the fork notice set.
  QCoro::Task<void> forkReadOnlyWork();
  // The modification time the bundle's project records; none when it cannot be read. Blocking.
  static std::optional<QDateTime> bundleModifiedAt(const QString& bundlePath);

 Q_SIGNALS:
  void syncEngineChanged();
  void isCloudLinkedChanged();
  void projectEventStreamChanged();
  void cloudDetachNoticeChanged();
  void cloudForkNoticeChanged();
  void leaseClientChanged();
  void pendingLeaseCollisionChanged();
  void isSavingCopyChanged();

 private:
  QCoro::Task<void> runSaveCopy();
  void setPendingLeaseCollision(const std::optional<LeaseHolder>& holder);
  // Only the holder of the edit lease pushes: the engine keeps changes while this computer waits for the lease or
  // is read-only.
  void holdPushes(bool held);
  // Now read-only: follows the head the project's events last named, which may have moved before.
  void followLastKnownHead();
  QCoro::Task<void> runConnectCloudSync(std::function<void()> done);
  void setIsCloudLinked(bool linked);
  QCoro::Task<void> acquireLeaseAtOpen(std::shared_ptr<ProjectLeaseClient> client);
  // A lease the back end says `holder` took: a loss when this computer held it, else who is named as editing.
  void applyLeaseRule(const LeaseHolder& holder);
  // Every lease change the back end announces renames whoever the window names: the read-only holder, or the
  // device the collision dialog names.
  void nameLeaseHolder(const LeaseHolder& holder);
  // The back end answered (an event came, a push went through): an editor that edits without the lease asks again.
  void noteBackEndReachable();
  // Asks for the lease again while the editor is editable and no dialog waits; one ask at a time, and a reason to
  // ask that comes while one is out asks once more when that one fails.
  void askForLeaseAgain();
  // One ask, without force unless a take-over the person chose is still to be made. A grant lets the held-back pushes
  // go; a refusal naming another computer raises the collision dialog at open and later makes an editor that did not
  // hold the lease read-only under that computer (a held one is lost through the client); no answer leaves it editing
  // without the lease.
  QCoro::Task<void> askForLease(std::shared_ptr<ProjectLeaseClient> client, bool atOpen);
  // Tells the new engine when this computer's work last reached the cloud, as the bundle recorded it.
  QCoro::Task<void> readLastPushFromHere(CloudLinkage linkage);
  // The engine's push was refused because another computer holds the lease: ask, to learn which. A push the back end
  // turned down is said.
  void observeEngineRefusals();
  // Read-only under `holder`: the live states are saved and handed to the engine, pushed first (bounded) when
  // `pushFirst` (a lease this computer held), else held back at once (the back end refuses them); then the editor
  // follows the head, keeping its unpushed work as a separate copy when the head moved under it.
  QCoro::Task<void> turnReadOnly(LeaseHolder holder, bool pushFirst);
  // Edits made since the bundle last matched the live states must survive a pull or a fork that replaced the
  // bundle's document: the live states are saved over it on the revision they were made on, and the linkage is
  // put back to `linkage` so that the head the bundle was brought to never becomes their base. `remote`, the
  // document the bundle was brought to, tells the engine where its next push starts.
  QCoro::Task<void> keepEditsOverRemoteHead(CloudLinkage linkage, std::optional<Project> remote);
  static QCoro::Task<ProjectFork> forkThroughEditor(QPointer<EditorCloudLink> self, QString bundlePath);
  static QCoro::Task<void> deliverProjectEvent(QPointer<EditorCloudLink> self, QPointer<ProjectEventStream> stream,
                                               ProjectEvent event);

  EditorState& m_editor;
  Environment m_env;
  // Shared with the closing task, which pushes and shuts it down after the editor is gone.
  std::shared_ptr<ProjectSyncEngine> m_syncEngine;
  bool m_isCloudLinked = false;
  QPointer<CloudProjectsService> m_cloudProjects;
  std::unique_ptr<ProjectEventStream> m_projectEventStream;
  std::optional<CloudDetachNotice> m_cloudDetachNotice;
  std::optional<CloudForkNotice> m_cloudForkNotice;
  std::optional<CloudLinkage> m_bundleLinkage;
  std::shared_ptr<ProjectLeaseClient> m_leaseClient;
  std::optional<LeaseHolder> m_pendingLeaseCollision;
  bool m_hasDetachedFromTombstone = false;
  std::optional<std::uint64_t> m_editGenerationAtForkSave;
  // The cloud head the project's events named last.
  std::optional<QUuid> m_lastKnownHead;
  // A read-only fork runs: the pulls that would find the same work wait for it.
  bool m_isForkingReadOnlyWork = false;
  bool m_editsWithoutLease = false;
  bool m_takesOverWhenReachable = false;
  bool m_isAskingForLease = false;
  bool m_asksAgainAfterAnswer = false;
  bool m_isTurningReadOnly = false;
  bool m_isSavingCopy = false;
  QMetaObject::Connection m_engineRefusals;
  QMetaObject::Connection m_engineRefusalNotices;
};

}  // namespace vorn
