#pragma once

#include "model/JsonCoding.h"
#include "model/LibraryItem.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace vorn {

// What the media browser puts in the timeline's drag broker for a media-library item, and on the drag as JSON
// under contentType().
struct LibraryItemTimelineDragPayload {
  // The application's own drag type of the payload.
  static const QString& contentType();

  QUuid itemID;
  LibraryItem::Kind kind = LibraryItem::Kind::video;
  QString label;

  static LibraryItemTimelineDragPayload fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  // Compact JSON text.
  QByteArray encoded() const;
  // Throws JsonDecodingError for data that is not a payload.
  static LibraryItemTimelineDragPayload decode(const QByteArray& data);

  friend bool operator==(const LibraryItemTimelineDragPayload&, const LibraryItemTimelineDragPayload&) = default;
};

}  // namespace vorn
