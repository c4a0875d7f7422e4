#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QUrl>

#include <concepts>
#include <optional>

namespace vorn {

// How every back-end answer is read: on the strict JSON layer, keys exactly as the records name them, members a
// record does not name ignored, absent and null optionals alike, UUIDs in either letter case, and dates by the back
// end's own rule below.

// An RFC 3339 internet date-time, "2024-05-01T12:00:00Z" or "2024-05-01T12:00:00.250+02:00": the full date, the time
// with seconds, optionally a fraction of a second, and a zone ("Z" or an offset with a colon). In UTC.
std::optional<QDateTime> parseBackendDate(QStringView text);

// The date rule of back-end answers: a date that is not such a text fails the decode with
// "Invalid backend ISO-8601 date: " followed by the text.
const JsonDateRule& backendDateDecodingStrategy();

// A URL in an answer: an absolute URL string that parses strictly. Anything else (the empty string, a relative
// reference, text the URL parser rejects) fails the record with dataCorrupted. Answers only: no body carries one.
template <>
struct JsonCoding<QUrl> {
  static QUrl read(const JsonReader& r);
};

// A response record the pipeline can decode: anything the JSON layer reads (records with
// `static T fromJson(const JsonObjectReader&)`, lists, `BackendJSONValue`, `EmptyResponse`), or a record that reads
// a whole QJsonValue itself.
template <typename T>
concept BackendDecodable = requires(const JsonReader& reader) {
  { JsonCoding<T>::read(reader) } -> std::same_as<T>;
}
|| requires(const QJsonValue& value) {
  { T::fromJson(value) } -> std::same_as<T>;
};

// Decodes a whole answer body (one JSON value of any kind) as T by the rules above. Throws the decoder's error
// (JsonDecodingError, or what a record's own reader throws).
template <BackendDecodable T>
T decodeBackendJson(const QByteArray& body) {
  const QJsonValue value = parseJsonValueText(body);
  if constexpr (requires(const JsonReader& reader) { JsonCoding<T>::read(reader); }) {
    return decodeJson<T>(value, backendDateDecodingStrategy());
  } else {
    return T::fromJson(value);
  }
}

}  // namespace vorn
