#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasPlanningOverlay.h"
#include "canvas/board/RegionTitleEditor.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasState.h"
#include "media/CanvasPerfMonitor.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

using Handle = CanvasRegionBoardResizeHandle;

CanvasRegionBoard overlayBoard(const QString& title, int members, QRectF world = QRectF(0, 0, 400, 300)) {
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  board.title = title;
  board.worldOrigin = WorldPoint{world.x(), world.y()};
  board.worldSize = WorldSize{world.width(), world.height()};
  for (int i = 0; i < members; ++i) board.memberCardIDs.append(QUuid::createUuid());
  return board;
}

TEST(CanvasPlanningOverlay, TitlesCountTheMembers) {
  EXPECT_EQ(CanvasPlanningOverlay::regionBoardTitleText(overlayBoard(QStringLiteral("Shots"), 3)),
            QStringLiteral("Shots  \u00B7  3 items"));
  EXPECT_EQ(CanvasPlanningOverlay::regionBoardTitleText(overlayBoard(QStringLiteral("Shots"), 1)),
            QStringLiteral("Shots  \u00B7  1 item"));
  EXPECT_EQ(CanvasPlanningOverlay::regionBoardTitleText(overlayBoard(QStringLiteral("Shots"), 0)),
            QStringLiteral("Shots"));
}

TEST(CanvasPlanningOverlay, TitlePillsStayBetween72And280Wide) {
  const QRectF one = CanvasPlanningOverlay::regionBoardTitleRect(
      overlayBoard(QStringLiteral("A"), 0, QRectF(10, 20, 400, 300)), QPointF(100, 50), 0.5);
  EXPECT_EQ(one, QRectF(100 + 5 + 6, 50 + 10 + 4, 72, 24));
  const QRectF wide =
      CanvasPlanningOverlay::regionBoardTitleRect(overlayBoard(QString(80, QLatin1Char('W')), 0), QPointF(), 1);
  EXPECT_EQ(wide.width(), 280);
}

TEST(CanvasPlanningOverlay, SelectedBoardsShowHandlesBySize) {
  struct Case {
    QSizeF size;
    QList<Handle> handles;
  };
  const QList<Handle> corners{Handle::topLeft, Handle::topRight, Handle::bottomRight, Handle::bottomLeft};
  const Case cases[] = {
      {QSizeF(20, 100), {Handle::bottomRight}},
      {QSizeF(100, 23.9), {Handle::bottomRight}},
      {QSizeF(30, 100), corners},
      {QSizeF(100, 47), corners},
      {QSizeF(48, 48),
       {Handle::topLeft, Handle::top, Handle::topRight, Handle::right, Handle::bottomRight, Handle::bottom,
        Handle::bottomLeft, Handle::left}},
  };
  for (const Case& c : cases) EXPECT_EQ(CanvasPlanningOverlay::resizeHandles(c.size), c.handles) << c.size.width();
}

TEST(CanvasPlanningOverlay, HaloAndArrowStrengths) {
  struct HaloCase {
    double distance;
    double intensity;
  };
  // At 33.9 points the glow would be 0.005: too faint to draw.
  const HaloCase halos[] = {{0, 1}, {14, 1}, {24, 0.5}, {33.9, 0}, {34, 0}, {50, 0}};
  for (const HaloCase& c : halos) {
    EXPECT_DOUBLE_EQ(CanvasPlanningOverlay::haloIntensity(c.distance), c.intensity) << c.distance;
  }
  const auto resting = CanvasPlanningOverlay::arrowStroke(false, false);
  const auto dragged = CanvasPlanningOverlay::arrowStroke(false, true);
  const auto selected = CanvasPlanningOverlay::arrowStroke(true, false);
  EXPECT_EQ(resting.opacity, 0.86);
  EXPECT_EQ(resting.width, 2);
  EXPECT_EQ(resting.color, Palette::tintBlue());
  EXPECT_EQ(dragged.opacity, 1);
  EXPECT_EQ(selected.opacity, 1);
  EXPECT_EQ(selected.width, 2.5);
  EXPECT_EQ(selected.color, Palette::tintPurple());
}

