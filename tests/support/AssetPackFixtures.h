#pragma once

// Header-only: for test executables that link vorn::library. Zips, manifests, a Library stand-in and folders for
// the starter pack's tests, its views' tests and the design gallery.

#include "backend/VornError.h"
#include "library/service/LibraryService.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "platform/CancellationToken.h"
#include "platform/SharedFlight.h"
#include "storage/LibrarySnapshot.h"
#include "storage/StorageError.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPromise>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>

namespace vorn::test {

// One entry of a zip made for a test: a file with its bytes, a folder, or a link to `linkTarget`.
struct ZipEntry {
  enum class Type { file, folder, symlink };
  ZipEntry(QString path, QByteArray bytes, Type type = Type::file, QString linkTarget = {})
      : path(std::move(path)), bytes(std::move(bytes)), type(type), linkTarget(std::move(linkTarget)) {}
  QString path;
  QByteArray bytes;
  Type type = Type::file;
  QString linkTarget;
};

// A zip archive of `entries` in order, written by the archive library as any zip tool would.
inline QByteArray makeZip(const QList<ZipEntry>& entries) {
  TempDir scratch;
  const QString file = scratch.path(QStringLiteral("made.zip"));
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_filename(writer, QFile::encodeName(file).constData());
  for (const ZipEntry& entry : entries) {
    archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, entry.path.toUtf8().constData());
    switch (entry.type) {
      case ZipEntry::Type::file:
        archive_entry_set_filetype(header, AE_IFREG);
        archive_entry_set_perm(header, 0644);
        archive_entry_set_size(header, entry.bytes.size());
        break;
      case ZipEntry::Type::folder:
        archive_entry_set_filetype(header, AE_IFDIR);
        archive_entry_set_perm(header, 0755);
        break;
      case ZipEntry::Type::symlink:
        archive_entry_set_filetype(header, AE_IFLNK);
        archive_entry_set_perm(header, 0777);
        archive_entry_set_symlink(header, entry.linkTarget.toUtf8().constData());
        break;
    }
    archive_write_header(writer, header);
    if (entry.type == ZipEntry::Type::file && !entry.bytes.isEmpty()) {
      archive_write_data(writer, entry.bytes.constData(), static_cast<size_t>(entry.bytes.size()));
    }
    archive_entry_free(header);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  QFile made(file);
  made.open(QIODevice::ReadOnly);
  return made.readAll();
}

// A manifest asset of `type` at `file` with a fresh id; no category or metadata.
inline QJsonObject manifestAsset(const QString& type, const QString& file, const QString& name = QStringLiteral("Clip"),
                                 qint64 sizeBytes = 4) {
  return QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("file"), file},
                     {QStringLiteral("mime"), QStringLiteral("audio/wav")},
                     {QStringLiteral("sizeBytes"), sizeBytes},
                     {QStringLiteral("sha256"), QStringLiteral("ab")}};
}

inline QByteArray manifestJSON(const QJsonArray& assets, qint64 version = 7) {
  const QJsonObject pack{{QStringLiteral("slug"), QStringLiteral("starter")},
                         {QStringLiteral("name"), QStringLiteral("Vorn Starter Sounds")},
                         {QStringLiteral("description"), QStringLiteral("Sounds")},
                         {QStringLiteral("version"), version}};
  return QJsonDocument(QJsonObject{{QStringLiteral("pack"), pack}, {QStringLiteral("assets"), assets}}).toJson();
}

// The usual pack: a sound effect, a music loop and a video, with the manifest at the root.
inline QByteArray starterZip(qint64 manifestVersion = 7) {
  const QJsonArray assets{
      manifestAsset(QStringLiteral("sfx"), QStringLiteral("sfx/whoosh.wav"), QStringLiteral("Whoosh")),
      manifestAsset(QStringLiteral("music"), QStringLiteral("music/loop.mp3"), QStringLiteral("Loop")),
      manifestAsset(QStringLiteral("video"), QStringLiteral("clip.mp4"), QStringLiteral("Clip"))};
  return makeZip({{QStringLiteral("manifest.json"), manifestJSON(assets, manifestVersion)},
                  {QStringLiteral("sfx/"), {}, ZipEntry::Type::folder},
                  {QStringLiteral("sfx/whoosh.wav"), "WAVE"},
                  {QStringLiteral("music/loop.mp3"), "MP3!"},
                  {QStringLiteral("clip.mp4"), "MP4!"}});
}

