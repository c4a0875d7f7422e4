/*
 * Builds a whole CanvasBoard on a shown window and checks how it and CanvasState drive each other.
 * Most tests change the state or call a setter on the board, then read the hint, the placeholder,
 * the chrome rectangles or the camera that follow from it. Content that has to exist before the
 * first layout goes in through the fixture's prepare callback, because centring is decided once,
 * when the board first gets its size. Fades are moved by setting their current time, so no test
 * waits for them in real time.
 */
#include "CanvasBoardMediaCanvas.h"
#include "canvas/board/CanvasAlignmentOverlay.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasEmptyState.h"
#include "canvas/board/FileDropPlaceholder.h"
#include "canvas/layers/CanvasAppearancePalette.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/foundation/VornIcon.h"
#include "editor/CanvasState.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

using Tool = CanvasState::CanvasTool;

// A canvas with one card of every kind, a region board and a planning arrow.
void populateBoardCanvas(CanvasState& state) {
  // The cards are 200 wide and start 300 apart, which leaves a gap of 100 between neighbours.
  // Their asset ids are random and belong to no file; tests that need real media use
  // CanvasBoardMediaCanvas instead.
  QList<CanvasCard> cards;
  double x = 0;
  for (CardKind kind : kAllCardKinds) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = kind;
    card.worldPosition = WorldPoint{x, 0};
    card.worldSize = WorldSize{200, 150};
    cards.append(card);
    x += 300;
  }
  state.setCards(cards);
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  board.title = QStringLiteral("Scene one");
  board.worldOrigin = WorldPoint{-150, -400};
  board.worldSize = WorldSize{900, 300};
  state.setRegionBoards({board});
  CanvasPlanningArrow arrow;
  arrow.id = QUuid::createUuid();
  arrow.start = WorldPoint{0, 400};
  arrow.end = WorldPoint{600, 400};
  state.setPlanningArrows({arrow});
}

// An 800 × 600 board on its own shown window.
struct BoardFixture {
  // The state is declared before the board, so it is built first and is still there while the
  // board is destroyed.
  CanvasState state;
  std::unique_ptr<CanvasBoard> board;

  explicit BoardFixture(CanvasBoard::Options options = {}, const std::function<void(CanvasState&)>& prepare = {}) {
    // Runs before the board exists, so the board finds this content and camera at its first
    // layout; set afterwards, they would come too late to stop the centring.
    if (prepare) prepare(state);
    board = std::make_unique<CanvasBoard>(state, std::move(options));
    board->resize(800, 600);
    board->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(board.get()));
  }
};

