// The pictures a person sees while the application's surfaces move, taken from the window as it is on screen (the X
// server's copy, on a virtual display) midway through each motion: what comes and what goes are
// drawn whole, faded or moved, at every frame, and nothing is left behind; a height that changes eases with the
// fade. With animations turned off on the desktop every change is at once. The animation clock is the test's.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/EntryFlowCoordinator.h"
#include "app/shell/RootView.h"
#include "app/shell/RouteLayer.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/views/SignInView.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/layers/CardSnapshotCache.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/ManualAnimationClock.h"
#include "design/editor/ProjectCard.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/overlay/OverlayHost.h"
#include "design/surfaces/Modals.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "generation/views/GenerationRecipeSections.h"
#include "inspector/pane/InspectorPaneView.h"
#include "generation/views/GenerationStatusSections.h"
#include "PinnedMachine.h"
#include "media/HardwareProfile.h"
#include "model/GenerationRequest.h"
#include "platform/DisplayLink.h"
#include "platform/WorkPools.h"
#include "platform/layers/LayerHostWidget.h"
#include "projects/ProjectItemEntryEffect.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AccessibilityBus.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn {
namespace {

using VornFoundation::presenceEffect;

// Waiting for something the application does by itself (a launch, a file it reads): "never" is far longer.
constexpr int kSettlesWithin = 20'000;

// The share of the pixels inside `area` that differ by more than `tolerance` in a channel.
double differingShare(const QImage& one, const QImage& other, const QRect& area, int tolerance = 6) {
  if (one.size() != other.size()) return 1.0;
  const QImage a = one.convertToFormat(QImage::Format_RGB32);
  const QImage b = other.convertToFormat(QImage::Format_RGB32);
  const QRect inside = area & a.rect();
  if (inside.isEmpty()) return 0.0;
  qint64 differing = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb p = rowA[x];
      const QRgb q = rowB[x];
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance) {
        ++differing;
      }
    }
  }
  return double(differing) / (double(inside.width()) * inside.height());
}

// How far apart two pictures are inside `area`: the mean over its pixels of the largest channel difference.
double meanDifference(const QImage& one, const QImage& other, const QRect& area) {
  const QImage a = one.convertToFormat(QImage::Format_RGB32);
  const QImage b = other.convertToFormat(QImage::Format_RGB32);
  const QRect inside = area & a.rect() & b.rect();
  if (inside.isEmpty()) return 0.0;
  double total = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      total += std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                         std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
    }
  }
  return total / (double(inside.width()) * inside.height());
}

// How far `midway` lies outside the blend of `before` and `after` inside `area`: the mean over its pixels of the
// largest amount by which a channel falls outside the two pictures' values there. Where an opaque surface only fades
// from one look to the other, every pixel lies between the two, and this is nothing. `slack` levels outside are let
// pass in every channel: a fade drawn in steps of eight bits rounds its blend by a level or two.
double beyondTheBlend(const QImage& before, const QImage& midway, const QImage& after, const QRect& area,
                      int slack = 0) {
  const QImage a = before.convertToFormat(QImage::Format_RGB32);
  const QImage m = midway.convertToFormat(QImage::Format_RGB32);
  const QImage b = after.convertToFormat(QImage::Format_RGB32);
  const QRect inside = area & a.rect() & m.rect() & b.rect();
  if (inside.isEmpty()) return 0.0;
  double total = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowM = reinterpret_cast<const QRgb*>(m.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      int largest = 0;
      for (int (*channel)(QRgb) : std::initializer_list<int (*)(QRgb)>{qRed, qGreen, qBlue}) {
        const int low = std::min(channel(rowA[x]), channel(rowB[x]));
        const int high = std::max(channel(rowA[x]), channel(rowB[x]));
        const int value = channel(rowM[x]);
        largest = std::max({largest, low - slack - value, value - high - slack});
      }
      total += largest;
    }
  }
  return total / (double(inside.width()) * inside.height());
}

// The smallest rectangle holding every pixel that differs between the two pictures.
QRect changedArea(const QImage& one, const QImage& other, int tolerance = 6) {
  const QImage a = one.convertToFormat(QImage::Format_RGB32);
  const QImage b = other.convertToFormat(QImage::Format_RGB32);
  QRect area;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QRgb p = rowA[x];
      const QRgb q = rowB[x];
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance) {
        area |= QRect(x, y, 1, 1);
      }
    }
  }
  return area;
}

// Whether a presence step is drawing `widget` part of the way: faded, moved or scaled.
bool drawnPartOfTheWay(const QWidget* widget) {
  const VornFoundation::PresenceEffect* effect = presenceEffect(widget);
  if (!effect) return false;
  const QTransform moved = effect->transform(QRectF(widget->rect()));
  return (effect->opacity() > 0.0 && effect->opacity() < 1.0) || !moved.isIdentity();
}

// The longest motion running on any of the widgets, in milliseconds (a presence step, or a height easing).
int runningMilliseconds(const QList<QWidget*>& widgets) {
  int longest = 0;
  for (QWidget* widget : widgets) {
    if (!widget) continue;
    for (const auto* step : widget->findChildren<QVariantAnimation*>()) {
      if (step->state() == QAbstractAnimation::Running) longest = std::max(longest, step->duration());
    }
  }
  return longest;
}

class ApplicationMotionPicture;

// One motion a person sets off, from where the application is brought first.
struct Motion {
  const char* name;
  // Brings the launched application to where the motion starts; false when it could not.
  std::function<bool(ApplicationMotionPicture&)> prepare;
  // What the person does.
  std::function<void(ApplicationMotionPicture&)> act;
  // What is drawn part of the way midway (coming or going), found once the motion has started.
  std::function<QList<QWidget*>(ApplicationMotionPicture&)> moving;
  // A view whose height eases with the fade, found before the person acts; none for most.
  std::function<QWidget*(ApplicationMotionPicture&)> resizing = {};
  // A surface that stays where it is while only what it shows changes; none for most.
  std::function<QWidget*(ApplicationMotionPicture&)> staying = {};
  // Views whose content the application fetches and draws by itself, whenever it arrives (a rendered frame); none
  // for most.
  std::function<QList<QWidget*>(ApplicationMotionPicture&)> fetching = {};
  // How far into the motion midway is looked at: a quarter of the time, where the ease-out curve is more than half
  // of the way there; earlier for a surface that slides out of the window, most of which is out of sight by then.
  double midwayShare = 0.25;
  // Views that leave with the motion, found before the person acts: midway, their place is no further on its way
  // than the rest of the change; none for most.
  std::function<QList<QWidget*>(ApplicationMotionPicture&)> leavingWithIt = {};
  // Where the resizing view is drawn midway, in the window's coordinates (a card inside the room its shadow takes):
  // nothing of its old look shows outside it; none for most.
  std::function<QRect(ApplicationMotionPicture&)> drawnWithin = {};
  // Views that come with the motion, found once it has started: midway each draws by itself what it draws at the
  // end (all of it there, only the fade it is drawn through bringing it in), and with animations off it does so the
  // moment the person acts; none for most.
  std::function<QList<QWidget*>(ApplicationMotionPicture&)> comingWhole = {};
  // What the application draws by itself, on its own threads, has been drawn (the cards' pictures); looked at
  // midway before the picture is taken, so that nothing arrives between the grabs, however busy the machine.
  std::function<bool(ApplicationMotionPicture&)> drawnByItself = {};
};

struct MotionCase {
  Motion motion;
  bool desktopAnimationsOff;
};

void PrintTo(const MotionCase& motion, std::ostream* out) {
  *out << motion.motion.name << (motion.desktopAnimationsOff ? ", desktop animations off" : "");
}

