/*
 * Builds the project inputs and the lease holder that the presentation and view tests start from.
 * The callbacks write fixed names into a list the test owns, so comparing that list shows which
 * actions ran and in what order.
 */
#pragma once

#include "projects/ProjectItemPresentation.h"

#include <QStringList>

namespace vorn::test {

inline const QUuid kItemProjectID(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
// The same UUID as kItemProjectID, in upper case and without braces, as the expected identifiers
// end with it. Change both together.
inline const QString kItemIDText = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// A 1920 × 1080 project dated MAR 05, local unless `cloudOnly`, whose actions append their names to `calls`.
inline ProjectItemInputs itemInputs(QStringList* calls, ProjectCloudBadge badge = {}, bool cloudOnly = false) {
  ProjectItemInputs item;
  item.project.id = kItemProjectID;
  item.project.name = QStringLiteral("Harbour Film");
  item.project.lastOpened = QStringLiteral("MAR 05");
  item.project.resolution = {1920, 1080};
  if (!cloudOnly) item.project.url = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj"));
  if (cloudOnly) item.project.remote = RemoteProjectSummary{};
  item.cloudBadgeSource = [badge] { return badge; };
  // The callbacks keep the raw `calls` pointer, so the list must outlive the inputs and their
  // copies.
  const auto record = [calls](const char* name) { return [calls, name] { calls->append(QString::fromLatin1(name)); }; };
  item.onOpen = record("open");
  item.onEdit = record("edit");
  item.onReveal = record("reveal");
  item.onDelete = record("delete");
  item.onMoveToCloud = record("move-to-cloud");
  item.onDeleteFromCloud = record("delete-from-cloud");
  item.onDownload = record("download");
  item.onCancelDownload = record("cancel-download");
  return item;
}

inline ProjectLeaseHolder leaseNamed(const QString& name) {
  return {QStringLiteral("other"), name, QDateTime::currentDateTimeUtc().addDays(1)};
}

}  // namespace vorn::test
