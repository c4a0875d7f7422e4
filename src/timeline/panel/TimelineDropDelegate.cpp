/*
 * Turns drags over the timeline's widget into a ghost preview and, on a drop, into clips placed
 * through replaceable service functions. The event filter feeds dropEntered, dropUpdated,
 * dropExited and performDrop. Entering opens a session in the shared TimelineState and starts
 * loading the payload; moves refresh the ghost from the item kept there. Loading may finish later,
 * so its steps check that the delegate still exists and that their session is current. A drop
 * closes the session first and then commits, at once or when the payload arrives.
 */
#include "timeline/panel/TimelineDropDelegate.h"

#include "editor/EditorState.h"
#include "editor/TimelineExternalDragBroker.h"
#include "editor/TimelineState.h"
#include "library/service/LibraryService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <utility>

namespace vorn {

namespace {

// Bytes that do not decode give none, which callers treat as a rejected or failed drop. Exceptions
// other than JsonCodingError pass through.
std::optional<TimelineExternalDropItem> decodeCanvasItem(const QByteArray& bytes) {
  try {
    return TimelineExternalDropItem{CanvasCardDragPayload::decode(bytes)};
  } catch (const JsonCodingError&) {
    return std::nullopt;
  }
}

std::optional<TimelineExternalDropItem> decodeLibraryItem(const QByteArray& bytes) {
  try {
    return TimelineExternalDropItem{LibraryItemTimelineDragPayload::decode(bytes)};
  } catch (const JsonCodingError&) {
    return std::nullopt;
  }
}

// Text entries have no clip kind, so previewDescriptor gives none for them and they get neither
// ghost nor clip.
std::optional<CardKind> clipKindOfLibraryItem(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return CardKind::image;
    case LibraryItem::Kind::audio:
      return CardKind::audio;
    case LibraryItem::Kind::music:
      return CardKind::music;
    case LibraryItem::Kind::video:
      return CardKind::video;
    case LibraryItem::Kind::text:
      break;
  }
  return std::nullopt;
}

QString canonicalText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

// The editor is held weakly: once it is gone, the duration falls back and drops do nothing. The
// library is captured as a plain pointer and must outlive the returned services.
TimelineDropServices TimelineDropServices::forEditor(EditorState& editor, LibraryService* library) {
  if (!library) library = &LibraryService::shared();
  QPointer<EditorState> weak(&editor);
  TimelineDropServices services;
  services.dropDuration = [weak](const CanvasCardDragPayload& payload) {
    return weak ? weak->timelineDropDuration(payload) : TimelineDropDelegate::kFallbackDuration;
  };
  services.dropCanvasCard = [weak](const CanvasCardDragPayload& payload, const std::optional<QUuid>& trackID,
                                   double at) -> std::optional<QUuid> {
    return weak ? weak->dropCanvasCard(payload, trackID, at) : std::nullopt;
  };
  services.dropLibraryItem = [weak](const LibraryItem& item, const std::optional<QUuid>& trackID, double at) {
    if (weak) weak->dropLibraryItem(item, trackID, at);
  };
  services.findLibraryItem = [library](const LibraryItemTimelineDragPayload& payload) -> std::optional<LibraryItem> {
    for (const LibraryItem& item : library->items()) {
      // Both ID and kind must match. A match whose file does not exist ends the search with none,
      // so it cannot be placed.
      if (item.id != payload.itemID || item.kind != payload.kind) continue;
      if (!existingFileURL(item)) return std::nullopt;
      return item;
    }
    return std::nullopt;
  };
  services.ensureLibraryLoaded = [library](std::function<void()> then) {
    // The watcher has no parent and deletes itself. deleteLater defers that to the event loop, so
    // the captured callback stays alive while it runs.
    auto* watcher = new QFutureWatcher<void>();
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, then = std::move(then)] {
      watcher->deleteLater();
      then();
    });
    // The future is set after connecting, so that its finish cannot be missed.
    watcher->setFuture(library->ensureLoaded());
  };
  return services;
}