class ApplicationMotionPicture : public test::ApplicationEditorFixture,
                                 public ::testing::WithParamInterface<MotionCase> {
 public:
  // The rows of the table reach the application as the test does.
  using ApplicationEditorFixture::app;
  using ApplicationEditorFixture::cardOf;
  using ApplicationEditorFixture::clipOf;
  using ApplicationEditorFixture::editor;
  using ApplicationEditorFixture::home;
  using ApplicationEditorFixture::view;

  ~ApplicationMotionPicture() override {
    unpinMachine();
    clock.reset();
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // ---- Launches ----
  // The editor on a project with two image cards and a video track, in the Storyboard.
  bool openEditor(const std::function<void(Project&)>& extra = {}) {
    Project made = project(QStringLiteral("Pictures"), {Track::TrackType::video});
    QImage red(320, 180, QImage::Format_RGB32);
    red.fill(QColor(200, 40, 40));
    QImage blue(320, 180, QImage::Format_RGB32);
    blue.fill(QColor(40, 60, 200));
    const Asset first = imageAsset(QStringLiteral("first"), red);
    const Asset second = imageAsset(QStringLiteral("second"), blue);
    made.assets = {first, second};
    made.canvas.cards = {cardOf(first, CardKind::image, -260, 0), cardOf(second, CardKind::image, 260, 0)};
    if (extra) extra(made);
    if (!open(made)) return false;
    startClock();
    return true;
  }
  // The signed-out application against the fake back end: the sign-in screen.
  bool openSignIn() {
    AuthSessionCoordinator::shared().clearSession();
    backend.emplace();
    apiBase.emplace("VORN_API_BASE_URL", backend->url().toString());
    app = std::make_unique<Application>(Application::LaunchInputs{
        {QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))});
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
    SignInView* screen = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              screen = app->mainWindow()->findChild<SignInView*>();
              return app->appState()->hasCompletedInitialSessionValidation() && screen && screen->isVisible() &&
                     screen->formOpacity() == 1;
            },
            kSettlesWithin)) {
      return false;
    }
    startClock();
    return true;
  }
  // The application without a project: the project list.
  bool openProjectList() {
    app = std::make_unique<Application>(
        Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")},
                                  {},
                                  home.path(QStringLiteral("settings.ini"))});
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
    if (!QTest::qWaitFor([&] { return projectList() && projectList()->isVisible(); }, kSettlesWithin)) return false;
    startClock();
    return true;
  }
  // The project list over one project, "Harbour", whose card is on screen; null where the list or the card did not
  // come.
  VornFoundation::Editor::ProjectCard* openProjectListOfOneProject() {
    const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
    QDir().mkpath(folder);
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Harbour"), {Track::TrackType::video}),
                                      folder + QStringLiteral("/Harbour.vornproj"));
    if (!openProjectList()) return nullptr;
    VornFoundation::Editor::ProjectCard* card = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          card = projectList()->findChild<VornFoundation::Editor::ProjectCard*>();
          return card && card->isVisible();
        },
        kSettlesWithin);
    return shown ? card : nullptr;
  }
  void startClock() {
    pinMachine();
    clock.emplace();
    clock->keepRunning();
    // The canvas's layers keep time of their own: they follow the test's clock too, from where they stand now.
    layerSeconds = DisplayLink::hostClockSeconds();
    settle();
    waitForStillPicture();
  }
  // Pictures the application fetches and fades in by its own clock (the cards' images) have arrived and settled:
  // the window looks the same three times running.
  QImage waitForStillPicture() {
    QImage last;
    int same = 0;
    const bool still = QTest::qWaitFor(
        [&] {
          // What the application fetches by itself (a card's picture, a frame for the panel) is done on its pools: a
          // picture is still once they have nothing left that would change it, however slow the machine.
          vorn::workpools::waitForDone(kSettlesWithin);
          const QImage now = onScreen();
          same = now == last ? same + 1 : 0;
          last = now;
          return same >= 3;
        },
        kSettlesWithin);
    EXPECT_TRUE(still) << "the window never stops changing by itself";
    return last;
  }

  // ---- Looking ----
  EditorCanvasArea* area() const { return canvasArea(); }
  ProjectListView* projectList() const { return app ? app->mainWindow()->findChild<ProjectListView*>() : nullptr; }
  QWidget* window() const { return app->mainWindow(); }
  // The window as it is on screen now, once the frame the last change asked for has been drawn.
  QImage onScreen() const {
    QCoreApplication::processEvents();
    return window()->screen()->grabWindow(window()->winId()).toImage();
  }
  // The window drawn afresh now, every widget in it painted again.
  QImage drawnAfresh() const { return window()->grab().toImage(); }
  // The window drawn afresh with `view` drawing only itself, none of the widgets it holds (its rows, the picture of
  // its old look). A row is left out by a clip to nothing, which keeps the view's layout as it is.
  QImage drawnWithoutTheRowsOf(QWidget* view) const {
    QList<std::pair<QPointer<QWidget>, QRegion>> rows;
    for (QWidget* row : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!row->isVisible()) continue;
      rows.append({row, row->mask()});
      row->setMask(QRegion(-2, -2, 1, 1));
    }
    const QImage alone = drawnAfresh();
    for (const auto& [row, mask] : rows) {
      if (!row) continue;
      if (mask.isEmpty()) {
        row->clearMask();
      } else {
        row->setMask(mask);
      }
    }
    return alone;
  }
  // Lets the events and the zero-length steps run without moving the clock.
  void events() {
    for (int i = 0; i < 3; ++i) advanceBy(0);
  }
  // Runs every motion to its end.
  void settle() {
    events();
    advanceBy(2000);
    events();
    // What went is let go of, as the event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QList<LayerHostWidget*> layerHosts() const {
    // The layer hosts carry no meta-object of their own, so they are told from the other widgets by their type.
    QList<LayerHostWidget*> hosts;
    for (QWidget* widget : window()->findChildren<QWidget*>()) {
      if (auto* host = dynamic_cast<LayerHostWidget*>(widget)) hosts.append(host);
    }
    return hosts;
  }
  // Moves the test's clock on, for the Qt animations and for the layers of every layer host the window holds now.
  void advanceBy(qint64 milliseconds) {
    for (LayerHostWidget* host : layerHosts()) host->setClock([this] { return layerSeconds; });
    layerSeconds += double(milliseconds) / 1000.0;
    clock->advanceBy(milliseconds);
  }
  // The pixels that differ between two pictures, marked on the second, when the run keeps its pictures.
  void keepDifference(const QString& name, const QImage& one, const QImage& other) const {
    if (qEnvironmentVariable("VORN_MOTION_SHOTS").isEmpty()) return;
    QImage marked = other.convertToFormat(QImage::Format_RGB32);
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < std::min(a.height(), marked.height()); ++y) {
      for (int x = 0; x < std::min(a.width(), marked.width()); ++x) {
        const QRgb p = a.pixel(x, y);
        const QRgb q = marked.pixel(x, y);
        if (std::abs(qRed(p) - qRed(q)) > 6 || std::abs(qGreen(p) - qGreen(q)) > 6 || std::abs(qBlue(p) - qBlue(q)) > 6)
          marked.setPixel(x, y, qRgb(255, 0, 255));
      }
    }
    keep(name, marked);
  }
  void keep(const QString& name, const QImage& picture) const {
    const QString folder = qEnvironmentVariable("VORN_MOTION_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
  }

  // ---- Doing ----
  // Selects the card of that name, as a click on it does.
  void selectCard(const QString& label) {
    for (const CanvasCard& card : editor()->canvasState().cards()) {
      if (card.label == label) editor()->canvasState().selectCard(card.id, false);
    }
  }
  void click(QWidget* within, const QString& name) {
    auto* button = within ? within->findChild<QAbstractButton*>(name) : nullptr;
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  QWidget* contextPanel() const { return area() ? area()->rightSidePanel() : nullptr; }
  // The one of its kind a person sees inside `root`.
  template <typename T>
  T* shown(QWidget* root) const {
    if (!root) return nullptr;
    for (T* each : root->findChildren<T*>()) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  }

  // The machine's live signals (heat, memory pressure, low power) scale every motion's length, down to none: they
  // read as a machine at ease while the case runs, whatever the machine's load, and as they were afterwards.
  void pinMachine() { pinned.pin(app->appState()->hardwareProfile()); }
  void unpinMachine() { pinned.unpin(); }
  test::PinnedMachine pinned;

  std::optional<VornFoundation::ManualAnimationClock> clock;
  double layerSeconds = 0;
  std::optional<test::FakeBackend> backend;
  std::optional<test::ScopedEnvironmentVariable> apiBase;
  // A surface the person sent away, kept to look at while it goes.
  QPointer<QWidget> moved;
};

// A generated card whose recipe has more settings than the collapsed list shows, or one whose generation failed
// with a long prompt; the card the inspector's Generation tab is about.
void addGeneratedCard(Project& project, bool failed) {
  CanvasCard card = ApplicationMotionPicture::cardOf(project.assets.first(), CardKind::image, 0, 320);
  GenerationRequest request;
  request.model = QStringLiteral("vendor/fast-draft");
  QStringList lines;
  for (int i = 0; i < 12; ++i)
    lines << QStringLiteral("A lighthouse at dusk over a calm sea, line %1 of the prompt").arg(i);
  request.prompt = lines.join(QLatin1Char(' '));
  for (const char* key : {"aspectRatio", "resolution", "duration", "quality", "seed", "fps", "mode", "cfgScale"}) {
    request.skillConfig.insert(QString::fromUtf8(key), GenerationPropertyValue::string(QStringLiteral("x")));
  }
  card.label = QStringLiteral("generated");
  card.metadata.pendingRequest = request;
  card.metadata.generationPhase = failed ? CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("It failed"))
                                         : CanvasCardMetadata::GenerationPhase::complete();
  project.canvas.cards.append(card);
}

