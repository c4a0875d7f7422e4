/*
 * Builds the request paths of a cloud project from one shared prefix, passing identifiers through
 * idText() so that they are spelled alike throughout.
 */
#include "backend/ProjectsAPIPath.h"

namespace vorn::ProjectsAPIPath {
namespace {

QString projectPath(const QUuid& projectID) { return QStringLiteral("/v1/projects/") + idText(projectID); }

}  // namespace

// A null id isn't refused; it comes out as zeros and hyphens.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

QString assetDownloadURLs(const QUuid& projectID) {
  return projectPath(projectID) + QStringLiteral("/assets/download-urls");
}

QString headRevision(const QUuid& projectID) { return projectPath(projectID) + QStringLiteral("/revisions/head"); }

QString revision(const QUuid& projectID, const QUuid& revisionID) {
  return projectPath(projectID) + QStringLiteral("/revisions/") + idText(revisionID);
}

}  // namespace vorn::ProjectsAPIPath
