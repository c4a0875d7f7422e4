/*
 * Turns generation requests on canvas cards into backend jobs, and stops, resumes or fails them
 * when asked. A submission marks the card as generating, registers a cancellation token for it,
 * then uploads inputs, posts the job and hands over to followJob. The tokens in m_pollers are the
 * shared state: a card has at most one current token, and a task compares its own with the map to
 * learn whether it was superseded. Card changes go through a weakly held host, and coroutines hold
 * the service through a QPointer that must be tested again after a suspension. The rest answers
 * model, voice, estimate and disk space queries.
 */
#include "generation/service/GenerationService.h"

#include "backend/EntitlementsEventStream.h"
#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "generation/GenerationDraftModelSync.h"
#include "generation/records/DynamicParamsBuilder.h"
#include "generation/records/GenerationRequestOperations.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/RegularFile.h"
#include "platform/UserFacingMessage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>

#include <qcoro/qcorotimer.h>

#include <filesystem>
#include <system_error>

namespace vorn {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// The code trimmed, with hyphens and blanks as underscores, in upper case; empty when nothing is left.
QString normalizedFailureCode(const QString& code) {
  QString normalized = code.trimmed();
  normalized.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
  return normalized.toUpper();
}

// Rethrows the stored exception to learn its type, so error must not be null. Anything other than
// a VornError counts as no match.
bool isKind(const std::exception_ptr& error, VornError::Kind kind) {
  try {
    std::rethrow_exception(error);
  } catch (const VornError& failure) {
    return failure.kind() == kind;
  } catch (...) {
  }
  return false;
}

// Lets the caller store the task before its body runs, as a separately scheduled task would.
QCoro::Task<void> nextTurn() {
  QCoro::Task<> yield = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await yield;
}

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  // The type check comes before open() because opening something like a named pipe can block until
  // another process writes to it. Both failures are thrown as filesystem_error, so callers have
  // one exception type to handle for them.
  if (fileAtPath(path) == FileAtPath::notRegular) {
    throw std::filesystem::filesystem_error("it is not a regular file", path.toStdString(),
                                            std::make_error_code(std::errc::invalid_argument));
  }
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::filesystem::filesystem_error(file.errorString().toStdString(), path.toStdString(),
                                            std::make_error_code(std::errc::io_error));
  }
  return file.readAll();
}

}  // namespace

GenerationService::Dependencies GenerationService::Dependencies::live() {
  Dependencies dependencies;
  dependencies.authorizedClient = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  dependencies.lineSource = &EntitlementsEventStream::defaultLineSource;
  // generateDouble() yields 0 up to but not including 1, so the factor lies from 0.75 up to 1.25
  // and averages 1. A draw of 0.5, for example, gives exactly 1.0.
  dependencies.jitter = [] { return 0.75 + QRandomGenerator::global()->generateDouble() * 0.5; };
  // An empty result means the capacity is unknown, which isLowOnDiskSpace treats as not low, so an
  // unreadable volume raises no warning.
  dependencies.availableCapacity = [](const QString& path) -> std::optional<qint64> {
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0) return std::nullopt;
    return storage.bytesAvailable();
  };
  dependencies.readFile = &readWholeFile;
  dependencies.downloadSession = [] { return URLSession::shared(); };
  return dependencies;
}

GenerationService::GenerationService(QObject* parent) : GenerationService(Dependencies::live(), parent) {}

GenerationService::GenerationService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)) {
  assertMainThread();
}

// The tasks hold the service weakly, so none can outlive it usefully: they are stopped here rather than left to
// wait on a network read that may never end. Their card writes were skipped from now on in any case.
GenerationService::~GenerationService() {
  // The map is emptied before any token is cancelled, so code that runs as a result of cancel()
  // finds no entries and cannot alter the hash while it is being walked.
  const QHash<QUuid, CancellationToken> running = std::exchange(m_pollers, {});
  for (const CancellationToken& token : running) token.cancel();
}

void GenerationService::setHost(std::weak_ptr<GenerationHost> host) {
  assertMainThread();
  m_host = std::move(host);
  Q_EMIT hostChanged();
}

void GenerationService::setModelCatalog(ModelCatalogService* catalog) {
  assertMainThread();
  // Setting the same catalog again emits nothing. The setters below take std::function values,
  // which cannot be compared with each other, so they emit on every call.
  if (m_modelCatalog == catalog) return;
  m_modelCatalog = catalog;
  Q_EMIT modelCatalogChanged();
}