TEST(CanvasPlanningOverlay, TheTitleEditorKeepsInsideTheCanvas) {
  struct Case {
    const char* name;
    QRectF boardWorld;
    double zoom;
    QSizeF screen;
    QRectF frame;
  };
  const Case cases[] = {
      {"at the pill", QRectF(100, 100, 400, 300), 1, QSizeF(800, 600), QRectF(106, 104, 240, 26)},
      {"a narrow canvas", QRectF(100, 100, 400, 300), 1, QSizeF(200, 600), QRectF(8, 104, 184, 26)},
      {"off the top left", QRectF(-500, -500, 400, 300), 1, QSizeF(800, 600), QRectF(8, 8, 240, 26)},
      {"off the bottom right", QRectF(900, 700, 400, 300), 1, QSizeF(800, 600), QRectF(552, 566, 240, 26)},
      {"size not known yet", QRectF(-500, -500, 400, 300), 1, QSizeF(0, 0), QRectF(-494, -496, 240, 26)},
      {"zoom 4 as zoom 2", QRectF(100, 100, 400, 300), 4, QSizeF(800, 600), QRectF(206, 204, 240, 26)},
      {"no room", QRectF(0, 0, 10, 10), 1, QSizeF(16, 600), QRectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasRegionBoard board = overlayBoard(QStringLiteral("T"), 0, c.boardWorld);
    EXPECT_EQ(CanvasPlanningOverlay::titleEditorFrame(board, QPointF(), c.zoom, c.screen), c.frame);
  }
}

// A shown 800 × 600 board at zoom 1 with the world origin at the top left.
struct OverlayFixture {
  CanvasState state;
  std::unique_ptr<CanvasBoard> board;

  explicit OverlayFixture(CanvasBoard::Options options = {}) {
    board = std::make_unique<CanvasBoard>(state, std::move(options));
    board->resize(800, 600);
    board->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    state.setViewport(QPointF(0, 0), 1);
  }

  QImage overlayImage() {
    QImage image(board->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    board->planningOverlay()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
};

TEST(CanvasPlanningOverlay, ArrowsFadeAtRestAndHandlesShowOnTheSelectedBoard) {
  OverlayFixture fx;
  CanvasPlanningArrow arrow;
  arrow.id = QUuid::createUuid();
  arrow.start = WorldPoint{100, 500};
  arrow.end = WorldPoint{500, 500};
  fx.state.setPlanningArrows({arrow});
  const CanvasRegionBoard board = overlayBoard(QStringLiteral("Shots"), 0, QRectF(100, 100, 200, 200));
  fx.state.setRegionBoards({board});

  QImage image = fx.overlayImage();
  // The 2-point line covers the pixel rows 499 and 500 fully.
  EXPECT_NEAR(qAlpha(image.pixel(300, 500)), 0.86 * 255, 3) << "an arrow at rest";
  EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "no handles on a board not selected";

  fx.state.setActivePlanningArrowID(arrow.id);
  image = fx.overlayImage();
  EXPECT_EQ(qAlpha(image.pixel(300, 500)), 255) << "an arrow being dragged";

  fx.state.setSelectedRegionBoardID(board.id);
  image = fx.overlayImage();
  EXPECT_EQ(QColor(image.pixel(100, 100)).rgb(), Palette::backgroundDeep().rgb()) << "the top-left handle";
  EXPECT_EQ(QColor(image.pixel(200, 300)).rgb(), Palette::backgroundDeep().rgb()) << "the bottom handle";
  fx.state.setActiveRegionBoardID(board.id);
  image = fx.overlayImage();
  EXPECT_NE(QColor(image.pixel(100, 100)).rgb(), Palette::backgroundDeep().rgb()) << "none while it is moved";
}

// Arrows repainted from their stored pixels, and moved by a pan of whole points, look as they did when first
// stroked; a moved end or a new colour is stroked anew.
TEST(CanvasPlanningOverlay, RepaintsAndWholePointPansKeepTheArrowsPixels) {
  OverlayFixture fx;
  QList<CanvasPlanningArrow> arrows;
  for (int i = 0; i < 3; ++i) {
    CanvasPlanningArrow arrow;
    arrow.id = QUuid::createUuid();
    arrow.start = WorldPoint{100 + i * 37.3, 200 + i * 91.7};
    arrow.end = WorldPoint{arrow.start.x + 250.4, arrow.start.y + 40.2};
    if (i != 1) arrow.control = WorldPoint{arrow.start.x + 120.1, arrow.start.y + 75.6};
    arrows.append(arrow);
  }
  fx.state.setPlanningArrows(arrows);
  const QImage first = fx.overlayImage();
  ASSERT_GT(qAlpha(first.pixel(222, 247)), 0) << "the first arrow is drawn";
  for (int paint = 0; paint < 2; ++paint) EXPECT_TRUE(fx.overlayImage() == first) << "repaint " << paint;

  const QPoint pan(-31, 17);
  fx.state.setViewport(QPointF(pan), 1);
  for (int paint = 0; paint < 3; ++paint) {
    const QImage panned = fx.overlayImage();
    const QRect kept = first.rect().adjusted(40, 0, 0, -20);
    EXPECT_TRUE(panned.copy(kept.translated(pan)) == first.copy(kept)) << "pan paint " << paint;
  }

  fx.state.setViewport(QPointF(0, 0), 1);
  fx.state.setActivePlanningArrowID(arrows[0].id);
  const QImage active = fx.overlayImage();
  EXPECT_FALSE(active == first);
  EXPECT_EQ(qAlpha(active.pixel(222, 247)), 255) << "the dragged arrow is opaque";
  arrows[2].end.x += 30;
  fx.state.setPlanningArrows(arrows);
  EXPECT_FALSE(fx.overlayImage() == active);
}

// A single move by a fraction of a point is drawn exactly where the camera goes; the steps of a pan that follow
// it closely are drawn on a quarter-point grid (halves on both axes), from the stored arrows once a phase comes
// round again, with exactly the pixels of stroking everything there; a paint of the held camera is exact again.
TEST(CanvasPlanningOverlay, SubPixelPansDrawOnAPhaseGridAndSettleExactly) {
  OverlayFixture fx;
  QList<CanvasPlanningArrow> arrows;
  for (int i = 0; i < 4; ++i) {
    CanvasPlanningArrow arrow;
    arrow.id = QUuid::createUuid();
    arrow.start = WorldPoint{80 + i * 41.3, 150 + i * 83.9};
    arrow.end = WorldPoint{arrow.start.x + 230.6, arrow.start.y + 35.2};
    if (i != 2) arrow.control = WorldPoint{arrow.start.x + 110.4, arrow.start.y + 70.7};
    arrows.append(arrow);
  }
  const QList<CanvasRegionBoard> boards{overlayBoard(QStringLiteral("Shots"), 2, QRectF(400.3, 60.6, 200, 150))};
  fx.state.setPlanningArrows(arrows);
  fx.state.setRegionBoards(boards);
  // What a fresh layer draws at an offset: stroked there, nothing stored.
  const auto drawnAt = [&](const QPointF& offset) {
    CanvasState state;
    state.setPlanningArrows(arrows);
    state.setRegionBoards(boards);
    state.setViewport(offset, 1);
    CanvasPlanningOverlay overlay(state);
    overlay.resize(fx.board->size());
    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    overlay.render(&image);
    return image;
  };
  ASSERT_TRUE(fx.overlayImage() == drawnAt(QPointF(0, 0)));
  ASSERT_GT(qAlpha(fx.overlayImage().pixel(192, 194)), 0) << "the first arrow is drawn";

  struct PanCase {
    const char* name;
    QPointF step;
    double gridX, gridY;  // 0: that axis is not moved and stays where the camera is
  };
  const PanCase pans[] = {{"across", {-0.3719, 0}, 4, 0}, {"on both axes", {0.2113, -0.4471}, 2, 2}};
  QPointF at(0, 0);
  for (const PanCase& pan : pans) {
    SCOPED_TRACE(pan.name);
    for (int frame = 0; frame < 10; ++frame) {
      at += pan.step;
      fx.state.setViewport(at, 1);
      const auto onGrid = [](double value, double grid) { return grid ? std::round(value * grid) / grid : value; };
      const bool single = &pan == &pans[0] && frame == 0;
      const QPointF drawn = single ? at : QPointF(onGrid(at.x(), pan.gridX), onGrid(at.y(), pan.gridY));
      EXPECT_LE(std::abs(drawn.x() - at.x()), 0.25);
      EXPECT_LE(std::abs(drawn.y() - at.y()), 0.25);
      EXPECT_TRUE(fx.overlayImage() == drawnAt(drawn)) << "frame " << frame;
    }
  }

  EXPECT_TRUE(fx.overlayImage() == drawnAt(at)) << "where the camera stopped";
}

TEST(CanvasPlanningOverlay, TheTitleEditorStandsOverTheEditedTitleAndCountsAsChrome) {
  OverlayFixture fx;
  const CanvasRegionBoard board = overlayBoard(QStringLiteral("Shots"), 0, QRectF(100, 100, 400, 300));
  fx.state.setRegionBoards({board});
  EXPECT_EQ(fx.board->planningOverlay()->titleEditor(), nullptr);
  EXPECT_TRUE(fx.board->chromeExclusionRects().isEmpty());

  ASSERT_TRUE(fx.state.beginRegionBoardTitleEdit(board.id));
  RegionTitleEditor* editor = fx.board->planningOverlay()->titleEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->geometry(), QRect(106, 104, 240, 26));
  EXPECT_EQ(editor->field()->text(), QStringLiteral("Shots")) << "the editor opens on the current title";
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(fx.board->chromeExclusionRects(), QList<QRectF>{QRectF(106, 104, 240, 26)});
  EXPECT_EQ(QApplication::widgetAt(editor->mapToGlobal(QPoint(20, 13))), editor->field())
      << "the editor takes the pointer above the overlay";

  fx.state.setViewport(QPointF(50, 0), 1);
  EXPECT_EQ(editor->geometry(), QRect(156, 104, 240, 26)) << "it follows the camera";

  QTest::keyClick(editor->field(), Qt::Key_Escape);
  EXPECT_FALSE(fx.state.editingRegionBoardID());
  EXPECT_EQ(fx.board->planningOverlay()->titleEditor(), nullptr);
  EXPECT_TRUE(fx.board->chromeExclusionRects().isEmpty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(fx.state.regionBoard(board.id)->title, QStringLiteral("Shots"));
}

TEST(CanvasBoardEnvironment, CardViewsGetTheBoardsMonitorAndCardActions) {
  QList<QUuid> retried;
  QList<QUuid> contextRetried;
  QList<QUuid> attached;
  CanvasBoard::Options options;
  options.onCardRetry = [&](const QUuid& id) { retried << id; };
  options.onContextRetry = [&](const QUuid& id) { contextRetried << id; };
  options.onContextAttachTo = [&](const QUuid& id, CardKind) { attached << id; };
  OverlayFixture fx(std::move(options));
  const CanvasEnvironment environment = CanvasEnvironment::of(fx.board->rendererHost());
  EXPECT_EQ(environment.canvasPerfMonitor, &fx.board->perfMonitor());
  const QUuid id = QUuid::createUuid();
  ASSERT_TRUE(environment.canvasCardRetryAction);
  environment.canvasCardRetryAction(id);
  ASSERT_TRUE(environment.canvasContextRetryAction);
  environment.canvasContextRetryAction(id);
  ASSERT_TRUE(environment.canvasContextAttachToAction);
  environment.canvasContextAttachToAction(id, CardKind::image);
  EXPECT_EQ(retried, QList<QUuid>{id});
  EXPECT_EQ(contextRetried, QList<QUuid>{id});
  EXPECT_EQ(attached, QList<QUuid>{id});
  EXPECT_FALSE(environment.canvasMediaOpenInPlaybackAction)
      << "without the editor's action the card views get none, though the board itself falls back";

  // What the board does not set is inherited from above it.
  QWidget host;
  CanvasEnvironment above;
  above.canvasShowCaptions = false;
  CanvasEnvironment::install(&host, above);
  fx.board->setParent(&host);
  EXPECT_FALSE(CanvasEnvironment::of(fx.board->rendererHost()).canvasShowCaptions);
  EXPECT_EQ(CanvasEnvironment::of(fx.board->rendererHost()).canvasPerfMonitor, &fx.board->perfMonitor());
  fx.board->setParent(nullptr);
}

}  // namespace
}  // namespace vorn
