#pragma once

#include <QString>
#include <QUuid>

namespace vorn {

// Endpoint paths of one cloud project; identifiers in their hyphenated form in lower case, as the projects API
// writes them.
namespace ProjectsAPIPath {

// An identifier as the projects API writes it, in paths and in request bodies alike.
QString idText(const QUuid& id);

QString assetDownloadURLs(const QUuid& projectID);
QString headRevision(const QUuid& projectID);
QString revision(const QUuid& projectID, const QUuid& revisionID);

}  // namespace ProjectsAPIPath

}  // namespace vorn
