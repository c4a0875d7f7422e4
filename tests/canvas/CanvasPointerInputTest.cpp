#include "canvas/renderer/CanvasCAInteractionRouter.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"

#include "support/ManualScheduler.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using Router = CanvasCAInteractionRouter;
using Tool = CanvasState::CanvasTool;

CanvasCard pointerCard(CardKind kind, double x, double y, double w = 100, double h = 100) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{w, h};
  return card;
}

// The canvas board stand-in: records the presses the render view lets through.
class BoardStandIn : public QWidget {
 public:
  QList<Qt::MouseButton> pressesReceived;

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressesReceived.append(event->button()); }
};

// An 800 × 600 render view at zoom 1 and offset (0, 0), so view points are world points, on a shown
// window; its settle timers run on a manual clock and every will-mutate question is counted.
struct PointerFixture {
  CanvasState state;
  BoardStandIn board;
  CanvasCARenderView* view = nullptr;
  std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
  int mutationQuestions = 0;
  bool allowMutation = true;
  int visualChanges = 0;

  PointerFixture() {
    board.resize(800, 600);
    view = new CanvasCARenderView(&board);
    view->setGeometry(0, 0, 800, 600);
    view->setScheduler(clock);
    view->setInteractionState(&state);
    view->onInteractionVisualStateChange = [this] { ++visualChanges; };
    state.setOnWillMutate([this] {
      ++mutationQuestions;
      return allowMutation;
    });
    board.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&board));
  }
  ~PointerFixture() {
    // A later test must not see this test's last click as the first half of a double click.
    QTest::qWait(0);
  }

  QWindow* window() { return board.windowHandle(); }
  void press(const QPoint& p, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(window(), button, {}, p); }
  void move(const QPoint& p) { QTest::mouseMove(window(), p); }
  void release(const QPoint& p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(window(), button, {}, p);
  }
  void drag(const QPoint& from, const QPoint& to) {
    press(from);
    move(from + (to - from) / 2);
    move(to);
    release(to);
  }
  WorldPoint position(const QUuid& id) const { return state.card(id)->worldPosition; }
  void send(QEvent& event) { QApplication::sendEvent(view, &event); }
  void wheel(const QPoint& pixelDelta, const QPoint& angleDelta, Qt::KeyboardModifiers modifiers,
             Qt::ScrollPhase phase = Qt::NoScrollPhase, const QPointF& at = QPointF(400, 300)) {
    QWheelEvent event(at, view->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, modifiers, phase, false);
    send(event);
  }
  void pinch(double value, const QPointF& at = QPointF(400, 300)) {
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view->mapToGlobal(at), value, QPointF(), 1);
    send(event);
  }
};

// ---- Selection and card drags ---------------------------------------------------------------------

TEST(CanvasPointerInput, AClickSelectsByTheSelectionItHitsTheExtendKeyAndInputMode) {
  struct Case {
    const char* name;
    bool bothSelected;
    bool extendHeld;
    bool inputMode;
    bool expectAloneA;  // else: the selection is unchanged
  };
  const Case cases[] = {
      {"one of several selected becomes the only one", true, false, false, true},
      {"with the extend key held the selection stays", true, true, false, false},
      {"in input mode the selection stays", true, false, true, false},
      {"an unselected card becomes the selection", false, false, false, true},
  };
  for (const Case& c : cases) {
    PointerFixture fx;
    const CanvasCard a = pointerCard(CardKind::image, 100, 100);
    const CanvasCard b = pointerCard(CardKind::image, 300, 100);
    fx.state.setCards({a, b});
    const QSet<QUuid> before = c.bothSelected ? QSet<QUuid>{a.id, b.id} : QSet<QUuid>{b.id};
    fx.state.setSelectedCardIDs(before);
    fx.state.setExtendSelectionHeld(c.extendHeld);
    if (c.inputMode) {
      InputSelectionMode mode;
      mode.acceptedInputKinds = {CardKind::image};
      fx.state.setInputSelection(mode);
    }
    fx.press(QPoint(100, 100));
    ASSERT_TRUE(fx.view->interactionSession()) << c.name;
    EXPECT_TRUE(fx.state.isDirectManipulationActive()) << c.name;
    fx.release(QPoint(100, 100));
    EXPECT_FALSE(fx.view->interactionSession()) << c.name;
    EXPECT_FALSE(fx.state.isDirectManipulationActive()) << c.name;
    EXPECT_EQ(fx.state.selectedCardIDs(), c.expectAloneA ? QSet<QUuid>{a.id} : before) << c.name;
    EXPECT_EQ(fx.position(a.id).x, 100) << c.name;
    if (c.inputMode) {
      EXPECT_EQ(fx.state.inputSelection()->picked, QList<QUuid>{a.id}) << "the press picks it";
    }
  }
}

