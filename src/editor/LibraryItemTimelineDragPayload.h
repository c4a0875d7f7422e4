#pragma once

#include "model/LibraryItem.h"

#include <QString>
#include <QUuid>

namespace vorn {

// What the media browser puts in the timeline's drag broker for a media-library item.
struct LibraryItemTimelineDragPayload {
  QUuid itemID;
  LibraryItem::Kind kind = LibraryItem::Kind::video;
  QString label;
  friend bool operator==(const LibraryItemTimelineDragPayload&, const LibraryItemTimelineDragPayload&) = default;
};

}  // namespace vorn
