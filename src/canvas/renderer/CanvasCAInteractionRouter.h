#pragma once

#include "model/CanvasCard.h"
#include "model/CanvasPlanningArrow.h"
#include "model/CanvasPlanningHandles.h"
#include "model/CanvasRegionBoard.h"
#include "model/WorldGeometry.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

namespace vorn {

class CanvasState;

// Turns pointer input on the canvas into interaction sessions: a press becomes a card session (a
// click, or the drag of one or more cards), a planning session (moving or reshaping a region board or
// a planning arrow) or nothing; each drag event updates the session and the release ends it with at
// most one undoable change. The session is a plain value kept by the caller (the render view and the
// live card overlay each keep their own); everything it changes lives in the canvas state. Screen
// points are render-view points; every world conversion clamps the zoom to 0.15…2. Main thread only.
class CanvasCAInteractionRouter {
 public:
  // A press becomes a drag this far (in view points) from where it began.
  static constexpr double kDragThreshold = 3;
  // A drag update slower than this (ms) is always logged.
  static constexpr double kSlowUpdateMilliseconds = 8;

  struct CardInteractionSession {
    QUuid cardID;
    QPointF startScreenPoint;
    bool selectsCardOnClick = false;
    bool collapsesSelectionOnClick = false;
    bool didBeginDrag = false;
  };

  struct PlanningInteractionSession {
    // The object as drawn at the press: a board with the positions of its member cards, or an arrow.
    struct Original {
      enum class Kind { regionBoard, arrow };
      Kind kind = Kind::regionBoard;
      CanvasRegionBoard board;
      QHash<QUuid, WorldPoint> memberStartPositions;
      CanvasPlanningArrow arrow;
    };

    CanvasPlanningHitTarget target;
    QPointF startScreenPoint;
    Original original;
    bool didBeginDrag = false;
  };

  using InteractionSession = std::variant<CardInteractionSession, PlanningInteractionSession>;
  using CardHandler = std::function<void(const QUuid& cardID)>;

  CanvasCAInteractionRouter() = delete;

  // ---- Sessions -----------------------------------------------------------------------------------
  // Handles of the selected board or arrow win over cards, and cards over board and arrow bodies.
  static std::optional<InteractionSession> beginInteraction(const QPointF& screenPoint, CanvasState& state);
  static std::optional<CardInteractionSession> beginCardInteraction(const QPointF& screenPoint, CanvasState& state);
  // For callers that already know the card pressed (the live overlay).
  static std::optional<CardInteractionSession> beginCardInteraction(const QUuid& cardID, const CanvasCard& card,
                                                                    CanvasState& state, const QPointF& screenPoint);
  static void beginDrag(const QUuid& cardID, CanvasState& state);
  static void updateCardDrag(CardInteractionSession& session, const QPointF& screenPoint, CanvasState& state);
  static void endCardInteraction(const CardInteractionSession& session, CanvasState& state);
  static void cancelCardInteraction(CanvasState& state);
  static void cancelInteraction(const std::optional<InteractionSession>& session, CanvasState& state);

  static std::optional<PlanningInteractionSession> beginPlanningInteraction(const QPointF& screenPoint,
                                                                            CanvasState& state);
  static void updatePlanningDrag(PlanningInteractionSession& session, const QPointF& screenPoint, CanvasState& state);
  static void endPlanningInteraction(const PlanningInteractionSession& session, CanvasState& state);
  static void cancelPlanningInteraction(CanvasState& state);

  // ---- Clicks -------------------------------------------------------------------------------------
  // A click on empty canvas ends editing and every selection; false when there was nothing to clear
  // (or the point is on a card), so the press can go on to the board beneath.
  static bool clearSelectionOnEmptyClick(const QPointF& screenPoint, CanvasState& state);
  // Opens the card under the point as its kind wants; false when the click is not the router's.
  static bool handleDoubleClick(const QPointF& screenPoint, CanvasState& state,
                                const CardHandler& onOpenMediaInPlayback, const CardHandler& onOpenTextStudio);
  // What a double click on the card does, for the card itself (Return on the selected card): a media card opens in
  // playback, a text card in the text studio, a sticky note for editing. False when the card does not open.
  static bool openCard(const QUuid& cardID, CanvasState& state, const CardHandler& onOpenMediaInPlayback,
                       const CardHandler& onOpenTextStudio);

  // ---- Logs ---------------------------------------------------------------------------------------
  // The first `limit` ids (first 8 characters each) joined by ","; "+" follows when `limit` were taken.
  static QString logIDSummary(const QSet<QUuid>& ids, qsizetype limit);
  static QString logIDSummary(const QHash<QUuid, WorldPoint>& ids, qsizetype limit);
  static QString shortID(const QUuid& id);
  // Card-drag updates since the last card drag ended or was cancelled, over all sessions.
  static qint64 cardDragUpdateCount();
};

}  // namespace vorn
