#pragma once

#include "backend/projects/LiveProjectsAPI.h"
#include "backend/records/CloudProjectRecords.h"
#include "cloud/CloudLinkageRepairJournal.h"
#include "cloud/CloudProjectsServiceError.h"
#include "cloud/ProjectCloudBadge.h"
#include "cloud/download/ProjectDownloader.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "platform/CancellationToken.h"
#include "platform/SharedFlight.h"
#include "storage/CloudLinkage.h"
#include "storage/ProjectStub.h"
#include "storage/ProjectsLibrary.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class ProjectSyncEngine;
class ProjectsAPIError;
class SyncFailure;
struct SharedFlight;

// The signed-in account's cloud projects as the application sees them: the list and the bytes it uses, the plan's
// limit, the removal of a cloud project, moves of local projects to the cloud and downloads of cloud projects, and
// the bundle linkages that keep the two in step (projects deleted elsewhere are unlinked, interrupted moves are
// repaired from the journal after sign-in). Every server call and library lookup goes through `Exchanges`, so
// tests run it against the fake back end. The application makes one (AppState::cloudProjects); the project list
// and the session flows use it. Main thread, except the static linkage and identifier helpers.
class CloudProjectsService : public QObject {
  Q_OBJECT

 public:
  struct Exchanges {
    std::function<QCoro::Task<QList<CloudProjectDTO>>()> list;
    // Reserves a project on the account: id, name, declared byte count.
    std::function<QCoro::Task<void>(QUuid projectID, QString name, qint64 declaredBytes)> create;
    std::function<QCoro::Task<void>(QUuid projectID)> deleteProject;
    // The engine of one move, with establishesInitialLinkage set.
    std::function<std::unique_ptr<ProjectSyncEngine>(QUuid projectID, QString bundlePath)> makeSyncEngine;
    std::function<QCoro::Task<ProjectsLibrary::LocalBundleLookup>(QUuid projectID)> locateLocalBundle;
    std::function<std::unique_ptr<ProjectDownloader>(QUuid projectID)> makeDownloader;
    // The folder a download lands in.
    std::function<QString()> libraryDirectory;
    // Tells the projects library's cached stub of the project its new linkage (none: unlinked).
    std::function<void(std::optional<CloudLinkage> linkage, QUuid projectID)> updateCachedCloudLinkage;

