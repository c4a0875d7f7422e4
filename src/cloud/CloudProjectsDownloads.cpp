// Downloads of cloud projects through the cloud projects service: one downloader per project, joined callers.
#include "cloud/CloudProjectsService.h"
#include "platform/MainThread.h"
#include "platform/SharedFlight.h"

#include <cmath>

namespace vorn {

// One running download: its downloader, and its outcome for every caller that joined it.
struct CloudProjectsService::DownloadRun {
  std::unique_ptr<ProjectDownloader> downloader;
  std::shared_ptr<SharedFlight> flight = std::make_shared<SharedFlight>();
  std::optional<QUrl> bundle;
  std::optional<ProjectDownloadFailure> failure;
};

namespace {

// Takes the flight by value, so the coroutine frame keeps it alive across the wait. outcome runs
// only after the flight finishes, and whatever it throws reaches the awaiting caller.
QCoro::Task<QUrl> awaitDownloadRun(std::shared_ptr<SharedFlight> flight, std::function<QUrl()> outcome) {
  SharedFlightAwaiter finished{flight};
  co_await finished;
  co_return outcome();
}

}  // namespace

QCoro::Task<QUrl> CloudProjectsService::download(RemoteProjectSummary summary) {
  assertMainThread();
  const QUuid projectID = summary.projectID;
  // A missing key gives a null pointer, which is what starts a new run below.
  std::shared_ptr<DownloadRun> run = m_downloadTasks.value(projectID);
  if (!run) {
    run = std::make_shared<DownloadRun>();
    run->downloader = m_exchanges.makeDownloader(projectID);
    run->downloader->setAccountID(m_accountID);
    ProjectDownloader* downloader = run->downloader.get();
    connect(downloader, &ProjectDownloader::phaseChanged, this, &CloudProjectsService::downloadProgressChanged);
    m_activeDownloads.insert(projectID, downloader);
    // Stored before anything suspends, so a second call on the main thread always joins this one.
    m_downloadTasks.insert(projectID, run);
    Q_EMIT activeDownloadsChanged();
    // Dropping this task at the end of the block does not stop the coroutine, which goes on by
    // itself and reports through run.
    QCoro::Task<void> running = runDownload(QPointer<CloudProjectsService>(this), std::move(summary), downloader,
                                            m_exchanges.libraryDirectory(), run);
  }
  // The lambda shares ownership of the run, so the outcome can still be read after runDownload has
  // taken the run out of m_downloadTasks.
  QCoro::Task<QUrl> waiting = awaitDownloadRun(run->flight, [run] {
    if (run->failure) throw *run->failure;
    return *run->bundle;
  });
  co_return co_await waiting;
}

QCoro::Task<void> CloudProjectsService::runDownload(QPointer<CloudProjectsService> self, RemoteProjectSummary summary,
                                                    ProjectDownloader* downloader, QString libraryDirectory,
                                                    std::shared_ptr<DownloadRun> run) {
  // Copied before the next line moves the summary away.
  const QUuid projectID = summary.projectID;
  QCoro::Task<ProjectDownloader::Phase> downloading = downloader->download(std::move(summary), libraryDirectory);
  const ProjectDownloader::Phase phase = co_await downloading;
  if (self) {
    // A download() call made from a slot of this signal still finds the run in m_downloadTasks and
    // joins its ending; after the removal below, a call starts afresh.
    if (self->m_activeDownloads.remove(projectID) > 0) Q_EMIT self->activeDownloadsChanged();
    self->m_downloadTasks.remove(projectID);
  }
  switch (phase.kind) {
    case ProjectDownloader::Phase::Kind::finished:
      run->bundle = phase.bundleURL;
      break;
    case ProjectDownloader::Phase::Kind::failed:
      run->failure = phase.failure.value_or(ProjectDownloadFailure::transport(QStringLiteral("download failed")));
      break;
    default:
      run->failure = ProjectDownloadFailure::transport(QStringLiteral("download ended in a non-terminal phase"));
      break;
  }
  // The downloader goes once every caller has its outcome; it may still be delivering its last signal.
  run->downloader.release()->deleteLater();
  // Last, because the resumed callers read bundle or failure, which must be set by then.
  run->flight->finish();
}

// Does nothing for a project without a running download. The map entries stay until runDownload
// sees the downloader's task end, and all joined callers share that one ending.
void CloudProjectsService::cancelDownload(const QUuid& projectID) {
  assertMainThread();
  if (ProjectDownloader* downloader = m_activeDownloads.value(projectID); downloader && downloader->isDownloading())
    downloader->cancel();
}

// Clamps to 0...1: while downloading, -0.2 gives 0, 0.4 stays 0.4 and 1.3 gives 1. A failed phase
// has no fraction.
std::optional<double> CloudProjectsService::progressFraction(const ProjectDownloader::Phase& phase) {
  using Kind = ProjectDownloader::Phase::Kind;
  switch (phase.kind) {
    case Kind::idle:
    case Kind::fetchingHead:
      return 0.0;
    case Kind::downloading:
      // NaN needs its own test: it compares false with 0, and std::min would hand it back.
      if (std::isnan(phase.fraction) || phase.fraction < 0) return 0.0;
      return std::min(phase.fraction, 1.0);
    case Kind::materializing:
    case Kind::finished:
      return 1.0;
    case Kind::failed:
      return std::nullopt;
  }
  return std::nullopt;
}

// Empty both without an active download and after a failure; cloudBadgeInputs leaves such projects
// out.
std::optional<double> CloudProjectsService::downloadProgress(const QUuid& projectID) const {
  const ProjectDownloader* downloader = m_activeDownloads.value(projectID);
  if (!downloader) return std::nullopt;
  return progressFraction(downloader->phase());
}

}  // namespace vorn
