// A person with only a keyboard, and a screen reader reading the accessibility bus, in the application as it is
// built: every step is a key press delivered to the window that has the focus, as the platform delivers it (no
// pointer event, no call into the views), and what the person hears is read over the bus (a session of its own,
// see support/AccessibilityBus.h).

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "canvas/board/CanvasBoard.h"
#include "design/DesktopAnimationsOff.h"
#include "design/ManualAnimationClock.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/PresenceTransition.h"
#include "design/inputs/MultilineEditor.h"
#include "design/inputs/TextField.h"
#include "design/property/CurveEditor.h"
#include "editor/CanvasState.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/dialogs/ProjectLoadingOverlay.h"
#include "editor/view/EditorView.h"
#include "editor/view/rail/RailItemButton.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorUnifiedContextPanel.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "generation/SystemPromptsStore.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/GenerationSystemPromptOverlay.h"
#include "generation/views/textstudio/TextStudioPanel.h"
#include "generation/views/textstudio/TextStudioReaderColumn.h"
#include "inspector/editors/ProjectSettingsView.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/sections/InspectorHeaderView.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "inspector/sections/TextContentSections.h"
#include "modifiers/visual/CurvesModifier.h"
#include "platform/PlatformText.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "preferences/SystemPromptsPreferencesView.h"
#include "projects/ProjectFormSheet.h"
#include "projects/ProjectListView.h"
#include "projects/ProjectRow.h"
#include "render/export/ExportScope.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AccessibilityBus.h"
#include "support/FakeBackend.h"
#include "support/Waits.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/monitor/PlayerController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace vorn {
namespace {

// Whether every key a click let go of has reached the application's widgets: the key itself, then its modifiers
// in the order QTest lets go of them. A click with modifiers lets go of several keys, and the bridge hands each on
// by itself: the last of them may still be on its way when the key has arrived, and the next click's wait must not
// end on it.
class KeyReleases final : public QObject {
 public:
  KeyReleases(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    m_awaited.append(key);
    for (const auto& [modifier, modifierKey] : {std::pair{Qt::MetaModifier, Qt::Key_Meta},
                                                {Qt::AltModifier, Qt::Key_Alt},
                                                {Qt::ControlModifier, Qt::Key_Control},
                                                {Qt::ShiftModifier, Qt::Key_Shift}}) {
      if (modifiers.testFlag(modifier)) m_awaited.append(modifierKey);
    }
    qApp->installEventFilter(this);
  }
  bool allArrived() const { return m_arrived == m_awaited.size(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A release the focused widget leaves goes on to its parents: the one after it is another key's.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType() && !allArrived() &&
        static_cast<QKeyEvent*>(event)->key() == m_awaited.at(m_arrived)) {
      ++m_arrived;
    }
    return false;
  }

 private:
  QList<int> m_awaited;
  qsizetype m_arrived = 0;
};

// The key a click lets go of: a character's is the key that types it.
Qt::Key releasedKey(Qt::Key key) { return key; }
Qt::Key releasedKey(char character) { return QTest::asciiToKey(character); }

// A key pressed and let go, as the platform delivers it, once it has reached the application's widgets: while a
// screen reader listens on the bus, the accessibility bridge holds each key until the bus says no reader took it,
// and hands it on after that.
template <typename Target, typename Key>
void clickKey(Target* target, Key key, Qt::KeyboardModifiers modifiers = {}) {
  KeyReleases released(releasedKey(key), modifiers);
  QTest::keyClick(target, key, modifiers);
  // Far longer than the bus's answer takes on a busy machine; a key that reaches no widget ends the wait there.
  (void)QTest::qWaitFor([&] { return released.allArrived(); }, 5000);
}

// Typed key by key into a window, as a keyboard does (Latin-1 text).
void typeInto(QWindow* window, const QString& text) {
  for (const QChar c : text) clickKey(window, c.toLatin1());
}

using test::AccessibilityBusSession;
using test::AtSpiHeardEvent;
using test::AtSpiNode;
using test::AtSpiReader;

// The application started without a project, on its project list, over the fixture's temporary home; the home
// folder is temporary too, so the file dialogs open there.
class ApplicationKeyboardOnly : public test::ApplicationEditorFixture {
 public:
  // The steps of a table's rows reach the application as the test does.
  using ApplicationEditorFixture::app;
  using ApplicationEditorFixture::editor;
  using ApplicationEditorFixture::view;

  ApplicationKeyboardOnly() : homeFolder("HOME", home.path("home")) { QDir().mkpath(home.path("home")); }

  // Return in the New Project form's name field, the save dialog taking its own Return at the place it proposes
  // (`beforeKey` run just before): the editor of the project made comes up, named `name`, its project loaded.
  testing::AssertionResult returnMakesTheProject(const QString& name, std::function<void()> beforeKey = {});

  void launchOnProjectList() {
    app = std::make_unique<Application>(
        Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")},
                                  {},
                                  home.path("settings.ini")});
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
    app->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  }

  // The application as launched with no stored session, its window active, on the sign-in card.
  void launchOnSignIn() {
    app = std::make_unique<Application>(
        Application::LaunchInputs{{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path("settings.ini")});
    app->mainWindow()->resize(1280, 800);
    app->mainWindow()->show();
    app->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->hasCompletedInitialSessionValidation(); },
                                test::kHangMilliseconds));
    ASSERT_EQ(app->appState()->route(), AppRoute::signIn());
  }

  // The project opened as the application opens it, in its window made active so that the keys reach it.
  // A project of one two-second clip of a movie, "shot", on its video track, opened in the active window: the clip,
  // none when the project did not open.
  std::optional<Clip> openWithOneClip(const QString& name) {
    Project made = project(name, {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    const Clip clip = clipOf(shot, CardKind::video, 2);
    made.timeline.tracks.first().clips.append(clip);
    if (!openInActiveWindow(made)) return std::nullopt;
    return clip;
  }
  // A project of one movie card, "shot", at the canvas's centre, opened in the active window.
  bool openWithOneCard(const QString& name) {
    Project made = project(name, {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    made.canvas.cards = {cardOf(shot, CardKind::video, 0, 0)};
    return openInActiveWindow(made);
  }
  // The canvas section brought to the front, and its board once it shows; none when it never does.
  CanvasBoard* canvasInFront() {
    view->selectSection(EditorSection::canvas);
    auto* board = view->findChild<CanvasBoard*>(QStringLiteral("editor.canvas.board"));
    if (!board || !QTest::qWaitFor([&] { return board->isVisible(); }, test::kHangMilliseconds)) return nullptr;
    return board;
  }
  // The first point along the middle of the canvas's ground, well left of `card` (a card's centre on the screen),
  // where nothing lies over the canvas.
  static std::optional<QPoint> emptyGroundLeftOf(QWidget* ground, QPointF card) {
    for (int x = ground->width() / 8; x < card.x() - 200; x += 20) {
      const QPoint point(x, ground->height() / 2);
      if (QApplication::widgetAt(ground->mapToGlobal(point)) == ground) return point;
    }
    return std::nullopt;
  }
  bool openInActiveWindow(const Project& made) {
    if (!open(made)) return false;
    app->mainWindow()->activateWindow();
    return QTest::qWaitForWindowActive(app->mainWindow());
  }

  // The window keys go to. The virtual display has no window manager to give the focus back to the main window
  // when a dialog closes, so the test does what the window manager would.
  QWindow* keyWindow() {
    if (QWindow* window = QGuiApplication::focusWindow()) return window;
    app->mainWindow()->activateWindow();
    if (!QTest::qWaitForWindowActive(app->mainWindow())) return nullptr;
    return QGuiApplication::focusWindow();
  }
  // A key pressed in the window that has the focus.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWindow* window = keyWindow();
    ASSERT_NE(window, nullptr) << "no window has the focus";
    clickKey(window, key, modifiers);
    QCoreApplication::processEvents();
  }
  void type(const QString& text) {
    QWindow* window = keyWindow();
    ASSERT_NE(window, nullptr) << "no window has the focus";
    typeInto(window, text);
    QCoreApplication::processEvents();
  }

  // Whether what `hear` reads off the bus comes to be `expected`: a screen reader hears the focus over time, and the
  // application may tell it a moment after the key that moved it (a focus handed on after the key's own turn of the
  // event loop, a layer that gives it back as it goes). What was heard last when it never does.
  static testing::AssertionResult comesToHear(const std::function<QString()>& hear, const QString& expected) {
    QString heard;
    // Far longer than any hand-over of the focus takes, even with every core busy.
    if (QTest::qWaitFor([&] { return (heard = hear()) == expected; }, 20000)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "heard " << heard.toStdString() << ", not " << expected.toStdString();
  }

  // What the screen reader says has the focus: "role 'name'", or why it says nothing.
  QString focusOnBus(AtSpiReader& bus) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return QStringLiteral("<nothing focused>");
    const std::optional<AtSpiNode> node = bus.nodeOf(focus);
    if (!node) return QStringLiteral("<not on the bus: %1>").arg(focus->metaObject()->className());
    const QString spoken = bus.roleName(*node) + QStringLiteral(" '") + bus.name(*node) + QLatin1Char('\'');
    if (!bus.hasState(*node, AtSpiReader::focused)) return QStringLiteral("<not focused on the bus: %1>").arg(spoken);
    if (bus.name(*node).isEmpty())
      return spoken + QStringLiteral(" <") + focus->metaObject()->className() + QLatin1Char('/') + focus->objectName() +
             QLatin1Char('>');
    return spoken;
  }

  // A stop the keys reached, as the screen reader says it, the control that has the focus there, and whether it
  // showed the focus while it had it.
  struct TabStop {
    QString spoken;
    QWidget* widget = nullptr;
    bool showedFocus = false;
  };

  // The stops Tab goes through from the one that has the focus, each once, until it comes round or `most` presses.
  std::vector<TabStop> tabRound(AtSpiReader& bus, int most) {
    std::vector<TabStop> stops;
    QSet<QWidget*> met;
    for (int i = 0; i < most; ++i) {
      press(Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      if (!focus || met.contains(focus)) break;
      met.insert(focus);
      stops.push_back({focusOnBus(bus), focus, showsFocus(focus)});
    }
    return stops;
  }

  // Whether a screen reader cannot tell the stop it says so: anything but "role 'name'" with a name.
  static bool isSilent(const QString& spoken) {
    return spoken.startsWith(QLatin1Char('<')) || spoken.contains(QStringLiteral("'' <"));
  }

  // Whether the focused control shows that it has the focus: the design system's ring around it, or a field's own
  // caret and frame, or a control's own ring.
  static bool showsFocus(QWidget* focus) {
    if (!focus) return false;
    if (!VornFoundation::KeyboardFocusIndicator::wearsSharedRing(focus)) {
      // Fields draw their own caret and frame; controls that paint their focus say so.
      return qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
             qobject_cast<QAbstractScrollArea*>(focus) ||
             focus->property(VornFoundation::kDrawsOwnFocusRingProperty).toBool();
    }
    QWidget* parent = focus->parentWidget();
    if (!parent) return false;
    for (QWidget* ring :
         parent->findChildren<QWidget*>(QStringLiteral("vorn-keyboard-focus-ring"), Qt::FindDirectChildrenOnly)) {
      if (ring->isVisible() && ring->geometry().contains(focus->geometry())) return true;
    }
    return false;
  }

  // Whether the focused control is where a person sees it: all of it inside every part of the window that holds it
  // (no scroll area keeps it out of sight), none of those faded out, and a screen reader walking down from the
  // application meets it, showing. Says where it is when it is not.
  testing::AssertionResult focusInView(AtSpiReader& bus) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return testing::AssertionFailure() << "nothing has the focus";
    const QString spoken = focusOnBus(bus);
    // What is left of it, in the coordinates of the part of the window looked at.
    QRect seen = focus->rect();
    for (QWidget* up = focus;;) {
      if (const VornFoundation::PresenceEffect* effect = VornFoundation::presenceEffect(up);
          effect && effect->opacity() <= 0.0) {
        return testing::AssertionFailure()
               << spoken.toStdString() << " lies in " << up->objectName().toStdString() << ", which is faded out";
      }
      if (!up->isVisible()) {
        return testing::AssertionFailure()
               << spoken.toStdString() << " lies in hidden " << up->objectName().toStdString();
      }
      QWidget* parent = up->parentWidget();
      if (!parent || up->isWindow()) break;
      seen = seen.translated(up->pos()) & parent->rect();
      if (seen.height() < std::min(focus->height(), parent->height()) ||
          seen.width() < std::min(focus->width(), parent->width())) {
        const QPoint at = focus->mapTo(focus->window(), QPoint());
        const QPoint parentAt = parent->mapTo(focus->window(), QPoint());
        return testing::AssertionFailure()
               << spoken.toStdString() << " at y " << at.y() << ".." << at.y() + focus->height()
               << " is out of sight in " << parent->metaObject()->className() << " '"
               << parent->objectName().toStdString() << "' (y " << parentAt.y() << ".."
               << parentAt.y() + parent->height() << ")";
      }
      up = parent;
    }
    const std::optional<AtSpiNode> node = bus.nodeOf(focus);
    const std::optional<AtSpiNode> root = bus.application();
    if (!node || !root) return testing::AssertionFailure() << spoken.toStdString() << " is not on the bus";
    if (!bus.hasState(*node, AtSpiReader::showing))
      return testing::AssertionFailure() << spoken.toStdString() << " is not showing on the bus";
    if (!bus.isReachable(*node, *root))
      return testing::AssertionFailure() << spoken.toStdString() << " is not reached from the application on the bus";
    return testing::AssertionSuccess();
  }

  // What the screen reader last heard take the focus (the application's own announcement, after
  // AtSpiReader::listenForFocus()): "role 'name'", or that it heard nothing.
  QString heardFocus(AtSpiReader& bus) {
    const std::optional<AtSpiNode> node = bus.lastFocused();
    if (!node) return QStringLiteral("<nothing heard>");
    return bus.roleName(*node) + QStringLiteral(" '") + bus.name(*node) + QLatin1Char('\'');
  }

  // The one object under the focused widget, anywhere below it, that is focused on the bus: the current item of a
  // widget that keeps the keyboard itself (the project list's current project). "role 'name'", or why none is.
  QString focusedDescendantOnBus(AtSpiReader& bus) {
    QWidget* focus = QApplication::focusWidget();
    const std::optional<AtSpiNode> node = focus ? bus.nodeOf(focus) : std::nullopt;
    if (!node) return QStringLiteral("<nothing focused: %1>").arg(focusOnBus(bus));
    const std::optional<AtSpiNode> found = bus.findWhere(
        *node,
        [&](const AtSpiNode& candidate) {
          return !(candidate == *node) && bus.hasState(candidate, AtSpiReader::focused);
        },
        true, 16);
    if (!found) return QStringLiteral("<nothing focused in %1>").arg(focusOnBus(bus));
    return bus.roleName(*found) + QStringLiteral(" '") + bus.name(*found) + QLatin1Char('\'');
  }

  // Projects of the projects library, written as the application writes them, for the list to show.
  void writeLibraryProjects(const QStringList& names) {
    const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
    QDir().mkpath(folder);
    for (const QString& name : names) {
      ProjectDocumentIO::writeNewBundle(project(name, {Track::TrackType::video}),
                                        folder + QLatin1Char('/') + name + QStringLiteral(".vornproj"));
    }
  }
  // The project list once it shows `count` projects; null when it never does.
  ProjectListView* listShowing(qsizetype count) {
    ProjectListView* list = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          list = app->mainWindow()->findChild<ProjectListView*>();
          return list && list->isVisible() && list->filteredProjects().size() == count &&
                 list->resultItems().size() == count;
        },
        10000);
    return shown ? list : nullptr;
  }

  // The children of the focused widget that are focused on the bus: a track lane's clip or join.
  QList<AtSpiNode> focusedChildren(AtSpiReader& bus) {
    QWidget* focus = QApplication::focusWidget();
    const std::optional<AtSpiNode> node = focus ? bus.nodeOf(focus) : std::nullopt;
    QList<AtSpiNode> focused;
    if (!node) return focused;
    for (const AtSpiNode& child : bus.children(*node)) {
      if (bus.hasState(child, AtSpiReader::focused)) focused << child;
    }
    return focused;
  }
  // What the screen reader says has the focus inside the focused widget: its one focused child, "role 'name'", or
  // why it says nothing.
  QString focusedChildOnBus(AtSpiReader& bus) {
    const QList<AtSpiNode> focused = focusedChildren(bus);
    QStringList spoken;
    for (const AtSpiNode& child : focused) {
      spoken << bus.roleName(child) + QStringLiteral(" '") + bus.name(child) + QLatin1Char('\'');
    }
    if (spoken.size() != 1) {
      return QStringLiteral("<%1 focused in %2: %3>").arg(spoken.size()).arg(focusOnBus(bus), spoken.join(u", "));
    }
    return spoken.constFirst();
  }
  // The one focused child's node, for its other states and its description.
  std::optional<AtSpiNode> focusedChildNode(AtSpiReader& bus) {
    const QList<AtSpiNode> focused = focusedChildren(bus);
    return focused.size() == 1 ? std::optional<AtSpiNode>(focused.constFirst()) : std::nullopt;
  }

  // Presses Tab until the screen reader says `spoken` has the focus; false (and what it said) when it never does.
  // With Shift held it goes backwards.
  bool tabTo(AtSpiReader& bus, const QString& spoken, int limit = 80, Qt::KeyboardModifiers modifiers = {}) {
    QStringList heard{focusOnBus(bus)};
    for (int i = 0; i < limit; ++i) {
      if (heard.constLast() == spoken) return true;
      press(Qt::Key_Tab, modifiers);
      heard << focusOnBus(bus);
    }
    if (heard.constLast() == spoken) return true;
    ADD_FAILURE() << "Tab never reached " << spoken.toStdString() << ": " << heard.join(u" | ").toStdString();
    return false;
  }

  // Tab pressed `count` times, and what the screen reader says after each.
  QStringList tabStops(AtSpiReader& bus, int count, Qt::KeyboardModifiers modifiers = {}) {
    QStringList stops;
    for (int i = 0; i < count; ++i) {
      press(Qt::Key_Tab, modifiers);
      stops << focusOnBus(bus);
    }
    return stops;
  }

  // Two two-second clips of one shot with a dissolve between them, on the project's one video track.
  Project dissolveProject(const QString& name) {
    Project made = project(name, {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    Clip first = clipOf(shot, CardKind::video, 2);
    Clip second = clipOf(shot, CardKind::video, 2);
    second.startTime = 2;
    Track& track = made.timeline.tracks.first();
    track.clips = {first, second};
    TimelineTransition dissolve;
    dissolve.id = QUuid::createUuid();
    dissolve.fromClipID = first.id;
    dissolve.toClipID = second.id;
    dissolve.duration = 0.5;
    track.transitions.append(dissolve);
    return made;
  }

  // What a screen reader heard since the events were last forgotten, once what was let go of meanwhile is gone:
  // each focus event as it was spoken, and every event whose element answered nothing when asked about it.
  struct Heard {
    QStringList focus;
    QStringList dead;
  };
  static Heard heardSinceForgotten(AtSpiReader& bus) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Heard heard;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.asked && !event.answered) heard.dead << event.spoken();
      if (event.isFocus()) heard.focus << event.spoken();
    }
    return heard;
  }
  // The one focus event a key should give, on the live control `spoken` ("role 'name'"), and nothing heard about an
  // element that is gone; says what was heard when not.
  static testing::AssertionResult heardOnceOn(AtSpiReader& bus, const QString& spoken) {
    const Heard heard = heardSinceForgotten(bus);
    const QStringList once{QStringLiteral("object:state-changed:focused ") + spoken};
    if (heard.focus == once && heard.dead.isEmpty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << heard.focus.size() << " focus events ("
                                       << heard.focus.join(u" | ").toStdString() << "), " << heard.dead.size()
                                       << " about gone elements (" << heard.dead.mid(0, 6).join(u" | ").toStdString()
                                       << ")";
  }

  // The one focus event a hand-off across layers should give, on the live control `spoken`, and no focus given or
  // taken about an element that is gone; says what was heard when not. What the layers that go say of their other
  // parts is not counted, nor `overlooked`: the file dialog's own field, which the platform's bridge tells as losing
  // the focus when the next element takes it, after the dialog has gone.
  static testing::AssertionResult focusHeardOnceOn(AtSpiReader& bus, const QString& spoken,
                                                   const std::optional<AtSpiNode>& overlooked = std::nullopt) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList focus;
    QStringList gone;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.isFocus()) focus << event.spoken();
      if (event.kind != QLatin1String("object:state-changed:focused") || !event.asked || event.answered) continue;
      if (overlooked && event.source == *overlooked && event.detail == 0) continue;
      gone << QStringLiteral("%1 (%2)").arg(event.spoken()).arg(event.detail);
    }
    if (focus == QStringList{QStringLiteral("object:state-changed:focused ") + spoken} && gone.isEmpty())
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << focus.size() << " focus events (" << focus.join(u" | ").toStdString()
                                       << "), " << gone.size() << " focus changes about gone elements ("
                                       << gone.join(u" | ").toStdString() << ")";
  }

  // What a screen reader heard since the events were last forgotten about elements that are gone: each such event
  // as it was spoken, one a line, with how many there were. An element that answers nothing at first and is there
  // when asked again is not gone. Nor is Qt's bridge's own
  // word that the focus left the element it last told had it, which it sends as the next takes it, whether or not
  // that element is still there: `leftFocused`, the element the keyboard was on when they were forgotten.
  static std::string goneElementsHeard(AtSpiReader& bus, const std::optional<AtSpiNode>& leftFocused = std::nullopt) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList gone;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (!event.asked || event.answered) continue;
      if (leftFocused && event.source == *leftFocused && event.kind == u"object:state-changed:focused" &&
          event.detail == 0) {
        continue;
      }
      if (!bus.roleName(event.source).isEmpty()) continue;
      gone << event.spoken();
    }
    if (gone.isEmpty()) return {};
    return QStringLiteral("%1 about gone elements:\n").arg(gone.size()).toStdString() + gone.join(u'\n').toStdString();
  }

  test::ScopedEnvironmentVariable homeFolder;
};