TEST(CanvasPointerInput, AnUnselectedCardIsDrawnSelectedWhilePressedAndDragsAloneWithoutChangingTheSelection) {
  PointerFixture fx;
  const CanvasCard a = pointerCard(CardKind::image, 100, 100);
  const CanvasCard b = pointerCard(CardKind::image, 300, 100);
  fx.state.setCards({a, b});
  fx.state.setSelectedCardIDs({b.id});
  fx.press(QPoint(100, 100));
  EXPECT_EQ(fx.state.displayedSelectionIDs(), QSet<QUuid>{a.id}) << "the chrome previews the press";
  fx.move(QPoint(130, 140));
  EXPECT_EQ(fx.state.draggingCardIDs(), QSet<QUuid>{a.id});
  EXPECT_EQ(fx.state.displayedSelectionIDs(), QSet<QUuid>{b.id}) << "the preview ends as the drag begins";
  EXPECT_EQ(fx.position(a.id).x, 100) << "a drag moves nothing stored until the release";
  fx.release(QPoint(130, 140));
  EXPECT_EQ(fx.position(a.id).x, 130);
  EXPECT_EQ(fx.position(a.id).y, 140);
  EXPECT_EQ(fx.position(b.id).x, 300);
  EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{b.id});
  EXPECT_TRUE(fx.state.draggingCardIDs().isEmpty());
  EXPECT_EQ(Router::cardDragUpdateCount(), 0) << "the counter restarts after each drag";
}

TEST(CanvasPointerInput, ADragCommitsOnceInWorldUnitsAndARefusingProjectSnapsTheCardsBack) {
  for (const bool allowed : {true, false}) {
    PointerFixture fx;
    fx.allowMutation = allowed;
    const CanvasCard a = pointerCard(CardKind::image, 200, 200);
    const CanvasCard b = pointerCard(CardKind::image, 400, 200);
    fx.state.setCards({a, b});
    fx.state.setSelectedCardIDs({a.id, b.id});
    fx.state.setViewportZoom(0.5);  // a at view (100, 100), b at (200, 100)
    fx.mutationQuestions = 0;
    fx.drag(QPoint(100, 100), QPoint(200, 100));
    EXPECT_EQ(fx.mutationQuestions, 1) << "one undo step for the whole drag";
    EXPECT_EQ(fx.position(a.id).x, allowed ? 400 : 200);
    EXPECT_EQ(fx.position(b.id).x, allowed ? 600 : 400);
    EXPECT_TRUE(fx.state.draggingCardIDs().isEmpty());
    EXPECT_EQ(fx.state.interactionStore().liveDragWorldDelta(), QSizeF(0, 0));
    EXPECT_FALSE(fx.state.isDirectManipulationActive());
  }
}

TEST(CanvasInteractionRouter, APressBecomesADragAtThreePointsFromItsStart) {
  struct Case {
    QPointF to;
    bool drags;
  };
  const Case cases[] = {{{102.9, 100}, false}, {{103, 100}, true}, {{100, 97}, true}, {{102, 102}, false}};
  for (const Case& c : cases) {
    CanvasState state;
    const CanvasCard a = pointerCard(CardKind::image, 100, 100);
    state.setCards({a});
    auto session = Router::beginCardInteraction(QPointF(100, 100), state);
    ASSERT_TRUE(session);
    Router::updateCardDrag(*session, c.to, state);
    EXPECT_EQ(session->didBeginDrag, c.drags) << c.to.x() << "," << c.to.y();
    EXPECT_EQ(state.draggingCardIDs().contains(a.id), c.drags);
    Router::cancelInteraction(Router::InteractionSession(*session), state);
    EXPECT_TRUE(state.draggingCardIDs().isEmpty());
    EXPECT_EQ(state.card(a.id)->worldPosition.x, 100) << "a cancel moves nothing";
  }
}

