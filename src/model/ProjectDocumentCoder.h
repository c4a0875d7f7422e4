#pragma once

#include "model/JsonCoding.h"
#include "model/Project.h"

#include <QByteArray>

namespace vorn {

// The one writer of project documents that the application shares: ISO 8601 dates in UTC with whole
// seconds, indented text with sorted members, so the same value always gives the same text. A non-finite number fails
// the write as a whole (JsonEncodingError) and nothing is produced. Storage writes project.json with it and the cloud
// sync engine encodes uploaded documents with it.
class ProjectDocumentEncoder {
 public:
  template <typename T>
  QByteArray encode(const T& value) const {
    return indentedText(encodeJson(value));
  }

  // UTF-8 text indented by two spaces per level, members in sorted order, ending in a line break.
  static QByteArray indentedText(const QJsonValue& value);
};

// The one reader of project documents that the application shares. Reading fails as a whole: a
// JsonDecodingError naming the key path, or a ProjectSchemaError for a newer document.
class ProjectDocumentDecoder {
 public:
  template <typename T>
  T decode(const QByteArray& data) const {
    return decodeJsonText<T>(data);
  }
};

// Created once, on first use.
const ProjectDocumentEncoder& projectDocumentEncoder();
const ProjectDocumentDecoder& projectDocumentDecoder();

}  // namespace vorn
