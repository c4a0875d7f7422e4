/*
 * Exercises the layer tree from the bottom up: animation values at a given time, mapping between
 * layers, painting into an image, and the widget that repaints what changed. Time is passed in or
 * read from a clock the test sets, so animations are sampled at exact moments without waiting for
 * them. Setters change a layer's model values, while the presented values add the running
 * animations on top. In the host tests a change marks an area as dirty, a flush turns it into a
 * repaint, and painting records where each layer was drawn, which the next change relies on.
 */
#include "ManySmallLayers.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/LayerPainter.h"
#include "platform/layers/ShapeLayer.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vorn {
namespace {

// ---- Animations -------------------------------------------------------------------------------------

TEST(LayerAnimation, PresentedValuesFollowTimingRepeatAndFill) {
  // Each case samples a fade from 0.2 to 0.6 that begins at 10 and lasts 2 seconds, so a progress
  // of p gives 0.2 + 0.4 * p. The model value 0.9 lies outside that range, which makes it plain
  // whether the animation or the model was used.
  struct Case {
    const char* name;
    LayerTimingFunction timing;
    double repeatCount;
    bool fillsBackwards;
    double time;
    double expected;  // the presented opacity; the model value is 0.9
  };
  // The end is exclusive: at 12 the model value is back. A repeat count of 0 plays once. With a
  // count of 2, time 12.5 is 0.5 seconds into the second round, progress 0.25, giving 0.3.
  // Repeating forever, 1001 is 991 seconds in, halfway through a round. The custom curve reaches x
  // = 0.5 at its parameter 0.5, where y = 0.375 + 0.375 + 0.125 = 0.875.
  const Case cases[] = {
      {"before the begin, no fill: model value", LayerTimingFunction::linear(), 0, false, 9.5, 0.9},
      {"before the begin, filled backwards: from", LayerTimingFunction::linear(), 0, true, 9.5, 0.2},
      {"at the begin", LayerTimingFunction::linear(), 0, false, 10, 0.2},
      {"linear halfway", LayerTimingFunction::linear(), 0, false, 11, 0.4},
      {"after the end: model value", LayerTimingFunction::linear(), 0, false, 12, 0.9},
      {"second iteration restarts", LayerTimingFunction::linear(), 2, false, 12.5, 0.3},
      {"two iterations end at 14", LayerTimingFunction::linear(), 2, false, 14, 0.9},
      {"forever keeps going", LayerTimingFunction::linear(), LayerAnimation::kRepeatForever, false, 1001, 0.4},
      {"ease in-out is symmetric", LayerTimingFunction::easeInEaseOut(), 0, false, 11, 0.4},
      {"ease out is ahead at a quarter", LayerTimingFunction::easeOut(), 0, false, 10.5, 0.2 + 0.4 * 0.3781},
      {"ease in-out is behind at a quarter", LayerTimingFunction::easeInEaseOut(), 0, false, 10.5, 0.2 + 0.4 * 0.1291},
      {"a custom curve through (0.5, 1)", LayerTimingFunction::cubicBezier(0.5, 1, 0.5, 1), 0, false, 11,
       0.2 + 0.4 * 0.875},
  };
  for (const Case& c : cases) {
    auto layer = std::make_shared<Layer>();
    layer->setOpacity(0.9);
    LayerAnimation fade;
    fade.keyPath = QStringLiteral("opacity");
    fade.from = 0.2;
    fade.to = 0.6;
    fade.duration = 2;
    fade.beginTime = 10;
    fade.repeatCount = c.repeatCount;
    fade.fillsBackwards = c.fillsBackwards;
    fade.timing = c.timing;
    layer->addAnimation(fade, QStringLiteral("vorn.fade"));
    EXPECT_NEAR(layer->presentedOpacity(c.time), c.expected, 1e-3) << c.name;
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.9) << c.name << ": the model value never changes";
  }
}

