/*
 * Turns a dragged card's payload into compact JSON on the drag data and back. writeTo stores what
 * encoded builds through toJson; readFrom checks for the same content type, then goes through
 * decode to fromJson.
 */
#include "model/CanvasCardDragPayload.h"

#include <QMimeData>

namespace vorn {

const QString& CanvasCardDragPayload::contentType() {
  static const QString kType = QStringLiteral("studio.vorn.canvascard");
  return kType;
}

CanvasCardDragPayload CanvasCardDragPayload::fromJson(const JsonObjectReader& reader) {
  CanvasCardDragPayload payload;
  payload.cardID = reader.get<QUuid>("cardID");
  payload.kind = reader.get<CardKind>("kind");
  payload.assetID = reader.get<QUuid>("assetID");
  payload.label = reader.get<QString>("label");
  // Absent modifiers or tag ids read as empty lists; the four fields above go through get, with no
  // fallback.
  payload.modifiers = reader.getOr<QList<Modifier>>("modifiers", {});
  payload.tagIDs = reader.getOr<QList<QUuid>>("tagIDs", {});
  return payload;
}

void CanvasCardDragPayload::toJson(JsonObjectWriter& writer) const {
  writer.put("cardID", cardID);
  writer.put("kind", kind);
  writer.put("assetID", assetID);
  writer.put("label", label);
  writer.put("modifiers", modifiers);
  writer.put("tagIDs", tagIDs);
}

QByteArray CanvasCardDragPayload::encoded() const { return encodeJsonText(*this, /*indented=*/false); }

CanvasCardDragPayload CanvasCardDragPayload::decode(const QByteArray& data) {
  return decodeJsonText<CanvasCardDragPayload>(data);
}

void CanvasCardDragPayload::writeTo(QMimeData& mimeData) const { mimeData.setData(contentType(), encoded()); }

std::optional<CanvasCardDragPayload> CanvasCardDragPayload::readFrom(const QMimeData& mimeData) {
  if (!mimeData.hasFormat(contentType())) return std::nullopt;
  try {
    return decode(mimeData.data(contentType()));
  } catch (const JsonCodingError&) {
    // Dropped data comes from outside, so a coding error gives the same answer as a missing
    // format. Callers of decode get the exception instead.
    return std::nullopt;
  }
}

}  // namespace vorn