// A Library that takes the presets as the real one would (or fails), and says which files its items name.
class FakeLibrarySink : public AssetPackLibrarySink {
 public:
  QFuture<void> installPresetItems(const QList<LibraryItem>& items, const QSet<QUuid>& replacing) override {
    calls.append({items, replacing});
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    if (holdNext) {
      held = std::make_shared<QPromise<void>>(std::move(promise));
      holdNext = false;
      return future;
    }
    if (failWith) {
      promise.setException(std::make_exception_ptr(FileError(FileError::kFileWriteUnknown, *failWith)));
    } else {
      installed = items;
    }
    promise.finish();
    return future;
  }
  bool refersToFile(const QUrl& file) const override { return referred.contains(file); }

  struct Call {
    QList<LibraryItem> items;
    QSet<QUuid> replacing;
  };
  QList<Call> calls;
  QList<LibraryItem> installed;
  std::optional<QString> failWith;
  QSet<QUrl> referred;
  // The next hand-over waits until `held` is finished.
  bool holdNext = false;
  std::shared_ptr<QPromise<void>> held;
};

// A Library root of its own for the copies, and settings in a file of their own.
struct AssetPackFolders {
  TempDir root;
  ScopedEnvironmentVariable libraryRoot{"VORN_LIBRARY_ROOT_FOR_TESTS", root.path(QStringLiteral("support"))};
  QString temporary = root.path(QStringLiteral("tmp"));
  std::shared_ptr<QSettings> defaults =
      std::make_shared<QSettings>(root.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);

  AssetPackFolders() { QDir().mkpath(temporary); }
  QString mediaFolder() const { return QDir(LibrarySnapshot::rootURL()).filePath(QStringLiteral("media")); }
  QStringList mediaFiles() const { return QDir(mediaFolder()).entryList(QDir::Files); }
  QStringList temporaryEntries() const {
    return QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
};

namespace asset_pack_fixture_detail {

// A download that never ends until its token is cancelled.
inline QCoro::Task<QString> stalledDownload(CancellationToken cancel) {
  const auto released = std::make_shared<SharedFlight>();
  const CancellationToken::Registration registration = cancel.onCancel([released] { released->finish(); });
  SharedFlightAwaiter waiting{released};
  co_await waiting;
  throw OperationCancelled();
}

// A download that writes `bytes` into the temporary folder at once.
inline QCoro::Task<QString> writtenDownload(QByteArray bytes, QString folder,
                                            AssetPackService::DownloadProgress progress) {
  const QString path =
      QDir(folder).filePath(QStringLiteral("vorn-pack-dl-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  file.close();
  if (progress) progress(1.0);
  co_return path;
}

inline QCoro::Task<DefaultAssetPackResponse> answer(std::optional<DefaultAssetPackResponse> pack) {
  if (!pack) throw VornError::http(404);
  co_return *pack;
}

}  // namespace asset_pack_fixture_detail

// A starter-pack service whose back end answers from memory: `offered` (404 when none), and a download that writes
// `archive` or, with `downloadStalls`, waits until cancelled. Counts the back end's answers.
struct InMemoryAssetPacks {
  AssetPackFolders folders;
  FakeLibrarySink sink;
  std::optional<DefaultAssetPackResponse> offered;
  QByteArray archive;
  bool downloadStalls = false;
  int fetches = 0;
  std::unique_ptr<AssetPackService> service;

  void offer(QByteArray zip, qint64 version = 1) {
    archive = std::move(zip);
    offered = decodeJson<DefaultAssetPackResponse>(QJsonValue(
        FakeBackend::assetPackRecord(QUrl(QStringLiteral("https://cdn.example.com/pack.zip")), archive, version)));
  }

  AssetPackService& make() {
    AssetPackService::Environment environment;
    environment.fetchDefault = [this] {
      ++fetches;
      return asset_pack_fixture_detail::answer(offered);
    };
    environment.downloadZip = [this](QUrl, AssetPackService::DownloadProgress progress, CancellationToken cancel,
                                     QString folder, qint64) {
      if (downloadStalls) return asset_pack_fixture_detail::stalledDownload(std::move(cancel));
      return asset_pack_fixture_detail::writtenDownload(archive, std::move(folder), std::move(progress));
    };
    environment.defaults = folders.defaults;
    environment.library = &sink;
    environment.temporaryFolder = folders.temporary;
    service = std::make_unique<AssetPackService>(std::move(environment));
    return *service;
  }
};

}  // namespace vorn::test
