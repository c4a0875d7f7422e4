/*
 * Drives CanvasCARenderView without the rest of the board: a camera is applied by hand, the view
 * is grabbed, and single pixels or layer transforms are compared with the expected mapping. The
 * view keeps its last zoom, offset and palette, and applyCamera is the step that renews them, so a
 * changed setting or state shows only after that call. File drags are sent as Qt events and
 * followed through the view's callbacks. The last test joins the view to a CanvasCameraBinding,
 * which turns state changes into camera passes on the event loop.
 */
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCameraBinding.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "editor/CanvasState.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

// An unweighted sum of the three channels, from 0 for black to 3 for white. It only serves to tell
// which of two colours is lighter.
double brightness(const QColor& colour) { return colour.redF() + colour.greenF() + colour.blueF(); }

struct ViewFixture {
  // The order of these members matters: the settings file lies in the temporary folder and the
  // view is given a pointer to the settings, so the view goes first on destruction and the folder
  // last.
  test::TempDir home;
  QSettings defaults{home.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
  CanvasCARenderView view;

  ViewFixture() {
    // Private settings keep the palette independent of what is stored on the machine that runs the
    // test.
    view.setDefaults(&defaults);
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
  }
  void setWarmLinen(bool on) { defaults.setValue(QString::fromLatin1(kWarmLinenCanvasSettingKey), on); }
  QImage picture() {
    // Applying the last camera again moves nothing, but it makes the view read the palette setting
    // before the picture is taken.
    view.applyCamera(view.lastZoom(), view.lastOffset(), QSizeF(view.size()));
    return view.grab().toImage();
  }
};

TEST(CanvasCARenderView, DrawsTheBackgroundAndDotsOfEachPalette) {
  for (CanvasAppearancePalette palette : {CanvasAppearancePalette::studio, CanvasAppearancePalette::warmLinen}) {
    ViewFixture fx;
    fx.setWarmLinen(palette == CanvasAppearancePalette::warmLinen);
    const QImage image = fx.picture();
    EXPECT_EQ(fx.view.lastPalette(), palette);
    const QColor background = canvasBackgroundColor(palette);
    EXPECT_EQ(image.pixelColor(20, 20).rgb(), background.rgb()) << "between dots";
    // The dot at (40, 40) leans toward the dot colour: lighter on studio, darker on warm linen.
    const double towardDot = brightness(image.pixelColor(40, 40)) - brightness(background);
    const double dotDirection = brightness(canvasGridDotColor(palette)) - brightness(background);
    // The product is positive only when both differences have the same sign, so one check serves a
    // lighter dot and a darker one: 0.2 × 0.3 and -0.2 × -0.3 both pass. The next check rules out
    // a dot too faint to see.
    EXPECT_GT(towardDot * dotDirection, 0.0) << static_cast<int>(palette);
    EXPECT_GT(std::abs(towardDot), 0.05) << static_cast<int>(palette);
  }
}

TEST(CanvasCARenderView, TheDefaultIsReadAtTheNextCameraStepNotBefore) {
  ViewFixture fx;
  fx.picture();
  fx.setWarmLinen(true);
  EXPECT_EQ(fx.view.lastPalette(), CanvasAppearancePalette::studio);
  // Grabbing repaints the view, so this shows that a repaint alone does not take up the new
  // setting.
  EXPECT_EQ(fx.view.grab().toImage().pixelColor(20, 20).rgb(),
            canvasBackgroundColor(CanvasAppearancePalette::studio).rgb());
  fx.view.applyCamera(1, QPointF(0, 0), QSizeF(400, 300));
  EXPECT_EQ(fx.view.grab().toImage().pixelColor(20, 20).rgb(),
            canvasBackgroundColor(CanvasAppearancePalette::warmLinen).rgb());
}

TEST(CanvasCARenderView, WorldContentLandsWhereTheCameraPutsIt) {
  ViewFixture fx;
  auto card = std::make_shared<Layer>();
  // With the anchor at the corner, the position names the card's top-left point, so the numbers
  // below need no half sizes.
  card->setAnchorPoint(QPointF(0, 0));
  card->setBounds(QRectF(0, 0, 10, 10));
  card->setPosition(QPointF(10, 10));
  card->setBackgroundColor(Qt::red);
  fx.view.cardsLayer()->addSublayer(card);
  // A view point is the world point times the zoom plus the offset: 10 × 2 + 100 = 120 and 10 × 2
  // + 50 = 70. The 10 units of width become 20 pixels, so the card ends at (140, 90).
  fx.view.applyCamera(2, QPointF(100, 50), QSizeF(400, 300));

  EXPECT_EQ(fx.view.viewPoint(QPointF(10, 10)), QPointF(120, 70));
  EXPECT_EQ(card->transformToRoot(0).map(QPointF(0, 0)), QPointF(120, 70));
  const QImage image = fx.view.grab().toImage();
  // The samples lie one pixel inside or outside the edges, which keeps them clear of a blended
  // border.
  EXPECT_EQ(image.pixelColor(121, 71), QColor(Qt::red)) << "the card's top-left";
  EXPECT_EQ(image.pixelColor(139, 89), QColor(Qt::red)) << "twice its world size";
  EXPECT_NE(image.pixelColor(141, 91), QColor(Qt::red));

  CanvasState state;
  // The way back needs no view, just the camera in the state: (120 - 100) / 2 = 10 and (70 - 50) /
  // 2 = 10.
  state.setViewportZoom(2);
  state.setViewportOffset(QPointF(100, 50));
  EXPECT_EQ(CanvasCARenderView::worldPoint(QPointF(120, 70), state), QPointF(10, 10)) << "and back";
}

TEST(CanvasCARenderView, ANonFiniteCameraKeepsTheLastOne) {
  ViewFixture fx;
  fx.view.applyCamera(2, QPointF(100, 50), QSizeF(400, 300));
  const QTransform good = fx.view.contentLayer()->transform();
  for (auto [zoom, offset] :
       {std::pair{double(NAN), QPointF(0, 0)}, std::pair{1.0, QPointF(INFINITY, 0)}, std::pair{1.0, QPointF(0, NAN)}}) {
    // A step is refused as a whole. In the second and third rows the zoom of 1 is valid, yet the
    // last zoom stays 2 because the offset is not finite.
    fx.view.applyCamera(zoom, offset, QSizeF(400, 300));
    EXPECT_EQ(fx.view.contentLayer()->transform(), good);
    EXPECT_EQ(fx.view.lastZoom(), 2);
    EXPECT_EQ(fx.view.lastOffset(), QPointF(100, 50));
  }
  EXPECT_FALSE(fx.view.grab().isNull());
}

TEST(CanvasCARenderView, LayoutFollowsTheBoundsAndReportsEachDistinctFrameOnce) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The margins leave 420 - 12 - 8 = 400 by 335 - 30 - 5 = 300 for the view, with its corner at
  // (12, 30).
  layout->setContentsMargins(12, 30, 8, 5);
  auto* view = new CanvasCARenderView;
  QList<QRect> frames;
  int layouts = 0;
  view->onFrameInWindowChange = [&](const QRect& frame) { frames.push_back(frame); };
  view->onLayout = [&] { ++layouts; };
  layout->addWidget(view);
  window.resize(420, 335);
  window.show();
  QCoreApplication::processEvents();
  // A camera that is not the identity, so the check at the end can tell a kept camera from a reset
  // one.
  view->applyCamera(2, QPointF(100, 50), QSizeF(view->size()));

