/*
 * Writes JSON trees in the project document style and hands out one shared encoder and one shared
 * decoder, each built on its first call.
 */
#include "model/ProjectDocumentCoder.h"

#include "model/JsonText.h"

namespace vorn {

QByteArray ProjectDocumentEncoder::indentedText(const QJsonValue& value) {
  return writeJsonText(value, kProjectDocumentTextStyle);
}

const ProjectDocumentEncoder& projectDocumentEncoder() {
  static const ProjectDocumentEncoder encoder;
  return encoder;
}

const ProjectDocumentDecoder& projectDocumentDecoder() {
  static const ProjectDocumentDecoder decoder;
  return decoder;
}

}  // namespace vorn
