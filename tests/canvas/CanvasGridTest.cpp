/*
 * Covers what the canvas derives from its zoom: the image and detail classes, the grid's levels
 * and dot alpha, the redraw rule, and the two ways of drawing the grid. The class state carries
 * over from one update to the next, so those tests depend on the order of calls. The grid layer
 * draws on a surface, or, when that is unavailable, through a tiled pattern layer. The pattern
 * caches its tile and, during a live zoom, scales a baseline instead of drawing anew.
 */
#include "canvas/layers/CanvasMetalGridLayer.h"
#include "canvas/renderer/CanvasCAZoomRenderState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// ---- Zoom classes ------------------------------------------------------------------------------------

TEST(CanvasCAZoomRenderState, ClassesStepWithHysteresisAtMostOneAtATime) {
  // Each row sets both classes directly, then applies its zooms in turn. The image bucket and the
  // LOD move independently: at 0.9 an overview LOD climbs while the standard bucket stays.
  struct Case {
    const char* name;
    ImageZoomBucket startBucket;
    CanvasLOD startLOD;
    std::vector<double> zooms;  // one update each, not zooming
    ImageZoomBucket bucket;
    CanvasLOD lod;
  };
  using B = ImageZoomBucket;
  using L = CanvasLOD;
  // Paired rows show the hysteresis: 0.7 leaves both low and standard where they are, so the
  // result depends on the class before. Climbing takes one class per update, hence the rows with
  // two zooms, while the fall from detail to overview at 0.25 takes a single update.
  const Case cases[] = {
      {"low at 2 rises one class", B::low, L::detail, {2.0}, B::standard, L::detail},
      {"low at 2 twice reaches full", B::low, L::detail, {2.0, 2.0}, B::full, L::detail},
      {"standard keeps 0.7", B::standard, L::detail, {0.7}, B::standard, L::detail},
      {"low keeps 0.7", B::low, L::detail, {0.7}, B::low, L::detail},
      {"full keeps 1.05", B::full, L::detail, {1.05}, B::full, L::detail},
      {"full falls below 1", B::full, L::detail, {0.99}, B::standard, L::detail},
      {"detail drops to overview at once", B::standard, L::detail, {0.25}, B::low, L::overview},
      {"overview climbs through glance", B::standard, L::overview, {0.9}, B::standard, L::glance},
      {"then to detail", B::standard, L::overview, {0.9, 0.9}, B::standard, L::detail},
      {"glance keeps 0.6", B::standard, L::glance, {0.6}, B::standard, L::glance},
      {"overview keeps 0.35", B::standard, L::overview, {0.35}, B::low, L::overview},
  };
  for (const Case& c : cases) {
    CanvasCAZoomRenderState state;
    state.currentImageZoomBucket = c.startBucket;
    state.currentLOD = c.startLOD;
    // The first argument says whether a gesture is running; with false, the classes are free to
    // change and the two points play no part in the expected result.
    for (double zoom : c.zooms) state.update(false, zoom, {}, {});
    EXPECT_EQ(state.currentImageZoomBucket, c.bucket) << c.name;
    EXPECT_EQ(state.currentLOD, c.lod) << c.name;
  }
}

TEST(CanvasCAZoomRenderState, AGestureHoldsTheClassesAndRecordsItsOwnStart) {
  CanvasCAZoomRenderState state;
  EXPECT_EQ(state.update(true, 0.5, QPointF(1, 2), QPointF(3, 4)), ImageZoomBucket::standard);
  // A zoom of 1.5 would raise the bucket to full, as it does once the gesture ends, but the bucket
  // is held while zooming. The different points passed here must not replace the recorded start.
  EXPECT_EQ(state.update(true, 1.5, QPointF(9, 9), QPointF(9, 9)), ImageZoomBucket::standard);
  EXPECT_EQ(state.gestureStartZoom, 0.5);
  EXPECT_EQ(state.gestureStartOffset, QPointF(1, 2));
  EXPECT_EQ(state.gestureStartAnchor, QPointF(3, 4));
  EXPECT_EQ(state.update(false, 1.5, {}, {}), ImageZoomBucket::full) << "one step after the gesture";
  // The end of a gesture has to clear the start, or the next gesture would keep 0.5 instead of
  // recording 0.8.
  EXPECT_FALSE(state.gestureStartZoom.has_value());
  state.update(true, 0.8, QPointF(5, 5), QPointF(6, 6));
  EXPECT_EQ(state.gestureStartZoom, 0.8) << "the second gesture records its own start";
}

