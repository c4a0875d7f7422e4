// What a screen reader reads of the running application: the QAccessible tree of the main window, walked from
// its root the way assistive tools walk it, over the project list and over the editor with a project open.
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "design/overlay/OverlayHost.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "preferences/PreferencesNavigation.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vorn {
namespace {

// The roles a person operates: each must have a name a screen reader can say.
bool isInteractiveRole(QAccessible::Role role) {
  // Roles that are not listed count as not interactive, so a nameless frame, group or static text
  // is no finding. A control with a role of its own is only checked for a name once that role is
  // added here.
  switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    // Items and cells count as controls because a person selects them. The canvas cards are
    // checked for names through this role.
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::HotkeyField:
      return true;
    default:
      return false;
  }
}

// Where an element sits, for a failure message: the object names on the way down, then the role.
QString elementPath(QAccessibleInterface* element) {
  QStringList names;
  // Climbs from the element to the root and prepends each name, so the outermost comes first.
  // Nodes without an object or an object name are skipped.
  for (QAccessibleInterface* node = element; node; node = node->parent()) {
    if (QObject* object = node->object(); object && !object->objectName().isEmpty()) {
      names.prepend(object->objectName());
    }
    // Tested after a name was added, so a path ends with at most five names, those nearest to the
    // element.
    if (names.size() > 4) break;
  }
  return names.join(QLatin1Char('/')) + QStringLiteral(" [role %1]").arg(static_cast<int>(element->role()));
}

// The interfaces in shown belong to Qt's accessibility cache and go away with their widgets. Use a
// walk right after making it, before anything closes or rebuilds the window.
struct AccessibleWalk {
  QStringList unnamed;                 // interactive elements without a name
  QStringList labelNotInName;          // buttons whose spoken name leaves out the words they show
  QList<QAccessibleInterface*> shown;  // every element that is not invisible
};

// The words a button shows, as a person would say them: no trailing ellipsis, no mnemonic marker.
QString spokenLabel(const QString& text) {
  // The single ellipsis character is removed wherever it stands, three dots only at the end.
  // Trimming comes last to catch spaces this leaves: "&Save As..." becomes "Save As".
  QString label = text;
  label.remove(QLatin1Char('&'));
  label.remove(QChar(0x2026));
  if (label.endsWith(QStringLiteral("..."))) label.chop(3);
  return label.trimmed();
}

// Visits a parent before its children and the children in order, so shown is in the tree's reading
// order, which the canvas test relies on. The depth limit of 80 ends the walk even if a faulty
// tree leads back into itself.
void walkAccessible(QAccessibleInterface* node, AccessibleWalk& walk, int depth = 0) {
  if (!node || !node->isValid() || depth > 80) return;
  // Leaves before the element is recorded and before its children are visited, so everything below
  // a hidden element is left out too. A page must therefore be on screen before it is walked.
  if (node->state().invisible) return;
  walk.shown.append(node);
  // A name made only of spaces counts as none, since nothing would be spoken.
  if (isInteractiveRole(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
    walk.unnamed.append(elementPath(node));
  }
  // Elements that are not buttons, or that have no object behind them, give null here and skip the
  // label check.
  if (auto* button = qobject_cast<QAbstractButton*>(node->object())) {
    const QString label = spokenLabel(button->text());
    // Only words: a number or a symbol on a button is its value, not its name; so is a picker's chosen option,
    // which it reports as its value.
    const bool words = std::any_of(label.cbegin(), label.cend(), [](QChar c) { return c.isLetter(); });
    const bool isValue = node->text(QAccessible::Value).contains(label, Qt::CaseInsensitive);
    // The name may say more than the button shows, in any case: "Export" on the button fits the
    // name "Export project". A button with only an icon has an empty label, so words is false and
    // only the check for a missing name applies.
    if (words && !isValue && !node->text(QAccessible::Name).contains(label, Qt::CaseInsensitive)) {
      walk.labelNotInName.append(elementPath(node) + QStringLiteral(": \"") + label + QStringLiteral("\" in \"") +
                                 node->text(QAccessible::Name) + QLatin1Char('"'));
    }
  }
  for (int i = 0; i < node->childCount(); ++i) walkAccessible(node->child(i), walk, depth + 1);
}

AccessibleWalk walkWindow(QWidget* window) {
  AccessibleWalk walk;
  // A window without an interface gives an empty walk, because the walk returns at once on null.
  walkAccessible(QAccessible::queryAccessibleInterface(window), walk);
  return walk;
}

// Texts that speak of another platform's keys and programs.
const QRegularExpression& otherPlatformWords() {
  // Built once and shared by later calls. The match is case-sensitive and bound to whole words:
  // "Mac" is found but "Machine" is not, and "Command-K" is found while the plain word "Command"
  // passes.
  static const QRegularExpression words(
      QStringLiteral("[\\x{2318}\\x{2325}\\x{21E7}\\x{2303}]|\\bFinder\\b|\\bMacs?\\b|"
                     "\\bCmd\\b|\\bCommand-"));
  return words;
}

// Every text a person can read or hear in the window: what the screen reader says and what the widgets show.
QStringList otherPlatformTexts(QWidget* window, const AccessibleWalk& walk) {
  QStringList texts;
  // The accessible texts come only from the elements the walk found visible.
  for (QAccessibleInterface* element : walk.shown) {
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Help}) {
      texts.append(element->text(kind));
    }
  }
  // The widgets are taken whether visible or not, so a tooltip or label on a page that is not
  // showing is checked as well.
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    texts.append(widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget)) texts.append(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts.append(button->text());
  }
  QStringList found;
  for (const QString& text : texts) {
    // A text is listed once even if the name, the tooltip and the label all repeat it, which keeps
    // a failure message short.
    if (text.contains(otherPlatformWords()) && !found.contains(text)) found.append(text);
  }
  return found;
}