TEST(CanvasInteractionRouter, ACardDeletedDuringADragIsSkippedByTheCommit) {
  CanvasState state;
  const CanvasCard a = pointerCard(CardKind::image, 100, 100);
  const CanvasCard b = pointerCard(CardKind::image, 300, 100);
  state.setCards({a, b});
  state.setSelectedCardIDs({a.id, b.id});
  auto session = Router::beginCardInteraction(QPointF(100, 100), state);
  ASSERT_TRUE(session);
  Router::updateCardDrag(*session, QPointF(150, 100), state);
  state.setCards({a});
  Router::updateCardDrag(*session, QPointF(160, 100), state);
  Router::endCardInteraction(*session, state);
  ASSERT_EQ(state.cards().size(), 1);
  EXPECT_EQ(state.card(a.id)->worldPosition.x, 160);
  EXPECT_FALSE(state.card(b.id));
}

TEST(CanvasInteractionRouter, InputModeRefusesKindsItDoesNotTakeAndNeverDrags) {
  CanvasState state;
  const CanvasCard image = pointerCard(CardKind::image, 100, 100);
  const CanvasCard text = pointerCard(CardKind::text, 300, 100);
  state.setCards({image, text});
  InputSelectionMode mode;
  mode.acceptedInputKinds = {CardKind::image};
  state.setInputSelection(mode);
  EXPECT_FALSE(Router::beginInteraction(QPointF(300, 100), state)) << "a text card is no input here";
  EXPECT_FALSE(state.isDirectManipulationActive());
  auto session = Router::beginCardInteraction(QPointF(100, 100), state);
  ASSERT_TRUE(session);
  Router::updateCardDrag(*session, QPointF(200, 200), state);
  EXPECT_FALSE(session->didBeginDrag);
  Router::endCardInteraction(*session, state);
  EXPECT_EQ(state.card(image.id)->worldPosition.x, 100);
  EXPECT_EQ(state.inputSelection()->picked, QList<QUuid>{image.id});
}

// ---- Hits ---------------------------------------------------------------------------------------

TEST(CanvasPointerInput, HandlesWinOverCardsAndCardsOverBoardBodies) {
  PointerFixture fx;
  // A board from (0, 0) to (400, 300); a card on its body and one over its bottom-right corner.
  const CanvasCard onBody = pointerCard(CardKind::image, 100, 100);
  const CanvasCard onCorner = pointerCard(CardKind::image, 400, 300);
  fx.state.setCards({onBody, onCorner});
  const auto board = fx.state.createRegionBoard(QStringLiteral("Plan"), QRectF(0, 0, 400, 300));
  ASSERT_TRUE(board);
  fx.state.selectRegionBoard(board->id);
  struct Case {
    QPoint at;
    bool planning;
    CanvasPlanningHitTarget::Kind kind;
  };
  const Case cases[] = {
      {{400, 300}, true, CanvasPlanningHitTarget::Kind::regionBoardResizeHandle},
      {{100, 100}, false, {}},
      {{250, 60}, true, CanvasPlanningHitTarget::Kind::regionBoard},
  };
  for (const Case& c : cases) {
    fx.press(c.at);
    ASSERT_TRUE(fx.view->interactionSession()) << c.at.x();
    const auto* planning = std::get_if<Router::PlanningInteractionSession>(&*fx.view->interactionSession());
    EXPECT_EQ(planning != nullptr, c.planning) << c.at.x();
    if (planning) {
      EXPECT_EQ(planning->target.kind, c.kind);
    }
    fx.release(c.at);
    QTest::qWait(0);
    fx.state.selectRegionBoard(board->id);
  }
}

