#pragma once

#include "editor/LibraryItemTimelineDragPayload.h"
#include "editor/TimelineEditingRecords.h"
#include "model/CanvasCardDragPayload.h"
#include "model/LibraryItem.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace vorn {

class EditorState;
class LibraryService;
class TimelineState;

// What a drop needs of the editor and the Library. Each member may be empty: a missing lookup finds nothing, a
// missing commit places nothing.
struct TimelineDropServices {
  std::function<double(const CanvasCardDragPayload&)> dropDuration;
  std::function<std::optional<QUuid>(const CanvasCardDragPayload&, const std::optional<QUuid>&, double)> dropCanvasCard;
  std::function<void(const LibraryItem&, const std::optional<QUuid>&, double)> dropLibraryItem;
  // The Library entry of a dragged item with a file on disk, by id and kind.
  std::function<std::optional<LibraryItem>(const LibraryItemTimelineDragPayload&)> findLibraryItem;
  // Runs `then` once the Library has read its items.
  std::function<void(std::function<void()> then)> ensureLibraryLoaded;
  // Hands a payload read from the drag over later; by default at once. A payload is always read when its event
  // arrives, so only its arrival is deferred.
  std::function<void(std::function<void()> deliver)> deliverPayload;

  // The services of an open editor and its Library (the process's when none).
  static TimelineDropServices forEditor(EditorState& editor, LibraryService* library = nullptr);
};

// The timeline's drop target: it follows a drag of a canvas card or a Library item over the timeline area (the
// header column, the ruler and the lanes, origin at its top-left), keeps the drop session, the ghost clip and
// the drop highlight of the timeline state current, and hands a drop to the editor. Installed on that area as
// an event filter; main thread only.
class TimelineDropDelegate final : public QObject {
  Q_OBJECT

 public:
  enum class Proposal { copy, cancel };

  // Width of the track-header column, and the ruler's height when shown.
  static constexpr double kHeaderWidth = 288;
  static constexpr double kRulerHeight = 22;
  static constexpr double kFallbackDuration = 5;

  struct PreviewDescriptor {
    CardKind kind = CardKind::video;
    double duration = kFallbackDuration;
    std::optional<CanvasCardDragPayload> canvasPayload;
  };

  TimelineDropDelegate(TimelineState& state, QWidget* area, QObject* parent = nullptr);

  void setServices(TimelineDropServices services) { m_services = std::move(services); }
  const TimelineDropServices& services() const { return m_services; }

  // Whether (x, y) of the area lies where a drop lands: right of the header column, below the shown ruler.
  bool isInDropArea(QPointF location) const;
  // Seconds at x, never below 0.
  double timeAt(double x) const;
  std::optional<PreviewDescriptor> previewDescriptor(const TimelineExternalDropItem& item) const;

  // The drag callbacks, by the drag's data and the pointer in the area's coordinates.
  static bool carriesAcceptedType(const QMimeData& data);
  void dropEntered(const QMimeData& data, QPointF location);
  std::optional<Proposal> dropUpdated(const QMimeData& data, QPointF location);
  void dropExited();
  bool performDrop(const QMimeData& data, QPointF location);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void beginSession(const QMimeData& data, QPointF location);
  bool refreshPreview(QPointF location);
  void loadDroppedItem(const QMimeData& data, const QUuid& sessionID);
  void applyLoadedItem(const TimelineExternalDropItem& item, const QUuid& sessionID);
  void rejectDrop();
  void closeSession();
  void commit(const TimelineExternalDropItem& item, QPointF location);
  void deliver(std::function<void()> step);
  QSizeF areaSize() const;

  TimelineState& m_state;
  QWidget* m_area;
  TimelineDropServices m_services;
};

}  // namespace vorn