// The same number gives the same id in every run, so the numbers used within one project must
// differ.
QUuid accessibilityTestID(int n) { return test::uuid(n, {.fourth = 0x8107}); }

// The whole application over a temporary home.
class ApplicationAccessibility : public ::testing::Test {
 protected:
  // The variables are set before launch creates the application, so that it finds the temporary
  // folders and not those of the person running the tests.
  ApplicationAccessibility()
      : homeVariable("HOME", home.path("home")),
        dataHome("XDG_DATA_HOME", home.path("data")),
        configHome("XDG_CONFIG_HOME", home.path("config")) {
    QDir().mkpath(home.path("home"));
    // As with a screen reader listening: views are asked for their elements as soon as they name themselves.
    QAccessible::setActive(true);
  }
  ~ApplicationAccessibility() override {
    // Members are destroyed only after this body has run. Without the explicit reset, the windows
    // would still exist when accessibility is switched off.
    app.reset();
    QAccessible::setActive(false);
  }

  void launch(QStringList arguments) {
    // The first argument stands for the program's own path, as in a real argument list. With no
    // further arguments the tests expect the project list, and with a bundle's path they expect
    // the editor.
    app = std::make_unique<Application>(Application::LaunchInputs{
        QStringList{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")} + arguments,
        {},
        home.path("settings.ini")});
    // A fixed size keeps the layout, and with it what is visible to the walk, the same from run to
    // run.
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
  }

  // A project with a clip on each of three tracks and cards of several kinds on its canvas.
  QString writeBundle() {
    Project project;
    project.id = accessibilityTestID(1);
    project.revisionID = accessibilityTestID(2);
    // openEditor waits for exactly this name, so the two must be changed together.
    project.name = QStringLiteral("Harbour Film");
    project.shortID = QStringLiteral("HF-0107");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    const std::pair<const char*, Track::TrackType> tracks[] = {
        {"VIDEO 1", Track::TrackType::video}, {"AUDIO 1", Track::TrackType::audio}, {"TEXT 1", Track::TrackType::text}};
    // Starts clear of the ids 1 and 2 used above. Three tracks take three ids each, 10 to 18, and
    // three cards take two each, 19 to 24.
    int n = 10;
    for (const auto& [name, type] : tracks) {
      Track track;
      track.id = accessibilityTestID(n++);
      track.name = QString::fromLatin1(name);
      track.type = type;
      Clip clip;
      clip.id = accessibilityTestID(n++);
      clip.assetID = accessibilityTestID(n++);
      clip.startTime = 0;
      clip.duration = 4;
      clip.sourceDuration = 4;
      // Audio and text tracks get clips of their own kind, and what remains is video. The clip is
      // then named after its track, so "VIDEO 1" holds "video 1".
      clip.mediaKind = type == Track::TrackType::audio  ? CardKind::audio
                       : type == Track::TrackType::text ? CardKind::text
                                                        : CardKind::video;
      clip.name = track.name.toLower();
      track.clips = {clip};
      project.timeline.tracks.append(track);
    }
    const std::pair<CardKind, const char*> cards[] = {
        {CardKind::text, "Opening titles"}, {CardKind::stickyNote, ""}, {CardKind::image, "Harbour at dusk"}};
    double x = 0;
    for (const auto& [kind, label] : cards) {
      CanvasCard card;
      card.id = accessibilityTestID(n++);
      card.assetID = accessibilityTestID(n++);
      card.kind = kind;
      // The sticky note's label is empty on purpose: the canvas test expects such a card to be
      // named by its kind.
      card.label = QString::fromUtf8(label);
      card.worldPosition = {x, 0};
      card.worldSize = CanvasCard::defaultWorldSize(kind);
      // The cards stand side by side at 0, 600 and 1200, so some may lie outside the visible part
      // of the canvas.
      x += 600;
      project.canvas.cards.append(card);
    }
    const QString bundle = home.path("projects/Harbour Film.vornproj");
    QDir().mkpath(home.path("projects"));
    ProjectDocumentIO::writeNewBundle(project, bundle);
    return bundle;
  }

  EditorView* openEditor() {
    launch({writeBundle()});
    // An editor can be on screen before its document is in, so its existence is not enough:
    // loading must have ended and the project must have the expected name.
    const bool loaded = QTest::qWaitFor(
        [&] {
          EditorState* state = editorStateOfActiveEditor(app->appState()->activeEditorState());
          return state && !state->isLoadingProject() && state->fullProject().name == QStringLiteral("Harbour Film");
        },
        10000);
    // Null means that the project did not load in ten seconds. Callers assert on it before using
    // the view.
    return loaded ? app->mainWindow()->findChild<EditorView*>() : nullptr;
  }

  // Declared first because the variables below are initialised with paths inside it. Members go in
  // reverse order, so the folder also outlasts them.
  test::TempDir home;
  test::ScopedEnvironmentVariable homeVariable;
  test::ScopedEnvironmentVariable dataHome;
  test::ScopedEnvironmentVariable configHome;
  std::unique_ptr<Application> app;
};

TEST_F(ApplicationAccessibility, TheProjectListNamesEveryControlAndCountsItsProjectsFromTheFirstShow) {
  launch({});
  ProjectListView* list = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        list = app->mainWindow()->findChild<ProjectListView*>();
        return list && list->isVisible();
      },
      test::kHangMilliseconds));
  QCoreApplication::processEvents();
  // The first list after launch already says how many projects it shows.
  QAccessibleInterface* listElement = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(listElement, nullptr);
  // The pattern covers the whole value: "12 projects" fits, while an empty value or a text about
  // loading does not.
  EXPECT_TRUE(listElement->text(QAccessible::Value).contains(QRegularExpression(QStringLiteral("^\\d+ projects$"))))
      << listElement->text(QAccessible::Value).toStdString();

  const AccessibleWalk walk = walkWindow(app->mainWindow());
  // Compared with an empty list instead of testing for emptiness, so that a failure prints the
  // path of each offending element.
  EXPECT_EQ(walk.unnamed, QStringList{});
  EXPECT_EQ(walk.labelNotInName, QStringList{});
  EXPECT_EQ(otherPlatformTexts(app->mainWindow(), walk), QStringList{});

  // The settings window, on both of its panes; the pane shown is shared by every window of the process, so the
  // one shown before is put back.
  const PreferencesTab shownBefore = PreferencesNavigation::shared().tab();
  for (const PreferencesTab tab :
       {PreferencesTab(PreferencesTab::Case::general), PreferencesTab(PreferencesTab::Case::systemPrompts)}) {
    SCOPED_TRACE(tab.rawValue().toStdString());
    // The pane is chosen before the action is triggered. On the second round the window may still
    // be open from the first, so the same action also has to serve a window already on screen.
    PreferencesNavigation::shared().setTab(tab);
    app->commands()->action(QStringLiteral("settings"))->trigger();
    QCoreApplication::processEvents();
    SettingsWindow* settings = app->settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    const AccessibleWalk settingsWalk = walkWindow(settings);
    EXPECT_EQ(settingsWalk.unnamed, QStringList{});
    EXPECT_EQ(otherPlatformTexts(settings, settingsWalk), QStringList{});
  }
  PreferencesNavigation::shared().setTab(shownBefore);
}

