#pragma once

#include "CloudFetchFixture.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/ProjectsAPI.h"
#include "model/CanvasCard.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace vorn::test {

// A saved bundle linked to the fake back end's cloud project, and a sync engine over the live push requests aimed at
// the fake: what the editor would start for an opened cloud project. The engine's timers run on a manual scheduler;
// its requests and the fake need the event loop, which waitFor() spins. The session's retries do not wait.
struct CloudPushFixture : CloudFetchFixture {
  static APIClient::RetrySleeper noWait() {
    return [](double, CancellationToken cancel) -> QCoro::Task<void> {
      cancel.throwIfCancelled();
      co_return;
    };
  }

  explicit CloudPushFixture(int assetCount = 2, QString bundle = {})
      : bundlePath(bundle.isEmpty() ? dir.path(QStringLiteral("Edit.vornproj")) : std::move(bundle)) {
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Harbour");
    project.shortID = QStringLiteral("HAR-0001");
    project.createdAt = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
    project.modifiedAt = project.createdAt;
    QDir().mkpath(bundlePath + QStringLiteral("/Media"));
    for (int i = 0; i < assetCount; ++i) {
      const QString relative = QStringLiteral("Media/clip%1.bin").arg(i);
      writeFile(relative, QByteArray(2000 + i, char('a' + i)));
      Asset asset;
      asset.id = QUuid::createUuid();
      asset.createdAt = project.createdAt;
      asset.url = QUrl::fromLocalFile(bundlePath + QLatin1Char('/') + relative);
      project.assets.append(asset);
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = asset.id;
      project.canvas.cards.append(card);
    }
    ProjectDocumentIO::write(project, bundlePath);
    ProjectListingMetadata listing = ProjectDocumentIO::listingFor(project);
    listing.cloud = CloudLinkage{projectID, std::nullopt, std::nullopt};
    BundleFiles::writeListing(bundlePath, listing);
    engine = makeEngine();
  }

  std::unique_ptr<ProjectSyncEngine> makeEngine() {
    ProjectSyncEngine::Environment environment;
    environment.scheduler = &scheduler;
    environment.connectivity = [] { return NetworkConnectivityStatus::online; };
    environment.linkageRecorded = [this](const CloudLinkage& linkage) { recorded.append(linkage); };
    return std::make_unique<ProjectSyncEngine>(projectID, bundlePath, ProjectSyncEngine::liveExchanges(projectID, sync),
                                               false, environment);
  }

  void writeFile(const QString& relative, const QByteArray& bytes) const {
    QFile file(bundlePath + QLatin1Char('/') + relative);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

  // An edit as the editor makes it: saved into the bundle (unless `saved` is false, as after a failed autosave),
  // then told to the engine.
  void edit(const QString& name, bool saved = true) {
    project.name = name;
    project.modifiedAt = project.modifiedAt.addSecs(1);
    if (saved) ProjectDocumentIO::write(project, bundlePath);
    engine->projectDidChange(project);
  }

  // Spins the event loop until `done` holds or `milliseconds` pass.
  static bool waitFor(const std::function<bool()>& done, int milliseconds = 10'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  // Pushes now and waits for the run to end; false when it did not end in time (it may wait on a back-off).
  bool flush() {
    auto done = std::make_shared<bool>(false);
    engine->flush([done] { *done = true; });
    return waitFor([done] { return *done; });
  }

  QString revisionsPath() const { return QStringLiteral("/v1/projects/") + projectText() + QStringLiteral("/revisions/"); }
  // The bodies of the finalisations, in order, and the revision id each was sent under.
  QList<std::pair<QString, QJsonObject>> finalizations() const {
    QList<std::pair<QString, QJsonObject>> all;
    for (const auto& request : backend.requests()) {
      if (request.method == "PUT" && request.path.startsWith(revisionsPath()))
        all.append({request.path.mid(revisionsPath().size()), QJsonDocument::fromJson(request.body).object()});
    }
    return all;
  }
  int requestCount(const QByteArray& method, const QString& pathPrefix) const {
    int count = 0;
    for (const auto& request : backend.requests()) count += request.method == method && request.path.startsWith(pathPrefix);
    return count;
  }
  // The project documents of every revision the fake holds, oldest first, as project.json text.
  QList<QByteArray> revisionDocuments() const {
    QList<QByteArray> documents;
    for (const QJsonObject& revision : backend.revisions(projectText())) {
      const auto gzip = HeadDocument::strictBase64(revision.value(QStringLiteral("documentGzipBase64")).toString());
      documents.append(gzip ? Gzip::decode(*gzip) : QByteArray());
    }
    return documents;
  }
  QString headRevision() { return backend.projects().value(projectText()).value(QStringLiteral("headRevisionId")).toString(); }
  std::optional<CloudLinkage> bundleLinkage() const {
    const auto listing = BundleFiles::readListing(bundlePath);
    return listing ? listing->cloud : std::nullopt;
  }
  // A document as a finalise would carry it, for another device's revision.
  QString documentFor(const Project& other) const {
    return HeadDocument::encode(
        ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(other, bundlePath)));
  }

  QString bundlePath;
  ManualScheduler scheduler;
  // The session's client, whose retries do not wait.
  APIClient client() {
    APIClient made = session.authorizedClient();
    made.sleep = noWait();
    return made;
  }
  std::shared_ptr<LiveProjectsAPI> pushAPI = std::make_shared<LiveProjectsAPI>([this] { return client(); }, noWait());
  std::shared_ptr<ProjectsAPI> sync = std::make_shared<ProjectsAPI>(
      pushAPI, [this] { return client(); },
      []() -> QCoro::Task<QString> { co_return QStringLiteral("Vorn Studio (Test Rig)"); });
  Project project;
  QList<CloudLinkage> recorded;
  std::unique_ptr<ProjectSyncEngine> engine;
};

}  // namespace vorn::test