void GenerationService::setCreditBalance(CreditRefresh refresh) {
  assertMainThread();
  m_creditBalance = std::move(refresh);
  Q_EMIT creditBalanceChanged();
}

void GenerationService::setConcurrentJobLimitProvider(std::function<std::optional<qint64>()> provider) {
  assertMainThread();
  m_concurrentJobLimit = std::move(provider);
  Q_EMIT concurrentJobLimitProviderChanged();
}

void GenerationService::setAIPlanAccessProvider(std::function<bool()> provider) {
  assertMainThread();
  m_aiPlanAccess = std::move(provider);
  Q_EMIT aiPlanAccessProviderChanged();
}

void GenerationService::setNetworkAvailableProvider(std::function<bool()> provider) {
  assertMainThread();
  m_isNetworkAvailable = std::move(provider);
  Q_EMIT isNetworkAvailableProviderChanged();
}

// Counts cards by their phase, not by entries in m_pollers, so a card placed as generating is
// counted even while no task runs for it. Without a host the count is 0.
qint64 GenerationService::activeGenerationCount() const {
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  if (!host) return 0;
  qint64 count = 0;
  // Read as given: a loop over the list itself would copy every card the canvas shares with it.
  const QList<CanvasCard> cards = host->cards();
  for (const CanvasCard& card : cards) {
    const auto& phase = card.metadata.generationPhase;
    if (phase && phase->kind == Phase::Kind::generating) ++count;
  }
  return count;
}

QString GenerationService::kindName(GenerationRequest::Kind kind) {
  return JsonEnumTraits<GenerationRequest::Kind>::toText(kind);
}

// Falling back to the card ID gives repeated submissions of one card the same key, which lets the
// backend recognise a duplicate. A caller that wants a separate job has to pass its own key, as
// resumeGenerations does.
QString GenerationService::submissionKey(const QUuid& cardID, const std::optional<QString>& idempotencyKey) {
  if (idempotencyKey) return *idempotencyKey;
  return cardID.toString(QUuid::WithoutBraces).toUpper();
}

// --- Submission -----------------------------------------------------------------------------------------------

void GenerationService::submit(const GenerationRequest& request, const QUuid& cardID,
                               const std::optional<QString>& idempotencyKey) {
  assertMainThread();
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  if (!host) return;
  const QString cardText = cardID.toString(QUuid::WithoutBraces).toUpper();
  // An unset provider counts as online. When offline, the card is left exactly as the caller
  // placed it and no poller is started.
  if (m_isNetworkAvailable && !m_isNetworkAvailable()) {
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation waiting for connectivity — cardId: %1").arg(cardText);
    return;
  }
  std::optional<APIClient> client;
  try {
    client = m_dependencies.authorizedClient();
  } catch (...) {
    // The editor has already placed the card as generating; dropping the submission would leave it spinning and
    // counting against the concurrency limit. The pending request stays so that Retry can send it again.
    host->updateCard(cardID, [&request](CanvasCard card) {
      card.metadata.pendingRequest = request;
      return card;
    });
    markFailed(cardID, userFacingMessage(std::make_exception_ptr(VornError::notAuthenticated()),
                                         ErrorMessageContext::generation),
               std::nullopt);
    return;
  }
  if (request.kind == GenerationRequest::Kind::video || request.kind == GenerationRequest::Kind::audio ||
      request.kind == GenerationRequest::Kind::music) {
    // The warning is advisory: the submission goes on whether or not space is low. It is limited
    // to the video, audio and music kinds.
    if (isLowOnDiskSpace(host->projectPath())) showLowDiskSpaceWarning(*host);
  }
  const QString key = submissionKey(cardID, idempotencyKey);
  VornObservability::record(observability::GenerationStarted{cardID, kindName(request.kind), nonEmpty(request.model)});
  const QDateTime now = m_dependencies.now();
  // The old job ID is cleared because cancel() and the replay handling act on whatever ID the card
  // holds and would otherwise address the previous job. The submission time is kept if already
  // set, so a retry still shows when the card was first submitted.
  host->updateCard(cardID, [&request, &now](CanvasCard card) {
    card.metadata.pendingRequest = request;
    card.metadata.generationPhase = Phase::generating(0);
    card.metadata.jobID = std::nullopt;
    if (!card.metadata.generationSubmittedAt) card.metadata.generationSubmittedAt = now;
    return card;
  });
  // The previous task has to be cancelled before the new token is registered: inserting under the
  // same card ID replaces the old token without cancelling it, and the old task would run on with
  // nothing left to stop it.
  cancelPoller(cardID);
  const CancellationToken token;
  // The client and the map share one token, so cancelPoller also reaches requests made through
  // this client. The token must be set before the client is copied into the task.
  client->cancellation = token;
  startPoller(cardID, token);
  runSubmission(QPointer<GenerationService>(this), request, cardID, key, *client, token);
}

