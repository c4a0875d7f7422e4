/*
 * Turns a failure's kind and payload into the sentence the editor shows, and hands the same
 * sentence to callers that only know std::exception.
 */
#include "render/export/ExportError.h"

namespace vorn {

QString ExportError::description() const {
  switch (m_kind) {
    case Kind::writerInitFailed:
      return QStringLiteral("Export writer failed to initialize: ") + m_payload;
    case Kind::readerInitFailed:
      return QStringLiteral("Export reader failed to initialize: ") + m_payload;
    case Kind::exportFailed:
      return QStringLiteral("Export failed: ") + m_payload;
    case Kind::noVideoComposition:
      return QStringLiteral("The timeline has no video to render. Add a video clip to the timeline before exporting.");
    case Kind::sessionInitFailed:
      return QStringLiteral("Couldn't create an export session for this timeline.");
    case Kind::compositorMisconfigured:
      return QStringLiteral("Export pipeline failed to configure the video compositor.");
    case Kind::cancelled:
      return QStringLiteral("Export was cancelled.");
  }
  // Reached only by a value outside the enum, since each kind returns above.
  return {};
}

// Rebuilds the text on each call, so the returned pointer holds only until the next what() on this
// object or its destruction.
const char* ExportError::what() const noexcept {
  m_what = description().toUtf8();
  return m_what.constData();
}

}  // namespace vorn
