#pragma once

#include "backend/ProjectsAPIError.h"
#include "backend/records/CloudProjectRecords.h"
#include "cloud/sync/ProjectFork.h"
#include "cloud/sync/SyncState.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "model/JsonCoding.h"
#include "model/Project.h"
#include "platform/CancellationToken.h"
#include "platform/NetworkConnectivityStatus.h"
#include "storage/CloudLinkage.h"
#include "storage/SaveScheduler.h"
#include "storage/ShaCacheEntry.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The push attempt's own failure, after which the run starts again from a fresh manifest.
class ProjectSyncEngineError : public std::exception {
 public:
  enum class Kind { assetChangedDuringUpload, preparedUploadURLsExpiring };
  static ProjectSyncEngineError assetChangedDuringUpload(QString path);
  static ProjectSyncEngineError preparedUploadURLsExpiring();
  Kind kind() const { return m_kind; }
  const QString& path() const { return m_path; }
  QString description() const;
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  ProjectSyncEngineError(Kind kind, QString path);
  Kind m_kind;
  QString m_path;
  QByteArray m_what;
};

// The sync engine of one cloud project: told about every saved state, it waits for the edits to settle and
// pushes the newest one as a new cloud revision, retrying with back-off. Its state and byte counters are what
// the quit flow and the cloud views read. Main thread only; every wait goes through the scheduler.
class ProjectSyncEngine : public QObject {
  Q_OBJECT
 public:
  using SyncState = vorn::SyncState;

  // The engine's network calls, each run on the main thread; failures arrive as ProjectsAPIError (or a
  // VornError about the session).
  struct Exchanges {
    std::function<QCoro::Task<PreparePushResponse>(std::optional<QUuid> parent, QList<ManifestEntry> manifest)>
        preparePush;
    std::function<QCoro::Task<void>(QString file, QUrl uploadURL, std::function<void(qint64 sent)> progress,
                                    CancellationToken cancel)>
        uploadAsset;
    std::function<QCoro::Task<QUuid>(QUuid revisionID, std::optional<QUuid> parent, QList<ManifestEntry> manifest,
                                     QByteArray gzippedDocument)>
        finalize;
    std::function<QCoro::Task<HeadRevisionDTO>()> head;
    std::function<QCoro::Task<void>(QByteArray jpeg)> putThumbnail;
  };

  // The exchanges over the sync requests of `api` for the cloud project `projectID`; null means the shared session's.
  static Exchanges liveExchanges(QUuid projectID, std::shared_ptr<ProjectsAPI> api = nullptr);

  // What the engine waits and reads time with; tests hand in a manual scheduler and clocks.
  struct Environment {
    // Not owned; null means a scheduler of the engine's own on QTimer and the thread pool.
    SaveScheduler* scheduler = nullptr;
    // Monotonic, for the progress throttle.
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<QDateTime()> wallNow;
    // Null reads the shared registry's status.
    std::function<NetworkConnectivityStatus()> connectivity;
    // Told by each background step whether it runs on the main thread.
    std::function<void(bool onMainThread)> offMainActorProbe;
    // Told each linkage the bundle now records; null updates the shared projects library's cached row.
    std::function<void(const CloudLinkage& linkage)> linkageRecorded;
  };

  enum class RevisionPersistOutcome { written, skippedDetached };
  // Records the new head in the bundle under its lock: project.json's base revision (when it differs) and
  // metadata.json's cloud linkage. `requiresLinkedBundle`: a bundle no longer linked to this cloud project is left
  // alone. Blocking; throws the lock's, reading's or writing's error.
  static RevisionPersistOutcome persistFinalizedRevision(const QString& bundlePath, const Project& project,
                                                         const CloudLinkage& linkage, bool requiresLinkedBundle);
  // The bundle's thumbnail.jpg as read for sending: its modification time in the sha cache's form and its bytes.
  struct ThumbnailRead {
    double mtime = 0;
    QByteArray jpeg;
  };
  // None when the file is missing or unreadable, or still has the modification time `lastPushedMtime`. Blocking.
  static std::optional<ThumbnailRead> loadThumbnailIfChanged(const QString& bundlePath,
                                                             std::optional<double> lastPushedMtime);
  // Revisions this bundle's engines finalised without learning that they landed (the answer was lost, or the program
  // ended first), kept in the bundle so that an engine started later still knows them as this computer's own when one
  // turns out to be the cloud head. Each with the modification time of the project it carried.
  struct UnansweredRevision {
    QUuid revisionID;
    std::optional<QDateTime> modifiedAt;
    static UnansweredRevision fromJson(const JsonObjectReader& reader);
    void toJson(JsonObjectWriter& writer) const;
    friend bool operator==(const UnansweredRevision&, const UnansweredRevision&) = default;
  };
  static constexpr const char* kUnansweredRevisionsFileName = "unanswered-revisions.json";
  static constexpr int kUnansweredRevisionsKept = 8;
  // Blocking; an unreadable or malformed file reads as none.
  static QList<UnansweredRevision> readUnansweredRevisions(const QString& bundlePath);
  // Blocking; adds `revision` (keeping the newest few) or, with none, removes the file. Throws the write's error.
  static void recordUnansweredRevision(const QString& bundlePath, const std::optional<UnansweredRevision>& revision);
  // When this computer's own work last reached the cloud project, kept in the bundle beside its linkage so that the
  // cloud details can still say it after the next launch. The file names the cloud project, so a bundle copied for
  // another one (a conflicted copy) does not count it.
  static constexpr const char* kLastPushFileName = "last-push.json";
  // Blocking; none when the file is missing, unreadable or malformed, or names another cloud project.
  static std::optional<QDateTime> readLastPushFromHere(const QString& bundlePath, const QUuid& projectID);
  // Blocking; throws the write's error.
  static void recordLastPushFromHere(const QString& bundlePath, const QUuid& projectID, const QDateTime& at);
  // Keeps the digests the manifest computed in metadata.json; gives up silently when the bundle is busy.
  static void storeShaCache(const QMap<QString, ShaCacheEntry>& cache, const QString& bundlePath,
                            const Project& project);

