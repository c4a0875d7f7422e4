/*
 * Builds fixed model values for the storage tests: a project and assets whose ids and UTC dates
 * are the same on each run, so results can be compared exactly.
 */
#pragma once

#include "model/Project.h"
#include "support/TestUuid.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace vorn::test {

// A small project with whole-second dates, as a saved project reads back.
inline Project sampleProject(const QString& name = QStringLiteral("Sample")) {
  Project project;
  project.id = uuid(1);
  project.revisionID = uuid(2);
  project.name = name;
  project.shortID = QStringLiteral("S-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = QDateTime(QDate(2025, 3, 2), QTime(11, 0), Qt::UTC);
  project.tone = Project::ProjectTone::grove;
  return project;
}

inline Asset assetAt(int n, const std::optional<QUrl>& url, Asset::AssetType type = Asset::AssetType::video) {
  Asset asset;
  // Offset by 100 to keep clear of the numbers 1 and 2 that sampleProject uses.
  asset.id = uuid(100 + n);
  asset.type = type;
  asset.url = url;
  asset.createdAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
  return asset;
}

}  // namespace vorn::test
