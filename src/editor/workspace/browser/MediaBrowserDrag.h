#pragma once

#include "editor/LibraryItemTimelineDragPayload.h"
#include "model/CanvasCardDragPayload.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace vorn {

// The drag data the media browser's rows hand to QDrag, and the broker update that lets the timeline show its
// ghost before the drag's own data arrives. Main thread.

// The payload's JSON; throws (or answers empty bytes) when it cannot be encoded.
using TimelineDragEncoder = std::function<QByteArray()>;

// Drag data holding the encoded payload under `contentType`. When encoding fails: one error line "Timeline
// media drag failed to encode type=<contentType>" and drag data without items.
std::unique_ptr<QMimeData> encodedTimelineDragData(const QString& contentType, const TimelineDragEncoder& encode);

// A canvas card's drag: the card payload's data, and the card published to the timeline's drag broker. A payload
// that fails to encode publishes nothing and empties the broker, so the timeline never shows the ghost of an
// earlier drag for a drag that carries nothing.
std::unique_ptr<QMimeData> beginCanvasCardTimelineDrag(const CanvasCardDragPayload& payload,
                                                       TimelineDragEncoder encode = {});
// A Library item's drag, published the same way; the file, when given, rides along for other drop targets.
std::unique_ptr<QMimeData> beginLibraryItemTimelineDrag(const LibraryItemTimelineDragPayload& payload,
                                                        const std::optional<QUrl>& fileURL = std::nullopt,
                                                        TimelineDragEncoder encode = {});

// What a row of the editor's Library panel carries: a media item its timeline payload and its file, a text item
// its file alone, or its words when it has no file, and any other item without a file only its name as the
// suggested name. It leaves the drag broker alone. The caller owns the data.
QMimeData* libraryItemDragData(const LibraryItem& item, const std::optional<QUrl>& fileURL);

}  // namespace vorn
