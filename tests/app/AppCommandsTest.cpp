/*
 * Checks the menu bar's commands against a real AppState and a fake editor, reading results from
 * the actions' enabled flags, titles and shortcuts, and from the calls the fake records. Each test
 * puts the state in a situation (route, user, open editor, history or section), then reads the
 * actions at once, with no refresh call between, so the menu has to follow the state by itself.
 * Commands run through QAction::trigger, which does nothing on a disabled action; a test that
 * expects an effect therefore also depends on the item being enabled at that moment.
 */
#include "app/AppCommands.h"

#include "app/AppState.h"
#include "platform/SoftwareUpdater.h"

#include "FakeEditor.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace vorn {
namespace {

AppLaunchConfiguration verification() {
  AppLaunchConfiguration c;
  c.mode = AppLaunchMode::verification;
  return c;
}

// Builds a fresh state, menu bar and command set for each test. GoogleTest makes a new fixture
// object per test, so routes, users and flags set by one test do not reach the next.
class AppCommandsTest : public ::testing::Test {
 protected:
  AppCommandsTest() : state(verification(), 0), commands(&state, &updater, &menuBar) {}

  // Collects the keys of the enabled actions by cutting the prefix off their object names:
  // "vorn-menu-undo" gives "undo". The cut goes by length and does not check the prefix, so an
  // action named differently would show up as a garbled key. Comparing the whole set catches items
  // that are wrongly on as well as items that are wrongly off.
  std::set<QString> enabled() const {
    std::set<QString> keys;
    for (QAction* action : commands.allActions()) {
      if (action->isEnabled()) keys.insert(action->objectName().mid(QStringLiteral("vorn-menu-").size()));
    }
    return keys;
  }
  // The looked-up action is dereferenced unchecked here and in trigger, so the key has to name an
  // existing command.
  QString title(const char* key) const { return commands.action(QString::fromLatin1(key))->text(); }
  void trigger(const char* key) { commands.action(QString::fromLatin1(key))->trigger(); }

