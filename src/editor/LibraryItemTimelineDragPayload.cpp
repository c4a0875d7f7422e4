/*
 * Turns the payload of a dragged library item into JSON and back. toJson and fromJson share the
 * same three keys, so a key changed in one must change in the other, or encoded() output no longer
 * decodes.
 */
#include "editor/LibraryItemTimelineDragPayload.h"

namespace vorn {

const QString& LibraryItemTimelineDragPayload::contentType() {
  // Built on the first call and kept, so the returned reference stays valid after the function
  // returns.
  static const QString type = QStringLiteral("studio.vorn.library-timeline-item");
  return type;
}

LibraryItemTimelineDragPayload LibraryItemTimelineDragPayload::fromJson(const JsonObjectReader& reader) {
  LibraryItemTimelineDragPayload payload;
  payload.itemID = reader.get<QUuid>("itemID");
  payload.kind = reader.get<LibraryItem::Kind>("kind");
  payload.label = reader.get<QString>("label");
  return payload;
}

void LibraryItemTimelineDragPayload::toJson(JsonObjectWriter& writer) const {
  writer.put("itemID", itemID);
  writer.put("kind", kind);
  writer.put("label", label);
}

QByteArray LibraryItemTimelineDragPayload::encoded() const { return encodeJsonText(*this, /*indented=*/false); }

LibraryItemTimelineDragPayload LibraryItemTimelineDragPayload::decode(const QByteArray& data) {
  return decodeJsonText<LibraryItemTimelineDragPayload>(data);
}

}  // namespace vorn
