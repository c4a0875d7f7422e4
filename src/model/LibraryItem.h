#pragma once

#include "model/CanvasCard.h"
#include "model/GenerationPropertyValue.h"
#include "model/GenerationRequest.h"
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

// One entry of the user's media library, outside any project: an import, something saved from a canvas,
// a generation result or part of a starter asset pack. The library file holds a list of these.
struct LibraryItem {
  enum class Kind { image, audio, music, video, text };
  enum class Origin { userImport, savedFromCanvas, generatedContent, vornPreset };

  // The recipe of a generated entry: the request of the card that produced it, and where that card was.
  struct GenerationProvenance {
    QUuid sourceProjectID;
    QUuid sourceCardID;
    std::optional<QUuid> sourceAssetID;
    GenerationRequest::Kind generationKind = GenerationRequest::Kind::image;
    QString prompt;
    QString model;
    std::optional<QString> systemPrompt;
    QMap<QString, GenerationPropertyValue> skillConfig;
    QList<QString> attachedTextContents;
    QList<QUuid> referenceImageAssetIDs;
    std::optional<QUuid> videoStartFrameAssetID;
    std::optional<QUuid> videoEndFrameAssetID;

    static GenerationProvenance fromJson(const JsonObjectReader& reader);
    void toJson(JsonObjectWriter& writer) const;
    void hash(Hasher& hasher) const;

    friend bool operator==(const GenerationProvenance&, const GenerationProvenance&) = default;
  };

  QUuid id;
  Kind kind = Kind::image;
  QString name;
  std::optional<QUrl> url;
  std::optional<QUrl> thumbnailURL;
  std::optional<double> duration;  // seconds
  std::optional<qint64> width;     // pixels
  std::optional<qint64> height;    // pixels
  std::optional<qint64> fileSize;  // bytes
  std::optional<QString> textBody;
  std::optional<qint64> textLength;  // user-perceived characters of textBody when the entry was made
  QDateTime addedAt;
  Origin origin = Origin::userImport;
  std::optional<QUuid> sourceProjectID;
  std::optional<GenerationProvenance> generationProvenance;
  std::optional<QString> category;

  // The transient card that stands for this entry when the program monitor shows it on its own. It has
  // the entry's id and a fresh asset id that names no asset.
  CanvasCard makePreviewCard() const;

  // An absent "addedAt" reads as the moment of reading.
  static LibraryItem fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const LibraryItem&, const LibraryItem&) = default;
};

std::size_t qHash(const LibraryItem& item, std::size_t seed = 0);

template <>
struct JsonEnumTraits<LibraryItem::Kind> {
  static constexpr const char* typeName = "LibraryItem.Kind";
  static std::optional<LibraryItem::Kind> fromText(QStringView text);
  static QString toText(LibraryItem::Kind kind);
};

template <>
struct JsonEnumTraits<LibraryItem::Origin> {
  static constexpr const char* typeName = "LibraryItem.Origin";
  static std::optional<LibraryItem::Origin> fromText(QStringView text);
  static QString toText(LibraryItem::Origin origin);
};

}  // namespace vorn
