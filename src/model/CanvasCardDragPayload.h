#pragma once

#include "model/CardKind.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class QMimeData;

namespace vorn {

// What a canvas card carries when it is dragged onto the timeline: the facts a new clip needs. Built only
// for cards that may go there (CanvasCard::timelineDragPayload).
struct CanvasCardDragPayload {
  // The application's own drag and pasteboard type of the payload.
  static const QString& contentType();

  QUuid cardID;
  CardKind kind = CardKind::video;
  QUuid assetID;
  QString label;
  QList<Modifier> modifiers;
  QList<QUuid> tagIDs;

  static CanvasCardDragPayload fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  // The payload as compact JSON text, the one representation a drag offers.
  QByteArray encoded() const;
  // Throws JsonDecodingError for data that is not a payload.
  static CanvasCardDragPayload decode(const QByteArray& data);

  // Puts the payload on drag data under contentType().
  void writeTo(QMimeData& mimeData) const;
  // The payload of dropped data, or none when the data holds no readable payload.
  static std::optional<CanvasCardDragPayload> readFrom(const QMimeData& mimeData);

  friend bool operator==(const CanvasCardDragPayload&, const CanvasCardDragPayload&) = default;
};

}  // namespace vorn