  ASSERT_FALSE(frames.isEmpty());
  EXPECT_EQ(frames.back(), QRect(12, 30, 400, 300)) << "top-left window coordinates";
  const qsizetype reported = frames.size();
  view->resize(view->size());
  EXPECT_EQ(frames.size(), reported) << "an unchanged rectangle is not reported again";

  const int layoutsBefore = layouts;
  // Only the width grows, by 100, so the view goes from 400 to 500 wide and its corner stays.
  window.resize(520, 335);
  QCoreApplication::processEvents();
  EXPECT_GT(layouts, layoutsBefore);
  EXPECT_EQ(frames.back(), QRect(12, 30, 500, 300));
  // The layers take the view's size in their own units; the zoom of 2 sits in the transform and
  // must not change the bounds.
  EXPECT_EQ(view->contentLayer()->bounds(), QRectF(0, 0, 500, 300));
  EXPECT_EQ(view->cardsLayer()->bounds(), QRectF(0, 0, 500, 300));
  EXPECT_EQ(view->selectionChromeLayer()->bounds(), QRectF(0, 0, 500, 300));
  EXPECT_EQ(view->contentLayer()->transform().map(QPointF(0, 0)), QPointF(100, 50)) << "the last camera stays";
}

// ---- External file drag ---------------------------------------------------------------------------------

