#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

// One state of a text card's text and how it came about; a card keeps its history oldest first.
struct TextCardVersion {
  enum class Origin { generated, rewrite, manual };

  // The canvas state bounds each history it stores to this many versions.
  static constexpr qsizetype kMaximumHistory = 24;

  QUuid id;
  QString text;
  QDateTime createdAt;
  Origin origin = Origin::manual;
  QString summary;
  std::optional<QString> modelID;
  std::optional<qint64> credits;

  // The newest 24 versions, except that the first generated version is never dropped: when it falls
  // outside them it takes the place of the oldest of the 24.
  static QList<TextCardVersion> pruneHistory(const QList<TextCardVersion>& versions);

  static TextCardVersion fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const TextCardVersion&, const TextCardVersion&) = default;
};

QString toStoredText(TextCardVersion::Origin origin);
std::optional<TextCardVersion::Origin> textCardVersionOriginFromStoredText(QStringView text);

template <>
struct JsonEnumTraits<TextCardVersion::Origin> {
  static constexpr const char* typeName = "Origin";
  static std::optional<TextCardVersion::Origin> fromText(QStringView t) {
    return textCardVersionOriginFromStoredText(t);
  }
  static QString toText(TextCardVersion::Origin v) { return toStoredText(v); }
};

std::size_t qHash(const TextCardVersion& value, std::size_t seed = 0);

}  // namespace vorn
