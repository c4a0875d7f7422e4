#pragma once

#include "backend/APIClient.h"
#include "generation/catalog/ModelCapabilities.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "generation/records/GenerationFileRecords.h"
#include "generation/records/GenerationJobRecords.h"
#include "generation/service/GenerationHost.h"
#include "model/GenerationRequest.h"
#include "platform/CancellationToken.h"
#include "platform/ContinuousClock.h"
#include "platform/network/LineStream.h"
#include "platform/network/URLRequest.h"
#include "platform/network/URLSession.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The generation client of one open editor: it turns a card's GenerationRequest into a back-end job (uploading the
// request's input media, posting the job under an idempotency key), follows the job's event stream until it ends,
// cancels and resumes generations, and answers the questions the generation panels ask before a job exists
// (default model, model choices, voices, the estimate and its memo). Failures never reach the caller: they end up
// on the card as a failed phase with a user-facing message and the back end's code.
//
// The editor creates one per open project, hands it a weak link to itself (GenerationHost) and sets the catalog,
// the credit refresh and the three providers; each may be absent. Every card operation does nothing once the editor
// is gone. Each card has at most one running task (its "poller"): the submission that goes on to follow the job, or
// the follow of a resumed job; a new one cancels the card's earlier one first.
//
// Main thread. The tasks hold the service weakly; destroying the service cancels them.
class GenerationService : public QObject {
  Q_OBJECT

 public:
  // Opens an event-stream request; the answer's head and its body as lines.
  using LineSource = std::function<QCoro::Task<OpenedLineStream>(URLRequest request, CancellationToken cancel)>;
  using Clock = std::function<ContinuousClock::time_point()>;
  // The free bytes of the volume holding a path, for important use; none when they cannot be read.
  using CapacityReader = std::function<std::optional<qint64>(const QString& path)>;
  // What the application's services are made of; tests replace them.
  struct Dependencies {
    // The signed-in account's client; throws VornError::notAuthenticated with nobody signed in.
    std::function<APIClient()> authorizedClient;
    LineSource lineSource;
    // The pauses of the event stream, on the monotonic clock.
    APIClient::RetrySleeper sleep = &APIClient::retrySleep;
    Clock clock = &ContinuousClock::now;
    // The back-off's jitter factor, uniform on [0.75, 1.25].
    std::function<double()> jitter;
    CapacityReader availableCapacity;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Off-main-thread file reads; the upload awaits them.
    std::function<QByteArray(const QString& path)> readFile;
    // The session that fetches signed output addresses (no authorisation goes with them).
    std::function<URLSession()> downloadSession;

    // The application's: the shared session coordinator, the URL session's lines, a timer, the system clock,
    // QStorageInfo and QFile.
    static Dependencies live();
  };
  using CreditRefresh = std::function<QCoro::Task<void>()>;

  static constexpr qint64 kLowDiskSpaceBytes = qint64(1) << 31;
  // What an output read into memory may hold: an image (a large PNG is tens of megabytes) and a text output.
  static constexpr qint64 kMaxImageOutputBytes = qint64(256) * 1024 * 1024;
  static constexpr qint64 kMaxTextOutputBytes = qint64(16) * 1024 * 1024;
  static constexpr std::chrono::seconds kEventStreamIdle{45};
  static constexpr qint64 kUnhealthyFailureCount = 3;
  static constexpr char kLowDiskSpaceWarning[] = "Less than 2 GB free on this volume — generation may fail to save.";
  static constexpr char kDeduplicatedMessage[] = "Submission was deduplicated. Retry to start a new job.";
  static constexpr char kCancelledMessage[] = "Generation cancelled";

  explicit GenerationService(QObject* parent = nullptr);
  explicit GenerationService(Dependencies dependencies, QObject* parent = nullptr);
  ~GenerationService() override;

