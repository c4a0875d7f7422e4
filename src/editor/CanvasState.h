#pragma once

#include "editor/CanvasAlignmentGuide.h"
#include "editor/CanvasMotionClock.h"
#include "editor/CanvasPlacement.h"
#include "editor/CanvasSpatialGrid.h"
#include "editor/CanvasViewport.h"
#include "editor/InputSelectionMode.h"
#include "model/CanvasCard.h"
#include "model/CanvasPlanningArrow.h"
#include "model/CanvasPlanningHandles.h"
#include "model/CanvasRegionBoard.h"
#include "model/DoodleStroke.h"
#include "model/TextCardVersion.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace vorn {

class CanvasCommandDispatcher;
class CanvasInteractionStore;

// The live model of one open project's canvas: the cards with their id index and spatial grid, the
// camera values, the active tool and doodle strokes, region boards and planning arrows, selection,
// inline editing, visual card drags and the card clipboard. Views, the renderer, agent tools and the
// editor read it and call its operations on the main thread.
//
// Every undoable change asks onWillMutate once, before its first change (the editor takes its undo
// snapshot there and answers false for a read-only project); an operation that would change nothing
// returns without asking. Property setters notify only when the value changes. Selection, drag, resize,
// edit and hover identifiers live in the interaction store; the counters here stand for them so that
// views reading them through the canvas state are told of changes.
class CanvasState : public QObject {
  Q_OBJECT

 public:
  enum class CanvasTool { select, doodle, eraser, regionBoard, arrow };

  static constexpr double kMinimumBoardSide = 40;
  static constexpr double kMinimumArrowLength = 24;
  static constexpr double kDuplicateOffset = 28;

  explicit CanvasState(QObject* parent = nullptr);
  ~CanvasState() override;

  // ---- Hooks --------------------------------------------------------------------------------------
  const std::function<bool()>& onWillMutate() const { return m_onWillMutate; }
  // Always announced: callbacks are not compared.
  void setOnWillMutate(std::function<bool()> hook);
  const std::function<void(const QSet<QUuid>&)>& onSelectionChanged() const { return m_onSelectionChanged; }
  void setOnSelectionChanged(std::function<void(const QSet<QUuid>&)> callback);
  std::function<void()> onInlineEditingDidChange;
  std::function<std::optional<QPointF>()> liveCanvasCursorPoint;
  std::function<bool(const QUuid& assetID)> isTimelineAssetAvailable;
  // Width of a board's displayed title in the planning overlay's title font; the overlay installs its
  // own measure, the default uses the application font.
  std::function<double(const QString&)> regionBoardTitleTextWidth;

  // ---- Collaborators (made on first use) ----------------------------------------------------------
  CanvasInteractionStore& interactionStore();
  CanvasCommandDispatcher& commandDispatcher();
  bool hasInteractionStore() const { return m_interactionStore != nullptr; }
  bool hasCommandDispatcher() const { return m_commandDispatcher != nullptr; }

  // ---- Observation counters -----------------------------------------------------------------------
  quint32 selectionObservation() const { return m_selectionObservation; }
  quint32 hoverLatchObservation() const { return m_hoverLatchObservation; }
  quint32 draggingObservation() const { return m_draggingObservation; }
  quint32 liveDragDeltaObservation() const { return m_liveDragDeltaObservation; }
  quint32 resizingObservation() const { return m_resizingObservation; }
  quint32 editingObservation() const { return m_editingObservation; }
  void raiseSelectionObservation();
  void raiseHoverLatchObservation();

  // ---- Camera values ------------------------------------------------------------------------------
  double viewportZoom() const { return m_viewportZoom; }
  // Stored as given; conversions clamp it. A change empties the presentation cache.
  void setViewportZoom(double zoom);
  QPointF viewportOffset() const { return m_viewportOffset; }
  void setViewportOffset(const QPointF& offset);
  // The stored zoom limited to 0.15…2.0.
  double effectiveZoom() const;
  QPointF screenToWorld(const QPointF& screen) const;
  QPointF worldToScreen(const QPointF& world) const;
  bool isPanning() const { return m_isPanning; }
  void setPanning(bool value);
  bool isZooming() const { return m_isZooming; }
  // Owned by the input handlers: set on each zoom step, cleared when their zoom-settle timer ends.
  void setZooming(bool value);
  // Owned by the editor: while a save of its project writes, the cards' pictures are not rendered (their renders
  // wait and start once this goes back), so the save has the main thread and the cores to itself.
  bool holdsCardRenders() const { return m_holdsCardRenders; }
  void setHoldsCardRenders(bool value);
  bool captionsLatch() const { return m_captionsLatch; }
  QPointF cursorScreenPoint;
  QSizeF canvasScreenSize() const { return m_canvasScreenSize; }
  void setCanvasScreenSize(const QSizeF& size);