TEST(LayerAnimation, MissingEndsUseTheModelValueAndComponentKeysComposeOnTheTransform) {
  auto layer = std::make_shared<Layer>();
  layer->setPosition(QPointF(100, 40));
  layer->setTransform(QTransform::fromTranslate(5, 0));
  LayerAnimation move;
  move.keyPath = QStringLiteral("position");
  move.from = QPointF(0, 0);
  move.duration = 1;
  move.beginTime = 1;
  layer->addAnimation(move, QStringLiteral("vorn.move"));
  // No end value was set, so the animation runs to the model position (100, 40); halfway from (0,
  // 0) is (50, 20).
  EXPECT_EQ(layer->presentedPosition(1.5), QPointF(50, 20));

  LayerAnimation grow;
  grow.keyPath = QStringLiteral("transform.scale");
  grow.from = 1.0;
  grow.to = 3.0;
  grow.duration = 1;
  grow.beginTime = 1;
  layer->addAnimation(grow, QStringLiteral("vorn.grow"));
  const QTransform presented = layer->presentedTransform(1.5);
  // (1, 1) is scaled to (2, 2) and then moved by 5. In the other order the x would be (1 + 5) * 2
  // = 12.
  EXPECT_EQ(presented.map(QPointF(1, 1)), QPointF(7, 2)) << "scaled by 2, then the model translation";

  LayerAnimation replacement = move;
  replacement.from = QPointF(100, 0);
  layer->addAnimation(replacement, QStringLiteral("vorn.move"));
  EXPECT_EQ(layer->animationKeys().size(), 2u) << "a key holds one animation";
  // Halfway from (100, 0) to the model's (100, 40). The old animation under the same key no longer
  // counts; added together, the two would give another point.
  EXPECT_EQ(layer->presentedPosition(1.5), QPointF(100, 20));
}

// ---- Geometry ----------------------------------------------------------------------------------------

TEST(Layer, GeometryMapsBoundsThroughAnchorTransformAndPositionYDown) {
  auto root = std::make_shared<Layer>();
  auto parent = std::make_shared<Layer>();
  root->addSublayer(parent);
  parent->setAnchorPoint(QPointF(0, 0));
  parent->setBounds(QRectF(0, 0, 400, 300));
  // With QTransform the call written last acts first: points are scaled by 2 and then moved by
  // (100, 50).
  parent->setTransform(QTransform().translate(100, 50).scale(2, 2));
  auto child = std::make_shared<Layer>();
  child->setFrame(QRectF(10, 20, 30, 40));
  parent->addSublayer(child);

  EXPECT_EQ(child->position(), QPointF(25, 40)) << "centre anchor";
  EXPECT_EQ(child->frame(), QRectF(10, 20, 30, 40));
  const QTransform toRoot = child->transformToRoot(0);
  // The child's corner is at (10, 20) in the parent; doubled it is (20, 40), and moved it is (120,
  // 90). The opposite corner goes from (40, 60) to (180, 170) in the same way.
  EXPECT_EQ(toRoot.map(QPointF(0, 0)), QPointF(120, 90)) << "the child's top-left, y growing downwards";
  EXPECT_EQ(toRoot.map(QPointF(30, 40)), QPointF(180, 170));

  child->setTransform(QTransform().rotate(90));
  // The middle of the right edge lies 15 to the right of the anchor (15, 20). A quarter turn puts
  // it straight below the anchor, so its x becomes that of the position, 25.
  EXPECT_NEAR(child->transformToSuperlayer(0).map(QPointF(30, 20)).x(), 25, 1e-9) << "turns about the anchor";
}

TEST(Layer, TreeEditsKeepOneParentAndDestroyedParentsLetChildrenGo) {
  auto a = std::make_shared<Layer>();
  auto b = std::make_shared<Layer>();
  auto child = std::make_shared<Layer>();
  a->addSublayer(child);
  // Inserting into b takes the child out of a by itself; the caller doesn't remove it first.
  b->insertSublayer(child, 0);
  EXPECT_TRUE(a->sublayers().empty());
  EXPECT_EQ(child->superlayer(), b.get());
  // Destroys the parent, while the test's own pointer keeps the child alive. superlayer() returns
  // a plain pointer, so the parent has to clear it on the way out or the child would point at
  // freed memory.
  b.reset();
  EXPECT_EQ(child->superlayer(), nullptr);
}

TEST(Layer, TrilinearContentsDrawTheSmallestLevelStillLargerThanTheScreen) {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  auto layer = std::make_shared<Layer>();
  layer->setContents(image);
  EXPECT_EQ(layer->contentsForDrawing(QSizeF(50, 50)).size(), QSize(256, 256)) << "linear filters use the image";
  layer->setMinificationFilter(Layer::Filter::trilinear);
  struct Case {
    QSizeF onScreen;
    QSize level;
  };
  // Levels halve from 256 down to 1. The one chosen is the smallest that covers the drawn size in
  // both directions, and an equal size is enough: 64 takes 64, while 65 by 20 needs 128 because of
  // its width. Sizes below one pixel stop at the 1 by 1 level.
  for (const Case& c : {Case{{50, 50}, {64, 64}}, Case{{64, 64}, {64, 64}}, Case{{65, 20}, {128, 128}},
                        Case{{200, 200}, {256, 256}}, Case{{0.5, 0.5}, {1, 1}}}) {
    EXPECT_EQ(layer->contentsForDrawing(c.onScreen).size(), c.level) << c.onScreen.width();
  }
}