TEST(CanvasPointerInput, APressOnTheStickyNoteBeingEditedStartsNothing) {
  PointerFixture fx;
  const CanvasCard note = pointerCard(CardKind::stickyNote, 100, 100);
  fx.state.setCards({note});
  fx.state.setEditingCardID(note.id);
  fx.press(QPoint(100, 100));
  EXPECT_FALSE(fx.view->interactionSession());
  EXPECT_TRUE(fx.board.pressesReceived.isEmpty()) << "the press is the editor's";
  fx.release(QPoint(100, 100));
  EXPECT_EQ(fx.state.editingCardID(), note.id);
  // The router refuses the edited note on its own too, while an edited text card still drags.
  EXPECT_FALSE(Router::beginCardInteraction(note.id, note, fx.state, QPointF(100, 100)));
  const CanvasCard text = pointerCard(CardKind::text, 300, 100);
  fx.state.setCards({note, text});
  fx.state.setEditingCardID(text.id);
  EXPECT_TRUE(Router::beginCardInteraction(text.id, text, fx.state, QPointF(300, 100)));
}

TEST(CanvasPointerInput, AVideoDoubleClickOpensItInPlaybackOrElsePreviewsIt) {
  for (const bool withHandler : {true, false}) {
    PointerFixture fx;
    const CanvasCard video = pointerCard(CardKind::video, 100, 100);
    fx.state.setCards({video});
    QList<QUuid> opened;
    if (withHandler) fx.view->onOpenMediaInPlayback = [&](const QUuid& id) { opened.append(id); };
    fx.state.setPreviewingCardID(QUuid::createUuid());
    QTest::mouseDClick(fx.window(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(opened, withHandler ? QList<QUuid>{video.id} : QList<QUuid>{});
    EXPECT_EQ(fx.state.previewingCardID(), withHandler ? std::nullopt : std::optional<QUuid>(video.id));
    EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{video.id});
  }
}

TEST(CanvasPointerInput, PressesTheCanvasDoesNotTakeReachTheBoardBeneath) {
  PointerFixture fx;
  const CanvasCard a = pointerCard(CardKind::image, 100, 100);
  fx.state.setCards({a});
  fx.press(QPoint(500, 400));
  fx.release(QPoint(500, 400));
  EXPECT_EQ(fx.board.pressesReceived, QList<Qt::MouseButton>{Qt::LeftButton}) << "nothing to clear: the board's";

  fx.state.setSelectedCardIDs({a.id});
  fx.press(QPoint(500, 400));
  fx.release(QPoint(500, 400));
  EXPECT_TRUE(fx.state.selectedCardIDs().isEmpty()) << "an empty click clears the selection";
  EXPECT_EQ(fx.board.pressesReceived.size(), 1) << "and is the canvas's";

  fx.press(QPoint(320, 240), Qt::RightButton);
  fx.release(QPoint(320, 240), Qt::RightButton);
  EXPECT_EQ(fx.state.cursorScreenPoint, QPointF(320, 240)) << "the context menu reads where it was asked for";
  EXPECT_EQ(fx.board.pressesReceived.last(), Qt::RightButton);
}

TEST(CanvasPointerInput, ACoveredPressCancelsTheRunningDrag) {
  PointerFixture fx;
  const CanvasCard a = pointerCard(CardKind::image, 100, 100);
  fx.state.setCards({a});
  bool covered = false;
  fx.view->setCoverageProbe([&](const QWidget*, const QPointF&) { return covered; });
  fx.press(QPoint(100, 100));
  fx.move(QPoint(150, 100));
  covered = true;
  fx.move(QPoint(160, 100));
  EXPECT_FALSE(fx.view->interactionSession());
  EXPECT_TRUE(fx.state.draggingCardIDs().isEmpty());
  EXPECT_FALSE(fx.state.isDirectManipulationActive());
  fx.release(QPoint(160, 100));
  EXPECT_EQ(fx.position(a.id).x, 100);
}

// The debug messages of one category written while the recorder lives.
struct CanvasLogRecorder {
  static inline QStringList messages;
  QtMessageHandler previous;
  CanvasLogRecorder() {
    messages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("studio.vorn.editor.canvas.debug=true"));
    previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.append(text); });
  }
  ~CanvasLogRecorder() {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  }
  static QStringList containing(const QString& fragment) { return messages.filter(fragment); }
};