  static constexpr std::chrono::milliseconds kQuietInterval{3000};
  static constexpr std::chrono::milliseconds kMaxInterval{30000};

  // An engine with no project and no network calls, for the readers that only show states.
  explicit ProjectSyncEngine(QObject* parent = nullptr);
  ProjectSyncEngine(QUuid projectID, QString bundlePath, Exchanges exchanges, bool establishesInitialLinkage,
                    Environment environment, QObject* parent = nullptr);
  ~ProjectSyncEngine() override;

  SyncState state() const { return m_state; }
  void setState(SyncState state);
  std::optional<QDateTime> nextRetryAt() const { return m_nextRetryAt; }
  // The back end turned a push down since the last one that landed (pushRefused).
  bool isRefusedSinceLastPush() const { return m_refusedSinceLastPush; }
  int backoffAttempt() const { return m_backoffAttempt; }
  int headConflictRecoveries() const { return m_headConflictRecoveries; }
  bool isDirty() const { return m_isDirty; }
  // Whether a push would carry anything: dirty with a snapshot whose content differs from the last one pushed (or
  // adopted from the cloud). A snapshot handed over again unchanged, as a read-only computer's saves do, is none.
  bool holdsUnpushedChanges() const;
  bool isShutDown() const { return m_isShutDown; }
  qint64 editGeneration() const { return m_editGeneration; }
  bool establishesInitialLinkage() const { return m_establishesInitialLinkage; }
  const std::optional<Project>& latestProject() const { return m_latestProject; }
  const std::optional<Project>& lastPushedSnapshot() const { return m_lastPushedSnapshot; }
  std::optional<QUuid> lastPushedHead() const { return m_lastPushedHead; }
  // When this computer's work last reached the cloud: this engine's last push, else what the bundle recorded of an
  // earlier one (noteEarlierPushFromHere); none when it never did.
  std::optional<QDateTime> lastPushedAt() const { return m_lastPushedAt; }
  // A push from this computer that reached the cloud before this engine started, as the bundle recorded it; a push
  // of this engine since wins.
  void noteEarlierPushFromHere(const QDateTime& at);
  // When the thumbnail this engine last sent was modified; none until one was sent, so a new engine sends it again.
  std::optional<double> lastPushedThumbnailMtime() const { return m_lastPushedThumbnailMtime; }
  bool isRunning() const { return m_runCancel.has_value(); }
  QUuid projectID() const { return m_projectID; }
  const QString& bundlePath() const { return m_bundlePath; }
  // The bundle's folder was moved: later steps read and write it at `path` (a step under way finishes where it was).
  void setBundlePath(QString path);

  // Bytes of the current push that are done, of the files in flight, and in all.
  std::int64_t uploadedBytes() const { return m_uploadedBytes; }
  std::int64_t inFlightUploadBytes() const { return m_inFlightUploadBytes; }
  std::int64_t totalUploadBytes() const { return m_totalUploadBytes; }
  const QHash<QString, std::int64_t>& inFlightAssetBytes() const { return m_inFlightAssetBytes; }
  void setUploadProgress(std::int64_t uploaded, std::int64_t inFlight, std::int64_t total);
  // None while nothing is to be uploaded; bytes in flight count as done.
  std::optional<double> uploadFraction() const;