TimelineDropDelegate::TimelineDropDelegate(TimelineState& state, QWidget* area, QObject* parent)
    : QObject(parent), m_state(state), m_area(area) {
  assertMainThread();
  if (m_area) {
    m_area->setAcceptDrops(true);
    m_area->installEventFilter(this);
  }
}

QSizeF TimelineDropDelegate::areaSize() const { return m_area ? QSizeF(m_area->size()) : QSizeF(); }

// The part right of the track headers and, while rulers show, below the ruler; the edges count as
// inside. Without a widget the size is invalid and no point fits.
bool TimelineDropDelegate::isInDropArea(QPointF p) const {
  if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
  const QSizeF size = areaSize();
  const double top = m_state.layout().showRulers() ? kRulerHeight : 0;
  return p.x() >= kHeaderWidth && p.x() <= size.width() && p.y() >= top && p.y() <= size.height();
}

// The scroll offset is in seconds, as it is added after the division. At 50 pixels per second and
// an offset of 2, a point 100 right of the headers is at 4 seconds. Negative results, and NaN,
// become 0.
double TimelineDropDelegate::timeAt(double x) const {
  const TimelineLayoutState& layout = m_state.layout();
  const double t = (x - kHeaderWidth) / layout.pixelsPerSecond() + layout.scrollOffset();
  return t > 0 ? t : 0;
}

bool TimelineDropDelegate::carriesAcceptedType(const QMimeData& data) {
  return data.hasFormat(CanvasCardDragPayload::contentType()) ||
         data.hasFormat(LibraryItemTimelineDragPayload::contentType());
}

// The kind and length that the ghost and the commit both work from. None means that the item
// cannot become a clip: a sticky note, a library entry that is not found, or a kind without a
// clip.
std::optional<TimelineDropDelegate::PreviewDescriptor> TimelineDropDelegate::previewDescriptor(
    const TimelineExternalDropItem& item) const {
  if (const auto* card = std::get_if<CanvasCardDragPayload>(&item.value)) {
    if (card->kind == CardKind::stickyNote) return std::nullopt;
    const double duration = m_services.dropDuration ? m_services.dropDuration(*card) : kFallbackDuration;
    return PreviewDescriptor{card->kind, duration, *card};
  }
  const auto& library = std::get<LibraryItemTimelineDragPayload>(item.value);
  const std::optional<LibraryItem> entry =
      m_services.findLibraryItem ? m_services.findLibraryItem(library) : std::nullopt;
  if (!entry) return std::nullopt;
  const std::optional<CardKind> kind = clipKindOfLibraryItem(entry->kind);
  if (!kind) return std::nullopt;
  // A missing, non-finite or non-positive length falls back, so the ghost has a usable width.
  const double duration =
      entry->duration && std::isfinite(*entry->duration) && *entry->duration > 0 ? *entry->duration : kFallbackDuration;
  return PreviewDescriptor{*kind, duration, std::nullopt};
}

void TimelineDropDelegate::dropEntered(const QMimeData& data, QPointF location) {
  if (carriesAcceptedType(data)) beginSession(data, location);
}

void TimelineDropDelegate::beginSession(const QMimeData& data, QPointF location) {
  // The session and its location are set before loading starts, since the loading step may run at
  // once and reads both.
  const QUuid sessionID = m_state.beginExternalDrop(location);
  m_state.setExternalDropTargeted(isInDropArea(location));
  // A drag started in this application shows its ghost at once, before its payload arrives.
  if (const std::optional<TimelineExternalDropItem>& brokered = TimelineExternalDragBroker::shared().current) {
    m_state.setExternalDropItem(brokered);
    m_state.setExternalDropTargeted(refreshPreview(location));
  }
  // Loading goes ahead even with a brokered item; the decoded payload then replaces it.
  loadDroppedItem(data, sessionID);
}