// ---- Painting ----------------------------------------------------------------------------------------

QImage paintTree(Layer& root, double time = 0) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  // White stands for "nothing drawn here" in the tests that read this image.
  image.fill(Qt::white);
  QPainter painter(&image);
  LayerPainter::paint(painter, root, time);
  return image;
}

TEST(LayerPainter, DrawsBackgroundsClipsMasksAndSkipsHiddenLayers) {
  auto root = std::make_shared<Layer>();
  // The default anchor is the centre, which would put a layer of 100 by 100 at position (0, 0)
  // from -50 to 50. Anchored at its corner, the root's coordinates are the image's pixels.
  root->setAnchorPoint(QPointF(0, 0));
  root->setBounds(QRectF(0, 0, 100, 100));

  auto clipped = std::make_shared<Layer>();
  clipped->setFrame(QRectF(0, 0, 40, 40));
  clipped->setMasksToBounds(true);
  auto overflowing = std::make_shared<Layer>();
  overflowing->setFrame(QRectF(20, 20, 60, 60));
  overflowing->setBackgroundColor(Qt::blue);
  clipped->addSublayer(overflowing);
  root->addSublayer(clipped);

  auto masked = std::make_shared<Layer>();
  masked->setFrame(QRectF(50, 50, 40, 40));
  masked->setBackgroundColor(Qt::green);
  auto maskShape = std::make_shared<ShapeLayer>();
  QPainterPath leftHalf;
  // The mask lives in the coordinates of the layer it masks: its 0 to 20 is x 50 to 70 in the
  // image, so (55, 70) shows and (80, 70) does not.
  leftHalf.addRect(0, 0, 20, 40);
  maskShape->setPath(leftHalf);
  masked->setMask(maskShape);
  root->addSublayer(masked);

  auto hidden = std::make_shared<Layer>();
  hidden->setFrame(QRectF(0, 60, 30, 30));
  hidden->setBackgroundColor(Qt::black);
  hidden->setHidden(true);
  root->addSublayer(hidden);

  const QImage image = paintTree(*root);
  EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::blue)) << "inside the clipping parent";
  EXPECT_EQ(image.pixelColor(45, 45), QColor(Qt::white)) << "the sublayer's overflow is clipped";
  EXPECT_EQ(image.pixelColor(55, 70), QColor(Qt::green)) << "under the mask";
  EXPECT_EQ(image.pixelColor(80, 70), QColor(Qt::white)) << "outside the mask";
  EXPECT_EQ(image.pixelColor(10, 75), QColor(Qt::white)) << "hidden";
  // The recorded rectangle of a sublayer is its own full area, even where the clipping parent cuts
  // it off at 40.
  EXPECT_EQ(overflowing->lastDrawnRect(), QRectF(20, 20, 60, 60));
  EXPECT_EQ(clipped->lastDrawnRect(), QRectF(0, 0, 40, 40)) << "what a clipping layer covers stops at its bounds";
  EXPECT_TRUE(hidden->lastDrawnRect().isEmpty());
}

