#pragma once

#include "backend/projects/LiveProjectsAPI.h"
#include "cloud/download/ProjectAssetFetcher.h"
#include "support/FakeBackendSession.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace vorn::test {

// A signed-in session over the fake back end with one cloud project, its asset blobs, and the live projects API
// and asset calls aimed at it; time for the fetcher's link ageing stands still unless a test moves it.
struct CloudFetchFixture : FakeBackendSession {
  // Made from upper-case text: the paths must carry it in lower case.
  QUuid projectID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  TempDir dir;
  ContinuousClock::time_point now{};
  std::shared_ptr<LiveProjectsAPI> api =
      std::make_shared<LiveProjectsAPI>([this] { return session.authorizedClient(); },
                                        [](double, CancellationToken cancel) -> QCoro::Task<void> {
                                          cancel.throwIfCancelled();
                                          co_return;
                                        });

  CloudFetchFixture() {
    signIn();
    backend.projects().insert(projectText(),
                              QJsonObject{{QStringLiteral("id"), projectText()},
                                          {QStringLiteral("name"), QStringLiteral("Edit")},
                                          {QStringLiteral("bytesUsed"), 0},
                                          {QStringLiteral("updatedAt"), QStringLiteral("2026-05-04T10:00:00Z")}});
  }

  QString projectText() const { return projectID.toString(QUuid::WithoutBraces).toLower(); }
  ProjectAssetFetcher::Exchanges liveExchanges() {
    return ProjectAssetFetcher::liveExchanges(projectID, api, [this] { return session.authorizedClient(); });
  }
  ProjectAssetFetcher::Clock clock() {
    return [this] { return now; };
  }
  // An asset the server holds, at `path`.
  ManifestEntry asset(const QString& path, const QByteArray& bytes) {
    return ManifestEntry{path, backend.putAsset(bytes), bytes.size()};
  }
  QString downloadURLsPath() const {
    return QStringLiteral("/v1/projects/") + projectText() + QStringLiteral("/assets/download-urls");
  }
  // The hashes of each download-urls request, in order.
  QList<QStringList> urlRequests() const {
    QList<QStringList> batches;
    for (const auto& request : backend.requests()) {
      if (request.path != downloadURLsPath()) continue;
      QStringList hashes;
      for (const QJsonValue& hash :
           QJsonDocument::fromJson(request.body).object().value(QStringLiteral("sha256s")).toArray())
        hashes.append(hash.toString());
      batches.append(hashes);
    }
    return batches;
  }
  // The blob keys read through links, in order.
  QStringList blobReads() const {
    QStringList keys;
    for (const auto& request : backend.requests()) {
      if (request.method == "GET" && request.path.startsWith(QStringLiteral("/blobs/")))
        keys.append(request.path.mid(7).section(QLatin1Char('?'), 0, 0));
    }
    return keys;
  }
  QByteArray read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

}  // namespace vorn::test
