// What a person sees of the editor's surfaces coming and going, on the editor the application builds: each surface
// is drawn part of the way (moved, scaled, faded) at the middle of its motion, in place at its end, and on its way
// out it is still drawn but takes no clicks, then it is gone. With animations turned off on the desktop every change
// is at once. The animation clock is the test's.

#include "CanvasTestCards.h"
#include "app/AppState.h"
#include "app/ApplicationEditorScreen.h"
#include "canvas/board/CanvasZoomControls.h"
#include "canvas/preview/FloatingPreviewFullscreenOverlay.h"
#include "canvas/preview/FloatingPreviewPane.h"
#include "cloud/CloudDetachNotice.h"
#include "design/DesktopAnimationsOff.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "editor/CanvasSearchOverlay.h"
#include "editor/CanvasState.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/InputSelectionMode.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/CanvasModeOverlays.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/canvas/MovablePreviewPane.h"
#include "media/views/CanvasRecorderPlaceholderOverlay.h"
#include "model/Project.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/SaveScheduler.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn {
namespace {

using VornFoundation::presenceEffect;
using VornFoundation::PresenceEffect;

// How a surface is drawn right now: its opacity, how far it is moved from its place and its scale.
struct Drawn {
  double opacity = 1;
  QPointF offset;
  double scale = 1;
};

Drawn drawn(const QWidget* widget) {
  const PresenceEffect* effect = presenceEffect(widget);
  if (!effect) return {};
  const QRectF bounds(widget->rect());
  const QPointF anchor(bounds.width() * effect->transition().anchor.x(),
                       bounds.height() * effect->transition().anchor.y());
  const QTransform transform = effect->transform(bounds);
  return {effect->opacity(), transform.map(anchor) - anchor, transform.m11()};
}

class ApplicationMotionTest : public ::testing::Test {
 public:
  ApplicationMotionTest() {
    AppLaunchConfiguration configuration;
    configuration.mode = AppLaunchMode::verification;
    app = std::make_unique<AppState>(configuration, 0);
    defaults = std::make_shared<QSettings>(home.path("defaults.ini"), QSettings::IniFormat);
    UserDTO user;
    user.canSubmitFeedback = true;
    app->setCurrentUser(user);
  }
  ~ApplicationMotionTest() override {
    view.reset();
    // The closing editor's last save ends before its folder goes.
    EXPECT_TRUE(QtSaveScheduler::finishBackgroundWork(std::chrono::seconds(30)));
    app.reset();
  }

  // The editor screen over a bundle on disk as the project list opens one, in a window of its own.
  void open() {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Motion");
    project.shortID = QStringLiteral("M-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    project.modifiedAt = project.createdAt;
    const QString bundle = home.path("Motion.vornproj");
    ProjectDocumentIO::writeNewBundle(project, bundle);
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.url = QUrl::fromLocalFile(bundle);
    view.reset(qobject_cast<EditorView*>(makeApplicationEditor(app.get(), nullptr, stub, defaults)));
    view->resize(1280, 820);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->state() && !view->state()->isLoadingProject(); }, test::kHangMilliseconds));
    clock.advanceBy(2000);
    ASSERT_NE(area(), nullptr);
  }
  EditorState& editor() const { return *view->state(); }
  EditorCanvasArea* area() const { return qobject_cast<EditorCanvasArea*>(view->canvasSection()); }
  // A media card on the canvas, away from the rail.
  QUuid addImageCard() {
    CanvasCard card = canvastest::makeCard(200, 100, 240, 160, CardKind::image);
    editor().canvasState().appendCard(card);
    return card.id;
  }
  // Lets the events and the editor's zero-length steps (a panel's yield) run without moving the clock.
  void settleEvents() {
    for (int i = 0; i < 3; ++i) clock.advanceBy(0);
  }
  // A picture of the window at this moment, when the run keeps them (VORN_MOTION_SHOTS names the folder).
  void keepPicture(const QString& name) {
    const QString folder = qEnvironmentVariable("VORN_MOTION_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    view->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
  }

  VornFoundation::ManualAnimationClock clock;
  test::TempDir home;
  std::unique_ptr<AppState> app;
  std::shared_ptr<QSettings> defaults;
  std::unique_ptr<EditorView> view;
};