// The generated card selected and its panel on the Generation tab.
bool showGenerationTab(ApplicationMotionPicture& t) {
  t.selectCard(QStringLiteral("generated"));
  t.settle();
  QWidget* panel = t.contextPanel();
  auto* tab = panel ? panel->findChild<QAbstractButton*>(QStringLiteral("inspector-tab-generation")) : nullptr;
  if (!tab) return false;
  QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
  t.settle();
  return true;
}

// The inspector column of the Montage workspace.
QList<QWidget*> montageInspector(ApplicationMotionPicture& t) {
  return {t.view->assemblyWorkspaceHolder()->findChild<QWidget*>(QStringLiteral("editor.workspace.inspector"))};
}

// Where the sign-in card is drawn now, in the window's coordinates: its widget keeps room for its shadow around it.
QRect signInCardDrawn(ApplicationMotionPicture& t) {
  auto* screen = t.window()->findChild<SignInView*>();
  QWidget* card = screen ? screen->formCard() : nullptr;
  if (!card) return {};
  const int inset = static_cast<int>(screen->cardInset());
  const QMargins room = card->layout()->contentsMargins() - QMargins(inset, inset, inset, inset);
  return QRect(card->mapTo(t.window(), QPoint()), card->size()).marginsRemoved(room);
}

QWidget* signInCard(ApplicationMotionPicture& t) {
  auto* screen = t.window()->findChild<SignInView*>();
  return screen ? screen->formCard() : nullptr;
}

QList<QWidget*> formerLooks(ApplicationMotionPicture& t) {
  return t.window()->findChildren<QWidget*>(QStringLiteral("vornFormerLook"));
}

// Every card picture the canvas asked for has been drawn.
bool cardPicturesDrawn(ApplicationMotionPicture& t) {
  if (!t.area()) return false;
  for (QWidget* widget : t.area()->findChildren<QWidget*>()) {
    if (auto* host = dynamic_cast<CanvasCARendererHost*>(widget)) {
      if (host->coordinator().snapshotCache().pendingCount() > 0) return false;
    }
  }
  return true;
}

// A project whose timeline holds a clip opens in Montage; its Storyboard holds seven cards.
void openedInMontage(Project& made) {
  made.timeline.tracks.first().clips.append(ApplicationMotionPicture::clipOf(made.assets.first(), CardKind::image, 2));
  for (int i = 0; i < 5; ++i) {
    made.canvas.cards.append(
        ApplicationMotionPicture::cardOf(made.assets[i % 2], CardKind::image, -520 + 260 * i, 260));
  }
}

const Motion kMotions[] = {
    {"StoryboardToMontage", [](ApplicationMotionPicture& t) { return t.openEditor(); },
     [](ApplicationMotionPicture& t) { t.view->selectSection(EditorSection::editor); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return {t.view->canvasSectionHolder(), t.view->assemblyWorkspaceHolder()};
     }},
    {"MontageToStoryboard",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.view->selectSection(EditorSection::editor);
       t.settle();
       return true;
     },
     [](ApplicationMotionPicture& t) { t.view->selectSection(EditorSection::canvas); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return {t.view->canvasSectionHolder(), t.view->assemblyWorkspaceHolder()};
     },
     {},
     {},
     {},
     0.25,
     montageInspector},
    {"MontageToStoryboardWithACardSelected",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.view->selectSection(EditorSection::editor);
       t.settle();
       t.selectCard(QStringLiteral("first"));
       t.settle();
       return true;
     },
     [](ApplicationMotionPicture& t) { t.view->selectSection(EditorSection::canvas); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return {t.view->canvasSectionHolder(), t.view->assemblyWorkspaceHolder()};
     },
     {},
     {},
     {},
     0.25,
     montageInspector},
    {"TheFirstStoryboardAfterOpeningInMontage",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor(openedInMontage) || t.editor()->activeSection() != EditorSection::editor) return false;
       // The program monitor shows the clip's first frame (red), which it fetches by itself: it is there before the
       // switch, so that no frame of it arrives while the section fades.
       QWidget* monitor =
           t.view->assemblyWorkspaceHolder()->findChild<QWidget*>(QStringLiteral("editor.workspace.programMonitor"));
       if (!monitor) return false;
       const bool shown = QTest::qWaitFor(
           [&] {
             const QImage picture = monitor->grab().toImage();
             const QColor middle = picture.pixelColor(picture.rect().center());
             return middle.red() > 120 && middle.green() < 100;
           },
           kSettlesWithin);
       // Whatever the Storyboard out of sight asked for meanwhile has been drawn, however busy the machine.
       const bool drawn = QTest::qWaitFor([&] { return cardPicturesDrawn(t); }, kSettlesWithin);
       t.waitForStillPicture();
       return shown && drawn;
     },
     [](ApplicationMotionPicture& t) { t.view->selectSection(EditorSection::canvas); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return {t.view->canvasSectionHolder(), t.view->assemblyWorkspaceHolder()};
     },
     {},
     {},
     {},
     0.25,
     {},
     {},
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.area()}; },
     cardPicturesDrawn},
    {"TheSidePanelSlidesIn", [](ApplicationMotionPicture& t) { return t.openEditor(); },
     [](ApplicationMotionPicture& t) { t.selectCard(QStringLiteral("first")); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.contextPanel()}; }},
    {"TheSidePanelSlidesOut",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.selectCard(QStringLiteral("first"));
       t.settle();
       return t.contextPanel() != nullptr;
     },
     [](ApplicationMotionPicture& t) { t.editor()->canvasState().clearSelection(); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       // Closed, the panel is let go of as it slides out: no longer the area's panel, it is there until it has gone.
       return {t.area()->findChild<QWidget*>(QStringLiteral("editor.panel.inspector"), Qt::FindDirectChildrenOnly)};
     }},
    {"AnotherCardSwapsThePanelsContentInPlace",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.selectCard(QStringLiteral("first"));
       t.settle();
       return t.contextPanel() != nullptr;
     },
     [](ApplicationMotionPicture& t) { t.selectCard(QStringLiteral("second")); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       // The content leaving and the one coming, inside the panel that stays.
       QList<QWidget*> contents;
       for (QWidget* child : t.contextPanel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
         if (presenceEffect(child)) contents.append(child);
       }
       return contents;
     },
     {},
     [](ApplicationMotionPicture& t) { return t.contextPanel(); }},
    {"ProjectSettingsFromTheFileMenu", [](ApplicationMotionPicture& t) { return t.openEditor(); },
     [](ApplicationMotionPicture& t) { t.app->commands()->action(QStringLiteral("projectSettings"))->trigger(); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return {t.view->canvasSectionHolder(), t.view->assemblyWorkspaceHolder()};
     }},
    {"TheExportScreenComes",
     [](ApplicationMotionPicture& t) { return t.openEditor(); },
     [](ApplicationMotionPicture& t) { t.view->setExportPresented(true); },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.view->dialogWidget()}; },
     {},
     {},
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       // The preview's frame, rendered after the screen is in place.
       return {t.window()->findChild<QWidget*>(QStringLiteral("editor.export.preview"))};
     }},
    {"TheExportScreenGoes",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.view->setExportPresented(true);
       t.settle();
       return t.view->dialogWidget() != nullptr;
     },
     [](ApplicationMotionPicture& t) {
       t.moved = t.view->dialogWidget();
       t.view->setExportPresented(false);
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.moved}; }},
    {"AToastComesUpInMontage",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.view->selectSection(EditorSection::editor);
       t.settle();
       return true;
     },
     [](ApplicationMotionPicture& t) {
       t.editor()->showTransientMessage(QStringLiteral("No speech was found in the selected clip(s)."),
                                        EditorState::TransientMessage::Kind::info, std::chrono::seconds(60));
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.view->toastBanner()}; }},
    {"AToastGoesInMontage",
     [](ApplicationMotionPicture& t) {
       if (!t.openEditor()) return false;
       t.view->selectSection(EditorSection::editor);
       t.settle();
       t.editor()->showTransientMessage(QStringLiteral("No speech was found in the selected clip(s)."),
                                        EditorState::TransientMessage::Kind::info, std::chrono::seconds(60));
       t.settle();
       return t.view->toastBanner() != nullptr;
     },
     [](ApplicationMotionPicture& t) {
       t.moved = t.view->toastBanner();
       t.editor()->dismissTransientMessage();
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.moved}; },
     {},
     {},
     {},
     0.1},
    {"ShowMoreSettings",
     [](ApplicationMotionPicture& t) {
       return t.openEditor([](Project& p) { addGeneratedCard(p, false); }) && showGenerationTab(t);
     },
     [](ApplicationMotionPicture& t) {
       t.click(t.contextPanel(), QStringLiteral("inspector-generation-show-more-settings"));
       t.events();
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return t.contextPanel()->findChildren<QWidget*>(QStringLiteral("vornFormerLook"));
     },
     [](ApplicationMotionPicture& t) -> QWidget* { return t.shown<GenerationRecipeConfigBlock>(t.contextPanel()); }},
    {"ShowFullPrompt",
     [](ApplicationMotionPicture& t) {
       return t.openEditor([](Project& p) { addGeneratedCard(p, true); }) && showGenerationTab(t);
     },
     [](ApplicationMotionPicture& t) {
       t.click(t.contextPanel(), QStringLiteral("vorn-foundation-glyph-show-full-prompt"));
       t.events();
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return t.contextPanel()->findChildren<QWidget*>(QStringLiteral("vornFormerLook"));
     },
     [](ApplicationMotionPicture& t) -> QWidget* { return t.shown<PromptRow>(t.contextPanel()); }},
    {"ForgotPasswordStep",
     [](ApplicationMotionPicture& t) { return t.openSignIn(); },
     [](ApplicationMotionPicture& t) {
       t.click(t.window(), QStringLiteral("auth-forgot-password-button"));
       t.events();
     },
     formerLooks,
     signInCard,
     {},
     {},
     0.25,
     {},
     signInCardDrawn},
    {"BackToSignInStep",
     [](ApplicationMotionPicture& t) {
       if (!t.openSignIn()) return false;
       auto* forgot = t.window()->findChild<QAbstractButton*>(QStringLiteral("auth-forgot-password-button"));
       if (!forgot) return false;
       QTest::mouseClick(forgot, Qt::LeftButton, {}, forgot->rect().center());
       t.settle();
       return true;
     },
     [](ApplicationMotionPicture& t) {
       t.click(t.window(), QStringLiteral("auth-back-to-sign-in-button"));
       t.events();
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return t.window()->findChildren<QWidget*>(QStringLiteral("vornFormerLook"));
     },
     [](ApplicationMotionPicture& t) -> QWidget* {
       auto* screen = t.window()->findChild<SignInView*>();
       return screen ? screen->formCard() : nullptr;
     },
     {},
     {},
     0.25,
     {},
     signInCardDrawn},
    {"CreateAccountMode",
     [](ApplicationMotionPicture& t) { return t.openSignIn(); },
     [](ApplicationMotionPicture& t) {
       t.click(t.window(), QStringLiteral("vorn-foundation-segment-create-account"));
       t.events();
     },
     formerLooks,
     signInCard,
     {},
     {},
     0.25,
     {},
     signInCardDrawn},
    {"SignInMode",
     [](ApplicationMotionPicture& t) {
       if (!t.openSignIn()) return false;
       auto* segment = t.window()->findChild<QAbstractButton*>(QStringLiteral("vorn-foundation-segment-create-account"));
       if (!segment) return false;
       QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
       t.settle();
       t.waitForStillPicture();
       return true;
     },
     [](ApplicationMotionPicture& t) {
       t.click(t.window(), QStringLiteral("vorn-foundation-segment-sign-in"));
       t.events();
     },
     formerLooks, signInCard},
    {"TheDeleteConfirmationComes", [](ApplicationMotionPicture& t) { return t.openProjectList(); },
     [](ApplicationMotionPicture& t) {
       ProjectStub stub;
       stub.id = QUuid::createUuid();
       stub.name = QStringLiteral("Harbour");
       stub.url = QUrl::fromLocalFile(t.home.path(QStringLiteral("Harbour.vornproj")));
       t.projectList()->requestDelete(stub);
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.projectList()->deleteConfirmation()}; }},
    {"TheDeleteConfirmationGoes",
     [](ApplicationMotionPicture& t) {
       if (!t.openProjectList()) return false;
       ProjectStub stub;
       stub.id = QUuid::createUuid();
       stub.name = QStringLiteral("Harbour");
       stub.url = QUrl::fromLocalFile(t.home.path(QStringLiteral("Harbour.vornproj")));
       t.projectList()->requestDelete(stub);
       t.settle();
       return t.projectList()->deleteConfirmation() != nullptr;
     },
     [](ApplicationMotionPicture& t) {
       // Cancel, the way the person leaves it.
       auto* confirmation =
           dynamic_cast<VornFoundation::Surface::ConfirmationModal*>(t.projectList()->deleteConfirmation());
       ASSERT_NE(confirmation, nullptr);
       t.moved = confirmation;
       QAbstractButton* cancel = confirmation->cancelButton();
       QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.moved}; }},
};