  // Told the new head after each finalised push.
  std::function<void(QUuid head)> onDidPush;
  // Saves a diverged bundle as a conflicted copy and brings the bundle to the server's head; may throw.
  std::function<QCoro::Task<ProjectFork>(QString bundlePath)> forkOnDivergence;
  std::function<void(const ProjectFork& fork)> onDidFork;

  // Where a push starts when the bundle's last push already covers the opened content.
  void setBaseline(const Project& project, std::optional<QUuid> head);

  void projectDidChange(const Project& project);
  // While held, changes are recorded and nothing is pushed: this computer does not hold the project's edit lease, so
  // the back end would refuse the push. A push already running goes on. Letting go starts a push of what is pending.
  void setPushesHeld(bool held);
  bool arePushesHeld() const { return m_pushesHeld; }
  // This computer's diverged work was saved as a separate copy outside a push (the editor's read-only pull found it)
  // and the bundle brought to the server's head: the engine starts again from the bundle, with nothing pending, and
  // tells `onDidFork`, as after a refused push that forked.
  QCoro::Task<void> recordForkMadeElsewhere(ProjectFork fork);
  // Pushes what is pending now; `done` runs when the run has ended (at once when none runs).
  void flush(std::function<void()> done = {});
  void shutDown();
  void pause();
  // The user's sync-now or resume, and the editor's reaction to getting the edit lease back.
  void resume();
  void connectivityRestored();

  // The wait before the next push after the given number of consecutive failures: 2 s at first, doubling,
  // 300 s at most, spread by a random factor of 0.75 to 1.25 and kept within 2 and 300 s.
  static std::chrono::duration<double> backoffDelay(int attempt);
  // Equal apart from the modification time and the revision the content was based on.
  static bool hasSameContent(const Project& a, const Project& b);
  // The back end's code for each kind of failure; "TRANSPORT" for everything without one.
  static QString serverCode(const ProjectsAPIError& error);
  // The back end's code when it refused a request outright (HTTP 403 with its error body); none for anything else,
  // a storage link's 403 included (an expired upload link is mended by the next push's fresh one).
  static std::optional<QString> refusalCode(const std::exception_ptr& error);
  // The device's sign-in is gone: session ended, nobody signed in or expired, also when wrapped.
  static bool isSessionInvalid(const std::exception_ptr& error);

 Q_SIGNALS:
  void stateChanged();
  void uploadProgressChanged();
  void nextRetryAtChanged();
  void backoffAttemptChanged();
  void headConflictRecoveriesChanged();
  void dirtyChanged();
  void shutDownChanged();
  void editGenerationChanged();
  void latestProjectChanged();
  void lastPushedChanged();
  void runningChanged();
  void establishesInitialLinkageChanged();
  // The back end turned a push down (HTTP 403), the first time since the last push that landed; the push goes again
  // with back-off.
  void pushRefused(const SyncFailure& refusal);

 private:
  enum class OutcomeKind { idle, retryNow, pausedUntilResume, retryAfterBackoff };
  struct PushRunOutcome {
    OutcomeKind kind = OutcomeKind::idle;
    std::chrono::duration<double> delay{};
  };

