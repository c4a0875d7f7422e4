/*
 * Drives a shown canvas board by key presses and checks what its commands do to the canvas state,
 * the clipboard and the performance monitor. The command tests build a fixture with its own state,
 * registry and window, hand a key straight to the registry and read the state back; the returned
 * flag tells whether a shortcut took the key. The key monitor tests need an editor as well, and
 * one of them sends key events to widgets. The system clipboard outlives a single test, so the
 * tests that read it fill it first.
 */
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasCardClipboard.h"
#include "canvas/board/CanvasKeyMonitor.h"
#include "canvas/board/CanvasPlanningOverlay.h"
#include "canvas/board/RegionTitleEditor.h"
#include "design/foundation/ControlConventions.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/keyboard/Hotkey.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "editor/CanvasCardsPayload.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"
#include "media/CanvasPerfMonitor.h"
#include "media/views/CanvasPerfHUD.h"
#include "platform/DisplayLink.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using Tool = CanvasState::CanvasTool;
using VornFoundation::EventModifier;
using VornFoundation::EventModifiers;
using VornFoundation::HotkeyRegistry;

// The fresh id lets selections tell apart cards that are otherwise alike.
CanvasCard commandCard(CardKind kind, double x, double y = 0) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = kind;
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{100, 80};
  return card;
}

// Spans -400 to -200 on both axes, clear of the cards, which the tests place at x 0 or more and y
// 0.
CanvasRegionBoard commandBoard(const QString& title) {
  CanvasRegionBoard board;
  board.id = QUuid::createUuid();
  board.title = title;
  board.worldOrigin = WorldPoint{-400, -400};
  board.worldSize = WorldSize{200, 200};
  return board;
}

// A shown 800 × 600 board in a window whose shortcuts go to a registry of its own; keys are offered to that
// registry as the key monitor offers them.
struct CommandsFixture {
  // Members are destroyed in reverse order, so the window, and with it the board, goes before the
  // registry and the state that the board refers to. Keep the declarations in this order.
  CanvasState state;
  HotkeyRegistry registry;
  std::unique_ptr<QWidget> window;
  CanvasBoard* board = nullptr;

