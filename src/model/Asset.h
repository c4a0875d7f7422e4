#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// One media file that a project uses. Cards and clips refer to it by id. The storage layer turns the two
// locations into bundle-relative ones on save and back on load; the record itself does no input or output.
struct Asset {
  enum class AssetType { video, image, audio };

  QUuid id;
  AssetType type = AssetType::video;
  QString name;
  std::optional<QUrl> url;
  std::optional<QUrl> thumbnailURL;
  std::optional<double> duration;  // seconds
  std::optional<qint64> width;     // pixels
  std::optional<qint64> height;    // pixels
  QDateTime createdAt;
  std::optional<QDateTime> dateModified;
  std::optional<qint64> fileSize;  // bytes
  QMap<QString, QString> metadata;
  QList<QUuid> tagIDs;

  // url, then thumbnailURL, each when present.
  QList<QUrl> fileURLs() const;

  static Asset fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Asset&, const Asset&) = default;
};

std::size_t qHash(const Asset& asset, std::size_t seed = 0);
// What a saved document's text memo cuts a project's assets into runs by, and finds a run's earlier text by: a hash
// of the asset's id (see JsonRunTextMemo).
std::size_t jsonRunKey(const Asset& asset);

template <>
struct JsonEnumTraits<Asset::AssetType> {
  static constexpr const char* typeName = "Asset.AssetType";
  static std::optional<Asset::AssetType> fromText(QStringView text);
  static QString toText(Asset::AssetType type);
};

}  // namespace vorn
