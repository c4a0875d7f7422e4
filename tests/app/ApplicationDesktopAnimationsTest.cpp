// The desktop's own "reduce animations" setting, heard by the application from its start as a Linux desktop keeps
// it (the settings portal on the session bus, GTK's settings.ini, KDE's kdeglobals) and followed while it runs: with
// animations off the editor's changes are at once, and once they are on again its changes move.

#include "ApplicationEditorFixture.h"

#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "app/shell/EntryCanvasShell.h"
#include "app/shell/RouteLayer.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "projects/ProjectItemEntryEffect.h"
#include "projects/ProjectListView.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/StandInSettingsPortal.h"

#include <QSequentialAnimationGroup>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {
namespace {

// How long the setting may take to be heard: it means "never", so it is far longer than a busy machine needs.
constexpr int kHeardWithin = 20'000;

const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

class ApplicationDesktopAnimations;

// One way a desktop says its animations are off, and how it says they are on again.
struct DesktopSource {
  const char* name;
  std::function<void(ApplicationDesktopAnimations&)> turnOff;
  std::function<void(ApplicationDesktopAnimations&)> turnOn;
};

class ApplicationDesktopAnimations : public test::ApplicationEditorFixture,
                                     public ::testing::WithParamInterface<DesktopSource> {
 public:
  using ApplicationEditorFixture::home;

  ~ApplicationDesktopAnimations() override {
    view = nullptr;
    app.reset();
  }

  // A section switch, as the toolbar's Storyboard and Montage make it: whether it moves (a frame part of the way
  // exists) or is at once.
  bool sectionSwitchMoves(EditorSection to) {
    view->selectSection(to);
    for (int i = 0; i < 3; ++i) clock->advanceBy(0);
    QWidget* coming = to == EditorSection::editor ? view->assemblyWorkspaceHolder() : view->canvasSectionHolder();
    const bool moves = VornFoundation::isPresenceAnimating(coming);
    clock->advanceBy(2000);
    return moves;
  }

  std::optional<test::StandInSettingsPortal> portal;
  std::optional<test::ScopedEnvironmentVariable> sessionBus;
  std::optional<VornFoundation::ManualAnimationClock> clock;
};

void writeFile(ApplicationDesktopAnimations& t, const char* relative, const char* text) {
  t.home.write(QStringLiteral("config/") + QString::fromLatin1(relative), text);
}

const DesktopSource kSources[] = {
    {"Gtk3SettingsIni",
     [](ApplicationDesktopAnimations& t) {
       writeFile(t, "gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations=false\n");
     },
     [](ApplicationDesktopAnimations& t) {
       writeFile(t, "gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations=true\n");
     }},
    {"Gtk4SettingsIni",
     [](ApplicationDesktopAnimations& t) {
       writeFile(t, "gtk-4.0/settings.ini", "[Settings]\ngtk-enable-animations=0\n");
     },
     [](ApplicationDesktopAnimations& t) {
       writeFile(t, "gtk-4.0/settings.ini", "[Settings]\ngtk-enable-animations=1\n");
     }},
    {"KdeGlobals",
     [](ApplicationDesktopAnimations& t) { writeFile(t, "kdeglobals", "[KDE]\nAnimationDurationFactor=0\n"); },
     [](ApplicationDesktopAnimations& t) { writeFile(t, "kdeglobals", "[KDE]\nAnimationDurationFactor=1\n"); }},
    {"SettingsPortal",
     [](ApplicationDesktopAnimations& t) {
       t.portal.emplace();
       if (!t.portal->isServing()) return;
       t.portal->set(kInterfaceGroup, kAnimationsKey, false);
       t.sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", t.portal->address());
     },
     [](ApplicationDesktopAnimations& t) { t.portal->change(kInterfaceGroup, kAnimationsKey, true); }},
};

void PrintTo(const DesktopSource& source, std::ostream* out);

TEST_P(ApplicationDesktopAnimations, WithAnimationsOffTheEditorChangesAtOnceAndATurnBackOnIsHeardWhileRunning) {
  const DesktopSource& source = GetParam();
  source.turnOff(*this);
  if (portal && !portal->isServing()) {
    GTEST_SKIP() << "A private session bus needs dbus-daemon (the Debian package dbus-daemon)";
  }
  ASSERT_FALSE(VornFoundation::reducesMotion()) << "nothing is heard before the application starts";
  ASSERT_NE(open(project(QStringLiteral("Desktop"), {Track::TrackType::video})), nullptr);
  clock.emplace();
  clock->keepRunning();
  clock->advanceBy(2000);
  ASSERT_TRUE(QTest::qWaitFor([] { return VornFoundation::reducesMotion(); }, kHeardWithin))
      << "the application hears that the desktop turned its animations off";
  EXPECT_FALSE(sectionSwitchMoves(EditorSection::editor)) << "the switch to Montage is at once";
  EXPECT_EQ(view->assemblyWorkspaceHolder()->graphicsEffect(), nullptr) << "Montage is in place at once";

  source.turnOn(*this);
  ASSERT_TRUE(QTest::qWaitFor([] { return !VornFoundation::reducesMotion(); }, kHeardWithin))
      << "the application hears the desktop turn them on again while it runs";
  EXPECT_TRUE(sectionSwitchMoves(EditorSection::canvas)) << "the switch back to the Storyboard moves";

  // Gone with the application: a later one starts from what the desktop says then.
  view = nullptr;
  app.reset();
  EXPECT_FALSE(VornFoundation::reducesMotion());
}

// The motion the views time by the effects intensity, not through the presence steps, takes the setting too: back
// from the editor, the project list is there at once.
TEST_P(ApplicationDesktopAnimations, WithAnimationsOffLeavingTheEditorForTheProjectListIsAtOnce) {
  GetParam().turnOff(*this);
  if (portal && !portal->isServing()) {
    GTEST_SKIP() << "A private session bus needs dbus-daemon (the Debian package dbus-daemon)";
  }
  ASSERT_NE(open(project(QStringLiteral("Desktop"), {Track::TrackType::video})), nullptr);
  clock.emplace();
  clock->keepRunning();
  clock->advanceBy(2000);
  ASSERT_TRUE(QTest::qWaitFor([] { return VornFoundation::reducesMotion(); }, kHeardWithin));
  auto* root = app->mainWindow()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);