TEST(CanvasPointerInput, DragEventsAreLoggedAtTheFirstAndEveryFifteenthSample) {
  PointerFixture fx;
  const CanvasCard a = pointerCard(CardKind::image, 100, 100);
  fx.state.setCards({a});
  CanvasLogRecorder recorder;
  fx.press(QPoint(100, 100));
  for (int i = 1; i <= 20; ++i) fx.move(QPoint(100 + i, 100));
  EXPECT_EQ(fx.view->dragEventLogCounter(), 20);
  fx.release(QPoint(120, 100));
  EXPECT_EQ(fx.view->dragEventLogCounter(), 0);
  const QStringList samples = CanvasLogRecorder::containing(QStringLiteral("CARenderView.mouseDragged sample="));
  ASSERT_EQ(samples.size(), 2);
  EXPECT_TRUE(samples.at(0).contains(QStringLiteral("sample=1 ")));
  EXPECT_TRUE(samples.at(1).contains(QStringLiteral("sample=15 ")));
  EXPECT_EQ(CanvasLogRecorder::containing(QStringLiteral("CARenderView.mouseUp select dragSamples=20")).size(), 1);
}

// ---- Boards and arrows --------------------------------------------------------------------------

TEST(CanvasPointerInput, ABoardBodyDragMovesItsMembersAtTheClampedZoomAsOneStep) {
  struct Case {
    double zoom;
    int screenDx;
    double worldDx;
  };
  const Case cases[] = {{0.5, 100, 200}, {0.1, 15, 100}};
  for (const Case& c : cases) {
    PointerFixture fx;
    const CanvasCard member = pointerCard(CardKind::image, 100, 100);
    fx.state.setCards({member});
    const auto board = fx.state.createRegionBoard(QStringLiteral("Plan"), QRectF(0, 0, 1000, 1000));
    ASSERT_TRUE(board);
    fx.state.refreshRegionBoardMembership();
    fx.state.setViewportZoom(c.zoom);
    const double z = std::max(c.zoom, 0.15);
    // A point on the body away from the card and the title: world (700, 700).
    const QPoint start(static_cast<int>(700 * z), static_cast<int>(700 * z));
    fx.mutationQuestions = 0;
    fx.press(start);
    fx.move(start + QPoint(c.screenDx / 2, 0));
    fx.move(start + QPoint(c.screenDx, 0));
    EXPECT_TRUE(fx.view->pendingPlanningDragScreenPoint()) << "planning drags wait for the display refresh";
    EXPECT_TRUE(fx.view->planningDisplayTick().isRunning());
    fx.release(start + QPoint(c.screenDx, 0));
    EXPECT_EQ(fx.mutationQuestions, 1) << c.zoom;
    EXPECT_NEAR(fx.state.regionBoard(board->id)->worldOrigin.x, c.worldDx, 1e-9) << c.zoom;
    EXPECT_NEAR(fx.position(member.id).x, 100 + c.worldDx, 1e-9) << c.zoom;
    EXPECT_FALSE(fx.state.regionBoardPresentationPreview());
    EXPECT_TRUE(fx.state.draggingCardIDs().isEmpty());
    EXPECT_FALSE(fx.view->planningDisplayTick().isRunning());
  }
}

TEST(CanvasPointerInput, LeavingTheScreenMidDragStopsTheDisplayRefreshes) {
  PointerFixture fx;
  const auto board = fx.state.createRegionBoard(QStringLiteral("Plan"), QRectF(0, 0, 400, 400));
  ASSERT_TRUE(board);
  fx.press(QPoint(300, 300));
  fx.move(QPoint(320, 300));
  ASSERT_TRUE(fx.view->planningDisplayTick().isRunning());
  fx.board.hide();
  EXPECT_FALSE(fx.view->planningDisplayTick().isRunning());
  // The button goes up again: the pointer's state is the whole process's, and the next test starts with none held.
  fx.release(QPoint(320, 300));
}