    // Over the signed-in session and `library`, or over `client` (a session of a test's own), which then needs
    // `deviceLabel` to name the revisions a move finalises.
    static Exchanges live(ProjectsLibrary& library, LiveProjectsAPI::ClientSource client = {},
                          ProjectsAPI::DeviceLabel deviceLabel = {});
    // Lists nothing and refuses every server call: a build or a test without the cloud.
    static Exchanges unavailable();
  };
  // Waits a duration on the monotonic clock; injected so tests need not sleep. The wait ends early, by returning or
  // by throwing OperationCancelled, once `cancel` is cancelled, and then resumes its waiter from the event loop, never
  // inside cancel(): the service cancels its waits as it is destroyed, so that none is left suspended for good.
  using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken cancel)>;

  static constexpr const char* kDeviceIDKey = "VornCloudDeviceID";
  static constexpr int kLinkageAttempts = 3;
  static constexpr std::chrono::milliseconds kLinkageRetryDelay{60};
  static constexpr std::chrono::milliseconds kMoveProgressInterval{100};
  // How long the account's first list may go unanswered before the project list says it has not come.
  static constexpr std::chrono::milliseconds kListLateAfter{4000};

  CloudProjectsService(Exchanges exchanges, CloudLinkageRepairJournal repairJournal, QObject* parent = nullptr);
  ~CloudProjectsService() override;

  void setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }
  const CloudLinkageRepairJournal& repairJournal() const { return m_repairJournal; }

  // The account's projects as of the last successful refresh, in the server's order, without tombstones. Another
  // account signing in (or signing out) forgets them until its own list arrives.
  const QList<CloudProjectDTO>& remoteProjects() const { return m_remoteProjects; }
  // Their bytes; the sum stops at the largest 64-bit value instead of wrapping.
  qint64 accountBytesUsed() const { return m_accountBytesUsed; }
  // The plan's cloud storage limit; none while unknown. The application copies it from the signed-in user.
  std::optional<std::int64_t> storageLimitBytes() const { return m_storageLimitBytes; }
  void setStorageLimitBytes(std::optional<std::int64_t> limit);
  // The account signed in, whose cloud the service reaches; the links its moves and downloads write name it. The
  // application copies it from the signed-in user.
  const std::optional<QString>& accountID() const { return m_accountID; }
  void setAccountID(std::optional<QString> accountID);
  // Whether the account's last list named the project as one of its own deleted from the cloud (a tombstone), or
  // as one of its own still there. What the list says of one account is forgotten when another signs in.
  bool listsAsDeleted(const QUuid& projectID) const { return m_deletedProjectIDs.contains(projectID); }
  bool listsAsLive(const QUuid& projectID) const;
  // Every project the account's last list named as its own, those deleted from the cloud included; none until a list
  // has arrived for the account signed in (a list asked for under an account that has signed out since is dropped).
  // Whose a link that names no account is decided by it (CloudLinkage::isAnotherAccountsFor).
  const std::optional<QSet<QUuid>>& listedProjectIDs() const { return m_listedProjectIDs; }
  // The upload fraction of each move in progress.
  const QHash<QUuid, double>& moveProgress() const { return m_moveProgress; }
  // The engine pushing the first revision of a move in progress; none without one. The editor's Stop reaches a
  // move through it.
  ProjectSyncEngine* inFlightMoveEngine(const QUuid& projectID) const {
    return m_inFlightMoveEngines.value(projectID).get();
  }
  // The downloader of each download in progress.
  const QHash<QUuid, ProjectDownloader*>& activeDownloads() const { return m_activeDownloads; }

  // Lists the account's projects again, then unlinks the local bundles of projects deleted elsewhere. Never
  // throws; answers whether the list loaded (a failure is logged and leaves everything as it was, and so does a list
  // that arrives after its account signed out).
  QCoro::Task<bool> refresh();
  // Whether the last list asked for the account signed in failed to come (the cloud could not be reached, or did not
  // answer it; a refused sign-in is the session's to settle, not this): everything stays as it was, and the list is
  // asked again after a back-off on the sleeper (the sync engine's, 2 s doubling to 300 s) for as long as the account
  // stays signed in, and at once by listAgainIfItFailed(). The first list that comes ends it; another account
  // signing in starts afresh.
  bool listFailed() const { return m_listFailed; }
  // The network came back: a failed list is asked again now rather than at the end of its back-off.
  void listAgainIfItFailed();
  // Whether the account signed in has had no list yet, neither come nor failed, though one has been asked for
  // kListLateAfter on the sleeper: the cloud's projects are missing from what the project list shows until it comes
  // (a request the back end leaves unanswered takes minutes to fail, through its timeout and the client's retries).
  // The list that comes, its failure (listFailed) or another account signing in ends it.
  bool listIsLate() const { return m_listIsLate; }
  // Deletes the cloud project, drops its journal record and unlinks the target bundle, then says so
  // (removedFromCloud); the refresh that follows has nothing more to say of it. A failed delete changes nothing; a
  // failed unlink is thrown after the cloud copy is gone.
  QCoro::Task<void> removeFromCloud(QUuid projectID, DetachTarget target);
  // Strips the bundle's linkage on a pool thread and tells the library's cached stub.
  QCoro::Task<void> detachLocalBundle(QString bundlePath);
  // The refresh's pass over the full list (tombstones included). Never throws.
  QCoro::Task<void> detachProjectsDeletedElsewhere(QList<CloudProjectDTO> projects);

  // This installation's identifier for the cloud: a lower-case UUID kept in `defaults`, made or repaired under
  // a process-wide lock. Any thread.
  static QString cloudDeviceID(QSettings& defaults);

  // The bundle's linkage, written under its lock: the document's base revision, then metadata.json's `cloud`. The
  // link keeps the account an existing link to the project names, else names `accountID` (the account whose session
  // wrote it).
  static CloudLinkage writeCloudLinkage(QUuid baseRevisionID, QUuid projectID,
                                        std::optional<QDateTime> lastPushedModifiedAt, const QString& bundlePath,
                                        std::optional<QString> accountID = std::nullopt);
  // writeCloudLinkage in up to three attempts 60 ms apart; then linkagePersistFailed with the last error.
  QCoro::Task<void> persistCloudLinkage(QUuid baseRevisionID, QUuid projectID,
                                        std::optional<QDateTime> lastPushedModifiedAt, QString bundlePath,
                                        std::optional<QString> accountID = std::nullopt);
  // None when metadata.json is missing, unreadable or carries no linkage. Takes no lock.
  static std::optional<CloudLinkage> readCloudLinkage(const QString& bundlePath);
  // Clears `cloud` and the document's base revision under the bundle's lock; answers the project id of the
  // linkage removed, none (writing nothing) when there was none.
  static std::optional<QUuid> stripCloudLinkage(const QString& bundlePath);
  // Names `accountID` in the bundle's link to `projectID` when the link names no account yet, under the bundle's
  // lock; false when nothing was written (no such link, or one that names an account already). Blocking.
  static bool recordCloudLinkageAccount(const QString& bundlePath, const QUuid& projectID, const QString& accountID);
  // Settles every journal record: adopts, reclaims, discards or defers it. Started after each sign-in. Never
  // throws.
  QCoro::Task<CloudLinkageReconciliation> reconcileCloudLinkages();

  // Reserves the project, pushes its first revision with an engine of its own and links the bundle last.
  QCoro::Task<void> moveToCloud(ProjectStub stub);
  // The bundles of the moves in progress.
  QStringList movingBundlePaths() const;
  // The session is about to end: every move in progress stops at once and fails as ended by the sign-out (its
  // project stays local and can be moved again), and the storage each reserved is given back while the session can
  // still do it, waiting at most `bound` for the back end; a reservation it keeps is the next sign-in's to settle.
  // Never throws.
  QCoro::Task<void> endMovesForSignOut(std::chrono::milliseconds bound);
  // The bytes of the files of the assets the project uses (and their thumbnails); saturates instead of wrapping.
  static qint64 uploadSizeBytes(const Project& project);

  // Downloads the project into a new bundle (or joins the download already running) and answers the bundle.
  // Throws ProjectDownloadFailure.
  QCoro::Task<QUrl> download(RemoteProjectSummary summary);
  void cancelDownload(const QUuid& projectID);
  // The running download's fraction; none without one or once it failed.
  std::optional<double> downloadProgress(const QUuid& projectID) const;
  static std::optional<double> progressFraction(const ProjectDownloader::Phase& phase);

  // What the project list's badges need of the service.
  CloudBadgeInputs cloudBadgeInputs() const;

  // The sentence the Move to Cloud dialog shows for any error of a move.
  static QString moveFailureMessage(const std::exception_ptr& error);
  static QString moveFailureMessage(const ProjectsAPIError& error);
  // The second sentence of a failed push: what the user can do next.
  static QString moveNextStep(const SyncFailure& failure);

 Q_SIGNALS:
  // The account's list changed: its projects, its tombstones, or whether one has arrived for the account signed in.
  void remoteProjectsChanged();
  // A refresh found the project deleted from the cloud elsewhere and unlinked this computer's bundle of it (a bundle
  // that no longer carried the link, such as one this computer's own removal unlinked, is not told again).
  void projectDetachedElsewhere(QUuid projectID, QString projectName);
  // This computer's removal of the project from the cloud went through: its cloud copy, or only the space a move that
  // never finished reserved (`reservationOnly`), is gone, and `keptHere` says whether a bundle here keeps the project.
  // `projectName` is the one the account's list gave it (empty when it was not listed).
  void removedFromCloud(QUuid projectID, QString projectName, bool reservationOnly, bool keptHere);
  void listFailedChanged();
  void listIsLateChanged();
  void accountBytesUsedChanged();
  void storageLimitBytesChanged();
  void moveProgressChanged();
  void activeDownloadsChanged();
  // A running download's phase moved.
  void downloadProgressChanged();

 private:
  struct DownloadRun;
  struct LoadedProject {
    Project project;
    qint64 uploadSize = 0;
  };

  static LoadedProject loadProjectForMove(const QString& bundlePath);
  // stripCloudLinkage, only of a link to `onlyProject` when given: a bundle linked to another project (at a path the
  // library's cache still gives the project, which another bundle holds now) keeps its link, and nothing is written.
  static std::optional<QUuid> stripLinkage(const QString& bundlePath, const std::optional<QUuid>& onlyProject);
  void checkQuota(const QUuid& projectID, qint64 additionalBytes) const;
  QCoro::Task<void> confirmEmptyReservation(QUuid projectID);
  // The move after its progress entry is set: everything that can fail.
  QCoro::Task<void> pushFirstRevision(QUuid projectID, QString name, QString bundlePath);
  static QCoro::Task<void> trackMoveProgress(QPointer<CloudProjectsService> self,
                                             std::weak_ptr<ProjectSyncEngine> engine, QUuid projectID,
                                             std::shared_ptr<bool> stopped);
  static QCoro::Task<void> runDownload(QPointer<CloudProjectsService> self, RemoteProjectSummary summary,
                                       ProjectDownloader* downloader, QString libraryDirectory,
                                       std::shared_ptr<DownloadRun> run);
  void setMoveProgress(const QUuid& projectID, std::optional<double> fraction);
  // Waits on the sleeper until `cancel` (the service's own end unless given) is cancelled; true when the wait ran
  // its length.
  QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::optional<CancellationToken> cancel = std::nullopt);
  // Strips the bundle's link (only one to `projectID`, when given) and tells the library's stub; true when there was
  // a link to strip.
  QCoro::Task<bool> unlinkLocalBundle(QString bundlePath, std::optional<QUuid> projectID = std::nullopt);
  void setListFailed(bool failed);
  // Asks for a failed list again after each back-off until one comes; one run at a time.
  QCoro::Task<void> keepAskingForTheList();
  // Marks the account's first list late once it has been asked for kListLateAfter; one watch at a time.
  QCoro::Task<void> watchForALateList();
  // The first list came or failed, or the account changed: the list is not late any more.
  void endTheLateListWatch();
  void setListIsLate(bool late);

  QList<CloudProjectDTO> m_remoteProjects;
  qint64 m_accountBytesUsed = 0;
  std::optional<std::int64_t> m_storageLimitBytes;
  std::optional<QString> m_accountID;
  QHash<QUuid, double> m_moveProgress;
  QHash<QUuid, std::shared_ptr<ProjectSyncEngine>> m_inFlightMoveEngines;
  // What each move in progress waits on for its first push; finishing it ends the wait.
  QHash<QUuid, std::shared_ptr<SharedFlight>> m_moveWaits;
  // Moves a sign-out ended.
  QSet<QUuid> m_movesEndedBySignOut;
  Exchanges m_exchanges;
  CloudLinkageRepairJournal m_repairJournal;
  QSet<QUuid> m_detachedTombstones;
  // The projects this computer's own removals are deleting and unlinking now.
  QSet<QUuid> m_removalsUnderWay;
  // The tombstones of the account's last list.
  QSet<QUuid> m_deletedProjectIDs;
  // Every project of the account's last list, tombstones included; none until one has come for the account.
  std::optional<QSet<QUuid>> m_listedProjectIDs;
  // Counts the accounts signed in one after another: a list asked for under an earlier one is not this one's.
  std::uint64_t m_accountTurn = 0;
  bool m_listFailed = false;
  bool m_isAskingForTheList = false;
  bool m_listIsLate = false;
  // The wait of the late list's watch while it runs.
  std::optional<CancellationToken> m_lateListWatch;
  // Counts the lists asked for, and names the last asked of those that came.
  std::uint64_t m_listsAsked = 0;
  std::uint64_t m_listCameFor = 0;
  QHash<QUuid, ProjectDownloader*> m_activeDownloads;
  QHash<QUuid, std::shared_ptr<DownloadRun>> m_downloadTasks;
  Sleeper m_sleeper;
  // Cancelled as the service goes: every wait of its own ends then.
  CancellationToken m_ending;
};

// The cloud projects of a build or a test without the cloud: it keeps the storage limit it is given, lists
// nothing and has no journal to repair from.
class UnavailableCloudProjectsService final : public CloudProjectsService {
  Q_OBJECT

 public:
  explicit UnavailableCloudProjectsService(QObject* parent = nullptr);
};

}  // namespace vorn