// None means the drag carries no accepted type. Otherwise the highlight and ghost are brought up
// to date and the answer says whether the drag may go on as a copy.
std::optional<TimelineDropDelegate::Proposal> TimelineDropDelegate::dropUpdated(const QMimeData& data,
                                                                                QPointF location) {
  if (!carriesAcceptedType(data)) return std::nullopt;
  if (!m_state.externalDropSessionID()) {
    // A drop was made and no drag has entered since.
    if (m_state.externalDropDidComplete()) return Proposal::cancel;
    // A move can arrive with no session open, for example after a reset; it then starts one as an
    // entry would.
    beginSession(data, location);
  }
  m_state.setExternalDropLocation(location);
  const QSizeF size = areaSize();
  const bool inside = std::isfinite(location.x()) && std::isfinite(location.y()) && location.x() >= 0 &&
                      location.x() <= size.width() && location.y() >= 0 && location.y() <= size.height();
  // The whole widget answers copy, headers and ruler included, although nothing can land there:
  // the ghost is cleared below and performDrop refuses such a location.
  const Proposal base = inside ? Proposal::copy : Proposal::cancel;
  if (isInDropArea(location) && !m_state.externalDropWasRejected()) {
    const bool ok = refreshPreview(location);
    m_state.setExternalDropTargeted(ok);
    return ok ? Proposal::copy : base;
  }
  m_state.setExternalDropTargeted(false);
  m_state.setDropPreview(std::nullopt);
  return base;
}

// True keeps the drop area highlighted. It is false when the item cannot become a clip or when the
// timeline state offers no preview at this point.
bool TimelineDropDelegate::refreshPreview(QPointF location) {
  const std::optional<TimelineExternalDropItem>& item = m_state.externalDropItem();
  // Still loading: the highlight shows, the ghost waits.
  if (!item) return true;
  const std::optional<PreviewDescriptor> descriptor = previewDescriptor(*item);
  if (!descriptor) {
    m_state.setDropPreview(std::nullopt);
    return false;
  }
  // The pointer's time is only a proposal; dropStartTime settles the start from it, the clip's
  // length and the pointer's height. commit makes the same call, so clip and ghost agree.
  const double start = m_state.dropStartTime(timeAt(location.x()), descriptor->duration, location.y());
  std::optional<DropPreview> preview =
      m_state.dropPreview(descriptor->kind, descriptor->canvasPayload, descriptor->duration, start, location.y());
  const bool exists = preview.has_value();
  m_state.setDropPreview(std::move(preview));
  return exists;
}

// Without a delivery service the step runs at once, inside the caller. With one it may run later,
// so steps must own what they need: they copy the bytes, because the event's mime data does not
// outlive the event.
void TimelineDropDelegate::deliver(std::function<void()> step) {
  if (m_services.deliverPayload) {
    m_services.deliverPayload(std::move(step));
  } else {
    step();
  }
}

void TimelineDropDelegate::loadDroppedItem(const QMimeData& data, const QUuid& sessionID) {
  QPointer<TimelineDropDelegate> self(this);
  // A drag carrying both types is read as a canvas card.
  if (data.hasFormat(CanvasCardDragPayload::contentType())) {
    deliver([self, sessionID, bytes = data.data(CanvasCardDragPayload::contentType())] {
      if (!self || !self->m_state.isCurrentExternalDrop(sessionID)) return;
      const std::optional<TimelineExternalDropItem> item = decodeCanvasItem(bytes);
      if (!item) {
        qCInfo(logEditor).noquote() << QStringLiteral("Timeline external drop rejected: unreadable canvas card");
        self->rejectDrop();
        return;
      }
      self->applyLoadedItem(*item, sessionID);
    });
    return;
  }
  if (data.hasFormat(LibraryItemTimelineDragPayload::contentType())) {
    deliver([self, sessionID, bytes = data.data(LibraryItemTimelineDragPayload::contentType())] {
      if (!self || !self->m_state.isCurrentExternalDrop(sessionID)) return;
      const std::optional<TimelineExternalDropItem> item = decodeLibraryItem(bytes);
      if (!item) {
        qCInfo(logEditor).noquote() << QStringLiteral("Timeline external drop rejected: unreadable Library item");
        self->rejectDrop();
        return;
      }
      // The session is checked again here, because the drag may have left or been replaced while
      // the library was loading.
      const auto apply = [self, sessionID, item = *item] {
        if (self && self->m_state.isCurrentExternalDrop(sessionID)) self->applyLoadedItem(item, sessionID);
      };
      if (self->m_services.ensureLibraryLoaded) {
        self->m_services.ensureLibraryLoaded(apply);
      } else {
        apply();
      }
    });
    return;
  }
  rejectDrop();
}