TEST(CanvasPointerInput, AResizePastTheOppositeEdgeKeepsTheMinimumSide) {
  PointerFixture fx;
  const auto board = fx.state.createRegionBoard(QStringLiteral("Plan"), QRectF(100, 100, 200, 200));
  ASSERT_TRUE(board);
  fx.state.selectRegionBoard(board->id);
  fx.press(QPoint(300, 300));
  fx.move(QPoint(200, 200));
  fx.move(QPoint(20, 20));
  fx.release(QPoint(20, 20));
  const CanvasRegionBoard resized = *fx.state.regionBoard(board->id);
  EXPECT_EQ(resized.worldSize.width, CanvasRegionBoard::kMinimumSide);
  EXPECT_EQ(resized.worldSize.height, CanvasRegionBoard::kMinimumSide);
  EXPECT_EQ(resized.worldOrigin.x, 100) << "the opposite edge stays; the board does not flip";
}

TEST(CanvasPointerInput, AnArrowEndDragShowsTheHaloAndAnchorsWhereItIsReleased) {
  PointerFixture fx;
  const CanvasCard target = pointerCard(CardKind::image, 500, 300);
  fx.state.setCards({target});
  CanvasPlanningArrow arrow;
  arrow.id = QUuid::createUuid();
  arrow.start = WorldPoint{100, 100};
  arrow.end = WorldPoint{200, 100};
  fx.state.setPlanningArrows({arrow});
  fx.state.selectPlanningArrow(arrow.id);
  fx.press(QPoint(200, 100));
  fx.move(QPoint(300, 200));
  fx.view->flushPendingPlanningDrag();
  EXPECT_EQ(fx.state.planningHaloProbe(), QPointF(300, 200));
  fx.move(QPoint(500, 300));
  fx.release(QPoint(500, 300));
  EXPECT_FALSE(fx.state.planningHaloProbe());
  const CanvasPlanningArrow committed = fx.state.planningArrows().first();
  ASSERT_TRUE(committed.endAnchor);
  EXPECT_EQ(committed.endAnchor->target, CanvasPlanningAnchorTarget::card(target.id));
  EXPECT_FALSE(committed.startAnchor);
}

TEST(CanvasPointerInput, TheBoardAndArrowToolsDrawOneObjectAndFallBackToSelect) {
  for (const Tool tool : {Tool::regionBoard, Tool::arrow}) {
    PointerFixture fx;
    fx.state.setActiveTool(tool);
    fx.drag(QPoint(100, 100), QPoint(300, 250));
    EXPECT_EQ(fx.state.activeTool(), Tool::select);
    EXPECT_EQ(fx.state.regionBoards().size(), tool == Tool::regionBoard ? 1 : 0);
    EXPECT_EQ(fx.state.planningArrows().size(), tool == Tool::arrow ? 1 : 0);
    EXPECT_FALSE(fx.state.planningHaloProbe());
  }
}

// ---- Wheel, pinch, tablet, middle button --------------------------------------------------------

TEST(CanvasPointerInput, WheelAndPinchEventsQueueTheirZoomFactors) {
  struct Case {
    const char* name;
    QPoint pixelDelta;
    QPoint angleDelta;
    Qt::ScrollPhase phase;
    std::optional<double> pinch;
    double factor;
  };
  const int linesPerNotch = QApplication::wheelScrollLines();
  const Case cases[] = {
      {"precise 100", {0, 100}, {0, 0}, Qt::ScrollUpdate, {}, std::exp(0.24)},
      {"precise -10", {0, -10}, {0, 0}, Qt::ScrollUpdate, {}, std::exp(-0.1)},
      {"100 lines", {}, {0, 120 * 100 / linesPerNotch}, Qt::NoScrollPhase, {}, std::exp(0.1)},
      {"momentum", {0, 100}, {0, 0}, Qt::ScrollMomentum, {}, 1},
      {"pinch 0.8", {}, {}, {}, 0.8, 1.5},
      {"pinch -0.9", {}, {}, {}, -0.9, 0.5},
      {"pinch 0.1", {}, {}, {}, 0.1, 1.1},
  };
  for (const Case& c : cases) {
    PointerFixture fx;
    if (c.pinch) {
      fx.pinch(*c.pinch);
    } else {
      fx.wheel(c.pixelDelta, c.angleDelta, Qt::ControlModifier, c.phase);
    }
    ASSERT_EQ(fx.state.pendingZoomEvents.size(), 1) << c.name;
    EXPECT_NEAR(fx.state.pendingZoomEvents.first().factor, c.factor, 1e-12) << c.name;
    EXPECT_EQ(fx.state.pendingZoomEvents.first().anchor, QPointF(400, 300)) << c.name;
    EXPECT_TRUE(fx.state.isZooming()) << c.name;
    EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, 0)) << c.name;
  }
}