// The tree is drawn on a thread of Qt's global pool: it is drawn at once even while long jobs hold every thread
// of that pool, and drawing from one of those threads draws there; the picture is the same each way.
TEST(LayerPainter, DrawsAtOnceWhileLongJobsHoldEveryThreadOfTheGlobalPool) {
  const std::shared_ptr<Layer> root = test::manySmallLayers();
  const QImage idle = test::paintManySmallLayers(*root);

  QThreadPool* pool = QThreadPool::globalInstance();
  QImage fromPool;
  QSemaphore poolDrawn;
  pool->start([&] {
    fromPool = test::paintManySmallLayers(*root);
    poolDrawn.release();
  });
  // Waiting on the semaphore also orders the threads: fromPool is complete before it is read here.
  ASSERT_TRUE(poolDrawn.tryAcquire(1, 10000));
  EXPECT_EQ(fromPool, idle);

  // One blocking job for each thread the pool may have, so none is left over for the drawing.
  const int jobs = pool->maxThreadCount();
  QSemaphore started, release, ended;
  for (int i = 0; i < jobs; ++i) {
    pool->start([&] {
      started.release();
      release.acquire();
      ended.release();
    });
  }
  // Jobs that are merely queued would leave threads free. The drawing starts after all of them
  // report that they are running.
  ASSERT_TRUE(started.tryAcquire(jobs, 10000));
  // Should the drawing wait for the jobs after all, they end after a while, so the test fails instead of hanging.
  QSemaphore busyDrawn;
  std::atomic<bool> jobsEndedByWatchdog = false;
  std::thread watchdog([&] {
    // Returns when the drawing finishes within 10 seconds. Otherwise it sets the flag and lets the
    // jobs go, which frees the pool for the drawing that waits on it.
    if (busyDrawn.tryAcquire(1, 10000)) return;
    jobsEndedByWatchdog = true;
    release.release(jobs);
  });
  // How long the drawing takes either way is measured by bench_platform (BM_PaintManySmallLayers).
  const QImage busy = test::paintManySmallLayers(*root);
  busyDrawn.release();
  // Joined before the flag is read, so the watchdog has made its choice by then and the jobs are
  // released once: by it or by the next line.
  watchdog.join();
  if (!jobsEndedByWatchdog) release.release(jobs);
  // The jobs use semaphores on this function's stack, so they have to be past their work before it
  // returns.
  ASSERT_TRUE(ended.tryAcquire(jobs, 10000));
  EXPECT_FALSE(jobsEndedByWatchdog) << "the drawing waited for the pool's jobs";
  EXPECT_EQ(busy, idle);
}

TEST(LayerPainter, AGreyLayerDrawsItselfAndItsSubtreeWithoutColourKeepingAlpha) {
  auto root = std::make_shared<Layer>();
  root->setAnchorPoint(QPointF(0, 0));
  root->setBounds(QRectF(0, 0, 100, 100));
  auto grey = std::make_shared<Layer>();
  grey->setFrame(QRectF(0, 0, 50, 50));
  grey->setBackgroundColor(Qt::red);
  grey->setGrayscale(true);
  auto child = std::make_shared<Layer>();
  // Covers the right half of the grey layer, so (10, 10) shows the layer's own red and (40, 10)
  // the half-transparent blue drawn over it.
  child->setFrame(QRectF(25, 0, 25, 50));
  child->setBackgroundColor(QColor(0, 0, 255, 128));
  grey->addSublayer(child);
  root->addSublayer(grey);
  auto coloured = std::make_shared<Layer>();
  coloured->setFrame(QRectF(50, 50, 50, 50));
  coloured->setBackgroundColor(Qt::red);
  root->addSublayer(coloured);

  const QImage image = paintTree(*root);
  const QColor fromRed = image.pixelColor(10, 10);
  EXPECT_EQ(fromRed.red(), fromRed.green());
  EXPECT_EQ(fromRed.green(), fromRed.blue());
  EXPECT_EQ(fromRed.red(), 53) << "red's luma";
  const QColor fromBlue = image.pixelColor(40, 10);
  EXPECT_EQ(fromBlue.red(), fromBlue.blue()) << "the subtree is grey too";
  EXPECT_EQ(image.pixelColor(75, 75), QColor(Qt::red)) << "other layers keep their colour";

  grey->setGrayscale(false);
  // Switching the flag off brings the colour back at the next paint, so the grey is not baked into
  // the layer.
  EXPECT_EQ(paintTree(*root).pixelColor(10, 10), QColor(Qt::red));
}

TEST(LayerPainter, ShapesStrokeAndGradientsTurnClockwiseFromTheEndPoint) {
  auto root = std::make_shared<Layer>();
  root->setAnchorPoint(QPointF(0, 0));
  root->setBounds(QRectF(0, 0, 100, 100));
  auto ring = std::make_shared<ShapeLayer>();
  ring->setAnchorPoint(QPointF(0, 0));
  QPainterPath square;
  square.addRect(10, 10, 30, 30);
  ring->setPath(square);
  // An invalid colour means no fill. The stroke is centred on the path: 4 wide on the edge at x =
  // 10, it covers 8 to 12.
  ring->setFillColor(QColor());
  ring->setStrokeColor(Qt::red);
  ring->setLineWidth(4);
  root->addSublayer(ring);

  auto conic = std::make_shared<GradientLayer>();
  conic->setFrame(QRectF(50, 50, 40, 40));
  conic->setColors({Qt::red, Qt::blue});
  conic->setEndPoint(QPointF(0.5, 0));  // starts pointing up
  root->addSublayer(conic);

  const QImage image = paintTree(*root);
  EXPECT_EQ(image.pixelColor(10, 25), QColor(Qt::red)) << "on the stroke";
  EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::white)) << "no fill";
  // A quarter turn clockwise from the top is the right-hand side: a quarter of the way to blue.
  const QColor right = image.pixelColor(88, 70);
  const QColor left = image.pixelColor(52, 70);
  EXPECT_GT(right.red(), left.red()) << "the colours run clockwise";
}

// ---- Host --------------------------------------------------------------------------------------------

struct HostFixture {
  // Declared before the host, which reads it through the clock, so it outlives the host. The clock
  // captures this, so a fixture must not be copied or moved.
  double now = 100;
  LayerHostWidget host;
  std::shared_ptr<Layer> square = std::make_shared<Layer>();

  // The host's refreshes are the test's alone: its display link is manual, so no real refresh comes between them.
  HostFixture() {
    host.setClock([this] { return now; });
    host.setDisplayLinkDelivery(DisplayLink::Delivery::manual);
    host.resize(200, 100);
    host.rootLayer()->setBackgroundColor(Qt::white);
    square->setFrame(QRectF(10, 10, 20, 20));
    square->setBackgroundColor(Qt::red);
    host.rootLayer()->addSublayer(square);
    // The first paint records where the square was drawn and leaves nothing waiting. Without it a
    // later change would have no old rectangle to mark.
    host.grab();
  }
};

TEST(LayerHostWidget, AChangeMarksWhereTheLayerWasAndTransactionsRepaintOnceAtTheirEnd) {
  HostFixture fx;
  EXPECT_EQ(fx.square->lastDrawnRect(), QRectF(10, 10, 20, 20));
  {
    // The block's closing brace ends the transaction. Inside it, changes gather in the pending
    // area, and that area still covers just the place drawn last, however far the square has
    // moved.
    LayerTransaction transaction;
    fx.square->setPosition(QPointF(150, 50));
    EXPECT_EQ(fx.host.pendingDirtyRect(), QRectF(10, 10, 20, 20)) << "where it was, until the transaction ends";
    fx.square->setOpacity(0.5);
  }
  EXPECT_TRUE(fx.host.pendingDirtyRect().isEmpty()) << "the end of the transaction worked out the repaint";
  // A position is the layer's centre, so the square now covers 140 to 160 by 40 to 60, and its old
  // place must be white again.
  const QImage image = fx.host.grab().toImage();
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(150, 50), QColor(Qt::white));
}

TEST(LayerHostWidget, TheDisplayLinkRunsOnlyWhileAnAnimationHasTimeLeft) {
  HostFixture fx;
  EXPECT_FALSE(fx.host.isDisplayLinkRunning());
  LayerAnimation fade;
  fade.keyPath = QStringLiteral("opacity");
  fade.from = 0.0;
  fade.to = 1.0;
  fade.duration = 0.5;
  fx.square->addAnimation(fade, QStringLiteral("vorn.fade"));
  // The animation was added without a begin time, so it gets the host's clock, 100, and ends at
  // 100.5.
  EXPECT_DOUBLE_EQ(fx.square->animation(QStringLiteral("vorn.fade"))->beginTime, 100) << "stamped with host time";
  fx.host.grab();
  EXPECT_TRUE(fx.host.isDisplayLinkRunning());
  fx.now = 100.6;
  // Painting at 100.6 finds the animation over: it is removed and the display link stops, so an
  // idle host asks for no more refreshes.
  fx.host.grab();
  EXPECT_FALSE(fx.host.isDisplayLinkRunning());
  EXPECT_FALSE(fx.square->hasAnimations()) << "finished animations are dropped";
}