  // ---- Camera motion ------------------------------------------------------------------------------
  // Continuous input only queues motion here; the display tick folds the queue into one camera update
  // per frame with flushViewportMotion(). Discrete commands set the camera at once and drop the queue.
  struct ZoomEvent {
    double factor = 1;
    QPointF anchor;  // screen point that stays fixed
  };
  static constexpr double kPanSettleDelay = 0.15;
  static constexpr double kMaxZoomRatioPerFlush = 1.2;
  static constexpr double kFitPadding = 48;

  // Queue fields, written directly by the input handlers on the main thread.
  QSizeF pendingPanDelta{0, 0};        // direct drag, applied unsmoothed
  QSizeF pendingScrollPanDelta{0, 0};  // normalised scroll, applied smoothed
  QList<ZoomEvent> pendingZoomEvents;
  std::optional<QPointF> zoomGestureStartAnchor;

  const std::optional<CanvasViewport>& pendingViewportMotionTarget() const { return m_pendingViewportMotionTarget; }
  const std::optional<double>& lastViewportMotionFlushTime() const { return m_lastViewportMotionFlushTime; }
  QPointF panVelocity() const { return m_panVelocity; }
  double lastPanEventTime() const { return m_lastPanEventTime; }
  double panSettleDeadline() const { return m_panSettleDeadline; }
  bool hasPanDecayTask() const { return m_panDecayTaskRunning; }
  const CanvasMotionClock& motionClock() const { return m_motionClock; }
  // Replaces the clocks (tests install a fake); call before any motion.
  void setMotionClock(CanvasMotionClock clock);

  // One frame of queued motion. Without an interval the step is timed by the wall clock.
  void flushViewportMotion(std::optional<double> frameInterval = std::nullopt);
  void cancelPendingViewportMotion();
  // Restores a saved camera; the zoom is stored as given (the editor clamps it first).
  void setViewport(const QPointF& offset, double zoom);
  void centerViewport(const QPointF& onWorldPoint, const QSizeF& screenSize);
  void zoomToActualSize(const QSizeF& screenSize);
  void zoom(double by, const QPointF& anchor);
  void fitViewport(const QRectF& to, const QSizeF& screenSize, double padding);
  void panViewport(const QSizeF& by);
  void applyViewport(const QPointF& offset, double zoom);
  void notePanActivity(const QSizeF& delta);

  // ---- Hover and chrome ---------------------------------------------------------------------------
  // Frames the board uses to tell canvas from floating chrome: canvas frame in window coordinates
  // (top-left origin), the rest in canvas coordinates; an empty frame means the panel is not shown.
  QRectF canvasFrameInWindow;
  QRectF toolRailFrameInCanvas;
  QRectF floatingPreviewFrameInCanvas;
  QRectF inspectorFrameInCanvas;
  QRectF zoomControlsFrameInCanvas;
  const std::optional<QUuid>& hoveredTextStudioButtonCardID() const { return m_hoveredTextStudioButtonCardID; }
  void setHoveredTextStudioButtonCardID(const std::optional<QUuid>& id);
  bool isTextStudioButtonPressed() const { return m_isTextStudioButtonPressed; }
  void setTextStudioButtonPressed(bool pressed);
  // The text card whose "Open in Text Studio" button is under the screen point; only the hovered card
  // is considered, and only while the canvas is at rest with the select tool.
  std::optional<QUuid> textStudioButtonCardID(const QPointF& atScreenPoint) const;
  // The button's hit rectangle (outset for easier hitting) for a text card shown at `cardScreenRect`;
  // none when the card is shown too small to carry the button.
  static std::optional<QRectF> textStudioButtonHitRect(const QRectF& cardScreenRect);
  // Catches hover up with a camera that moved under a still pointer.
  void refreshHoverFromCursor();

