/*
 * Checks which starter pack is offered, decides whether to prompt for it, and installs it into the
 * Library. An install fetches the description again, downloads the archive, compares its digest,
 * extracts it, reads the manifest, makes Library items and hands them over; only then is the
 * version recorded in the settings. Endings travel as exceptions from a single attempt to the
 * retry loop, which turns them into phase and notice. State belongs to the main thread, and after
 * a wait the coroutines test a weak flag before they touch the service again.
 */
#include "library/service/assetpacks/AssetPackService.h"

#include "backend/APIClient.h"
#include "backend/VornError.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "library/service/LibraryService.h"
#include "library/service/assetpacks/AssetPackBackground.h"
#include "platform/ByteCountText.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <QStringList>

#include <archive.h>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vorn {
namespace {

using VornFoundation::Surface::FeedbackKind;

const QString kEllipsis = QStringLiteral("\u2026");
const QString kPromptSentence = QStringLiteral("Add a complimentary collection of curated media to your Library.");

// The install's own endings, never shown or logged: the installed version is current, or no usable pack is offered.
struct UpToDate : std::exception {
  const char* what() const noexcept override { return "The installed asset pack is current"; }
};
struct PackUnavailable : std::exception {
  const char* what() const noexcept override { return "No usable asset pack is offered"; }
};
// The service was destroyed while an operation waited: the operation ends without touching it.
struct ServiceGone : std::exception {
  const char* what() const noexcept override { return "The asset pack service is gone"; }
};

// 404 and 409 from the back end: no pack is offered.
bool meansNoPack(const std::exception_ptr& error) {
  const std::optional<VornError> vornError = vornErrorIn(error);
  return vornError && vornError->kind() == VornError::Kind::http &&
         (vornError->statusCode() == 404 || vornError->statusCode() == 409);
}

// Rethrows the stored exception to test its type, so classes derived from E match too. The pointer
// must not be null, because rethrowing a null one is undefined.
template <typename E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<AssetPackError> assetPackErrorIn(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AssetPackError& caught) {
    return caught;
  } catch (...) {
    return std::nullopt;
  }
}

// Belongs after a co_await and before the next use of a member. The weak pointer lives in the
// coroutine's own frame, so the test works even when the service itself has been deleted.
void stillAlive(const std::weak_ptr<bool>& alive) {
  if (alive.expired()) throw ServiceGone();
}

void removeIgnoringErrors(const QString& path) {
  // An attempt that ends before the download or the extraction has empty paths here, and there is
  // nothing to remove for them.
  if (path.isEmpty()) return;
  std::error_code error;
  // Removes a single file as well as a whole tree. The overload with an error code is used because
  // this runs in a destructor, where a thrown filesystem error would end the program.
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

// The attempt's archive and extraction folder, removed on every way out of the attempt, the folder first.
struct AttemptFiles {
  QString archive;
  QString folder;
  ~AttemptFiles() {
    removeIgnoringErrors(folder);
    removeIgnoringErrors(archive);
  }
};

QCoro::Task<DefaultAssetPackResponse> liveFetchDefault() {
  const APIClient client = AuthSessionCoordinator::shared().authorizedClient();
  QCoro::Task<DefaultAssetPackResponse> request =
      client.get<DefaultAssetPackResponse>(QString::fromLatin1(AssetPackService::kDefaultPackPath));
  co_return co_await request;
}

}  // namespace

AssetPackService::Environment AssetPackService::Environment::live() {
  Environment environment;
  environment.fetchDefault = &liveFetchDefault;
  environment.downloadZip = &AssetPackService::liveDownloadZip;
  environment.defaults = std::make_shared<QSettings>();
  environment.library = &LibraryService::shared();
  environment.maxAttempts = 2;
  environment.temporaryFolder = QDir::tempPath();
  environment.freeSpace = [](const QString& folder) -> std::optional<qint64> {
    const QStorageInfo disk(folder);
    // An invalid volume or a negative count becomes "unknown" and not zero, so the extraction
    // limit is not computed from a false free space.
    return disk.isValid() && disk.bytesAvailable() >= 0 ? std::optional<qint64>(disk.bytesAvailable()) : std::nullopt;
  };
  environment.reportFailure = [](const VornObservabilityEvent& event, const std::exception_ptr& error) {
    VornObservability::capture(event, error);
  };
  environment.recordBreadcrumb = [](const VornObservabilityBreadcrumb& breadcrumb) {
    VornObservability::record(breadcrumb);
  };
  return environment;
}