TEST_P(ApplicationMotionPicture, MidwayWhatComesAndWhatGoesIsDrawnWholeAndNothingIsLeftBehind) {
  // On an X server, as a person sees it: the test programs run offscreen, so the case runs again in a child copy of
  // the program inside a desktop session of its own (a virtual display and a session bus).
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  const Motion& motion = GetParam().motion;
  const bool animationsOff = GetParam().desktopAnimationsOff;
  if (animationsOff) {
    // The desktop's own setting, as GTK keeps it, read by the application from its start.
    home.write(QStringLiteral("config/gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
  }
  ASSERT_TRUE(motion.prepare(*this));
  if (animationsOff) {
    ASSERT_TRUE(QTest::qWaitFor([] { return VornFoundation::reducesMotion(); }, kSettlesWithin))
        << "the desktop's setting is heard";
  } else {
    ASSERT_FALSE(VornFoundation::reducesMotion());
  }
  waitForStillPicture();
  const QString name = QString::fromLatin1(motion.name) + (animationsOff ? QStringLiteral(" off") : QString());
  const QImage before = onScreen();
  keep(name + QStringLiteral(" 0 before"), before);
  QPointer<QWidget> resizing = motion.resizing ? motion.resizing(*this) : nullptr;
  const int heightBefore = resizing ? resizing->height() : 0;
  QPointer<QWidget> staying = motion.staying ? motion.staying(*this) : nullptr;
  const QRect placeBefore = staying ? staying->geometry() : QRect();
  const QRect stayingArea = staying ? QRect(staying->mapTo(window(), QPoint()), staying->size()) : QRect();
  // What leaves with it, each as it draws itself before the motion (without the fade it is drawn through).
  QList<std::pair<QPointer<QWidget>, QImage>> leaving;
  if (motion.leavingWithIt) {
    for (QWidget* widget : motion.leavingWithIt(*this)) {
      if (widget && widget->isVisible()) leaving.append({widget, widget->grab().toImage()});
    }
    ASSERT_FALSE(leaving.isEmpty()) << "what leaves with it is there before";
  }

  motion.act(*this);
  // What comes with it as it draws itself the moment the person acted, before the application has had a turn to
  // fetch anything more: with animations off, that is the first frame.
  QList<std::pair<QPointer<QWidget>, QImage>> atOnce;
  if (animationsOff && motion.comingWhole) {
    for (QWidget* widget : motion.comingWhole(*this)) {
      if (widget) atOnce.append({widget, widget->grab().toImage()});
    }
    ASSERT_FALSE(atOnce.isEmpty()) << "what comes with it is there at once";
  }
  events();
  // What went for good at once goes at the event loop's next turn, before the window system asks for a frame.
  if (animationsOff) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QImage first = onScreen();
  keep(name + QStringLiteral(" 1 first frame"), first);
  QList<QPointer<QWidget>> moving;
  for (QWidget* widget : motion.moving(*this)) moving.append(widget);
  QList<QWidget*> live;
  for (const QPointer<QWidget>& widget : moving) {
    if (widget) live.append(widget);
  }
  const int milliseconds = runningMilliseconds(live + QList<QWidget*>{resizing.data()});

  if (animationsOff) {
    // At once: the first frame is the last.
    EXPECT_EQ(milliseconds, 0) << "nothing runs";
    for (QWidget* widget : live) EXPECT_FALSE(VornFoundation::isPresenceAnimating(widget)) << "in place at once";
    settle();
    QImage after = onScreen();
    keep(name + QStringLiteral(" 3 after"), after);
    // What the application fetched meanwhile is no frame of the motion: there the first frame stands for the last.
    if (motion.fetching) {
      QPainter painter(&after);
      for (QWidget* view : motion.fetching(*this)) {
        if (!view) continue;
        const QRect where(view->mapTo(window(), QPoint()), view->size());
        painter.drawImage(where.topLeft(), first.copy(where));
      }
    }
    keepDifference(name + QStringLiteral(" 3 first frame difference"), first, after);
    const QRect changed = changedArea(before, after);
    ASSERT_FALSE(changed.isEmpty()) << "it did change";
    // Where it changed, the first frame is the last (the cards' pictures sharpen a little later, at their edges).
    EXPECT_LT(differingShare(first, after, changed), 0.02) << "no midway frame";
    if (!atOnce.isEmpty()) waitForStillPicture();
    for (const auto& [widget, look] : atOnce) {
      ASSERT_FALSE(widget.isNull());
      const QImage drawn = widget->grab().toImage();
      keep(name + QStringLiteral(" 1 at once ") + widget->objectName(), look);
      keepDifference(name + QStringLiteral(" 3 after at once difference ") + widget->objectName(), look, drawn);
      EXPECT_LT(differingShare(look, drawn, look.rect()), 0.02)
          << widget->objectName().toStdString() << " comes whole at once: it draws all it draws at the end";
    }
    return;
  }

  ASSERT_FALSE(live.isEmpty()) << "something moves";
  ASSERT_GT(milliseconds, 0) << "the change runs as a motion";
  if (resizing) {
    EXPECT_EQ(resizing->height(), heightBefore) << "the first frame keeps the height";
    // The old picture lies over the new content: the first frame shows the old look where the view was.
    const QRect where(resizing->mapTo(window(), QPoint()), QSize(resizing->width(), heightBefore));
    keepDifference(name + QStringLiteral(" 1 first frame difference"), before, first);
    EXPECT_LT(differingShare(first, before, where), 0.01) << "the old look covers the new one at first";
  }

  QList<std::pair<QPointer<QWidget>, QImage>> coming;
  advanceBy(std::lround(milliseconds * motion.midwayShare));
  if (motion.drawnByItself) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return motion.drawnByItself(*this); }, kSettlesWithin))
        << "what the application draws by itself is drawn";
  }
  if (motion.comingWhole) {
    waitForStillPicture();
    for (QWidget* widget : motion.comingWhole(*this)) {
      if (widget) coming.append({widget, widget->grab().toImage()});
    }
    ASSERT_FALSE(coming.isEmpty()) << "what comes with it is there midway";
  }
  // The test's clock stands still meanwhile: only what the application fetches by itself may still arrive.
  const QImage midway = waitForStillPicture();
  const QImage afresh = drawnAfresh();
  keep(name + QStringLiteral(" 2 midway"), midway);
  keep(name + QStringLiteral(" 2 midway afresh"), afresh);
  keepDifference(name + QStringLiteral(" 2 midway difference"), afresh, midway);
  bool anyPartOfTheWay = false;
  for (const QPointer<QWidget>& widget : moving) anyPartOfTheWay |= widget && drawnPartOfTheWay(widget);
  EXPECT_TRUE(anyPartOfTheWay) << "midway, it is drawn part of the way";
  // Every part of what moves is on screen as it is drawn now: no piece drawn ahead of the rest, no stale rectangle,
  // nothing of an earlier frame left where the surface was.
  EXPECT_LT(differingShare(midway, afresh, midway.rect()), 0.002) << "the screen shows the frame whole";
  if (resizing && motion.drawnWithin) {
    // Below the card, inside the room it keeps for its shadow, the page shows what it shows without the old look.
    const QRect card = motion.drawnWithin(*this);
    const QList<QWidget*> former = window()->findChildren<QWidget*>(QStringLiteral("vornFormerLook"));
    for (QWidget* look : former) look->hide();
    const QImage withoutOld = drawnAfresh();
    for (QWidget* look : former) look->show();
    const QRect room(resizing->mapTo(window(), QPoint()), resizing->size());
    const QRect below(room.left(), card.bottom() + 1, room.width(), room.bottom() - card.bottom());
    keepDifference(name + QStringLiteral(" 2 midway outside the card"), withoutOld, midway);
    ASSERT_FALSE(below.isEmpty());
    EXPECT_LT(differingShare(midway, withoutOld, below), 0.005) << "nothing of the old look is drawn outside the card";
    // Nor anything of the new one: the card drawn by itself, every row it holds (and the old look) left out, is what
    // the page shows below it.
    const QImage cardAlone = drawnWithoutTheRowsOf(resizing);
    keepDifference(name + QStringLiteral(" 2 midway outside the card, the card alone"), cardAlone, midway);
    EXPECT_LT(differingShare(midway, cardAlone, below), 0.005) << "nothing of the new look is drawn outside the card";
  }
  QRect placeAfterMotion;
  if (resizing) {
    const int heightMidway = resizing->height();
    // From midway on, frame by frame, the height only goes on towards where it ends: no row keeps its room
    // through a fade of its own and gives it up later, which would turn the height back or make it jump.
    QList<int> heights{heightMidway};
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 16) {
      advanceBy(16);
      heights.append(resizing->height());
    }
    settle();
    const int heightAfter = resizing->height();
    heights.append(heightAfter);
    const int direction = heightAfter > heightBefore ? 1 : -1;
    for (int i = 1; i < heights.size(); ++i) {
      EXPECT_GE(direction * (heights[i] - heights[i - 1]), 0) << "the height goes on towards its end, frame " << i;
      EXPECT_LE(direction * (heights[i] - heights[i - 1]), std::abs(heightAfter - heightBefore) / 2)
          << "the height does not jump, frame " << i;
    }
    placeAfterMotion = QRect(resizing->mapTo(window(), QPoint()), resizing->size());
    EXPECT_NE(heightAfter, heightBefore) << "the height changes";
    EXPECT_GT(heightMidway, std::min(heightBefore, heightAfter));
    EXPECT_LT(heightMidway, std::max(heightBefore, heightAfter)) << "midway, the height is on its way";
  }
  for (const auto& [widget, look] : leaving) {
    // Midway it still draws what it showed: it goes with the rest, as the rest fades, not ahead of it.
    ASSERT_FALSE(widget.isNull()) << "what leaves with it is still there midway";
    const QImage drawn = widget->grab().toImage();
    keepDifference(name + QStringLiteral(" 2 midway leaving ") + widget->objectName(), look, drawn);
    EXPECT_LT(differingShare(look, drawn, look.rect()), 0.06) << widget->objectName().toStdString()
                                                               << " is drawn until the motion ends";
  }
  if (staying) {
    EXPECT_EQ(staying->geometry(), placeBefore) << "it stays where it is";
    EXPECT_EQ(presenceEffect(staying), nullptr) << "only what it shows changes";
  }

  settle();
  const QImage after = waitForStillPicture();
  keep(name + QStringLiteral(" 3 after"), after);
  keepDifference(name + QStringLiteral(" 3 after difference"), drawnAfresh(), after);
  for (const auto& [widget, look] : coming) {
    ASSERT_FALSE(widget.isNull());
    const QImage drawn = widget->grab().toImage();
    keepDifference(name + QStringLiteral(" 2 midway coming ") + widget->objectName(), drawn, look);
    EXPECT_LT(differingShare(look, drawn, look.rect()), 0.02)
        << widget->objectName().toStdString() << " comes whole: midway it draws all it draws at the end";
  }
  EXPECT_LT(differingShare(after, drawnAfresh(), after.rect()), 0.002) << "nothing is left behind at the end";
  // Midway is a frame of its own, between where it started and where it ends: for a surface that stays, inside it
  // (what else the act changes, such as the selection on the canvas, may change at once).
  const QRect changed = staying ? changedArea(before, after) & stayingArea : changedArea(before, after);
  ASSERT_FALSE(changed.isEmpty()) << "it did change";
  const double change = meanDifference(before, after, changed);
  EXPECT_GT(meanDifference(midway, before, changed), 0.1 * change) << "midway is on its way from the start";
  EXPECT_GT(meanDifference(midway, after, changed), 0.1 * change) << "midway is not the end yet";
  if (staying) {
    // Its body stays opaque while what it shows changes: midway every pixel of it lies between its old look and its
    // new one, and what lies beneath never shows through.
    EXPECT_LT(beyondTheBlend(before, midway, after, stayingArea), 1.0) << "the surface stays opaque";
  }
  if (resizing) {
    // What the application fetched meanwhile (the legal documents of the create-account form) moves nothing.
    EXPECT_EQ(QRect(resizing->mapTo(window(), QPoint()), resizing->size()), placeAfterMotion)
        << "once the motion has ended, nothing moves any more";
  }
}

