#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace vorn {

// The byte form shared by every writer and reader of project.json and metadata.json, the cloud code
// included: members sorted, the document indented and the listing compact, and "/" inside strings
// written as "\/" as the files have always been written (readers take either form). Decoders throw
// JsonDecodingError for text that is not JSON.
class DocumentCoders {
 public:
  static QByteArray projectEncoder(const QJsonValue& document);
  static QJsonValue projectDecoder(const QByteArray& bytes);
  static QByteArray metadataEncoder(const QJsonValue& listing);
  static QJsonValue metadataDecoder(const QByteArray& bytes);
};

}  // namespace vorn
