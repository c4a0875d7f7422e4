/*
 * Carries a text rewrite through the back end in one coroutine. run() fixes the order, since each
 * stage feeds the next: uploaded file ids go into the job body, the created job's id into the
 * polling path, and the first output's file id into the download. Errors from the upload and the
 * submission are logged and rethrown as Failure, after a check of the token so that a cancelled
 * run does not report them as failures. The only member state is the injected dependencies.
 */
#include "generation/TextRewriteJob.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "generation/records/DynamicParamsBuilder.h"
#include "generation/records/GenerationJobRecords.h"
#include "generation/records/GenerationRequestOperations.h"
#include "generation/service/GenerationService.h"
#include "platform/Logging.h"
#include "platform/UserFacingMessage.h"

#include <QPointer>
#include <QUuid>

namespace vorn {
namespace {

// Any other text, even an unfamiliar one, counts as still running, so polling goes on until the
// deadline.
bool isTerminal(const QString& status) {
  return status == QLatin1String("succeeded") || status == QLatin1String("failed") ||
         status == QLatin1String("cancelled");
}

}  // namespace

TextRewriteJob::Dependencies TextRewriteJob::Dependencies::live() {
  Dependencies dependencies;
  // The coordinator is asked at each call, so a run uses the session current when it starts.
  // `sleep` and `clock` keep their default initialisers.
  dependencies.authorizedClient = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
  dependencies.downloadSession = [] { return URLSession::shared(); };
  return dependencies;
}

TextRewriteJob::TextRewriteJob() : TextRewriteJob(Dependencies::live()) {}

TextRewriteJob::TextRewriteJob(Dependencies dependencies) : m_dependencies(std::move(dependencies)) {}

// The arguments are taken by value so that they live in the coroutine's frame across every
// co_await. The job object itself does not: m_dependencies is read after suspensions, so it must
// outlive the returned task.
QCoro::Task<TextRewriteJob::Result> TextRewriteJob::run(GenerationRequest request,
                                                        std::optional<ModelDescriptor> descriptor,
                                                        GenerationService* service, CancellationToken cancel) const {
  // Called outside the try blocks, so an error from it reaches the caller unchanged instead of
  // being wrapped in a Failure.
  APIClient client = m_dependencies.authorizedClient();
  client.cancellation = cancel;
  QPointer<GenerationService> uploader(service);
  QHash<QUuid, QString> fileIDs;
  try {
    if (!uploader) throw OperationCancelled();
    QCoro::Task<QHash<QUuid, QString>> uploading = uploader->uploadInputs(request, client);
    fileIDs = co_await uploading;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // An error raised while the token is cancelled is taken as a result of the cancellation, so it
    // is neither logged nor shown.
    if (cancel.isCancelled()) throw OperationCancelled();
    qCCritical(logGeneration).noquote() << QStringLiteral("Text rewrite input upload failed — model: %1, error: %2")
                                               .arg(request.model, describeError(error));
    throw Failure::submit(userFacingMessage(error, ErrorMessageContext::generation));
  }

  const DynamicParamsBuilder::Result built =
      DynamicParamsBuilder::build(request, fileIDs, descriptor ? &*descriptor : nullptr);
  GenerationJobBody body;
  body.modelPublicId = request.model;
  body.params = BackendJSONValue(built.params);
  body.fileInputs = built.fileInputs;
  HTTPHeaderFields headers;
  // A fresh key per run: a rewrite asked for again is a new job, never a replay of the last one.
  headers.set("Idempotency-Key", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8());
  JobCreatedResponse created;
  try {
    QCoro::Task<JobCreatedResponse> posting = client.post<JobCreatedResponse>(QStringLiteral("/v1/jobs"), body, headers);
    created = co_await posting;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (cancel.isCancelled()) throw OperationCancelled();
    qCCritical(logGeneration).noquote() << QStringLiteral("Text rewrite submit failed — model: %1, error: %2")
                                               .arg(request.model, describeError(error));
    throw Failure::submit(userFacingMessage(error, ErrorMessageContext::generation));
  }
  qCInfo(logGeneration).noquote()
      << QStringLiteral("Text rewrite submitted — jobId: %1, model: %2").arg(created.id, request.model);

  QCoro::Task<JobStatusResponse> waiting = waitForTerminalStatus(created.id, client, cancel);
  const JobStatusResponse status = co_await waiting;
  if (status.status == QLatin1String("succeeded")) {
    // The job itself succeeded, but without a file id there is nothing to download.
    if (status.outputs.isEmpty()) throw Failure::noOutput();
    QCoro::Task<std::optional<QString>> downloading = downloadText(status.outputs.first().fileId, client);
    const std::optional<QString> text = co_await downloading;
    // This tests whether text is present, not whether it has content: an empty string is returned
    // as a normal result.
    if (!text) throw Failure::noOutput();
    co_return Result{*text, created.id, status.settledCredits};
  }
  // Only "failed" and "cancelled" get here, because the wait returns nothing but terminal
  // statuses.
  qCCritical(logGeneration).noquote() << QStringLiteral("Text rewrite failed — jobId: %1, status: %2, code: %3")
                                             .arg(created.id, status.status,
                                                  status.errorCode.value_or(QStringLiteral("nil")));
  throw Failure::job(backendErrorMessage(status.errorCode, status.errorCode, std::nullopt, std::nullopt,
                                         ErrorMessageContext::generation),
                     status.errorCode, status.settledCredits);
}

// The pause comes before each request, so the first poll goes out 1.2 s after submission. With
// instant answers the 180 s allow at most 150 polls (180 / 1.2). A terminal answer is accepted
// even if it arrives after the deadline, since the status is looked at before the clock.
QCoro::Task<JobStatusResponse> TextRewriteJob::waitForTerminalStatus(QString jobID, APIClient client,
                                                                     CancellationToken cancel) const {
  const ContinuousClock::time_point deadline = m_dependencies.clock() + kPollDeadline;
  int errors = 0;
  const QString path = QStringLiteral("/v1/jobs/") + APIClient::pathSegment(jobID);
  while (true) {
    if (m_dependencies.clock() >= deadline) throw Failure::timedOut();
    cancel.throwIfCancelled();
    QCoro::Task<void> pausing =
        m_dependencies.sleep(std::chrono::duration<double>(kPollInterval).count(), cancel);
    co_await pausing;
    // Stops another request from going out when the token fired just as the pause ended.
    cancel.throwIfCancelled();
    try {
      QCoro::Task<JobStatusResponse> polling = client.get<JobStatusResponse>(path);
      const JobStatusResponse status = co_await polling;
      if (isTerminal(status.status)) co_return status;
      // Any answered poll clears the count, so only an unbroken run of errors can end the wait.
      errors = 0;
      continue;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (cancel.isCancelled()) throw OperationCancelled();
      // Four errors in a row raise `errors` from 0 to 4; the fifth finds it at 4 and throws.
      if (errors >= kToleratedPollErrors) {
        throw Failure::job(userFacingMessage(error, ErrorMessageContext::generation), std::nullopt, std::nullopt);
      }
    }
    if (m_dependencies.clock() >= deadline) throw Failure::timedOut();
    ++errors;
  }
}

QCoro::Task<std::optional<QString>> TextRewriteJob::downloadText(QString fileID, APIClient client) const {
  for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
    // Fresh for each attempt and left unset by the empty handler, so a thrown error, an unusable
    // address and a fetch without text are all retried alike, with no pause between attempts.
    std::optional<QString> text;
    try {
      QCoro::Task<FileDownloadURLResponse> asking = fileDownloadURL(client, fileID);
      const FileDownloadURLResponse answer = co_await asking;
      // Strict parsing makes a malformed address invalid instead of repairing it, which costs one
      // attempt.
      const QUrl url(answer.url, QUrl::StrictMode);
      if (!answer.url.isEmpty() && url.isValid()) {
        QCoro::Task<std::optional<QString>> fetching =
            GenerationService::fetchUTF8Text(url, m_dependencies.downloadSession());
        text = co_await fetching;
      }
    } catch (...) {
    }
    if (text) co_return text;
    qCCritical(logGeneration).noquote()
        << QStringLiteral("Text rewrite output download attempt %1/3 failed — fileId: %2").arg(attempt).arg(fileID);
  }
  co_return std::nullopt;
}

}  // namespace vorn
