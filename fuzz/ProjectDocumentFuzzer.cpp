// Feeds arbitrary bytes to the project.json reader. Any input must either fail with a decoding or
// schema error, or give a project that writes and reads back to an equal project.

#include "model/ProjectDocumentCoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Project project;
  try {
    project = projectDocumentDecoder().decode<Project>(text);
  } catch (const JsonDecodingError&) {
    return 0;
  } catch (const ProjectSchemaError&) {
    return 0;
  }
  // A document that reads holds only finite numbers and valid dates, so writing it cannot fail.
  const QByteArray written = projectDocumentEncoder().encode(project);
  const Project reread = projectDocumentDecoder().decode<Project>(written);
  if (!(reread == project)) std::abort();
  if (projectDocumentEncoder().encode(reread) != written) std::abort();
  return 0;
}