// The inspector's body while its subject changes for another of the same kind, read from the display at every frame
// from the moment the other is picked: it shows the old content, the new or a blend of the two, standing on the
// pane's colour throughout, never on a darker ground.
class ApplicationInspectorSwap : public ApplicationMotionPicture {
 protected:
  // The inspector pane a person sees.
  InspectorPaneView* shownPane() const { return shown<InspectorPaneView>(window()); }
  // Where its body lies in the window.
  QRect bodyArea() const {
    InspectorPaneView* pane = shownPane();
    QWidget* body = pane ? pane->findChild<QWidget*>(QStringLiteral("inspector-content-area")) : nullptr;
    return body ? QRect(body->mapTo(window(), QPoint()), body->size()) : QRect();
  }
  // The body's look once `pick` has run and everything has settled.
  QImage restingAfter(const std::function<void()>& pick) {
    pick();
    settle();
    return waitForStillPicture();
  }

  // Picks `from`, then `to`, and reads every frame of the swap that follows.
  void expectTheBodyBetweenItsLooks(const QString& name, const std::function<void()>& from,
                                    const std::function<void()>& to) {
    const QImage toLook = restingAfter(to);
    const QImage fromLook = restingAfter(from);
    const QRect body = bodyArea();
    keep(name + QStringLiteral(" from"), fromLook);
    keep(name + QStringLiteral(" to"), toLook);
    ASSERT_FALSE(body.isEmpty()) << "no inspector";
    ASSERT_GT(differingShare(fromLook, toLook, body), 0.0) << "the two subjects look alike in the inspector";

    to();
    QList<double> beyond;
    for (int frame = 0; frame < 40; ++frame) {
      // The first frame is the one drawn for the pick itself, before the clock moves.
      if (frame > 0) advanceBy(8);
      const QImage now = onScreen();
      keep(name + QStringLiteral(" frame %1").arg(frame), now);
      beyond << beyondTheBlend(fromLook, now, toLook, body, 2);
    }
    const QString readings = [&] {
      QStringList each;
      for (double value : beyond) each << QString::number(value, 'f', 2);
      return each.join(u' ');
    }();
    ASSERT_GT(shownPane()->lastSwapSeconds(), 0.0) << "the body swaps as a motion";
    for (qsizetype frame = 0; frame < beyond.size(); ++frame) {
      EXPECT_LT(beyond[frame], 1.0) << "frame " << frame << " leaves the blend of the two looks: "
                                    << readings.toStdString();
    }
    settle();
    const QImage after = waitForStillPicture();
    EXPECT_LT(differingShare(after, toLook, body), 0.002) << "the body ends on the new look";
  }
};