  void armQuietTimer();
  void armMaxTimer();
  void timerFired();
  void cancelDebounceTimers();
  void startRunIfNeeded(bool ignoringPause);
  QCoro::Task<> runLoop();
  QCoro::Task<PushRunOutcome> performSyncPass();
  QCoro::Task<> pushRestartingOnStaleManifest(Project project);
  QCoro::Task<> attemptPush(Project project);
  // Up to four uploads at once, the next starting as soon as one finishes.
  QCoro::Task<> uploadMissingAssets(const PreparePushResponse& prepared, const QList<ManifestEntry>& manifest,
                                    const QMap<QString, ShaCacheEntry>& cache, CancellationToken cancel);
  struct UploadGroup;
  QCoro::Task<> uploadOneAsset(std::shared_ptr<UploadGroup> group, QString sha, std::optional<ManifestEntry> entry,
                               std::optional<ShaCacheEntry> seen, QUrl uploadURL, QDateTime expiresAt);
  // `settlesUnanswered`: the linkage names a head this engine knows landed, so no earlier unanswered finalise can
  // be the head any more and the bundle's record of them is dropped.
  // `pushedAt`: the push reached the cloud then, which the bundle records too.
  QCoro::Task<bool> persistRevision(Project project, CloudLinkage linkage, bool settlesUnanswered = false,
                                    std::optional<QDateTime> pushedAt = std::nullopt);
  // Best effort: a failed send is logged and tried again after the next push.
  QCoro::Task<> pushThumbnailIfChanged();
  QCoro::Task<PushRunOutcome> headConflict(std::optional<QUuid> currentHead, Project pushed);
  // What the server's head turned out to be after a conflict.
  enum class HeadOrigin {
    // Another computer's revision, or a head that could not be read.
    elsewhere,
    // Holds exactly what this push sent: its own finalise landed and only the answer was lost.
    thisPush,
    // A revision this computer finalised earlier without hearing back, carrying older content than this push.
    earlierOwnPush,
  };
  QCoro::Task<std::optional<QUuid>> reReadHead(Project pushed, HeadOrigin* origin);
  // Builds on this computer's own earlier revision `head`: it becomes the parent and the bundle records it.
  QCoro::Task<PushRunOutcome> adoptOwnEarlierHead(QUuid head, Project pushed);
  QCoro::Task<PushRunOutcome> handleDivergence(std::optional<QUuid> serverHead);
  PushRunOutcome giveUp(std::optional<QUuid> serverHead);
  // After a fork: the bundle, now at the server's head, becomes the baseline and the state says where the copy went.
  QCoro::Task<void> settleAfterFork(ProjectFork fork);
  // A push of this engine reached the cloud at `head`.
  void notePushed(QUuid head);
  // The head a push of `project` builds on: the last one this engine pushed or adopted, else the bundle's base.
  std::optional<QUuid> parentFor(const Project& project) const;
  // What the bundle records once `head` covers the project's content.
  CloudLinkage linkageFor(std::optional<QUuid> head, const Project& project) const;
  void recordUploadProgress(const QString& sha, std::int64_t sent, std::chrono::steady_clock::time_point at);
  std::int64_t sumInFlight() const;
  void recomputeInFlight();
  PushRunOutcome outcomeFor(const std::exception_ptr& error);
  PushRunOutcome scheduleBackoff();
  // A wait of the scheduler that ends early when `cancel` is cancelled; never throws.
  QCoro::Task<> sleep(std::chrono::milliseconds duration, CancellationToken cancel);

  void setNextRetryAt(std::optional<QDateTime> at);
  void setBackoffAttempt(int attempt);
  void setHeadConflictRecoveries(int count);
  void setDirty(bool dirty);
  void setRunning(std::optional<CancellationToken> run);
  void resetUploadProgress();
  NetworkConnectivityStatus connectivity() const;
  QDateTime wallNow() const;

  QUuid m_projectID;
  QString m_bundlePath;
  Exchanges m_exchanges;
  Environment m_environment;
  std::unique_ptr<SaveScheduler> m_ownScheduler;
  SaveScheduler* m_scheduler = nullptr;
  bool m_establishesInitialLinkage = false;

  SyncState m_state = SyncState::idle;
  std::optional<QDateTime> m_nextRetryAt;
  int m_backoffAttempt = 0;
  // A push was refused since the last one that landed: a further refusal is not said again.
  bool m_refusedSinceLastPush = false;
  int m_headConflictRecoveries = 0;
  std::int64_t m_uploadedBytes = 0;
  std::int64_t m_inFlightUploadBytes = 0;
  std::int64_t m_totalUploadBytes = 0;
  QHash<QString, std::int64_t> m_inFlightAssetBytes;
  std::optional<std::chrono::steady_clock::time_point> m_lastProgressUpdate;
  std::optional<Project> m_latestProject;
  bool m_isDirty = false;
  bool m_isShutDown = false;
  qint64 m_editGeneration = 0;
  std::optional<Project> m_lastPushedSnapshot;
  std::optional<QUuid> m_lastPushedHead;
  std::optional<double> m_lastPushedThumbnailMtime;
  // A head conflict found the project without any head: the next push is its first revision, whatever base the
  // bundle names (that base is gone from the server, so naming it again would only conflict again).
  bool m_adoptedMissingHead = false;
  // The finalises of this engine still without an answer, with the snapshot each carried; the newest last.
  QList<std::pair<QUuid, Project>> m_unansweredPushes;
  bool m_isCancelRequested = false;
  bool m_pendingResume = false;
  bool m_pushesHeld = false;
  std::optional<QDateTime> m_lastPushedAt;

  // The two debounce timers, by scheduler id.
  std::optional<std::uint64_t> m_quietTimer;
  std::optional<std::uint64_t> m_maxTimer;
  // Set while a run, a back-off wait or a pass is in progress; cancelling one ends that piece early.
  std::optional<CancellationToken> m_runCancel;
  std::optional<CancellationToken> m_backoffCancel;
  std::optional<CancellationToken> m_attemptCancel;
  // Told when the current run ends (flush).
  std::vector<std::function<void()>> m_runWaiters;
  // Lets a timer or a resumed wait see that the engine is gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vorn
