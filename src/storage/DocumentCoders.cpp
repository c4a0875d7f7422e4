#include "storage/DocumentCoders.h"

#include "model/JsonCoding.h"

#include <cstring>

namespace vorn {

namespace {

// JSON text has no "/" outside strings, so escaping every one of them escapes exactly those in strings.
// One pass into a buffer of the final size: a growing in-place replace moves the rest of a large project's
// text again for every few thousand slashes, which made the save at quit take seconds.
QByteArray escapeSlashes(const QByteArray& text) {
  const qsizetype slashes = text.count('/');
  if (slashes == 0) return text;
  QByteArray escaped(text.size() + slashes, Qt::Uninitialized);
  char* out = escaped.data();
  const char* from = text.constData();
  const char* const end = from + text.size();
  while (from < end) {
    const char* slash = static_cast<const char*>(std::memchr(from, '/', static_cast<std::size_t>(end - from)));
    const char* stop = slash ? slash : end;
    std::memcpy(out, from, static_cast<std::size_t>(stop - from));
    out += stop - from;
    if (!slash) break;
    *out++ = '\\';
    *out++ = '/';
    from = slash + 1;
  }
  return escaped;
}

}  // namespace

QByteArray DocumentCoders::projectEncoder(const QJsonValue& document) {
  return escapeSlashes(jsonText(document, /*indented=*/true));
}

QJsonValue DocumentCoders::projectDecoder(const QByteArray& bytes) { return parseJsonText(bytes); }

QByteArray DocumentCoders::metadataEncoder(const QJsonValue& listing) {
  return escapeSlashes(jsonText(listing, /*indented=*/false));
}

QJsonValue DocumentCoders::metadataDecoder(const QByteArray& bytes) { return parseJsonText(bytes); }

}  // namespace vorn