TEST_F(ApplicationInspectorSwap, FromOneTextCardToAnotherOnTheStoryboard) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  ASSERT_TRUE(openEditor([](Project& made) {
    const struct {
      const char* label;
      const char* text;
      double x;
    } texts[] = {{"Opening title", "The harbour at dawn, the boats still moored.", -260},
                 {"Closing credits", "Written and filmed over one summer on the coast.\n\nThanks to everyone who helped.", 260}};
    for (const auto& [label, text, x] : texts) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.kind = CardKind::text;
      card.label = QString::fromLatin1(label);
      card.metadata.scriptText = QString::fromLatin1(text);
      card.worldPosition = {x, 400};
      card.worldSize = CanvasCard::defaultWorldSize(CardKind::text);
      made.canvas.cards.append(card);
    }
  }));
  expectTheBodyBetweenItsLooks(
      QStringLiteral("text cards"), [&] { selectCard(QStringLiteral("Opening title")); },
      [&] { selectCard(QStringLiteral("Closing credits")); });
}

TEST_F(ApplicationInspectorSwap, FromOneClipToAnotherInMontage) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  QList<QUuid> clips;
  ASSERT_TRUE(openEditor([&](Project& made) {
    Clip first = clipOf(made.assets[0], CardKind::image, 2);
    first.name = QStringLiteral("Red still");
    Clip second = clipOf(made.assets[1], CardKind::image, 3);
    second.name = QStringLiteral("Blue still, the longer one");
    second.startTime = 2;
    made.timeline.tracks.first().clips = {first, second};
    clips = {first.id, second.id};
  }));
  view->selectSection(EditorSection::editor);
  settle();
  expectTheBodyBetweenItsLooks(
      QStringLiteral("clips"), [&] { editor()->timelineState().selectClip(clips[0], false); },
      [&] { editor()->timelineState().selectClip(clips[1], false); });
}

// The cards' pictures come when their renders end, however late that is: a picture that lands while the side panel
// slides in over the canvas, after the motion's last step has been drawn (the clock standing still midway), is on
// screen where the panel has not reached yet and where the canvas shows through it, as a fresh drawing shows it.
class ApplicationPicturesUnderAMotion : public ApplicationMotionPicture {};

TEST_F(ApplicationPicturesUnderAMotion, ACardsPictureThatArrivesWhileTheSidePanelSlidesInIsDrawnBesideIt) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  ASSERT_TRUE(openEditor());
  CardSnapshotCache& cache = area()->board()->rendererHost()->coordinator().snapshotCache();
  // The cards' media is read as the application reads it, and handed to the renders only when the test lets it;
  // the second card's picture comes as a new one (green where it was blue), so that where it lands shows.
  // Shared with the loader, which may answer after the test has ended.
  const auto held = std::make_shared<QList<std::function<void()>>>();
  cache.setMediaLoader([held](const CanvasCard& card, CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality,
                               const CardSnapshotRenderContext& context, QObject* replyContext,
                               CardSnapshotRendering::MediaReply reply) {
    const bool renewed = card.label == QStringLiteral("second");
    CardSnapshotRendering::loadMedia(
        card, fidelity, quality, context, replyContext,
        [held, reply, renewed](std::optional<CardSnapshotMedia> media) {
          if (renewed && media && media->thumbnail) media->thumbnail->fill(QColor(40, 200, 60));
          held->append([reply, media = std::move(media)] { reply(media); });
        });
  });
  // Every picture renders again, as after the renderer's sources change; its media is read, and held.
  CanvasCARendererHost* host = area()->board()->rendererHost();
  host->coordinator().redrawSnapshots();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        vorn::workpools::waitForDone(kSettlesWithin);
        return held->size() >= 2 && cache.pendingCount() == 0;
      },
      kSettlesWithin))
      << "both cards' pictures render again";
  waitForStillPicture();

  selectCard(QStringLiteral("first"));
  events();
  QPointer<QWidget> panel = contextPanel();
  ASSERT_NE(panel, nullptr);
  const int milliseconds = runningMilliseconds({panel.data()});
  ASSERT_GT(milliseconds, 0) << "the panel slides in";
  advanceBy(milliseconds / 4);
  const QImage waiting = waitForStillPicture();
  keep(QStringLiteral("Pictures under a motion 1 waiting"), waiting);
  ASSERT_TRUE(VornFoundation::isPresenceAnimating(panel)) << "the panel is on its way";

  // The pictures land while the clock stands still: no step of the motion draws again.
  for (const std::function<void()>& land : std::exchange(*held, {})) land();
  EXPECT_TRUE(QTest::qWaitFor([&] { return cache.count() >= 2 && cache.pendingCount() == 0; }, kSettlesWithin))
      << "the pictures are drawn";
  const QImage landed = waitForStillPicture();
  const QImage afresh = drawnAfresh();
  keep(QStringLiteral("Pictures under a motion 2 landed"), landed);
  keepDifference(QStringLiteral("Pictures under a motion 2 landed difference"), afresh, landed);
  ASSERT_TRUE(VornFoundation::isPresenceAnimating(panel)) << "the panel is still on its way";
  EXPECT_GT(differingShare(waiting, landed, landed.rect()), 0.002) << "the pictures came";
  EXPECT_LT(differingShare(landed, afresh, landed.rect()), 0.002) << "the screen shows the pictures whole";

  cache.setMediaLoader({});
  settle();
  const QImage after = waitForStillPicture();
  EXPECT_LT(differingShare(after, drawnAfresh(), after.rect()), 0.002) << "nothing is left behind at the end";
}

// A surface at rest over the editor is opaque: the toast of a failed save hides what lies under it, whatever that is
// (the header of a card on the Storyboard, the timeline's clips).
class ApplicationSurfaceAtRest : public ApplicationMotionPicture {};

TEST_F(ApplicationSurfaceAtRest, TheToastHidesWhatLiesUnderIt) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  ASSERT_TRUE(openEditor());
  editor()->showTransientMessage(QStringLiteral("Couldn't save project to disk \u2014 the disk is full."),
                                 EditorState::TransientMessage::Kind::error, std::chrono::seconds(60));
  settle();
  QWidget* toast = view->toastBanner();
  ASSERT_NE(toast, nullptr);
  ASSERT_TRUE(toast->isVisible());
  // The toast drawn by itself over two grounds as far apart as they come: where it is opaque they are one picture.
  auto over = [toast](const QColor& ground) {
    QImage picture(toast->size(), QImage::Format_RGB32);
    picture.fill(ground);
    toast->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
  };
  const QImage onBlack = over(Qt::black);
  const QImage onWhite = over(Qt::white);
  keep(QStringLiteral("toast on black"), onBlack);
  keep(QStringLiteral("toast on white"), onWhite);
  // Inside its rounded corners.
  const int corner = 8;
  const QRect body = QRect(QPoint(), toast->size()).adjusted(corner, corner, -corner, -corner);
  EXPECT_LT(differingShare(onBlack, onWhite, body, 2), 0.001) << "nothing beneath the toast shows through it";
}

// Delete Project chosen in a project card's More Actions menu: the menu fades out as the confirmation comes, and its
// shadow, drawn under it, fades with it; nothing of it stays dark on the page once the menu has gone.
class ApplicationPopupShadow : public ApplicationMotionPicture {};