void GenerationService::showLowDiskSpaceWarning(GenerationHost& host) {
  host.showToast(QString::fromUtf8(kLowDiskSpaceWarning), GenerationHost::ToastKind::warning);
}

void GenerationService::startPoller(const QUuid& cardID, CancellationToken token) {
  m_pollers.insert(cardID, std::move(token));
  Q_EMIT pollersChanged();
}

void GenerationService::cancelPoller(const QUuid& cardID) {
  assertMainThread();
  const auto found = m_pollers.find(cardID);
  if (found == m_pollers.end()) return;
  // The token is copied out and its entry erased before cancel(), so a task that reacts to the
  // cancellation no longer finds itself registered. runSubmission relies on this to tell a plain
  // cancel from a replacement.
  const CancellationToken token = found.value();
  m_pollers.erase(found);
  token.cancel();
  Q_EMIT pollersChanged();
}

void GenerationService::removePoller(const QUuid& cardID, const CancellationToken& token) {
  const auto found = m_pollers.find(cardID);
  // The token comparison protects a successor. If task A ends after the card was resubmitted with
  // token B, the entry holds B, does not match A, and stays.
  if (found == m_pollers.end() || !(found.value() == token)) return;
  m_pollers.erase(found);
  Q_EMIT pollersChanged();
}

// The parameters are taken by value because the coroutine outlives the call in submit(), whose
// references may be gone by the time the body resumes.
QCoro::Task<void> GenerationService::runSubmission(QPointer<GenerationService> self, GenerationRequest request,
                                                   QUuid cardID, QString idempotencyKey, APIClient client,
                                                   CancellationToken cancel) {
  QCoro::Task<void> turn = nextTurn();
  co_await turn;
  if (!self) co_return;
  // C++ does not allow co_await inside a catch handler, so the exception is stored here and
  // handled after the try block, where the failure path can suspend.
  std::optional<JobCreatedResponse> job;
  std::exception_ptr failure;
  try {
    QCoro::Task<JobCreatedResponse> posting = postJob(self, request, idempotencyKey, client);
    job = co_await posting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // A newer submission or resumption of the card stopped this one: the card is that task's now, and marking it
    // failed here would overwrite its generating state.
    const auto current = self->m_pollers.constFind(cardID);
    // Suppose this task holds token A. After a resubmission the map holds B, so the task leaves
    // quietly. After a plain cancel() without a job ID the map has no entry for the card, so the
    // failure goes on to handleSubmissionFailure and the card stops showing as generating.
    if (cancel.isCancelled() && current != self->m_pollers.cend() && !(current.value() == cancel)) co_return;
    QCoro::Task<void> handling = handleSubmissionFailure(self, failure, request, cardID, client, cancel);
    co_await handling;
    co_return;
  }
  // The host is given the job ID before following starts, because cancel() and resumeGenerations
  // depend on the ID found on the card. If the host is gone this step is skipped and the job is
  // still followed.
  if (const std::shared_ptr<GenerationHost> host = self->m_host.lock()) {
    host->setGenerationJob(cardID, job->id, job->estimateCredits);
  }
  QCoro::Task<void> following = followJob(self, job->id, cardID, client, request, cancel);
  co_await following;
}