  // The order of these members matters: commands is given pointers to the other three, so it is
  // declared last, to be built after them and destroyed before them.
  SoftwareUpdater updater;
  AppState state;
  QMenuBar menuBar;
  AppCommands commands;
};

// The base set for the comparisons, not a promise for every route: newProject is off on the
// sign-in and waitlist routes, and checkForUpdates is off when there is no updater. viewLibrary is
// left out because it depends on the route, so tests add it where it applies.
const std::set<QString> kAlways = {"newProject", "openProject", "settings", "quit", "checkForUpdates"};

// Takes the base by value, so kAlways and the other named sets stay unchanged. A key already in
// the base is ignored.
std::set<QString> with(std::set<QString> base, std::initializer_list<const char*> more) {
  for (const char* key : more) base.insert(QString::fromLatin1(key));
  return base;
}

TEST_F(AppCommandsTest, WithoutAnEditorOnlyTheProjectItemsAreEnabledPerRoute) {
  EXPECT_EQ(enabled(), with(kAlways, {"viewLibrary"}));
  for (const char* key : {"toggleTimeline", "toggleLeftRail", "toggleRulers", "toggleInspector"}) {
    EXPECT_TRUE(title(key).startsWith(QStringLiteral("Show "))) << key;
  }
  EXPECT_EQ(title("toggleCanvasPreview"), QStringLiteral("Show Canvas Preview"));

  struct RouteCase {
    AppRoute route;
    bool libraryEnabled;
    bool newProjectEnabled;
  };
  // viewLibrary is off on the library route itself, where newProject stays on; the two account
  // routes turn both off. The editor row navigates without activating an editor, so the route
  // alone decides these items.
  const RouteCase routes[] = {{AppRoute::signIn(), false, false},
                              {AppRoute::waitlist(), false, false},
                              {AppRoute::library(), false, true},
                              {AppRoute::projectList(), true, true},
                              {AppRoute::editor(ProjectStub{}), true, true}};
  for (const RouteCase& c : routes) {
    state.navigate(c.route);
    EXPECT_EQ(commands.action("viewLibrary")->isEnabled(), c.libraryEnabled) << c.route.name().toStdString();
    EXPECT_EQ(commands.action("newProject")->isEnabled(), c.newProjectEnabled) << c.route.name().toStdString();
    EXPECT_TRUE(commands.action("openProject")->isEnabled());
  }
}

// New Project never leaves a request behind that nothing takes: from an open project or the Library it goes to the
// project list, which takes it; on the account screens it is off and does nothing.
TEST_F(AppCommandsTest, NewProjectReachesTheProjectListOrIsOff) {
  state.navigate(AppRoute::signIn());
  trigger("newProject");
  EXPECT_FALSE(state.showNewProjectSheet());
  for (const AppRoute& from : {AppRoute::editor(ProjectStub{}), AppRoute::library()}) {
    state.navigate(from);
    trigger("newProject");
    EXPECT_EQ(state.route(), AppRoute::projectList()) << from.name().toStdString();
    EXPECT_TRUE(state.showNewProjectSheet());
    // Clears the request so that the next pass can see true only if its own trigger set it.
    state.setShowNewProjectSheet(false);
  }
}

TEST_F(AppCommandsTest, FeedbackNeedsASignedInUserWhoMaySubmitIt) {
  // The permission has three states, and an unknown one counts as a refusal. The granting case
  // comes last, so the sign-out after the loop starts from an enabled item and has to turn it off.
  const std::pair<std::optional<bool>, bool> cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
  for (const auto& [canSubmit, expected] : cases) {
    state.setCurrentUser(UserDTO{QStringLiteral("u1"), std::nullopt, std::nullopt, std::nullopt, canSubmit});
    EXPECT_EQ(commands.action("sendFeedback")->isEnabled(), expected);
  }
  state.setCurrentUser(std::nullopt);
  EXPECT_FALSE(commands.action("sendFeedback")->isEnabled());

  // The fixture's commands have an updater, so the case without one needs its own state and menu
  // bar.
  AppState other(verification(), 0);
  QMenuBar bar;
  AppCommands withoutUpdater(&other, nullptr, &bar);
  EXPECT_FALSE(withoutUpdater.action("checkForUpdates")->isEnabled());
}

TEST_F(AppCommandsTest, EditorItemsFollowTheOpenEditorAndItsSection) {
  test::FakeEditor editor;
  // Set before activation, so the first comparison sees the canvas section from the start; later
  // changes go through the setters while the editor is active.
  editor.section = EditorSection::canvas;
  state.openProject(ProjectStub{});
  state.activateEditor(&editor);
  const std::set<QString> canvasSection =
      with(kAlways, {"viewLibrary", "closeProject", "importMedia", "projectSettings", "save", "newVideo", "newImage",
                     "newText", "toggleInspector"});
  EXPECT_EQ(enabled(), canvasSection);

  // The arguments are whether undo and redo are possible, in that order, so here undo alone joins
  // the set.
  editor.setHistory(true, false);
  EXPECT_EQ(enabled(), with(canvasSection, {"undo"}));
  editor.setHistory(true, true);
  editor.setSection(EditorSection::editor);
  // redo is in this list because of the history change above; the other additions besides undo
  // come from the section.
  EXPECT_EQ(enabled(),
            with(canvasSection, {"undo", "redo", "splitClip", "addTransition", "trimEndFrameEarlier", "trimEndFrameLater",
                                 "trimStartFrameEarlier", "trimStartFrameLater", "trimEndSecondEarlier",
                                 "trimEndSecondLater", "trimStartSecondEarlier", "trimStartSecondLater", "zoomIn",
                                 "zoomOut", "zoomToFit", "actualSize", "toggleTimeline", "toggleLeftRail",
                                 "toggleRulers", "toggleCanvasPreview", "playPause", "goToStart", "goToEnd",
                                 "stepBack", "stepForward"}));

  EXPECT_EQ(title("toggleTimeline"), QStringLiteral("Hide Timeline"));
  EXPECT_EQ(title("toggleRulers"), QStringLiteral("Show Rulers"));
  trigger("toggleTimeline");
  trigger("toggleRulers");
  EXPECT_EQ(title("toggleTimeline"), QStringLiteral("Show Timeline"));
  EXPECT_EQ(title("toggleRulers"), QStringLiteral("Hide Rulers"));

  state.deactivateEditor(&editor);
  EXPECT_EQ(enabled(), with(kAlways, {"viewLibrary"}));
  EXPECT_EQ(title("toggleInspector"), QStringLiteral("Show Inspector"));
}

TEST_F(AppCommandsTest, ActionsReachTheEditorAndTimelineAndDoNothingWithoutOne) {
  test::FakeEditor editor;
  editor.fakeTimeline.timelineDuration = 42;
  editor.setHistory(true, true);
  state.activateEditor(&editor);
  trigger("playPause");
  trigger("playPause");
  trigger("goToStart");
  trigger("goToEnd");
  trigger("stepBack");
  trigger("stepForward");
  trigger("splitClip");
  trigger("addTransition");
  trigger("trimStartSecondLater");
  trigger("zoomToFit");
  trigger("actualSize");
  // Eleven triggers give thirteen entries, since goToStart and goToEnd each pause before they
  // seek. The target of "seek 42" is the duration set above.
  EXPECT_EQ(editor.fakeTimeline.calls,
            (std::vector<QString>{"play", "pause", "pause", "seek 0", "pause", "seek 42", "step -1", "step 1", "split",
                                  "add transition", "Trim Start One Second Later", "fit", "actual size"}));
  trigger("undo");
  trigger("redo");
  trigger("save");
  trigger("newVideo");
  trigger("newText");
  trigger("importMedia");
  // New items and the importer do not go through this call list; the fake keeps them in drafts and
  // importerPresented.
  EXPECT_EQ(editor.calls, (std::vector<QString>{"undo", "redo", "save"}));
  EXPECT_EQ(editor.drafts, (std::vector<GenerationDraftKind>{GenerationDraftKind::video, GenerationDraftKind::text}));
  EXPECT_TRUE(editor.importerPresented);

  // A stale enabled item that runs after the editor went away does nothing.
  state.deactivateEditor(&editor);
  for (QAction* action : commands.allActions()) {
    if (action->objectName() == QStringLiteral("vorn-menu-quit")) continue;
    if (action->objectName() == QStringLiteral("vorn-menu-openProject")) continue;
    if (action->objectName() == QStringLiteral("vorn-menu-checkForUpdates")) continue;
    // Enabling by hand is needed because trigger on a disabled action would be ignored and the
    // check would prove nothing. The counts afterwards must equal those from before the editor
    // left.
    action->setEnabled(true);
    action->trigger();
  }
  EXPECT_EQ(editor.calls.size(), 3u);
  EXPECT_EQ(editor.fakeTimeline.calls.size(), 13u);
}

TEST_F(AppCommandsTest, TimelineZoomClampsRateAndScroll) {
  test::FakeEditor editor;
  auto& timeline = editor.fakeTimeline;
  state.activateEditor(&editor);

  // The rate stays within 10 to 500 pixels per second; zooming past either end leaves it where it
  // is.
  timeline.pps = 500;
  trigger("zoomIn");
  EXPECT_EQ(timeline.pps, 500);
  timeline.pps = 10;
  trigger("zoomOut");
  EXPECT_EQ(timeline.pps, 10);

  // While the viewport width is still unknown the scroll offset is left alone.
  timeline.pps = 100;
  timeline.scroll = 30;
  timeline.timelineDuration = 4;
  trigger("zoomOut");
  // One step is a factor of 1.25: 100 / 1.25 = 80 here, 80 / 1.25 = 64 next, and 100 * 1.25 = 125
  // when zooming in.
  EXPECT_DOUBLE_EQ(timeline.pps, 80);
  EXPECT_EQ(timeline.scroll, 30);

  // A short timeline counts as 10 s: 800 px at 80 px/s shows all of it, so the scroll goes to 0.
  timeline.viewportWidth = 800;
  trigger("zoomOut");
  EXPECT_DOUBLE_EQ(timeline.pps, 64);
  EXPECT_EQ(timeline.scroll, 0);

  // A long timeline keeps the scroll within its end.
  timeline.timelineDuration = 100;
  timeline.pps = 100;
  timeline.scroll = 99;
  trigger("zoomIn");
  EXPECT_DOUBLE_EQ(timeline.pps, 125);
  // Scroll is in seconds and its limit uses the new rate: 800 px at 125 px/s shows 6.4 s, so 99 is
  // pulled back to 93.6. The old rate of 100 would have given 92.
  EXPECT_DOUBLE_EQ(timeline.scroll, 100 - 800 / 125.0);
}

TEST_F(AppCommandsTest, CanvasPreviewSwitchesToTheTimelineBeforeHiding) {
  test::FakeEditor editor;
  state.activateEditor(&editor);
  trigger("toggleCanvasPreview");
  EXPECT_TRUE(editor.previewShown);
  EXPECT_EQ(title("toggleCanvasPreview"), QStringLiteral("Hide Canvas Preview"));

  // The title says Hide only when the preview is shown with the timeline as its source. Shown with
  // the selection, it reads Show, and the next trigger changes the source and keeps the preview
  // up; the trigger after that hides it.
  editor.previewSource = CanvasPreviewSource::selection;
  editor.setShowCanvasCompositionPreview(true);
  EXPECT_EQ(title("toggleCanvasPreview"), QStringLiteral("Show Canvas Preview"));
  trigger("toggleCanvasPreview");
  EXPECT_TRUE(editor.previewShown);
  EXPECT_EQ(editor.previewSource, CanvasPreviewSource::timeline);
  EXPECT_EQ(title("toggleCanvasPreview"), QStringLiteral("Hide Canvas Preview"));

  trigger("toggleCanvasPreview");
  EXPECT_FALSE(editor.previewShown);
  EXPECT_EQ(editor.previewSource, CanvasPreviewSource::timeline);
}

TEST_F(AppCommandsTest, RequestFlagsAndRoutesFromTheMenu) {
  QSignalSpy sheet(&state, &AppState::showNewProjectSheetChanged);
  trigger("newProject");
  trigger("newProject");
  EXPECT_TRUE(state.showNewProjectSheet());
  // The second trigger finds the request still set, so the change signal fires once.
  EXPECT_EQ(sheet.count(), 1);

  // Without a user who may submit feedback the item is disabled and the trigger below would do
  // nothing.
  state.setCurrentUser(UserDTO{QStringLiteral("u1"), std::nullopt, std::nullopt, std::nullopt, true});
  trigger("sendFeedback");
  EXPECT_TRUE(state.feedbackRequested());

  trigger("viewLibrary");
  EXPECT_EQ(state.route(), AppRoute::library());
  EXPECT_EQ(state.previousRoute(), AppRoute::projectList());
  EXPECT_FALSE(commands.action("viewLibrary")->isEnabled());

  QString shown;
  // The presenter holds a reference to the local string, so it must not run after this test body
  // ends.
  commands.setUpdateMessagePresenter([&shown](const QString& text) { shown = text; });
  trigger("checkForUpdates");
  EXPECT_TRUE(shown.contains(QStringLiteral("package manager")));
}

TEST_F(AppCommandsTest, ShortcutsMapCommandToControlAndAvoidDesktopKeys) {
  const std::pair<const char*, QKeySequence> expected[] = {
      {"newProject", QKeySequence("Ctrl+N")},
      {"openProject", QKeySequence("Ctrl+O")},
      {"viewLibrary", QKeySequence("Ctrl+Shift+L")},
      {"closeProject", QKeySequence("Ctrl+W")},
      {"importMedia", QKeySequence("Ctrl+I")},
      {"save", QKeySequence("Ctrl+S")},
      {"undo", QKeySequence("Ctrl+Z")},
      {"redo", QKeySequence("Ctrl+Shift+Z")},
      {"splitClip", QKeySequence("Ctrl+B")},
      {"addTransition", QKeySequence("Ctrl+T")},
      // The comma and period trim the selected clip's end, with Alt its start, with Shift by a second.
      {"trimEndFrameEarlier", QKeySequence(",")},
      {"trimEndFrameLater", QKeySequence(".")},
      {"trimStartFrameEarlier", QKeySequence("Alt+,")},
      {"trimStartFrameLater", QKeySequence("Alt+.")},
      {"trimEndSecondEarlier", QKeySequence("Shift+,")},
      {"trimEndSecondLater", QKeySequence("Shift+.")},
      {"trimStartSecondEarlier", QKeySequence("Alt+Shift+,")},
      {"trimStartSecondLater", QKeySequence("Alt+Shift+.")},
      {"newVideo", QKeySequence("Ctrl+Shift+V")},
      {"newImage", QKeySequence("Ctrl+Shift+I")},
      {"newText", QKeySequence("Ctrl+Shift+T")},
      {"zoomIn", QKeySequence("Ctrl++")},
      {"zoomOut", QKeySequence("Ctrl+-")},
      {"zoomToFit", QKeySequence("Ctrl+Shift+0")},
      {"actualSize", QKeySequence("Ctrl+0")},
      {"toggleTimeline", QKeySequence("Ctrl+Alt+Shift+T")},
      {"toggleLeftRail", QKeySequence("Ctrl+Alt+Shift+L")},
      {"toggleRulers", QKeySequence("Ctrl+Alt+R")},
      {"toggleInspector", QKeySequence("Ctrl+Alt+I")},
      {"toggleCanvasPreview", QKeySequence("Ctrl+Shift+P")},
      {"playPause", QKeySequence("Space")},
      {"goToStart", QKeySequence("Home")},
      {"goToEnd", QKeySequence("End")},
      {"stepBack", QKeySequence("Left")},
      {"stepForward", QKeySequence("Right")},
  };
  std::set<QKeySequence> seen;
  for (const auto& [key, sequence] : expected) {
    EXPECT_EQ(commands.action(QString::fromLatin1(key))->shortcut(), sequence) << key;
  }
  // Goes through every action and all its shortcuts, not just the table's first ones, so a clash
  // with an item missing from the table is also found. insert reports false for a sequence already
  // seen.
  for (QAction* action : commands.allActions()) {
    for (const QKeySequence& s : action->shortcuts()) {
      EXPECT_TRUE(seen.insert(s).second) << "shortcut used twice: " << s.toString().toStdString();
    }
  }
}

}  // namespace
}  // namespace vorn