// Where the bus publishes each loading card the editor shows (and its parts), noted as the card shows.
class LoadingCardsOnTheBus final : public QObject {
 public:
  explicit LoadingCardsOnTheBus(AtSpiReader& bus) : m_bus(bus) { qApp->installEventFilter(this); }
  // Whether a line of goneElementsHeard() is about one of them.
  bool told(const QString& line) const {
    return std::any_of(m_paths.cbegin(), m_paths.cend(),
                       [&](const QString& path) { return line.endsWith(QStringLiteral("from %1>").arg(path)); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* card = dynamic_cast<ProjectLoadingOverlay*>(watched)) {
        QList<QWidget*> parts = card->findChildren<QWidget*>();
        parts.prepend(card);
        for (QWidget* part : parts) {
          if (const std::optional<AtSpiNode> node = m_bus.nodeOf(part)) m_paths << node->path;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  AtSpiReader& m_bus;
  QStringList m_paths;
};

// Types into the next file dialog once it runs its own loop: the text into its file name field, then Return (or
// the key given, Escape to cancel), with `beforeKey` run just before that key. A dialog still showing a while after
// the key is described (stuck()) and closed, so that the test fails saying what the dialog showed rather than waiting
// on it for ever. Once the dialog has closed, the window it came from is made active again, as the window manager
// does on a desktop (the virtual display has none).
class TypeIntoNextFileDialog final : public QObject {
 public:
  explicit TypeIntoNextFileDialog(QString text, Qt::Key key = Qt::Key_Return, std::function<void()> beforeKey = {})
      : m_text(std::move(text)), m_key(key), m_beforeKey(std::move(beforeKey)), m_owner(QApplication::activeWindow()) {
    qApp->installEventFilter(this);
  }
  bool handled() const { return m_handled; }
  // What the name field held when Return was pressed.
  QString typed() const { return m_typed; }
  // What the dialog showed when it was closed for not taking the Return; empty when it took it.
  std::string stuck() const { return m_stuck.toStdString(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (event->type() == QEvent::Hide && dialog && dialog == m_dialog) {
      QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : m_owner.data();
      QTimer::singleShot(0, this, [owner = QPointer<QWidget>(owner)] {
        if (owner && owner->isVisible()) owner->activateWindow();
      });
      return false;
    }
    if (event->type() != QEvent::Show || !dialog || m_handled) return false;
    m_dialog = dialog;
    m_handled = true;
    QTimer::singleShot(0, this, [this, dialog = QPointer<QFileDialog>(dialog)] {
      if (!dialog) return;
      QWindow* window = dialog->windowHandle();
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // A person types once the dialog has come up with the focus in its name field. Typed into the field before
      // that, a path keeps the folders it named on the way selected in the dialog's list (the dialog lets go of
      // them only while the field has the focus), and Return then opens the last of them instead of confirming.
      const bool focused = QTest::qWaitFor([&] { return !dialog || (field && field->hasFocus()); }, 10'000);
      if (!dialog) return;
      if (!focused) {
        m_stuck = QStringLiteral("the name field never took the focus: ") + describe(*dialog);
        dialog->reject();
        return;
      }
      if (!m_text.isEmpty()) {
        clickKey(window, Qt::Key_A, Qt::ControlModifier);
        typeInto(window, m_text);
        // The name field completes from the folders as they load (in a thread of the dialog's own): a person
        // waits for the popup of matches to settle and closes it with Escape before confirming, so that Return
        // reaches the dialog and not a match.
        m_typed = field ? field->text() : QString();
        QCompleter* completer = field ? field->completer() : nullptr;
        if (completer && completer->popup() && completer->popup()->isVisible()) {
          clickKey(completer->popup(), Qt::Key_Escape);
        }
      }
      if (m_beforeKey) m_beforeKey();
      clickKey(window, m_key);
      if (!dialog || !dialog->isVisible()) return;
      QTimer::singleShot(kTakesReturnWithin, this, [this, dialog] {
        if (!dialog || !dialog->isVisible()) return;
        m_stuck = describe(*dialog);
        dialog->reject();
      });
    });
    return false;
  }

 private:
  // Far longer than a dialog takes to close on Return, even with every core busy.
  static constexpr std::chrono::seconds kTakesReturnWithin{30};

  static QString describe(const QFileDialog& dialog) {
    QStringList parts;
    parts << QStringLiteral("folder '%1'").arg(dialog.directory().path());
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      parts << QStringLiteral("name field '%1'").arg(field->text());
      if (QCompleter* completer = field->completer(); completer && completer->popup()) {
        parts << QStringLiteral("matches %1 ('%2')")
                     .arg(completer->popup()->isVisible() ? QStringLiteral("showing") : QStringLiteral("hidden"),
                          completer->currentCompletion());
      }
    }
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (!button->isVisible()) continue;
      parts << QStringLiteral("button '%1'%2%3")
                   .arg(button->text(), button->isEnabled() ? QString() : QStringLiteral(" disabled"),
                        button->isDefault() ? QStringLiteral(" default") : QString());
    }
    const QWidget* focus = QApplication::focusWidget();
    parts << QStringLiteral("focus %1 '%2'")
                 .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("none"),
                      focus ? focus->objectName() : QString());
    return parts.join(QStringLiteral(", "));
  }

  QString m_text;
  Qt::Key m_key;
  std::function<void()> m_beforeKey;
  QPointer<QWidget> m_owner;
  QPointer<QFileDialog> m_dialog;
  QString m_typed;
  QString m_stuck;
  bool m_handled = false;
};

testing::AssertionResult ApplicationKeyboardOnly::returnMakesTheProject(const QString& name,
                                                                       std::function<void()> beforeKey) {
  TypeIntoNextFileDialog saveProject{QString(), Qt::Key_Return, std::move(beforeKey)};
  press(Qt::Key_Return);
  if (!saveProject.handled()) return testing::AssertionFailure() << "no save dialog";
  if (!saveProject.stuck().empty()) {
    return testing::AssertionFailure() << "the file dialog did not take Return: " << saveProject.stuck();
  }
  const bool opened = QTest::qWaitFor(
      [&] {
        view = app->mainWindow()->findChild<EditorView*>();
        return view && view->isVisible() && editor() && !editor()->isLoadingProject() &&
               editor()->fullProject().name == name;
      },
      test::kHangMilliseconds);
  if (!opened) return testing::AssertionFailure() << "the new project " << name.toStdString() << " never opened";
  return testing::AssertionSuccess();
}

// A video made with the keys alone, from the project list to the exported file: the list's project heard, the New
// Project form closed with Escape and opened again, a new project, two clips placed, trimmed, split and joined by a
// dissolve in the timeline's lane, the caption language popover gone round, a title, the export and its card's
// Done, after which the keyboard is back on Export. Each step is read back the way a screen reader hears it; the
// first that would need the pointer fails the test, and so does a layer that leaves the keyboard nowhere.
TEST_F(ApplicationKeyboardOnly, APersonMakesAVideoWithKeysAloneFromNewProjectToTheExportedFile) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const Asset first = videoAsset(QStringLiteral("Harbour"), Qt::darkCyan);
  const Asset second = videoAsset(QStringLiteral("Lighthouse"), Qt::darkYellow);
  writeLibraryProjects({QStringLiteral("Earlier")});
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();

  // The project list has the keyboard: Down reaches its one project, and the screen reader hears which.
  ProjectListView* list = listShowing(1);
  ASSERT_NE(list, nullptr) << "the earlier project is not listed";
  ASSERT_EQ(QApplication::focusWidget(), list);
  const QString earlier = QStringLiteral("push button 'Open Earlier'");
  press(Qt::Key_Down);
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, earlier));
  EXPECT_TRUE(comesToHear([&] { return focusedDescendantOnBus(bus); }, earlier));

  // Ctrl+N: the New Project form, its name field holding the focus; Escape closes it, and the list has the keyboard
  // again on the same project.
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Project Name'")));
  press(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, test::kHangMilliseconds))
      << "Escape did not close the form: " << focusOnBus(bus).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return heardFocus(bus) == earlier; }, test::kHangMilliseconds))
      << heardFocus(bus).toStdString();
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Project Name'")));
  type(QStringLiteral("Keys"));
  // The smallest resolution keeps the export quick: Tab to the resolution, Home picks its first choice.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("combo box 'Resolution'"), 8));
  press(Qt::Key_Home);
  // The screen reader reads the selector's choice as its value.
  EXPECT_EQ(bus.description(*bus.nodeOf(QApplication::focusWidget())), QStringLiteral("360p"));
  // Return creates the project; the save dialog takes Return as it comes up.
  ASSERT_TRUE(returnMakesTheProject(QStringLiteral("Keys")));
  EXPECT_EQ(editor()->fullProject().resolution.height, 360);
  // The editor has the keyboard, at its first control.
  ASSERT_NE(keyWindow(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == QStringLiteral("push button 'Project Launch'"); },
                              test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();

  // Ctrl+I twice: each file typed into the open dialog.
  for (const Asset& media : {first, second}) {
    TypeIntoNextFileDialog importMedia{media.url->toLocalFile()};
    press(Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(importMedia.handled()) << "no import dialog";
    ASSERT_EQ(importMedia.stuck(), "") << "the file dialog did not take Return";
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->canvasState().cards().size() == 2; }, 20000))
      << editor()->canvasState().cards().size() << " cards";

  // The Montage section, from the top bar.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Montage'")));
  press(Qt::Key_Space);
  ASSERT_EQ(editor()->activeSection(), EditorSection::editor);

  // Each media row, reached by Tab, goes to the timeline at the playhead with "E"; End moves the playhead after
  // the first clip. The rows tell their action on the bus.
  // A row reads as its card's title (the file's name, in capitals), kind and origin.
  const auto rowName = [](const Asset& media) {
    return QStringLiteral("push button '%1.MOV, Video, Imported'").arg(media.name.toUpper());
  };
  ASSERT_TRUE(tabTo(bus, rowName(first)));
  {
    const std::optional<AtSpiNode> row = bus.nodeOf(QApplication::focusWidget());
    ASSERT_TRUE(row);
    EXPECT_TRUE(bus.actionNames(*row).contains(QStringLiteral("Add to Timeline")))
        << bus.actionNames(*row).join(u',').toStdString();
  }
  press(Qt::Key_E);
  press(Qt::Key_End);
  ASSERT_TRUE(tabTo(bus, rowName(second)));
  press(Qt::Key_E);
  QList<Clip> placed;
  for (const Track& track : editor()->timelineState().timeline().tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind == ClipKind::media) placed << clip;
    }
  }
  ASSERT_EQ(placed.size(), 2);
  std::sort(placed.begin(), placed.end(), [](const Clip& a, const Clip& b) { return a.startTime < b.startTime; });
  EXPECT_TRUE(placed[0].name.startsWith(first.name, Qt::CaseInsensitive)) << placed[0].name.toStdString();
  EXPECT_DOUBLE_EQ(placed[0].startTime, 0.0);
  EXPECT_TRUE(placed[1].name.startsWith(second.name, Qt::CaseInsensitive)) << placed[1].name.toStdString();
  EXPECT_DOUBLE_EQ(placed[1].startTime, placed[0].duration);
  const QUuid firstID = placed[0].id;
  const QUuid secondID = placed[1].id;
  const auto clipNamed = [&](const QUuid& id) -> std::optional<Clip> {
    const auto found = editor()->timelineState().findClip(id);
    return found ? std::optional<Clip>(found->clip) : std::nullopt;
  };

  // The timeline: Tab reaches the clips' lane, and the screen reader hears its current clip focused; Left and
  // Right go clip, join, clip.
  const std::optional<Track> videoLane =
      editor()->timelineState().track(editor()->timelineState().findClip(firstID)->trackID);
  ASSERT_TRUE(videoLane);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("panel 'Clips of %1'").arg(videoLane->name)));
  const auto clipStop = [](const Clip& clip) { return QStringLiteral("push button '%1'").arg(clip.name); };
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop(placed[0])));
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, QStringLiteral("push button 'Add transition'")));
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop(placed[1])));

  // A trim: Shift+comma takes a second off the clip's end, the period gives a frame back. The clip is selected, as
  // a trim handle's drag selects it, and the bus tells its new length.
  const double frame = 1.0 / framesPerSecond(editor()->timelineState().timeline().settings.frameRate);
  press(Qt::Key_Comma, Qt::ShiftModifier);
  press(Qt::Key_Period);
  ASSERT_NEAR(clipNamed(secondID)->duration, 1 + frame, 1e-6) << "the trim keys did not trim";
  {
    const std::optional<AtSpiNode> stop = focusedChildNode(bus);
    ASSERT_TRUE(stop);
    EXPECT_TRUE(bus.hasState(*stop, AtSpiReader::selected));
    EXPECT_EQ(bus.description(*stop),
              QStringLiteral("Starts 2.00 seconds, duration %1 seconds").arg(1 + frame, 0, 'f', 2));
  }

  // A split: the playhead half a second into the clip (End, then frame steps back from the header beside the
  // lane, where the arrows are the playhead's), back to the clip, Ctrl+B.
  press(Qt::Key_End);
  press(Qt::Key_Tab, Qt::ShiftModifier);
  const int back = static_cast<int>(std::lround((0.5 + frame) / frame));
  for (int i = 0; i < back; ++i) press(Qt::Key_Left);
  ASSERT_NEAR(editor()->timelineState().playheadTime(), 2.5, 1e-6);
  press(Qt::Key_Tab);
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop(placed[1]))) << "the lane kept its clip";
  press(Qt::Key_Space);
  press(Qt::Key_B, Qt::ControlModifier);
  ASSERT_NEAR(clipNamed(secondID)->duration, 0.5, 1e-6) << "Ctrl+B did not split the clip";

  // The selected clip's captions, from the toolbar: the language popover takes the keyboard, Tab goes round it to
  // Generate and back, and Escape gives the keyboard back to the toolbar's button.
  const QString captionsTool = QStringLiteral("push button 'Generate Captions'");
  ASSERT_TRUE(tabTo(bus, captionsTool, 80, Qt::ShiftModifier));
  press(Qt::Key_Space);
  const QString language = QStringLiteral("combo box 'Caption Language'");
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == language; }, test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  EXPECT_EQ(tabStops(bus, 3),
            (QStringList{QStringLiteral("push button 'Cancel'"), QStringLiteral("push button 'Generate'"), language}));
  press(Qt::Key_Escape);
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, captionsTool));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, captionsTool));
  ASSERT_TRUE(tabTo(bus, QStringLiteral("panel 'Clips of %1'").arg(videoLane->name)));
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop(placed[1]))) << "the lane kept its clip";

  // A dissolve: Left to the join, whose button Space presses; the join then reads as its transition.
  press(Qt::Key_Left);
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, QStringLiteral("push button 'Add transition'")));
  press(Qt::Key_Space);
  const TransitionList added = editor()->timelineState().timeline().tracks.at(0).transitions;
  ASSERT_EQ(added.size(), 1) << "Space on the join added no transition";
  EXPECT_EQ(added.first().kind, TimelineTransitionKind::crossDissolve);
  EXPECT_EQ(added.first().fromClipID, firstID);
  EXPECT_EQ(added.first().toClipID, secondID);
  EXPECT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); },
                          QStringLiteral("push button 'Edit Cross Dissolve transition'")));

  // A title at the playhead, and its words typed into the inspector's CONTENT field; Ctrl+Return ends the typing,
  // the words reach the clip, and the keyboard is back on the title's clip in the timeline with the inspector still
  // showing it.
  press(Qt::Key_Home);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Add Text'"), 80, Qt::ShiftModifier));
  press(Qt::Key_Space);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("text 'Text'")));
  press(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("Hello harbour"));
  press(Qt::Key_Return, Qt::ControlModifier);
  QStringList titles;
  for (const Track& track : editor()->timelineState().timeline().tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.textOverlay) titles << clip.textOverlay->string;
    }
  }
  EXPECT_EQ(titles, QStringList{QStringLiteral("Hello harbour")});
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, QStringLiteral("push button 'Hello harbour'")));
  {
    QWidget* content = view->findChild<QWidget*>(QStringLiteral("inspector-text-overlay-content"));
    EXPECT_TRUE(content && content->isVisible()) << "the inspector left the title";
  }
  // The title's end comes in two seconds with the keys that trim it, which keeps the export short.
  press(Qt::Key_Comma, Qt::ShiftModifier);
  press(Qt::Key_Comma, Qt::ShiftModifier);
  double titleLength = 0;
  for (const Track& track : editor()->timelineState().timeline().tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.textOverlay) titleLength = clip.duration;
    }
  }
  ASSERT_NEAR(titleLength, 3, 1e-6);
  // Down goes to the lane below, to the clip under the title's middle; Up comes back.
  press(Qt::Key_Down);
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("panel 'Clips of %1'").arg(videoLane->name)));
  EXPECT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop(placed[0])));
  press(Qt::Key_Up);
  EXPECT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, QStringLiteral("push button 'Hello harbour'")));

  // The export screen, from the top bar: it takes the focus, and Tab goes round its own controls only.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  QWidget* dialog = view->dialogWidget();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 20000))
      << focusOnBus(bus).toStdString();
  QStringList cycle;
  bool left = false;
  for (int i = 0; i < 40; ++i) {
    press(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    const QString spoken = focusOnBus(bus);
    if (cycle.contains(spoken)) break;
    cycle << spoken;
    if (!focus || !dialog->isAncestorOf(focus)) left = true;
  }
  EXPECT_FALSE(left) << "Tab left the export screen: " << cycle.join(u" | ").toStdString();
  EXPECT_TRUE(cycle.contains(QStringLiteral("push button 'Export…'"))) << cycle.join(u" | ").toStdString();

  // Export… pressed with Return; the save dialog takes the file's name.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export…'")));
  const QString movie = QDir(home.path("home")).filePath(QStringLiteral("Keys.mp4"));
  TypeIntoNextFileDialog saveMovie{movie};
  press(Qt::Key_Return);
  ASSERT_TRUE(saveMovie.handled()) << "no save dialog for the export";
  ASSERT_EQ(saveMovie.stuck(), "") << "the file dialog did not take Return";
  EXPECT_EQ(saveMovie.typed(), movie) << "the name field lost what was typed";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->exports().exportState().isRunning(); }, 120000));
  EXPECT_EQ(editor()->exports().exportState().kind, EditorExport::ExportState::Kind::finished);
  EXPECT_GT(QFileInfo(movie).size(), 0);

  // The "Export complete" card holds the keyboard: its filled Done has the focus, Tab goes round its two, and
  // Return on Done closes it. (The window the save dialog came from is active again, as the window manager makes
  // it.)
  ASSERT_NE(keyWindow(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == QStringLiteral("push button 'Done'"); },
                              test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  EXPECT_EQ(tabStops(bus, 2),
            (QStringList{QStringLiteral("push button 'Show in %1'").arg(PlatformText::fileManager()),
                         QStringLiteral("push button 'Done'")}));
  ASSERT_EQ(focusOnBus(bus), QStringLiteral("push button 'Done'"));
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return editor()->exports().exportState().kind == EditorExport::ExportState::Kind::idle; }, 5000))
      << "Done did not close the card";
  // The keyboard is back on the Export button the export was started from.
  EXPECT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == QStringLiteral("push button 'Export'"); },
                              test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  EXPECT_EQ(heardFocus(bus), QStringLiteral("push button 'Export'"));
}

// Tab, then Shift+Tab, around the open sheet: the stops in order, each focused on the bus, wrapping at both ends.
void expectTabCycle(ApplicationKeyboardOnly& test, AtSpiReader& bus, const QStringList& stops);

// The New Project form: Ctrl+N puts the focus in its name field, Tab goes round its controls in the order they
// show and never to the list behind; Return in the name field creates the project.
TEST_F(ApplicationKeyboardOnly, TheNewProjectFormTakesTheFocusAndKeepsTabToItself) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  press(Qt::Key_N, Qt::ControlModifier);
  const QStringList stops{QStringLiteral("text 'Project Name'"),
                          QStringLiteral("push button 'Choose Image...'"),
                          QStringLiteral("combo box 'Aspect Ratio'"),
                          QStringLiteral("combo box 'Orientation'"),
                          QStringLiteral("combo box 'Resolution'"),
                          QStringLiteral("push button 'Cancel'"),
                          QStringLiteral("push button 'Create New Project'")};
  expectTabCycle(*this, bus, stops);
  // Each selector has the keys itself: the screen reader reads its choice as its value, and the arrows change it
  // (Right and Down on, Left and Up back), the choice told again.
  for (const char* selector : {"combo box 'Aspect Ratio'", "combo box 'Orientation'", "combo box 'Resolution'"}) {
    SCOPED_TRACE(selector);
    ASSERT_TRUE(tabTo(bus, QString::fromLatin1(selector), 8));
    const auto value = [&] { return bus.description(*bus.nodeOf(QApplication::focusWidget())); };
    const QString chosen = value();
    EXPECT_FALSE(chosen.isEmpty());
    press(Qt::Key_Home);
    const QString firstChoice = value();
    press(Qt::Key_Right);
    const QString secondChoice = value();
    EXPECT_NE(secondChoice, firstChoice);
    press(Qt::Key_Up);
    EXPECT_EQ(value(), firstChoice);
    press(Qt::Key_Down);
    EXPECT_EQ(value(), secondChoice);
    press(Qt::Key_Left);
    EXPECT_EQ(value(), firstChoice);
    EXPECT_EQ(focusOnBus(bus), QString::fromLatin1(selector)) << "the keyboard stays on the selector";
  }
  ASSERT_TRUE(tabTo(bus, stops.constFirst(), 8));
  // Back in the name field after the round: Return there creates the project.
  ASSERT_EQ(focusOnBus(bus), stops.constFirst());
  type(QStringLiteral("Returned"));
  ASSERT_TRUE(returnMakesTheProject(QStringLiteral("Returned")));
}

// Escape closes the New Project form wherever the keyboard is in it, as Cancel does: no project is made, the list has
// the keyboard again, and Ctrl+N then opens a fresh form.
TEST_F(ApplicationKeyboardOnly, EscapeClosesTheNewProjectFormWhereverTheKeyboardIsInIt) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ProjectListView* list = listShowing(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(QApplication::focusWidget(), list);
  const QString listSpoken = focusOnBus(bus);
  const auto formShown = [&] {
    for (auto* form : app->mainWindow()->findChildren<ProjectFormSheet*>()) {
      if (form->isVisible()) return true;
    }
    return false;
  };
  for (const char* stop :
       {"text 'Project Name'", "combo box 'Resolution'", "push button 'Choose Image...'", "push button 'Cancel'"}) {
    SCOPED_TRACE(stop);
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(formShown()) << "Ctrl+N showed no form";
    ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Project Name'")))
        << "a fresh form starts in its name field";
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString()) << "the form is a fresh one";
    type(QStringLiteral("Draft"));
    ASSERT_TRUE(tabTo(bus, QString::fromLatin1(stop), 8));
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !formShown(); }, test::kHangMilliseconds)) << "Escape left the form open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, test::kHangMilliseconds))
        << "the keyboard is not back on the list: " << focusOnBus(bus).toStdString();
    EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, listSpoken));
  }
  EXPECT_EQ(app->mainWindow()->findChild<EditorView*>(), nullptr) << "a project was made";
  EXPECT_TRUE(list->listState()->projects().isEmpty());
}