void TimelineDropDelegate::applyLoadedItem(const TimelineExternalDropItem& item, const QUuid& sessionID) {
  if (!m_state.isCurrentExternalDrop(sessionID)) return;
  m_state.setExternalDropItem(item);
  // The latest pointer position is used, not the one at entry, since the pointer may have moved
  // during loading.
  const std::optional<QPointF> location = m_state.externalDropLocation();
  if (!location) {
    rejectDrop();
    return;
  }
  m_state.setExternalDropTargeted(refreshPreview(*location));
}

// Leaves the session open but marked: while the mark stands, dropUpdated shows no ghost and
// performDrop takes nothing.
void TimelineDropDelegate::rejectDrop() {
  m_state.setExternalDropTargeted(false);
  m_state.setExternalDropItem(std::nullopt);
  m_state.setExternalDropWasRejected(true);
  m_state.setDropPreview(std::nullopt);
}

void TimelineDropDelegate::dropExited() { m_state.resetExternalDrop(); }

void TimelineDropDelegate::closeSession() {
  m_state.resetExternalDrop();
  // Set after the reset, so the reset cannot undo it. A late move without a session is then
  // answered with cancel instead of opening a new one.
  m_state.setExternalDropDidComplete(true);
}

// Returns whether the drop is taken. The session is closed on each path before anything is
// committed.
bool TimelineDropDelegate::performDrop(const QMimeData& data, QPointF location) {
  bool taken = false;
  // A copy is kept, because closeSession resets the drop state before the item is committed.
  const std::optional<TimelineExternalDropItem> item = m_state.externalDropItem();
  if (!carriesAcceptedType(data) || !isInDropArea(location) || m_state.externalDropWasRejected()) {
    closeSession();
  } else if (item) {
    const bool placeable = previewDescriptor(*item).has_value();
    closeSession();
    if (placeable) {
      commit(*item, location);
      taken = true;
    }
  } else {
    closeSession();
    // The payload has not arrived yet: the drop is taken, and placed once it does, whatever the session.
    QPointer<TimelineDropDelegate> self(this);
    if (data.hasFormat(CanvasCardDragPayload::contentType())) {
      // The answer to the drag source cannot wait for the payload, so the drop counts as taken
      // even if decoding fails later; that failure is only logged.
      taken = true;
      deliver([self, location, bytes = data.data(CanvasCardDragPayload::contentType())] {
        if (!self) return;
        const std::optional<TimelineExternalDropItem> loaded = decodeCanvasItem(bytes);
        if (!loaded) {
          qCInfo(logEditor).noquote() << QStringLiteral("Timeline external canvas drop failed: payload decode");
          return;
        }
        self->commit(*loaded, location);
      });
    } else if (data.hasFormat(LibraryItemTimelineDragPayload::contentType())) {
      taken = true;
      deliver([self, location, bytes = data.data(LibraryItemTimelineDragPayload::contentType())] {
        if (!self) return;
        const std::optional<TimelineExternalDropItem> loaded = decodeLibraryItem(bytes);
        if (!loaded) {
          qCInfo(logEditor).noquote() << QStringLiteral("Timeline Library drop failed: payload decode");
          return;
        }
        const auto place = [self, location, item = *loaded] {
          if (self) self->commit(item, location);
        };
        if (self->m_services.ensureLibraryLoaded) {
          self->m_services.ensureLibraryLoaded(place);
        } else {
          place();
        }
      });
    }
  }
  // Cleared whatever the outcome, so the next drag does not show this one's item.
  TimelineExternalDragBroker::shared().current.reset();
  return taken;
}

