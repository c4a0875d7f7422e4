/*
 * Sets up the cloud projects service over real files in a temporary folder and a fake back end, so
 * a test can seed a cloud list and local bundles, run the service and then inspect files,
 * requests, waits and lookups. The service is built on the first call of cloud() from the
 * exchanges as they stand then, so a replacement has to be in place before that call. Resetting
 * service and calling cloud() again gives a fresh instance over the same library, journal and
 * counters.
 */
#pragma once

#include "CloudFetchFixture.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectSyncEngine.h"
#include "model/CanvasCard.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSettings>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn::test {

// A cloud projects service over the fake back end's live calls, a projects library rooted in a temporary folder,
// a journal beside it and a sleeper that records what it was asked to wait (and waits a millisecond).
struct CloudProjectsServiceFixture : CloudFetchFixture {
  // Members are initialised in declaration order: library reads libraryRoot and exchanges takes
  // library, so neither can move above what it uses.
  QString libraryRoot = dir.path(QStringLiteral("Library"));
  ProjectsLibrary library{std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
                          libraryRoot, dir.path(QStringLiteral("Scratch"))};
  CloudLinkageRepairJournal journal{dir.path(QStringLiteral("Data/cloud-linkage-repair.json"))};
  // The client callback captures this, so the fixture has to stay at its address for as long as
  // exchanges or the service can be called.
  CloudProjectsService::Exchanges exchanges = CloudProjectsService::Exchanges::live(
      library, [this] { return session.authorizedClient(); },
      []() -> QCoro::Task<QString> { co_return QStringLiteral("Test computer"); });
  std::unique_ptr<CloudProjectsService> service;
  QList<std::chrono::milliseconds> sleeps;
  int lookups = 0;

  CloudProjectsServiceFixture() {
    // The cloud list starts empty, so byte totals and project counts come only from what a test
    // lists.
    backend.projects().clear();
    QDir().mkpath(libraryRoot);
  }

  // Made on first use, so a test can replace exchanges first.
  CloudProjectsService& cloud() {
    if (!service) {
      // Only the copy gets the counter. Were exchanges itself wrapped, a service made again after
      // service.reset() would wrap it a second time and add 2 to lookups for one search.
      CloudProjectsService::Exchanges counted = exchanges;
      counted.locateLocalBundle = [this, locate = exchanges.locateLocalBundle](QUuid id) {
        ++lookups;
        return locate(id);
      };
      service = std::make_unique<CloudProjectsService>(counted, journal);
      service->setSleeper([this](std::chrono::milliseconds duration, CancellationToken) -> QCoro::Task<void> {
        // Noted before the wait begins, so sleeps also holds a wait still running. The token is
        // not used: a cancel doesn't shorten the millisecond.
        sleeps.append(duration);
        QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await waiting;
      });
    }
    return *service;
  }

  // The one spelling of an id used for list entries, their keys and request paths; a test that
  // looks any of them up has to use it too.
  static QString lower(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }
  // A project as the list answers it.
  void listProject(const QUuid& id, qint64 bytesUsed, std::optional<QString> head = std::nullopt,
                   bool deleted = false) {
    QJsonObject project{{QStringLiteral("id"), lower(id)},
                        {QStringLiteral("name"), QStringLiteral("Cloud ") + lower(id).left(4)},
                        {QStringLiteral("bytesUsed"), bytesUsed},
                        {QStringLiteral("updatedAt"), QStringLiteral("2026-05-04T10:00:00Z")}};
    // Without a head the key is still sent, as a JSON null, whereas deletedAt is left out
    // altogether for a live project.
    project.insert(QStringLiteral("headRevisionId"), head ? QJsonValue(*head) : QJsonValue::Null);
    if (deleted) project.insert(QStringLiteral("deletedAt"), QStringLiteral("2026-05-04T11:00:00Z"));
    backend.projects().insert(lower(id), project);
  }

  // A bundle in the library whose one card shows a file of `assetBytes` bytes.
  QString makeBundle(const QString& name, const QUuid& id, qint64 assetBytes = 0) {
    Project project = ProjectsLibrary::makeNewProject(name, Project::ProjectTone::vorn, ProjectResolution{});
    // The new project's own id gives way to the caller's, so the bundle can stand for a project
    // that a test lists in the cloud.
    project.id = id;
    const QString bundle = QDir(libraryRoot).filePath(name + QStringLiteral(".vornproj"));
    if (assetBytes > 0) {
      const QString file = QDir(bundle).filePath(QStringLiteral("assets/clip.mov"));
      Asset media;
      media.id = QUuid::createUuid();
      media.createdAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
      media.url = QUrl::fromLocalFile(file);
      project.assets.append(media);
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = media.id;
      project.canvas.cards.append(card);
      // The document is written first and names a file that isn't there yet; the file is then
      // filled inside the bundle.
      ProjectDocumentIO::writeNewBundle(project, bundle);
      QDir().mkpath(QFileInfo(file).absolutePath());
      QFile out(file);
      out.open(QIODevice::WriteOnly);
      out.write(QByteArray(assetBytes, 'v'));
    } else {
      ProjectDocumentIO::writeNewBundle(project, bundle);
    }
    return bundle;
  }
  // The optional is dereferenced directly, so bundle has to be one that makeStub gives a stub for.
  ProjectStub stubOf(const QString& bundle) { return *ProjectsLibrary::makeStub(QUrl::fromLocalFile(bundle)); }

  static QByteArray read(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QByteArray metadata(const QString& bundle) {
    return read(BundleFiles::filePath(bundle, BundleFiles::kMetadataFileName));
  }
  static std::optional<QUuid> baseRevision(const QString& bundle) {
    return ProjectDocumentIO::readProject(bundle).baseRevisionID;
  }
  int requestsTo(const QByteArray& method, const QString& path) const {
    int count = 0;
    for (const auto& request : backend.requests()) count += request.method == method && request.path == path;
    return count;
  }
  int projectRequests() const {
    int count = 0;
    // A prefix match: requests for a single project or anything below it count along with the
    // list.
    for (const auto& request : backend.requests()) count += request.path.startsWith(QStringLiteral("/v1/projects"));
    return count;
  }
};

}  // namespace vorn::test