// A new project made from the list with the keys: once its save dialog has taken Return and the editor is up, the
// keyboard is on the editor's first control, where it would otherwise have come only with a Tab from nowhere; the
// screen reader hears it once, and nothing of the form's field or the list the keyboard passed on the way; nor is it
// told of anything that has gone by the time it asks (the form's parts or the dialog's as they close, the list's,
// parts the new editor builds for a guess and throws away), and the next Tab goes on from there.
TEST_F(ApplicationKeyboardOnly, TheNewProjectsEditorHasTheKeyboardOnceItsSaveDialogCloses) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Project Name'")));
  type(QStringLiteral("Fresh"));
  // A loading card lives as long as the load: on a loaded machine a reader behind the application asks about what
  // it told while it was there (its phases) only once it has gone, as of anything that shows for a moment.
  const LoadingCardsOnTheBus loadingCards(bus);
  std::optional<AtSpiNode> dialogField;
  ASSERT_TRUE(returnMakesTheProject(QStringLiteral("Fresh"), [&] {
    dialogField = bus.nodeOf(QApplication::focusWidget());
    bus.forgetHeardEvents();
  }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow(), test::kHangMilliseconds));
  const QString first = QStringLiteral("push button 'Project Launch'");
  EXPECT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == first; }, test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return heardFocus(bus) == first; }, test::kHangMilliseconds))
      << heardFocus(bus).toStdString();
  EXPECT_TRUE(focusHeardOnceOn(bus, first, dialogField));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->mainWindow()->findChildren<ProjectListView*>().isEmpty(); },
                              test::kHangMilliseconds))
      << "the project list is still there";
  QStringList heardOfGone;
  for (const QString& line : QString::fromStdString(goneElementsHeard(bus, dialogField)).split(u'\n')) {
    if (line.startsWith(QStringLiteral("object:")) && !loadingCards.told(line)) heardOfGone << line;
  }
  EXPECT_EQ(heardOfGone.join(u'\n').toStdString(), "");
  EXPECT_TRUE(showsFocus(QApplication::focusWidget())) << "no focus ring on the first control";
  const QStringList next = tabStops(bus, 1);
  EXPECT_NE(next, QStringList{first}) << "the first Tab stayed on the first control";
  EXPECT_TRUE(view->isAncestorOf(QApplication::focusWidget())) << next.join(u"").toStdString();
}

// The New Project form's save dialog cancelled with Escape: no project is made, the form stays with the keyboard back
// in its name field, which the screen reader hears once, and Return there asks for a place again.
TEST_F(ApplicationKeyboardOnly, TheNewProjectFormHasTheKeyboardBackOnceItsSaveDialogIsCancelled) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  const QString name = QStringLiteral("text 'Project Name'");
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, name));
  type(QStringLiteral("Undecided"));
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(field, nullptr);
  std::optional<AtSpiNode> dialogField;
  {
    TypeIntoNextFileDialog cancelSave{QString(), Qt::Key_Escape, [&] {
                                        dialogField = bus.nodeOf(QApplication::focusWidget());
                                        bus.forgetHeardEvents();
                                      }};
    press(Qt::Key_Return);
    ASSERT_TRUE(cancelSave.handled()) << "no save dialog";
    ASSERT_EQ(cancelSave.stuck(), "") << "the file dialog did not take Escape";
  }
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow(), test::kHangMilliseconds));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, name));
  EXPECT_TRUE(focusHeardOnceOn(bus, name, dialogField));
  EXPECT_EQ(field->text(), QStringLiteral("Undecided")) << "the name typed was lost";
  EXPECT_TRUE(field->isVisible()) << "the form went";
  EXPECT_EQ(app->mainWindow()->findChild<EditorView*>(), nullptr) << "a project was made";
  TypeIntoNextFileDialog askAgain{QString(), Qt::Key_Escape};
  press(Qt::Key_Return);
  EXPECT_TRUE(askAgain.handled()) << "Return in the name field asked for no place again";
}

// A project made in this session and left for the list with Ctrl+W, the list listing it only once it has loaded
// again: the keyboard is on its card, which a screen reader listening as Orca does hears once, and nothing is heard
// of the editor that went.
TEST_F(ApplicationKeyboardOnly, BackOnTheListFromANewProjectTheKeyboardIsOnItsCardHeardOnce) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLibraryProjects({QStringLiteral("Harbour"), QStringLiteral("Lighthouse"), QStringLiteral("Quay")});
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  ASSERT_NE(listShowing(3), nullptr) << "the projects are not listed";
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Project Name'")));
  type(QStringLiteral("Fresh"));
  ASSERT_TRUE(returnMakesTheProject(QStringLiteral("Fresh")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->mainWindow()->findChildren<ProjectListView*>().isEmpty(); },
                              test::kHangMilliseconds))
      << "the project list is still there";

  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  const std::optional<AtSpiNode> leftFocused = bus.lastFocused();
  bus.forgetHeardEvents();
  press(Qt::Key_W, Qt::ControlModifier);
  ProjectListView* back = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        back = app->mainWindow()->findChild<ProjectListView*>();
        return back && back->isVisible() && app->appState()->route().kind() == AppRoute::Case::projectList;
      },
      test::kHangMilliseconds))
      << "Ctrl+W did not go back to the list";
  const QString card = QStringLiteral("push button 'Open Fresh'");
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == back; }, test::kHangMilliseconds))
      << "the list has not the keyboard: " << focusOnBus(bus).toStdString();
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->mainWindow()->findChildren<EditorView*>().isEmpty(); },
                              test::kHangMilliseconds))
      << "the editor is still there";
  EXPECT_EQ(goneElementsHeard(bus, leftFocused), "");
  EXPECT_EQ(heardSinceForgotten(bus).focus.join(u" | ").toStdString(),
            "object:state-changed:focused " + card.toStdString());
}

// The "Export complete" card's Done gives the keyboard back to the top bar's Export button the export was started
// from, where the export screen's own Escape gives it back too; the screen reader hears it there.
TEST_F(ApplicationKeyboardOnly, DoneOnTheExportCompleteCardGivesTheKeyboardBackToExport) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Finished"), {Track::TrackType::video});
  made.resolution = {320, 180};
  made.timeline.settings.resolution = {320, 180};
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 1));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  const QString exportButton = QStringLiteral("push button 'Export'");
  ASSERT_TRUE(tabTo(bus, exportButton));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export…'")));
  const QString movie = QDir(home.path("home")).filePath(QStringLiteral("Finished.mp4"));
  TypeIntoNextFileDialog saveMovie{movie};
  press(Qt::Key_Return);
  ASSERT_TRUE(saveMovie.handled()) << "no save dialog for the export";
  ASSERT_EQ(saveMovie.stuck(), "") << "the file dialog did not take Return";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->exports().exportState().isRunning(); }, 120000));
  ASSERT_EQ(editor()->exports().exportState().kind, EditorExport::ExportState::Kind::finished);
  ASSERT_NE(keyWindow(), nullptr);
  const QString done = QStringLiteral("push button 'Done'");
  ASSERT_TRUE(tabTo(bus, done, 2));
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, done));
  bus.forgetHeardEvents();
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return editor()->exports().exportState().kind == EditorExport::ExportState::Kind::idle; }, 5000))
      << "Done did not close the card";
  EXPECT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == exportButton; }, test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return heardFocus(bus) == exportButton; }, test::kHangMilliseconds))
      << heardFocus(bus).toStdString();
  EXPECT_TRUE(heardOnceOn(bus, exportButton));
  EXPECT_TRUE(showsFocus(QApplication::focusWidget())) << "no focus ring on Export";
  // Space there opens the export screen again.
  press(Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
}

// The timeline's two popovers, opened from the keyboard: each gives its first control the focus, Tab and Shift+Tab go
// round its own controls only, and Escape gives the keyboard back to the button that opened it.
TEST_F(ApplicationKeyboardOnly, TheTimelinePopoversTakeTheFocusAndKeepTabInside) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const std::optional<Clip> clip = openWithOneClip(QStringLiteral("Popovers"));
  ASSERT_TRUE(clip);
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  // The clip selected, so that its captions can be made.
  editor()->timelineState().selectClip(clip->id, false);
  const struct {
    const char* opener;
    const char* content;
    QStringList stops;
  } popovers[] = {
      {"push button 'Generate Captions'",
       "captions.language.chooser",
       {QStringLiteral("combo box 'Caption Language'"), QStringLiteral("push button 'Cancel'"),
        QStringLiteral("push button 'Generate'")}},
      {"push button 'Add Track'",
       "timeline-add-track-options",
       {QStringLiteral("push button 'Video Track'"), QStringLiteral("push button 'Audio Track'"),
        QStringLiteral("push button 'Text Track'")}},
  };
  for (const auto& popover : popovers) {
    SCOPED_TRACE(popover.opener);
    const QString opener = QString::fromLatin1(popover.opener);
    ASSERT_TRUE(tabTo(bus, opener));
    press(Qt::Key_Space);
    QWidget* content = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          content = view->findChild<QWidget*>(QString::fromLatin1(popover.content));
          return content && content->isVisible();
        },
        test::kHangMilliseconds))
        << "the popover did not open";
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusOnBus(bus) == popover.stops.constFirst(); }, test::kHangMilliseconds))
        << focusOnBus(bus).toStdString();
    EXPECT_EQ(heardFocus(bus), popover.stops.constFirst());
    EXPECT_TRUE(showsFocus(QApplication::focusWidget())) << "no focus ring on the popover's first control";
    expectTabCycle(*this, bus, popover.stops);
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->findChild<QWidget*>(QString::fromLatin1(popover.content)); },
                                test::kHangMilliseconds))
        << "Escape left the popover open";
    EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, opener))
        << "the keyboard is not back on the button that opened it";
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, opener));
    EXPECT_TRUE(showsFocus(QApplication::focusWidget())) << "no focus ring on the button that opened it";
  }
}

// The caption language popover's buttons, pressed with Space: the screen reader hears one focus, on the toolbar's
// button that opened it or, while Generate's run goes on, on the bar the keyboard waits on; nothing of the popover
// as it goes. The run ends before the count is taken, so that the keyboard's return after it is counted too.
TEST_F(ApplicationKeyboardOnly, TheCaptionPopoversButtonsGiveTheKeyboardBackOnceToTheirButton) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const std::optional<Clip> clip = openWithOneClip(QStringLiteral("Captions"));
  ASSERT_TRUE(clip);
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  editor()->timelineState().selectClip(clip->id, false);
  TimelineToolbar* toolbar = nullptr;
  for (auto* shown : view->findChildren<TimelineToolbar*>()) {
    if (shown->isVisible()) toolbar = shown;
  }
  ASSERT_NE(toolbar, nullptr);
  const QString opener = QStringLiteral("push button 'Generate Captions'");
  for (const char* button : {"Cancel", "Generate"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(tabTo(bus, opener));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<QWidget*>(QStringLiteral("captions.language.chooser")); },
                                test::kHangMilliseconds))
        << "the popover did not open";
    ASSERT_TRUE(tabTo(bus, QStringLiteral("push button '%1'").arg(QLatin1String(button)), 6));
    bus.forgetHeardEvents();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !view->findChild<QWidget*>(QStringLiteral("captions.language.chooser")) &&
                 toolbar->captionsButton()->isEnabled();
        },
        30000))
        << "the popover stayed open or the captions never ended";
    ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, opener));
    QStringList focused;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.isFocus()) focused << event.spoken();
    }
    // Generate's run, when it outlasts the key, has the keyboard wait on the bar and come back to the button as it
    // ends: once for the key, once for the end.
    const QString onButton = QStringLiteral("object:state-changed:focused ") + opener;
    const QStringList heardAsTheKeyOnly{onButton};
    const QStringList heardWithARun{QStringLiteral("object:state-changed:focused filler 'Timeline tools'"), onButton};
    EXPECT_TRUE(focused == heardAsTheKeyOnly || (button == std::string("Generate") && focused == heardWithARun))
        << focused.join(u" | ").toStdString();
  }
}


// A project opened with the pointer (a click on its card) leaves the keyboard to the window's shortcuts: Space plays
// the timeline, and no button of the editor (its first, back to the project list) takes it.
TEST_F(ApplicationKeyboardOnly, AProjectOpenedWithThePointerLeavesSpaceToPlay) {
  Project made = project(QStringLiteral("Clicked"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
  QDir().mkpath(folder);
  ProjectDocumentIO::writeNewBundle(made, folder + QStringLiteral("/Clicked.vornproj"));
  launchOnProjectList();
  ProjectListView* list = listShowing(1);
  ASSERT_NE(list, nullptr) << "the project is not listed";
  QWidget* card = list->resultItems().constFirst();
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible(); }, test::kHangMilliseconds));
  QTest::mouseClick(app->mainWindow()->windowHandle(), Qt::LeftButton, {},
                    card->mapTo(app->mainWindow(), card->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view = app->mainWindow()->findChild<EditorView*>();
        return view && view->isVisible() && editor() && !editor()->isLoadingProject() &&
               editor()->fullProject().name == u"Clicked";
      },
      20000))
      << "the click did not open the project";
  QWidget* focus = QApplication::focusWidget();
  EXPECT_FALSE(focus && view->isAncestorOf(focus) && qobject_cast<QAbstractButton*>(focus))
      << "a button of the editor took the keyboard: " << focus->accessibleName().toStdString();
  // The timeline's player ready, as it is a moment after the project opens.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const PlayerController* player = EditorViewObjects::of(*editor())->player();
        return player && player->isReady();
      },
      20000));
  press(Qt::Key_Space);
  EXPECT_EQ(app->appState()->route().kind(), AppRoute::Case::editor) << "Space left the editor";
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return editor() && editor()->timelineState().isPlaying(); }, test::kHangMilliseconds))
      << "Space did not play";
}

// The project list keeps the keyboard itself and draws its current project: the arrows move it, and the screen
// reader hears each project they reach take the focus, so that it can tell which one Return opens.
TEST_F(ApplicationKeyboardOnly, TheScreenReaderHearsWhichProjectTheArrowsReach) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLibraryProjects({QStringLiteral("Harbour"), QStringLiteral("Lighthouse"), QStringLiteral("Quay")});
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  ProjectListView* list = listShowing(3);
  ASSERT_NE(list, nullptr) << "the projects are not listed";
  ASSERT_EQ(QApplication::focusWidget(), list);
  QStringList order;
  for (const ProjectStub& stub : list->filteredProjects()) order << stub.name;
  const auto card = [](const QString& name) { return QStringLiteral("push button 'Open %1'").arg(name); };
  const struct {
    Qt::Key key;
    int current;
  } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
    press(step.key);
    const QString expected = card(order.at(step.current));
    EXPECT_TRUE(comesToHear([&] { return focusedDescendantOnBus(bus); }, expected));
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, expected));
    EXPECT_EQ(QApplication::focusWidget(), list) << "the list keeps the keyboard";
  }
  // The keyboard leaves the list and comes back: the current project is heard again.
  press(Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), list);
  EXPECT_NE(heardFocus(bus), card(order.at(1)));
  for (int i = 0; i < 40 && QApplication::focusWidget() != list; ++i) press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), list);
  EXPECT_TRUE(QTest::qWaitFor([&] { return heardFocus(bus) == card(order.at(1)); }, test::kHangMilliseconds))
      << heardFocus(bus).toStdString();
  // Return opens the project the screen reader told.
  press(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        view = app->mainWindow()->findChild<EditorView*>();
        return view && editor() && !editor()->isLoadingProject() && editor()->fullProject().name == order.at(1);
      },
      20000))
      << "Return did not open " << order.at(1).toStdString();
}

// The editor section gone through with Tab: every stop is focused on the bus under a name, and shows that it has
// the focus (the design system's ring around it, or a field's own caret and frame, or a control's own ring).
TEST_F(ApplicationKeyboardOnly, EveryTabStopOfTheEditorSectionIsFocusedOnTheBusAndShowsIt) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Montage"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  made.canvas.cards.append(cardOf(shot, CardKind::video, 0, 0));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Montage'")));
  press(Qt::Key_Space);
  ASSERT_EQ(editor()->activeSection(), EditorSection::editor);

  QStringList heard;
  QStringList silent;
  QStringList unringed;
  for (const TabStop& stop : tabRound(bus, 120)) {
    heard << stop.spoken;
    if (isSilent(stop.spoken)) silent << stop.spoken;
    if (!stop.showedFocus)
      unringed << stop.spoken + QStringLiteral(" <") + stop.widget->objectName() + QLatin1Char('>');
  }
  EXPECT_GE(heard.size(), 17) << heard.join(u" | ").toStdString();
  EXPECT_TRUE(silent.isEmpty()) << "not told on the bus: " << silent.join(u" | ").toStdString();
  EXPECT_TRUE(unringed.isEmpty()) << "no focus shown: " << unringed.join(u" | ").toStdString();
  // The top bar, the timeline's toolbar, the transport and its pickers among them (Undo, Redo and Generate Captions
  // are disabled here, with nothing done and no clip selected, and a disabled control is no stop).
  for (const char* stop : {"push button 'Project Launch'", "push button 'Storyboard'", "push button 'Export'",
                           "push button 'Get plan, View generation plans'", "push button 'Add Text'",
                           "push button 'Play'", "combo box 'Preview Quality'", "combo box 'Speed'"}) {
    EXPECT_TRUE(heard.contains(QString::fromLatin1(stop))) << stop << ": " << heard.join(u" | ").toStdString();
  }
}

// The export screen: opened from the top bar with the keyboard, it takes the focus and Tab goes round its own
// controls only, in the order they show; Escape gives the focus back to the Export button.
TEST_F(ApplicationKeyboardOnly, TheExportScreenTakesTheFocusAndKeepsTabToItself) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Screen"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  // The header, the recipes, the preview's transport, the settings, the footer.
  const QStringList stops{QStringLiteral("push button 'Close'"),
                          QStringLiteral("push button 'Video'"),
                          QStringLiteral("push button 'Audio'"),
                          QStringLiteral("push button 'Image'"),
                          QStringLiteral("push button 'Match Project'"),
                          QStringLiteral("push button 'Review Copy'"),
                          QStringLiteral("push button 'Cinematic Master'"),
                          QStringLiteral("push button 'YouTube'"),
                          QStringLiteral("push button 'YouTube Shorts'"),
                          QStringLiteral("push button 'Instagram Reels'"),
                          QStringLiteral("push button 'Instagram Post'"),
                          QStringLiteral("push button 'Instagram Story'"),
                          QStringLiteral("push button 'TikTok'"),
                          QStringLiteral("push button 'X'"),
                          QStringLiteral("slider 'Seek'"),
                          QStringLiteral("push button 'Skip back 5 seconds'"),
                          QStringLiteral("push button 'Play'"),
                          QStringLiteral("push button 'Skip forward 5 seconds'"),
                          QStringLiteral("push button 'Reset'"),
                          QStringLiteral("combo box 'RANGE'"),
                          QStringLiteral("combo box 'RESOLUTION'"),
                          QStringLiteral("combo box 'ASPECT RATIO'"),
                          QStringLiteral("combo box 'ENCODING'"),
                          QStringLiteral("combo box 'CONTAINER'"),
                          QStringLiteral("combo box 'FRAME RATE'"),
                          QStringLiteral("push button 'Low'"),
                          QStringLiteral("push button 'Medium'"),
                          QStringLiteral("push button 'High'"),
                          QStringLiteral("push button 'Max'"),
                          QStringLiteral("push button 'Custom'"),
                          QStringLiteral("combo box 'COLOR SPACE'"),
                          QStringLiteral("combo box 'BIT DEPTH'"),
                          QStringLiteral("push button 'Cancel'"),
                          QStringLiteral("push button 'Export…'")};
  expectTabCycle(*this, bus, stops);
  press(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("push button 'Export'")));
}

// Each choice made with the keys in a list or a menu is heard as one focus, on the control that opened it, which now
// says the choice: nothing behind a modal screen and no row of the closing list is heard taking the focus on the
// way. The export screen's lists (a choice among them lays the screen out anew: H.264 shows a notice, 25 fps another),
// and the project list's sort menu (a choice re-sorts the list and widens its button).
TEST_F(ApplicationKeyboardOnly, EachChoiceInAListOrAMenuIsHeardOnceOnItsControl) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLibraryProjects({QStringLiteral("Harbour"), QStringLiteral("Quay")});
  Project made = project(QStringLiteral("Choices"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  struct Choice {
    const char* control;
    const char* option;
    Qt::Key choosing;
  };
  // Opens the control with Space, Tabs to the option and chooses it: the focus heard meanwhile.
  const auto choose = [&](const QString& control, const Choice& choice) {
    SCOPED_TRACE(std::string(choice.control) + " " + choice.option);
    ASSERT_TRUE(tabTo(bus, control));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabTo(bus, QStringLiteral("push button '%1'").arg(QLatin1String(choice.option)), 20));
    bus.forgetHeardEvents();
    press(choice.choosing);
    ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, control));
    QStringList focused;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.isFocus()) focused << event.spoken();
    }
    EXPECT_EQ(focused.join(u" | ").toStdString(), "object:state-changed:focused " + control.toStdString());
  };

  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  const Choice lists[] = {{"ENCODING", "H.264", Qt::Key_Space},      {"ENCODING", "HEVC", Qt::Key_Return},
                          {"ENCODING", "ProRes 422", Qt::Key_Space}, {"CONTAINER", "MOV", Qt::Key_Return},
                          {"FRAME RATE", "25 fps", Qt::Key_Space},   {"ASPECT RATIO", "1:1 Square", Qt::Key_Return},
                          {"RESOLUTION", "720p", Qt::Key_Space},     {"ENCODING", "H.264", Qt::Key_Return}};
  for (const Choice& choice : lists) {
    const QString control = QStringLiteral("combo box '%1'").arg(QLatin1String(choice.control));
    choose(control, choice);
    // The list says the choice.
    EXPECT_TRUE(bus.description(*bus.nodeOf(QApplication::focusWidget())).startsWith(QLatin1String(choice.option)))
        << bus.description(*bus.nodeOf(QApplication::focusWidget())).toStdString();
  }
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Cancel'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));

  press(Qt::Key_W, Qt::ControlModifier);
  ProjectListView* list = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        list = nullptr;
        for (auto* shown : app->mainWindow()->findChildren<ProjectListView*>()) {
          if (shown->isVisible() && shown->resultItems().size() >= 2) list = shown;
        }
        return list != nullptr;
      },
      20000))
      << "the projects are not listed";
  const Choice sortings[] = {{"Sort Projects", "Name", Qt::Key_Space}, {"Sort Projects", "Created", Qt::Key_Return}};
  for (const Choice& choice : sortings) {
    choose(QStringLiteral("push button '%1'").arg(QLatin1String(choice.control)), choice);
    EXPECT_EQ(list->listState()->sortOrder(), choice.option == std::string("Name")
                                                  ? ProjectListState::SortOrder::name
                                                  : ProjectListState::SortOrder::created);
  }
}

// Ctrl+Return in a title's CONTENT field ends the typing and gives the keyboard to the title's clip in the timeline:
// the screen reader hears one focus, on the clip, and nothing of the field it leaves or of the lane on the way.
TEST_F(ApplicationKeyboardOnly, CtrlReturnInATitlesFieldIsHeardOnceOnItsClip) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Title keys"), {Track::TrackType::text});
  const Clip title = titleClip(QStringLiteral("Title"));
  made.timeline.tracks.first().clips.append(title);
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  editor()->interfaceFlags().setShowInspector(true);
  editor()->timelineState().selectClip(title.id, false);
  VornFoundation::MultilineEditor* field = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        field = view->findChild<VornFoundation::MultilineEditor*>(QStringLiteral("inspector-text-overlay-editor"));
        return field && field->isVisible();
      },
      test::kHangMilliseconds))
      << "the title's field is not shown";
  field->editor()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Text'")));
  press(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("Harbour"));
  bus.forgetHeardEvents();
  press(Qt::Key_Return, Qt::ControlModifier);
  const QString clip = QStringLiteral("push button 'Harbour'");
  ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clip));
  QStringList focused;
  for (const AtSpiHeardEvent& event : bus.heardEvents()) {
    if (event.isFocus()) focused << event.spoken();
  }
  EXPECT_EQ(focused.join(u" | ").toStdString(), "object:state-changed:focused " + clip.toStdString());
}