TEST_F(ApplicationAccessibility, TheEditorNamesEveryControlAndShowsTheCanvasCardsInBothSections) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  for (const EditorSection section : {EditorSection::canvas, EditorSection::editor}) {
    SCOPED_TRACE(section == EditorSection::canvas ? "canvas" : "editor");
    view->selectSection(section);
    // Hidden elements are skipped by the walk, so it must wait until the section is visible or it
    // would pass over the content under test.
    ASSERT_TRUE(QTest::qWaitFor(
        [view, section] {
          QWidget* shown = section == EditorSection::canvas ? view->canvasSection() : view->assemblyWorkspace();
          return shown && shown->isVisible();
        },
        test::kHangMilliseconds));
    QCoreApplication::processEvents();
    const AccessibleWalk walk = walkWindow(app->mainWindow());
    EXPECT_EQ(walk.unnamed, QStringList{});
    EXPECT_EQ(walk.labelNotInName, QStringList{});
    EXPECT_EQ(otherPlatformTexts(app->mainWindow(), walk), QStringList{});
    if (section != EditorSection::canvas) continue;

    // Each card is an element of its own, named and described by its kind (never by board coordinates), that a
    // press selects; and the rail's entries press.
    QStringList cards;
    QList<QAccessibleInterface*> cardElements;
    // One entry that is not a button, or that offers no press action, turns this false for good,
    // because each later result is joined to it with a logical and.
    bool railPresses = true;
    for (QAccessibleInterface* element : walk.shown) {
      const QString description = element->text(QAccessible::Description);
      // Other lists in the window have items too. The description ending in a kind such as "Text
      // card" is what picks out the cards, and the leading space keeps the match to a separate
      // word.
      if (element->role() == QAccessible::ListItem && description.contains(QStringLiteral(" card"))) {
        QString kind = description;
        // Whether a card is in view depends on the canvas's position, not on its kind, so "Image
        // card, out of view" is compared as "Image card".
        kind.remove(QStringLiteral(", out of view"));
        cards.append(element->text(QAccessible::Name) + QStringLiteral(" | ") + kind);
        EXPECT_FALSE(description.contains(QRegularExpression(QStringLiteral("\\d")))) << description.toStdString();
        EXPECT_TRUE(element->state().focusable);
        cardElements.append(element);
      }
      QObject* object = element->object();
      // An element need not have an object behind it, so the pointer is tested before its name is
      // read.
      if (object && object->objectName().startsWith(QStringLiteral("canvas.rail."))) {
        QAccessibleActionInterface* actions = element->actionInterface();
        railPresses = railPresses && element->role() == QAccessible::Button && actions &&
                      actions->actionNames().contains(QAccessibleActionInterface::pressAction());
      }
    }
    // The order is that of the walk and matches the order in which writeBundle added the cards.
    EXPECT_EQ(cards, (QStringList{QStringLiteral("Opening titles | Text card"),
                                  QStringLiteral("Sticky Note card | Sticky Note card"),
                                  QStringLiteral("Harbour at dusk | Image card")}));
    EXPECT_TRUE(railPresses);
    // Stops the test here if a card is missing, because first and last below need a list that is
    // not empty.
    ASSERT_EQ(cardElements.size(), 3);
    QAccessibleActionInterface* press = cardElements.last()->actionInterface();
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    // The state is asked for again after the press, through the element found before it, so the
    // element must report live state. The press has to move the focus as well as the selection.
    EXPECT_TRUE(cardElements.last()->state().selected);
    EXPECT_TRUE(cardElements.last()->state().focused);
    // The press selects the one card and not the whole canvas.
    EXPECT_FALSE(cardElements.first()->state().selected);
  }
}