QCoro::Task<JobCreatedResponse> GenerationService::postJob(QPointer<GenerationService> self,
                                                           GenerationRequest request, QString idempotencyKey,
                                                           APIClient client) {
  // The log carries the prompt's length and the number of references, not the prompt text itself.
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Submitting generation job — model: %1, kind: %2, promptChars: %3, refs: %4")
             .arg(request.model, kindName(request.kind))
             .arg(request.composedPrompt().size())
             .arg(request.referenceImageAssetIDs.size());
  // Uploads must finish first, since the parameters and file inputs are built from the file IDs
  // they return. self is used here without a test, so callers must check it before calling.
  QCoro::Task<QHash<QUuid, QString>> uploading = self->uploadInputs(request, client);
  const QHash<QUuid, QString> fileIDs = co_await uploading;
  // A result must be returned or an exception thrown, so a vanished service is reported as a
  // cancellation. runSubmission catches it and then ends at its own check of self.
  if (!self) throw OperationCancelled();
  // The descriptor stays in a local because build() receives a pointer to it. The pointer is null
  // when there is no catalog or the catalog does not know the model.
  const std::optional<ModelDescriptor> descriptor = self->descriptorFor(request.model);
  const DynamicParamsBuilder::Result built =
      DynamicParamsBuilder::build(request, fileIDs, descriptor ? &*descriptor : nullptr);
  GenerationJobBody body;
  body.modelPublicId = request.model;
  body.params = BackendJSONValue(built.params);
  body.fileInputs = built.fileInputs;
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Generation submit payload ready — model: %1, fileInputs: %2, idempotencyKey: %3")
             .arg(request.model)
             .arg(body.fileInputs.size())
             .arg(idempotencyKey);
  HTTPHeaderFields headers;
  headers.set("Idempotency-Key", idempotencyKey.toUtf8());
  QCoro::Task<JobCreatedResponse> posting = client.post<JobCreatedResponse>(QStringLiteral("/v1/jobs"), body, headers);
  const JobCreatedResponse job = co_await posting;
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Generation job accepted — jobId: %1, status: %2, estimateCredits: %3")
             .arg(job.id, job.status)
             .arg(job.estimateCredits);
  co_return job;
}

QCoro::Task<void> GenerationService::handleSubmissionFailure(QPointer<GenerationService> self,
                                                             std::exception_ptr error, GenerationRequest request,
                                                             QUuid cardID, APIClient client,
                                                             CancellationToken cancel) {
  const QString cardText = cardID.toString(QUuid::WithoutBraces).toUpper();
  // A replay is not reported as a submit failure. If the card has a job ID, that job is followed
  // as after a normal submission; without one there is nothing to follow, so the card is failed
  // with the deduplication message.
  if (isKind(error, VornError::Kind::idempotentReplay)) {
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation submit replayed — cardId: %1").arg(cardText);
    std::optional<QString> jobID;
    if (const std::shared_ptr<GenerationHost> host = self->m_host.lock()) {
      if (const std::optional<CanvasCard> card = host->card(cardID)) jobID = card->metadata.jobID;
    }
    if (jobID) {
      QCoro::Task<void> following = followJob(self, *jobID, cardID, client, request, cancel);
      co_await following;
    } else {
      self->markFailed(cardID, QString::fromUtf8(kDeduplicatedMessage), std::nullopt);
    }
    co_return;
  }
  VornObservability::capture(observability::GenerationSubmitFailed{kindName(request.kind), nonEmpty(request.model),
                                                                   request.referenceImageAssetIDs.size(),
                                                                   request.inputAssetIDs().size()},
                             error);
  // The backend's own wording is kept apart from the user-facing message, and is present only when
  // the error carries a response body. markFailed shows it as the detail.
  std::optional<QString> backendReason;
  if (const std::optional<VornError> failure = vornErrorIn(error); failure && failure->body()) {
    backendReason = failure->body()->error.message;
  }
  self->markFailed(cardID, userFacingMessage(error, ErrorMessageContext::generation),
                   GenerationDraftModelSync::backendErrorCode(error), backendReason);
}

