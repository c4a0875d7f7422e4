/*
 * Hands each conversion to the model's JSON code and fixes a style only when writing: both
 * decoders make the same parse call, so neither depends on which encoder produced the bytes.
 */
#include "storage/DocumentCoders.h"

#include "model/JsonCoding.h"
#include "model/JsonText.h"
#include "model/ProjectDocumentCoder.h"

namespace vorn {

QByteArray DocumentCoders::projectEncoder(const QJsonValue& document) {
  return ProjectDocumentEncoder::indentedText(document);
}

QJsonValue DocumentCoders::projectDecoder(const QByteArray& bytes) { return parseJsonText(bytes); }

QByteArray DocumentCoders::metadataEncoder(const QJsonValue& listing) {
  return writeJsonText(listing, JsonTextStyle{/*indented=*/false, /*escapesSlashes=*/true});
}

QJsonValue DocumentCoders::metadataDecoder(const QByteArray& bytes) { return parseJsonText(bytes); }

}  // namespace vorn