// ---- Grid levels, alpha and redraw rule -----------------------------------------------------------------

TEST(CanvasGrid, LevelsAndDotAlphaFollowTheZoom) {
  struct Case {
    double zoom;
    canvasgrid::Levels levels;
    double alpha;
  };
  // Steps are in world units, so their screen spacing is step times zoom: at 0.2, 40 gives 8
  // points and 80 gives 16, each at half opacity. In each row the two opacities add up to 1. At
  // 0.001 both steps stand at 1280, which is 40 doubled five times.
  const Case cases[] = {
      {0.001, {1280, 1280, 1, 0}, 0.06}, {0.15, {80, 160, 1, 0}, 0.06}, {0.2, {40, 80, 0.5, 0.5}, 0.075},
      {1, {40, 80, 1, 0}, 0.22},         {2, {40, 80, 1, 0}, 0.34},
  };
  for (const Case& c : cases) {
    const canvasgrid::Levels levels = canvasgrid::gridLevels(c.zoom);
    EXPECT_DOUBLE_EQ(levels.primaryStep, c.levels.primaryStep) << c.zoom;
    EXPECT_DOUBLE_EQ(levels.secondaryStep, c.levels.secondaryStep) << c.zoom;
    EXPECT_NEAR(levels.primaryOpacity, c.levels.primaryOpacity, 1e-12) << c.zoom;
    EXPECT_NEAR(levels.secondaryOpacity, c.levels.secondaryOpacity, 1e-12) << c.zoom;
    EXPECT_NEAR(canvasgrid::gridDotAlpha(c.zoom), c.alpha, 1e-12) << c.zoom;
  }
  // Together with the row for zoom 2, this pins the upper end of the alpha; the rows for 0.001 and
  // 0.15 share the lower end, 0.06.
  EXPECT_NEAR(canvasgrid::gridDotAlpha(5), 0.34, 1e-12) << "flat above 2";
}

TEST(CanvasGrid, RedrawsOnlyForChangesThatShow) {
  const CanvasMetalGridInputs base{1, QPointF(10, 20), QSizeF(400, 300), 2, 40, CanvasAppearancePalette::studio};
  struct Case {
    const char* name;
    CanvasMetalGridInputs next;
    bool redraw;
  };
  // Copies the base before changing it, so each row differs from it in one field and a wrong
  // result points to that field.
  auto with = [&](auto change) {
    CanvasMetalGridInputs inputs = base;
    change(inputs);
    return inputs;
  };
  // Offset and zoom have a tolerance, while size, scale, spacing and palette count on any change.
  // The zoom row adds 0.0011 because in doubles 1.001 - 1 comes out slightly below 0.001.
  const Case cases[] = {
      {"same inputs", base, false},
      {"offset below a thousandth", with([](auto& i) { i.offset.rx() += 0.0009; }), false},
      {"offset by a thousandth", with([](auto& i) { i.offset.ry() += 0.001; }), true},
      {"zoom below a thousandth", with([](auto& i) { i.zoom += 0.0005; }), false},
      {"zoom by a thousandth", with([](auto& i) { i.zoom += 0.0011; }), true},
      {"any size change", with([](auto& i) { i.viewSize.rwidth() += 0.0001; }), true},
      {"backing scale", with([](auto& i) { i.backingScale = 1; }), true},
      {"spacing", with([](auto& i) { i.spacing = 80; }), true},
      {"palette", with([](auto& i) { i.palette = CanvasAppearancePalette::warmLinen; }), true},
  };
  // Without earlier inputs there is nothing on screen to keep, so a redraw is due whatever the new
  // inputs are.
  EXPECT_TRUE(canvasgrid::needsRedraw(std::nullopt, base)) << "first drawing";
  for (const Case& c : cases) EXPECT_EQ(canvasgrid::needsRedraw(base, c.next), c.redraw) << c.name;
}