// Works out start and track afresh from the location, as the session and its ghost are already
// gone. It can therefore run long after the drop, against the timeline as it is by then.
void TimelineDropDelegate::commit(const TimelineExternalDropItem& item, QPointF location) {
  const std::optional<PreviewDescriptor> descriptor = previewDescriptor(item);
  // Where the ghost showed it: on a snap target or a frame, not at the raw pointer.
  const double t =
      m_state.dropStartTime(timeAt(location.x()), descriptor ? descriptor->duration : kFallbackDuration, location.y());
  // Only an existing track has an ID to pass on. No preview, or another kind of target, gives
  // none, and the drop service is called without a track.
  const auto trackOf = [](const std::optional<DropPreview>& preview) -> std::optional<QUuid> {
    if (!preview) return std::nullopt;
    if (const auto* existing = std::get_if<DropPreviewTarget::ExistingTrack>(&preview->target.value)) {
      return existing->id;
    }
    return std::nullopt;
  };
  if (const auto* card = std::get_if<CanvasCardDragPayload>(&item.value)) {
    if (!descriptor || !m_services.dropCanvasCard) return;
    const std::optional<QUuid> trackID =
        trackOf(m_state.dropPreview(descriptor->kind, *card, descriptor->duration, t, location.y()));
    const std::optional<QUuid> used = m_services.dropCanvasCard(*card, trackID, t);
    // The service placed nothing, so no commit is logged.
    if (!used) return;
    qCInfo(logEditor).noquote() << QStringLiteral("Timeline external canvas drop committed card=%1 track=%2 start=%3")
                                       .arg(canonicalText(card->cardID).left(8), canonicalText(*used))
                                       .arg(t, 0, 'f', 6);
    return;
  }
  const auto& library = std::get<LibraryItemTimelineDragPayload>(item.value);
  // Looked up again because the service needs the whole entry, while the descriptor carries just
  // kind and length.
  const std::optional<LibraryItem> entry =
      m_services.findLibraryItem ? m_services.findLibraryItem(library) : std::nullopt;
  if (!descriptor || !entry) {
    qCInfo(logEditor).noquote() << QStringLiteral("Timeline Library drop failed: item missing or unsupported");
    return;
  }
  const std::optional<QUuid> trackID =
      trackOf(m_state.dropPreview(descriptor->kind, std::nullopt, descriptor->duration, t, location.y()));
  if (m_services.dropLibraryItem) m_services.dropLibraryItem(*entry, trackID, t);
  qCInfo(logEditor).noquote() << QStringLiteral("Timeline Library drop committed item=%1 start=%2")
                                     .arg(canonicalText(library.itemID))
                                     .arg(t, 0, 'f', 6);
}

// Returns true for the four drag events of the area, so the widget's own handlers never see them;
// other events pass on.
bool TimelineDropDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_area) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      const QMimeData* data = enter->mimeData();
      if (!data || !carriesAcceptedType(*data)) {
        enter->ignore();
        return true;
      }
      dropEntered(*data, enter->position());
      // Taking the entry is what lets the moves and the drop arrive; each move answers for itself.
      enter->setDropAction(Qt::CopyAction);
      enter->accept();
      // The entry is also handled as a first move, so the ghost and the proposed action are
      // settled without waiting for the pointer to move.
      const std::optional<Proposal> proposal = dropUpdated(*data, enter->position());
      if (proposal != Proposal::copy) enter->setDropAction(Qt::IgnoreAction);
      return true;
    }
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      const QMimeData* data = move->mimeData();
      const std::optional<Proposal> proposal = data ? dropUpdated(*data, move->position()) : std::nullopt;
      if (proposal == Proposal::copy) {
        move->setDropAction(Qt::CopyAction);
        move->accept();
      } else {
        move->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      dropExited();
      event->accept();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QMimeData* data = drop->mimeData();
      const bool taken = data ? performDrop(*data, drop->position()) : false;
      // A drop without data skips performDrop, so the session and the brokered item are cleared
      // here instead.
      if (!data) {
        closeSession();
        TimelineExternalDragBroker::shared().current.reset();
      }
      if (taken) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn
