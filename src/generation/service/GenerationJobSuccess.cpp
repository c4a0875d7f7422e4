// What a job event does to its generating card: progress for the running states, a failed card for a failed or
// cancelled job, and the import of a succeeded job's outputs.
#include "generation/service/GenerationService.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/UserFacingMessage.h"

#include <QRegularExpression>

namespace vorn {
namespace {

std::optional<double> progressForStatus(const QString& status) {
  if (status == QLatin1String("queued")) return 0.05;
  if (status == QLatin1String("running")) return 0.2;
  if (status == QLatin1String("awaiting_provider")) return 0.45;
  return std::nullopt;
}

// The outputs a request's kind imports: its first output for text, every image for image, the first of the kind's
// media type otherwise.
QList<JobOutput> outputsForKind(GenerationRequest::Kind kind, const QList<JobOutput>& outputs) {
  if (kind == GenerationRequest::Kind::text) return outputs.mid(0, 1);
  const QString prefix = kind == GenerationRequest::Kind::image   ? QStringLiteral("image/")
                         : kind == GenerationRequest::Kind::video ? QStringLiteral("video/")
                                                                  : QStringLiteral("audio/");
  QList<JobOutput> found;
  for (const JobOutput& output : outputs) {
    if (!output.mime.startsWith(prefix)) continue;
    found.append(output);
    if (kind != GenerationRequest::Kind::image) break;
  }
  return found;
}

}  // namespace

QCoro::Task<bool> GenerationService::applyJobEvent(GenerationJobEvent event, QString jobID, QUuid cardID,
                                                   std::optional<GenerationRequest> request, APIClient client) {
  assertMainThread();
  const QString status = event.effectiveStatus();
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation apply event — jobId: %1, status: %2, type: %3, outputs: %4")
                                         .arg(jobID, status, event.type.label())
                                         .arg(event.outputs.size());
  QPointer<GenerationService> self(this);
  auto endJob = [&self] {
    if (self && self->m_creditBalance) refreshCredits(self->m_creditBalance);
    return true;
  };
  if (status == QLatin1String("succeeded")) {
    JobStatusResponse job;
    job.id = jobID;
    job.status = status;
    job.estimateCredits = event.estimateCredits.value_or(0);
    job.settledCredits = event.settledCredits;
    job.createdAt = event.ts;
    job.finishedAt = event.ts;
    job.outputs = event.outputs;
    QCoro::Task<void> handling = handleJobSuccess(std::move(job), cardID, request, std::move(client));
    co_await handling;
    co_return endJob();
  }
  if (status == QLatin1String("failed")) {
    VornObservability::capture(observability::GenerationJobFailed{
        jobID, request ? std::optional<QString>(kindName(request->kind)) : std::nullopt,
        request ? std::optional<QString>(request->model) : std::nullopt, event.estimateCredits,
        event.settledCredits});
    const QString message = backendErrorMessage(event.errorCode, event.errorCode, std::nullopt, std::nullopt,
                                                ErrorMessageContext::generation);
    markFailed(cardID, message, event.errorCode);
    co_return endJob();
  }
  if (status == QLatin1String("cancelled")) {
    markFailed(cardID, QString::fromUtf8(kCancelledMessage), std::nullopt);
    co_return endJob();
  }
  if (progressForStatus(status)) applyStatusProgress(cardID, status, event.estimateCredits);
  co_return false;
}

void GenerationService::applyStatusProgress(const QUuid& cardID, const QString& status,
                                            std::optional<qint64> estimateCredits) {
  assertMainThread();
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  const std::optional<double> progress = progressForStatus(status);
  if (!host || !progress) return;
  host->updateGenerationProgress(cardID, *progress, estimateCredits);
}

std::optional<QDateTime> GenerationService::parseJobTimestamp(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Qt::ISODateWithMs reads both forms; the strict patterns keep out what an internet date-time does not allow
  // (a missing zone, a date alone).
  static const QRegularExpression internetDateTime(QStringLiteral(
      "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"),
                                                   QRegularExpression::CaseInsensitiveOption);
  if (!internetDateTime.match(trimmed).hasMatch()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(trimmed.toUpper(), Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

QCoro::Task<void> GenerationService::handleJobSuccess(JobStatusResponse job, QUuid cardID,
                                                      std::optional<GenerationRequest> request, APIClient client) {
  assertMainThread();
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  if (!host) co_return;
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation success handling — jobId: %1, kind: %2, outputs: %3")
                                         .arg(job.id, request ? kindName(request->kind) : QStringLiteral("unknown"))
                                         .arg(job.outputs.size());
  const QList<JobOutput> used = request ? outputsForKind(request->kind, job.outputs) : QList<JobOutput>{};
  if (request && request->kind == GenerationRequest::Kind::image) {
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation image outputs — jobId: %1, imageOutputs: %2, allOutputs: %3")
                                           .arg(job.id)
                                           .arg(used.size())
                                           .arg(job.outputs.size());
    if (used.isEmpty()) {
      recordOutputImportFailed(job, request, QString());
      markFailed(cardID, QStringLiteral("Image output missing"), std::nullopt);
      co_return;
    }
  }
  if (used.isEmpty()) {
    recordOutputImportFailed(job, request, QString());
    markFailed(cardID, QStringLiteral("Generation output missing"), std::nullopt);
    co_return;
  }
  // The outputs' download and import into the project follow; until then the card keeps waiting.
  Q_UNUSED(client);
  co_return;
}

}  // namespace vorn