TEST(CanvasMetalGridLayer, TheSurfaceDrawsTheLevelsAndRedrawsOnlyWhenTheRuleSays) {
  CanvasMetalGridLayer grid;
  grid.update(1, QPointF(0, 0), QSizeF(400, 300), 1, CanvasAppearancePalette::studio, false, std::nullopt);
  ASSERT_TRUE(grid.lastUniforms().has_value());
  EXPECT_DOUBLE_EQ(grid.lastUniforms()->primaryStep, 40);
  EXPECT_DOUBLE_EQ(grid.lastUniforms()->dotRadius, 1.15);
  // QColor stores its channels as integers, so the alpha read back can differ slightly from 0.22.
  EXPECT_NEAR(grid.lastUniforms()->color.alphaF(), 0.22, 1e-3);
  EXPECT_TRUE(grid.fallbackLayer()->isHidden());
  // The offset moves by less than a thousandth, so the count stays at the 1 of the first update.
  grid.update(1, QPointF(0.0005, 0), QSizeF(400, 300), 1, CanvasAppearancePalette::studio, false, std::nullopt);
  EXPECT_EQ(grid.surfaceRedrawCount(), 1);
  grid.update(1, QPointF(0, 0), QSizeF(400, 300), 1, CanvasAppearancePalette::warmLinen, false, std::nullopt);
  EXPECT_EQ(grid.surfaceRedrawCount(), 2) << "a palette switch redraws in the other colour";
  // rgb() leaves the alpha out, so this compares the hue of the dots without their zoom-dependent
  // opacity.
  EXPECT_EQ(grid.lastUniforms()->color.rgb(), canvasGridDotColor(CanvasAppearancePalette::warmLinen).rgb());
  // The palette also changes back here, which alone would cause a redraw; the count of 2 shows
  // that the NaN zoom is caught first.
  grid.update(NAN, QPointF(0, 0), QSizeF(400, 300), 1, CanvasAppearancePalette::studio, false, std::nullopt);
  EXPECT_EQ(grid.surfaceRedrawCount(), 2) << "a non-finite camera draws nothing";
}

// ---- Tile pattern (the grid without its surface) -----------------------------------------------------------

struct FallbackGrid {
  CanvasMetalGridLayer grid;
  // Switched off before the first update, so that the pattern layer draws from the start.
  FallbackGrid() { grid.setSurfaceAvailable(false); }
  CanvasGridPatternLayer& pattern() { return *grid.fallbackLayer(); }
  void update(double zoom, bool zooming, QPointF offset = {},
              CanvasAppearancePalette palette = CanvasAppearancePalette::studio) {
    // View size, scale 2 and anchor are fixed, so the numbers below depend on zoom and offset
    // alone.
    grid.update(zoom, offset, QSizeF(400, 300), 2, palette, zooming, QPointF(200, 150));
  }
};

