#include "model/ProjectDocumentCoder.h"

namespace vorn {

const ProjectDocumentEncoder& projectDocumentEncoder() {
  static const ProjectDocumentEncoder encoder;
  return encoder;
}

const ProjectDocumentDecoder& projectDocumentDecoder() {
  static const ProjectDocumentDecoder decoder;
  return decoder;
}

}  // namespace vorn
