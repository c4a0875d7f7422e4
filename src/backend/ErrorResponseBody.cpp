#include "backend/ErrorResponseBody.h"

namespace vorn {

ErrorResponseBody::Detail ErrorResponseBody::Detail::fromJson(const JsonObjectReader& reader) {
  Detail detail;
  detail.code = reader.get<QString>("code");
  detail.message = reader.get<QString>("message");
  detail.details = reader.getOptional<BackendJSONValue>("details");
  detail.requestId = reader.getOptional<QString>("requestId");
  return detail;
}

ErrorResponseBody ErrorResponseBody::fromJson(const JsonObjectReader& reader) {
  ErrorResponseBody body;
  body.error = reader.get<Detail>("error");
  return body;
}

std::optional<ErrorResponseBody> ErrorResponseBody::decode(const QByteArray& body) {
  // The cheap test first: most success answers are not error bodies, and each is probed. A key can only be
  // spelled otherwise with an escape.
  if (!body.contains("\"error\"") && !body.contains("\\u")) return std::nullopt;
  try {
    return decodeJson<ErrorResponseBody>(parseJsonValueText(body));
  } catch (const JsonCodingError&) {
    return std::nullopt;
  }
}

}  // namespace vorn
