/*
 * Turns an inspector kind into the text of its enumerator name through a switch with no default
 * case, which lets a compiler warn when a new kind is not handled.
 */
#include "modifiers/InspectorKind.h"

namespace vorn {

QString toString(InspectorKind kind) {
  switch (kind) {
    case InspectorKind::video: return QStringLiteral("video");
    case InspectorKind::image: return QStringLiteral("image");
    case InspectorKind::audio: return QStringLiteral("audio");
    case InspectorKind::music: return QStringLiteral("music");
    case InspectorKind::text: return QStringLiteral("text");
    case InspectorKind::stickyNote: return QStringLiteral("stickyNote");
    case InspectorKind::caption: return QStringLiteral("caption");
    case InspectorKind::adjustment: return QStringLiteral("adjustment");
    case InspectorKind::audioAdjustment: return QStringLiteral("audioAdjustment");
    case InspectorKind::generic: return QStringLiteral("generic");
  }
  // Reached only by a value outside the enumeration, which gives a null string.
  return {};
}

}  // namespace vorn