TEST_F(ApplicationPopupShadow, TheMoreActionsMenusShadowFadesWithTheMenu) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  VornFoundation::Editor::ProjectCard* card = openProjectListOfOneProject();
  ASSERT_NE(card, nullptr);
  // As its More Actions button does.
  card->setMoreActionsPresented(true);
  settle();
  auto* host = window()->findChild<VornFoundation::OverlayHost*>();
  ASSERT_NE(host, nullptr);
  QWidget* menu = host->surface();
  const QRect surface(menu->mapTo(window(), QPoint()), menu->size());
  // The shadow: the widget laid under the menu's surface with room around it.
  QPointer<QWidget> shadow;
  for (QWidget* widget : window()->findChildren<QWidget*>()) {
    const QRect place(widget->mapTo(window(), QPoint()), widget->size());
    if (widget != menu && widget->isVisible() && place.contains(surface) && place != surface &&
        place.center() == surface.center() && !widget->isAncestorOf(menu)) {
      shadow = widget;
    }
  }
  ASSERT_FALSE(shadow.isNull()) << "the menu has a shadow";
  const auto withoutTheShadow = [&] {
    if (!shadow) return drawnAfresh();
    shadow->hide();
    const QImage picture = drawnAfresh();
    shadow->show();
    return picture;
  };
  const QImage before = waitForStillPicture();
  const QImage beforeNoShadow = withoutTheShadow();
  // Under the menu, where its shadow falls darkest.
  const QRect under(surface.left() + 12, surface.bottom() + 1, surface.width() - 24, 24);
  const double shadowAtRest = meanDifference(before, beforeNoShadow, under);
  ASSERT_GT(shadowAtRest, 2.0) << "the shadow is drawn under the menu";

  auto* row = window()->findChild<QWidget*>(card->deleteIdentifier());
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  events();
  ASSERT_NE(projectList()->deleteConfirmation(), nullptr) << "the confirmation comes";
  const int milliseconds = runningMilliseconds({menu});
  ASSERT_GT(milliseconds, 0) << "the menu fades out";
  for (int elapsed = 16; elapsed < milliseconds; elapsed += 16) {
    advanceBy(16);
    const QImage seen = onScreen();
    const QImage noShadow = withoutTheShadow();
    const double menuShown = presenceEffect(menu) ? presenceEffect(menu)->opacity() : 0.0;
    const double shadowShown = shadow && shadow->isVisible() ? meanDifference(seen, noShadow, under) / shadowAtRest : 0;
    keep(QStringLiteral("menu shadow %1").arg(elapsed, 3, 10, QLatin1Char('0')), seen);
    EXPECT_LT(shadowShown, menuShown + 0.15)
        << elapsed << " ms in: the shadow is drawn " << shadowShown << " of the way, the menu " << menuShown;
  }
  settle();
  EXPECT_TRUE(shadow.isNull() || !shadow->isVisible()) << "the shadow goes with the menu";
}

// The sign-in card growing and shrinking as its rows change (the reset step and back, the two segments), looked at on
// the X server at every frame: nothing of its rows, old or new, is drawn below its edge, in the room its shadow
// takes.
class ApplicationSignInCardResizing : public ApplicationMotionPicture {};

TEST_F(ApplicationSignInCardResizing, NothingIsDrawnOutsideTheCardAtAnyFrame) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  const struct {
    const char* name;
    // Pressed first, where the change starts from; none for the first form.
    const char* from;
    const char* press;
  } changes[] = {{"back to sign in", "auth-forgot-password-button", "auth-back-to-sign-in-button"},
                 {"create account", nullptr, "vorn-foundation-segment-create-account"},
                 {"forgot password", nullptr, "auth-forgot-password-button"},
                 {"sign in", "vorn-foundation-segment-create-account", "vorn-foundation-segment-sign-in"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    ASSERT_TRUE(openSignIn());
    if (change.from) {
      click(window(), QString::fromLatin1(change.from));
      settle();
    }
    waitForStillPicture();
    QWidget* card = signInCard(*this);
    ASSERT_NE(card, nullptr);
    const int heightBefore = card->height();
    click(window(), QString::fromLatin1(change.press));
    events();
    const int milliseconds = runningMilliseconds({card});
    ASSERT_GT(milliseconds, 0) << "the card eases to its new height";
    int frame = 0;
    for (int elapsed = 0; elapsed <= milliseconds; elapsed += 16, ++frame) {
      const QImage seen = onScreen();
      const QImage alone = drawnWithoutTheRowsOf(card);
      const QRect drawn = signInCardDrawn(*this);
      const QRect room(card->mapTo(window(), QPoint()), card->size());
      const QRect below(room.left(), drawn.bottom() + 1, room.width(), room.bottom() - drawn.bottom());
      const QString name =
          QStringLiteral("card %1 %2").arg(QString::fromLatin1(change.name)).arg(frame, 2, 10, QLatin1Char('0'));
      keep(name, seen);
      keepDifference(name + QStringLiteral(" outside the card"), alone, seen);
      EXPECT_LT(differingShare(seen, alone, below), 0.005)
          << "frame " << frame << ": a row is drawn below the card's edge (the card " << card->height() << " high)";
      // And the card is drawn whole, its rounded bottom among it: no part of the window that holds it cuts it off
      // at the height it had.
      const QRect drawnInCard(card->mapFrom(window(), drawn.topLeft()), drawn.size());
      const QRegion cut = QRegion(drawnInCard) - card->visibleRegion();
      QString by;
      for (QWidget* up = card->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        const QRect within(up->mapTo(window(), QPoint()), up->size());
        if (!within.contains(drawn))
          by += QStringLiteral(" %1 '%2' (to y %3)")
                    .arg(QString::fromLatin1(up->metaObject()->className()), up->objectName())
                    .arg(within.bottom());
      }
      EXPECT_TRUE(cut.isEmpty()) << "frame " << frame << ": the card is cut off from y "
                                 << card->mapTo(window(), cut.boundingRect().topLeft()).y() << " by"
                                 << by.toStdString();
      advanceBy(16);
    }
    settle();
    EXPECT_NE(card->height(), heightBefore) << "the card's height changed";
    unpinMachine();
    clock.reset();
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }
}