  explicit CommandsFixture(CanvasBoard::Options options = {}, const std::function<void(CanvasState&)>& prepare = {}) {
    // Runs before the board exists, so the board is built on a state that already has its cards
    // and regions.
    if (prepare) prepare(state);
    window = std::make_unique<QWidget>();
    // Set on the window before the board is created under it, so that the board finds this
    // registry when it registers its commands.
    VornFoundation::ViewEnvironment::set(window.get(), VornFoundation::Environment::hotkeyRegistry,
                                         QPointer<HotkeyRegistry>(&registry));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    board = new CanvasBoard(state, std::move(options), window.get());
    layout->addWidget(board);
    window->resize(800, 600);
    window->show();
    // ASSERT cannot be used in a constructor, because it returns from the function. A window that
    // is not exposed in time is reported as a failure and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // True when a shortcut took the key.
  bool press(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return registry.handle(event);
  }
};

TEST(CanvasBoardCommands, TheCommandsAreRegisteredWhileTheBoardIsShown) {
  CommandsFixture fx;
  struct Row {
    const char* label;
    VornFoundation::KeyEquivalent key;
    EventModifiers modifiers;
    std::int64_t priority;
  };
  const EventModifiers command(EventModifier::command);
  // Escape and Return each appear twice and are told apart by priority: leaving the tool at 15
  // comes ahead of deselecting at 10.
  const Row rows[] = {
      {"Exit canvas tool", VornFoundation::Keys::escape, {}, 15},
      {"Deselect all", VornFoundation::Keys::escape, {}, 10},
      {"Rename selected region", VornFoundation::Keys::returnKey, {}, 10},
      {"Select all cards", U'a', command, 10},
      {"Copy selected cards", U'c', command, 10},
      {"Paste cards", U'v', command, 10},
      {"Actual size", U'0', command, 10},
      {"Zoom out", U'-', command, 10},
      {"Zoom in", U'=', command, 10},
      {"Toggle perf HUD", U'p', command | EventModifier::shift, 10},
      // The keyboard's way around the cards, while the canvas has the focus.
      {"Select the next card", VornFoundation::Keys::leftArrow, {}, 12},
      {"Select the next card", VornFoundation::Keys::rightArrow, {}, 12},
      {"Select the next card", VornFoundation::Keys::upArrow, {}, 12},
      {"Select the next card", VornFoundation::Keys::downArrow, {}, 12},
      {"Open the selected card", VornFoundation::Keys::returnKey, {}, 12},
      {"Add to Timeline", U'e', {}, 12},
      {"Show the card's menu", VornFoundation::Keys::menu, {}, 12},
      {"Show the card's menu", VornFoundation::Keys::f10, EventModifier::shift, 12},
  };
  const QList<VornFoundation::HotkeyHandler>& handlers = fx.registry.handlers();
  // Equal sizes make the table complete: a command added to the board fails here until it gets a
  // row.
  ASSERT_EQ(handlers.size(), std::size(rows));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const auto found = std::find_if(handlers.begin(), handlers.end(), [&](const VornFoundation::HotkeyHandler& h) {
      // The label alone is not unique, since the four arrow keys share one and so do the two menu
      // keys. Without the key the search would stop at the first of them each time.
      return h.label == QString::fromUtf8(row.label) && h.key == row.key;
    });
    ASSERT_NE(found, handlers.end());
    EXPECT_EQ(found->key, row.key);
    EXPECT_EQ(found->modifiers, row.modifiers);
    EXPECT_EQ(found->priority, row.priority);
    EXPECT_EQ(found->context, QStringLiteral("Canvas"));
    EXPECT_FALSE(found->bypassTypingContext);
  }
  fx.window->hide();
  EXPECT_TRUE(fx.registry.handlers().isEmpty()) << "the commands go with the board";
}

// Three presses go down in steps: the tool returns to select with both cards still selected, then
// the selection empties, then the key is refused because no command has anything to do.
TEST(CanvasBoardCommands, EscapeLeavesTheToolFirstThenClearsTheSelection) {
  const CanvasCard a = commandCard(CardKind::image, 0);
  const CanvasCard b = commandCard(CardKind::video, 200);
  CommandsFixture fx({}, [&](CanvasState& s) { s.setCards({a, b}); });
  fx.state.setSelectedCardIDs({a.id, b.id});
  fx.state.setActiveTool(Tool::regionBoard);

  EXPECT_TRUE(fx.press(Qt::Key_Escape));
  EXPECT_EQ(fx.state.activeTool(), Tool::select);
  EXPECT_EQ(fx.state.selectedCardIDs().size(), 2);
  EXPECT_TRUE(fx.press(Qt::Key_Escape));
  EXPECT_TRUE(fx.state.selectedCardIDs().isEmpty());
  EXPECT_FALSE(fx.press(Qt::Key_Escape)) << "nothing left to leave or clear";
}

