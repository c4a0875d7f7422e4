#pragma once

#include "editor/CardPresentation.h"
#include "model/WorldGeometry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CanvasState;

// The short-lived interaction state of one canvas: the hovered card and its two timed latches (lift and
// video preview), the committed, marquee and chrome-preview selections, the dragged cards and their
// live offset, the resize in progress, the card edited as text, and the per-card presentation cache.
// Owned by its CanvasState (made on first use) and holding it only weakly. Not observable itself: the
// canvas state's observation counters stand for its values. Main thread only.
class CanvasInteractionStore {
 public:
  // Handle of a pending hover timer; cancelling makes its body do nothing.
  struct TimerHandle {
    bool cancelled = false;
  };

  explicit CanvasInteractionStore(CanvasState* canvasState);
  ~CanvasInteractionStore();
  CanvasInteractionStore(const CanvasInteractionStore&) = delete;
  CanvasInteractionStore& operator=(const CanvasInteractionStore&) = delete;

  CanvasState* canvasState() const { return m_canvasState.data(); }

  // ---- Selection ----
  const QSet<QUuid>& selection() const { return m_selection; }
  const std::optional<QSet<QUuid>>& marqueePreviewSelection() const { return m_marqueePreviewSelection; }
  const std::optional<QSet<QUuid>>& selectionChromePreview() const { return m_selectionChromePreview; }
  // Chrome preview, else marquee preview, else the committed selection.
  QSet<QUuid> displayedSelection() const;
  // Marquee preview, else the committed selection.
  QSet<QUuid> marqueeEffectiveSelection() const;
  void setSelection(const QSet<QUuid>& selection);
  void setMarqueePreviewSelection(const std::optional<QSet<QUuid>>& preview);
  void setSelectionChromePreview(const std::optional<QSet<QUuid>>& preview);
  // Drops the entries of the cards whose displayed state changed and raises the selection counter;
  // false (and nothing done) when the displayed selection equals the given one.
  bool refreshDisplayedSelection(const QSet<QUuid>& previouslyDisplayed);

  // ---- Hover ----
  const std::optional<QUuid>& hoveredCardID() const { return m_hoveredCardID; }
  const std::optional<QUuid>& hoverLiftCompletedCardID() const { return m_hoverLiftCompletedCardID; }
  const std::optional<QUuid>& hoverPreviewingCardID() const { return m_hoverPreviewingCardID; }
  void setHoveredCardID(const std::optional<QUuid>& id);
  void restartHoverLift();
  void restartHoverDwell();
  std::chrono::milliseconds hoverLiftCompletionDuration{265};
  std::chrono::milliseconds hoverDwellDuration{200};
  std::function<void()> onLatchedDidChange;

  // ---- Dragging ----
  const QSet<QUuid>& draggingCardIDs() const { return m_draggingCardIDs; }
  QSizeF liveDragWorldDelta() const { return m_liveDragWorldDelta; }
  void setDraggingCardIDs(const QSet<QUuid>& ids);
  void setLiveDragWorldDelta(const QSizeF& delta);
  void clearDragging();

  // ---- Resizing ----
  const std::optional<QUuid>& resizingCardID() const { return m_resizingCardID; }
  const std::optional<ResizeEdge>& resizingEdge() const { return m_resizingEdge; }
  QSizeF liveResizeDelta() const { return m_liveResizeDelta; }
  const std::optional<WorldSize>& resizeStartSize() const { return m_resizeStartSize; }
  const std::optional<WorldPoint>& resizeStartPosition() const { return m_resizeStartPosition; }
  const std::optional<double>& resizeStartFontSize() const { return m_resizeStartFontSize; }
  // Sticky-note font size 18 stands in when the card has none.
  void beginResize(const QUuid& cardID, ResizeEdge edge, const WorldSize& startSize, const WorldPoint& startPosition,
                   std::optional<double> startFontSize);
  void endResize();

  // ---- Text editing ----
  const std::optional<QUuid>& editingCardID() const { return m_editingCardID; }
  void beginEditing(const QUuid& cardID);
  void endEditing();

  // ---- Presentation cache ----
  QHash<QUuid, CardPresentation> presentationCache;
  qint64 presentationRebuildCount = 0;
  // Every entry, keeping the storage; after each camera change.
  void dropAllPresentations() { presentationCache.clear(); }

  bool hasPendingLiftTimer() const { return m_hoverLiftCompletionTask && !m_hoverLiftCompletionTask->cancelled; }
  bool hasPendingDwellTimer() const { return m_hoverDwellTask && !m_hoverDwellTask->cancelled; }

 private:
  void drop(const QUuid& id) { presentationCache.remove(id); }
  void drop(const std::optional<QUuid>& id) {
    if (id) presentationCache.remove(*id);
  }
  void dropSymmetricDifference(const QSet<QUuid>& a, const QSet<QUuid>& b);
  void raiseSelectionSeed();
  void latchedDidChange();
  void completeHoverLift(const std::shared_ptr<TimerHandle>& handle, const QUuid& cardID);
  void completeHoverDwell(const std::shared_ptr<TimerHandle>& handle, const QUuid& cardID);

  QPointer<CanvasState> m_canvasState;
  std::optional<QUuid> m_hoveredCardID;
  std::optional<QUuid> m_hoverLiftCompletedCardID;
  std::optional<QUuid> m_hoverPreviewingCardID;
  std::shared_ptr<TimerHandle> m_hoverDwellTask;
  std::shared_ptr<TimerHandle> m_hoverLiftCompletionTask;
  QSet<QUuid> m_selection;
  std::optional<QSet<QUuid>> m_marqueePreviewSelection;
  std::optional<QSet<QUuid>> m_selectionChromePreview;
  QSet<QUuid> m_draggingCardIDs;
  QSizeF m_liveDragWorldDelta{0, 0};
  std::optional<QUuid> m_resizingCardID;
  std::optional<ResizeEdge> m_resizingEdge;
  QSizeF m_liveResizeDelta{0, 0};
  std::optional<WorldSize> m_resizeStartSize;
  std::optional<WorldPoint> m_resizeStartPosition;
  std::optional<double> m_resizeStartFontSize;
  std::optional<QUuid> m_editingCardID;
  // Context of the hover timers: released with the store, which cancels timers still pending.
  std::unique_ptr<QObject> m_timerContext;
};

}  // namespace vorn