// Back from the editor to the project list by keys (Ctrl+W), looked at frame by frame on the X server: the list is
// drawn beneath the editor as it fades out, and grows to its full size after; no frame shows the bare page between
// the two. With animations off on the desktop, the editor's last frame is followed by the list whole.
class ApplicationReturnToTheList : public ApplicationMotionPicture {
 protected:
  // Over an empty Library (the list's empty state), then over one holding two other projects (their cards, which
  // the list builds only once they are on screen).
  void backToTheList(bool animationsOff) {
    if (animationsOff) {
      home.write(QStringLiteral("config/gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
    }
    for (const bool withCards : {false, true}) {
      SCOPED_TRACE(withCards ? "cards" : "empty state");
      if (withCards) {
        // The project opened again, from a bundle written anew.
        QDir(home.path(QStringLiteral("projects/Pictures.vornproj"))).removeRecursively();
        const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
        QDir().mkpath(folder);
        for (const QString& other : {QStringLiteral("Harbour"), QStringLiteral("Lighthouse")}) {
          ProjectDocumentIO::writeNewBundle(project(other, {Track::TrackType::video}),
                                            folder + QLatin1Char('/') + other + QStringLiteral(".vornproj"));
        }
      }
      backToTheListOnce(animationsOff, withCards);
      if (HasFatalFailure()) return;
      unpinMachine();
      clock.reset();
      view = nullptr;
      app.reset();
    }
  }

  void backToTheListOnce(bool animationsOff, bool withCards) {
    ASSERT_TRUE(openEditor());
    if (animationsOff) {
      ASSERT_TRUE(QTest::qWaitFor([] { return VornFoundation::reducesMotion(); }, kSettlesWithin))
          << "the desktop's setting is heard";
    } else {
      ASSERT_FALSE(VornFoundation::reducesMotion());
    }
    auto* root = window()->findChild<RootView*>();
    ASSERT_NE(root, nullptr);
    const QString name = (animationsOff ? QStringLiteral("back to the list off") : QStringLiteral("back to the list")) +
                         (withCards ? QStringLiteral(" cards") : QString());
    const QImage before = waitForStillPicture();
    keep(name + QStringLiteral(" 0 before"), before);

    const auto listEntered = [&] { return root->projectListStage() == EntryFlowStage::projectsCanvas; };
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window(), Qt::Key_W, Qt::ControlModifier);
    // Leaving the editor ends its last save first, in the wall clock's time; the test's clock stands still meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return app->appState()->route().kind() == AppRoute::Case::projectList &&
                 (root->entryFlow()->stage() == EntryFlowStage::projectDismissing || listEntered());
        },
        kSettlesWithin))
        << "Ctrl+W leaves the editor for the list";
    // What the list draws of its own: its header's items, and its cards or its empty state, each through the entry
    // look it is given. Whether every one is built and drawn whole now (the frames show what reaches the screen).
    const auto listDrawnWhole = [&](QString* missing) {
      ProjectListView* list = projectList();
      if (!list) {
        *missing = QStringLiteral("there is no list");
        return false;
      }
      int items = 0;
      for (QWidget* item : list->findChildren<QWidget*>()) {
        auto* entry = qobject_cast<ProjectItemEntryEffect*>(item->graphicsEffect());
        if (!entry || !item->isVisibleTo(list)) continue;
        ++items;
        if (entry->look().opacity < 1.0) {
          *missing = item->objectName() + QStringLiteral(" is drawn %1 of the way").arg(entry->look().opacity);
          return false;
        }
      }
      if (items == 0) *missing = QStringLiteral("the list has no items");
      if (withCards && !list->findChild<VornFoundation::Editor::ProjectCard*>()) {
        *missing = QStringLiteral("the list has no cards");
        return false;
      }
      return items > 0;
    };
    // Frames 16 ms apart on the test's clock. The step from the editor's leaving to the list's entry is timed by the
    // wall clock: the test's clock stops two thirds of the way through the editor's fade until it has come.
    QList<QImage> frames;
    int elapsed = 0;
    int sinceEntry = 0;
    while (sinceEntry < 800) {
      if (!listEntered() && elapsed >= 208) {
        ASSERT_TRUE(QTest::qWaitFor(listEntered, kSettlesWithin)) << "the list never enters";
      }
      const bool entered = listEntered();
      events();
      frames.append(onScreen());
      keep(name + QStringLiteral(" 1 frame %1").arg(frames.size(), 3, 10, QLatin1Char('0')), frames.constLast());
      QString missing;
      EXPECT_TRUE(listDrawnWhole(&missing)) << "frame " << frames.size() << ": " << missing.toStdString();
      advanceBy(16);
      elapsed += 16;
      if (entered) sinceEntry += 16;
    }
    settle();
    const QImage after = waitForStillPicture();
    keep(name + QStringLiteral(" 2 after"), after);
    ASSERT_NE(projectList(), nullptr);
    ASSERT_TRUE(projectList()->isVisible());
    EXPECT_EQ(window()->findChild<QWidget*>(QStringLiteral("route-editor-layer")), nullptr) << "the editor has gone";
    // The bare page: the window with no screen of the entry on it.
    QWidget* layers = window()->findChild<QWidget*>(QStringLiteral("route-layer-stack"));
    ASSERT_NE(layers, nullptr);
    layers->hide();
    const QImage page = drawnAfresh();
    layers->show();
    settle();
    keep(name + QStringLiteral(" 3 bare page"), page);
    const QRect editorArea = changedArea(page, before);
    const QRect listArea = changedArea(page, after);
    ASSERT_FALSE(listArea.isEmpty()) << "the list draws nothing";
    const QRect both = editorArea | listArea;
    // How far a frame is from the bare page, against the nearer of the editor and the list: 0 for the bare page. An
    // empty Library is little more than the page (about one level of the area's mean), so the guard only asks that
    // the two be told apart.
    const double nearer = std::min(meanDifference(before, page, both), meanDifference(after, page, both));
    ASSERT_GT(nearer, 0.5);
    for (qsizetype i = 0; i < frames.size(); ++i) {
      const double shown = meanDifference(frames[i], page, both) / nearer;
      EXPECT_GT(shown, 0.5) << "frame " << i + 1 << " is close to the bare page";
      if (animationsOff) {
        // At once: each frame is the list's.
        EXPECT_LT(differingShare(frames[i], after, after.rect()), 0.02) << "frame " << i + 1 << " is not the list";
      }
    }
    if (!animationsOff) {
      // A cross-fade: some frame is neither the editor nor the list, and none jumps from the one before (the editor
      // is drawn until its fade ends, not taken away part of the way).
      bool between = false;
      const double change = meanDifference(before, after, both);
      for (qsizetype i = 0; i < frames.size(); ++i) {
        between |= differingShare(frames[i], before, both) > 0.05 && differingShare(frames[i], after, both) > 0.05;
        const double step = meanDifference(frames[i], i > 0 ? frames[i - 1] : before, both) / change;
        EXPECT_LT(step, 0.2) << "frame " << i + 1 << " jumps from the one before: " << step << " of the change";
      }
      EXPECT_TRUE(between) << "the editor and the list cross-fade";
    }
  }
};

TEST_F(ApplicationReturnToTheList, TheListIsDrawnInEveryFrameAsTheEditorLeaves) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  backToTheList(false);
}

TEST_F(ApplicationReturnToTheList, WithAnimationsOffTheListFollowsTheEditorAtOnce) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  backToTheList(true);
}

// Opening a project from the list by keys (the arrow, then Return), looked at frame by frame on the X server while the
// list shrinks away: its card stays where it is, drawn as it is, until its own exit moves it; the list's picture
// places each item where the window shows it.
class ApplicationOpenFromTheList : public ApplicationMotionPicture {};

TEST_F(ApplicationOpenFromTheList, TheCardsStayInPlaceWhileTheListShrinksAway) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  VornFoundation::Editor::ProjectCard* card = openProjectListOfOneProject();
  ASSERT_NE(card, nullptr);
  auto* root = window()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  const auto focused = [this] { return QApplication::focusWidget() ? QApplication::focusWidget() : window(); };
  QTest::keyClick(focused(), Qt::Key_Right);
  settle();
  const QImage before = waitForStillPicture();
  keep(QStringLiteral("open from the list 0 before"), before);
  // The card's face, inside the room its highlight and the list's shrinking take at its edges.
  QPointer<QWidget> item = card;
  while (item && !qobject_cast<ProjectItemEntryEffect*>(item->graphicsEffect())) item = item->parentWidget();
  ASSERT_FALSE(item.isNull()) << "the card enters and leaves through its entry look";
  const QRect face = QRect(card->mapTo(window(), QPoint()), card->size()).adjusted(12, 12, -12, -12);
  auto* entry = qobject_cast<ProjectItemEntryEffect*>(item->graphicsEffect());

  QTest::keyClick(focused(), Qt::Key_Return);
  events();
  ASSERT_EQ(root->entryFlow()->stage(), EntryFlowStage::projectDismissing) << "Return opens the highlighted project";
  int looked = 0;
  for (int frame = 1; frame <= 12 && root->entryFlow()->stage() == EntryFlowStage::projectDismissing; ++frame) {
    const QImage seen = onScreen();
    keep(QStringLiteral("open from the list 1 frame %1").arg(frame, 2, 10, QLatin1Char('0')), seen);
    // Until its own exit begins, the card is drawn whole, only the list's slight shrinking moving it.
    if (item && entry->look().opacity >= 1.0) {
      ++looked;
      EXPECT_LT(differingShare(seen, before, face, 24), 0.1) << "frame " << frame << ": the card is not where it was";
    }
    advanceBy(16);
  }
  EXPECT_GT(looked, 0) << "some frame shows the card before its exit";
  // The opening runs to its end, in the wall clock's steps, before the application goes.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        advanceBy(16);
        return app->appState()->route().kind() == AppRoute::Case::editor;
      },
      kSettlesWithin));
  settle();
}

// The application quitting while a project opens from the list (Return, then it goes at once): the opening is
// cancelled with the window and nothing is built in the window on its way out; the program ends cleanly.
TEST_F(ApplicationOpenFromTheList, QuittingWhileAProjectOpensEndsCleanly) {
  if (!test::AccessibilityBusSession::isInside()) {
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  }
  ASSERT_NE(openProjectListOfOneProject(), nullptr);
  auto* root = window()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  const auto focused = [this] { return QApplication::focusWidget() ? QApplication::focusWidget() : window(); };
  QTest::keyClick(focused(), Qt::Key_Right);
  settle();
  QTest::keyClick(focused(), Qt::Key_Return);
  events();
  advanceBy(16);
  ASSERT_EQ(root->entryFlow()->stage(), EntryFlowStage::projectDismissing) << "the project is on its way in";

  unpinMachine();
  clock.reset();
  app.reset();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "the window went with the application";
}

std::vector<MotionCase> motionCases() {
  std::vector<MotionCase> cases;
  for (const Motion& motion : kMotions) {
    cases.push_back({motion, false});
    cases.push_back({motion, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Motions, ApplicationMotionPicture, ::testing::ValuesIn(motionCases()),
                         [](const ::testing::TestParamInfo<MotionCase>& info) {
                           return std::string(info.param.motion.name) +
                                  (info.param.desktopAnimationsOff ? "_DesktopAnimationsOff" : "");
                         });

}  // namespace
}  // namespace vorn
