#pragma once

#include "model/JsonCoding.h"
#include "model/Project.h"

#include <QByteArray>

namespace vorn {

// How project documents are written: indented by two spaces per level, members sorted, "/" inside strings written
// as "\/" as project.json files have always been (readers take either form).
inline constexpr JsonTextStyle kProjectDocumentTextStyle{/*indented=*/true, /*escapesSlashes=*/true,
                                                         /*sortsKeys=*/true};

// The one writer of project documents that the application shares: ISO 8601 dates in UTC with whole seconds and the
// text style above, so the same value always gives the same text. A non-finite number fails the write as a whole
// (JsonEncodingError) and nothing is produced. Storage writes project.json with it (a save streams the same text in
// pieces) and the cloud sync engine encodes uploaded documents with it.
class ProjectDocumentEncoder {
 public:
  template <typename T>
  QByteArray encode(const T& value) const {
    return encodeJsonText(value, kProjectDocumentTextStyle);
  }

  // The text of a JSON tree in the same style, ending in a line break.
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
