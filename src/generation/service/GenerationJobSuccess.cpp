// What a job event does to its generating card: progress for the running states, a failed card for a failed or
// cancelled job, and the import of a succeeded job's outputs.
#include "generation/GenerationCardCompletion.h"
#include "generation/service/GenerationService.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/UserFacingMessage.h"

#include <QRegularExpression>

namespace vorn {
namespace {

// Also serves as the test for a running state: applyJobEvent moves the card only when a value
// comes back. The values rise in the order the states are listed, and any other status, known or
// not, gives nullopt.
std::optional<double> progressForStatus(const QString& status) {
  if (status == QLatin1String("queued")) return 0.05;
  if (status == QLatin1String("running")) return 0.2;
  if (status == QLatin1String("awaiting_provider")) return 0.45;
  return std::nullopt;
}

// The outputs a request's kind imports: its first output for text, every image for image, the first of the kind's
// media type otherwise.
QList<JobOutput> outputsForKind(GenerationRequest::Kind kind, const QList<JobOutput>& outputs) {
  // mid(0, 1) of an empty list is an empty list, so no bounds check is needed. The content type is
  // not looked at for text.
  if (kind == GenerationRequest::Kind::text) return outputs.mid(0, 1);
  // Text has already returned, so what is left after image and video is looked up as audio; music
  // therefore shares the prefix with voice.
  const QString prefix = kind == GenerationRequest::Kind::image   ? QStringLiteral("image/")
                         : kind == GenerationRequest::Kind::video ? QStringLiteral("video/")
                                                                  : QStringLiteral("audio/");
  QList<JobOutput> found;
  for (const JobOutput& output : outputs) {
    if (!output.mime.startsWith(prefix)) continue;
    found.append(output);
    // Given video/mp4, image/png and video/webm, a video request gets just the first and an image
    // request just the second. Given three image outputs, an image request gets all three, in
    // their original order.
    if (kind != GenerationRequest::Kind::image) break;
  }
  return found;
}

// Handed to withDownloadAttempts for every kind. The attempt bodies below each ask for a signed
// address again, so a later attempt does not reuse an earlier one's address.
constexpr int kDownloadAttempts = 3;


}  // namespace

// Returns true once the job has ended (succeeded, failed or cancelled) and false for every other
// status. The parameters are taken by value because the coroutine may be suspended long after the
// caller's own variables are gone.
QCoro::Task<bool> GenerationService::applyJobEvent(GenerationJobEvent event, QString jobID, QUuid cardID,
                                                   std::optional<GenerationRequest> request, APIClient client) {
  assertMainThread();
  const QString status = event.effectiveStatus();
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation apply event — jobId: %1, status: %2, type: %3, outputs: %4")
                                         .arg(jobID, status, event.type.label())
                                         .arg(event.outputs.size());
  QPointer<GenerationService> self(this);
  // Runs after the import has been awaited, when the service may no longer exist, so it goes
  // through the guarded pointer. The credit refresh is skipped in that case, but the job still
  // counts as ended.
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
    // The event carries a single time, so it stands for both ends of the job, and the facts built
    // from it have equal creation and finish times.
    job.createdAt = event.ts;
    job.finishedAt = event.ts;
    job.outputs = event.outputs;
    QCoro::Task<void> handling = handleJobSuccess(std::move(job), cardID, request, std::move(client));
    // Awaited before endJob, so the credits are refreshed after the outputs have been dealt with,
    // whether or not their import worked.
    co_await handling;
    co_return endJob();
  }
  if (status == QLatin1String("failed")) {
    // A job whose request is not known is still reported, with its kind and model left empty.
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
  // A status that is neither final nor listed in progressForStatus falls through here: the card
  // stays as it is and the job is reported as not ended.
  if (progressForStatus(status)) applyStatusProgress(cardID, status, event.estimateCredits);
  co_return false;
}

void GenerationService::applyStatusProgress(const QUuid& cardID, const QString& status,
                                            std::optional<qint64> estimateCredits) {
  assertMainThread();
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  const std::optional<double> progress = progressForStatus(status);
  // The host is held weakly by the service, so it may be gone by the time an event arrives; the
  // update is then dropped.
  if (!host || !progress) return;
  host->updateGenerationProgress(cardID, *progress, estimateCredits);
}

// Gives the time in UTC, or nullopt for missing, blank or malformed text. For example, a time of
// T10:00:00.250+02:00 comes back as T08:00:00.250 UTC on the same day.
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
  // The pattern ignores case, so a lower-case "t" or "z" can get this far; Qt is handed the
  // upper-case letters of the standard form.
  QDateTime parsed = QDateTime::fromString(trimmed.toUpper(), Qt::ISODateWithMs);
  // The pattern only counts digits, so a month 13 or an hour 25 passes it and is turned away here.
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

// Picks the outputs that suit the request, downloads them, then fills the generating card through
// the host. A path that runs to its end finishes with either fail or recordGenerationCompleted,
// not both; a missing host, or a service that goes away between two images, ends it with neither.
QCoro::Task<void> GenerationService::handleJobSuccess(JobStatusResponse job, QUuid cardID,
                                                      std::optional<GenerationRequest> request, APIClient client) {
  assertMainThread();
  // The editor is kept for the whole handling: imported assets must reach the project it started with.
  const std::shared_ptr<GenerationHost> host = m_host.lock();
  if (!host) co_return;
  QPointer<GenerationService> self(this);
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation success handling — jobId: %1, kind: %2, outputs: %3")
                                         .arg(job.id, request ? kindName(request->kind) : QStringLiteral("unknown"))
                                         .arg(job.outputs.size());
  GenerationCompletionFacts facts;
  facts.request = request;
  facts.createdAt = parseJobTimestamp(job.createdAt);
  facts.finishedAt = parseJobTimestamp(job.finishedAt);
  if (!facts.finishedAt) facts.finishedAt = facts.createdAt;
  facts.settledCredits = job.settledCredits;
  // Read once before the first wait, so every output of the job is stored under the same folder
  // even if the host's path changes during the downloads.
  const std::optional<QString> projectPath = host->projectPath();
  const QList<JobOutput> used = request ? outputsForKind(request->kind, job.outputs) : QList<JobOutput>{};
  // Without a request the kind is only a placeholder: the list of used outputs is empty then, and
  // the method ends at the "output missing" check before any download is chosen by kind.
  const GenerationRequest::Kind kind = request ? request->kind : GenerationRequest::Kind::text;

  // An empty content type means that no output fitted the request. The card is marked only while
  // the service still exists.
  auto fail = [&](const QString& mime, const QString& message) {
    recordOutputImportFailed(job, request, mime);
    if (self) self->markFailed(cardID, message, std::nullopt);
  };
  // Lets the callers below edit a card in place, while the host receives a function that takes a
  // card and returns the changed one.
  auto update = [&](const std::function<void(CanvasCard&)>& body) {
    host->updateCard(cardID, [&](CanvasCard card) {
      body(card);
      return card;
    });
  };

  if (request && kind == GenerationRequest::Kind::image) {
    qCInfo(logGeneration).noquote() << QStringLiteral("Generation image outputs — jobId: %1, imageOutputs: %2, allOutputs: %3")
                                           .arg(job.id)
                                           .arg(used.size())
                                           .arg(job.outputs.size());
    if (used.isEmpty()) {
      fail(QString(), QStringLiteral("Image output missing"));
      co_return;
    }
    // Taken before the first download. The extra cards get their position and submission time from
    // this snapshot, so moving the generating card meanwhile does not shift them. If the card is
    // not found, the positions start from a default WorldPoint.
    const std::optional<CanvasCard> generating = host->card(cardID);
    const WorldPoint origin = generating ? generating->worldPosition : WorldPoint{};
    // Follows the first success, not index 0: if output 0 fails and output 1 arrives, output 1
    // fills the generating card. If it is still true after the loop, nothing was imported.
    bool firstImagePending = true;
    for (qsizetype index = 0; index < used.size(); ++index) {
      if (!self) co_return;
      const JobOutput& output = used.at(index);
      qCInfo(logGeneration).noquote()
          << QStringLiteral("Generation image output download — jobId: %1, fileId: %2, index: %3, mime: %4")
                 .arg(job.id, output.fileId)
                 .arg(index)
                 .arg(output.mime);
      // The index counts outputs, not successes. With origin.x at 100, index 2 lands at 100 + 480
      // = 580 on the same y, even if index 1 failed and left its slot empty.
      const WorldPoint position{origin.x + 240.0 * static_cast<double>(index), origin.y};
      QCoro::Task<std::optional<ImportedImage>> attempts = withDownloadAttempts<ImportedImage>(
          QStringLiteral("image ") + output.fileId, kDownloadAttempts,
          [self, output, client, projectPath, position]() -> QCoro::Task<std::optional<ImportedImage>> {
            if (!self) co_return std::nullopt;
            QCoro::Task<std::optional<ImportedImage>> attempt =
                self->downloadImageOutput(output, client, projectPath, position);
            co_return co_await attempt;
          });
      const std::optional<ImportedImage> imported = co_await attempts;
      // One lost image does not fail the job; the loop goes on with the next output.
      if (!imported) continue;
      if (firstImagePending) {
        update([&](CanvasCard& card) { completeImageGeneration(card, imported->templateCard, imported->asset, facts); });
        host->settlePlacement(cardID);
      } else {
        // The template carries the image's facts; completing it like the generating card fills in the rest.
        CanvasCard extra = imported->templateCard;
        extra.id = QUuid::createUuid();
        extra.worldPosition = position;
        // The template from importImageOutput has no submission time, so it comes from the
        // snapshot of the generating card, or stays empty if that card was not found.
        extra.metadata.generationSubmittedAt =
            generating ? generating->metadata.generationSubmittedAt : std::nullopt;
        completeImageGeneration(extra, imported->templateCard, imported->asset, facts);
        host->appendCard(extra);
        host->settlePlacement(extra.id);
      }
      host->appendAsset(imported->asset);
      firstImagePending = false;
    }
    // The job fails only when not a single image arrived; a partial result is recorded as
    // completed.
    if (firstImagePending) {
      fail(used.first().mime, QStringLiteral("Image output download failed"));
    } else {
      recordGenerationCompleted(job, request);
    }
    co_return;
  }

  // Reached with an empty list both when the request is unknown and when no output has the wanted
  // media type.
  if (used.isEmpty()) {
    fail(QString(), QStringLiteral("Generation output missing"));
    co_return;
  }
  const JobOutput output = used.first();
  const QString kindWord = kindName(kind);
  qCInfo(logGeneration).noquote() << QStringLiteral("Generation %1 output download — jobId: %2, fileId: %3, mime: %4")
                                         .arg(kindWord, job.id, output.fileId, output.mime);
  const QString label = kindWord + QLatin1Char(' ') + output.fileId;
  // Only the first letter is raised: a kind name of "video" gives "Video output download failed".
  const QString failure = kindWord.left(1).toUpper() + kindWord.mid(1) + QStringLiteral(" output download failed");

  if (kind == GenerationRequest::Kind::text) {
    QCoro::Task<std::optional<QString>> attempts = withDownloadAttempts<QString>(
        label, kDownloadAttempts, [self, output, client, job]() -> QCoro::Task<std::optional<QString>> {
          if (!self) co_return std::nullopt;
          QCoro::Task<std::optional<QString>> attempt = self->fetchTextOutput(output, client, job);
          co_return co_await attempt;
        });
    const std::optional<QString> text = co_await attempts;
    // Only a missing value is a failure. An output that decodes to an empty text still completes
    // the card.
    if (!text) {
      fail(output.mime, failure);
      co_return;
    }
    update([&](CanvasCard& card) { completeTextGeneration(card, *text, facts); });
    recordGenerationCompleted(job, request);
    co_return;
  }

  QCoro::Task<std::optional<Asset>> attempts = withDownloadAttempts<Asset>(
      label, kDownloadAttempts, [self, output, client, projectPath, kind]() -> QCoro::Task<std::optional<Asset>> {
        if (!self) co_return std::nullopt;
        if (kind == GenerationRequest::Kind::video) {
          QCoro::Task<std::optional<Asset>> attempt = self->importVideoOutput(output, client, projectPath);
          co_return co_await attempt;
        }
        if (kind == GenerationRequest::Kind::music) {
          QCoro::Task<std::optional<Asset>> attempt = self->importMusicOutput(output, client, projectPath);
          co_return co_await attempt;
        }
        // Neither video nor music, so a voice. Text and image requests have returned before this
        // lambda is created.
        QCoro::Task<std::optional<Asset>> attempt = self->importAudioOutput(output, client, projectPath);
        co_return co_await attempt;
      });
  const std::optional<Asset> asset = co_await attempts;
  if (!asset) {
    fail(output.mime, failure);
    co_return;
  }
  if (kind == GenerationRequest::Kind::video) {
    update([&](CanvasCard& card) { completeVideoGeneration(card, asset->id, *asset, facts); });
    host->settlePlacement(cardID);
  } else {
    const QString fallback = kind == GenerationRequest::Kind::music ? QStringLiteral("MUSIC") : QStringLiteral("AUDIO");
    update([&](CanvasCard& card) { completeAudioGeneration(card, asset->id, *asset, facts, fallback); });
  }
  // The card is completed first and the asset added after it, as in the image loop. There is no
  // co_await between the two, so this coroutine does not suspend with only one of them done.
  host->appendAsset(*asset);
  recordGenerationCompleted(job, request);
}

}  // namespace vorn
