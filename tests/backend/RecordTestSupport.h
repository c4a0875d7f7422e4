#pragma once

#include "backend/BackendDecoder.h"
#include "model/JsonCoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn::test {

// A body as compact JSON text with its members in sorted order, so a whole body compares as one string.
template <typename Body>
QString encodedText(const Body& body) {
  return QString::fromUtf8(jsonText(encodeJson(body), false));
}

// Where an answer fails to decode with the back-end decoder: the key path of the failure ("" for the answer
// itself), or none when it decodes. A missing member is reported at its object, with its name in the description;
// here it reads as the member's own path.
template <typename T>
std::optional<QString> decodingFailurePath(const QByteArray& json) {
  try {
    (void)decodeBackendJson<T>(json);
    return std::nullopt;
  } catch (const JsonDecodingError& error) {
    if (error.kind() != JsonCodingError::Kind::keyNotFound) return error.pathText();
    const QString key = error.description().section(QLatin1Char('"'), 1, 1);
    return error.pathText().isEmpty() ? key : error.pathText() + QLatin1Char('.') + key;
  }
}

// For tables whose rows decode or fail at a path.
inline constexpr const char* kDecodes = nullptr;

inline std::optional<QString> expectedPath(const char* path) {
  return path ? std::optional<QString>(QString::fromUtf8(path)) : std::nullopt;
}

}  // namespace vorn::test
