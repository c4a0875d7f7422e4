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

QString storedUrlText(const QUrl& url) {
  // The fully encoded form reads back as the same URL almost always. It does not when encoding changes
  // what a component holds: a '#' inside the fragment comes back as "%23", a lone surrogate as the bytes
  // of its invalid UTF-8 form. Those keep their characters, which the reader takes back as they were.
  const QString encoded = url.toString(QUrl::FullyEncoded);
  if (QUrl(encoded, QUrl::TolerantMode) == url) return encoded;
  const QString decoded = url.toString(QUrl::PrettyDecoded);
  if (QUrl(decoded, QUrl::TolerantMode) == url) return decoded;
  return encoded;
}

void putUrlIfPresent(JsonObjectWriter& writer, const char* key, const std::optional<QUrl>& url) {
  if (url) writer.put(key, storedUrlText(*url));
}

}  // namespace vorn