  // --- Links, set by the editor ---------------------------------------------------------------------------------
  std::shared_ptr<GenerationHost> host() const { return m_host.lock(); }
  void setHost(std::weak_ptr<GenerationHost> host);
  ModelCatalogService* modelCatalog() const { return m_modelCatalog; }
  void setModelCatalog(ModelCatalogService* catalog);
  // Refreshes the account's credit balance; absent until the credit balance service exists.
  // The client the service asks with; what else asks on behalf of the same editor (a Text Studio rewrite) uses it.
  const std::function<APIClient()>& authorizedClient() const { return m_dependencies.authorizedClient; }
  const CreditRefresh& creditBalance() const { return m_creditBalance; }
  void setCreditBalance(CreditRefresh refresh);
  const std::function<std::optional<qint64>()>& concurrentJobLimitProvider() const { return m_concurrentJobLimit; }
  void setConcurrentJobLimitProvider(std::function<std::optional<qint64>()> provider);
  const std::function<bool()>& aiPlanAccessProvider() const { return m_aiPlanAccess; }
  void setAIPlanAccessProvider(std::function<bool()> provider);
  // An absent provider counts as reachable.
  const std::function<bool()>& isNetworkAvailableProvider() const { return m_isNetworkAvailable; }
  void setNetworkAvailableProvider(std::function<bool()> provider);

  // --- Observed state -----------------------------------------------------------------------------------------
  const std::optional<VoicesResponse>& availableVoices() const { return m_availableVoices; }
  // The cards that have a running task, and that task's token.
  const QHash<QUuid, CancellationToken>& pollers() const { return m_pollers; }
  // Cards whose phase is generating; 0 without an editor.
  qint64 activeGenerationCount() const;