// One surface of the editor: how a person makes it come and go, where it is, and the motion its Part gives.
struct Surface {
  const char* name;
  std::function<void(ApplicationMotionTest&)> open;
  std::function<void(ApplicationMotionTest&)> close;
  std::function<QWidget*(ApplicationMotionTest&)> find;
  int milliseconds;   // at full effects
  QPointF direction;  // where it comes from: (0, 1) below, (0, -1) above, (1, 0) the trailing edge; none: in place
  double scale;       // the scale it grows from (1: none)
  bool deleted;       // gone for good at the end of its exit (else hidden, until it is let go of)
};

TEST_F(ApplicationMotionTest, EverySurfaceIsDrawnPartOfTheWayMidwayInPlaceAtItsEndAndGoneAfterItsExit) {
  ASSERT_NO_FATAL_FAILURE(open());
  QUuid card;
  const Surface surfaces[] = {
      {"toast",
       [](ApplicationMotionTest& t) {
         t.editor().showTransientMessage(QStringLiteral("Saved"), EditorState::TransientMessage::Kind::success,
                                         std::chrono::seconds(60));
       },
       [](ApplicationMotionTest& t) { t.editor().dismissTransientMessage(); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.view->toastBanner(); }, 220, QPointF(0, 1), 1, true},
      {"read-only banner",
       [](ApplicationMotionTest& t) {
         t.editor().setEditingMode(EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
       },
       [](ApplicationMotionTest& t) { t.editor().setEditingMode(EditingMode::editable()); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.view->readOnlyBanner(); }, 220, QPointF(0, -1), 1, true},
      {"cloud notice banner",
       [](ApplicationMotionTest& t) {
         t.editor().cloudLink().setCloudDetachNotice(
             CloudDetachNotice{QStringLiteral("Cloud copy removed"), QStringLiteral("This project is local now.")});
       },
       [](ApplicationMotionTest& t) { t.editor().cloudLink().setCloudDetachNotice(std::nullopt); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.view->cloudDetachBanner(); }, 220, QPointF(0, -1), 1, true},
      {"feedback dialog", [](ApplicationMotionTest& t) { t.view->openFeedback(); },
       [](ApplicationMotionTest& t) { t.view->setFeedbackPresented(false); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.view->dialogWidget(); }, 220, QPointF(), 0.96, true},
      {"export dialog", [](ApplicationMotionTest& t) { t.view->setExportPresented(true); },
       [](ApplicationMotionTest& t) { t.view->setExportPresented(false); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.view->dialogWidget(); }, 220, QPointF(), 0.96, true},
      {"input selection border",
       [](ApplicationMotionTest& t) { t.editor().canvasState().setInputSelection(InputSelectionMode{}); },
       [](ApplicationMotionTest& t) { t.editor().canvasState().setInputSelection(std::nullopt); },
       [](ApplicationMotionTest& t) -> QWidget* {
         return t.area()->findChild<QWidget*>(QStringLiteral("editor.canvas.inputSelection.border"));
       },
       220, QPointF(), 1, true},
      {"input selection chips",
       [](ApplicationMotionTest& t) { t.editor().canvasState().setInputSelection(InputSelectionMode{}); },
       [](ApplicationMotionTest& t) { t.editor().canvasState().setInputSelection(std::nullopt); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.area()->inputSelectionRow(); }, 220, QPointF(0, 1), 1, true},
      {"canvas search", [](ApplicationMotionTest& t) { t.editor().openCanvasSearch(); },
       [](ApplicationMotionTest& t) { t.editor().closeCanvasSearch(); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.area()->searchOverlay(); }, 220, QPointF(), 0.97, true},
      {"composition preview pane",
       [&card](ApplicationMotionTest& t) {
         card = t.addImageCard();
         t.editor().canvasState().setPreviewingCardID(card);
       },
       [](ApplicationMotionTest& t) { t.editor().interfaceFlags().setShowCanvasCompositionPreview(false); },
       // The pane's content moves inside the host, which keeps its mask.
       [](ApplicationMotionTest& t) -> QWidget* { return t.area()->previewPane()->innerPane(); }, 220, QPointF(1, 0), 1,
       true},
      {"full-screen preview", [&card](ApplicationMotionTest& t) { t.editor().setFullscreenPreviewCardID(card); },
       [](ApplicationMotionTest& t) { t.editor().setFullscreenPreviewCardID(std::nullopt); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.area()->fullscreenOverlay(); }, 220, QPointF(), 1, true},
      {"library panel", [](ApplicationMotionTest& t) { t.editor().interfaceFlags().setLibraryPanelOpen(true); },
       [](ApplicationMotionTest& t) { t.editor().interfaceFlags().setLibraryPanelOpen(false); },
       [](ApplicationMotionTest& t) -> QWidget* { return t.area()->rightSidePanel(); }, 220, QPointF(1, 0), 1, false},
  };
  for (const Surface& surface : surfaces) {
    SCOPED_TRACE(surface.name);
    surface.open(*this);
    settleEvents();
    QPointer<QWidget> shown = surface.find(*this);
    ASSERT_TRUE(shown);
    clock.advanceBy(surface.milliseconds / 2);
    keepPicture(QStringLiteral("%1 entering").arg(QString::fromLatin1(surface.name)));
    const Drawn midway = drawn(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_GT(midway.opacity, 0.0);
    EXPECT_LT(midway.opacity, 1.0) << "it fades in";
    if (surface.direction.isNull()) {
      EXPECT_EQ(midway.offset, QPointF());
    } else {
      EXPECT_GT(QPointF::dotProduct(midway.offset, surface.direction), 0.0) << "it is on its way from its edge";
    }
    if (surface.scale < 1) {
      EXPECT_GT(midway.scale, surface.scale);
      EXPECT_LT(midway.scale, 1.0) << "it grows";
    } else {
      EXPECT_EQ(midway.scale, 1.0);
    }
    clock.advanceBy(surface.milliseconds);
    keepPicture(QStringLiteral("%1 in place").arg(QString::fromLatin1(surface.name)));
    EXPECT_EQ(shown->graphicsEffect(), nullptr) << "in place it is drawn as it is";
    EXPECT_TRUE(shown->isVisible());

    surface.close(*this);
    settleEvents();
    clock.advanceBy(surface.milliseconds / 2);
    keepPicture(QStringLiteral("%1 leaving").arg(QString::fromLatin1(surface.name)));
    ASSERT_TRUE(shown) << "kept while it leaves";
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes no clicks on its way out";
    const Drawn leaving = drawn(shown);
    EXPECT_GT(leaving.opacity, 0.0);
    EXPECT_LT(leaving.opacity, 1.0) << "it fades out";
    if (!surface.direction.isNull()) {
      EXPECT_GT(QPointF::dotProduct(leaving.offset, surface.direction), 0.0) << "it goes back to its edge";
    }
    clock.advanceBy(surface.milliseconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (surface.deleted) {
      EXPECT_TRUE(shown.isNull()) << "gone once it has left";
    } else {
      // Hidden, and let go of once its fixed pause on the editor's own timer has passed, however slow the run.
      EXPECT_TRUE(shown.isNull() || shown->isHidden()) << "gone once it has left";
    }
  }
}

TEST_F(ApplicationMotionTest, TheSectionsCrossFadeAndTheToolbarDimsThroughTheMotion) {
  ASSERT_NO_FATAL_FAILURE(open());
  QWidget* canvas = view->canvasSectionHolder();
  QWidget* assembly = view->assemblyWorkspaceHolder();
  view->selectSection(EditorSection::editor);
  clock.advanceBy(75);
  keepPicture(QStringLiteral("section switch"));
  for (QWidget* holder : {canvas, assembly}) {
    SCOPED_TRACE(holder->objectName().toStdString());
    EXPECT_GT(drawn(holder).opacity, 0.0);
    EXPECT_LT(drawn(holder).opacity, 1.0) << "both show, one fading into the other";
  }
  clock.advanceBy(200);
  keepPicture(QStringLiteral("section switched"));
  EXPECT_EQ(drawn(canvas).opacity, 0.0);
  EXPECT_EQ(assembly->graphicsEffect(), nullptr);
  EXPECT_TRUE(canvas->isVisible()) << "the section out of sight is kept";

  view->selectSection(EditorSection::canvas);
  clock.advanceBy(200);
  editor().canvasState().setInputSelection(InputSelectionMode{});
  clock.advanceBy(110);
  const double dimming = drawn(view->toolbarHolder()).opacity;
  EXPECT_GT(dimming, 0.5);
  EXPECT_LT(dimming, 1.0) << "the toolbar eases to half";
  clock.advanceBy(200);
  EXPECT_EQ(drawn(view->toolbarHolder()).opacity, 0.5);
}

// The zoom bar in the corner keeps clear of the side panel by gliding with it, both ways, rather than jumping.
TEST_F(ApplicationMotionTest, TheZoomBarGlidesAlongWithTheSidePanel) {
  ASSERT_NO_FATAL_FAILURE(open());
  QWidget* bar = area()->zoomBar();
  const int clear = bar->geometry().right();
  editor().interfaceFlags().setLibraryPanelOpen(true);
  settleEvents();
  clock.advanceBy(110);
  const int midway = bar->geometry().right();
  EXPECT_LT(midway, clear);
  EXPECT_GT(midway, clear - 368) << "on its way, not at the panel's edge yet";
  clock.advanceBy(220);
  const int beside = bar->geometry().right();
  EXPECT_EQ(beside, clear - 368);

  editor().interfaceFlags().setLibraryPanelOpen(false);
  settleEvents();
  clock.advanceBy(110);
  EXPECT_GT(bar->geometry().right(), beside);
  EXPECT_LT(bar->geometry().right(), clear) << "on its way back";
  clock.advanceBy(220);
  EXPECT_EQ(bar->geometry().right(), clear);
}

TEST_F(ApplicationMotionTest, TheRecordersMarkerComesInAndTheLayerWaitsForItToLeave) {
  ASSERT_NO_FATAL_FAILURE(open());
  CanvasVoiceRecordingSession& session = editor().canvasRecordingSession();
  ASSERT_TRUE(session.open({0, 0}));
  settleEvents();
  QPointer<CanvasModeLayer> layer = area()->recordingLayer();
  ASSERT_TRUE(layer);
  auto* marker = layer->findChild<CanvasRecorderPlaceholderOverlay*>();
  ASSERT_NE(marker, nullptr);
  clock.advanceBy(110);
  keepPicture(QStringLiteral("recorder marker entering"));
  EXPECT_GT(marker->presence(), 0.0);
  EXPECT_LT(marker->presence(), 1.0) << "it fades and grows in";
  clock.advanceBy(220);
  EXPECT_EQ(marker->presence(), 1.0);

  session.cancel();
  settleEvents();
  clock.advanceBy(110);
  ASSERT_TRUE(layer) << "the layer stays while its marker leaves";
  EXPECT_GT(marker->presence(), 0.0);
  EXPECT_LT(marker->presence(), 1.0);
  clock.advanceBy(220);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(layer.isNull());
}

TEST_F(ApplicationMotionTest, WithAnimationsOffOnTheDesktopTheSurfacesComeAndGoAtOnce) {
  VornFoundation::DesktopAnimationsOff desktop;
  ASSERT_NO_FATAL_FAILURE(open());
  editor().showTransientMessage(QStringLiteral("Saved"), EditorState::TransientMessage::Kind::success,
                                std::chrono::seconds(60));
  view->openFeedback();
  editor().openCanvasSearch();
  const QList<QPointer<QWidget>> shown{view->toastBanner(), view->dialogWidget(), area()->searchOverlay()};
  for (const QPointer<QWidget>& surface : shown) {
    ASSERT_TRUE(surface);
    SCOPED_TRACE(surface->objectName().toStdString());
    EXPECT_TRUE(surface->isVisible());
    EXPECT_EQ(surface->graphicsEffect(), nullptr) << "in place at once";
  }
  editor().dismissTransientMessage();
  view->setFeedbackPresented(false);
  editor().closeCanvasSearch();
  // What goes for good is drawn at nothing at once and deleted at the event loop's next turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<QWidget>& surface : shown) EXPECT_TRUE(!surface || surface->isHidden()) << "gone at once";
}

}  // namespace
}  // namespace vorn