// A refresh works out the area to repaint for its moment; the repaint may come later (a busy machine), after the
// animation has ended, and draws the layer where it ends. What is on screen then is the layer where it ends, all of
// it, and nothing of it where it was.
TEST(LayerHostWidget, AnAnimationThatEndsBeforeItsLastRefreshIsDrawnIsOnScreenWholeWhereItEnds) {
  // The host's own flush, called where a refresh's queued one would run.
  struct SteppedHost : LayerHostWidget {
    using LayerHostWidget::flushLayerChanges;
  };
  double now = 100;
  SteppedHost host;
  host.setClock([&now] { return now; });
  host.setDisplayLinkDelivery(DisplayLink::Delivery::manual);
  host.resize(200, 100);
  host.rootLayer()->setBackgroundColor(Qt::white);
  auto square = std::make_shared<Layer>();
  square->setFrame(QRectF(10, 10, 20, 20));
  square->setBackgroundColor(Qt::red);
  host.rootLayer()->addSublayer(square);
  host.show();
  // The test reads real screen contents later, so the window must be exposed and its first paints
  // done before the animation starts.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QTest::qWait(20);

  LayerAnimation move;
  move.keyPath = QStringLiteral("position");
  move.from = QPointF(20, 20);
  move.to = QPointF(160, 60);
  move.duration = 1;
  // The model position is set to the end value first, so the square stays there when the animation
  // is over instead of jumping back.
  square->setPosition(QPointF(160, 60));
  square->addAnimation(move, QStringLiteral("vorn.move"));
  QTest::qWait(20);
  ASSERT_TRUE(host.isDisplayLinkRunning());

  // A refresh a tenth of the way, whose repaint comes only once the animation has ended.
  now = 100.1;
  // Works out the area for time 100.1, when the square's centre is a tenth of the way, at (34,
  // 24). The flush asks for the repaint, but painting has to wait for the event loop.
  host.refreshAnimatedLayers(now);
  host.flushLayerChanges();
  // The clock jumps past the end at 101 before the event loop runs, so the paint that follows sees
  // another time than the one its area was worked out for.
  now = 102;
  for (int i = 0; i < 5; ++i) QTest::qWait(10);

  // The screen is read before grab() draws the tree again. The grab is a complete drawing and
  // serves as the reference for what the partial repaint should have left on screen.
  const QImage shown = host.screen()->grabWindow(host.winId()).toImage();
  const QImage drawn = host.grab().toImage();
  ASSERT_EQ(shown.size(), drawn.size());
  // Two opposite corners and the centre of the final square, which covers 150 to 170 by 50 to 70,
  // then the centre at the start and the centre a tenth of the way.
  for (const QPoint point : {QPoint(151, 51), QPoint(160, 60), QPoint(169, 69), QPoint(20, 20), QPoint(34, 24)}) {
    SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
    EXPECT_EQ(shown.pixelColor(point), drawn.pixelColor(point));
  }
  EXPECT_EQ(shown.pixelColor(160, 60), QColor(Qt::red)) << "where it ends";
  EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::white)) << "where it was";
}

TEST(LayerHostWidget, AFrameRateCapSkipsRefreshesThatComeTooSoon) {
  HostFixture fx;
  // At 60 frames a second the gap must be 1/60 of a second, measured from the last refresh that
  // repainted. A gap of 1/120 is too short and one of 2/120 is just enough, so rounding in times
  // near 200 must not count as too soon.
  fx.host.setMaximumAnimationFrameRate(60);
  LayerAnimation turn;
  turn.keyPath = QStringLiteral("transform.rotation.z");
  turn.from = 0.0;
  turn.to = 6.28;
  turn.duration = 2;
  // Repeats forever, so the display link keeps running through all the cases.
  turn.repeatCount = LayerAnimation::kRepeatForever;
  fx.square->addAnimation(turn, QStringLiteral("vorn.turn"));
  fx.host.grab();
  ASSERT_TRUE(fx.host.isDisplayLinkRunning());

  // Refreshes of a 120 Hz display: every other one repaints the turning layer.
  struct Case {
    double time;
    bool repaints;
  };
  const Case cases[] = {{200.0, true},
                        {200.0 + 1.0 / 120, false},
                        {200.0 + 2.0 / 120, true},
                        {200.0 + 3.0 / 120, false},
                        {200.0 + 4.0 / 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // Lets the flush queued by the previous refresh run and empty the pending area. Otherwise the
    // check after refreshAnimatedLayers() could see the area left by the case before.
    QCoreApplication::processEvents();
    ASSERT_TRUE(fx.host.pendingDirtyRect().isEmpty());
    fx.host.refreshAnimatedLayers(c.time);
    EXPECT_EQ(!fx.host.pendingDirtyRect().isEmpty(), c.repaints);
  }
}

}  // namespace
}  // namespace vorn
