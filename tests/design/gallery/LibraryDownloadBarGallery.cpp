// The starter pack's download bar over the Library's preset sections, in each of its states.
#include "DesignGallery.h"
#include "library/service/LibraryService.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "library/views/VornAssetsDownloadBar.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace vorn {
namespace {

// The offer's digest is computed from these bytes and the finished download writes the same ones,
// so the two agree whatever the text says.
const QByteArray kDownloadBarGalleryArchive = "not a zip: the gallery's install stops after the digest";

QString downloadBarGalleryFolder() {
  // Holds one subfolder per state and is removed with its contents when the program ends.
  static QTemporaryDir folder;
  return folder.path();
}

// Takes nothing: the gallery's installs never get as far as the Library.
class DownloadBarGallerySink : public AssetPackLibrarySink {
 public:
  // A default-constructed future carries no result, so this reply is fit just for a call whose
  // result is not read.
  QFuture<void> installPresetItems(const QList<LibraryItem>&, const QSet<QUuid>&) override { return {}; }
  bool refersToFile(const QUrl&) const override { return false; }
};

// Nothing is awaited, so the coroutine runs to its end without suspending and needs no network.
QCoro::Task<DefaultAssetPackResponse> downloadBarGalleryOffer() {
  DefaultAssetPackResponse pack;
  pack.id = QStringLiteral("pack_starter");
  pack.slug = QStringLiteral("starter");
  pack.name = QStringLiteral("Vorn Starter Sounds");
  pack.description = QStringLiteral("Sounds and loops to begin with.");
  // The installed state stores this same number as its installed version; change both together.
  pack.version = 3;
  pack.zip.downloadUrl = QStringLiteral("https://cdn.example.com/starter.zip");
  // A figure for the offer alone; the bytes that downloadBarGalleryWrittenDownload writes are far
  // fewer.
  pack.zip.sizeBytes = 48'000'000;
  pack.zip.sha256 =
      QString::fromLatin1(QCryptographicHash::hash(kDownloadBarGalleryArchive, QCryptographicHash::Sha256).toHex());
  co_return pack;
}

// A download that goes on until it is cancelled.
QCoro::Task<QString> downloadBarGalleryStalledDownload(CancellationToken cancel) {
  // Shared by the cancel callback and this coroutine, so it stays alive for whichever of them ends
  // last.
  const auto stopped = std::make_shared<SharedFlight>();
  // Kept in a named local so that the registration lives in the coroutine's frame for as long as
  // the wait lasts.
  const CancellationToken::Registration registration = cancel.onCancel([stopped] { stopped->finish(); });
  SharedFlightAwaiter waiting{stopped};
  co_await waiting;
  // Reached once the cancel callback has finished the flight, so this task ends by throwing and
  // never yields a path.
  throw OperationCancelled();
}

// The folder is taken by value, which puts a copy in the coroutine's frame. The file is closed as
// the locals are destroyed, before an awaiting caller resumes, so that caller finds all the bytes
// on disk.
QCoro::Task<QString> downloadBarGalleryWrittenDownload(QString folder) {
  const QString path = QDir(folder).filePath(
      QStringLiteral("vorn-pack-dl-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".zip"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(kDownloadBarGalleryArchive);
  co_return path;
}

// The numeric values also name each state's folder, so they must stay distinct.
enum class DownloadBarGalleryState { offered, installed, downloading, adding };

// One service per state, kept for the run: the bar holds it while the gallery renders it. The application owns
// them, so that they go, and cancel the download still running, while the application is still there.
AssetPackService* downloadBarGalleryService(DownloadBarGalleryState state) {
  // Static because the services keep a plain pointer to it after this function returns. It has no
  // state, so all of them can share it.
  static DownloadBarGallerySink sink;
  static std::map<DownloadBarGalleryState, QPointer<AssetPackService>> services;
  // The first lookup of a state inserts a null pointer, which the code below fills. A QPointer
  // goes back to null when the application deletes the service, so it does not dangle.
  QPointer<AssetPackService>& service = services[state];
  if (service) return service.data();
  const QString folder = QDir(downloadBarGalleryFolder()).filePath(QString::number(static_cast<int>(state)));
  QDir().mkpath(folder);
  AssetPackService::Environment environment;
  environment.fetchDefault = &downloadBarGalleryOffer;
  environment.downloadZip = [state](QUrl, AssetPackService::DownloadProgress, CancellationToken cancel,
                                    QString into, qint64) {
    // Both helpers return the same task type, as the lambda needs. The adding state gets a
    // finished file and moves on; the downloading state gets a task that stays pending.
    if (state == DownloadBarGalleryState::adding) return downloadBarGalleryWrittenDownload(into);
    return downloadBarGalleryStalledDownload(std::move(cancel));
  };
  // A settings file in the state's own folder keeps the user's settings untouched and the states
  // apart.
  environment.defaults =
      std::make_shared<QSettings>(QDir(folder).filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  if (state == DownloadBarGalleryState::installed) {
    // Equal to the version on offer, so the pack counts as installed at its current version.
    environment.defaults->setValue(QLatin1String(AssetPackService::kInstalledVersionKey), 3);
  }
  environment.library = &sink;
  environment.maxAttempts = 1;
  environment.temporaryFolder = folder;
  service = new AssetPackService(std::move(environment), QCoreApplication::instance());
  return service.data();
}

void addLibraryDownloadBarGallery(QList<DesignGallery::Entry>& entries) {
  struct Shown {
    const char* state;
    DownloadBarGalleryState service;
  };
  for (const Shown& shown :
       {Shown{"offered", DownloadBarGalleryState::offered},
        Shown{"offered-installed", DownloadBarGalleryState::installed},
        Shown{"downloading", DownloadBarGalleryState::downloading}, Shown{"adding", DownloadBarGalleryState::adding}}) {
    entries.append({QStringLiteral("Library download bar"), QString::fromLatin1(shown.state),
                    [shown]() -> QWidget* {
                      // The step below asks for the service by the same state and gets this same
                      // object, so what it starts shows in this bar.
                      AssetPackService* service = downloadBarGalleryService(shown.service);
                      auto* bar = new VornAssetsDownloadBar(service);
                      bar->setFixedWidth(760);
                      // The bar goes through showing and layout like a visible widget, but no
                      // window appears.
                      bar->setAttribute(Qt::WA_DontShowOnScreen);
                      bar->show();
                      return bar;
                    },
                    [shown](QWidget* widget) {
                      auto* bar = static_cast<VornAssetsDownloadBar*>(widget);
                      AssetPackService* service = downloadBarGalleryService(shown.service);
                      // Runs the event loop in slices of up to 5 ms until the condition holds or 3
                      // seconds have passed. A timeout raises no error; the bar is then drawn in
                      // whatever phase was reached.
                      const auto settle = [](const std::function<bool()>& done) {
                        const QDeadlineTimer deadline(3000);
                        while (!done() && !deadline.hasExpired())
                          QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                      };
                      // The offer arrives through the event loop, and a download can start only
                      // once there is a pack, so this wait comes first.
                      settle([service] { return service->availablePack().has_value(); });
                      if (shown.service == DownloadBarGalleryState::downloading ||
                          shown.service == DownloadBarGalleryState::adding) {
                        service->startDownload(false);
                        const AssetPackService::Phase wanted = shown.service == DownloadBarGalleryState::adding
                                                                   ? AssetPackService::Phase::importing
                                                                   : AssetPackService::Phase::downloading;
                        // Event handling stops here as soon as the wanted phase is seen, which
                        // leaves the bar in that phase for drawing.
                        settle([service, wanted] { return service->phase() == wanted; });
                      }
                      // The width is fixed at 760, so this changes just the height, to suit what
                      // the bar shows after the phase change.
                      bar->adjustSize();
                    }});
  }
}

// Registers the section as the program starts; the services are made later, on the first use of
// each state.
const bool libraryDownloadBarGalleryRegistered =
    DesignGallery::addSection(QStringLiteral("89-library-download-bar"), &addLibraryDownloadBarGallery);

}  // namespace
}  // namespace vorn