void GenerationService::markFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                                   const std::optional<QString>& backendReason) {
  assertMainThread();
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  if (!host) return;
  const QString shown = sanitizedMessage(message, ErrorMessageContext::generation);
  qCCritical(logGeneration).noquote()
      << QStringLiteral("Generation marked failed — cardId: %1, code: %2, message: %3")
             .arg(cardID.toString(QUuid::WithoutBraces).toUpper(), code.value_or(QStringLiteral("nil")), shown);
  // The detail is the raw message if sanitising changed it, and nothing if it did not. A non-empty
  // backend reason replaces either: a message "X" shown as "Y" has detail "X", but with reason "Z"
  // it has detail "Z".
  std::optional<QString> detail = message == shown ? std::nullopt : std::optional<QString>(message);
  if (backendReason && !backendReason->isEmpty()) detail = backendReason;
  // The card may have been removed while the job was running, so it is looked up first. The code
  // is passed on as received; the normalised form serves only the comparison below.
  if (host->card(cardID)) host->markGenerationFailed(cardID, shown, code, detail);
  if (!code) return;
  const QString normalized = normalizedFailureCode(*code);
  // A code such as "model-unavailable" normalises to MODEL_UNAVAILABLE and matches. The failure
  // suggests that the loaded model list is out of date, so the catalog is refreshed in the
  // background.
  if (normalized == QLatin1String("MODEL_UNAVAILABLE") && m_modelCatalog) {
    // The catalog is a parameter and not a capture: captures live in the closure object, which is
    // destroyed at the end of this statement, while parameters are copied into the coroutine frame
    // and survive its suspensions.
    [](QPointer<ModelCatalogService> catalog) -> QCoro::Task<void> {
      QCoro::Task<void> turn = nextTurn();
      co_await turn;
      if (!catalog) co_return;
      QCoro::Task<void> refreshing = catalog->refresh();
      co_await refreshing;
    }(m_modelCatalog);
  }
}

// --- Cancel and resume ----------------------------------------------------------------------------------------

void GenerationService::cancel(const QUuid& cardID) {
  assertMainThread();
  std::optional<QString> jobID;
  if (const std::shared_ptr<GenerationHost> host = m_host.lock()) {
    if (const std::optional<CanvasCard> card = host->card(cardID)) jobID = card->metadata.jobID;
  }
  VornObservability::record(observability::GenerationCancelRequested{cardID, jobID});
  // Without a job ID there is nothing to cancel on the backend, so only the local task is stopped.
  // If its upload or post then fails, runSubmission's failure path updates the card.
  if (!jobID) {
    cancelPoller(cardID);
    return;
  }
  // A failure to get a client is swallowed so that the poller is stopped regardless; no cancel
  // request is sent then. This client is not given the poller's token, so the cancelPoller call
  // below does not abort the cancel request itself.
  std::optional<APIClient> client;
  try {
    client = m_dependencies.authorizedClient();
  } catch (...) {
  }
  cancelPoller(cardID);
  if (client) sendCancel(QPointer<GenerationService>(this), *jobID, cardID, *client);
}

// self is not tested until the request has ended, so the cancel still goes out to the backend if
// the service is destroyed meanwhile.
QCoro::Task<void> GenerationService::sendCancel(QPointer<GenerationService> self, QString jobID, QUuid cardID,
                                                APIClient client) {
  QCoro::Task<void> turn = nextTurn();
  co_await turn;
  try {
    QCoro::Task<void> cancelling = cancelJob(client, jobID);
    co_await cancelling;
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation cancel ack — jobId: %1").arg(jobID);
  } catch (const VornError& error) {
    // Status 409 or the error code alone is enough to count as a refusal. The distinction affects
    // only the log level: accepted, refused and failed cancels all continue to the card update and
    // credit refresh below.
    const bool refused = error.kind() == VornError::Kind::http &&
                         (error.statusCode() == 409 ||
                          (error.body() && error.body()->error.code == QLatin1String("JOB_CANCEL_NOT_ALLOWED")));
    if (refused) {
      qCInfo(logGeneration).noquote() << QStringLiteral("Generation cancel not allowed — jobId: %1").arg(jobID);
    } else {
      qCCritical(logGeneration).noquote() << QStringLiteral("Generation cancel failed — jobId: %1, error: %2")
                                                 .arg(jobID, describeError(std::current_exception()));
    }
  } catch (...) {
    qCCritical(logGeneration).noquote() << QStringLiteral("Generation cancel failed — jobId: %1, error: %2")
                                               .arg(jobID, describeError(std::current_exception()));
  }
  if (!self) co_return;
  self->markFailed(cardID, QString::fromUtf8(kCancelledMessage), std::nullopt);
  if (self->m_creditBalance) refreshCredits(self->m_creditBalance);
}

