// The pictures a person sees while the application's surfaces move, taken from the window as it is on screen (the X
// server's copy, on a virtual display) midway through each motion: what comes and what goes are
// drawn whole, faded or moved, at every frame, and nothing is left behind; a height that changes eases with the
// fade. With animations turned off on the desktop every change is at once. The animation clock is the test's.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "app/shell/RouteLayer.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/views/SignInView.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/surfaces/Modals.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "generation/views/GenerationRecipeSections.h"
#include "generation/views/GenerationStatusSections.h"
#include "model/GenerationRequest.h"
#include "platform/DisplayLink.h"
#include "platform/layers/LayerHostWidget.h"
#include "projects/ProjectListView.h"
#include "support/AccessibilityBus.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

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
  using ApplicationEditorFixture::editor;
  using ApplicationEditorFixture::home;
  using ApplicationEditorFixture::view;

  ~ApplicationMotionPicture() override {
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
  void startClock() {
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
     }},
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
     [](ApplicationMotionPicture& t) -> QList<QWidget*> { return {t.contextPanel()}; }},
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
    {"ForgotPasswordStep", [](ApplicationMotionPicture& t) { return t.openSignIn(); },
     [](ApplicationMotionPicture& t) {
       t.click(t.window(), QStringLiteral("auth-forgot-password-button"));
       t.events();
     },
     [](ApplicationMotionPicture& t) -> QList<QWidget*> {
       return t.window()->findChildren<QWidget*>(QStringLiteral("vornFormerLook"));
     },
     [](ApplicationMotionPicture& t) -> QWidget* {
       auto* screen = t.window()->findChild<SignInView*>();
       return screen ? screen->formCard() : nullptr;
     }},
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
     }},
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

  motion.act(*this);
  events();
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

  advanceBy(std::lround(milliseconds * motion.midwayShare));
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
  if (resizing) {
    const int heightMidway = resizing->height();
    settle();
    const int heightAfter = resizing->height();
    EXPECT_NE(heightAfter, heightBefore) << "the height changes";
    EXPECT_GT(heightMidway, std::min(heightBefore, heightAfter));
    EXPECT_LT(heightMidway, std::max(heightBefore, heightAfter)) << "midway, the height is on its way";
  }
  if (staying) {
    EXPECT_EQ(staying->geometry(), placeBefore) << "it stays where it is";
    EXPECT_EQ(presenceEffect(staying), nullptr) << "only what it shows changes";
  }

  settle();
  const QImage after = waitForStillPicture();
  keep(name + QStringLiteral(" 3 after"), after);
  keepDifference(name + QStringLiteral(" 3 after difference"), drawnAfresh(), after);
  EXPECT_LT(differingShare(after, drawnAfresh(), after.rect()), 0.002) << "nothing is left behind at the end";
  // Midway is a frame of its own, between where it started and where it ends.
  const QRect changed = changedArea(before, after);
  ASSERT_FALSE(changed.isEmpty()) << "it did change";
  const double change = meanDifference(before, after, changed);
  EXPECT_GT(meanDifference(midway, before, changed), 0.1 * change) << "midway is on its way from the start";
  EXPECT_GT(meanDifference(midway, after, changed), 0.1 * change) << "midway is not the end yet";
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