TEST(CanvasBoardCommands, EscapeAbandonsATitleEditAndReturnStartsOneOnlyWhenNoneRuns) {
  const CanvasRegionBoard board = commandBoard(QStringLiteral("Shots"));
  const CanvasCard card = commandCard(CardKind::image, 0);
  CommandsFixture fx({}, [&](CanvasState& s) {
    s.setCards({card});
    s.setRegionBoards({board});
  });
  fx.state.setSelectedCardIDs({card.id});
  fx.state.setSelectedRegionBoardID(board.id);

  // A card and a region are both selected here, yet Return opens the region's title.
  EXPECT_TRUE(fx.press(Qt::Key_Return));
  EXPECT_EQ(fx.state.editingRegionBoardID(), board.id);
  // A restarted edit would begin from the stored title again, so finding this draft unchanged
  // below shows that the second Return did nothing.
  fx.state.updateRegionBoardTitleDraft(QStringLiteral("Typed"));
  EXPECT_FALSE(fx.press(Qt::Key_Return)) << "an edit under way is not restarted";
  EXPECT_EQ(fx.state.editingRegionBoardTitleDraft(), QStringLiteral("Typed"));

  // The editor's field has the keyboard: the registry leaves typed keys to it, and it cancels on Escape.
  RegionTitleEditor* editor = fx.board->planningOverlay()->titleEditor();
  ASSERT_NE(editor, nullptr);
  // A field gets the keyboard only in the active window, and the refusal of Escape below depends
  // on the field having it.
  QApplication::setActiveWindow(fx.window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(fx.window.get()));
  editor->field()->setFocus();
  EXPECT_FALSE(fx.press(Qt::Key_Escape));
  // Sent to the field itself, since the registry has just declined the key. The editor then drops
  // the draft and leaves the selection alone.
  QTest::keyClick(editor->field(), Qt::Key_Escape);
  EXPECT_FALSE(fx.state.editingRegionBoardID());
  EXPECT_EQ(fx.state.regionBoard(board.id)->title, QStringLiteral("Shots")) << "the typed title is dropped";
  EXPECT_EQ(fx.state.selectedCardIDs(), QSet<QUuid>{card.id}) << "the selection stays";
  EXPECT_EQ(fx.state.selectedRegionBoardID(), board.id);
  // With the edit over, the same key reaches the deselect command again, which clears the card and
  // the region in one press.
  EXPECT_TRUE(fx.press(Qt::Key_Escape));
  EXPECT_TRUE(fx.state.selectedCardIDs().isEmpty());
  EXPECT_FALSE(fx.state.selectedRegionBoardID());
}