// A region's Rename in the media browser, pressed with Space, opens its name field with the keyboard in it: the
// screen reader hears one focus, on the field, and nothing of the button that goes from under the keyboard.
TEST_F(ApplicationKeyboardOnly, RenamingARegionFromTheMediaBrowserIsHeardOnceOnItsField) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Regions"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  const CanvasCard card = cardOf(shot, CardKind::video, 40, 40);
  made.canvas.cards.append(card);
  CanvasRegionBoard region;
  region.id = QUuid::createUuid();
  region.title = QStringLiteral("Harbour");
  region.worldOrigin = WorldPoint{0, 0};
  region.worldSize = WorldSize{800, 600};
  region.memberCardIDs = {card.id};
  made.canvas.regionBoards.append(region);
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  auto* pane = workspace() ? qobject_cast<EditorProjectItemsPane*>(workspace()->leftColumn()) : nullptr;
  ASSERT_NE(pane, nullptr);
  pane->setSelectedTab(EditorProjectBrowserTab::canvasMedia);
  pane->refresh();
  QAbstractButton* rename = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        rename = pane->findChild<QAbstractButton*>(QStringLiteral("editor.canvasMedia.regionRename"));
        return rename && rename->isVisible();
      },
      test::kHangMilliseconds))
      << "the region's header shows no Rename";
  rename->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("push button 'Rename Harbour'")));
  bus.forgetHeardEvents();
  press(Qt::Key_Space);
  const QString field = QStringLiteral("text 'Region name'");
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, field));
  QStringList focused;
  for (const AtSpiHeardEvent& event : bus.heardEvents()) {
    if (event.isFocus()) focused << event.spoken();
  }
  EXPECT_EQ(focused.join(u" | ").toStdString(), "object:state-changed:focused " + field.toStdString());
  press(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor()->canvasState().editingRegionBoardID(); }, test::kHangMilliseconds));
}

// A list's choice made with the keys is told on its control before the keyboard comes back to it: a screen reader
// that reads the control's description from what it was told last says the new option as the focus arrives, not the
// one chosen before.
TEST_F(ApplicationKeyboardOnly, AListTellsItsNewChoiceBeforeTheKeyboardComesBack) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Told"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  const struct {
    const char* control;
    const char* option;
    Qt::Key choosing;
  } choices[] = {{"ENCODING", "ProRes 422", Qt::Key_Return},
                 {"ENCODING", "H.264", Qt::Key_Space},
                 {"FRAME RATE", "25 fps", Qt::Key_Return},
                 {"RESOLUTION", "720p", Qt::Key_Space}};
  for (const auto& choice : choices) {
    SCOPED_TRACE(std::string(choice.control) + " " + choice.option);
    const QString control = QStringLiteral("combo box '%1'").arg(QLatin1String(choice.control));
    ASSERT_TRUE(tabTo(bus, control));
    const std::optional<AtSpiNode> node = bus.nodeOf(QApplication::focusWidget());
    ASSERT_TRUE(node);
    ASSERT_FALSE(bus.description(*node).startsWith(QLatin1String(choice.option))) << "chosen already";
    press(Qt::Key_Space);
    ASSERT_TRUE(tabTo(bus, QStringLiteral("push button '%1'").arg(QLatin1String(choice.option)), 20));
    bus.forgetHeardEvents();
    press(choice.choosing);
    ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, control));
    ASSERT_TRUE(bus.description(*node).startsWith(QLatin1String(choice.option))) << bus.description(*node).toStdString();
    // Each event on the control, in the order heard: its description's change must come before its focus.
    QStringList told;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.source == *node && (event.isFocus() || event.kind.startsWith(QLatin1String("object:property-change"))))
        told << (event.isFocus() ? QStringLiteral("focus") : event.kind.section(u':', 2));
    }
    const qsizetype focus = told.indexOf(QStringLiteral("focus"));
    ASSERT_GE(focus, 0) << told.join(u", ").toStdString();
    EXPECT_TRUE(told.mid(0, focus).contains(QStringLiteral("accessible-description"))) << told.join(u", ").toStdString();
    EXPECT_FALSE(told.mid(focus).contains(QStringLiteral("accessible-description"))) << told.join(u", ").toStdString();
  }
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Cancel'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() != EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
}

// The sliders that had no number on the bus: each is a slider with the Value interface, its range and number read
// there; Tab (or its click) gives it the keys, which move it before the window's shortcuts for them; a screen
// reader sets its number.
TEST_F(ApplicationKeyboardOnly, TheSlidersGiveTheirNumbersOnTheBusAndMoveWithTheirKeys) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = dissolveProject(QStringLiteral("Sliders"));
  const Asset& shot = made.assets.constFirst();
  const Track& track = made.timeline.tracks.constFirst();
  const Clip& first = track.clips.at(0);
  const Clip& second = track.clips.at(1);
  const CanvasCard card = cardOf(shot, CardKind::video, 0, 0);
  made.canvas.cards.append(card);
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();

  const auto shownChild = [this](QWidget* in, const QString& name) -> QWidget* {
    if (!in) return nullptr;
    for (QWidget* widget : in->findChildren<QWidget*>()) {
      if (widget->isVisible() && widget->objectName().endsWith(name)) return widget;
    }
    return nullptr;
  };
  const struct {
    const char* where;
    const char* name;
    std::function<void()> open;
    std::function<QWidget*()> slider;
    std::function<void()> close;
    double minimum;
    std::optional<double> maximum;
    double step;
    // How near a number must come: a card's player lands on its frames (a twelfth of a second here).
    double tolerance;
    // What the slider waits for before its keys are tried: the export screen's length becomes the preview's once
    // the timeline's player has its item, and a time the keys gave before that keeps its seconds, not its place.
    std::function<bool()> settled = [] { return true; };
  } sliders[] = {
      {"the transition inspector", "Duration",
       [&] {
         view->selectSection(EditorSection::editor);
         editor()->timelineState().setEditingTransition(
             TimelineTransitionEditSelection{track.id, first.id, second.id, 2.0});
       },
       [&] { return shownChild(view, QStringLiteral("transition-editor-duration")); },
       [&] { editor()->timelineState().setEditingTransition(std::nullopt); }, 0.1, std::nullopt, 0.1, 1e-6},
      {"the export screen", "Seek",
       [&] {
         view->selectSection(EditorSection::editor);
         editor()->exports().requestExportDialog(ExportScope::project());
       },
       [&] { return shownChild(view->dialogWidget(), QStringLiteral(".seekBar")); }, [&] { press(Qt::Key_Escape); },
       0.0, std::nullopt, 0, 1e-3,
       [&] {
         const PlayerController* player = EditorViewObjects::of(*editor())->player();
         return player && player->isReady();
       }},
      {"the full-window preview", "Seek",
       [&] {
         view->selectSection(EditorSection::canvas);
         editor()->setFullscreenPreviewCardID(card.id);
       },
       [&] { return shownChild(view, QStringLiteral("floatingPreview.fullscreen.seekBar")); },
       [&] { editor()->setFullscreenPreviewCardID(std::nullopt); }, 0.0, 2.0, 0, 1.0 / 12 + 1e-3},
  };
  for (const auto& row : sliders) {
    SCOPED_TRACE(row.where);
    row.open();
    QWidget* slider = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (slider = row.slider()) != nullptr; }, test::kHangMilliseconds))
        << "not shown";
    ASSERT_TRUE(QTest::qWaitFor(row.settled, test::kHangMilliseconds)) << "its preview is not built";
    slider = row.slider();
    ASSERT_NE(slider, nullptr);
    const std::optional<AtSpiNode> node = bus.nodeOf(slider);
    ASSERT_TRUE(node);
    EXPECT_EQ(bus.roleName(*node), QStringLiteral("slider"));
    EXPECT_EQ(bus.name(*node), QString::fromLatin1(row.name));
    ASSERT_TRUE(bus.interfaces(*node).contains(QStringLiteral("org.a11y.atspi.Value")));
    const std::optional<double> lowest = bus.minimumValue(*node);
    const std::optional<double> highest = bus.maximumValue(*node);
    ASSERT_TRUE(lowest && highest);
    EXPECT_NEAR(*lowest, row.minimum, 1e-6);
    if (row.maximum) {
      EXPECT_NEAR(*highest, *row.maximum, 1e-3);
    }
    EXPECT_GT(*highest, *lowest);
    // Read from the slider shown now (a card remade by the change shows a new one, which keeps the focus), its
    // range too (the export screen's length becomes the preview's once the preview is built). The waits are on state,
    // with bounds no busy machine comes near: first the slider's own number as the accessibility bridge reads it
    // (a player that lands late only makes it longer), then the bus saying the same of the slider shown then.
    const auto valueReaches = [&](const std::function<double(double, double)>& wanted) {
      const auto numbers = [&]() -> std::optional<std::array<double, 3>> {
        QWidget* shown = row.slider();
        QAccessibleInterface* accessible = shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
        QAccessibleValueInterface* value = accessible ? accessible->valueInterface() : nullptr;
        if (!value) return std::nullopt;
        return std::array<double, 3>{value->currentValue().toDouble(), value->minimumValue().toDouble(),
                                     value->maximumValue().toDouble()};
      };
      const auto near = [&](const std::array<double, 3>& now) {
        return std::abs(now[0] - wanted(now[1], now[2])) <= row.tolerance;
      };
      // Generous: the number comes within a second on an idle machine, and one that never comes fails here.
      const bool moved = QTest::qWaitFor(
          [&] {
            const auto now = numbers();
            return now && near(*now);
          },
          60000);
      QWidget* shown = row.slider();
      EXPECT_TRUE(shown && shown->hasFocus()) << "the keyboard stays on the slider";
      if (!moved) return false;
      // A slider made anew by the change reaches the bus a moment after it shows.
      return QTest::qWaitFor(
          [&] {
            QWidget* now = row.slider();
            const std::optional<AtSpiNode> node = now ? bus.nodeOf(now) : std::nullopt;
            if (!node) return false;
            const std::optional<double> value = bus.currentValue(*node);
            const std::optional<double> low = bus.minimumValue(*node);
            const std::optional<double> high = bus.maximumValue(*node);
            return value && low && high && near({*value, *low, *high});
          },
          60000);
    };
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_TRUE(bus.hasState(*node, AtSpiReader::focused));
    press(Qt::Key_End);
    EXPECT_TRUE(valueReaches([](double, double high) { return high; })) << "End";
    press(Qt::Key_Home);
    EXPECT_TRUE(valueReaches([](double low, double) { return low; })) << "Home";
    press(Qt::Key_Right);
    EXPECT_TRUE(valueReaches([&](double low, double high) {
      return low + (row.step > 0 ? row.step : 0.02 * (high - low));
    })) << "Right";
    // Halfway, on the slider's grid when it has one.
    const std::optional<AtSpiNode> shown = bus.nodeOf(row.slider());
    ASSERT_TRUE(shown);
    const double low = bus.minimumValue(*shown).value_or(0);
    const double high = bus.maximumValue(*shown).value_or(0);
    double middle = low + (high - low) / 2;
    if (row.step > 0) middle = low + row.step * std::round((middle - low) / row.step);
    EXPECT_TRUE(bus.setCurrentValue(*shown, middle));
    EXPECT_TRUE(valueReaches([middle](double, double) { return middle; })) << "set over the bus";
    row.close();
    QCoreApplication::processEvents();
  }
}

// A clip's Curves modifier shaped without a pointer: Tab reaches the curve in the inspector, the screen reader hears
// it focused, and the keys select its last point and lower it a level, which the clip's modifier takes.
TEST_F(ApplicationKeyboardOnly, TheInspectorsCurveIsReachedByTabAndShapedWithKeys) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = dissolveProject(QStringLiteral("Curves"));
  Clip& clip = made.timeline.tracks.first().clips.first();
  Modifier curves;
  curves.id = QUuid::createUuid();
  curves.kindID = QStringLiteral("image.curves");
  curves.isEnabled = true;
  clip.modifiers = {curves};
  const QUuid clipID = clip.id;
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  editor()->timelineState().selectClip(clipID, false);
  // The modifier's row opens from the keyboard: Tab to its disclosure, Space.
  const auto focusNamed = [] {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
  };
  for (int i = 0; i < 150 && !focusNamed().startsWith(QStringLiteral("inspector-modifier-expand-")); ++i) {
    press(Qt::Key_Tab);
  }
  ASSERT_TRUE(focusNamed().startsWith(QStringLiteral("inspector-modifier-expand-")))
      << "Tab never reached the modifier's row: " << focusOnBus(bus).toStdString();
  press(Qt::Key_Space);
  VornFoundation::Property::CurveEditor* curve = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* shown : view->findChildren<VornFoundation::Property::CurveEditor*>()) {
          if (shown->isVisible()) curve = shown;
        }
        return curve != nullptr;
      },
      20000))
      << "the inspector shows no curve";

  const QPointer<VornFoundation::Property::CurveEditor> reached(curve);
  for (int i = 0; i < 150 && QApplication::focusWidget() != reached; ++i) press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), reached.data())
      << "Tab never reached the curve: " << focusOnBus(bus).toStdString();
  const std::optional<AtSpiNode> node = bus.nodeOf(curve);
  ASSERT_TRUE(node);
  EXPECT_TRUE(bus.hasState(*node, AtSpiReader::focused));
  // The design system's ring around the plot's square.
  EXPECT_TRUE(VornFoundation::KeyboardFocusIndicator::wearsSharedRing(curve));
  const QRect plot = curve->focusRingRect().toAlignedRect().translated(curve->pos());
  bool ringed = false;
  for (QWidget* ring : curve->parentWidget()->findChildren<QWidget*>(QStringLiteral("vorn-keyboard-focus-ring"),
                                                                      Qt::FindDirectChildrenOnly)) {
    ringed = ringed || (ring->isVisible() && ring->geometry().contains(plot));
  }
  EXPECT_TRUE(ringed) << "no focus ring around the curve";

  press(Qt::Key_PageDown);
  press(Qt::Key_PageDown);
  press(Qt::Key_Down);
  const auto lastPoint = [&]() -> std::optional<CurvePoint> {
    for (const Track& track : editor()->timelineState().timeline().tracks) {
      for (const Clip& placed : track.clips) {
        if (placed.id != clipID || placed.modifiers.isEmpty()) continue;
        const CurveData data = CurvesModifier::curves(placed.modifiers.first());
        if (data.master.isEmpty()) return std::nullopt;
        return data.master.last();
      }
    }
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return lastPoint() && lastPoint()->y < 1.0; }, test::kHangMilliseconds))
      << "the clip's curve did not change";
  EXPECT_NEAR(lastPoint()->x, 1.0, 1e-9);
  EXPECT_NEAR(lastPoint()->y, 254.0 / 255, 1e-6);
  EXPECT_EQ(QApplication::focusWidget(), reached.data()) << "the keyboard stays on the curve";
}

// The Edit menu's keys, pressed while the keyboard is elsewhere than the timeline: Ctrl+T adds the dissolve at the
// join nearest the playhead and opens it in the inspector; the trim keys trim the selected clip. The menu names
// them all.
TEST_F(ApplicationKeyboardOnly, TheEditMenuAddsATransitionAtThePlayheadAndTrimsTheSelectedClip) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = dissolveProject(QStringLiteral("Menu"));
  Track& track = made.timeline.tracks.first();
  track.transitions.clear();
  const QUuid firstID = track.clips.at(0).id;
  const QUuid secondID = track.clips.at(1).id;
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  const auto menuItem = [&](const char* key) {
    return app->mainWindow()->menuBar()->findChild<QAction*>(QStringLiteral("vorn-menu-") + QLatin1String(key));
  };
  const struct {
    const char* key;
    const char* title;
    const char* keys;
  } items[] = {{"addTransition", "Add Transition", "Ctrl+T"},
               {"trimEndFrameEarlier", "Trim End One Frame Earlier", ","},
               {"trimStartFrameLater", "Trim Start One Frame Later", "Alt+."},
               {"trimEndSecondEarlier", "Trim End One Second Earlier", "Shift+,"}};
  for (const auto& item : items) {
    QAction* action = menuItem(item.key);
    ASSERT_NE(action, nullptr) << item.key;
    EXPECT_EQ(action->text(), QString::fromLatin1(item.title));
    EXPECT_EQ(action->shortcut().toString(QKeySequence::NativeText), QString::fromLatin1(item.keys));
  }

  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Play'")));
  editor()->timelineState().seek(1.8, false);
  press(Qt::Key_T, Qt::ControlModifier);
  const auto transitions = [&] { return editor()->timelineState().timeline().tracks.at(0).transitions; };
  ASSERT_EQ(transitions().size(), 1) << "Ctrl+T added no transition";
  EXPECT_EQ(transitions().first().fromClipID, firstID);
  ASSERT_TRUE(editor()->timelineState().editingTransition());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto* card = view->findChild<QWidget*>(QStringLiteral("inspector-transition-card"));
        return card && card->isVisible();
      },
      test::kHangMilliseconds))
      << "the inspector does not show the transition";

  // The second clip selected from the keyboard (its lane's Space), then the keys trim it from the transport.
  editor()->timelineState().setEditingTransition(std::nullopt);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("panel 'Clips of %1'").arg(track.name)));
  // The two clips share a name; the bus tells them apart by where they start.
  const auto startsAtTwo = [&] {
    const std::optional<AtSpiNode> stop = focusedChildNode(bus);
    return stop && bus.description(*stop).startsWith(QStringLiteral("Starts 2.00 seconds"));
  };
  for (int i = 0; i < 3 && !startsAtTwo(); ++i) press(Qt::Key_Right);
  press(Qt::Key_Space);
  ASSERT_EQ(editor()->timelineState().selectedClipIDs(), QSet<QUuid>{secondID});
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Play'"), 80, Qt::ShiftModifier));
  const double frame = 1.0 / framesPerSecond(editor()->timelineState().timeline().settings.frameRate);
  press(Qt::Key_Comma);
  const auto second = [&] { return editor()->timelineState().findClip(secondID)->clip; };
  EXPECT_NEAR(second().duration, 2 - frame, 1e-6) << "the comma did not trim the selected clip's end";
  press(Qt::Key_Period, Qt::AltModifier);
  EXPECT_NEAR(second().startTime, 2 + frame, 1e-6) << "Alt+period did not trim its start";
  EXPECT_NEAR(second().sourceStartTime, frame, 1e-6);
  EXPECT_TRUE(transitions().isEmpty()) << "the join the trim undid keeps no transition";
  EXPECT_EQ(focusOnBus(bus), QStringLiteral("push button 'Play'")) << "the keyboard stays where it was";
}

// The two light scroll bars a screen reader met without a name: the transition inspector's, while it scrolls in a
// short window, and the modifier picker's list, opened from the keyboard.
TEST_F(ApplicationKeyboardOnly, TheTransitionInspectorAndTheModifierListScrollBarsAreNamed) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside();
  const Project made = dissolveProject(QStringLiteral("Bars"));
  const Track& track = made.timeline.tracks.constFirst();
  ASSERT_NE(open(made), nullptr);
  app->mainWindow()->resize(1280, 520);
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  AtSpiReader bus;
  const std::optional<AtSpiNode> root = bus.application();
  ASSERT_TRUE(root) << bus.error().toStdString();
  const auto expectNamedBar = [&](QScrollBar* bar, const QString& name) {
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, test::kHangMilliseconds))
        << name.toStdString() << " never scrolls";
    const std::optional<AtSpiNode> node = bus.nodeOf(bar);
    ASSERT_TRUE(node);
    EXPECT_TRUE(bus.isReachable(*node, *root));
    EXPECT_EQ(bus.roleName(*node), QStringLiteral("scroll bar"));
    EXPECT_EQ(bus.name(*node), name);
  };

  view->selectSection(EditorSection::editor);
  editor()->timelineState().setEditingTransition(
      TimelineTransitionEditSelection{track.id, track.clips.at(0).id, track.clips.at(1).id, 2.0});
  QScrollArea* card = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        card = view->findChild<QScrollArea*>(QStringLiteral("inspector-transition-card"));
        return card && card->isVisible();
      },
      test::kHangMilliseconds))
      << "no transition inspector";
  expectNamedBar(card->verticalScrollBar(), QStringLiteral("Transition inspector"));
  editor()->timelineState().setEditingTransition(std::nullopt);

  editor()->timelineState().selectClip(track.clips.at(0).id, false);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Add modifier'")));
  press(Qt::Key_Space);
  ModifierPickerPopover* picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        picker = view->findChild<ModifierPickerPopover*>();
        return picker && picker->isVisible();
      },
      test::kHangMilliseconds))
      << "no modifier picker";
  auto* list = picker->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  expectNamedBar(list->verticalScrollBar(), QStringLiteral("Modifier list"));
}

