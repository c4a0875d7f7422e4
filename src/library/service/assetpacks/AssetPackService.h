#pragma once

#include "design/surfaces/FeedbackKind.h"
#include "library/service/assetpacks/AssetPackRecords.h"
#include "media/VornObservability.h"
#include "model/LibraryItem.h"
#include "platform/CancellationToken.h"
#include "platform/SharedFlight.h"
#include "platform/network/URLRequest.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class AssetPackLibrarySink;

// What one extraction of a pack may unpack: the entries and the bytes all its files add up to. A starter pack holds
// tens of media files; its media hardly compress, so what it unpacks to is close to the archive's own size, which
// the install holds to the size the back end announced.
struct AssetPackExtractionLimits {
  static constexpr qint64 kMaxEntries = 10'000;
  // Far above any starter pack, and the ceiling whatever size the back end announces.
  static constexpr qint64 kMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
  qint64 maxEntries = kMaxEntries;
  qint64 maxTotalBytes = kMaxTotalBytes;
  // Set when maxTotalBytes is the room the disk it unpacks to leaves (less what an install keeps free), below what
  // the archive itself is allowed: a pack that outgrows it is refused for the disk's want of space.
  bool limitedByFreeSpace = false;
};

// The one message the starter pack shows the user at a time; the root shows it with its kind.
struct AssetPackNotice {
  QString message;
  VornFoundation::Surface::FeedbackKind kind = VornFoundation::Surface::FeedbackKind::info;
  friend bool operator==(const AssetPackNotice&, const AssetPackNotice&) = default;
};