TEST(CanvasPointerInput, AWheelWithoutCtrlPansAndAMiddleDragPansByItsDeltas) {
  PointerFixture fx;
  fx.wheel(QPoint(30, -200), QPoint(), {}, Qt::ScrollUpdate);
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(30, -64)) << "precise deltas are limited to 64";
  EXPECT_TRUE(fx.state.pendingZoomEvents.isEmpty());
  EXPECT_TRUE(fx.view->isScrollWheelCaptured());
  fx.clock->advance(std::chrono::milliseconds(CanvasCARenderView::kSettleMilliseconds));
  EXPECT_FALSE(fx.view->isScrollWheelCaptured());

  fx.press(QPoint(300, 300), Qt::MiddleButton);
  EXPECT_TRUE(fx.view->isMiddleMousePanning());
  fx.move(QPoint(310, 305));
  fx.move(QPoint(330, 290));
  fx.release(QPoint(330, 290), Qt::MiddleButton);
  EXPECT_FALSE(fx.view->isMiddleMousePanning());
  EXPECT_EQ(fx.state.pendingPanDelta, QSizeF(30, -10));
  EXPECT_TRUE(fx.board.pressesReceived.isEmpty());
}

TEST(CanvasPointerInput, AScrollOverTheEditedTextScrollsItUnlessTheCanvasHoldsTheScroll) {
  PointerFixture fx;
  const CanvasCard text = pointerCard(CardKind::text, 400, 300, 300, 200);  // body from y 240 to 400
  fx.state.setCards({text});
  fx.state.setEditingCardID(text.id);
  const QPointF onText(400, 300);
  QWheelEvent overText(onText, fx.view->mapToGlobal(onText), QPoint(0, 10), QPoint(), Qt::NoButton, {},
                       Qt::ScrollUpdate, false);
  fx.send(overText);
  EXPECT_FALSE(overText.isAccepted()) << "left to the card's text";
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, 0));
  fx.wheel(QPoint(0, 10), QPoint(), {}, Qt::ScrollUpdate, QPointF(100, 100));
  fx.clock->advance(std::chrono::milliseconds(100));
  fx.wheel(QPoint(0, 10), QPoint(), {}, Qt::ScrollUpdate, onText);
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, 20)) << "a scroll begun on the canvas keeps panning";
  fx.clock->advance(std::chrono::milliseconds(150));
  fx.wheel(QPoint(0, 10), QPoint(), {}, Qt::ScrollUpdate, onText);
  EXPECT_EQ(fx.state.pendingScrollPanDelta, QSizeF(0, 20));
}

TEST(CanvasPointerInput, AZoomBurstKeepsItsFirstAnchorUntilQuietFor150Milliseconds) {
  PointerFixture fx;
  fx.pinch(0.1, QPointF(100, 100));
  fx.clock->advance(std::chrono::milliseconds(100));
  fx.wheel(QPoint(0, 10), QPoint(), Qt::ControlModifier, Qt::ScrollUpdate, QPointF(500, 400));
  fx.clock->advance(std::chrono::milliseconds(100));
  fx.pinch(0.1, QPointF(600, 100));
  EXPECT_TRUE(fx.state.isZooming());
  ASSERT_EQ(fx.state.pendingZoomEvents.size(), 3);
  for (const auto& event : fx.state.pendingZoomEvents) EXPECT_EQ(event.anchor, QPointF(100, 100));
  EXPECT_EQ(fx.state.zoomGestureStartAnchor, QPointF(100, 100));
  fx.clock->advance(std::chrono::milliseconds(149));
  EXPECT_TRUE(fx.state.isZooming());
  fx.clock->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(fx.state.isZooming());
  EXPECT_FALSE(fx.state.zoomGestureStartAnchor);
  EXPECT_FALSE(fx.view->hasZoomSettlePending());
}