struct DragFixture : ViewFixture {
  // One call of the drag callback, stored by value so the test can read it after the event has
  // gone.
  struct Report {
    bool active;
    bool acceptable;
    QPointF point;
    CanvasExternalFileDrop::Preview preview;
  };
  QList<Report> reports;
  QList<QList<QUrl>> drops;
  // The probe reads this flag at each question, so a test can cover the point between the enter
  // and the drop of one drag.
  bool covered = false;

  DragFixture() {
    view.onExternalFileDragChanged = [this](bool active, bool acceptable, const QPointF& point,
                                            const CanvasExternalFileDrop::Preview& preview) {
      reports.push_back({active, acceptable, point, preview});
    };
    view.onExternalFileDrop = [this](const QList<QUrl>& urls, const QPointF&) { drops.push_back(urls); };
    view.setCoverageProbe([this](const QWidget*, const QPointF&) { return covered; });
  }
};

// The caller owns the result, since drag events only borrow the pointer. The test creates none of
// these files, so they can be judged by their names alone.
QMimeData* filesData(const QStringList& names) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& name : names) urls.push_back(QUrl::fromLocalFile(QStringLiteral("/tmp/in/") + name));
  data->setUrls(urls);
  return data;
}

TEST(CanvasCARenderView, FileDragsAreAcceptedWholeOrNotAtAllAndCoveredPointsRefuse) {
  // The first two flags say when the point is covered; the last three say what must come out. A
  // row refused on entry stops there and never uses its flag for the drop.
  struct Case {
    const char* name;
    QStringList files;
    bool coveredAtEnter;
    bool coveredAtDrop;
    bool reportedActive;
    bool reportedAcceptable;
    bool dropped;
  };
  const Case cases[] = {
      {"all recognised", {"a.mov", "b.png"}, false, false, true, true, true},
      {"one without a kind", {"a.mov", "notes"}, false, false, true, false, false},
      {"covered when it enters", {"a.mov"}, true, true, false, true, false},
      {"covered when it drops", {"a.mov"}, false, true, true, true, false},
  };
  for (const Case& c : cases) {
    DragFixture fx;
    fx.covered = c.coveredAtEnter;
    std::unique_ptr<QMimeData> data(filesData(c.files));
    QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&fx.view, &enter);
    ASSERT_EQ(fx.reports.size(), 1) << c.name;
    EXPECT_EQ(fx.reports[0].active, c.reportedActive) << c.name;
    EXPECT_EQ(fx.reports[0].acceptable, c.reportedAcceptable) << c.name;
    if (c.reportedActive) {
      EXPECT_EQ(fx.reports[0].point, QPointF(30, 40)) << c.name;
      // Each row starts with a.mov, so the preview is a video even next to an image or a name
      // without a kind.
      EXPECT_EQ(fx.reports[0].preview.kind, CardKind::video) << c.name;
      // A drag that cannot be accepted is still reported as active, so the refusal can be shown,
      // while the ignored action tells the platform that no drop will be taken.
      EXPECT_EQ(enter.dropAction(), c.reportedAcceptable ? Qt::CopyAction : Qt::IgnoreAction) << c.name;
    } else {
      EXPECT_EQ(fx.reports[0].preview, CanvasExternalFileDrop::defaultPreview()) << c.name;
      EXPECT_FALSE(enter.isAccepted()) << c.name << ": a refused drag never reaches a drop";
      continue;
    }

    fx.covered = c.coveredAtDrop;
    // The drop is sent even in the row whose enter was ignored; the view must not hand over its
    // files in that case either.
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&fx.view, &drop);
    EXPECT_EQ(fx.drops.size(), c.dropped ? 1 : 0) << c.name;
    ASSERT_EQ(fx.reports.size(), 2) << c.name;
    EXPECT_FALSE(fx.reports[1].active) << c.name << ": the drag ends either way";
    EXPECT_TRUE(fx.reports[1].acceptable) << c.name;
  }
}

