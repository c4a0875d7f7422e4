#pragma once

#include "backend/BackendJSONValue.h"
#include "model/JsonCoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn {

// The back end's error body: what failed, in the back end's own words and codes. On the wire it is the object
// {"error": {"code", "message", "details", "requestId"}}; other members are ignored and keys are matched exactly.
// Only ever decoded. Callers that need the back end's reason read `error.code`, its extra data `error.details`.
struct ErrorResponseBody {
  struct Detail {
    // An upper-case identifier such as "MODEL_UNAVAILABLE".
    QString code;
    // The back end's explanation; never shown to users as it stands.
    QString message;
    // Absent when the member is absent or JSON null.
    std::optional<BackendJSONValue> details;
    std::optional<QString> requestId;

    static Detail fromJson(const JsonObjectReader& reader);
    friend bool operator==(const Detail&, const Detail&) = default;
  };

  Detail error;
  // Never read from the JSON: the request pipeline fills it from the answer's "Retry-After" header.
  std::optional<qint64> retryAfterSeconds;

  static ErrorResponseBody fromJson(const JsonObjectReader& reader);
  // The body of an answer when it is an error body; none for anything else (empty, HTML, JSON of another shape).
  static std::optional<ErrorResponseBody> decode(const QByteArray& body);

  friend bool operator==(const ErrorResponseBody&, const ErrorResponseBody&) = default;
};

}  // namespace vorn