TEST_F(ApplicationAccessibility, TheInspectorOfASelectedClipAndItsModifierPickerNameEveryControl) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  view->selectSection(EditorSection::editor);
  EditorState* state = editorStateOfActiveEditor(app->appState()->activeEditorState());
  ASSERT_NE(state, nullptr);
  // The first track written by writeBundle is the video track. The clip is copied, so its id stays
  // usable whatever the selection does to the timeline.
  const Clip videoClip = state->timelineState().timeline().tracks.first().clips.first();
  state->timelineState().selectClip(videoClip.id, false);

  InspectorPaneView* pane = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QCoreApplication::sendPostedEvents();
        auto* workspace = view->findChild<EditorAssemblyWorkspace*>();
        // Workspace, column and content may each still be missing while the view is being built,
        // so every step passes null on and the wait simply tries again.
        EditorWorkspaceInspectorPane* column = workspace ? workspace->inspectorPane() : nullptr;
        pane = column ? qobject_cast<InspectorPaneView*>(column->contentWidget()) : nullptr;
        // The pane can exist before it has anything in it. Walking it then would find no controls
        // to check.
        return pane && pane->contentChild();
      },
      test::kHangMilliseconds));
  const AccessibleWalk inspectorWalk = walkWindow(app->mainWindow());
  EXPECT_EQ(inspectorWalk.unnamed, QStringList{});
  EXPECT_EQ(otherPlatformTexts(app->mainWindow(), inspectorWalk), QStringList{});

  auto* add = pane->findChild<QWidget*>(QStringLiteral("inspector-modifiers-add"));
  ASSERT_NE(add, nullptr);
  // A real click at the button's centre, so the picker opens through the same path as for a
  // person.
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->pickerLayer() != nullptr; }, test::kHangMilliseconds));
  auto* picker = pane->pickerLayer()->findChild<ModifierPickerPopover*>();
  ASSERT_NE(picker, nullptr);
  QCoreApplication::processEvents();
  // Walks the window the picker actually sits in, which holds whether it is a layer of the main
  // window or a window of its own.
  const AccessibleWalk pickerWalk = walkWindow(picker->window());
  EXPECT_EQ(pickerWalk.unnamed, QStringList{});
  EXPECT_EQ(otherPlatformTexts(picker->window(), pickerWalk), QStringList{});
  // The picker's rows are there to be read, not just its frame.
  const bool listsRows = std::any_of(pickerWalk.shown.begin(), pickerWalk.shown.end(), [](QAccessibleInterface* e) {
    QObject* object = e->object();
    return object && object->objectName().startsWith(QStringLiteral("inspector-modifier-picker-"));
  });
  // A picker without rows would have no nameless controls either, so the checks above would pass
  // on it. At least one element with a row's name prefix is required.
  EXPECT_TRUE(listsRows);
}

}  // namespace
}  // namespace vorn
