#pragma once

#include "model/JsonCoding.h"

#include <QUrl>

#include <optional>

namespace vorn {

// URL members of the document records: written as their fully encoded text, or as their characters
// where encoding would not read back as the same URL; read from any text that parses as a URL. Empty
// text is no URL.
std::optional<QUrl> readOptionalUrl(const JsonObjectReader& reader, const char* key);
// The text a URL is stored as: it reads back equal to the URL.
QString storedUrlText(const QUrl& url);
void putUrlIfPresent(JsonObjectWriter& writer, const char* key, const std::optional<QUrl>& url);

}  // namespace vorn