// The drag onto the timeline without a pointer, from each place media is: a card's row of the media browser and a
// Library item's row ("E" or the "Add to Timeline" action on the bus), a selected card on the canvas ("E") and the
// card's menu row. Each lands at the playhead, on the first video track with room there, else on a new one.
TEST_F(ApplicationKeyboardOnly, MediaGoesOnTheTimelineAtThePlayheadFromTheKeyboardAndTheBus) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Placing"), {Track::TrackType::video, Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  // The first track is taken from 0 to 3 s; the second is free. The clips placed are two seconds long.
  Clip occupying = clipOf(shot, CardKind::video, 3);
  made.timeline.tracks.first().clips.append(occupying);
  CanvasCard card = cardOf(shot, CardKind::video, 0, 0);
  card.label = QStringLiteral("Shot card");
  made.canvas.cards.append(card);
  ASSERT_NE(open(made), nullptr);
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QString still = home.path(QStringLiteral("media/still.png"));
  ASSERT_TRUE(picture.save(still));
  const std::optional<LibraryItem> item = importIntoLibrary(still, LibraryItem::Kind::image);
  ASSERT_TRUE(item);
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  const QUuid firstTrack = made.timeline.tracks[0].id;
  const QUuid secondTrack = made.timeline.tracks[1].id;

  // Where the newest clip went: its track and start.
  QSet<QUuid> known{occupying.id};
  const auto placedClip = [&]() -> std::optional<std::pair<QUuid, double>> {
    for (const Track& track : editor()->timelineState().timeline().tracks) {
      for (const Clip& clip : track.clips) {
        if (known.contains(clip.id)) continue;
        known.insert(clip.id);
        return std::make_pair(track.id, clip.startTime);
      }
    }
    return std::nullopt;
  };
  const auto rowOf = [&](const QString& identifier) -> QWidget* {
    QWidget* row = view->findChild<QWidget*>(identifier);
    return row && row->isVisible() ? row : nullptr;
  };
  const struct {
    const char* way;
    EditorSection section;
    double playhead;
    std::function<void()> place;
    std::optional<QUuid> track;  // none: a new track
    double start;
  } ways[] = {
      {"E on the card's row", EditorSection::editor, 1.0,
       [&] {
         QWidget* row = rowOf(QStringLiteral("editor.projectItem.") + card.id.toString(QUuid::WithoutBraces).toUpper());
         ASSERT_NE(row, nullptr);
         row->setFocus(Qt::TabFocusReason);
         press(Qt::Key_E);
       },
       secondTrack, 1.0},
      {"the card row's action on the bus", EditorSection::editor, 3.0,
       [&] {
         QWidget* row = rowOf(QStringLiteral("editor.projectItem.") + card.id.toString(QUuid::WithoutBraces).toUpper());
         ASSERT_NE(row, nullptr);
         const std::optional<AtSpiNode> node = bus.nodeOf(row);
         ASSERT_TRUE(node);
         ASSERT_TRUE(bus.doAction(*node, QStringLiteral("Add to Timeline")));
       },
       firstTrack, 3.0},
      {"E on the Library item's row", EditorSection::editor, 1.5,
       [&] {
         const QString libraryTab = QStringLiteral("push button 'Library'");
         ASSERT_TRUE(tabTo(bus, libraryTab));
         press(Qt::Key_Space);
         QWidget* row = nullptr;
         ASSERT_TRUE(QTest::qWaitFor(
             [&] {
               return (row = rowOf(QStringLiteral("editor.libraryItem.") +
                                   item->id.toString(QUuid::WithoutBraces).toUpper())) != nullptr;
             },
             test::kHangMilliseconds));
         row->setFocus(Qt::TabFocusReason);
         press(Qt::Key_E);
       },
       // A still lasts five seconds: where the playhead falls inside a clip it starts after it, as a drop there
       // does.
       secondTrack, 3.0},
      {"E on the selected card", EditorSection::canvas, 5.0,
       [&] {
         editor()->canvasState().selectCard(card.id, false);
         QWidget* canvas = view->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
         ASSERT_NE(canvas, nullptr);
         canvas->setFocus(Qt::TabFocusReason);
         press(Qt::Key_E);
       },
       firstTrack, 5.0},
      {"the card menu's row on the bus", EditorSection::canvas, 1.0,
       [&] {
         editor()->canvasState().selectCard(card.id, false);
         // The board holds the canvas's render view (it is no QObject type of its own to look up).
         CanvasBoard* board = nullptr;
         for (QWidget* up = view->findChild<QWidget*>(QStringLiteral("canvas.renderView")); up && !board;
              up = up->parentWidget()) {
           board = dynamic_cast<CanvasBoard*>(up);
         }
         ASSERT_NE(board, nullptr);
         ASSERT_NE(board->openSelectedCardMenu(), nullptr);
         const std::optional<AtSpiNode> menu = bus.nodeOf(static_cast<QWidget*>(board->openMenu()));
         ASSERT_TRUE(menu);
         const std::optional<AtSpiNode> place =
             bus.find(*menu, QStringLiteral("menu item"), QStringLiteral("Add to Timeline"), true, 2);
         ASSERT_TRUE(place) << bus.dump(*menu, 2).toStdString();
         ASSERT_TRUE(bus.doAction(*place, bus.actionNames(*place).value(0)));
         EXPECT_TRUE(QTest::qWaitFor([&] { return !board->openMenu(); }, test::kHangMilliseconds)) << "the menu closes";
       },
       std::nullopt, 1.0},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    view->selectSection(way.section);
    editor()->timelineState().seek(way.playhead, false);
    QCoreApplication::processEvents();
    way.place();
    const std::optional<std::pair<QUuid, double>> placed = placedClip();
    ASSERT_TRUE(placed) << "nothing placed";
    EXPECT_DOUBLE_EQ(placed->second, way.start);
    if (way.track) {
      EXPECT_EQ(placed->first, *way.track);
    } else {
      EXPECT_NE(placed->first, firstTrack);
      EXPECT_NE(placed->first, secondTrack);
    }
  }
}

// A project whose document can no longer be read, reopened into the editor section where it was left: the
// section says so with the recovery panel the canvas shows, whose buttons Tab reaches and the bus names.
TEST_F(ApplicationKeyboardOnly, ADocumentThatFailsToReadSaysSoInTheEditorSectionToo) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  // A project of the projects library, left in the editor section.
  Project made = project(QStringLiteral("Broken"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
  QDir().mkpath(folder);
  const QString bundle = folder + QStringLiteral("/Broken.vornproj");
  ProjectDocumentIO::writeNewBundle(made, bundle);
  ASSERT_NE(launch(bundle, made.name), nullptr);
  view->selectSection(EditorSection::editor);
  ASSERT_EQ(editor()->activeSection(), EditorSection::editor);
  view = nullptr;
  app.reset();
  {
    // The name and id still read (the list shows the project); the timeline does not.
    QFile document(bundle + QStringLiteral("/project.json"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(document.readAll()).object();
    document.close();
    ASSERT_TRUE(root.contains(QStringLiteral("timeline")));
    root.insert(QStringLiteral("timeline"), QStringLiteral("broken"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly | QIODevice::Truncate));
    document.write(QJsonDocument(root).toJson());
  }
  // Reopened from the project list with the keyboard.
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* list = app->mainWindow()->findChild<ProjectListView*>();
        return list && !list->listState()->projects().isEmpty();
      },
      test::kHangMilliseconds))
      << "the project is not listed";
  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  list->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view = app->mainWindow()->findChild<EditorView*>();
        return view && editor() && editor()->projectLoadErrorMessage().has_value();
      },
      20000))
      << "the document read did not fail: route " << int(app->appState()->route().kind());
  EXPECT_EQ(editor()->activeSection(), EditorSection::editor);
  QWidget* panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* candidate :
             view->assemblyWorkspaceHolder()->findChildren<QWidget*>(QStringLiteral("editor.projectLoadRecovery"))) {
          if (candidate->isVisible()) panel = candidate;
        }
        return panel != nullptr;
      },
      test::kHangMilliseconds))
      << "no recovery panel in the editor section";
  // The panel holds the keyboard as the editor's dialogs do: its filled Retry has the focus, so that Return retries,
  // and Tab goes round its two buttons and never to the dimmed editor behind.
  ASSERT_NE(keyWindow(), nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return panel->isAncestorOf(QApplication::focusWidget()); }, test::kHangMilliseconds))
      << focusOnBus(bus).toStdString();
  expectTabCycle(*this, bus, {QStringLiteral("push button 'Retry'"), QStringLiteral("push button 'Back to Projects'")});
}

// The sign-in form with the keys alone: Tab goes through it in the order it shows (the "Sign in" button after the
// fields, not between Google and Email); a refused sign-in is said on the form and the keyboard is back in the
// password field, to correct it there.
TEST_F(ApplicationKeyboardOnly, ARefusedSignInGivesTheKeyboardBackToThePasswordField) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside();
  AuthSessionCoordinator::shared().clearSession();
  test::FakeBackend backend;
  backend.script("POST", QStringLiteral("/v1/auth/login"),
                 test::FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("AUTH_INVALID_CREDENTIALS"),
                                                               QStringLiteral("Invalid credentials")));
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  ASSERT_NO_FATAL_FAILURE(launchOnSignIn());
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();

  ASSERT_TRUE(tabTo(bus, QStringLiteral("text 'Email'"), 20));
  type(QStringLiteral("ada@example.com"));
  EXPECT_EQ(tabStops(bus, 1), QStringList{QStringLiteral("text 'Password'")});
  type(QStringLiteral("wrong"));
  EXPECT_EQ(tabStops(bus, 3),
            (QStringList{QStringLiteral("push button 'Show password'"), QStringLiteral("push button 'Forgot password'"),
                         QStringLiteral("push button 'Sign in'")}));
  EXPECT_EQ(tabStops(bus, 5, Qt::ShiftModifier),
            (QStringList{QStringLiteral("push button 'Forgot password'"), QStringLiteral("push button 'Show password'"),
                         QStringLiteral("text 'Password'"), QStringLiteral("text 'Email'"),
                         QStringLiteral("push button 'Continue with Google'")}));
  ASSERT_TRUE(tabTo(bus, QStringLiteral("text 'Password'"), 4));
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->authError().has_value(); }, test::kHangMilliseconds))
      << "not refused";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->isAuthenticating(); }, test::kHangMilliseconds));
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Password'")));
  // The correction goes where the keyboard is.
  type(QStringLiteral("!"));
  auto* password = app->mainWindow()->findChild<VornFoundation::TextField*>(QStringLiteral("auth-password-field"));
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->lineEdit()->text(), QStringLiteral("wrong!"));
  AuthSessionCoordinator::shared().clearSession();
}

// "Forgot password?" with the keys alone, as a screen reader hears it: after Send Reset Email the keyboard is back in
// the address (the fields were disabled while the e-mail went), and "Back to sign in" leaves it in the password,
// which follows the address already typed, rather than nowhere.
TEST_F(ApplicationKeyboardOnly, TheResetStepLeavesTheKeyboardInTheFieldThatComesNext) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside();
  AuthSessionCoordinator::shared().clearSession();
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  ASSERT_NO_FATAL_FAILURE(launchOnSignIn());
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();

  ASSERT_TRUE(tabTo(bus, QStringLiteral("text 'Email'"), 20));
  type(QStringLiteral("ada@example.com"));
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Forgot password'"), 6));
  press(Qt::Key_Space);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("text 'Email'"), 10)) << "the reset step's address";
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return app->appState()->authNotice().has_value() && !app->appState()->isAuthenticating(); }, 10000))
      << "the reset e-mail was not said to be sent";
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Email'")));

  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Back to sign in'"), 6));
  press(Qt::Key_Space);
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Password'")));
  // What is typed next goes there.
  type(QStringLiteral("correct horse"));
  auto* password = app->mainWindow()->findChild<VornFoundation::TextField*>(QStringLiteral("auth-password-field"));
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->lineEdit()->text(), QStringLiteral("correct horse"));
  AuthSessionCoordinator::shared().clearSession();
}

// The sign-in form's Tab ring: Tab from its last control comes round to its first (the "Sign in" and "Create
// account" segments, then Google), Shift+Tab goes the same way back, and the keyboard never leaves the form.
TEST_F(ApplicationKeyboardOnly, TheSignInFormsTabRingComesRoundToItsSegmentsAndGoogle) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside();
  AuthSessionCoordinator::shared().clearSession();
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  ASSERT_NO_FATAL_FAILURE(launchOnSignIn());
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  // Signing in, with nothing typed yet (the "Sign in" button waits for an address and a password): from the address
  // field round to the segments and Google, and back.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("text 'Email'"), 30));
  expectTabCycle(
      *this, bus,
      {QStringLiteral("text 'Email'"), QStringLiteral("text 'Password'"), QStringLiteral("push button 'Show password'"),
       QStringLiteral("push button 'Forgot password'"), QStringLiteral("push button 'Sign in'"),
       QStringLiteral("push button 'Create account'"), QStringLiteral("push button 'Continue with Google'")});
  // Creating an account: the name field joins, and the terms and the privacy policy close the ring.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Create account'"), 8));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* name = app->mainWindow()->findChild<VornFoundation::TextField*>(QStringLiteral("auth-name-field"));
        return name && name->isVisible();
      },
      test::kHangMilliseconds))
      << "no name field";
  expectTabCycle(*this, bus,
                 {QStringLiteral("push button 'Create account'"), QStringLiteral("push button 'Continue with Google'"),
                  QStringLiteral("text 'Name'"), QStringLiteral("text 'Email'"), QStringLiteral("text 'Password'"),
                  QStringLiteral("push button 'Show password'"), QStringLiteral("push button 'Terms of Service'"),
                  QStringLiteral("push button 'Privacy Policy'"), QStringLiteral("push button 'Sign in'")});
  AuthSessionCoordinator::shared().clearSession();
}

// The ten tiles of the canvas's lab rail: each one Tab reaches wears the focus ring, so the window looks different
// after each Tab (drawn on the virtual display).
TEST_F(ApplicationKeyboardOnly, EachRailTileTabReachesShowsTheFocusRing) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Rail"), {Track::TrackType::video});
  ASSERT_TRUE(openInActiveWindow(made));
  view->selectSection(EditorSection::canvas);
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  QList<RailItemButton*> tiles;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tiles.clear();
        for (RailItemButton* tile : view->findChildren<RailItemButton*>()) {
          if (tile->isVisible()) tiles << tile;
        }
        return tiles.size() == 10;
      },
      test::kHangMilliseconds))
      << tiles.size() << " rail tiles";
  // The rail as the screen shows it.
  const auto railPicture = [&] {
    QCoreApplication::processEvents();
    QWidget* rail = tiles.constFirst()->parentWidget();
    return app->mainWindow()
        ->grab(QRect(rail->mapTo(app->mainWindow(), QPoint(0, 0)), rail->size()).adjusted(-4, -4, 4, 4))
        .toImage();
  };
  QSet<QWidget*> reached;
  QImage before = railPicture();
  for (int i = 0; i < 200 && reached.size() < tiles.size(); ++i) {
    press(Qt::Key_Tab);
    auto* tile = qobject_cast<RailItemButton*>(QApplication::focusWidget());
    if (!tile) {
      before = railPicture();
      continue;
    }
    SCOPED_TRACE(tile->accessibleName().toStdString());
    reached.insert(tile);
    const QImage after = railPicture();
    EXPECT_NE(after, before) << "the rail looks the same after Tab reached the tile";
    EXPECT_TRUE(VornFoundation::KeyboardFocusIndicator::wearsSharedRing(tile));
    bool ringed = false;
    for (QWidget* ring : tile->parentWidget()->findChildren<QWidget*>(QStringLiteral("vorn-keyboard-focus-ring"),
                                                                      Qt::FindDirectChildrenOnly)) {
      ringed = ringed || (ring->isVisible() && ring->geometry().contains(tile->geometry()));
    }
    EXPECT_TRUE(ringed) << "no ring round the tile";
    before = after;
  }
  EXPECT_EQ(reached.size(), tiles.size()) << "Tab reached " << reached.size() << " of the tiles";
}

void expectTabCycle(ApplicationKeyboardOnly& test, AtSpiReader& bus, const QStringList& stops) {
  ASSERT_FALSE(stops.isEmpty());
  EXPECT_TRUE(test.comesToHear([&] { return test.focusOnBus(bus); }, stops.constFirst()))
      << "the first control takes the focus when the sheet opens";
  QStringList forward;
  for (int i = 0; i < stops.size(); ++i) forward << test.tabStops(bus, 1);
  QStringList expected = stops.mid(1);
  expected << stops.constFirst();
  EXPECT_EQ(forward, expected) << "Tab: " << forward.join(u" | ").toStdString();
  QStringList backward = test.tabStops(bus, static_cast<int>(stops.size()), Qt::ShiftModifier);
  QStringList reversed;
  for (qsizetype i = stops.size() - 1; i >= 0; --i) reversed << stops.at(i);
  EXPECT_EQ(backward, reversed) << "Shift+Tab: " << backward.join(u" | ").toStdString();
}

// Entering a lane with Tab, and moving to the lane below with Down, the screen reader hears the lane's clip last:
// the lane's own name and key help come first, not after it, as with Left and Right inside the lane.
TEST_F(ApplicationKeyboardOnly, EnteringALaneTheScreenReaderHearsItsClipLast) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Lanes"), {Track::TrackType::video, Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  Clip upper = clipOf(shot, CardKind::video, 2);
  upper.name = QStringLiteral("Upper shot");
  Clip lower = clipOf(shot, CardKind::video, 2);
  lower.name = QStringLiteral("Lower shot");
  made.timeline.tracks[0].clips.append(upper);
  made.timeline.tracks[1].clips.append(lower);
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  QString firstLane;
  for (const Track& track : editor()->timelineState().timeline().tracks) {
    if (!track.clips.isEmpty() && track.clips.first().id == upper.id) firstLane = track.name;
  }
  ASSERT_FALSE(firstLane.isEmpty());
  ASSERT_TRUE(tabTo(bus, QStringLiteral("panel 'Clips of %1'").arg(firstLane)));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("push button 'Upper shot'")));
  EXPECT_EQ(focusedChildOnBus(bus), QStringLiteral("push button 'Upper shot'"));
  press(Qt::Key_Down);
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("push button 'Lower shot'")));
  EXPECT_EQ(focusedChildOnBus(bus), QStringLiteral("push button 'Lower shot'"));
}

// Generate in the caption language popover starts the run with Generate Captions out of use: the keyboard waits
// on the timeline's tools, never on Split at Playhead, whose Space would split the clip; once the run is over it
// is back on Generate Captions, where Space opens the popover again and splits nothing.
TEST_F(ApplicationKeyboardOnly, AfterGenerateTheKeyboardIsBackOnGenerateCaptionsNotOnSplit) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const std::optional<Clip> clip = openWithOneClip(QStringLiteral("Captioned"));
  ASSERT_TRUE(clip);
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  editor()->timelineState().selectClip(clip->id, false);
  auto* toolbar = view->findChild<TimelineToolbar*>();
  ASSERT_NE(toolbar, nullptr);
  const QString opener = QStringLiteral("push button 'Generate Captions'");
  ASSERT_TRUE(tabTo(bus, opener));
  press(Qt::Key_Space);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("combo box 'Caption Language'")));
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Generate'"), 3));
  // Every control the keyboard lands on from the press of Generate on.
  QStringList trail;
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QApplication::focusChanged, toolbar, [&trail](QWidget*, QWidget* now) {
        if (now) trail << now->accessibleName();
      });
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isGeneratingCaptions(); }, 120000)) << "the run never ended";
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, opener)) << trail.join(u" | ").toStdString();
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, opener));
  QObject::disconnect(watch);
  EXPECT_FALSE(trail.contains(QStringLiteral("Split at Playhead (Ctrl+B)"))) << trail.join(u" | ").toStdString();
  const qsizetype clips = editor()->timelineState().timeline().tracks.first().clips.size();
  press(Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        QWidget* chooser = view->findChild<QWidget*>(QStringLiteral("captions.language.chooser"));
        return chooser && chooser->isVisible();
      },
      test::kHangMilliseconds))
      << "Space did not open the popover again: " << focusOnBus(bus).toStdString();
  EXPECT_EQ(editor()->timelineState().timeline().tracks.first().clips.size(), clips) << "Space split the clip";
  press(Qt::Key_Escape);
}

// Back on the project list from the editor (Ctrl+W), the list has the keyboard again with the project just left
// as its current one: a screen reader listening as Orca does hears that card once, and nothing of the editor that
// went, nor of the list before its card was there; Return opens it.
TEST_F(ApplicationKeyboardOnly, BackOnTheProjectListTheKeyboardIsOnTheProjectJustLeft) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLibraryProjects({QStringLiteral("Harbour"), QStringLiteral("Lighthouse"), QStringLiteral("Quay")});
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  ProjectListView* list = listShowing(3);
  ASSERT_NE(list, nullptr) << "the projects are not listed";
  QStringList order;
  for (const ProjectStub& stub : list->filteredProjects()) order << stub.name;
  const QString left = order.at(1);
  const QString card = QStringLiteral("push button 'Open %1'").arg(left);
  press(Qt::Key_Down);
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
  const auto editorOn = [&](const QString& name) {
    return QTest::qWaitFor(
        [&] {
          view = app->mainWindow()->findChild<EditorView*>();
          return view && view->isVisible() && editor() && !editor()->isLoadingProject() &&
                 editor()->fullProject().name == name;
        },
        20000);
  };
  press(Qt::Key_Return);
  ASSERT_TRUE(editorOn(left)) << "Return did not open " << left.toStdString();
  const std::optional<AtSpiNode> leftFocused = bus.lastFocused();
  bus.forgetHeardEvents();
  press(Qt::Key_W, Qt::ControlModifier);
  ProjectListView* back = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        back = nullptr;
        for (auto* shown : app->mainWindow()->findChildren<ProjectListView*>()) {
          if (shown->isVisible()) back = shown;
        }
        return back && app->appState()->route().kind() == AppRoute::Case::projectList;
      },
      20000))
      << "Ctrl+W did not go back to the list";
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == back; }, 20000))
      << "the list has not the keyboard: " << focusOnBus(bus).toStdString();
  EXPECT_TRUE(comesToHear([&] { return focusedDescendantOnBus(bus); }, card));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
  // The editor's layer has gone by now, with everything in it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->mainWindow()->findChildren<EditorView*>().isEmpty(); },
                              test::kHangMilliseconds))
      << "the editor is still there";
  EXPECT_EQ(goneElementsHeard(bus, leftFocused), "");
  EXPECT_EQ(heardSinceForgotten(bus).focus.join(u" | ").toStdString(),
            "object:state-changed:focused " + card.toStdString());
  press(Qt::Key_Return);
  EXPECT_TRUE(editorOn(left)) << "Return did not open " << left.toStdString() << " again";
}

// A project card is heard as a push button, and the desktop presses a focused push button with Space as with
// Return: each opens the card the arrows reached (back on the list with Ctrl+W between them).
TEST_F(ApplicationKeyboardOnly, SpaceAndReturnOpenTheProjectCardTheScreenReaderHeard) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLibraryProjects({QStringLiteral("Harbour"), QStringLiteral("Lighthouse"), QStringLiteral("Quay")});
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  ProjectListView* list = listShowing(3);
  ASSERT_NE(list, nullptr) << "the projects are not listed";
  QStringList order;
  for (const ProjectStub& stub : list->filteredProjects()) order << stub.name;
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    const QString opened = order.at(key == Qt::Key_Space ? 2 : 1);
    const QString card = QStringLiteral("push button 'Open %1'").arg(opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 20000))
        << "the list has not the keyboard: " << focusOnBus(bus).toStdString();
    for (int i = 0; i < 4 && heardFocus(bus) != card; ++i) press(Qt::Key_Right);
    for (int i = 0; i < 4 && heardFocus(bus) != card; ++i) press(Qt::Key_Left);
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
    press(key);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          view = app->mainWindow()->findChild<EditorView*>();
          return view && view->isVisible() && editor() && !editor()->isLoadingProject() &&
                 editor()->fullProject().name == opened;
        },
        20000))
        << QKeySequence(key).toString().toStdString() << " did not open " << opened.toStdString();
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          list = nullptr;
          for (auto* shown : app->mainWindow()->findChildren<ProjectListView*>()) {
            if (shown->isVisible()) list = shown;
          }
          return list && app->appState()->route().kind() == AppRoute::Case::projectList;
        },
        20000))
        << "Ctrl+W did not go back to the list";
  }
}