TEST(CanvasBoardCommands, CopyNeedsASelectionAndWritesItInCanvasOrder) {
  const CanvasCard first = commandCard(CardKind::text, 0);
  const CanvasCard second = commandCard(CardKind::stickyNote, 200);
  CommandsFixture fx({}, [&](CanvasState& s) { s.setCards({first, second}); });
  // Known text on the clipboard shows that a refused copy leaves it untouched.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

  // Qt's control modifier is what matches the `command` modifier the shortcuts are registered
  // with.
  EXPECT_FALSE(fx.press(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

  // The ids are given backwards and a set keeps no order, so the order of the copied cards can
  // only come from the canvas's own list.
  fx.state.setSelectedCardIDs({second.id, first.id});
  EXPECT_TRUE(fx.press(Qt::Key_C, Qt::ControlModifier));
  const QList<CanvasCard> inOrder{first, second};
  // A copy fills two places, the state's own clipboard and the system one, and both must hold the
  // same cards.
  EXPECT_EQ(fx.state.clipboard(), inOrder);
  EXPECT_EQ(CanvasCardsPayload::readCards(QGuiApplication::clipboard()->mimeData()), inOrder);
}

// Paste takes the key only when the switch is on and the clipboard holds cards; in the other cases
// the key is refused and the canvas stays empty. Each case writes the clipboard anew, so the cards
// from the second do not leak into the third.
TEST(CanvasBoardCommands, PasteFollowsTheSwitchAndTheClipboard) {
  struct Case {
    const char* name;
    bool enabled;
    bool cardsOnClipboard;
    bool taken;
  };
  const Case cases[] = {
      {"switched off with cards", false, true, false},
      {"on with cards", true, true, true},
      {"on with text only", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasBoard::Options options;
    // Holds the case by reference, which is fine as the board that calls it ends with the same
    // turn of the loop.
    options.isCanvasPasteEnabled = [&c] { return c.enabled; };
    CommandsFixture fx(std::move(options));
    if (c.cardsOnClipboard) {
      ASSERT_TRUE(CanvasCardClipboard::writeCards({commandCard(CardKind::text, 0)}, QGuiApplication::clipboard(), {}));
    } else {
      QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    }
    fx.state.cursorScreenPoint = QPointF(400, 300);
    EXPECT_EQ(fx.press(Qt::Key_V, Qt::ControlModifier), c.taken);
    EXPECT_EQ(fx.state.cards().size(), c.taken ? 1 : 0);
  }
}

// A step changes the zoom by 0.1 from 1, and the range ends at 0.15 and 2. At a limit the zoom
// stays as it is, but the key still counts as taken.
TEST(CanvasBoardCommands, ZoomStepsStopAtTheLimitsAboutTheCentre) {
  struct Case {
    const char* name;
    int key;
    QString text;
    double startZoom;
    double expectedZoom;
  };
  const Case cases[] = {
      {"zoom in at the top", Qt::Key_Equal, QStringLiteral("="), 2, 2},
      {"zoom out at the bottom", Qt::Key_Minus, QStringLiteral("-"), 0.15, 0.15},
      {"zoom in", Qt::Key_Equal, QStringLiteral("="), 1, 1.1},
      {"zoom out", Qt::Key_Minus, QStringLiteral("-"), 1, 0.9},
      {"actual size", Qt::Key_0, QStringLiteral("0"), 0.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandsFixture fx;
    fx.state.setViewport(QPointF(37, -12), c.startZoom);
    const QPointF centre(400, 300);
    // Noted before the press: the world point under the middle of the 800 × 600 board must be
    // there again after the zoom. The comparison allows 1e-9 for rounding.
    const QPointF worldAtCentre = fx.state.screenToWorld(centre);
    EXPECT_TRUE(fx.press(c.key, Qt::ControlModifier, c.text));
    EXPECT_DOUBLE_EQ(fx.state.viewportZoom(), c.expectedZoom);
    const QPointF after = fx.state.worldToScreen(worldAtCentre);
    EXPECT_NEAR(after.x(), centre.x(), 1e-9);
    EXPECT_NEAR(after.y(), centre.y(), 1e-9);
  }
}

TEST(CanvasBoardCommands, ThePerfSwitchTogglesTheMonitorEvenWithoutTheDisplay) {
  // The factory returns no display link, so the monitor is switched on and off without a source of
  // frames. It is declared before the fixture, whose board holds a pointer to it, and therefore
  // outlives the board.
  CanvasPerfMonitor editorMonitor([](std::function<void(double)>) { return std::unique_ptr<DisplayLink>(); });
  CanvasBoard::Options withMonitor;
  withMonitor.perfMonitor = &editorMonitor;
  withMonitor.showsPerfHUD = false;
  CommandsFixture given(std::move(withMonitor));
  EXPECT_EQ(&given.board->perfMonitor(), &editorMonitor);
  EXPECT_TRUE(given.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(editorMonitor.isEnabled());
  EXPECT_TRUE(given.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_FALSE(editorMonitor.isEnabled());

  CommandsFixture own;
  EXPECT_FALSE(own.board->perfMonitor().isEnabled());
  EXPECT_TRUE(own.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(own.board->perfMonitor().isEnabled()) << "the board's own monitor without the editor's";
  own.board->perfMonitor().setEnabled(false);
}

// The panel needs both the option and a running monitor. The monitor is switched after the board
// is shown, so the board has to follow the change while it runs.
TEST(CanvasBoardCommands, ThePerfPanelShowsOnlyWhileAllowedAndSwitchedOn) {
  struct Case {
    const char* name;
    bool allowed;
    bool switchedOn;
    bool shown;
  };
  const Case cases[] = {
      {"allowed and on", true, true, true},
      {"allowed, off", true, false, false},
      {"on, not allowed", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasPerfMonitor monitor([](std::function<void(double)>) { return std::unique_ptr<DisplayLink>(); });
    CanvasBoard::Options options;
    options.perfMonitor = &monitor;
    options.showsPerfHUD = c.allowed;
    CommandsFixture fx(std::move(options));
    monitor.setEnabled(c.switchedOn);
    // Must end the test on a mismatch, because the lines below use the panel through its pointer.
    ASSERT_EQ(fx.board->perfHUD() != nullptr, c.shown);
    if (!c.shown) continue;
    const QRect panel = fx.board->perfHUD()->geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. The panel ends at
    // 788 and 588, which leaves 12 pixels to the board's right and bottom edges.
    EXPECT_EQ(panel.right() + 1, 800 - 12);
    EXPECT_EQ(panel.bottom() + 1, 600 - 12);
    EXPECT_TRUE(fx.board->perfHUD()->testAttribute(Qt::WA_TransparentForMouseEvents));
    monitor.setEnabled(false);
    // Asked for again instead of kept in a variable, since switching the monitor off takes the
    // panel away at once.
    EXPECT_EQ(fx.board->perfHUD(), nullptr);
  }
}

// Adds nothing of its own; it names the suite and brings in the fixture's makeEditor, stubFor and
// sampleProject.
class CanvasBoardKeyMonitor : public test::EditorStateFixture {};

// The monitor exists only while three things hold: the board has an editor, it is on screen and it
// is active. The steps below switch the last two one at a time, and the board at the end has no
// editor.
TEST_F(CanvasBoardKeyMonitor, RunsWhileTheBoardIsActiveInAnEditor) {
  EditorState& editor = makeEditor(stubFor(sampleProject(), false));
  HotkeyRegistry registry;
  QWidget window;
  VornFoundation::ViewEnvironment::set(&window, VornFoundation::Environment::hotkeyRegistry,
                                       QPointer<HotkeyRegistry>(&registry));
  CanvasBoard::Options options;
  options.editor = &editor;
  auto* board = new CanvasBoard(editor.canvasState(), std::move(options), &window);
  // The window has no layout, so the board needs a size of its own.
  board->resize(400, 300);
  EXPECT_EQ(board->keyMonitor(), nullptr) << "not before the board is on screen";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_NE(board->keyMonitor(), nullptr);
  board->setActive(false);
  EXPECT_EQ(board->keyMonitor(), nullptr);
  board->setActive(true);
  EXPECT_NE(board->keyMonitor(), nullptr);
  window.hide();
  EXPECT_EQ(board->keyMonitor(), nullptr);

  CommandsFixture alone;
  EXPECT_EQ(alone.board->keyMonitor(), nullptr) << "no editor, no key monitor";
}

// Two windows stand for two editors, each with its own coordinator, while the monitor is tied to
// the first. The foreign key press must come first: the own one deletes the only card, after which
// nothing would be left to show that the other was ignored.
TEST_F(CanvasBoardKeyMonitor, ActsOnlyOnKeysOfItsOwnWindow) {
  EditorState& editor = makeEditor(stubFor(sampleProject(), false));
  editor.canvasState().setCards({commandCard(CardKind::image, 0)});
  editor.canvasState().setSelectedCardIDs({editor.canvasState().cards().front().id});
  HotkeyRegistry registry;
  QWidget own;
  QWidget other;
  auto* ownTarget = new QWidget(&own);
  auto* otherTarget = new QWidget(&other);
  VornFoundation::WindowInteractionCoordinator ownCoordinator;
  VornFoundation::WindowInteractionCoordinator otherCoordinator;
  VornFoundation::WindowInteractionRegistry::registerCoordinator(&ownCoordinator, &own);
  VornFoundation::WindowInteractionRegistry::registerCoordinator(&otherCoordinator, &other);
  CanvasKeyMonitor monitor(editor, registry, &own);

  QKeyEvent otherPress(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // sendEvent delivers before it returns, so the cards can be checked on the next line without
  // running the event loop.
  QApplication::sendEvent(otherTarget, &otherPress);
  EXPECT_EQ(editor.canvasState().cards().size(), 1) << "another editor window's Delete key is not ours";
  QKeyEvent ownPress(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(ownTarget, &ownPress);
  EXPECT_TRUE(editor.canvasState().cards().isEmpty());

  // The coordinators are locals, so they are taken out of the registry before they go out of
  // scope; otherwise it would be left with pointers to destroyed objects.
  VornFoundation::WindowInteractionRegistry::unregisterCoordinator(&ownCoordinator, &own);
  VornFoundation::WindowInteractionRegistry::unregisterCoordinator(&otherCoordinator, &other);
}

}  // namespace
}  // namespace vorn