AssetPackService& AssetPackService::shared() {
  assertMainThread();
  static AssetPackService* service = nullptr;
  // Forgotten, the service goes with whatever it was doing (its tasks end when they find it gone); the next use makes
  // it anew.
  static const processkeeps::Registration forgettable([] {
    delete service;
    service = nullptr;
  });
  if (!service) service = new AssetPackService(Environment::live());
  return *service;
}

AssetPackService::AssetPackService(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
  // An environment made without a folder gets the system's, so the paths built later do not start
  // from an empty one.
  if (m_environment.temporaryFolder.isEmpty()) m_environment.temporaryFolder = QDir::tempPath();
}

// The tasks hold the service weakly and end when they find it gone; a download still running is stopped.
AssetPackService::~AssetPackService() {
  // The flag goes first: if cancelling resumes a waiting task at once, that task already finds the
  // service gone.
  m_alive.reset();
  if (m_operationCancel) m_operationCancel->cancel();
}

// --- Observed fields -----------------------------------------------------------------------------------------------

void AssetPackService::setPhase(Phase phase) {
  // The setters share this pattern: an equal value emits nothing, and a new one is stored before
  // the signal, so a slot that reads the field back sees the new value.
  if (m_phase == phase) return;
  m_phase = phase;
  Q_EMIT phaseChanged();
}

void AssetPackService::setNotice(std::optional<AssetPackNotice> notice) {
  if (m_notice == notice) return;
  m_notice = std::move(notice);
  Q_EMIT noticeChanged();
}

void AssetPackService::setPackName(QString name) {
  if (m_packName == name) return;
  m_packName = std::move(name);
  Q_EMIT packNameChanged();
}

void AssetPackService::setAvailablePack(std::optional<DefaultAssetPackResponse> pack) {
  if (m_availablePack == pack) return;
  m_availablePack = std::move(pack);
  Q_EMIT availablePackChanged();
}

void AssetPackService::setIsCheckingAvailability(bool checking) {
  if (m_isCheckingAvailability == checking) return;
  m_isCheckingAvailability = checking;
  Q_EMIT isCheckingAvailabilityChanged();
}

void AssetPackService::setDownloadProgress(std::optional<double> progress) {
  if (m_downloadProgress == progress) return;
  m_downloadProgress = progress;
  Q_EMIT downloadProgressChanged();
}

void AssetPackService::setShouldShowFirstLaunchPrompt(bool show) {
  if (m_shouldShowFirstLaunchPrompt == show) return;
  m_shouldShowFirstLaunchPrompt = show;
  Q_EMIT shouldShowFirstLaunchPromptChanged();
}

void AssetPackService::setActivePack(std::optional<QString> id, std::optional<QString> version) {
  if (m_activePackID == id && m_activePackVersion == version) return;
  m_activePackID = std::move(id);
  m_activePackVersion = std::move(version);
  Q_EMIT activePackChanged();
}

// --- The pack on offer and the prompt --------------------------------------------------------------------------

qint64 AssetPackService::installedVersion() const {
  // Zero stands for "nothing installed". A missing key gives it by default, and stored text that
  // is no number converts to it as well.
  return m_environment.defaults->value(QLatin1String(kInstalledVersionKey), 0).toLongLong();
}