// File > Project Settings… chosen with the keys: the panel takes the keyboard at its first control and the screen reader hears it there; its Close, pressed with the keys, gives the keyboard back to
// where it was.
TEST_F(ApplicationKeyboardOnly, ProjectSettingsOpenedByKeysTakesTheKeyboardAndGivesItBack) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Settings"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  const QString exportButton = QStringLiteral("push button 'Export'");
  ASSERT_TRUE(tabTo(bus, exportButton));

  // The File menu's row, chosen as the menu's Return chooses it: the command runs with a key as the last input.
  // (The menu's own arrows and Return are Qt's, and the mnemonic keys QTest sends here open no menu.)
  QAction* command = app->commands()->action(QStringLiteral("projectSettings"));
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->text(), QStringLiteral("Project Settings…"));
  ASSERT_TRUE(VornFoundation::KeyboardFocusIndicator::lastInputWasKey());
  command->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->interfaceFlags().isProjectSettingsPresented(); },
                              test::kHangMilliseconds));
  const auto inPanel = [&] {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* up = focus; up; up = up->parentWidget()) {
      if (qobject_cast<InspectorPaneView*>(up)) return up->findChild<inspector::ProjectSettingsView*>() != nullptr;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(inPanel, test::kHangMilliseconds))
      << "the keyboard stayed behind: " << focusOnBus(bus).toStdString();
  const QString first = focusOnBus(bus);
  EXPECT_FALSE(first.startsWith(QLatin1Char('<'))) << first.toStdString();
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, first));
  EXPECT_TRUE(showsFocus(QApplication::focusWidget())) << "no focus shown on " << first.toStdString();
  // The control is in view as it takes the keyboard, not only after the first Tab scrolls to it.
  EXPECT_TRUE(focusInView(bus));

  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Close Inspector'"), 12, Qt::ShiftModifier));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->interfaceFlags().isProjectSettingsPresented(); },
                              test::kHangMilliseconds));
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, exportButton));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, exportButton));
}

// The generation panel that Generate > New Video…, New Image… and New Text… open, each command given with a key as
// the last input, as the menu's Return gives it: the panel takes the keyboard once it is on screen, and the screen
// reader hears a control inside it.
TEST_F(ApplicationKeyboardOnly, TheGenerationPanelOpenedByKeysTakesTheKeyboard) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const struct {
    const char* command;
    const char* panel;
  } panels[] = {{"newVideo", "generation-panel"}, {"newImage", "generation-panel"}, {"newText", "generation-panel"}};
  for (const auto& panel : panels) {
    SCOPED_TRACE(panel.command);
    Project made = project(QString::fromLatin1(panel.command), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
    ASSERT_TRUE(openInActiveWindow(made));
    AtSpiReader bus;
    ASSERT_TRUE(bus.application()) << bus.error().toStdString();
    ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
    ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Export'")));
    QAction* command = app->commands()->action(QString::fromLatin1(panel.command));
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    ASSERT_TRUE(VornFoundation::KeyboardFocusIndicator::lastInputWasKey());
    command->trigger();
    QWidget* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          shown = nullptr;
          for (QWidget* candidate : app->mainWindow()->findChildren<QWidget*>(QString::fromLatin1(panel.panel))) {
            if (candidate->isVisible()) shown = candidate;
          }
          return shown != nullptr;
        },
        test::kHangMilliseconds))
        << "the command showed no " << panel.panel;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown && shown->isAncestorOf(QApplication::focusWidget()); },
                                test::kHangMilliseconds))
        << "the keyboard stayed behind: " << focusOnBus(bus).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(focusInView(bus)); }, test::kHangMilliseconds))
        << focusInView(bus).message();
    const QString spoken = focusOnBus(bus);
    EXPECT_FALSE(spoken.startsWith(QLatin1Char('<'))) << spoken.toStdString();
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, spoken));
    app.reset();
  }
}

// Generate > New Video… chosen with the keys in Montage, where the generation panel has no place: the editor goes to
// the Storyboard and the panel comes into view with the keyboard on a control a person sees, which the screen reader
// hears; the panel's Close, pressed with the keys, gives the keyboard back to where it was.
TEST_F(ApplicationKeyboardOnly, GenerateNewVideoInMontageShowsThePanelWithTheKeyboardInIt) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Montage draft"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  view->selectSection(EditorSection::editor);
  ASSERT_EQ(editor()->activeSection(), EditorSection::editor);
  const QString exportButton = QStringLiteral("push button 'Export'");
  ASSERT_TRUE(tabTo(bus, exportButton));

  QAction* command = app->commands()->action(QStringLiteral("newVideo"));
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->text(), QStringLiteral("New Video…"));
  ASSERT_TRUE(command->isEnabled());
  ASSERT_TRUE(VornFoundation::KeyboardFocusIndicator::lastInputWasKey());
  command->trigger();
  ASSERT_TRUE(editor()->generation().activeGenerationDraft().has_value());
  const auto inPanel = [&] {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* up = focus; up; up = up->parentWidget()) {
      if (up->objectName() == QStringLiteral("generation-panel")) return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(inPanel, test::kHangMilliseconds))
      << "the keyboard is not in the panel: " << focusOnBus(bus).toStdString();
  EXPECT_EQ(editor()->activeSection(), EditorSection::canvas) << "the panel is shown where it has its place";
  // Once the Storyboard has come in, the control with the keyboard is on screen and said on the bus.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bool(focusInView(bus)); }, test::kHangMilliseconds))
      << focusInView(bus).message();
  const QString spoken = focusOnBus(bus);
  EXPECT_FALSE(spoken.startsWith(QLatin1Char('<'))) << spoken.toStdString();
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, spoken));
  EXPECT_TRUE(showsFocus(QApplication::focusWidget())) << "no focus shown on " << spoken.toStdString();

  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Close generation draft'"), 40));
  press(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->generation().activeGenerationDraft().has_value(); },
                              test::kHangMilliseconds));
  EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, exportButton));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, exportButton));
}

// What a screen reader says a widget is: "role 'name'", as focusOnBus says it of the focused one.
QString spokenOnBus(AtSpiReader& bus, QWidget* widget) {
  const std::optional<AtSpiNode> node = widget ? bus.nodeOf(widget) : std::nullopt;
  if (!node) return QStringLiteral("<not on the bus>");
  return bus.roleName(*node) + QStringLiteral(" '") + bus.name(*node) + QLatin1Char('\'');
}

// The controls a person operates under `root` on the bus, showing, that a screen reader has no name to say for.
QStringList unnamedControlsOnBus(AtSpiReader& bus, const AtSpiNode& root) {
  static const QStringList operated{
      QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("check box"),
      QStringLiteral("radio button"), QStringLiteral("menu item"),    QStringLiteral("text"),
      QStringLiteral("entry"),        QStringLiteral("password text"), QStringLiteral("slider"),
      QStringLiteral("spin button"),  QStringLiteral("list item"),    QStringLiteral("combo box"),
      QStringLiteral("page tab"),     QStringLiteral("scroll bar"),   QStringLiteral("link"),
      QStringLiteral("table cell"),   QStringLiteral("tree item")};
  QStringList unnamed;
  (void)bus.findWhere(
      root,
      [&](const AtSpiNode& node) {
        const QString role = bus.roleName(node);
        if (operated.contains(role) && bus.name(node).trimmed().isEmpty()) {
          const std::optional<AtSpiNode> parent = bus.parent(node);
          unnamed << role + QStringLiteral(" in ") + (parent ? bus.roleName(*parent) + QStringLiteral(" '") +
                                                                   bus.name(*parent) + QLatin1Char('\'')
                                                             : QStringLiteral("?"));
        }
        return false;
      },
      true, 30);
  return unnamed;
}

// The generation panel the command opened with the keys, once the keyboard is in it; null when it never is.
GenerationPanel* openGenerationPanelByKeys(ApplicationKeyboardOnly& t, AtSpiReader& bus, const char* command) {
  if (!t.tabTo(bus, QStringLiteral("push button 'Export'"))) return nullptr;
  QAction* action = t.app->commands()->action(QString::fromLatin1(command));
  if (!action || !action->isEnabled()) return nullptr;
  action->trigger();
  GenerationPanel* shown = nullptr;
  const bool inside = QTest::qWaitFor(
      [&] {
        shown = nullptr;
        for (auto* panel : t.app->mainWindow()->findChildren<GenerationPanel*>()) {
          if (panel->isVisible()) shown = panel;
        }
        return shown && shown->isAncestorOf(QApplication::focusWidget());
      },
      test::kHangMilliseconds);
  return inside ? shown : nullptr;
}

// In the generation panel's prompt, Tab takes the keyboard on to the controls after it, as in every other field of
// the panel, and types nothing; Shift+Tab comes back. The screen reader hears each move.
TEST_F(ApplicationKeyboardOnly, TabLeavesTheGenerationPromptForTheControlsAfterIt) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  for (const char* command : {"newImage", "newVideo"}) {
    SCOPED_TRACE(command);
    Project made = project(QString::fromLatin1(command), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
    ASSERT_TRUE(openInActiveWindow(made));
    AtSpiReader bus;
    ASSERT_TRUE(bus.application()) << bus.error().toStdString();
    ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
    GenerationPanel* panel = openGenerationPanelByKeys(*this, bus, command);
    ASSERT_NE(panel, nullptr) << "the keyboard is not in the panel: " << focusOnBus(bus).toStdString();
    const QString prompt = spokenOnBus(bus, panel->promptField());
    ASSERT_EQ(prompt, QStringLiteral("text 'Generation prompt'"));
    ASSERT_TRUE(tabTo(bus, prompt, 40));
    type(QStringLiteral("Dusk"));
    ASSERT_EQ(panel->promptField()->toPlainText(), QStringLiteral("Dusk"));

    press(Qt::Key_Tab);
    EXPECT_EQ(panel->promptField()->toPlainText(), QStringLiteral("Dusk")) << "Tab typed into the prompt";
    const QString next = focusOnBus(bus);
    EXPECT_NE(next, prompt) << "Tab stayed in the prompt";
    EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << next.toStdString();
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, next));
    // The model's picker, which follows the prompt, is a few presses on, not a round of the whole window.
    const QString model = spokenOnBus(bus, panel->findChild<QWidget*>(QStringLiteral("generation-model")));
    QStringList stops{next};
    for (int i = 0; i < 6 && stops.constLast() != model; ++i) {
      press(Qt::Key_Tab);
      stops << focusOnBus(bus);
    }
    EXPECT_EQ(stops.constLast(), model) << stops.join(u" | ").toStdString();
    EXPECT_TRUE(tabTo(bus, prompt, stops.size() + 1, Qt::ShiftModifier)) << "Shift+Tab does not come back";
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, prompt));
    app.reset();
  }
}

// Escape in a popover or a picker that the keyboard opened gives the keyboard back to the control that opened it,
// which the screen reader hears, rather than to the window's first button; every control in it has a name.
TEST_F(ApplicationKeyboardOnly, EscapeGivesTheKeyboardBackToWhatOpenedThePopoverOrPicker) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const struct {
    const char* name;
    // Brings the editor to where the opener is, and gives the opener.
    std::function<QWidget*(ApplicationKeyboardOnly&, AtSpiReader&)> opener;
    // The popover or picker once it is open.
    std::function<QWidget*(ApplicationKeyboardOnly&)> opened;
    bool takesKeyboard;  // as it opens
  } popovers[] = {
      {"the System Prompt popover",
       [](ApplicationKeyboardOnly& t, AtSpiReader& bus) -> QWidget* {
         GenerationPanel* panel = openGenerationPanelByKeys(t, bus, "newImage");
         return panel ? panel->systemPromptTrigger() : nullptr;
       },
       [](ApplicationKeyboardOnly& t) -> QWidget* {
         auto* overlay = t.app->mainWindow()->findChild<GenerationSystemPromptOverlay*>();
         return overlay && overlay->isVisible() ? overlay : nullptr;
       },
       true},
      {"the modifier picker",
       [](ApplicationKeyboardOnly& t, AtSpiReader&) -> QWidget* {
         t.view->selectSection(EditorSection::editor);
         t.editor()->timelineState().selectClip(t.editor()->timelineState().timeline().tracks.first().clips.first().id,
                                                false);
         QWidget* add = nullptr;
         (void)QTest::qWaitFor(
             [&] {
               QCoreApplication::sendPostedEvents();
               add = nullptr;
               for (auto* button : t.view->findChildren<QWidget*>(QStringLiteral("inspector-modifiers-add"))) {
                 if (button->isVisible()) add = button;
               }
               return add != nullptr;
             },
             test::kHangMilliseconds);
         return add;
       },
       [](ApplicationKeyboardOnly& t) -> QWidget* {
         for (auto* picker : t.view->findChildren<ModifierPickerPopover*>()) {
           if (picker->isVisible()) return picker;
         }
         return nullptr;
       },
       false},
  };
  for (const auto& popover : popovers) {
    SCOPED_TRACE(popover.name);
    Project made = project(QString::fromLatin1(popover.name), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
    ASSERT_TRUE(openInActiveWindow(made));
    AtSpiReader bus;
    const std::optional<AtSpiNode> root = bus.application();
    ASSERT_TRUE(root) << bus.error().toStdString();
    ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
    QWidget* openerWidget = popover.opener(*this, bus);
    ASSERT_NE(openerWidget, nullptr);
    const QString opener = spokenOnBus(bus, openerWidget);
    ASSERT_FALSE(opener.startsWith(QLatin1Char('<'))) << opener.toStdString();
    ASSERT_TRUE(tabTo(bus, opener, 80));
    press(Qt::Key_Space);
    QWidget* opened = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opened = popover.opened(*this)) != nullptr; }, test::kHangMilliseconds))
        << "it did not open";
    // One that opens leaving the keyboard on its opener (the picker, so that typing goes nowhere) is entered with Tab.
    const auto holdsKeyboard = [&] { return opened->isAncestorOf(QApplication::focusWidget()); };
    (void)QTest::qWaitFor(holdsKeyboard, popover.takesKeyboard ? test::kHangMilliseconds : 0);
    for (int i = 0; i < 4 && !holdsKeyboard(); ++i) press(Qt::Key_Tab);
    ASSERT_TRUE(holdsKeyboard()) << "the keyboard is not in it: " << focusOnBus(bus).toStdString();
    const QString inside = focusOnBus(bus);
    EXPECT_FALSE(inside.startsWith(QLatin1Char('<'))) << inside.toStdString();
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, inside));
    const std::optional<AtSpiNode> surface = bus.nodeOf(opened);
    ASSERT_TRUE(surface);
    EXPECT_EQ(unnamedControlsOnBus(bus, *surface), QStringList{});

    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover.opened(*this); }, test::kHangMilliseconds))
        << "Escape left it open";
    EXPECT_TRUE(comesToHear([&] { return focusOnBus(bus); }, opener)) << "the keyboard is not back on its opener";
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, opener));
    app.reset();
  }
}

// A sticky note opened for writing from the keyboard: its editor has a name on the bus, and Tab takes the keyboard
// on rather than typing into the note.
TEST_F(ApplicationKeyboardOnly, TheStickyNotesEditorIsNamedAndTabLeavesIt) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Notes"), {Track::TrackType::video});
  CanvasCard note;
  note.id = QUuid::createUuid();
  note.kind = CardKind::stickyNote;
  note.label = QStringLiteral("Shot list");
  note.worldPosition = {0, 0};
  note.worldSize = CanvasCard::defaultWorldSize(CardKind::stickyNote);
  made.canvas.cards = {note};
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  const std::optional<AtSpiNode> root = bus.application();
  ASSERT_TRUE(root) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  editor()->canvasState().setEditingCardID(note.id);
  QPlainTextEdit* writing = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        writing = nullptr;
        for (auto* field : view->findChildren<QPlainTextEdit*>(QStringLiteral("stickyNoteEditor"))) {
          if (field->isVisible() && field->hasFocus()) writing = field;
        }
        return writing != nullptr;
      },
      test::kHangMilliseconds))
      << "no note editor has the keyboard: " << focusOnBus(bus).toStdString();
  const QString spoken = focusOnBus(bus);
  EXPECT_EQ(spoken, QStringLiteral("text 'Sticky note text'"));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, spoken));
  QPointer<QPlainTextEdit> field(writing);
  press(Qt::Key_Tab);
  EXPECT_FALSE(field && field->toPlainText().contains(QLatin1Char('\t'))) << "Tab typed into the note";
  EXPECT_NE(focusOnBus(bus), spoken) << "Tab stayed in the note";
}

// Each text editor of the Storyboard typed into with the keys, then left with Escape or Ctrl+Tab: a sticky note on
// the canvas and a text card's text in the Text Studio beside it. Its editing ends with the text typed kept; Escape
// leaves the keyboard on what was being written (the note's card, the studio's text), told once by name, and Ctrl+Tab
// takes it on as Tab does.
TEST_F(ApplicationKeyboardOnly, EscapeAndCtrlTabEndEachTextEditorKeepingItsText) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Notes"), {Track::TrackType::video});
  CanvasCard note = writtenCard(CardKind::stickyNote, QStringLiteral("Note"), QStringLiteral("Call back"), 0);
  CanvasCard script = writtenCard(CardKind::text, QStringLiteral("Script"), QStringLiteral("The sun rose."), 0);
  script.worldPosition = {600, 0};
  made.canvas.cards = {note, script};
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  const auto textOf = [&](const QUuid& card) {
    const std::optional<CanvasCard> found = editor()->canvasState().card(card);
    return found ? found->metadata.scriptText.value_or(QString()) : QStringLiteral("<no card>");
  };
  const QString noteCard = QStringLiteral("list item 'Note'");
  const QString studioText = QStringLiteral("text 'Card text'");
  // The editor begun from the card the arrows reach, and typed into at its end.
  const auto beginNote = [&]() -> testing::AssertionResult {
    if (!tabTo(bus, QStringLiteral("canvas 'Canvas'"))) return testing::AssertionFailure() << "no canvas";
    press(Qt::Key_Right);
    for (int i = 0; i < 3; ++i) press(Qt::Key_Left);
    if (testing::AssertionResult heard = comesToHear([&] { return heardFocus(bus); }, noteCard); !heard) return heard;
    press(Qt::Key_Return);
    return comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Sticky note text'"));
  };
  const auto beginStudio = [&]() -> testing::AssertionResult {
    editor()->canvasState().selectCard(script.id, false);
    if (!tabTo(bus, QStringLiteral("push button 'Edit the text'"))) return testing::AssertionFailure() << "no toggle";
    press(Qt::Key_Space);
    if (testing::AssertionResult heard = comesToHear([&] { return focusOnBus(bus); }, studioText); !heard) return heard;
    if (!editor()->textStudio()->isEditing()) return testing::AssertionFailure() << "not editing";
    return testing::AssertionSuccess();
  };
  const auto isEditing = [&](const QUuid& card) {
    return card == note.id ? editor()->canvasState().editingCardID() == card : editor()->textStudio()->isEditing();
  };
  const struct {
    const char* editorLeft;
    QUuid card;
    std::function<testing::AssertionResult()> begin;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    // Where the keyboard is told to be after the key; none: anywhere but the editor.
    std::optional<QString> toldAfter;
  } editors[] = {
      {"a note, by Escape", note.id, beginNote, {}, Qt::Key_Escape, noteCard},
      {"a note, by Ctrl+Tab", note.id, beginNote, Qt::ControlModifier, Qt::Key_Tab, std::nullopt},
      {"a text card's text, by Escape", script.id, beginStudio, {}, Qt::Key_Escape, studioText},
      {"a text card's text, by Ctrl+Tab", script.id, beginStudio, Qt::ControlModifier, Qt::Key_Tab, std::nullopt},
  };
  for (const auto& left : editors) {
    SCOPED_TRACE(left.editorLeft);
    ASSERT_TRUE(left.begin());
    QWidget* editing = QApplication::focusWidget();
    press(Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" today"));
    const QString typed = textOf(left.card);
    ASSERT_TRUE(typed.endsWith(QStringLiteral(" today"))) << typed.toStdString();
    bus.forgetHeardEvents();
    press(left.key, left.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isEditing(left.card); }, test::kHangMilliseconds))
        << "it is still being edited";
    EXPECT_EQ(textOf(left.card).toStdString(), typed.toStdString());
    if (left.toldAfter) {
      EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, *left.toldAfter));
      QStringList told;
      for (const AtSpiHeardEvent& event : bus.heardEvents()) {
        if (event.isFocus() && event.spoken().endsWith(*left.toldAfter)) told << event.spoken();
      }
      EXPECT_EQ(told.size(), 1) << told.join(u" | ").toStdString();
    } else {
      EXPECT_NE(QApplication::focusWidget(), editing) << "the keyboard stayed in the editor";
    }
    if (left.card == script.id) {
      const auto* toggle = view->findChild<QWidget*>(QStringLiteral("text-studio-edit-toggle"));
      ASSERT_NE(toggle, nullptr);
      const std::optional<AtSpiNode> shown = bus.nodeOf(const_cast<QWidget*>(toggle));
      ASSERT_TRUE(shown);
      EXPECT_EQ(bus.name(*shown), QStringLiteral("Edit the text"));
    }
  }
}

// A sticky note made from the rail with the keys and written in: the text field of the side panel, which shows the
// new note, shows what is written as it is written, and still once the note is left.
TEST_F(ApplicationKeyboardOnly, ANoteMadeByKeysShowsItsTextInTheSidePanelAtOnce) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  ASSERT_TRUE(openInActiveWindow(project(QStringLiteral("Notes"), {Track::TrackType::video})));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  view->selectSection(EditorSection::canvas);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Sticky Note card'")));
  press(Qt::Key_Space);
  ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Sticky note text'")));
  type(QStringLiteral("Call back"));
  const auto sidePanelText = [&] {
    QStringList shown;
    for (auto* group : view->findChildren<TextPropertyGroup*>()) {
      if (group->isVisible()) shown << group->editor()->accessibilityValue();
    }
    return shown.join(u" | ");
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return sidePanelText() == QStringLiteral("Call back"); }, test::kHangMilliseconds))
      << "the side panel shows: " << sidePanelText().toStdString();
  press(Qt::Key_Tab);
  EXPECT_FALSE(editor()->canvasState().editingCardID());
  EXPECT_EQ(sidePanelText().toStdString(), "Call back");
}