  // ---- Cards --------------------------------------------------------------------------------------
  const QList<CanvasCard>& cards() const { return m_cards; }
  const QHash<QUuid, qsizetype>& cardIndex() const { return m_cardIndex; }
  const CanvasSpatialGrid& spatialGrid() const { return m_spatialGrid; }
  qint64 cardsVersion() const { return m_cardsVersion; }
  std::optional<CanvasCard> card(const QUuid& id) const;
  // Borrowed pointer into the card list; invalid after the next change of the cards.
  const CanvasCard* findCard(const QUuid& id) const;
  // Union of all card rectangles; none without cards.
  std::optional<QRectF> cardsBoundingRect() const;
  // The topmost card whose rectangle holds the screen point (min edges in, max edges out).
  std::optional<QUuid> cardID(const QPointF& atScreenPoint) const;

  // ---- Text-card versions ------------------------------------------------------------------------
  // A range of a card's text in UTF-16 code units.
  struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
  };
  std::optional<QUuid> currentTextVersionID(const QUuid& cardID) const;
  // The version's text in canonical composition, made once per version text.
  const QString& canonicalVersionText(const TextCardVersion& version) const;
  void seedOriginalTextVersion(const QUuid& cardID);
  // Replaces `range` of the card's text, which must still read `rangeText` (the text the rewrite was
  // made from), and appends a rewrite version. False when the range is stale, the text would not
  // change, or the write was refused.
  bool applyTextRewrite(const QUuid& cardID, const TextRange& range, const QString& rangeText,
                        const QString& replacement, const QString& summary, const QString& modelID,
                        std::optional<qint64> credits);
  // Sets the card's text back to a version's; false when nothing changed (also when refused).
  bool restoreTextVersion(const QUuid& cardID, const QUuid& versionID);
  // One undoable write of text and versions; false when nothing was written.
  bool setCardTextAndVersions(const QUuid& cardID, const QString& text, const QList<TextCardVersion>& versions);

  // ---- Tidy up ------------------------------------------------------------------------------------
  struct TidyLayout {
    QHash<QUuid, WorldPoint> cardCenters;  // only centres that change
    QHash<QUuid, QRectF> boardRects;       // only standardised rectangles that change
  };
  static TidyLayout tidyLayout(const QList<CanvasCard>& cards, const QList<CanvasRegionBoard>& boards);
  static std::optional<CanvasRegionBoard> smallestRegionBoard(const QPointF& containing,
                                                              const QList<CanvasRegionBoard>& in);
  // Lays out cards in their boards, pushes boards apart and rows up loose cards: one undo step.
  void tidyUp();

  void appendCard(const CanvasCard& card);
  void setCards(const QList<CanvasCard>& cards);
  void applyAbsolutePositions(const QHash<QUuid, WorldPoint>& positions);
  void writeCardPositions(const QHash<QUuid, WorldPoint>& positions);
  void setCardGeometry(const QUuid& cardID, const WorldSize& size, const WorldPoint& position);
  void applyPlacement(const CanvasPlacement::Resolution& resolution, const QUuid& cardID);
  // True when the card was written (false when unchanged, missing or refused by the hook).
  bool updateCard(const QUuid& cardID, const std::function<CanvasCard(CanvasCard)>& transform);
  void updateCardWithoutHistory(const QUuid& cardID, const std::function<void(CanvasCard&)>& mutate);
  void renameCard(const QUuid& cardID, const QString& label);
  void setCardText(const QUuid& cardID, const std::optional<QString>& text);
  void setCardTextWithoutHistory(const QUuid& cardID, const std::optional<QString>& text);
  void setCardTags(const QUuid& cardID, const QList<QUuid>& tagIDs);
  void updateGenerationProgress(const QUuid& cardID, double progress, std::optional<qint64> estimatedCredits);
  void markGenerationFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                            const std::optional<QString>& detail);
  void setGenerationJob(const QUuid& cardID, const QString& jobID, qint64 estimatedCredits);
  void deleteSelectedCards();
  void duplicateSelectedCards(const QSizeF& offset);
  void bringSelectionToFront();
  void sendSelectionToBack();
  void pasteCards(const QList<CanvasCard>& cards, const WorldPoint& at);
  // Pastes the cards of a "studio.vorn.canvas-cards" payload at the pointer; false when there is none.
  bool pasteFromPasteboard(const QMimeData* pasteboard);
  const QList<CanvasCard>& clipboard() const { return m_clipboard; }
  void setClipboard(const QList<CanvasCard>& cards);

  // ---- Selection and inline editing ---------------------------------------------------------------
  QSet<QUuid> selectedCardIDs() const;
  // The one write path of the committed selection; not gated.
  void setSelectedCardIDs(const QSet<QUuid>& ids);
  QList<CanvasCard> selectedCards() const;
  QSet<QUuid> displayedSelectionIDs() const;
  void selectCard(const QUuid& id, bool extending);
  void selectAllCards();
  void clearSelection();
  void updateMarqueeSelection(const std::optional<QList<QUuid>>& basePicks,
                              const std::optional<QSet<QUuid>>& baseSelection, const QRectF& screenRect);
  void commitMarqueeSelection();
  bool isSoleSelection(const QUuid& cardID) const;
  std::optional<QUuid> editingCardID() const;
  void setEditingCardID(const std::optional<QUuid>& id);
  std::optional<QUuid> resizingCardID() const;
  void setResizingCardID(const std::optional<QUuid>& id);
  const std::optional<QUuid>& previewingCardID() const { return m_previewingCardID; }
  void setPreviewingCardID(const std::optional<QUuid>& id);
  const std::optional<InputSelectionMode>& inputSelection() const { return m_inputSelection; }
  void setInputSelection(const std::optional<InputSelectionMode>& mode);
  // In-place change of the picking mode; always announced. Nothing without a mode.
  void mutateInputSelection(const std::function<void(InputSelectionMode&)>& mutate);
  // While inputs are picked, a card the picking cannot take is drawn grey and faint and takes no pointer input.
  bool isDimmedForInputSelection(const CanvasCard& card) const {
    return m_inputSelection && !m_inputSelection->isEligible(card);
  }
  const std::optional<QRectF>& marqueeRect() const { return m_marqueeRect; }
  void setMarqueeRect(const std::optional<QRectF>& rect);
  bool isExtendSelectionHeld() const { return m_isExtendSelectionHeld; }
  void setExtendSelectionHeld(bool held);
  const std::optional<QUuid>& hoveredHostObservation() const { return m_hoveredHostObservation; }
  void setHoveredCardID(const std::optional<QUuid>& id);

  // ---- Visual card drag ---------------------------------------------------------------------------
  QSet<QUuid> draggingCardIDs() const;
  void setDraggingCardIDs(const QSet<QUuid>& ids);
  const QHash<QUuid, WorldPoint>& visualDragStartPositions() const { return m_visualDragStartPositions; }
  qint64 visualCardDragUpdateLogCounter() const { return m_visualCardDragUpdateLogCounter; }
  void beginVisualCardDrag(const QHash<QUuid, WorldPoint>& startPositions);
  void updateVisualCardDrag(double dx, double dy);
  void commitVisualCardDrag();
  void cancelVisualCardDrag();
  void clearVisualCardDrag();
  QSizeF liveDragOffset(const QUuid& cardID) const;
  void beginDirectManipulation();
  bool isDirectManipulationActive() const { return m_isDirectManipulationActive; }
  void setDirectManipulationActive(bool active);
  const QList<CanvasAlignmentGuide>& alignmentGuides() const { return m_alignmentGuides; }
  void setAlignmentGuides(const QList<CanvasAlignmentGuide>& guides);

  // ---- Tools and doodle strokes -------------------------------------------------------------------
  CanvasTool activeTool() const { return m_activeTool; }
  // Runs the tool change rule after every assignment: doodle and eraser fall back to select.
  void setActiveTool(CanvasTool tool);
  const QList<DoodleStroke>& strokes() const { return m_strokes; }
  void setStrokes(const QList<DoodleStroke>& strokes);
  const std::optional<QUuid>& activeStrokeID() const { return m_activeStrokeID; }
  void setActiveStrokeID(const std::optional<QUuid>& id);
  DoodleColor doodleColor() const { return m_doodleColor; }
  void setDoodleColor(DoodleColor color);
  double doodleBaseThickness() const { return m_doodleBaseThickness; }
  void setDoodleBaseThickness(double thickness);
  void beginStroke(const QPointF& at, std::optional<double> pressure = std::nullopt);
  void extendStroke(const QPointF& to, double pressure);
  void updateActiveStrokePressure(double pressure);
  void endStroke();
  void cancelActiveStroke();
  void eraseStrokes(const QPointF& at, double radius);
  static QList<QList<DoodlePoint>> splitStroke(const DoodleStroke& stroke, const QPointF& erasingAt, double radius);
  static double pressureWidthFactor(double pressure);
  static QList<DoodlePoint> smoothStrokePoints(const QList<DoodlePoint>& points, int passes);

  // ---- Region boards ------------------------------------------------------------------------------
  const QList<CanvasRegionBoard>& regionBoards() const { return m_regionBoards; }
  void setRegionBoards(const QList<CanvasRegionBoard>& boards);
  const std::optional<CanvasRegionBoard>& regionBoardPresentationPreview() const {
    return m_regionBoardPresentationPreview;
  }
  void setRegionBoardPresentationPreview(const std::optional<CanvasRegionBoard>& preview);
  const std::optional<QUuid>& activeRegionBoardID() const { return m_activeRegionBoardID; }
  void setActiveRegionBoardID(const std::optional<QUuid>& id);
  const std::optional<QUuid>& selectedRegionBoardID() const { return m_selectedRegionBoardID; }
  void setSelectedRegionBoardID(const std::optional<QUuid>& id);
  const std::optional<QUuid>& editingRegionBoardID() const { return m_editingRegionBoardID; }
  void setEditingRegionBoardID(const std::optional<QUuid>& id);
  const QString& editingRegionBoardTitleDraft() const { return m_editingRegionBoardTitleDraft; }
  void setEditingRegionBoardTitleDraft(const QString& draft);
  const std::optional<QUuid>& hoveredRegionBoardTitleID() const { return m_hoveredRegionBoardTitleID; }
  void setHoveredRegionBoardTitleID(const std::optional<QUuid>& id);

  std::optional<CanvasRegionBoard> regionBoard(const QUuid& id) const;
  QList<CanvasRegionBoard> displayedRegionBoards() const;
  // The boards and arrows to save or snapshot: without the board or arrow still being drawn, which is
  // not a finished mark until its gesture commits.
  QList<CanvasRegionBoard> persistableRegionBoards() const;
  QList<CanvasPlanningArrow> persistablePlanningArrows() const;
  void beginRegionBoardCreation(const WorldPoint& at);
  void updateRegionBoardCreation(const WorldPoint& to);
  bool commitRegionBoardCreation();
  void cancelRegionBoardCreation();
  std::optional<CanvasRegionBoard> createRegionBoard(const QString& title, const QRectF& rect);
  std::optional<CanvasRegionBoard> updateRegionBoard(const QUuid& id, const std::optional<QString>& title,
                                                     const std::optional<QRectF>& rect);
  bool deleteRegionBoard(const QUuid& id);
  void applyPlacementBoardRect(const CanvasPlacement::Resolution& resolution);
  QHash<QUuid, WorldPoint> memberStartPositions(const CanvasRegionBoard& board) const;
  void previewRegionBoardMove(const QUuid& id, const CanvasRegionBoard& startBoard,
                              const QHash<QUuid, WorldPoint>& memberStartPositions, const QSizeF& delta);
  void replaceRegionBoard(const CanvasRegionBoard& board, const QHash<QUuid, WorldPoint>& memberPositions);
  void clearPlanningPreviews();
  void selectRegionBoard(const QUuid& id);
  void deleteSelectedRegionBoard();
  // The board's title pill in view coordinates, as the planning overlay lays it out.
  QRectF regionBoardTitleRect(const CanvasRegionBoard& board) const;
  static QString regionBoardTitleText(const CanvasRegionBoard& board);
  std::optional<QUuid> regionBoardTitleID(const QPointF& at) const;
  bool beginRegionBoardTitleEdit(const QUuid& id);
  void updateRegionBoardTitleDraft(const QString& draft);
  void commitRegionBoardTitleEdit();
  void renameRegionBoard(const QUuid& id, const QString& title);
  void refreshRegionBoardMembership();
  void replacePlanningLayer(const QList<CanvasRegionBoard>& boards, const QList<CanvasPlanningArrow>& arrows);

  // ---- Planning arrows ----------------------------------------------------------------------------
  const QList<CanvasPlanningArrow>& planningArrows() const { return m_planningArrows; }
  void setPlanningArrows(const QList<CanvasPlanningArrow>& arrows);
  const std::optional<CanvasPlanningArrow>& planningArrowPresentationPreview() const {
    return m_planningArrowPresentationPreview;
  }
  void setPlanningArrowPresentationPreview(const std::optional<CanvasPlanningArrow>& preview);
  const std::optional<QUuid>& activePlanningArrowID() const { return m_activePlanningArrowID; }
  void setActivePlanningArrowID(const std::optional<QUuid>& id);
  const std::optional<QUuid>& selectedPlanningArrowID() const { return m_selectedPlanningArrowID; }
  void setSelectedPlanningArrowID(const std::optional<QUuid>& id);
  const std::optional<QPointF>& planningHaloProbe() const { return m_planningHaloProbe; }
  void setPlanningHaloProbe(const std::optional<QPointF>& probe);

  QList<CanvasPlanningArrow> displayedPlanningArrows() const;
  CanvasPlanningArrow displayedPlanningArrow(const CanvasPlanningArrow& arrow) const;
  std::optional<CanvasPlanningArrow> planningArrow(const QUuid& id) const;
  CanvasPlanningArrow resolvedPlanningArrow(const CanvasPlanningArrow& arrow) const;
  std::optional<WorldPoint> anchorPoint(const CanvasPlanningArrowAnchor& anchor) const;
  std::optional<CanvasPlanningArrowAnchor> planningAnchor(
      const WorldPoint& at, const std::optional<CanvasPlanningAnchorTarget>& excluding) const;
  std::optional<CanvasPlanningAnchorTarget> planningHaloTarget() const;
  void beginPlanningArrow(const WorldPoint& at);
  void updatePlanningArrowCreation(const WorldPoint& to);
  bool commitPlanningArrow();
  void cancelPlanningArrowCreation();
  void updatePlanningArrowInteraction(const QUuid& id, const CanvasPlanningArrow& startArrow,
                                      const CanvasPlanningHitTarget& target, const WorldPoint& point,
                                      const QSizeF& delta);
  void replacePlanningArrow(const CanvasPlanningArrow& arrow);
  void selectPlanningArrow(const QUuid& id);
  void deleteSelectedPlanningArrow();
  void appendPlanningArrow(const CanvasPlanningArrow& arrow);

  // ---- Planning hit testing (view coordinates) ----------------------------------------------------
  std::optional<CanvasPlanningHitTarget> planningHitTarget(const QPointF& at) const;
  std::optional<CanvasPlanningHitTarget> regionBoardResizeHandle(const QPointF& at) const;

 Q_SIGNALS:
  void cardsChanged();
  void clipboardChanged();
  void selectionObservationChanged();
  void hoverLatchObservationChanged();
  void draggingObservationChanged();
  void liveDragDeltaObservationChanged();
  void resizingObservationChanged();
  void editingObservationChanged();
  void onSelectionChangedChanged();
  void onWillMutateChanged();
  void hoveredHostObservationChanged();
  void isExtendSelectionHeldChanged();
  void viewportZoomChanged();
  void viewportOffsetChanged();
  void isPanningChanged();
  void isZoomingChanged();
  void holdsCardRendersChanged();
  void canvasScreenSizeChanged();
  void hoveredTextStudioButtonCardIDChanged();
  void isTextStudioButtonPressedChanged();
  void marqueeRectChanged();
  void isDirectManipulationActiveChanged();
  void alignmentGuidesChanged();
  void previewingCardIDChanged();
  void inputSelectionChanged();
  void activeToolChanged();
  void regionBoardsChanged();
  void planningArrowsChanged();
  void regionBoardPresentationPreviewChanged();
  void planningArrowPresentationPreviewChanged();
  void activeRegionBoardIDChanged();
  void activePlanningArrowIDChanged();
  void planningHaloProbeChanged();
  void selectedRegionBoardIDChanged();
  void selectedPlanningArrowIDChanged();
  void editingRegionBoardIDChanged();
  void editingRegionBoardTitleDraftChanged();
  void hoveredRegionBoardTitleIDChanged();
  void strokesChanged();
  void activeStrokeIDChanged();
  void doodleColorChanged();
  void doodleBaseThicknessChanged();

 private:
  // Asks onWillMutate; an unset hook counts as permission.
  bool willMutate() const;
  void rebuildCardIndex();
  void rebuildSpatialGrid();
  void reindexCard(qsizetype index);
  void bumpCardsVersion() { ++m_cardsVersion; }
  // Writes one card in place, announcing the change of the card list.
  void storeCard(qsizetype index, const CanvasCard& card);
  bool isAtFront(const QSet<QUuid>& ids) const;
  bool isAtBack(const QSet<QUuid>& ids) const;
  void moveSelection(bool toFront);
  void writePositions(const QHash<QUuid, WorldPoint>& positions);
  qsizetype activeStrokeIndex() const;
  qsizetype regionBoardIndex(const QUuid& id) const;
  qsizetype planningArrowIndex(const QUuid& id) const;
  std::optional<QRectF> anchorTargetRect(const CanvasPlanningAnchorTarget& target) const;
  void endDirectManipulation() { setDirectManipulationActive(false); }
  void dropPresentations();
  void schedulePanSettle();
  void panSettleTick();

  QList<CanvasCard> m_cards;
  QHash<QUuid, qsizetype> m_cardIndex;
  // Each version's text and its canonical form, so that finding the current version of a long text that matches
  // none normalises only the live text (see currentTextVersionID).
  mutable QHash<QUuid, std::pair<QString, QString>> m_canonicalVersionTexts;
  qint64 m_visualCardDragUpdateLogCounter = 0;
  CanvasSpatialGrid m_spatialGrid;
  qint64 m_cardsVersion = 0;
  quint32 m_selectionObservation = 0;
  std::function<void(const QSet<QUuid>&)> m_onSelectionChanged;
  std::optional<QUuid> m_hoveredHostObservation;
  quint32 m_hoverLatchObservation = 0;
  bool m_isExtendSelectionHeld = false;
  double m_viewportZoom = 1.0;
  QPointF m_viewportOffset{0, 0};
  bool m_captionsLatch = true;
  bool m_isPanning = false;
  bool m_holdsCardRenders = false;
  bool m_isZooming = false;
  QSizeF m_canvasScreenSize{0, 0};
  std::optional<CanvasViewport> m_pendingViewportMotionTarget;
  std::optional<double> m_lastViewportMotionFlushTime;
  QPointF m_panVelocity{0, 0};
  double m_lastPanEventTime = 0;
  double m_panSettleDeadline = 0;
  bool m_panDecayTaskRunning = false;
  CanvasMotionClock m_motionClock;
  std::optional<QUuid> m_hoveredTextStudioButtonCardID;
  bool m_isTextStudioButtonPressed = false;
  std::optional<QRectF> m_marqueeRect;
  bool m_isDirectManipulationActive = false;
  quint32 m_draggingObservation = 0;
  quint32 m_liveDragDeltaObservation = 0;
  QHash<QUuid, WorldPoint> m_visualDragStartPositions;
  QList<CanvasAlignmentGuide> m_alignmentGuides;
  quint32 m_resizingObservation = 0;
  quint32 m_editingObservation = 0;
  std::optional<QUuid> m_previewingCardID;
  std::optional<InputSelectionMode> m_inputSelection;
  std::function<bool()> m_onWillMutate;
  std::unique_ptr<CanvasInteractionStore> m_interactionStore;
  std::unique_ptr<CanvasCommandDispatcher> m_commandDispatcher;
  CanvasTool m_activeTool = CanvasTool::select;
  QList<CanvasRegionBoard> m_regionBoards;
  QList<CanvasPlanningArrow> m_planningArrows;
  std::optional<CanvasRegionBoard> m_regionBoardPresentationPreview;
  std::optional<CanvasPlanningArrow> m_planningArrowPresentationPreview;
  std::optional<QUuid> m_activeRegionBoardID;
  std::optional<QUuid> m_activePlanningArrowID;
  std::optional<QPointF> m_planningHaloProbe;
  std::optional<QUuid> m_selectedRegionBoardID;
  std::optional<QUuid> m_selectedPlanningArrowID;
  std::optional<QUuid> m_editingRegionBoardID;
  QString m_editingRegionBoardTitleDraft;
  std::optional<QUuid> m_hoveredRegionBoardTitleID;
  QList<DoodleStroke> m_strokes;
  std::optional<QUuid> m_activeStrokeID;
  DoodleColor m_doodleColor = DoodleColor::ink;
  double m_doodleBaseThickness = 3.0;
  QList<CanvasCard> m_clipboard;
};

}  // namespace vorn