// Without a probe of its own the view asks the window's interaction coordinator: a popup's surface or a
// modal's backdrop over the canvas covers it, the base does not, and a window without one is never covered.
TEST(CanvasCARenderView, CoveredPointsComeFromTheWindowsInteractionCoordinator) {
  using namespace VornFoundation;
  QWidget window;
  window.resize(600, 400);
  auto* view = new CanvasCARenderView(&window);
  // The view starts at (50, 20) in the window, and the coordinator works in window coordinates, so
  // a view point has to be shifted by that much before it is compared.
  view->setGeometry(50, 20, 500, 300);
  EXPECT_FALSE(view->isInteractionCovered(QPointF(10, 10))) << "no coordinator";

  WindowInteractionCoordinator coordinator;
  WindowInteractionRegistry::registerCoordinator(&coordinator, &window);
  EXPECT_FALSE(view->isInteractionCovered(QPointF(10, 10))) << "nothing registered over the canvas";
  // A popup surface at window (100, 60)-(200, 160): view point (60, 50) is window (110, 70).
  const QUuid popup = QUuid::createUuid();
  coordinator.setSurface(QRectF(100, 60, 100, 100), QUuid::createUuid(), popup, InteractionLevel::popup, &window);
  EXPECT_TRUE(view->isInteractionCovered(QPointF(60, 50)));
  // This is window (350, 220), outside the popup but inside the backdrop that is added next.
  EXPECT_FALSE(view->isInteractionCovered(QPointF(300, 200)));
  // A modal's backdrop over the whole window covers everything outside its own surface too.
  WindowInteractionCoordinator::Blocker blocker;
  blocker.frame = QRectF(0, 0, 600, 400);
  coordinator.setBlocker(blocker, QUuid::createUuid(), InteractionLevel::modal, &window);
  EXPECT_TRUE(view->isInteractionCovered(QPointF(300, 200)));
  // The popup and the backdrop are still in the coordinator; the point is free again because the
  // window no longer leads to them.
  WindowInteractionRegistry::unregisterCoordinator(&coordinator, &window);
  EXPECT_FALSE(view->isInteractionCovered(QPointF(60, 50)));
}

// ---- Camera binding ------------------------------------------------------------------------------------

TEST(CanvasCameraBinding, ChangesInOneTurnApplyOnceWithTheLastCamera) {
  ViewFixture fx;
  CanvasState state;
  fx.view.setInteractionState(&state);
  int passes = 0;
  // The callback reads the camera when it runs, not when the state changed. That is why three
  // offsets set in one turn give one pass with the last of them, (30, 5).
  CanvasCameraBinding binding(state, [&] {
    ++passes;
    fx.view.applyCamera(state.viewportZoom(), state.viewportOffset(), QSizeF(fx.view.size()));
  });
  state.setViewportOffset(QPointF(10, 0));
  state.setViewportOffset(QPointF(20, 0));
  state.setViewportOffset(QPointF(30, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(fx.view.contentLayer()->transform().map(QPointF(0, 0)), QPointF(30, 5));

  state.setZooming(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(passes, 2) << "the gesture flag alone runs a pass";
  // Two flags change within one turn and again share a pass, so the count goes from 2 to 3.
  state.setZooming(false);
  state.setPanning(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(passes, 3);

  binding.stop();
  state.setViewportZoom(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(passes, 3) << "a stopped binding moves nothing";
  // The view holds a plain pointer to the state, and the state, declared after the fixture, is
  // destroyed before the view. Tearing down makes the view let go of it first.
  fx.view.tearDownInteraction();
  EXPECT_EQ(fx.view.interactionState(), nullptr);
}

}  // namespace
}  // namespace vorn