TEST(CanvasGridPatternLayer, TheTileIsSizedInPixelsForTheZoomAndScale) {
  FallbackGrid fx;
  fx.update(0.5, false, QPointF(13, -7));
  EXPECT_FALSE(fx.pattern().isHidden());
  EXPECT_TRUE(fx.grid.surfaceLayer()->isHidden());
  EXPECT_EQ(fx.pattern().lastStepPx(), 40) << "spacing 40 at zoom 0.5 is 20 points, 40 pixels";
  EXPECT_DOUBLE_EQ(fx.pattern().lastDotPx(), 3) << "round(2 × 4 × 0.5 × 0.84)";
  EXPECT_EQ(fx.pattern().cachedTile().size(), QSize(40, 40));
  // The zoom's alpha is applied as layer opacity, as a share of its top value 0.34, which the grid
  // reaches at zoom 2.
  EXPECT_NEAR(fx.pattern().opacity(), canvasgrid::gridDotAlpha(0.5) / 0.34, 1e-12);
  // The origin sits one step before the phase of the offset, snapped to device pixels.
  EXPECT_EQ(fx.pattern().position(), QPointF(-27, -27));
  // The step is 20 points, and the offsets 13 and -7 lie one step apart, so both axes have the
  // phase -7 and start at -27. One extra step on each side makes the width 440, which reaches from
  // -27 to 413 and so covers the 400 of the view.
  EXPECT_EQ(fx.pattern().bounds(), QRectF(0, 0, 440, 340));

  fx.update(0.5, false, QPointF(50, 50));
  EXPECT_EQ(fx.pattern().tileRenderCount(), 1) << "panning reuses the tile";
  fx.update(0.5, false, QPointF(50, 50), CanvasAppearancePalette::warmLinen);
  EXPECT_EQ(fx.pattern().tileRenderCount(), 2) << "the palette is part of the tile's key";
}

TEST(CanvasGridPatternLayer, ALiveZoomMovesTheBaselineUntilTheRatioLeavesHalfToDouble) {
  struct Case {
    double zoom;
    bool rebaselines;
  };
  for (const Case& c : {Case{0.6, false}, Case{1.8, false}, Case{0.45, true}, Case{2.1, true}}) {
    FallbackGrid fx;
    fx.update(1, true);
    // At zoom 1 the step is 40, so the margin is 400 across, exactly ten steps, and 320 down,
    // since 300 is rounded up to eight steps.
    ASSERT_EQ(fx.pattern().liveZoomBaselineZoom, 1.0);
    // A margin of one view size, rounded up to whole steps, on each side.
    EXPECT_EQ(fx.pattern().bounds(), QRectF(0, 0, 400 + 80 + 2 * 400, 300 + 80 + 2 * 320));
    // Taken before the next update moves the layer, since the expected position is worked out from
    // it.
    const QPointF baselineOrigin = fx.pattern().position();
    const int renders = fx.pattern().tileRenderCount();

    fx.update(c.zoom, true, QPointF(10, 5));
    if (c.rebaselines) {
      EXPECT_EQ(fx.pattern().liveZoomBaselineZoom, c.zoom) << c.zoom;
      // A new baseline is drawn at the current zoom, so there is nothing left to scale.
      EXPECT_TRUE(fx.pattern().transform().isIdentity()) << c.zoom;
    } else {
      EXPECT_EQ(fx.pattern().liveZoomBaselineZoom, 1.0) << c.zoom;
      EXPECT_EQ(fx.pattern().tileRenderCount(), renders) << c.zoom;
      EXPECT_EQ(fx.pattern().transform(), QTransform::fromScale(c.zoom, c.zoom)) << c.zoom;
      // The pattern follows the camera: offset + ratio × (origin − offset at the baseline).
      const QPointF expected = QPointF(10, 5) + c.zoom * (baselineOrigin - QPointF(0, 0));
      // The baseline offset was zero, so at zoom 0.6 the expected x is 10 + 0.6 times the
      // baseline's x.
      EXPECT_NEAR(fx.pattern().position().x(), expected.x(), 1e-9) << c.zoom;
      EXPECT_NEAR(fx.pattern().position().y(), expected.y(), 1e-9) << c.zoom;
    }
  }
}

TEST(CanvasGridPatternLayer, TheEndOfAZoomDropsTheBaseline) {
  FallbackGrid fx;
  fx.update(1, true);
  // The ratio 1.5 is within the range, so the baseline is still the one from zoom 1 when the
  // gesture ends.
  fx.update(1.5, true);
  fx.update(1.5, false);
  EXPECT_FALSE(fx.pattern().liveZoomBaselineZoom.has_value());
  EXPECT_TRUE(fx.pattern().transform().isIdentity());
  // The step is now 40 × 1.5 = 60 points, with one step on each side: 520 in all.
  EXPECT_EQ(fx.pattern().bounds().width(), 400 + 2 * 60) << "no live margin";
}

}  // namespace
}  // namespace vorn
