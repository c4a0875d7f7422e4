#pragma once

#include "model/Project.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace vorn::test {

inline QUuid fixedUuid(int n) { return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

// A small project with whole-second dates, as a saved project reads back.
inline Project sampleProject(const QString& name = QStringLiteral("Sample")) {
  Project project;
  project.id = fixedUuid(1);
  project.revisionID = fixedUuid(2);
  project.name = name;
  project.shortID = QStringLiteral("S-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = QDateTime(QDate(2025, 3, 2), QTime(11, 0), Qt::UTC);
  project.tone = Project::ProjectTone::grove;
  return project;
}

inline Asset assetAt(int n, const std::optional<QUrl>& url, Asset::AssetType type = Asset::AssetType::video) {
  Asset asset;
  asset.id = fixedUuid(100 + n);
  asset.type = type;
  asset.url = url;
  asset.createdAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
  return asset;
}

}  // namespace vorn::test
