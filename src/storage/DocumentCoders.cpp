#include "storage/DocumentCoders.h"

#include "model/JsonCoding.h"

namespace vorn {

namespace {

// JSON text has no "/" outside strings, so escaping every one of them escapes exactly those in strings.
QByteArray escapeSlashes(QByteArray text) {
  if (!text.contains('/')) return text;
  return text.replace("/", "\\/");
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
