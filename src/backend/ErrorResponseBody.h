#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vorn {

// The back end's error body: what failed, in the back end's own words and codes.
struct ErrorResponseBody {
  struct Detail {
    QString code;
    QString message;
    std::optional<QJsonValue> details;
    std::optional<QString> requestId;
    friend bool operator==(const Detail&, const Detail&) = default;
  };

  Detail error;
  std::optional<int> retryAfterSeconds;

  friend bool operator==(const ErrorResponseBody&, const ErrorResponseBody&) = default;
};

}  // namespace vorn