  view = nullptr;
  app->appState()->closeProject();
  for (int i = 0; i < 3; ++i) clock->advanceBy(0);
  RouteLayer* list = root->projectListLayer();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->layerOpacity(), list->targetOpacity()) << "the project list is in place at once";
  EXPECT_EQ(list->layerScale(), list->targetScale());
  for (RouteLayer* layer : root->findChildren<RouteLayer*>()) {
    EXPECT_EQ(layer->layerOpacity(), layer->targetOpacity()) << "no layer is on its way";
  }
}

// The project list's own entry (its header and cards fading, growing and rising in, one after another) and the entry
// canvas's fades take the setting too: back from the Library screen, the list is there at once, from every source.
TEST_P(ApplicationDesktopAnimations, WithAnimationsOffTheProjectListIsBackFromTheLibraryAtOnce) {
  GetParam().turnOff(*this);
  if (portal && !portal->isServing()) {
    GTEST_SKIP() << "A private session bus needs dbus-daemon (the Debian package dbus-daemon)";
  }
  app = std::make_unique<Application>(
      Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")},
                                {},
                                home.path(QStringLiteral("settings.ini"))});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  clock.emplace();
  clock->keepRunning();
  auto list = [this] { return app->mainWindow()->findChild<ProjectListView*>(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return list() && list()->isVisible(); }, kHeardWithin));
  ASSERT_TRUE(QTest::qWaitFor([] { return VornFoundation::reducesMotion(); }, kHeardWithin));
  auto steps = [this] {
    for (int i = 0; i < 3; ++i) clock->advanceBy(0);
  };
  steps();
  clock->advanceBy(2000);
  app->appState()->navigate(AppRoute::library());
  steps();
  clock->advanceBy(2000);

  // Back as a person who signed in on this screen comes back: the list enters the way it does after a sign-in.
  app->appState()->setProjectListEntrySource(EntryFlowAuthSource::interactive);
  app->appState()->navigate(AppRoute::projectList());
  steps();
  auto* root = app->mainWindow()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->projectListStage() == EntryFlowStage::projectsCanvas; }, kHeardWithin))
      << "the list is revealed";
  ASSERT_NE(list(), nullptr);
  int entries = 0;
  for (QWidget* item : app->mainWindow()->findChildren<QWidget*>()) {
    auto* entry = qobject_cast<ProjectItemEntryEffect*>(item->graphicsEffect());
    if (!entry || !item->isVisible()) continue;
    ++entries;
    EXPECT_EQ(entry->look().opacity, 1.0) << item->objectName().toStdString() << " is in place at once";
    EXPECT_EQ(entry->look().scale, 1.0) << item->objectName().toStdString();
    EXPECT_NE(entry->animation()->state(), QAbstractAnimation::Running) << item->objectName().toStdString();
  }
  EXPECT_GT(entries, 0) << "the list's header and cards enter";
  for (EntryCanvasShell* shell : app->mainWindow()->findChildren<EntryCanvasShell*>()) {
    for (QVariantAnimation* fade : shell->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
      EXPECT_NE(fade->state(), QAbstractAnimation::Running) << "the entry canvas's fades are at once";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ApplicationDesktopAnimations, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<DesktopSource>& info) {
                           return std::string(info.param.name);
                         });

void PrintTo(const DesktopSource& source, std::ostream* out) { *out << source.name; }

}  // namespace
}  // namespace vorn
