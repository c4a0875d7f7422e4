#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "cloud/ProjectDownloadFailure.h"
#include "cloud/download/ProjectAssetFetcher.h"
#include "cloud/sync/api/Gzip.h"
#include "model/Project.h"
#include "platform/CancellationToken.h"
#include "storage/CloudLinkage.h"
#include "storage/ProjectStub.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

class ProjectsLibrary;

// Turns one cloud project into a local bundle linked to it: reads the head revision, decodes its document, fetches
// the manifest's files into a staging folder of the destination (".vorn-download-<id>.vornproj-partial", the same
// for every attempt, so a failed attempt's verified files are reused), writes the bundle there under its lock,
// gives it a free name, moves it into place and registers it with the projects library. `phase` is what the
// project list shows. The cloud projects service makes one per download, runs it from the project list's
// download action and cancels it through cancel(). Main thread.
class ProjectDownloader : public QObject {
  Q_OBJECT

 public:
  struct Phase {
    enum class Kind { downloading, finished, failed, idle, fetchingHead, materializing };
    Kind kind = Kind::idle;
    double fraction = 0;                            // downloading
    QUrl bundleURL;                                 // finished
    std::optional<ProjectDownloadFailure> failure;  // failed

    static Phase idle() { return {}; }
    static Phase of(Kind kind) {
      Phase phase;
      phase.kind = kind;
      return phase;
    }
    static Phase fetchingHead() { return of(Kind::fetchingHead); }
    static Phase materializing() { return of(Kind::materializing); }
    static Phase downloading(double fraction) {
      Phase phase = of(Kind::downloading);
      phase.fraction = fraction;
      return phase;
    }
    static Phase finished(QUrl bundleURL) {
      Phase phase = of(Kind::finished);
      phase.bundleURL = std::move(bundleURL);
      return phase;
    }
    static Phase failed(ProjectDownloadFailure failure) {
      Phase phase = of(Kind::failed);
      phase.failure = std::move(failure);
      return phase;
    }

    friend bool operator==(const Phase&, const Phase&) = default;
  };

  // The calls a download makes.
  struct Exchanges {
    std::function<QCoro::Task<HeadRevisionDTO>(QUuid projectID)> head;
    ProjectAssetFetcher::Exchanges assets;
  };
  using ExchangesSource = std::function<Exchanges(QUuid projectID)>;
  // Told the final bundle once it is in place.
  using RegisterInLibrary = std::function<QCoro::Task<void>(QUrl bundleURL)>;
  // The bytes free for important use on the volume of a folder; none when that cannot be read (the check is then
  // skipped).
  using CapacityProbe = std::function<std::optional<qint64>(const QString& folder)>;

  explicit ProjectDownloader(QObject* parent = nullptr);
  ~ProjectDownloader() override;

  const Phase& phase() const { return m_phase; }
  // Notifies only when the value differs.
  void setPhase(const Phase& phase);
  // The fetcher's progress as the `downloading` phase.
  void reportDownloadProgress(double fraction) { setPhase(Phase::downloading(fraction)); }

  // Replaces the live calls (tests).
  void setExchangesOverride(ExchangesSource source) { m_exchangesOverride = std::move(source); }
  void setRegisterInLibrary(RegisterInLibrary registerInLibrary) { m_registerInLibrary = std::move(registerInLibrary); }
  // The account whose cloud the project is downloaded from: the bundle's link names it.
  void setAccountID(std::optional<QString> accountID) { m_accountID = std::move(accountID); }
  void setCapacityProbe(CapacityProbe probe) { m_capacityProbe = std::move(probe); }
  // The largest head document taken (Gzip::kMaxDecodedBytes unless a test sets a lower one).
  void setMaxDocumentBytes(qint64 bytes) { m_maxDocumentBytes = bytes; }
  // The clock the fetcher ages its download links by.
  void setClock(ProjectAssetFetcher::Clock clock) { m_clock = std::move(clock); }

  // The one entry: downloads the project into `destinationFolder` and answers the final phase (finished, failed,
  // or idle when the downloader was destroyed meanwhile), which it also stores in `phase`. A failure is logged in
  // the sync category. Never throws.
  QCoro::Task<Phase> download(RemoteProjectSummary summary, QString destinationFolder);
  // Whether a download runs; cancel() stops it at its next check, and it then ends failed with `cancelled`.
  bool isDownloading() const { return m_activeCancel.has_value(); }
  void cancel();

  // The live calls for one project: the head through the projects API, the assets through the fetcher's.
  static Exchanges liveExchanges(QUuid projectID);
  // Notes the bundle as recent in `library` and waits for its next listing.
  static RegisterInLibrary registeringIn(ProjectsLibrary& library);
  // QStorageInfo's free bytes for the folder's volume.
  static std::optional<qint64> volumeCapacity(const QString& folder);

  // ".vorn-download-<lower-case id>.vornproj-partial".
  static QString stagingFolderName(const QUuid& projectID);
  // A project name as a file-name stem: each of / \ : * ? " < > | becomes "-", blanks at both ends go, and
  // nothing left gives "Untitled Project".
  static QString bundleBaseName(const QString& name);
  // "<base>.vornproj", else "<base> 2.vornproj" … "<base> 998.vornproj", the first that does not exist. A taken
  // name whose bundle lock another writer holds fails as bundleBusy (the project is open); none free fails as
  // transport.
  static QString freeBundlePath(const QString& baseName, const QString& folder);
  // project.json and metadata.json of the staging bundle, with the cloud linkage and a sha cache of the
  // manifest's files as they now are on disk. Throws ProjectDownloadFailure::transport.
  static void writeBundle(const Project& project, const QList<ManifestEntry>& manifest, const CloudLinkage& linkage,
                          const QString& stagingPath);
  static ProjectDownloadFailure unreadableDocument(const std::exception_ptr& error);
  static QString failureLogMessage(const QUuid& projectID);

 Q_SIGNALS:
  void phaseChanged();

 private:
  static QCoro::Task<Phase> runDownload(QPointer<ProjectDownloader> self, RemoteProjectSummary summary,
                                        QString destinationFolder, Exchanges exchanges, CancellationToken cancel);
  static QCoro::Task<QUrl> performDownload(QPointer<ProjectDownloader> self, RemoteProjectSummary summary,
                                           QString destinationFolder, Exchanges exchanges, CancellationToken cancel);

  Phase m_phase;
  ExchangesSource m_exchangesOverride;
  RegisterInLibrary m_registerInLibrary;
  std::optional<QString> m_accountID;
  CapacityProbe m_capacityProbe = &ProjectDownloader::volumeCapacity;
  qint64 m_maxDocumentBytes = Gzip::kMaxDecodedBytes;
  ProjectAssetFetcher::Clock m_clock = &ContinuousClock::now;
  std::optional<CancellationToken> m_activeCancel;
};

}  // namespace vorn
