/*
 * Builds the mime data for drags out of the media browser and keeps the timeline's drag broker in
 * step with it. The two begin functions supply a default encoder where none is given, encode the
 * payload, then set or clear the broker's current item. libraryItemDragData uses the same encoder
 * but never touches the broker. An encoding failure is logged and still yields a data object, so
 * callers need no null check.
 */
#include "editor/workspace/browser/MediaBrowserDrag.h"

#include "editor/TimelineExternalDragBroker.h"
#include "library/service/LibraryService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QMimeData>

#include <exception>

namespace vorn {

namespace {

// Encodes and, only on success, publishes the item the timeline will see.
std::unique_ptr<QMimeData> publishTimelineDrag(const QString& contentType, const TimelineDragEncoder& encode,
                                               TimelineExternalDropItem item) {
  assertMainThread();
  std::unique_ptr<QMimeData> data = encodedTimelineDragData(contentType, encode);
  // The format is present only if encoding gave bytes, so its presence serves as the success flag.
  if (data->hasFormat(contentType)) {
    TimelineExternalDragBroker::shared().current = std::move(item);
  } else {
    TimelineExternalDragBroker::shared().current.reset();
  }
  return data;
}

}  // namespace

// An exception and an empty result end in the same log line, told apart by the failure text. Only
// std::exception is caught; anything else thrown reaches the caller.
std::unique_ptr<QMimeData> encodedTimelineDragData(const QString& contentType, const TimelineDragEncoder& encode) {
  auto data = std::make_unique<QMimeData>();
  QString failure;
  try {
    const QByteArray bytes = encode();
    if (!bytes.isEmpty()) {
      data->setData(contentType, bytes);
      return data;
    }
    failure = QStringLiteral("empty payload");
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  logNonFatal(logEditor(), QStringLiteral("Timeline media drag failed to encode type=") + contentType, failure);
  return data;
}

std::unique_ptr<QMimeData> beginCanvasCardTimelineDrag(const CanvasCardDragPayload& payload,
                                                       TimelineDragEncoder encode) {
  // The lambda holds its own copy of the payload, so it does not depend on the caller's reference.
  if (!encode) encode = [payload] { return payload.encoded(); };
  return publishTimelineDrag(CanvasCardDragPayload::contentType(), encode, TimelineExternalDropItem{payload});
}

std::unique_ptr<QMimeData> beginLibraryItemTimelineDrag(const LibraryItemTimelineDragPayload& payload,
                                                        const std::optional<QUrl>& fileURL,
                                                        TimelineDragEncoder encode) {
  if (!encode) encode = [payload] { return payload.encoded(); };
  std::unique_ptr<QMimeData> data =
      publishTimelineDrag(LibraryItemTimelineDragPayload::contentType(), encode, TimelineExternalDropItem{payload});
  // Added after publishing, so a payload that failed to encode still leaves the file for other
  // targets, while the broker stays empty.
  if (fileURL) data->setUrls({*fileURL});
  return data;
}

QMimeData* libraryItemDragData(const LibraryItem& item, const std::optional<QUrl>& fileURL) {
  if (!fileURL) {
    auto* named = new QMimeData;
    named->setData(libraryDragSuggestedNameFormat(), item.name.toUtf8());
    // A text snippet keeps its words in the Library instead of a file; they are what a drop of it should get.
    if (item.kind == LibraryItem::Kind::text && item.textBody) named->setText(*item.textBody);
    return named;
  }
  // Held by a unique_ptr until release() at the end, so a throw on the way does not leak it.
  std::unique_ptr<QMimeData> data;
  if (item.kind == LibraryItem::Kind::text) {
    data = std::make_unique<QMimeData>();
  } else {
    const LibraryItemTimelineDragPayload payload{item.id, item.kind, item.name};
    // If this fails, the file and the suggested name are still added below.
    data = encodedTimelineDragData(LibraryItemTimelineDragPayload::contentType(), [payload] { return payload.encoded(); });
  }
  data->setUrls({*fileURL});
  data->setData(libraryDragSuggestedNameFormat(), item.name.toUtf8());
  return data.release();
}

}  // namespace vorn
