#include "model/ModelUrlCoding.h"

namespace vorn {

std::optional<QUrl> readOptionalUrl(const JsonObjectReader& reader, const char* key) {
  const std::optional<JsonReader> member = reader.optional(key);
  if (!member) return std::nullopt;
  const QString text = member->readString();
  const QUrl url(text, QUrl::TolerantMode);
  if (text.isEmpty() || !url.isValid()) {
    member->fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Invalid URL string."));
  }
  return url;
}

void putUrlIfPresent(JsonObjectWriter& writer, const char* key, const std::optional<QUrl>& url) {
  if (url) writer.put(key, url->toString(QUrl::FullyEncoded));
}

}  // namespace vorn
