#pragma once

#include "model/JsonCoding.h"
#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "storage/CloudLinkage.h"
#include "storage/ShaCacheEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The content of a bundle's metadata.json: what the project list shows without decoding the whole
// document, plus the two members that live only here (the cloud link and the asset digest cache).
// Every save rebuilds the first seven members from the project and carries `cloud` and `shaCache`
// over from the file as it was just before the save.
struct ProjectListingMetadata {
  QUuid id;
  QString name;
  QString shortID;
  QDateTime createdAt;
  QDateTime modifiedAt;
  Project::ProjectTone tone = Project::ProjectTone::vorn;
  ProjectResolution resolution;
  std::optional<CloudLinkage> cloud;
  // Keyed by bundle-relative asset path, such as "assets/a.mov".
  std::optional<QMap<QString, ShaCacheEntry>> shaCache;

  static ProjectListingMetadata fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  friend bool operator==(const ProjectListingMetadata&, const ProjectListingMetadata&) = default;

  // The file's coding: compact, members sorted. Decoding throws JsonDecodingError.
  static QByteArray encode(const ProjectListingMetadata& listing);
  static ProjectListingMetadata decode(const QByteArray& bytes);
  // Reads `path`; nothing when the file is missing, unreadable or not a listing.
  static std::optional<ProjectListingMetadata> readIfValid(const QString& path);
};

}  // namespace vorn