TEST(CanvasBoard, CentresOnlyAnEmptyCanvasWithTheUntouchedCamera) {
  struct Case {
    const char* name;
    std::function<void(CanvasState&)> prepare;
    QPointF expectedOffset;
  };
  // Centring puts the world origin in the middle of the view, 800 / 2 = 400 and 600 / 2 = 300.
  // Each other row breaks one condition and must keep the offset it was given; a zoom of 1.0001
  // shows that the zoom is not compared with a tolerance that wide.
  const Case cases[] = {
      {"empty with the default camera", [](CanvasState&) {}, QPointF(400, 300)},
      {"zoom not exactly one", [](CanvasState& s) { s.setViewport(QPointF(0, 0), 1.0001); }, QPointF(0, 0)},
      {"offset moved", [](CanvasState& s) { s.setViewport(QPointF(5, 0), 1); }, QPointF(5, 0)},
      {"one region board",
       [](CanvasState& s) {
         CanvasRegionBoard board;
         board.id = QUuid::createUuid();
         board.worldSize = WorldSize{100, 100};
         s.setRegionBoards({board});
       },
       QPointF(0, 0)},
      {"every kind of content", populateBoardCanvas, QPointF(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture fx({}, c.prepare);
    EXPECT_EQ(fx.state.viewportOffset(), c.expectedOffset);
    EXPECT_EQ(fx.state.canvasScreenSize(), QSizeF(800, 600));
    // Centring a second time would give (320, 240) for this size.
    fx.board->resize(640, 480);
    EXPECT_EQ(fx.state.canvasScreenSize(), QSizeF(640, 480)) << "a later size is reported";
    EXPECT_EQ(fx.state.viewportOffset(), c.expectedOffset) << "without centring again";
  }
}

TEST(CanvasBoard, HostsACanvasOfEveryKindOfMediaWithoutTheHintOrCentring) {
  // Declared before the fixture because the resolvers set below hold a reference to it, so it has
  // to outlive the board.
  CanvasBoardMediaCanvas media;
  ASSERT_TRUE(media.failure().isEmpty()) << media.failure().toStdString();
  BoardFixture fx({}, [&media](CanvasState& state) { media.populate(state); });
  // The application's board hands its host the editor's resolvers from its options (CanvasBoardWiring).
  fx.board->rendererHost()->setAssetResolvers([&media](const QUuid& id) { return media.assetURL(id); },
                                              [&media](const QUuid& id) { return media.asset(id); });
  QCoreApplication::processEvents();

  QSet<CardKind> kinds;
  for (const CanvasCard& card : fx.state.cards()) {
    kinds.insert(card.kind);
    // Text and sticky notes carry their content themselves, so they are the two kinds for which no
    // file may resolve; every other kind needs a file that is not empty.
    const bool hasText = card.kind == CardKind::text || card.kind == CardKind::stickyNote;
    const std::optional<QUrl> url = media.assetURL(card.assetID);
    EXPECT_EQ(url.has_value(), !hasText) << static_cast<int>(card.kind);
    if (url) {
      EXPECT_TRUE(QFileInfo(url->toLocalFile()).size() > 0) << url->toLocalFile().toStdString();
    }
  }
  // A set counts each kind once, so the sizes agree only when no kind is missing from the canvas.
  EXPECT_EQ(kinds.size(), static_cast<qsizetype>(std::size(kAllCardKinds)));
  EXPECT_EQ(fx.state.regionBoards().size(), 1);
  EXPECT_EQ(fx.state.planningArrows().size(), 1);
  EXPECT_FALSE(fx.board->emptyState()->isVisible());
  EXPECT_EQ(fx.state.viewportOffset(), QPointF(0, 0));
}

TEST(CanvasBoard, RunsMonitorsAndTickOnlyWhileActive) {
  CanvasBoard::Options options;
  options.isActive = false;
  BoardFixture fx(options);
  // Being inactive is visible in three places: no event monitors, no tick callback and no source
  // for the live cursor point in the state.
  EXPECT_FALSE(fx.board->areEventMonitorsInstalled());
  EXPECT_FALSE(fx.board->displayTick().onTick);
  EXPECT_FALSE(fx.state.liveCanvasCursorPoint);

  fx.board->setActive(true);
  EXPECT_TRUE(fx.board->areEventMonitorsInstalled());
  ASSERT_TRUE(fx.board->displayTick().onTick);
  EXPECT_TRUE(fx.state.liveCanvasCursorPoint);
  // The tick is called by hand, so the result does not depend on the display's timing. The empty
  // canvas was centred at (400, 300), and the queued 10 makes 410.
  fx.state.pendingPanDelta = QSizeF(10, 0);
  fx.board->displayTick().onTick();
  EXPECT_EQ(fx.state.viewportOffset(), QPointF(410, 300)) << "a tick applies the queued pan";

  // A marquee and a direct manipulation are left under way on purpose: once the monitors are gone,
  // no release event could end them, so deactivation has to.
  fx.state.setMarqueeRect(QRectF(0, 0, 50, 50));
  fx.state.setDirectManipulationActive(true);
  fx.board->setActive(false);
  EXPECT_FALSE(fx.board->areEventMonitorsInstalled());
  EXPECT_FALSE(fx.board->displayTick().onTick);
  EXPECT_FALSE(fx.board->displayTick().isRunning());
  EXPECT_FALSE(fx.state.liveCanvasCursorPoint);
  EXPECT_FALSE(fx.state.marqueeRect()) << "deactivation ends the marquee";
  EXPECT_FALSE(fx.state.isDirectManipulationActive());
}

TEST(CanvasBoard, ActivationReadsTheRealModifierStateInsteadOfAStaleOne) {
  BoardFixture fx;
  QWindow* window = fx.board->window()->windowHandle();
  ASSERT_TRUE(window);
  // The key goes to the native window, where the board's monitors listen, and not to a widget with
  // focus.
  QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(fx.state.isExtendSelectionHeld());
  QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
  EXPECT_FALSE(fx.state.isExtendSelectionHeld());

  QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
  fx.board->setActive(false);
  EXPECT_TRUE(fx.state.isExtendSelectionHeld()) << "removing the monitors leaves the state as it was";
  // With the monitors removed, this release changes Qt's own modifier state but not the canvas
  // state. The two now disagree, which is what the activation below has to settle.
  QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
  EXPECT_TRUE(fx.state.isExtendSelectionHeld()) << "nobody listened to the release";
  fx.board->setActive(true);
  EXPECT_FALSE(fx.state.isExtendSelectionHeld()) << "a released modifier must not keep extending the selection";
}

TEST(CanvasBoard, LeavingAToolFinishesOnlyItsOwnDrawing) {
  BoardFixture fx;
  CanvasState& state = fx.state;
  state.setActiveTool(Tool::regionBoard);
  state.beginRegionBoardCreation(WorldPoint{0, 0});
  state.updateRegionBoardCreation(WorldPoint{300, 200});
  ASSERT_TRUE(state.activeRegionBoardID());
  // Only the tool in the state is changed here. That alone has to close the draft, without a call
  // to end the creation.
  state.setActiveTool(Tool::arrow);
  EXPECT_FALSE(state.activeRegionBoardID()) << "the board draft ends with its tool";
  EXPECT_EQ(state.regionBoards().size(), 1) << "and is kept";

  state.beginPlanningArrow(WorldPoint{0, 500});
  state.updatePlanningArrowCreation(WorldPoint{400, 500});
  ASSERT_TRUE(state.activePlanningArrowID());
  // The marquee belongs to no drawing tool, so this one tool change has to end both the arrow
  // draft and the marquee.
  state.setMarqueeRect(QRectF(0, 0, 10, 10));
  state.setActiveTool(Tool::select);
  EXPECT_FALSE(state.activePlanningArrowID());
  EXPECT_FALSE(state.marqueeRect()) << "a tool change ends the marquee";
}

TEST(CanvasBoard, ExcludesOnlyTheChromeThatIsShownInItsOrder) {
  BoardFixture fx;
  EXPECT_TRUE(fx.board->chromeExclusionRects().isEmpty());
  fx.state.toolRailFrameInCanvas = QRectF(0, 0, 60, 400);
  // This frame has a position but no size, which is how a hidden preview looks; it drops out, and
  // the other three keep their order: rail, inspector, zoom controls.
  fx.state.floatingPreviewFrameInCanvas = QRectF(10, 10, 0, 0);
  fx.state.inspectorFrameInCanvas = QRectF(500, 0, 300, 600);
  fx.state.zoomControlsFrameInCanvas = QRectF(600, 550, 180, 30);
  EXPECT_EQ(fx.board->chromeExclusionRects(),
            (QList<QRectF>{QRectF(0, 0, 60, 400), QRectF(500, 0, 300, 600), QRectF(600, 550, 180, 30)}));
}

TEST(CanvasBoard, OpensMediaThroughTheEditorOrPreviewsItOnTheCanvas) {
  // The id names no card in the state. The request is passed on by id alone, so neither path
  // depends on a lookup.
  const QUuid card = QUuid::createUuid();
  {
    // Declared before the fixture, since the callback keeps a reference to the list for as long as
    // the board lives.
    QList<QUuid> opened;
    CanvasBoard::Options options;
    options.onOpenMediaInPlayback = [&opened](const QUuid& id) { opened.append(id); };
    BoardFixture fx(options);
    fx.board->openMediaInPlayback(card);
    EXPECT_EQ(opened, QList<QUuid>{card});
    EXPECT_FALSE(fx.state.previewingCardID());
  }
  // Without a callback in the options, the board falls back to the preview on the canvas.
  BoardFixture fx;
  fx.board->openMediaInPlayback(card);
  EXPECT_EQ(fx.state.previewingCardID(), card);
}

// The grid lies under the hint: the card covers it with the board's colour, so no dot crosses its
// words, armed or not.
TEST(CanvasBoard, TheEmptyHintCoversTheGridBehindIt) {
  for (const bool armed : {false, true}) {
    CanvasEmptyState hint;
    hint.setDragArmed(armed);
    hint.resize(640, 300);
    QImage picture(hint.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);  // stands in for a dot of the grid under every point
    // DrawChildren without DrawWindowBackground keeps Qt from filling the picture first, so the
    // white stays wherever the hint itself paints nothing.
    hint.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRectF card = hint.cardRect();
    const QColor board = canvasBackgroundColor(currentCanvasAppearancePalette());
    // Three points 12 to 14 pixels in from the card's edges: near the top-left corner, at the
    // middle of the left side and near the bottom-right corner.
    for (const QPointF& inside : {card.topLeft() + QPointF(12, 12), QPointF(card.left() + 14, card.center().y()),
                                  card.bottomRight() - QPointF(12, 12)}) {
      const QColor shown = picture.pixelColor(inside.toPoint());
      // Each channel may differ by up to 11 of 255, which leaves room for a slight tint but not
      // for a clearly visible dot.
      EXPECT_LT(std::abs(shown.red() - board.red()), 12) << armed << " " << qPrintable(shown.name());
      EXPECT_LT(std::abs(shown.green() - board.green()), 12) << armed << " " << qPrintable(shown.name());
      EXPECT_LT(std::abs(shown.blue() - board.blue()), 12) << armed << " " << qPrintable(shown.name());
    }
  }
}

TEST(CanvasBoard, TheEmptyHintShowsOnlyForAnIdleEmptyCanvas) {
  BoardFixture fx;
  CanvasEmptyState* hint = fx.board->emptyState();
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->titleText(), QStringLiteral("The board is yours."));
  // The drag stays armed for the rest of the test, so the rows below also show that an armed hint
  // still gives way to content and loading.
  fx.board->setRailDragArmed(true);
  EXPECT_EQ(hint->titleText(), QStringLiteral("Drop anywhere to add it"));

  // All rows share one board, so undo has to bring back the empty idle canvas; otherwise the next
  // row would find the hint hidden for the wrong reason.
  struct Case {
    const char* name;
    std::function<void(BoardFixture&)> apply;
    std::function<void(BoardFixture&)> undo;
  };
  const Case cases[] = {
      {"loading", [](BoardFixture& f) { f.board->setLoadingProject(true); },
       [](BoardFixture& f) { f.board->setLoadingProject(false); }},
      {"pending drafts", [](BoardFixture& f) { f.board->setPendingDrafts(true); },
       [](BoardFixture& f) { f.board->setPendingDrafts(false); }},
      {"a card",
       [](BoardFixture& f) {
         // The card needs an id and a size but no asset: that it exists is enough to hide the
         // hint.
         CanvasCard card;
         card.id = QUuid::createUuid();
         card.worldSize = WorldSize{10, 10};
         f.state.setCards({card});
       },
       [](BoardFixture& f) { f.state.setCards({}); }},
      {"a region board",
       [](BoardFixture& f) {
         CanvasRegionBoard board;
         board.id = QUuid::createUuid();
         f.state.setRegionBoards({board});
       },
       [](BoardFixture& f) { f.state.setRegionBoards({}); }},
      {"a planning arrow",
       [](BoardFixture& f) {
         CanvasPlanningArrow arrow;
         arrow.id = QUuid::createUuid();
         arrow.end = WorldPoint{100, 0};
         f.state.setPlanningArrows({arrow});
       },
       [](BoardFixture& f) { f.state.setPlanningArrows({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.apply(fx);
    EXPECT_FALSE(hint->isVisible());
    c.undo(fx);
    EXPECT_TRUE(hint->isVisible());
  }
  // The hint covers the whole board, so it has to let the pointer through to the canvas below it.
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
  for (const char* symbol : {"square.grid.2x2", "arrow.down.to.line"}) {
    EXPECT_TRUE(VornIcon::exists(QString::fromLatin1(symbol))) << symbol;
  }
}

TEST(CanvasBoard, AnOutsideFileDragShowsThePlaceholderAtTheCanvasZoomOnThePointer) {
  BoardFixture fx;
  // The placeholder's size is given in world units, so the zoom is set before the drag: 400 × 448
  // becomes 200 × 224. Half of that taken from the pointer (300, 200) gives the top-left corner
  // (200, 88).
  fx.state.setViewport(QPointF(0, 0), 0.5);
  CanvasCARenderView* view = fx.board->rendererHost()->renderView();
  ASSERT_TRUE(view->onExternalFileDragChanged);
  CanvasExternalFileDrop::Preview preview;
  preview.kind = CardKind::video;
  // The callback is called directly, in place of a platform drag: active but not acceptable, which
  // is the case that shows the refusal text.
  view->onExternalFileDragChanged(true, false, QPointF(300, 200), preview);
  FileDropPlaceholder* placeholder = fx.board->fileDropPlaceholder();
  ASSERT_TRUE(placeholder->isVisible());
  EXPECT_EQ(placeholder->geometry(), QRect(200, 88, 200, 224)) << "400 × 448 at zoom 0.5, centred on the pointer";
  EXPECT_EQ(placeholder->statusText(), QStringLiteral("NOT SUPPORTED"));
  EXPECT_EQ(placeholder->kindLabel(), QStringLiteral("Video"));
  EXPECT_TRUE(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The end of a drag comes with no useful point or preview, so the placeholder must not need them
  // to go away.
  view->onExternalFileDragChanged(false, true, QPointF(0, 0), CanvasExternalFileDrop::Preview{});
  QVariantAnimation* fade = placeholder->fadeAnimation();
  // Setting the time to the end finishes a fade that is still running. If it is not running, the
  // placeholder must already be hidden, so the last check holds on both paths.
  if (fade->state() == QAbstractAnimation::Running) {
    EXPECT_TRUE(placeholder->isVisible()) << "it fades out first";
    fade->setCurrentTime(fade->duration());
  }
  EXPECT_FALSE(placeholder->isVisible());
}

TEST(CanvasBoard, TheDropPlaceholderFadesInAndOutInAFixedLength) {
  FileDropPlaceholder placeholder;
  QVariantAnimation* fade = placeholder.fadeAnimation();
  const int length = 120;

  placeholder.setPresented(true);
  EXPECT_TRUE(placeholder.isVisible());
  EXPECT_EQ(fade->duration(), length);
  // The widget is made visible first and starts at opacity 0; the animation alone brings it up to
  // 1.
  EXPECT_EQ(placeholder.presentedOpacity(), 0);
  fade->setCurrentTime(length);
  EXPECT_EQ(placeholder.presentedOpacity(), 1);

  placeholder.setPresented(true);
  EXPECT_NE(fade->state(), QAbstractAnimation::Running) << "a drag update while shown does not restart the fade";

  placeholder.setPresented(false);
  // At half time, 60 of 120 ms, the opacity has to lie strictly between the ends, and the widget
  // must stay visible until the fade out is complete.
  fade->setCurrentTime(length / 2);
  EXPECT_TRUE(placeholder.isVisible());
  EXPECT_GT(placeholder.presentedOpacity(), 0);
  EXPECT_LT(placeholder.presentedOpacity(), 1);
  // The fade out is interrupted here. Its end must no longer hide the widget, which the last check
  // confirms after a full length has passed.
  placeholder.setPresented(true);
  EXPECT_TRUE(placeholder.isVisible()) << "a drag coming back mid-fade turns the fade around";
  fade->setCurrentTime(length);
  EXPECT_EQ(placeholder.presentedOpacity(), 1);
  EXPECT_TRUE(placeholder.isVisible());
}

TEST(CanvasBoard, TheGuidesAndTheHintSpanTheWholeBoardAtEverySize) {
  BoardFixture fx;
  // The second size differs in both width and height, so an overlay that followed just one of
  // them, or kept its first size, would fail.
  for (const QSize size : {QSize(800, 600), QSize(500, 320)}) {
    fx.board->resize(size);
    EXPECT_EQ(fx.board->alignmentOverlay()->geometry(), QRect(QPoint(0, 0), size));
    EXPECT_EQ(fx.board->emptyState()->geometry(), QRect(QPoint(0, 0), size));
  }
}

TEST(CanvasBoard, ReportsItsFrameInTheWindow) {
  QWidget window;
  window.resize(1000, 700);
  CanvasState state;
  auto* board = new CanvasBoard(state, {}, &window);
  // The board sits away from the window's corner, so a frame reported in the board's own
  // coordinates, starting at (0, 0), would not match.
  board->setGeometry(120, 40, 800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(state.canvasFrameInWindow, QRectF(120, 40, 800, 600));
}

}  // namespace
}  // namespace vorn