  // --- Submission -----------------------------------------------------------------------------------------------
  // Marks the card generating and starts its task: upload, post under `idempotencyKey` (the card id's upper-case
  // text when none), then follow the job. Nothing happens offline; without a signed-in client the card is failed.
  void submit(const GenerationRequest& request, const QUuid& cardID,
              const std::optional<QString>& idempotencyKey = std::nullopt);
  // The failed phase with `message` (or the generation fallback when it is blank or technical), `code` and the raw
  // text as detail; a model-unavailable code refreshes the catalog.
  // `backendReason` is the back end's own explanation, kept on the card for agents when the shown text differs.
  void markFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                  const std::optional<QString>& backendReason = std::nullopt);
  void cancelPoller(const QUuid& cardID);
  // The key of a submission: the given one, else the card id as upper-case hyphenated text.
  static QString submissionKey(const QUuid& cardID, const std::optional<QString>& idempotencyKey);
  // The input assets of a request, as they are uploaded: frames then references for video, none for audio, the
  // references otherwise; duplicates stay.
  static QList<QUuid> uploadedInputAssetIDs(const GenerationRequest& request);
  // Uploads the request's inputs and returns asset id to back-end file id.
  QCoro::Task<QHash<QUuid, QString>> uploadInputs(GenerationRequest request, APIClient client);

  // --- Job events -----------------------------------------------------------------------------------------------
  // Follows a job's event stream until an event ends it or the calling task's token is cancelled.
  QCoro::Task<void> listen(QString jobID, QUuid cardID, APIClient client, std::optional<GenerationRequest> request,
                           CancellationToken cancel);
  // Applies one event to the card; true when it ends the job ("succeeded", "failed" or "cancelled"). Every ending
  // starts a credit refresh that is not awaited.
  QCoro::Task<bool> applyJobEvent(GenerationJobEvent event, QString jobID, QUuid cardID,
                                  std::optional<GenerationRequest> request, APIClient client);
  // Imports a succeeded job's outputs by the request's kind and completes (or fails) the card; nothing without an
  // editor.
  QCoro::Task<void> handleJobSuccess(JobStatusResponse job, QUuid cardID, std::optional<GenerationRequest> request,
                                     APIClient client);
  // Raises a generating card's progress for a non-terminal status: queued 0.05, running 0.2, awaiting_provider 0.45.
  void applyStatusProgress(const QUuid& cardID, const QString& status, std::optional<qint64> estimateCredits);
  // An internet date-time with or without fractional seconds; none for absent, blank or unreadable text.
  static std::optional<QDateTime> parseJobTimestamp(const std::optional<QString>& text);
  // The pause before reconnecting: Retry-After when it was given and positive, else 2 s after no failure and
  // 2 × failures + 1 s (at most 30) after some, times the jitter (at least 0.05 s); a Retry-After that was given but
  // not positive takes the base unjittered.
  static double reconnectDelay(qint64 failures, std::optional<qint64> retryAfterSeconds, bool rateLimited,
                               double jitter);

  // --- Outputs ------------------------------------------------------------------------------------------------
  // What an image import gives: the template card carrying the image's display facts, and its asset.
  struct ImportedImage {
    CanvasCard templateCard;
    Asset asset;
  };
  // The signed address of an output file; none when the lookup fails or its answer is not a URL.
  static QCoro::Task<std::optional<QUrl>> signedDownloadURL(QString fileID, APIClient client);
  // Runs `attempt` up to `attempts` times, one straight after the other, until one gives a result; every failed
  // attempt is logged with `label`.
  template <typename T>
  static QCoro::Task<std::optional<T>> withDownloadAttempts(QString label, int attempts,
                                                            std::function<QCoro::Task<std::optional<T>>()> attempt) {
    for (int n = 1; n <= attempts; ++n) {
      QCoro::Task<std::optional<T>> trying = attempt();
      std::optional<T> result = co_await trying;
      if (result) co_return result;
      logFailedDownloadAttempt(n, attempts, label);
    }
    co_return std::nullopt;
  }
  // One attempt at an image output: a fresh signed URL, then the import.
  QCoro::Task<std::optional<ImportedImage>> downloadImageOutput(JobOutput output, APIClient client,
                                                                std::optional<QString> projectPath,
                                                                WorldPoint position);
  // Fetches an image into memory and stores it as "<ASSET-ID>.<ext>" in the project's assets folder (or the
  // temporary folder's "vorn-assets" without a project); none on any failure, and nothing is written for bytes that
  // do not decode. Only http and https addresses are fetched.
  QCoro::Task<std::optional<ImportedImage>> importImageOutput(QUrl url, QString mime,
                                                              std::optional<QString> projectPath,
                                                              WorldPoint position);
  // A video, voice or music output: a fresh signed URL, then importMediaOutput with the asset type.
  QCoro::Task<std::optional<Asset>> importVideoOutput(JobOutput output, APIClient client,
                                                      std::optional<QString> projectPath);
  QCoro::Task<std::optional<Asset>> importAudioOutput(JobOutput output, APIClient client,
                                                      std::optional<QString> projectPath);
  QCoro::Task<std::optional<Asset>> importMusicOutput(JobOutput output, APIClient client,
                                                      std::optional<QString> projectPath);
  // Streams a media output to a temporary file, moves it into the assets folder and probes it; the body never
  // sits in memory, and is held to the size the output announced (else to the session's download cap). Only http
  // and https addresses are fetched.
  QCoro::Task<std::optional<Asset>> importMediaOutput(QString urlString, QString mime,
                                                      std::optional<QString> projectPath, Asset::AssetType type,
                                                      std::optional<qint64> announcedBytes = std::nullopt);
  // The body at a signed http or https address when the answer is a success and the body valid UTF-8; none
  // otherwise.
  static QCoro::Task<std::optional<QString>> fetchUTF8Text(QUrl url, URLSession session);
  // A text output, which must be UTF-8; none on any failure.
  QCoro::Task<std::optional<QString>> fetchTextOutput(JobOutput output, APIClient client, JobStatusResponse job);
  // The pixel size an image's header states (without decoding the pixels); none unless both sides are positive.
  static std::optional<QSizeF> imagePixelSize(const QByteArray& bytes);
  // Where generated files go: the project's "assets" folder, else "vorn-assets" in the temporary folder.
  static QString outputFolder(const std::optional<QString>& projectPath);
  // An address as logged: without its query (a signed URL's signature) or user information.
  static QString loggableURL(const QUrl& url);

  // --- Cancel and resume --------------------------------------------------------------------------------------
  void cancel(const QUuid& cardID);
  // Follows the jobs of generating cards that have one and resubmits, under a new key, those that only have a
  // pending request.
  void resumeGenerations(const QList<CanvasCard>& cards);
  void resumeJob(const QUuid& cardID, const QString& jobID);

  // --- Models, voices and estimates -----------------------------------------------------------------------------
  static BackendModelKind backendModelKind(GenerationRequest::Kind kind);
  static QString kindName(GenerationRequest::Kind kind);
  std::optional<QString> defaultModelID(GenerationRequest::Kind kind) const;
  QList<ModelOption> modelOptions(GenerationRequest::Kind kind) const;
  std::optional<ModelCapabilities> modelCapabilities(const QString& modelID) const;
  // The memoised estimate body and fingerprint; throws what the fingerprint throws, leaving the memo as it was.
  GenerationEstimateSnapshot estimateSnapshot(
      const GenerationRequest& request,
      const QHash<QUuid, GenerationJobEstimateBody::FileMetadata>& fileMetadataByAssetID);
  // Whether the last estimateSnapshot() came from the memo (for tests and diagnostics).
  bool lastEstimateWasMemoised() const { return m_lastEstimateWasMemoised; }
  static QList<VoiceOption> builtInVoices();
  // Replaces the voices the panels offer; sends availableVoicesChanged when they differ.
  void setAvailableVoices(const std::optional<VoicesResponse>& voices);
  // Sets the built-in voices, then loads the catalog once if it never loaded.
  QCoro::Task<void> prepareForEditor();
  // POSTs the body to "/v1/jobs/estimate"; throws VornError (notAuthenticated without a session, before sending).
  // Cancelling `cancel` ends the exchange and its retry pauses at once (OperationCancelled), so a quote nobody waits
  // for any more holds no request open.
  QCoro::Task<JobEstimateResponse> fetchEstimate(GenerationJobEstimateBody body,
                                                 CancellationToken cancel = CancellationToken());
  static QCoro::Task<void> refreshCredits(CreditRefresh refresh);
  // True when the volume of `path` (else the home folder's) has less than 2 GiB free; unreadable is not low.
  bool isLowOnDiskSpace(const std::optional<QString>& path) const;
  static void recordGenerationCompleted(const JobStatusResponse& job, const std::optional<GenerationRequest>& request);
  static void recordOutputImportFailed(const JobStatusResponse& job, const std::optional<GenerationRequest>& request,
                                       const QString& mime);

 Q_SIGNALS:
  void hostChanged();
  void modelCatalogChanged();
  void creditBalanceChanged();
  void concurrentJobLimitProviderChanged();
  void aiPlanAccessProviderChanged();
  void isNetworkAvailableProviderChanged();
  void availableVoicesChanged();
  void pollersChanged();

 private:
  struct EstimateMemo {
    GenerationRequest request;
    QHash<QUuid, GenerationJobEstimateBody::FileMetadata> fileMetadata;
    std::optional<ModelDescriptor> descriptor;
    GenerationEstimateSnapshot snapshot;
  };
  // What one follow keeps across its connections.
  struct FollowState {
    QString jobID;
    QUuid cardID;
    APIClient client;
    std::optional<GenerationRequest> request;
    std::optional<qint64> lastEventID;
  };

  static QCoro::Task<void> runSubmission(QPointer<GenerationService> self, GenerationRequest request, QUuid cardID,
                                         QString idempotencyKey, APIClient client, CancellationToken cancel);
  static QCoro::Task<JobCreatedResponse> postJob(QPointer<GenerationService> self, GenerationRequest request,
                                                 QString idempotencyKey, APIClient client);
  static QCoro::Task<void> handleSubmissionFailure(QPointer<GenerationService> self, std::exception_ptr error,
                                                   GenerationRequest request, QUuid cardID, APIClient client,
                                                   CancellationToken cancel);
  static QCoro::Task<void> followJob(QPointer<GenerationService> self, QString jobID, QUuid cardID, APIClient client,
                                     std::optional<GenerationRequest> request, CancellationToken cancel);
  static QCoro::Task<bool> readEventStream(QPointer<GenerationService> self, std::shared_ptr<FollowState> follow,
                                           CancellationToken cancel);
  static QCoro::Task<void> sendCancel(QPointer<GenerationService> self, QString jobID, QUuid cardID,
                                      APIClient client);
  static void logFailedDownloadAttempt(int attempt, int attempts, const QString& label);
  // A fresh signed URL for the output, then importMediaOutput as `type`.
  QCoro::Task<std::optional<Asset>> importSignedMedia(JobOutput output, APIClient client,
                                                      std::optional<QString> projectPath, Asset::AssetType type);
  void startPoller(const QUuid& cardID, CancellationToken token);
  // Removes the card's poller when it is still `token` (a newer task keeps its own).
  void removePoller(const QUuid& cardID, const CancellationToken& token);
  std::optional<ModelDescriptor> descriptorFor(const QString& modelID) const;
  void showLowDiskSpaceWarning(GenerationHost& host);

  Dependencies m_dependencies;
  std::weak_ptr<GenerationHost> m_host;
  QPointer<ModelCatalogService> m_modelCatalog;
  CreditRefresh m_creditBalance;
  std::function<std::optional<qint64>()> m_concurrentJobLimit;
  std::function<bool()> m_aiPlanAccess;
  std::function<bool()> m_isNetworkAvailable;
  std::optional<VoicesResponse> m_availableVoices;
  QHash<QUuid, CancellationToken> m_pollers;
  std::optional<EstimateMemo> m_estimateMemo;
  bool m_lastEstimateWasMemoised = false;
};

}  // namespace vorn