TEST(CanvasPointerInput, StrokesTakeTheTabletPressureWithNoneCountingAsHalf) {
  struct Case {
    double tablet;
    double recorded;
  };
  const Case cases[] = {{0, 0.5}, {-1, 0.5}, {0.7, 0.7}, {1.4, 1}};
  for (const Case& c : cases) {
    PointerFixture fx;
    EXPECT_EQ(fx.view->currentStrokePressure(), 0.5) << "a mouse reports no pressure";
    const QPointF at(200, 200);
    QTabletEvent press(QEvent::TabletPress, QPointingDevice::primaryPointingDevice(), at, fx.view->mapToGlobal(at),
                       c.tablet, 0, 0, 0, 0, 0, {}, Qt::LeftButton, Qt::LeftButton);
    fx.send(press);
    EXPECT_FALSE(press.isAccepted()) << "left to become mouse events";
    EXPECT_DOUBLE_EQ(fx.view->currentStrokePressure(), c.recorded) << c.tablet;
    QTabletEvent release(QEvent::TabletRelease, QPointingDevice::primaryPointingDevice(), at, fx.view->mapToGlobal(at),
                         0, 0, 0, 0, 0, 0, {}, Qt::LeftButton, Qt::NoButton);
    fx.send(release);
    EXPECT_EQ(fx.view->currentStrokePressure(), 0.5);
  }
}

// ---- Text Studio button -------------------------------------------------------------------------

TEST(CanvasPointerInput, TheTextStudioButtonOpensOnlyWhenReleasedOverItself) {
  for (const bool dragBack : {false, true}) {
    PointerFixture fx;
    const CanvasCard text = pointerCard(CardKind::text, 400, 300, 500, 400);
    fx.state.setCards({text});
    fx.state.setHoveredCardID(text.id);
    const auto button = CanvasState::textStudioButtonHitRect(QRectF(150, 100, 500, 400));
    ASSERT_TRUE(button);
    const QPoint on = button->center().toPoint();
    QList<QUuid> opened;
    fx.view->onOpenTextStudio = [&](const QUuid& id) { opened.append(id); };
    fx.press(on);
    EXPECT_TRUE(fx.state.isTextStudioButtonPressed());
    EXPECT_FALSE(fx.view->interactionSession());
    fx.move(QPoint(20, 20));
    EXPECT_FALSE(fx.state.isTextStudioButtonPressed()) << "off the button it shows released";
    QPoint releaseAt(20, 20);
    if (dragBack) {
      fx.move(on);
      EXPECT_TRUE(fx.state.isTextStudioButtonPressed());
      releaseAt = on;
    }
    fx.release(releaseAt);
    EXPECT_EQ(opened, dragBack ? QList<QUuid>{text.id} : QList<QUuid>{});
    EXPECT_FALSE(fx.state.isTextStudioButtonPressed());
    EXPECT_FALSE(fx.view->pressedTextStudioButtonCardID());
    EXPECT_EQ(fx.position(text.id).x, 400) << "the press on the button drags nothing";
  }
}

// ---- Logs ---------------------------------------------------------------------------------------

TEST(CanvasInteractionRouter, IDSummariesMarkAFullLimitWithAPlus) {
  QSet<QUuid> ids;
  for (int i = 0; i < 5; ++i) ids.insert(QUuid::createUuid());
  const QString five = Router::logIDSummary(ids, 6);
  EXPECT_EQ(five.count(QLatin1Char(',')), 4);
  EXPECT_FALSE(five.endsWith(QLatin1Char('+')));
  ids.insert(QUuid::createUuid());
  const QString six = Router::logIDSummary(ids, 6);
  EXPECT_TRUE(six.endsWith(QLatin1Char('+')));
  EXPECT_EQ(six.size(), 6 * 8 + 5 + 1);
  ids.insert(QUuid::createUuid());
  EXPECT_EQ(Router::logIDSummary(ids, 6).size(), six.size()) << "no more than the limit";
  EXPECT_EQ(Router::logIDSummary(QSet<QUuid>{}, 6), QString());
}

}  // namespace
}  // namespace vorn