// The curated starter pack: asks the back end whether a default pack is offered, decides the first-launch prompt,
// and downloads, verifies, extracts and hands the pack's presets to the Library with retries. It publishes what the
// root and the Library's download bar show: the phase, one notice, the download progress and the pack's name. One
// process-wide instance (`shared()`), used by the application shell and the download bar. Main thread; the digest,
// extraction and file copies run off it and are awaited.
class AssetPackService : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, downloading, importing, failed };

  static constexpr char kPromptSeenKey[] = "VornAssetPackPromptSeen";
  static constexpr char kInstalledVersionKey[] = "VornAssetPackInstalledVersion";
  static constexpr char kInstalledAssetIDsKey[] = "VornAssetPackInstalledAssetIDs";
  static constexpr char kDefaultPackPath[] = "/v1/asset-packs/default";
  static constexpr qint64 kDigestChunkBytes = 1024 * 1024;
  static constexpr qint64 kMaxManifestBytes = 16 * 1024 * 1024;

  // Called on the main thread with the fraction downloaded (not clamped).
  using DownloadProgress = std::function<void(double fraction)>;
  using FetchDefault = std::function<QCoro::Task<DefaultAssetPackResponse>()>;
  // Downloads the archive into a file of its own in `temporaryFolder` and gives its path; cancelling the token
  // ends it with OperationCancelled and no file left. A body longer than `maxBytes` fails, leaving no file.
  using DownloadZip = std::function<QCoro::Task<QString>(QUrl url, DownloadProgress progress, CancellationToken cancel,
                                                         QString temporaryFolder, qint64 maxBytes)>;

  // What the service reaches outside itself, fixed at construction. `live()` is the shared instance's: the
  // authorised back-end client, the application's URL session, the standard settings, the Library service, two
  // attempts, the system's temporary folder and the observability facade.
  struct Environment {
    FetchDefault fetchDefault;
    DownloadZip downloadZip;
    std::shared_ptr<QSettings> defaults;
    AssetPackLibrarySink* library = nullptr;
    int maxAttempts = 2;
    QString temporaryFolder;
    // The bytes free on the disk that holds a folder; none when that cannot be told (no bound from the disk then).
    std::function<std::optional<qint64>(const QString& folder)> freeSpace;
    std::function<void(const VornObservabilityEvent&, const std::exception_ptr&)> reportFailure;
    std::function<void(const VornObservabilityBreadcrumb&)> recordBreadcrumb;

    static Environment live();
  };

  static AssetPackService& shared();

  explicit AssetPackService(Environment environment, QObject* parent = nullptr);
  ~AssetPackService() override;

  Phase phase() const { return m_phase; }
  const std::optional<AssetPackNotice>& notice() const { return m_notice; }
  const QString& packName() const { return m_packName; }
  const std::optional<DefaultAssetPackResponse>& availablePack() const { return m_availablePack; }
  bool isCheckingAvailability() const { return m_isCheckingAvailability; }
  std::optional<double> downloadProgress() const { return m_downloadProgress; }
  bool shouldShowFirstLaunchPrompt() const { return m_shouldShowFirstLaunchPrompt; }
  const std::optional<QString>& activePackID() const { return m_activePackID; }
  const std::optional<QString>& activePackVersion() const { return m_activePackVersion; }
  QSettings& defaults() const { return *m_environment.defaults; }
  // The version stored under kInstalledVersionKey; 0 when none is.
  qint64 installedVersion() const;

  // The root clears these two.
  void setNotice(std::optional<AssetPackNotice> notice);
  void setShouldShowFirstLaunchPrompt(bool show);

  // The prompt's message, with the pack's size in decimal units when a pack is known.
  QString firstLaunchPromptMessage() const;
  // Decides the first-launch prompt; run when the root appears and whenever the signed-in user changes. `cancel`
  // is the caller's: cancelling it hides the prompt but lets the shared check finish.
  QCoro::Task<void> refreshFirstLaunchPrompt(bool isSignedIn, CancellationToken cancel = {});
  // The usable default pack, or none. Callers at the same time share one request. Never throws.
  QCoro::Task<std::optional<DefaultAssetPackResponse>> checkAvailability();
  // Starts the install unless one is running; `force` installs even when the installed version is current.
  void startDownload(bool force);
  // Only while downloading: the notice says so and the operation ends as cancelled.
  void cancelDownload();
  // Hides the prompt now and at every later launch.
  void dismissFirstLaunchPrompt();

  static bool isUsable(const DefaultAssetPackResponse& pack);
  static std::optional<QUrl> downloadURL(const DefaultAssetPackResponse& pack);

  // File steps of an install; they keep no state. The first two block (run them off the main thread).
  // The file's SHA-256 as 64 lower-case hexadecimal digits, read in 1 MiB chunks. Throws
  // std::filesystem::filesystem_error when the file cannot be opened or read.
  static QString sha256Hex(const QString& file);
  using ExtractionLimits = AssetPackExtractionLimits;
  static constexpr qint64 kMaxArchiveEntries = AssetPackExtractionLimits::kMaxEntries;
  static constexpr qint64 kMaxExtractedBytes = AssetPackExtractionLimits::kMaxTotalBytes;
  // The extraction's byte limit for an archive announced as `zipBytes` long, never above kMaxExtractedBytes; with
  // `freeBytes`, the space free where it unpacks, never above that less kFreeSpaceReserve either.
  static qint64 extractedBytesLimit(qint64 zipBytes, std::optional<qint64> freeBytes = std::nullopt);
  // What an install leaves free on the disk it unpacks to.
  static constexpr qint64 kFreeSpaceReserve = qint64(256) * 1024 * 1024;
  // The most an archive download takes, whatever size the back end announces.
  static constexpr qint64 kMaxArchiveBytes = kMaxExtractedBytes;
  // Unpacks the zip archive into `destination` (made with its parents) with the archive's relative paths. An entry
  // with an absolute path, a ".." step, a link that resolves out of the folder (followed through the links already
  // made), a path through a link, or one past the limits is refused: AssetPackError::extractionFailed with the
  // reason, like any other failure of the archive.
  static void unzip(const QString& archive, const QString& destination, ExtractionLimits limits = {});
  static QCoro::Task<void> unzipInBackground(QString archive, QString destination, ExtractionLimits limits = {});
  // The manifest's supported assets as preset Library items, each file copied into the Library's media folder one
  // at a time off the main thread. `copied` receives each copy as it is made, so a caller can remove them when a
  // later step fails. Throws AssetPackError::noSupportedAssets when no item was made, or a copy's error.
  static QCoro::Task<QList<LibraryItem>> makeLibraryItems(AssetPackManifest manifest, QString extractedAt,
                                                          std::shared_ptr<QList<LibraryItem>> copied = nullptr);

  // The shared instance's download: a plain GET streamed to "vorn-pack-dl-<UUID>.zip" in `temporaryFolder`, with a
  // fraction reported only when the size is known and a final 1.0; a status outside 200–299 deletes the file and
  // fails with AssetPackError::downloadFailed; a body over `maxBytes` deletes it and fails as a network failure
  // (dataLengthExceedsMaximum).
  static QCoro::Task<QString> liveDownloadZip(QUrl url, DownloadProgress progress, CancellationToken cancel,
                                              QString temporaryFolder,
                                              qint64 maxBytes = URLRequest::kDefaultMaxDownloadBytes);

  // The ids the previous install put into the Library.
  QSet<QUuid> installedAssetIDs() const;
  void recordInstall(qint64 version, const QSet<QUuid>& assetIDs);
  // One report of the download of `attemptID`; reports of another attempt are dropped.
  void handleDownloadProgress(double fraction, const QUuid& attemptID);

 Q_SIGNALS:
  void phaseChanged();
  void noticeChanged();
  void packNameChanged();
  void availablePackChanged();
  void isCheckingAvailabilityChanged();
  void downloadProgressChanged();
  void shouldShowFirstLaunchPromptChanged();
  void activePackChanged();

 private:
  QCoro::Task<std::optional<DefaultAssetPackResponse>> fetchAvailablePack();
  QCoro::Task<void> runInstall(bool force, CancellationToken cancel);
  QCoro::Task<void> attemptInstall(bool force, CancellationToken cancel);
  QCoro::Task<void> operation(bool force, QUuid operationID, CancellationToken cancel);
  // Removes the media a failed attempt copied, unless the Library or the previous install refers to it.
  void removeCopiedMedia(const QList<LibraryItem>& copied) const;

  void setPhase(Phase phase);
  void setPackName(QString name);
  void setAvailablePack(std::optional<DefaultAssetPackResponse> pack);
  void setIsCheckingAvailability(bool checking);
  void setDownloadProgress(std::optional<double> progress);
  void setActivePack(std::optional<QString> id, std::optional<QString> version);

  Environment m_environment;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  Phase m_phase = Phase::idle;
  std::optional<AssetPackNotice> m_notice;
  QString m_packName = QStringLiteral("Vorn starter pack");
  std::optional<DefaultAssetPackResponse> m_availablePack;
  bool m_isCheckingAvailability = false;
  std::optional<double> m_downloadProgress;
  bool m_shouldShowFirstLaunchPrompt = false;
  std::optional<QString> m_activePackID;
  std::optional<QString> m_activePackVersion;
  // The running availability check; its joiners read its result.
  struct AvailabilityCheck : SharedFlight {
    std::optional<DefaultAssetPackResponse> result;
  };
  std::shared_ptr<AvailabilityCheck> m_availabilityCheck;
  std::optional<QUuid> m_activeDownloadAttemptID;
  // The running install operation: its identity and its cancellation.
  std::optional<QUuid> m_operationID;
  std::optional<CancellationToken> m_operationCancel;
};

}  // namespace vorn