void GenerationService::resumeGenerations(const QList<CanvasCard>& cards) {
  assertMainThread();
  for (const CanvasCard& card : cards) {
    const auto& phase = card.metadata.generationPhase;
    if (!phase || phase->kind != Phase::Kind::generating) continue;
    // A known job is followed again instead of being posted twice. A card with neither a job ID
    // nor a pending request is left unchanged.
    if (card.metadata.jobID) {
      resumeJob(card.id, *card.metadata.jobID);
    } else if (card.metadata.pendingRequest) {
      // A fresh key is made because submit() would otherwise fall back to the card ID, which an
      // earlier submission of this card may already have used.
      submit(*card.metadata.pendingRequest, card.id, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }
  }
}

void GenerationService::resumeJob(const QUuid& cardID, const QString& jobID) {
  assertMainThread();
  std::optional<APIClient> client;
  try {
    client = m_dependencies.authorizedClient();
  } catch (...) {
    // Unlike submit(), this leaves the card untouched when no client is available, so its
    // generating phase and job ID remain for a later resume.
    return;
  }
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation SSE resume — cardId: %1, jobId: %2")
                                         .arg(cardID.toString(QUuid::WithoutBraces).toUpper(), jobID);
  cancelPoller(cardID);
  const CancellationToken token;
  client->cancellation = token;
  startPoller(cardID, token);
  // As with the catalog refresh in markFailed, everything is passed as a parameter because the
  // closure does not outlive this statement.
  [](QPointer<GenerationService> self, QString jobID, QUuid cardID, APIClient client,
     CancellationToken cancel) -> QCoro::Task<void> {
    QCoro::Task<void> turn = nextTurn();
    co_await turn;
    if (!self) co_return;
    // The request is read after the turn, from the card as it is then. It stays empty if the host,
    // the card or its pending request is missing, and the job is followed all the same.
    std::optional<GenerationRequest> request;
    if (const std::shared_ptr<GenerationHost> host = self->m_host.lock()) {
      if (const std::optional<CanvasCard> card = host->card(cardID)) request = card->metadata.pendingRequest;
    }
    QCoro::Task<void> following = followJob(self, jobID, cardID, client, request, cancel);
    co_await following;
  }(QPointer<GenerationService>(this), jobID, cardID, *client, token);
}

// --- Models, voices and estimates -----------------------------------------------------------------------------

BackendModelKind GenerationService::backendModelKind(GenerationRequest::Kind kind) {
  switch (kind) {
    case GenerationRequest::Kind::image:
      return BackendModelKind::image;
    case GenerationRequest::Kind::text:
      return BackendModelKind::text;
    case GenerationRequest::Kind::video:
      return BackendModelKind::video;
    case GenerationRequest::Kind::audio:
      return BackendModelKind::audio;
    case GenerationRequest::Kind::music:
      return BackendModelKind::music;
  }
  // Reached only for a value outside the enumerators. The switch has no default label, so
  // compilers that check enum switches can point out a newly added kind.
  return BackendModelKind::image;
}

std::optional<QString> GenerationService::defaultModelID(GenerationRequest::Kind kind) const {
  if (!m_modelCatalog) return std::nullopt;
  const QList<ModelDescriptor> models = m_modelCatalog->models(backendModelKind(kind));
  if (models.isEmpty()) return std::nullopt;
  // The default is simply the first model in catalog order, so a change in that order changes the
  // default.
  return models.first().publicId;
}

QList<ModelOption> GenerationService::modelOptions(GenerationRequest::Kind kind) const {
  QList<ModelOption> options;
  if (!m_modelCatalog) return options;
  for (const ModelDescriptor& descriptor : m_modelCatalog->models(backendModelKind(kind))) {
    options.append(ModelOption::fromDescriptor(descriptor));
  }
  return options;
}

std::optional<ModelDescriptor> GenerationService::descriptorFor(const QString& modelID) const {
  if (!m_modelCatalog) return std::nullopt;
  return m_modelCatalog->descriptor(modelID);
}

std::optional<ModelCapabilities> GenerationService::modelCapabilities(const QString& modelID) const {
  const std::optional<ModelDescriptor> descriptor = descriptorFor(modelID);
  if (!descriptor) return std::nullopt;
  return ModelCapabilities::derive(*descriptor);
}

GenerationEstimateSnapshot GenerationService::estimateSnapshot(
    const GenerationRequest& request,
    const QHash<QUuid, GenerationJobEstimateBody::FileMetadata>& fileMetadataByAssetID) {
  const std::optional<ModelDescriptor> descriptor = descriptorFor(request.model);
  // The memo holds one entry and is valid only if all three inputs are equal. The descriptor is
  // among them because the body is built from it: a catalog refresh that alters the model forces a
  // new snapshot. Requests alternating A, B, A are built three times.
  if (m_estimateMemo && m_estimateMemo->request == request && m_estimateMemo->fileMetadata == fileMetadataByAssetID &&
      m_estimateMemo->descriptor == descriptor) {
    m_lastEstimateWasMemoised = true;
    return m_estimateMemo->snapshot;
  }
  GenerationEstimateSnapshot snapshot;
  snapshot.body =
      GenerationJobEstimateBody::make(request, fileMetadataByAssetID, descriptor ? &*descriptor : nullptr);
  snapshot.fingerprint = GenerationEstimateSnapshot::fingerprintOf(snapshot.body);
  m_estimateMemo = EstimateMemo{request, fileMetadataByAssetID, descriptor, snapshot};
  m_lastEstimateWasMemoised = false;
  return snapshot;
}

QList<VoiceOption> GenerationService::builtInVoices() {
  QList<VoiceOption> voices;
  for (const char* name : {"Kore", "Puck", "Charon", "Fenrir", "Aoede"}) {
    voices.append(VoiceOption{QString::fromLatin1(name), QString::fromLatin1(name), std::nullopt, std::nullopt});
  }
  return voices;
}

void GenerationService::setAvailableVoices(const std::optional<VoicesResponse>& voices) {
  assertMainThread();
  if (m_availableVoices == voices) return;
  m_availableVoices = voices;
  Q_EMIT availableVoicesChanged();
}

QCoro::Task<void> GenerationService::prepareForEditor() {
  assertMainThread();
  // The voices are set before the first suspension, so they are available at once even if the
  // catalog refresh is slow or fails.
  setAvailableVoices(VoicesResponse{builtInVoices()});
  const QPointer<ModelCatalogService> catalog = m_modelCatalog;
  if (catalog && !catalog->hasLoadedAtLeastOnce()) {
    QCoro::Task<void> refreshing = catalog->refresh();
    co_await refreshing;
  }
}

QCoro::Task<JobEstimateResponse> GenerationService::fetchEstimate(GenerationJobEstimateBody body,
                                                                 CancellationToken cancel) {
  assertMainThread();
  // Throws before a client is requested if the caller has already cancelled. Errors from here on,
  // including a missing session, reach the awaiting caller and touch no card. The token is the
  // caller's own and is not entered in m_pollers.
  cancel.throwIfCancelled();
  APIClient client = m_dependencies.authorizedClient();
  client.cancellation = cancel;
  QCoro::Task<JobEstimateResponse> posting =
      client.post<JobEstimateResponse>(QStringLiteral("/v1/jobs/estimate"), body);
  const JobEstimateResponse estimate = co_await posting;
  co_return estimate;
}

// The function is taken by value so that it lives in this coroutine's frame until the task it
// returned has finished. If it is a lambda coroutine with captures, that task still reads them
// after suspending.
QCoro::Task<void> GenerationService::refreshCredits(CreditRefresh refresh) {
  if (!refresh) co_return;
  QCoro::Task<void> refreshing = refresh();
  co_await refreshing;
}

bool GenerationService::isLowOnDiskSpace(const std::optional<QString>& path) const {
  QString location;
  // Without a project path the check falls back to the documents folder, then to the home folder
  // if the platform reports none.
  if (path && !path->isEmpty()) {
    location = *path;
  } else {
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    location = documents.isEmpty() ? QDir::homePath() : documents.first();
  }
  if (!m_dependencies.availableCapacity) return false;
  const std::optional<qint64> available = m_dependencies.availableCapacity(location);
  // Exactly kLowDiskSpaceBytes free is not yet low, and an unknown capacity never is.
  return available && *available < kLowDiskSpaceBytes;
}

void GenerationService::recordGenerationCompleted(const JobStatusResponse& job,
                                                  const std::optional<GenerationRequest>& request) {
  // A resumed job may have no request, in which case kind and model are recorded as absent and the
  // rest still comes from the job.
  VornObservability::record(observability::GenerationCompleted{
      job.id, request ? std::optional<QString>(kindName(request->kind)) : std::nullopt,
      request ? std::optional<QString>(request->model) : std::nullopt, job.outputs.size(), job.settledCredits});
}

void GenerationService::recordOutputImportFailed(const JobStatusResponse& job,
                                                 const std::optional<GenerationRequest>& request,
                                                 const QString& mime) {
  VornObservability::capture(observability::GenerationOutputImportFailed{
      job.id, request ? std::optional<QString>(kindName(request->kind)) : std::nullopt, nonEmpty(mime),
      job.outputs.size()});
}

}  // namespace vorn
