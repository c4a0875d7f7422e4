/*
 * Renders the planning arrows of an open project into images and compares them pixel by pixel. The
 * first picture is the reference for repaints at the same viewport, then for pictures taken after
 * a pan, shifted by that pan.
 */
#include "ApplicationEditorFixture.h"

#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasPlanningOverlay.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "support/Waits.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using ApplicationCanvasPlanning = ApplicationEditorFixture;

// A person opens a project with planning arrows on its canvas, the canvas repaints under them and they pan by
// whole points: the arrows look the same each time, from the first stroke to the stored pixels.
TEST_F(ApplicationCanvasPlanning, ArrowsLookTheSameOnRepaintsAndWholePointPans) {
  Project arrowsProject = project(QStringLiteral("Arrows"), {Track::TrackType::video});
  for (int i = 0; i < 4; ++i) {
    CanvasPlanningArrow arrow;
    arrow.id = QUuid::createUuid();
    // The fractional steps put most points off the pixel grid: the second arrow starts at (-138.7,
    // -72.1). A shift of part of a pixel would then change the soft edges of the strokes.
    arrow.start = WorldPoint{-300 + i * 161.3, -120 + i * 47.9};
    arrow.end = WorldPoint{arrow.start.x + 140.7, arrow.start.y + 60.1};
    arrow.control = WorldPoint{arrow.start.x + 60.2, arrow.start.y + 90.4};
    arrowsProject.canvas.planningArrows.append(arrow);
  }
  ASSERT_NE(open(arrowsProject), nullptr);
  view->selectSection(EditorSection::canvas);
  EditorCanvasArea* area = canvasArea();
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return area->board()->isActive() && area->board()->isVisible(); },
                              test::kHangMilliseconds));
  CanvasPlanningOverlay* overlay = area->board()->planningOverlay();
  ASSERT_NE(overlay, nullptr);
  CanvasState& canvas = editor()->canvasState();
  ASSERT_EQ(canvas.planningArrows().size(), 4);
  canvas.setViewport(QPointF(700, 400), 1);

  const auto shown = [&] {
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first; alpha above zero then means
    // something was drawn.
    image.fill(Qt::transparent);
    overlay->render(&image);
    return image;
  };
  const QImage first = shown();
  ASSERT_GT(first.rect().width(), 400);
  int drawn = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) drawn += qAlpha(first.pixel(x, y)) > 0;
  }
  // Blank pictures would compare equal, so the arrows must be there first.
  ASSERT_GT(drawn, 400) << "the arrows are drawn";
  for (int paint = 0; paint < 2; ++paint) EXPECT_TRUE(shown() == first) << "repaint " << paint;

  const QPoint pan(-23, 11);
  canvas.setViewport(QPointF(700, 400) + QPointF(pan), 1);
  // Keeps only what stays in view after the pan. Column 30 moves to column 7, and the last kept
  // row ends 10 rows above the bottom edge.
  const QRect kept = first.rect().adjusted(30, 0, 0, -20);
  for (int paint = 0; paint < 3; ++paint) {
    EXPECT_TRUE(shown().copy(kept.translated(pan)) == first.copy(kept)) << "pan paint " << paint;
  }
}

}  // namespace
}  // namespace vorn::test