// The project list in its List view: the row Tab reaches is told by name, as the grid's card is, and Space and Return
// open the row the arrows reach.
TEST_F(ApplicationKeyboardOnly, AListViewRowIsReachedByTabAndOpensWithSpaceAndReturn) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLibraryProjects({QStringLiteral("Harbour"), QStringLiteral("Lighthouse"), QStringLiteral("Quay")});
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    ProjectListView* list = listShowing(3);
    ASSERT_NE(list, nullptr) << "the projects are not listed";
    list->listState()->setViewMode(ProjectListState::ViewMode::list);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QList<QWidget*> items = list->resultItems();
          return items.size() == 3 &&
                 std::all_of(items.begin(), items.end(), [](QWidget* item) { return qobject_cast<ProjectRow*>(item); });
        },
        test::kHangMilliseconds));
    QStringList order;
    for (const ProjectStub& stub : list->filteredProjects()) order << stub.name;
    const QString opened = order.at(key == Qt::Key_Space ? 2 : 1);
    const QString row = QStringLiteral("push button 'Open %1'").arg(opened);
    // Round the window with Tab to a row, from outside the list (which has the keyboard as it shows), once what is
    // left has been heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, test::kHangMilliseconds))
        << "the list has not the keyboard: " << focusOnBus(bus).toStdString();
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), list);
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, focusOnBus(bus)));
    bus.forgetHeardEvents();
    QStringList heard;
    for (int i = 0; i < 40 && QApplication::focusWidget() != list; ++i) {
      press(Qt::Key_Tab);
      heard << focusOnBus(bus);
    }
    ASSERT_EQ(QApplication::focusWidget(), list) << "Tab never reached the list: " << heard.join(u" | ").toStdString();
    // The list tells its current project after itself, once, by its name.
    const auto rowsTold = [&] {
      QStringList told;
      for (const AtSpiHeardEvent& event : bus.heardEvents()) {
        if (event.isFocus() && event.spoken().contains(QStringLiteral("push button 'Open "))) told << event.spoken();
      }
      return told;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowsTold().isEmpty(); }, test::kHangMilliseconds))
        << "Tab reached no row: " << heardFocus(bus).toStdString();
    EXPECT_EQ(rowsTold().size(), 1) << rowsTold().join(u" | ").toStdString();
    for (int i = 0; i < 4 && heardFocus(bus) != row; ++i) press(Qt::Key_Down);
    for (int i = 0; i < 4 && heardFocus(bus) != row; ++i) press(Qt::Key_Up);
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, row));
    press(key);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          view = app->mainWindow()->findChild<EditorView*>();
          return view && view->isVisible() && editor() && !editor()->isLoadingProject() &&
                 editor()->fullProject().name == opened;
        },
        20000))
        << QKeySequence(key).toString().toStdString() << " did not open " << opened.toStdString();
    press(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->route().kind() == AppRoute::Case::projectList; }, 20000))
        << "Ctrl+W did not go back to the list";
  }
}

// The canvas keeps the keyboard itself and moves its selection from card to card: the screen reader hears each card
// the arrows reach take the focus, as it hears the clips of a lane, and hears each card's selection come and go.
// Select All selects every card, with the focus back on the canvas, which has no one card then; a card pasted with
// the keys is the one the keyboard is on; and the keyboard coming back to the canvas is heard on its card last.
TEST_F(ApplicationKeyboardOnly, TheScreenReaderHearsWhichCardTheKeysReach) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  // Four picture cards, three in a row and one under the middle one, each labelled by where it lies.
  Project made = project(QStringLiteral("Cards"), {Track::TrackType::video});
  addLabelledPictureCards(made, {{"West", {0, 0}}, {"Middle", {600, 0}}, {"East", {1200, 0}}, {"South", {600, 500}}});
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  const QString canvas = QStringLiteral("canvas 'Canvas'");
  ASSERT_TRUE(tabTo(bus, canvas));
  QWidget* renderView = QApplication::focusWidget();
  const auto card = [](const QString& label) { return QStringLiteral("list item '%1'").arg(label); };
  // The names of the cards the screen reader was last told are selected, in alphabetical order.
  const auto heardSelected = [&] {
    QStringList names;
    for (const AtSpiNode& node : bus.heardSelected()) names << bus.name(node);
    names.sort();
    return names.join(u',');
  };

  const struct {
    Qt::Key key;
    const char* reached;
  } walk[] = {{Qt::Key_Right, "West"},  // nothing selected: the first card, top left
              {Qt::Key_Right, "Middle"}, {Qt::Key_Down, "South"},  {Qt::Key_Up, "Middle"},
              {Qt::Key_Right, "East"},   {Qt::Key_Left, "Middle"}, {Qt::Key_Left, "West"}};
  for (const auto& step : walk) {
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
    press(step.key);
    const QString reached = QString::fromLatin1(step.reached);
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, card(reached)));
    EXPECT_TRUE(comesToHear(heardSelected, reached));
    EXPECT_EQ(QApplication::focusWidget(), renderView) << "the canvas keeps the keyboard";
  }

  // Select All: every card selected, and no one card has the focus.
  press(Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(editor()->canvasState().selectedCardIDs().size(), 4);
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, canvas));
  EXPECT_TRUE(comesToHear(heardSelected, QStringLiteral("East,Middle,South,West")));
  // Escape lets go of them all.
  press(Qt::Key_Escape);
  ASSERT_TRUE(editor()->canvasState().selectedCardIDs().isEmpty());
  EXPECT_TRUE(comesToHear(heardSelected, QString()));
  EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, canvas));

  // A copy pasted with the keys is selected alone, and the keyboard is on it.
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, card(QStringLiteral("West"))));
  const std::optional<AtSpiNode> original = bus.lastFocused();
  press(Qt::Key_C, Qt::ControlModifier);
  press(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(editor()->canvasState().cards().size(), 5) << "Ctrl+V pasted no card";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::optional<AtSpiNode> heard = bus.lastFocused();
        return heard && !(heard == original) && bus.name(*heard) == QStringLiteral("West");
      },
      test::kHangMilliseconds))
      << "heard " << heardFocus(bus).toStdString();
  EXPECT_TRUE(comesToHear(heardSelected, QStringLiteral("West")));
  const std::optional<AtSpiNode> pasted = bus.lastFocused();

  // The keyboard leaves the canvas and comes back: the card it is on is heard after the canvas.
  press(Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), renderView);
  EXPECT_NE(heardFocus(bus), card(QStringLiteral("West")));
  for (int i = 0; i < 80 && QApplication::focusWidget() != renderView; ++i) press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), renderView);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bus.lastFocused() == pasted; }, test::kHangMilliseconds))
      << "heard " << heardFocus(bus).toStdString();
}

// A screen reader that registers for every kind of event, as Orca does (children-changed among them): each card the
// arrows reach on the canvas, and each clip and join of a timeline lane, is heard taking the focus once, from an
// element that, asked in the event's own handler, still answers with its name, its role and its states; and no focus
// or selection event of the walk, nor any event the canvas or the lane and their children tell, names an element
// that is gone (the focus leaving a join whose button hides as the keys move on among them).
TEST_F(ApplicationKeyboardOnly, EachCardAndClipTheArrowsReachIsHeardFromAnElementThatStillAnswers) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Cards"), {Track::TrackType::video});
  addLabelledPictureCards(
      made,
      {{"North", {600, -500}}, {"West", {0, 0}}, {"Middle", {600, 0}}, {"East", {1200, 0}}, {"South", {600, 500}}});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  for (int i = 0; i < 3; ++i) {
    Clip clip = clipOf(shot, CardKind::video, 2);
    clip.startTime = 2 * i;
    clip.name = QStringLiteral("Shot %1").arg(i + 1);
    made.timeline.tracks.first().clips.append(clip);
  }
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  // What a screen reader says: the focus and the selection.
  const auto told = [](const AtSpiHeardEvent& event) {
    return event.kind == QLatin1String("focus:") || event.kind == QLatin1String("object:state-changed:focused") ||
           event.kind == QLatin1String("object:state-changed:selected");
  };
  struct Step {
    Qt::Key key;
    QString reached;
  };
  // The arrows through the focused widget's children, each step heard as one focus on the child reached.
  const auto walkThrough = [&](const std::vector<Step>& walk, const QList<AtSpiReader::State>& reachedStates) {
    const std::optional<AtSpiNode> container = bus.nodeOf(QApplication::focusWidget());
    ASSERT_TRUE(container);
    QStringList gone;
    for (const Step& step : walk) {
      SCOPED_TRACE(QKeySequence(step.key).toString().toStdString() + " to " + step.reached.toStdString());
      const QList<AtSpiNode> children = bus.children(*container);
      bus.forgetHeardEvents();
      press(step.key);
      std::optional<AtSpiHeardEvent> focus;
      ASSERT_TRUE(comesToHear(
          [&] {
            focus.reset();
            QStringList focused;
            for (const AtSpiHeardEvent& event : bus.heardEvents()) {
              if (!event.isFocus()) continue;
              focus = event;
              focused << event.spoken();
            }
            return focused.isEmpty() ? QStringLiteral("<no focus heard>") : focused.join(u" | ");
          },
          QStringLiteral("object:state-changed:focused ") + step.reached));
      for (const AtSpiReader::State state : reachedStates) EXPECT_TRUE(focus->states.contains(unsigned(state)));
      for (const AtSpiHeardEvent& event : bus.heardEvents()) {
        const bool fromThere = event.source == *container || children.contains(event.source);
        if (!event.answered && (told(event) || fromThere)) gone << step.reached + QStringLiteral(": ") + event.spoken();
      }
    }
    EXPECT_TRUE(gone.isEmpty()) << gone.join(u'\n').toStdString();
  };

  {
    SCOPED_TRACE("the canvas");
    CanvasBoard* board = canvasInFront();
    ASSERT_NE(board, nullptr) << "the canvas did not show";
    ASSERT_TRUE(tabTo(bus, QStringLiteral("canvas 'Canvas'")));
    const auto card = [](const char* label) { return QStringLiteral("list item '%1'").arg(QLatin1String(label)); };
    walkThrough({{Qt::Key_Right, card("North")},  // nothing selected: the card nearest the top left
                 {Qt::Key_Down, card("Middle")},
                 {Qt::Key_Left, card("West")},
                 {Qt::Key_Right, card("Middle")},
                 {Qt::Key_Right, card("East")},
                 {Qt::Key_Left, card("Middle")},
                 {Qt::Key_Down, card("South")},
                 {Qt::Key_Up, card("Middle")},
                 {Qt::Key_Up, card("North")}},
                {AtSpiReader::focused, AtSpiReader::selected});
  }
  {
    SCOPED_TRACE("a lane");
    ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Montage'")));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabTo(bus, QStringLiteral("panel 'Clips of %1'").arg(made.timeline.tracks.first().name)));
    for (int i = 0; i < 6; ++i) press(Qt::Key_Left);
    const auto clip = [](int n) { return QStringLiteral("push button 'Shot %1'").arg(n); };
    const QString join = QStringLiteral("push button 'Add transition'");
    walkThrough({{Qt::Key_Right, join},
                 {Qt::Key_Right, clip(2)},
                 {Qt::Key_Right, join},
                 {Qt::Key_Right, clip(3)},
                 {Qt::Key_Left, join},
                 {Qt::Key_Left, clip(2)},
                 {Qt::Key_Left, join},
                 {Qt::Key_Left, clip(1)}},
                {AtSpiReader::focused});
  }
}

// Counts the times a widget of the name comes on screen (a view made and let go of within one change still does).
class ShowsOf final : public QObject {
 public:
  explicit ShowsOf(QString name) : m_name(std::move(name)) { qApp->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && watched->objectName() == m_name) ++count;
    return false;
  }

 private:
  QString m_name;
};

// The arrows across cards of every kind, a screen reader listening as Orca does: the side panel shows each card the
// keys reach (a media card's own context panel, the inspector of the others, the one replacing the other), the
// composition preview is on, and every event the screen reader hears names an element that still answers for its
// name, role and states when it asks, in the event's own handler; the parts of the panel's content that a change
// of card takes away are not told of one by one as they go. The floating preview never comes up for the card the side
// panel shows.
TEST_F(ApplicationKeyboardOnly, ArrowsAcrossCardsOfEveryKindTellTheScreenReaderOnlyOfElementsThatAnswer) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Kinds"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("Harbour"), Qt::darkCyan);
  const Asset tone = audioAsset(QStringLiteral("Tide"));
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::darkYellow);
  const Asset still = imageAsset(QStringLiteral("Quay"), picture);
  made.assets << shot << tone << still;
  CanvasCard script = writtenCard(CardKind::text, QStringLiteral("Script"), QStringLiteral("The sun rose."), 0);
  script.worldPosition = {1200, 0};
  CanvasCard note = writtenCard(CardKind::stickyNote, QStringLiteral("Note"), QStringLiteral("Call back"), 0);
  note.worldPosition = {600, 600};
  made.canvas.cards = {cardOf(shot, CardKind::video, 0, 0), cardOf(still, CardKind::image, 600, 0), script,
                       cardOf(tone, CardKind::audio, 0, 600), note};
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  ASSERT_TRUE(tabTo(bus, QStringLiteral("canvas 'Canvas'")));
  const ShowsOf floatingPreview(QStringLiteral("editor.canvas.previewPane"));
  // The side panel shows the card by its name, and has done changing: no picture of what it showed before is left.
  const auto panelShows = [&](const QString& card) {
    return QTest::qWaitFor(
        [&] {
          QWidget* panel = nullptr;
          for (QWidget* shown : view->findChildren<QWidget*>(QStringLiteral("editor.panel.inspector"))) {
            if (VornFoundation::isPresent(shown)) panel = shown;
          }
          if (!panel || !panel->findChildren<QWidget*>(QStringLiteral("vornFormerLook")).isEmpty()) return false;
          for (const InspectorHeaderView* header : panel->findChildren<InspectorHeaderView*>()) {
            if (header->isVisible() && header->nameText() == card) return true;
          }
          return false;
        },
        test::kHangMilliseconds);
  };

  const struct {
    Qt::Key key;
    const char* reached;
  } walk[] = {{Qt::Key_Right, "Harbour"},  // nothing selected: the card nearest the top left
              {Qt::Key_Right, "Quay"},    {Qt::Key_Right, "Script"}, {Qt::Key_Left, "Quay"},  {Qt::Key_Down, "Note"},
              {Qt::Key_Left, "Tide"},     {Qt::Key_Up, "Harbour"},   {Qt::Key_Right, "Quay"}, {Qt::Key_Right, "Script"},
              {Qt::Key_Left, "Quay"},     {Qt::Key_Left, "Harbour"}, {Qt::Key_Down, "Tide"}};
  QStringList gone;
  for (const auto& step : walk) {
    const QString reached = QString::fromLatin1(step.reached);
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString() + " to " + step.reached);
    bus.forgetHeardEvents();
    press(step.key);
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("list item '%1'").arg(reached)));
    ASSERT_TRUE(panelShows(reached)) << "the side panel does not show " << step.reached;
    EXPECT_TRUE(editor()->interfaceFlags().showCanvasCompositionPreview()) << "the composition preview is off";
    qsizetype heard = 0;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      ++heard;
      if (!event.answered) gone << reached + QStringLiteral(": ") + event.spoken();
    }
    EXPECT_GT(heard, 0);
  }
  EXPECT_TRUE(gone.isEmpty()) << gone.size() << " events named an element that is gone:\n"
                              << gone.join(u'\n').toStdString();
  EXPECT_EQ(floatingPreview.count, 0) << "the floating preview came up for the card the side panel shows";
}

// An editor of the Storyboard typed into with the keys, then left: a sticky note made from the rail by Tab, which
// ends its editing, or still editing by a click on Montage (which leaves the focus where it was); a text card's text
// in the Text Studio by that click too. In Montage the trim keys work on the clip the keyboard is on, once and again,
// while the editor keeps the text typed and the focus stays on the clip, where the screen reader last heard it.
TEST_F(ApplicationKeyboardOnly, AnEditorLeftKeepsItsTextWhileTheTrimKeysWorkOnTheClipInMontage) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Notes"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  const CanvasCard script =
      writtenCard(CardKind::text, QStringLiteral("Script"), QStringLiteral("The sun rose over the harbour."), 0);
  made.canvas.cards = {script};
  // One clip for each editor left, gaps between them.
  QList<Clip> clips;
  for (int i = 0; i < 3; ++i) {
    clips << clipOf(shot, CardKind::video, 2);
    clips.last().startTime = 3 * i;
  }
  made.timeline.tracks.first().clips = clips;
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  const double frame = 1.0 / framesPerSecond(editor()->timelineState().timeline().settings.frameRate);
  const Track lane = editor()->timelineState().timeline().tracks.first();
  const QString clipStop = QStringLiteral("push button '%1'").arg(shot.name);
  const auto textOf = [&](const QUuid& card) {
    const std::optional<CanvasCard> found = editor()->canvasState().card(card);
    return found ? found->metadata.scriptText.value_or(QString()) : QStringLiteral("<no card>");
  };
  // Each editor begins with the keys and is typed into; the card it edits.
  const auto stickyNote = [&]() -> std::optional<QUuid> {
    if (!tabTo(bus, QStringLiteral("push button 'Sticky Note card'"))) return std::nullopt;
    press(Qt::Key_Space);
    if (!comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Sticky note text'"))) return std::nullopt;
    const std::optional<QUuid> note = editor()->canvasState().editingCardID();
    type(QStringLiteral("Second note"));
    return note;
  };
  const auto textCard = [&]() -> std::optional<QUuid> {
    editor()->canvasState().selectCard(script.id, false);
    if (!tabTo(bus, QStringLiteral("push button 'Edit the text'"))) return std::nullopt;
    press(Qt::Key_Space);
    if (!comesToHear([&] { return focusOnBus(bus); }, QStringLiteral("text 'Card text'"))) return std::nullopt;
    press(Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" Again"));
    return script.id;
  };
  const auto clickMontage = [&] {
    QAbstractButton* montage = nullptr;
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
      if (button->accessibleName() == QStringLiteral("Montage") && button->isVisible()) montage = button;
    }
    ASSERT_NE(montage, nullptr);
    QTest::mouseClick(montage, Qt::LeftButton);
  };

  const struct {
    const char* editorLeft;
    std::function<std::optional<QUuid>()> begin;
    bool byTab;
  } editors[] = {{"a note, by Tab", stickyNote, true},
                 {"a note, by a click on Montage", stickyNote, false},
                 {"a text card's text, by a click on Montage", textCard, false}};
  for (qsizetype row = 0; row < qsizetype(std::size(editors)); ++row) {
    const auto& left = editors[row];
    SCOPED_TRACE(left.editorLeft);
    if (editor()->activeSection() != EditorSection::canvas) {
      ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Storyboard'")));
      press(Qt::Key_Space);
      ASSERT_EQ(editor()->activeSection(), EditorSection::canvas);
    }
    const std::optional<QUuid> card = left.begin();
    ASSERT_TRUE(card);
    const QString typed = textOf(*card);
    const QString editing = focusOnBus(bus);
    if (left.byTab) {
      // Tab leaves the note, and its editing with it.
      press(Qt::Key_Tab);
      EXPECT_NE(focusOnBus(bus), editing);
      EXPECT_FALSE(editor()->canvasState().editingCardID()) << "the note is still being edited";
      ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Montage'")));
      press(Qt::Key_Space);
    } else {
      clickMontage();
      EXPECT_NE(focusOnBus(bus), editing) << "the editor out of sight kept the keyboard";
    }
    ASSERT_EQ(editor()->activeSection(), EditorSection::editor);

    // The row's clip: the lane's first, then each Right goes to the next clip (a gap between them, no join).
    ASSERT_TRUE(tabTo(bus, QStringLiteral("panel 'Clips of %1'").arg(lane.name)));
    QWidget* laneView = QApplication::focusWidget();
    for (int i = 0; i < 4; ++i) press(Qt::Key_Left);
    for (qsizetype i = 0; i < row; ++i) press(Qt::Key_Right);
    ASSERT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop));
    const auto length = [&] {
      const auto found = editor()->timelineState().findClip(clips[row].id);
      return found ? found->clip.duration : -1.0;
    };
    bus.forgetHeardEvents();
    // A frame off the clip's end, then a second.
    press(Qt::Key_Comma);
    EXPECT_NEAR(length(), 2 - frame, 1e-6);
    EXPECT_EQ(QApplication::focusWidget(), laneView) << "the trim moved the focus to " << focusOnBus(bus).toStdString();
    press(Qt::Key_Comma, Qt::ShiftModifier);
    EXPECT_NEAR(length(), 1 - frame, 1e-6) << "Shift+comma did not trim the clip again";
    EXPECT_EQ(QApplication::focusWidget(), laneView) << "the trim moved the focus to " << focusOnBus(bus).toStdString();
    EXPECT_TRUE(comesToHear([&] { return focusedChildOnBus(bus); }, clipStop));
    EXPECT_EQ(textOf(*card).toStdString(), typed.toStdString());
    // Nothing else was heard taking the focus.
    QStringList focused;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.isFocus()) focused << event.spoken();
    }
    EXPECT_TRUE(focused.isEmpty() || focused == QStringList{QStringLiteral("object:state-changed:focused ") + clipStop})
        << focused.join(u" | ").toStdString();
  }
}

// A text card's Text Studio, in the canvas's side panel and in Montage's inspector: the screen reader names its text
// where Tab reaches it, while it is read and once "Edit the text" has given it the keyboard.
TEST_F(ApplicationKeyboardOnly, TheTextStudiosTextIsNamedWhereTheKeyboardReachesIt) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Scripted"), {Track::TrackType::video});
  const CanvasCard script = writtenCard(CardKind::text, QStringLiteral("Script"),
                                        QStringLiteral("The sun rose slowly over the quiet harbour."), 0);
  made.canvas.cards = {script};
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  const QString text = QStringLiteral("text 'Card text'");
  for (const EditorSection section : {EditorSection::canvas, EditorSection::editor}) {
    SCOPED_TRACE(toString(section).toStdString());
    view->selectSection(section);
    editor()->canvasState().selectCard(script.id, false);
    TextStudioPanel* studio = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          studio = nullptr;
          for (auto* panel : view->findChildren<TextStudioPanel*>()) {
            if (panel->isVisible() && panel->reader()->textView()->isVisible()) studio = panel;
          }
          return studio != nullptr;
        },
        test::kHangMilliseconds))
        << "no Text Studio shows the card";
    QTextEdit* reader = studio->reader()->textView();
    if (editor()->textStudio()->isEditing()) {
      ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Stop editing and show the rendered text'")));
      press(Qt::Key_Space);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->textStudio()->isEditing(); }, test::kHangMilliseconds));
    }
    // Read: a stop of the Tab ring.
    for (int i = 0; i < 80 && QApplication::focusWidget() != reader; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), reader) << "Tab never reached the text: " << focusOnBus(bus).toStdString();
    EXPECT_EQ(focusOnBus(bus), text);
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, text));
    // Edited: "Edit the text" hands the keyboard to it.
    ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Edit the text'")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == reader; }, test::kHangMilliseconds))
        << focusOnBus(bus).toStdString();
    ASSERT_TRUE(editor()->textStudio()->isEditing());
    EXPECT_EQ(focusOnBus(bus), text);
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, text));
    const std::optional<AtSpiNode> panel = bus.nodeOf(studio);
    ASSERT_TRUE(panel);
    EXPECT_EQ(unnamedControlsOnBus(bus, *panel), QStringList{});
  }
}