std::optional<QUrl> AssetPackService::downloadURL(const DefaultAssetPackResponse& pack) {
  const QUrl url(pack.zip.downloadUrl, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  return url;
}

bool AssetPackService::isUsable(const DefaultAssetPackResponse& pack) {
  // The install relies on this: it dereferences downloadURL() without a test and derives its size
  // limits from sizeBytes. A version of 0 is refused too, since 0 means "none" in the settings.
  return pack.version >= 1 && pack.zip.sizeBytes >= 1 && !pack.zip.sha256.trimmed().isEmpty() &&
         downloadURL(pack).has_value();
}

QString AssetPackService::firstLaunchPromptMessage() const {
  if (!m_availablePack) return kPromptSentence;
  const QString lead = m_availablePack->description.isEmpty() ? kPromptSentence : m_availablePack->description;
  return lead + QStringLiteral(" Download size: ") + byteCountText(m_availablePack->zip.sizeBytes) + QLatin1Char('.');
}

QCoro::Task<std::optional<DefaultAssetPackResponse>> AssetPackService::fetchAvailablePack() {
  const std::weak_ptr<bool> alive = m_alive;
  // Copied into the frame, so the callable outlives the wait even if the service is destroyed
  // during it.
  const FetchDefault fetch = m_environment.fetchDefault;
  DefaultAssetPackResponse pack;
  try {
    QCoro::Task<DefaultAssetPackResponse> request = fetch();
    pack = co_await request;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (alive.expired()) co_return std::nullopt;
    if (meansNoPack(error)) {
      // A clear "no pack" answer withdraws the earlier offer, unlike other failures below, which
      // keep it so that a passing network fault does not hide a known pack.
      setAvailablePack(std::nullopt);
      co_return std::nullopt;
    }
    logNonFatal(logLibrary(), QStringLiteral("Couldn't check Vorn asset pack availability"), describeError(error));
    // A copy: the task's result is moved from what co_return names.
    std::optional<DefaultAssetPackResponse> earlier = m_availablePack;
    co_return earlier;
  }
  if (alive.expired()) co_return std::nullopt;
  if (!isUsable(pack)) {
    setAvailablePack(std::nullopt);
    co_return std::nullopt;
  }
  setAvailablePack(pack);
  setPackName(pack.name);
  co_return pack;
}

QCoro::Task<std::optional<DefaultAssetPackResponse>> AssetPackService::checkAvailability() {
  assertMainThread();
  // Callers that arrive during a check wait for it instead of sending a second request. After the
  // wait they read only the shared check object, not the service, which may be gone by then.
  if (const std::shared_ptr<AvailabilityCheck> running = m_availabilityCheck) {
    SharedFlightAwaiter joined{running};
    co_await joined;
    std::optional<DefaultAssetPackResponse> result = running->result;
    co_return result;
  }
  const std::weak_ptr<bool> alive = m_alive;
  const auto check = std::make_shared<AvailabilityCheck>();
  // Published before the first wait, so a caller that comes in while the request is pending finds
  // it and joins.
  m_availabilityCheck = check;
  setIsCheckingAvailability(true);
  QCoro::Task<std::optional<DefaultAssetPackResponse>> fetching = fetchAvailablePack();
  check->result = co_await fetching;
  if (!alive.expired()) {
    // Cleared before finish() wakes the joiners: one that asks again at once starts a new check
    // instead of joining a completed one.
    if (m_availabilityCheck == check) m_availabilityCheck.reset();
    setIsCheckingAvailability(false);
  }
  // Copied before the joiners resume: each task's result is moved from what its co_return names.
  std::optional<DefaultAssetPackResponse> result = check->result;
  check->finish();
  co_return result;
}

QCoro::Task<void> AssetPackService::refreshFirstLaunchPrompt(bool isSignedIn, CancellationToken cancel) {
  assertMainThread();
  // Tested before anything is fetched, so a signed-out user or one who has seen the prompt causes
  // no request.
  if (!isSignedIn || m_environment.defaults->value(QLatin1String(kPromptSeenKey), false).toBool()) {
    setShouldShowFirstLaunchPrompt(false);
    co_return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  QCoro::Task<std::optional<DefaultAssetPackResponse>> checking = checkAvailability();
  const std::optional<DefaultAssetPackResponse> pack = co_await checking;
  if (alive.expired()) co_return;
  if (!pack || cancel.isCancelled()) {
    setShouldShowFirstLaunchPrompt(false);
    co_return;
  }
  const qint64 installed = installedVersion();
  // With version 3 installed, an offer of 3 or 2 shows no prompt and an offer of 4 does. An
  // installed version of 0 skips the comparison, so a first install is prompted for.
  if (installed != 0 && installed >= pack->version) {
    setShouldShowFirstLaunchPrompt(false);
    co_return;
  }
  setPackName(pack->name);
  setShouldShowFirstLaunchPrompt(true);
}

void AssetPackService::dismissFirstLaunchPrompt() {
  setShouldShowFirstLaunchPrompt(false);
  m_environment.defaults->setValue(QLatin1String(kPromptSeenKey), true);
  // Writes the choice out now, so the prompt stays dismissed even if the process ends abruptly.
  m_environment.defaults->sync();
}

// --- Starting and cancelling -----------------------------------------------------------------------------------

void AssetPackService::startDownload(bool force) {
  assertMainThread();
  // One operation at a time: a further call is ignored, whatever its force argument says, until
  // the running one clears the ID.
  if (m_operationID) return;
  const QUuid id = QUuid::createUuid();
  const CancellationToken cancel;
  m_operationID = id;
  m_operationCancel = cancel;
  // The task is not awaited. The coroutine runs at once up to its first real wait and goes on by
  // itself, so the ID and token must be set before this call; an install that returns immediately
  // clears them again.
  operation(force, id, cancel);
}

QCoro::Task<void> AssetPackService::operation(bool force, QUuid id, CancellationToken cancel) {
  const std::weak_ptr<bool> alive = m_alive;
  QCoro::Task<void> install = runInstall(force, cancel);
  co_await install;
  if (alive.expired()) co_return;
  // Clears the slot only if it still belongs to this operation, so the token of another one is not
  // dropped.
  if (m_operationID == id) {
    m_operationID.reset();
    m_operationCancel.reset();
  }
}

void AssetPackService::cancelDownload() {
  // Works only while downloading; once the import has begun the call does nothing. The phase is
  // left alone here, and runInstall sets it to idle when the cancellation surfaces.
  if (m_phase != Phase::downloading) return;
  // Shown before the token is cancelled, because the ending clears the notice. In the other order
  // a prompt ending would be overwritten by this text and it would stay on screen.
  setNotice(AssetPackNotice{QStringLiteral("Cancelling ") + m_packName + kEllipsis, FeedbackKind::info});
  if (m_operationCancel) m_operationCancel->cancel();
}

// --- The install -----------------------------------------------------------------------------------------------

QSet<QUuid> AssetPackService::installedAssetIDs() const {
  QSet<QUuid> ids;
  for (const QString& text : m_environment.defaults->value(QLatin1String(kInstalledAssetIDsKey)).toStringList()) {
    const QUuid id = QUuid::fromString(text);
    // Text that is no UUID parses to the null UUID and is skipped, so a damaged entry does not
    // spoil the rest.
    if (!id.isNull()) ids.insert(id);
  }
  return ids;
}

// Replaces the whole earlier list. The order of the IDs follows the set and means nothing, and the
// caller does the sync.
void AssetPackService::recordInstall(qint64 version, const QSet<QUuid>& assetIDs) {
  m_environment.defaults->setValue(QLatin1String(kInstalledVersionKey), version);
  QStringList texts;
  for (const QUuid& id : assetIDs) texts.append(id.toString(QUuid::WithoutBraces).toUpper());
  m_environment.defaults->setValue(QLatin1String(kInstalledAssetIDsKey), texts);
}

void AssetPackService::handleDownloadProgress(double fraction, const QUuid& attemptID) {
  // Drops reports of an attempt that has ended or been replaced, which could otherwise move the
  // bar of a retry.
  if (m_activeDownloadAttemptID != attemptID) return;
  if (!std::isfinite(fraction)) return;
  const double raised = std::max(fraction, 0.0);
  const double shown = std::min(raised, 1.0);
  // Limits signals to steps of a hundredth: from 0.30, a report of 0.305 is skipped and 0.32 is
  // shown. A lower value gives a negative step and is skipped, so the bar does not run backwards.
  // 1.0 passes from 0.995 too, so the end is not lost.
  if (!m_downloadProgress || raised >= 1.0 || shown - *m_downloadProgress >= 0.01) setDownloadProgress(shown);
}

// Undoes the file copies of a failed import. Files stay if their asset belongs to the recorded
// earlier install or the Library still refers to them, because deleting those would break existing
// items.
void AssetPackService::removeCopiedMedia(const QList<LibraryItem>& copied) const {
  const QSet<QUuid> previous = installedAssetIDs();
  for (const LibraryItem& item : copied) {
    if (!item.url || previous.contains(item.id)) continue;
    if (m_environment.library && m_environment.library->refersToFile(*item.url)) continue;
    removeIgnoringErrors(item.url->toLocalFile());
  }
}

QCoro::Task<void> AssetPackService::runInstall(bool force, CancellationToken cancel) {
  // The phase is a second guard beside the operation ID: while it says busy, another run returns
  // without changing the visible state.
  if (m_phase == Phase::downloading || m_phase == Phase::importing) co_return;
  const std::weak_ptr<bool> alive = m_alive;
  setPhase(Phase::downloading);
  setDownloadProgress(std::nullopt);
  setNotice(AssetPackNotice{QStringLiteral("Downloading ") + m_packName + kEllipsis, FeedbackKind::info});
  setActivePack(std::nullopt, std::nullopt);
  if (m_environment.recordBreadcrumb) {
    m_environment.recordBreadcrumb(observability::AssetPackInstallStarted{std::nullopt, std::nullopt});
  }
  // A setting of 0 or less still gives one attempt. A setting of 2 means one try and one retry.
  const int attempts = std::max(1, m_environment.maxAttempts);
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::exception_ptr failure;
    try {
      // Inside the try, so a cancellation that arrives between two attempts takes the same ending
      // as one during a download.
      cancel.throwIfCancelled();
      QCoro::Task<void> trying = attemptInstall(force, cancel);
      co_await trying;
    } catch (const ServiceGone&) {
      // Returns without touching a member, since the object is gone. This handler must stay ahead
      // of the general one, which would store the exception as an ordinary failure.
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    setDownloadProgress(std::nullopt);
    if (!failure) {
      setPhase(Phase::idle);
      setNotice(AssetPackNotice{m_packName + QStringLiteral(" added to your Library."), FeedbackKind::success});
      co_return;
    }
    // Cancelled, unavailable and up to date are endings, not faults: they return to idle without a
    // log entry, a retry or a report.
    if (holds<OperationCancelled>(failure)) {
      setPhase(Phase::idle);
      setNotice(std::nullopt);
      co_return;
    }
    if (holds<PackUnavailable>(failure)) {
      setPhase(Phase::idle);
      setAvailablePack(std::nullopt);
      setNotice(std::nullopt);
      co_return;
    }
    if (holds<UpToDate>(failure)) {
      setPhase(Phase::idle);
      setNotice(std::nullopt);
      co_return;
    }
    logNonFatal(logLibrary(),
                QStringLiteral("Vorn asset pack install failed (attempt %1/%2)").arg(attempt).arg(attempts),
                describeError(failure));
    // Whatever is left is retried from the start, a digest mismatch included, and the next attempt
    // fetches the description anew. The phase goes back to downloading because the failure may
    // have come during the import.
    if (attempt < attempts) {
      setPhase(Phase::downloading);
      setNotice(AssetPackNotice{QStringLiteral("Retrying ") + m_packName + QStringLiteral(" download") + kEllipsis,
                                FeedbackKind::info});
      continue;
    }
    setPhase(Phase::failed);
    setNotice(
        AssetPackNotice{QStringLiteral("Couldn't add ") + m_packName + QStringLiteral(". Try again from the Library."),
                        FeedbackKind::error});
    if (m_environment.reportFailure) {
      // Has three states: empty when the failure is no AssetPackError, otherwise true for a digest
      // mismatch and false for the other kinds.
      std::optional<bool> hashMismatch;
      if (const std::optional<AssetPackError> packError = assetPackErrorIn(failure)) {
        hashMismatch = packError->kind() == AssetPackError::Kind::sha256Mismatch;
      }
      m_environment.reportFailure(observability::AssetPackInstallFailed{m_activePackID, m_activePackVersion, attempts,
                                                                        std::nullopt, hashMismatch},
                                  failure);
    }
  }
}

QCoro::Task<void> AssetPackService::attemptInstall(bool force, CancellationToken cancel) {
  const std::weak_ptr<bool> alive = m_alive;
  // A copy in the frame keeps the callables and the settings object alive across the waits, even
  // when the service is destroyed in between.
  const Environment environment = m_environment;
  DefaultAssetPackResponse pack;
  try {
    QCoro::Task<DefaultAssetPackResponse> request = environment.fetchDefault();
    pack = co_await request;
  } catch (...) {
    if (meansNoPack(std::current_exception())) throw PackUnavailable();
    throw;
  }
  stillAlive(alive);
  if (!isUsable(pack)) throw PackUnavailable();
  setAvailablePack(pack);
  setPackName(pack.name);
  setActivePack(pack.id, QString::number(pack.version));
  // A forced install skips only this comparison, so the same or an older version can be installed
  // again; the checks on the pack still apply.
  if (!force) {
    const qint64 installed = installedVersion();
    if (installed != 0 && installed >= pack.version) throw UpToDate();
  }

  const QUuid attemptID = QUuid::createUuid();
  m_activeDownloadAttemptID = attemptID;
  // Declared ahead of the steps that create files, so its destructor covers the exits after it. A
  // failed download leaves the archive path empty.
  AttemptFiles files;
  try {
    DownloadProgress progress = [alive, this, attemptID](double fraction) {
      if (!alive.expired()) handleDownloadProgress(fraction, attemptID);
    };
    QCoro::Task<QString> downloading =
        environment.downloadZip(*downloadURL(pack), std::move(progress), cancel, environment.temporaryFolder,
                                std::min(URLRequest::capForAnnouncedSize(pack.zip.sizeBytes), kMaxArchiveBytes));
    files.archive = co_await downloading;
  } catch (...) {
    if (!alive.expired() && m_activeDownloadAttemptID == attemptID) m_activeDownloadAttemptID.reset();
    // A download function may itself report that no pack is offered. This becomes the quiet
    // ending, so it is neither retried nor shown as a failure.
    if (const std::optional<AssetPackError> packError = assetPackErrorIn(std::current_exception());
        packError && packError->kind() == AssetPackError::Kind::packNotAvailable) {
      throw PackUnavailable();
    }
    throw;
  }
  stillAlive(alive);
  if (m_activeDownloadAttemptID == attemptID) m_activeDownloadAttemptID.reset();
  cancel.throwIfCancelled();

  // The job captures only the path, not the service, so it can finish after the service is gone.
  // The frame keeps the archive on disk until then.
  QFuture<QString> hashing =
      asset_pack_detail::inBackground<QString>([archive = files.archive] { return sha256Hex(archive); });
  const QString digest = co_await hashing;
  stillAlive(alive);
  cancel.throwIfCancelled();
  // Compared before extraction, so an archive with another digest is never unpacked.
  if (digest != pack.zip.sha256) throw AssetPackError::sha256Mismatch(pack.zip.sha256, digest);

  setPhase(Phase::importing);
  setDownloadProgress(std::nullopt);
  setNotice(AssetPackNotice{QStringLiteral("Adding ") + m_packName + QStringLiteral(" to your Library") + kEllipsis,
                            FeedbackKind::info});
  // Stored before the extraction starts, so a folder left half filled by a failure is removed with
  // the rest.
  files.folder =
      QDir(environment.temporaryFolder)
          .filePath(QStringLiteral("vorn-pack-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  const std::optional<qint64> freeBytes =
      environment.freeSpace ? environment.freeSpace(environment.temporaryFolder) : std::nullopt;
  ExtractionLimits limits{kMaxArchiveEntries, extractedBytesLimit(pack.zip.sizeBytes, freeBytes)};
  // Notes which limit applies: if the announced size alone would allow 500 bytes and the free
  // space lowers this to 300, the flag is true. With equal limits it is false.
  limits.limitedByFreeSpace = limits.maxTotalBytes < extractedBytesLimit(pack.zip.sizeBytes);
  QCoro::Task<void> extracting = unzipInBackground(files.archive, files.folder, limits);
  co_await extracting;
  stillAlive(alive);
  cancel.throwIfCancelled();

  const QString manifestPath = QDir(files.folder).filePath(QStringLiteral("manifest.json"));
  if (!QFileInfo::exists(manifestPath)) throw AssetPackError::manifestMissing();
  // The manifest is read only from a file of the folder itself: a link that resolves elsewhere is no manifest of
  // this pack.
  const QString realFolder = QFileInfo(files.folder).canonicalFilePath();
  // Both sides are resolved because the temporary folder may itself lie behind a link. If the
  // folder resolves to "/private/tmp/x", the manifest must resolve to
  // "/private/tmp/x/manifest.json".
  const QString realManifest = QFileInfo(manifestPath).canonicalFilePath();
  if (realFolder.isEmpty() || realManifest != QDir(realFolder).filePath(QStringLiteral("manifest.json"))) {
    throw AssetPackError::manifestMissing();
  }
  QFile manifestFile(manifestPath);
  if (!manifestFile.open(QIODevice::ReadOnly)) {
    throw std::filesystem::filesystem_error(
        QStringLiteral("Cannot read manifest.json: %1").arg(manifestFile.errorString()).toStdString(),
        std::make_error_code(std::errc::io_error));
  }
  // Read whole to be decoded: a manifest lists tens of assets, so one past the cap is no manifest of a pack.
  const QByteArray manifestBytes = manifestFile.read(kMaxManifestBytes + 1);
  manifestFile.close();
  // The read asks for one byte more than the cap to tell "full" from "too long": with a cap of 10,
  // a file of 10 bytes reads as 10 and passes, one of 50 reads as 11 and fails.
  if (manifestBytes.size() > kMaxManifestBytes) {
    throw AssetPackError::extractionFailed(
        ARCHIVE_FATAL, QStringLiteral("manifest.json is longer than %1 bytes").arg(kMaxManifestBytes));
  }
  const AssetPackManifest manifest = AssetPackManifest::decode(manifestBytes);

  // Made outside the try and shared with the copying step, so the handler below can still see
  // which files to remove when that step throws and returns no list.
  const auto copied = std::make_shared<QList<LibraryItem>>();
  QSet<QUuid> installedIDs;
  try {
    QCoro::Task<QList<LibraryItem>> making = makeLibraryItems(manifest, files.folder, copied);
    const QList<LibraryItem> items = co_await making;
    stillAlive(alive);
    const QSet<QUuid> previous = installedAssetIDs();
    // The last point where a cancellation counts. After it the items are handed over and recorded,
    // so the Library and the settings do not drift apart through a late cancel.
    cancel.throwIfCancelled();
    for (const LibraryItem& item : items) installedIDs.insert(item.id);
    QFuture<void> handing = environment.library->installPresetItems(items, previous);
    co_await handing;
    stillAlive(alive);
  } catch (const ServiceGone&) {
    // Passed on first, because the clean-up below uses members of the service.
    throw;
  } catch (...) {
    if (!alive.expired()) removeCopiedMedia(*copied);
    throw;
  }
  // Recorded only after the Library has taken the items. A failure before this leaves the old
  // version in the settings, so the pack is still offered.
  recordInstall(manifest.pack.version, installedIDs);
  // An install from elsewhere also settles the first-launch question, so the prompt does not come
  // up later for a pack the user already has.
  m_environment.defaults->setValue(QLatin1String(kPromptSeenKey), true);
  m_environment.defaults->sync();
}

}  // namespace vorn
