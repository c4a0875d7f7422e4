#pragma once

#include "model/Asset.h"
#include "model/CanvasDocument.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/ProjectResolution.h"
#include "model/ProjectSchemaError.h"
#include "model/TagRegistry.h"
#include "model/Timeline.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// The whole persisted project: exactly one project.json document. Storage reads and writes it inside a
// bundle, the cloud sync engine exchanges the same JSON; everyone else works on a copy.
struct Project {
  enum class ProjectTone { vorn, oak, ember, smoke, grove, amber };

  // The version this build writes and the highest it reads.
  static constexpr qint64 currentSchemaVersion = 4;
  // The lowest version any document has declared; a missing version reads as this one.
  static constexpr qint64 oldestSchemaVersion = 1;

  QUuid id;
  // As declared by the document the value was read from; a missing version reads as 1.
  qint64 schemaVersion = currentSchemaVersion;
  QUuid revisionID;
  std::optional<QUuid> baseRevisionID;
  QString name;
  QString shortID;
  QDateTime createdAt;
  QDateTime modifiedAt;
  Timeline timeline;
  CanvasDocument canvas;
  QList<Asset> assets;
  ProjectTone tone = ProjectTone::vorn;
  ProjectResolution resolution;
  TagRegistry tagRegistry;

  // The first asset with this id, or nullptr; the pointer is valid while the project is unchanged.
  const Asset* asset(const QUuid& assetID) const;

  // Initials of the first three space-separated words, a hyphen and four random digits ("MCP-0042").
  static QString makeShortID(const QString& name);

  // Asset ids that cards and clips refer to, without the reserved ids of clips that show no media.
  QSet<QUuid> referencedAssetIDs() const;
  // Entries of assets whose id is referenced, in stored order.
  QList<Asset> referencedAssets() const;

  // Throws ProjectSchemaError for a version above currentSchemaVersion, JsonDecodingError otherwise (a
  // version below oldestSchemaVersion included).
  static Project fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Project&, const Project&) = default;
};

std::size_t qHash(const Project& project, std::size_t seed = 0);

template <>
struct JsonEnumTraits<Project::ProjectTone> {
  static constexpr const char* typeName = "Project.ProjectTone";
  static std::optional<Project::ProjectTone> fromText(QStringView text);
  static QString toText(Project::ProjectTone tone);
};

}  // namespace vorn