// Settings > System Prompts gone round with Tab: every stop has a name that says what it does, the page's list and
// the three buttons under it among them, and the buttons do what they say.
TEST_F(ApplicationKeyboardOnly, EveryStopOfTheSystemPromptsPageSaysWhatItDoes) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  // The process's one navigation outlives the window: the next test's window opens on the tab it had before.
  struct KeptTab {
    PreferencesTab tab = PreferencesNavigation::shared().tab();
    ~KeptTab() { PreferencesNavigation::shared().setTab(tab); }
  } keptTab;
  launchOnProjectList();
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenForFocus()) << bus.error().toStdString();
  press(Qt::Key_Comma, Qt::ControlModifier);
  SettingsWindow* settings = app->settingsWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }, test::kHangMilliseconds));
  settings->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
  // The tab bar: the arrows go to System Prompts.
  QTabWidget* tabs = settings->preferences()->tabs();
  for (int i = 0; i < 40 && QApplication::focusWidget() != tabs->tabBar(); ++i) press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), tabs->tabBar()) << focusOnBus(bus).toStdString();
  for (int i = 0; i < 6 && tabs->tabText(tabs->currentIndex()) != QStringLiteral("System Prompts"); ++i)
    press(Qt::Key_Right);
  ASSERT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("System Prompts"));
  SystemPromptsPreferencesView* page = settings->preferences()->systemPromptsPane();
  ASSERT_TRUE(page->isVisible());

  // "Add prompt" adds one, so that the buttons that act on the selected prompt are stops too.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Add prompt'")));
  press(Qt::Key_Space);
  ASSERT_EQ(app->systemPrompts()->prompts().size(), 1);
  ASSERT_TRUE(page->selectedPrompt());

  QStringList heard;
  QStringList silent;
  for (const TabStop& stop : tabRound(bus, 40)) {
    heard << stop.spoken;
    if (isSilent(stop.spoken)) silent << stop.spoken;
  }
  EXPECT_TRUE(silent.isEmpty()) << "not named on the bus: " << silent.join(u" | ").toStdString();
  const std::optional<AtSpiNode> window = bus.nodeOf(settings);
  ASSERT_TRUE(window);
  EXPECT_EQ(unnamedControlsOnBus(bus, *window), QStringList{});
  for (const char* stop : {"push button 'Add prompt'", "push button 'Delete prompt'", "push button 'Duplicate prompt'",
                           "list 'System prompts'", "filler 'System Prompts'", "text 'Search System Prompts'",
                           "text 'Name'", "text 'Category'", "text 'Prompt'"}) {
    EXPECT_TRUE(heard.contains(QString::fromLatin1(stop))) << stop << ": " << heard.join(u" | ").toStdString();
  }

  // Each button does what its name says.
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Duplicate prompt'")));
  press(Qt::Key_Space);
  EXPECT_EQ(app->systemPrompts()->prompts().size(), 2);
  ASSERT_TRUE(tabTo(bus, QStringLiteral("push button 'Delete prompt'")));
  press(Qt::Key_Space);
  EXPECT_EQ(app->systemPrompts()->prompts().size(), 1);
  settings->close();
}

// The generation panel's menus and parameters worked with the keys, a screen reader listening as Orca does: a menu
// opened from its trigger takes the keyboard on the choice it has now, and a choice, or Escape, gives it back to the
// trigger; a parameter removed by its own button leaves the keyboard in the panel, where Shift+Tab would have gone.
// Each key is heard as one focus, on the control that has the keyboard then, from an element that answers.
TEST_F(ApplicationKeyboardOnly, TheGenerationPanelsMenusTakeTheKeyboardAndGiveItBackToTheirTrigger) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"), QStringLiteral("refresh-signed-in"));
  Project made = project(QStringLiteral("Menus"), {Track::TrackType::video});
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  GenerationPanel* panel = openGenerationPanelByKeys(*this, bus, "newImage");
  ASSERT_NE(panel, nullptr);
  const auto aspectRatioShown = [&] {
    for (QWidget* tile : panel->findChildren<QWidget*>(QStringLiteral("generation-property-tile-aspect-ratio"))) {
      if (tile->isVisible() && VornFoundation::isPresent(tile)) return true;
    }
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(aspectRatioShown, test::kHangMilliseconds)) << "the model's parameter is not shown";

  const struct {
    const char* tabTo;  // the control Tab reaches first, or none: the key goes where the keyboard is
    Qt::Key key;
    const char* heard;
    bool aspectRatioAfter;
  } steps[] = {{"Remove Aspect Ratio", Qt::Key_Space, "push button 'Add generation property'", false},
               {nullptr, Qt::Key_Space, "push button 'Aspect Ratio menu item'", false},
               {nullptr, Qt::Key_Return, "push button 'Add generation property'", true},
               {"Generation model", Qt::Key_Space, "push button 'Fast Image menu item'", true},
               {nullptr, Qt::Key_Escape, "push button 'Generation model'", true},
               {nullptr, Qt::Key_Return, "push button 'Fast Image menu item'", true},
               {nullptr, Qt::Key_Space, "push button 'Generation model'", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.tabTo ? step.tabTo : "") + " " + QKeySequence(step.key).toString().toStdString() +
                 " to " + step.heard);
    if (step.tabTo) {
      ASSERT_TRUE(tabTo(bus, QStringLiteral("push button '%1'").arg(QLatin1String(step.tabTo)), 60));
    }
    bus.forgetHeardEvents();
    press(step.key);
    const QString heard = QString::fromLatin1(step.heard);
    ASSERT_TRUE(comesToHear([&] { return focusOnBus(bus); }, heard));
    EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return aspectRatioShown() == step.aspectRatioAfter; }, test::kHangMilliseconds));
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, heard));
    QStringList focused;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (event.isFocus()) focused << event.spoken();
    }
    EXPECT_EQ(focused.join(u" | ").toStdString(), "object:state-changed:focused " + heard.toStdString());
  }
  AuthSessionCoordinator::shared().clearSession();
}

// The card menu opened on the canvas with the context-menu key and closed with Escape, a screen reader listening as
// Orca does: the keyboard is back on the card, heard once there, and every event heard names an element that still
// answers, the menu that stopped showing among them.
TEST_F(ApplicationKeyboardOnly, TheCardMenuClosedWithEscapeTellsOnlyOfElementsThatAnswer) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  ASSERT_TRUE(openWithOneCard(QStringLiteral("Menu")));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  ASSERT_TRUE(tabTo(bus, QStringLiteral("canvas 'Canvas'")));
  press(Qt::Key_Right);
  const QString card = QStringLiteral("list item 'shot'");
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first menu" : "a menu opened again");
    bus.forgetHeardEvents();
    press(Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->openMenu() && board->openMenu()->isVisible(); },
                                test::kHangMilliseconds));
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board->openMenu(); }, test::kHangMilliseconds));
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
    // A turn of the loop for what goes from it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList gone;
    QStringList focused;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (!event.answered) gone << event.spoken();
      if (event.isFocus()) focused << event.spoken();
    }
    EXPECT_TRUE(gone.isEmpty()) << gone.join(u'\n').toStdString();
    // The menu's first row as it opens, then the card it gave the keyboard back to.
    EXPECT_EQ(focused.join(u" | ").toStdString(),
              "object:state-changed:focused menu item 'Attach to Video' | object:state-changed:focused " +
                  card.toStdString());
  }
}

// A card's menu from the keyboard, as a screen reader hears it: on a sticky note, whose menu has no row, the menu keys
// open nothing and the arrows go on over the cards; on a shot, each menu key opens its menu, which lists its rows, on
// its first row, told as it opens; each Down is one focus event on the row it reaches, by name, and Return does what
// that row says.
TEST_F(ApplicationKeyboardOnly, TheCardMenuByKeysTellsEachRowItReachesAndNeverOpensEmpty) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  Project made = project(QStringLiteral("Menu"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
  made.assets.append(shot);
  // The note lies left of the shot: the first card the arrows reach.
  made.canvas.cards = {writtenCard(CardKind::stickyNote, QStringLiteral("Note"), QStringLiteral("Call back"), 0),
                       cardOf(shot, CardKind::video, 0, 0)};
  ASSERT_TRUE(openInActiveWindow(made));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  ASSERT_TRUE(tabTo(bus, QStringLiteral("canvas 'Canvas'")));
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("list item 'Note'")));

  const auto heard = [&](const std::function<bool(const AtSpiHeardEvent&)>& which) {
    QStringList spoken;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      if (which(event)) spoken << event.spoken();
    }
    return spoken.join(u" | ").toStdString();
  };
  const std::pair<Qt::Key, Qt::KeyboardModifiers> menuKeys[] = {{Qt::Key_Menu, {}}, {Qt::Key_F10, Qt::ShiftModifier}};
  for (const auto& [key, modifiers] : menuKeys) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    bus.forgetHeardEvents();
    press(key, modifiers);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu with nothing in it took the keys";
    EXPECT_EQ(board->openMenu(), nullptr);
    EXPECT_EQ(heard([](const AtSpiHeardEvent& event) { return event.role.contains(QStringLiteral("menu")); }), "");
  }
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("list item 'shot'")));

  // Each menu key opens the menu on its first row, told as the menu opens; "Add to Library" is for generated cards
  // and is passed over.
  for (const auto& [key, modifiers] : menuKeys) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    bus.forgetHeardEvents();
    press(key, modifiers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->openMenu() && board->openMenu()->isVisible(); },
                                test::kHangMilliseconds));
    const std::optional<AtSpiNode> menu = bus.nodeOf(board->openMenu());
    ASSERT_TRUE(menu);
    QStringList rows;
    for (const AtSpiNode& row : bus.findAll(*menu, QStringLiteral("menu item"), {}, true, 2)) rows << bus.name(row);
    EXPECT_EQ(rows.join(u", ").toStdString(),
              "Add to Library, Attach to Video, Attach to Image, Attach to Audio, Attach to Music, Attach to Text, "
              "Add to Timeline, Export…");
    const std::string first = "object:state-changed:focused menu item 'Attach to Video'";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return heard([](const AtSpiHeardEvent& event) { return event.isFocus(); }) == first; },
        test::kHangMilliseconds))
        << heard([](const AtSpiHeardEvent& event) { return event.isFocus(); });
    if (key == Qt::Key_Menu) {
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !board->openMenu(); }, test::kHangMilliseconds));
      ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("list item 'shot'")));
    }
  }
  // Down goes on from the first row.
  press(Qt::Key_Down);
  EXPECT_EQ(heard([](const AtSpiHeardEvent& event) { return event.isFocus(); }),
            "object:state-changed:focused menu item 'Attach to Video' | "
            "object:state-changed:focused menu item 'Attach to Image'");
  press(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !board->openMenu(); }, test::kHangMilliseconds)) << "the menu closes";
  const std::optional<PromptDraft>& draft = editor()->generation().activeGenerationDraft();
  ASSERT_TRUE(draft) << "Return did not do the row's choice";
  EXPECT_EQ(draft->kind, CardKind::image);
  EXPECT_EQ(heard([](const AtSpiHeardEvent& event) { return event.asked && !event.answered; }), "");
}

// A card menu's row chosen with Return opens what it says (Attach to Image opens a draft) and the keyboard goes from
// the menu straight to the draft: a screen reader hears one focus, on the draft's control, by name, and nothing of
// the canvas or the card on the way.
TEST_F(ApplicationKeyboardOnly, ACardMenuRowChosenByKeysIsHeardOnceOnWhatItOpens) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  ASSERT_TRUE(openWithOneCard(QStringLiteral("Menu row")));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  ASSERT_TRUE(tabTo(bus, QStringLiteral("canvas 'Canvas'")));
  press(Qt::Key_Right);
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("list item 'shot'")));
  press(Qt::Key_Menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return board->openMenu() && board->openMenu()->isVisible(); },
                              test::kHangMilliseconds));
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("menu item 'Attach to Video'")));
  press(Qt::Key_Down);
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, QStringLiteral("menu item 'Attach to Image'")));

  bus.forgetHeardEvents();
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !board->openMenu(); }, test::kHangMilliseconds)) << "the menu closes";
  const std::optional<PromptDraft>& draft = editor()->generation().activeGenerationDraft();
  ASSERT_TRUE(draft) << "Return did not do the row's choice";
  EXPECT_EQ(draft->kind, CardKind::image);
  const QString closer = QStringLiteral("push button 'Close generation draft'");
  ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, closer));
  EXPECT_EQ(focusOnBus(bus).toStdString(), closer.toStdString()) << "the control heard has the keyboard";
  QStringList focused;
  QStringList gone;
  for (const AtSpiHeardEvent& event : bus.heardEvents()) {
    if (event.isFocus()) focused << event.spoken();
    if (event.asked && !event.answered) gone << event.spoken();
  }
  EXPECT_EQ(focused.join(u" | ").toStdString(), "object:state-changed:focused " + closer.toStdString());
  EXPECT_TRUE(gone.isEmpty()) << gone.join(u'\n').toStdString();
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The side panel closed while the keyboard is on its Close: by the Close pressed with Space or Return, which lets go
// of the card, by Escape, which deselects all, or by a click on the canvas beside the card. Before the panel goes
// the keyboard is back on the canvas, on the card the panel was about when a key closed it, and the screen reader
// hears that once, by name; the next Tab goes on from the canvas, not from the window's first control. Nothing of
// the panel's parts is told as it goes but the keyboard leaving its Close: heard by a screen reader in step with the
// application, every event answers; heard by one that asks only once the panel has gone, as one behind a loaded
// machine's application does, no other event is about an element that is gone. The note's side panel, an inspector
// of its own, goes the same way.
TEST_F(ApplicationKeyboardOnly, TheInspectorClosedHandsTheKeyboardToTheCardAndTellsNothingOfItsPartsAsItGoes) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  enum class Road { space, returnKey, escape, click };
  const struct {
    Road road;
    CardKind kind;
    bool readerBehind;
    // The panel's motion plays out before the panels' next step comes, as it may on a loaded machine, whose
    // timers come late.
    bool motionFirst = false;
    // The desktop's animations turned off: the panel goes at once.
    bool animationsOff = false;
  } rows[] = {{Road::space, CardKind::video, false},        {Road::returnKey, CardKind::video, false},
              {Road::escape, CardKind::video, false},       {Road::click, CardKind::video, false},
              {Road::space, CardKind::video, true},         {Road::escape, CardKind::video, true},
              {Road::click, CardKind::video, true},         {Road::returnKey, CardKind::video, true, true},
              {Road::returnKey, CardKind::stickyNote, false}, {Road::escape, CardKind::stickyNote, true, true},
              {Road::space, CardKind::video, false, false, true}, {Road::escape, CardKind::stickyNote, false, false, true}};
  int made = 0;
  for (const auto& row : rows) {
    const char* roadName[] = {"Space", "Return", "Escape", "click"};
    SCOPED_TRACE(std::string(roadName[int(row.road)]) + (row.kind == CardKind::video ? " video" : " note") +
                 (row.readerBehind ? ", reader behind" : ", reader in step") +
                 (row.motionFirst ? ", motion first" : "") + (row.animationsOff ? ", animations off" : ""));
    std::optional<VornFoundation::DesktopAnimationsOff> desktop;
    if (row.animationsOff) desktop.emplace();
    Project inspected = project(QStringLiteral("Inspected %1").arg(++made), {Track::TrackType::video});
    QString card;
    if (row.kind == CardKind::video) {
      const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
      inspected.assets.append(shot);
      inspected.canvas.cards = {cardOf(shot, CardKind::video, 0, 0)};
      card = QStringLiteral("list item 'shot'");
    } else {
      CanvasCard note;
      note.id = QUuid::createUuid();
      note.kind = CardKind::stickyNote;
      note.label = QStringLiteral("Shot list");
      note.worldPosition = {0, 0};
      note.worldSize = CanvasCard::defaultWorldSize(CardKind::stickyNote);
      inspected.canvas.cards = {note};
      card = QStringLiteral("list item 'Shot list'");
    }
    ASSERT_TRUE(openInActiveWindow(inspected));
    AtSpiReader bus;
    ASSERT_TRUE(bus.application()) << bus.error().toStdString();
    ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
    CanvasBoard* board = canvasInFront();
    ASSERT_NE(board, nullptr) << "the canvas did not show";
    const QString canvas = QStringLiteral("canvas 'Canvas'");
    ASSERT_TRUE(tabTo(bus, canvas));
    press(Qt::Key_Right);
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, card));
    QPointer<QWidget> panel;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          panel = view->findChild<QWidget*>(QStringLiteral("editor.panel.inspector"));
          return panel && panel->isVisible() && VornFoundation::isPresent(panel) &&
                 !VornFoundation::isPresenceAnimating(panel);
        },
        test::kHangMilliseconds))
        << "no side panel for the card";
    const QString close = QStringLiteral("push button 'Close Inspector'");
    ASSERT_TRUE(tabTo(bus, close, 30));
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, close));
    const std::optional<AtSpiNode> closeNode = bus.nodeOf(QApplication::focusWidget());
    ASSERT_TRUE(closeNode);
    if (row.readerBehind) bus.askOnlyWhenRead();
    // The motions run on a clock moved by hand from here on; the panels' steps keep their own time.
    std::optional<VornFoundation::ManualAnimationClock> clock;
    if (row.motionFirst) clock.emplace();
    bus.forgetHeardEvents();
    switch (row.road) {
      case Road::space:
        press(Qt::Key_Space);
        break;
      case Road::returnKey:
        press(Qt::Key_Return);
        break;
      case Road::escape:
        press(Qt::Key_Escape);
        break;
      case Road::click: {
        // Beside the card, on the canvas's empty ground.
        auto* ground = board->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
        ASSERT_NE(ground, nullptr);
        const QPointF cardAt = editor()->canvasState().worldToScreen(QPointF(0, 0));
        const std::optional<QPoint> at = emptyGroundLeftOf(ground, cardAt);
        ASSERT_TRUE(at) << "no empty ground left of the card at " << cardAt.x();
        QTest::mouseClick(ground, Qt::LeftButton, {}, *at);
        break;
      }
    }
    if (clock) clock->advanceBy(1000);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (clock) clock->advanceBy(1000);
          return !panel;
        },
        test::kHangMilliseconds))
        << "the panel stayed";
    EXPECT_TRUE(editor()->canvasState().selectedCardIDs().isEmpty());
    // A click on the canvas gives it the keyboard where it was clicked, on no card.
    const QString home = row.road == Road::click ? canvas : card;
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, home));
    const Heard heard = heardSinceForgotten(bus);
    EXPECT_EQ(heard.focus, QStringList{QStringLiteral("object:state-changed:focused ") + home})
        << heard.focus.join(u" | ").toStdString();
    QStringList gone;
    for (const AtSpiHeardEvent& event : bus.heardEvents()) {
      // The keyboard leaving the Close is told as it leaves, and the Close goes with the panel: at once with the
      // animations off.
      const bool closeLeft = event.kind == QLatin1String("object:state-changed:focused") && event.detail == 0 &&
                             event.source == *closeNode;
      if (event.asked && !event.answered && !((row.readerBehind || row.animationsOff) && closeLeft)) {
        gone << event.spoken();
      }
    }
    EXPECT_TRUE(gone.isEmpty()) << gone.size() << " heard about gone elements:\n"
                                << gone.join(u'\n').toStdString();
    EXPECT_EQ(focusOnBus(bus), canvas);
    press(Qt::Key_Tab);
    const QString next = focusOnBus(bus);
    EXPECT_NE(next, QStringLiteral("push button 'Project Launch'"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusOnBus(bus), canvas) << "Tab went on from " << next.toStdString() << ", not from the canvas";
    clock.reset();
    app.reset();
    desktop.reset();
  }
}

// A click on the canvas from another control takes the keyboard there, and a screen reader hears that once, as what
// the click leaves chosen: the card clicked, whether it was chosen before or not, or the canvas itself for a click
// beside every card; never first as the card chosen before the click.
TEST_F(ApplicationKeyboardOnly, AClickOnTheCanvasIsHeardOnceAsWhatItLeavesChosen) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  ASSERT_TRUE(openWithOneCard(QStringLiteral("Clicked")));
  AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  CanvasBoard* board = canvasInFront();
  ASSERT_NE(board, nullptr) << "the canvas did not show";
  auto* ground = board->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
  ASSERT_NE(ground, nullptr);
  const QUuid cardID = editor()->canvasState().cards().constFirst().id;
  const QString card = QStringLiteral("list item 'shot'");
  const QString canvas = QStringLiteral("canvas 'Canvas'");
  const QString elsewhere = QStringLiteral("push button 'Project Launch'");
  const struct {
    const char* name;
    bool chosenBefore;
    bool onTheCard;
    QString heard;
  } rows[] = {{"on the card", false, true, card},
              {"on the card chosen before", true, true, card},
              {"beside the card chosen before", true, false, canvas},
              {"beside every card", false, false, canvas}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    editor()->canvasState().setSelectedCardIDs(row.chosenBefore ? QSet<QUuid>{cardID} : QSet<QUuid>{});
    ASSERT_TRUE(tabTo(bus, elsewhere, 60));
    const QPointF cardAt = editor()->canvasState().worldToScreen(QPointF(0, 0));
    const std::optional<QPoint> at = row.onTheCard ? cardAt.toPoint() : emptyGroundLeftOf(ground, cardAt);
    ASSERT_TRUE(at) << "no empty ground left of the card at " << cardAt.x();
    bus.forgetHeardEvents();
    QTest::mouseClick(ground, Qt::LeftButton, {}, *at);
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, row.heard));
    EXPECT_EQ(editor()->canvasState().selectedCardIDs().contains(cardID), row.onTheCard);
    const Heard heard = heardSinceForgotten(bus);
    EXPECT_EQ(heard.focus, QStringList{QStringLiteral("object:state-changed:focused ") + row.heard})
        << heard.focus.join(u" | ").toStdString();
  }
}

// A panel that a menu's command opens from the keyboard (the command given with a key as the last input, as the
// menu's Return gives it): the keyboard goes to a control in it, which the screen reader hears once, by name, and
// nothing it hears about is an element already gone.
TEST_F(ApplicationKeyboardOnly, APanelACommandOpensIsHeardOnceOnTheControlThatTakesTheKeyboard) {
  if (!AccessibilityBusSession::isInside()) return AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  const auto within = [](const char* className) {
    return [className](const QWidget* focus) {
      for (const QWidget* up = focus; up; up = up->parentWidget()) {
        if (up->inherits(className)) return true;
      }
      return false;
    };
  };
  const struct {
    const char* command;
    std::function<bool(const QWidget*)> inPanel;
  } rows[] = {{"projectSettings", within("vorn::inspector::ProjectSettingsView")},
              {"newImage", within("vorn::GenerationPanel")}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    Project made = project(QString::fromLatin1(row.command), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 2));
    ASSERT_TRUE(openInActiveWindow(made));
    AtSpiReader bus;
    ASSERT_TRUE(bus.application()) << bus.error().toStdString();
    ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
    view->selectSection(EditorSection::editor);
    const QString exportButton = QStringLiteral("push button 'Export'");
    ASSERT_TRUE(tabTo(bus, exportButton));
    ASSERT_TRUE(comesToHear([&] { return heardFocus(bus); }, exportButton));
    QAction* command = app->commands()->action(QString::fromLatin1(row.command));
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    ASSERT_TRUE(VornFoundation::KeyboardFocusIndicator::lastInputWasKey());
    bus.forgetHeardEvents();
    command->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.inPanel(QApplication::focusWidget()); }, test::kHangMilliseconds))
        << "the keyboard stayed behind: " << focusOnBus(bus).toStdString();
    const QString spoken = focusOnBus(bus);
    EXPECT_FALSE(isSilent(spoken)) << spoken.toStdString();
    EXPECT_TRUE(comesToHear([&] { return heardFocus(bus); }, spoken));
    EXPECT_TRUE(heardOnceOn(bus, spoken));
    app.reset();
  }
}

}  // namespace
}  // namespace vorn
