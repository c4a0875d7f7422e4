#include "backend/ProjectsAPIPath.h"

namespace vorn::ProjectsAPIPath {
namespace {

QString projectPath(const QUuid& projectID) { return projects() + QLatin1Char('/') + idText(projectID); }

}  // namespace

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

QString projects() { return QStringLiteral("/v1/projects"); }

QString project(const QUuid& projectID) { return projectPath(projectID); }

QString thumbnail(const QUuid& projectID) { return projectPath(projectID) + QStringLiteral("/thumbnail"); }

QString pushPrepare(const QUuid& projectID) { return projectPath(projectID) + QStringLiteral("/push/prepare"); }

QString lease(const QUuid& projectID) { return projectPath(projectID) + QStringLiteral("/lease"); }

QString assetDownloadURLs(const QUuid& projectID) {
  return projectPath(projectID) + QStringLiteral("/assets/download-urls");
}

QString headRevision(const QUuid& projectID) { return projectPath(projectID) + QStringLiteral("/revisions/head"); }

QString revision(const QUuid& projectID, const QUuid& revisionID) {
  return projectPath(projectID) + QStringLiteral("/revisions/") + idText(revisionID);
}

}  // namespace vorn::ProjectsAPIPath
