/*
 * Tests the route from a key press to a shortcut action. The registry turns a QKeyEvent into a key
 * and modifiers, keeps its handlers sorted by descending priority and runs the first match whose
 * scope is on and whose guard agrees. Text inputs with the focus hold back handlers that do not
 * bypass them. Hotkey::attach ties a handler to a widget: it is registered while the widget is
 * shown and gone once it is hidden or deleted. Widgets find their registry through
 * ViewEnvironment, with the shared one as the default.
 */
#include "design/keyboard/Hotkey.h"
#include "design/keyboard/HotkeyRegistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace vorn::VornFoundation {
namespace {

// The event is only built, not sent: the tests hand it to the registry directly, so no event loop
// takes part. If text is left out, the registry has just the key code and the modifiers to go by.
QKeyEvent keyPress(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
  return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}

// Each call makes a fresh id, so handlers with the same key and priority stay separate entries.
// They start with their scope on and run until a test switches it off through setScopeActive.
HotkeyHandler hotkeyHandler(KeyEquivalent key, EventModifiers modifiers, std::int64_t priority,
                            std::function<void()> action, std::function<bool()> isActive = {},
                            bool bypassTypingContext = false) {
  // The values are matched by position, so their order has to follow the members of HotkeyHandler.
  return {QUuid::createUuid(),
          key,
          modifiers,
          priority,
          bypassTypingContext,
          std::move(isActive),
          true,
          QStringLiteral("label"),
          QStringLiteral("Global"),
          std::move(action)};
}

// The ids come in list order, so comparing two results shows a changed order as well as an added
// or removed handler.
std::vector<QUuid> handlerIDs(const HotkeyRegistry& registry) {
  std::vector<QUuid> ids;
  for (const HotkeyHandler& handler : registry.handlers()) ids.push_back(handler.id);
  return ids;
}

TEST(HotkeyKeys, KeyPressesNameTheirKeyAndModifiersAsOnTheDesktopTheShortcutsWereMadeFor) {
  using M = EventModifier;
  // Ctrl counts as command, Alt as option and Meta as control. For Ctrl+Shift+Z the text is the
  // control character \x1a, so the letter has to come from the key code: the result is a
  // lower-case z with command and shift. For "[" and "!" the text names the key.
  const struct {
    const char* what;
    int key;
    Qt::KeyboardModifiers held;
    QString text;
    // Empty where the press names no key. F5 has no text here, and Ctrl+[ carries \x1b, the same
    // character as Escape, yet must not be taken for Escape because its key code differs.
    std::optional<KeyEquivalent> expectedKey;
    EventModifiers expectedModifiers;
  } cases[] = {
      {"Ctrl+Z (text is a control character)", Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"), U'z',
       M::command},
      {"Ctrl+Shift+Z stays lower case", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x1a"),
       U'z', M::command | M::shift},
      {"Shift+Z alone", Qt::Key_Z, Qt::ShiftModifier, QStringLiteral("Z"), U'z', M::shift},
      {"Alt is option, Meta is control", Qt::Key_F, Qt::AltModifier | Qt::MetaModifier, QStringLiteral("f"), U'f',
       M::option | M::control},
      {"Backspace", Qt::Key_Backspace, {}, QStringLiteral("\x08"), Keys::deleteBackward, {}},
      {"Delete is delete-forward", Qt::Key_Delete, {}, QStringLiteral("\x7f"), Keys::deleteForward, {}},
      {"Escape", Qt::Key_Escape, {}, QStringLiteral("\x1b"), Keys::escape, {}},
      {"Return", Qt::Key_Return, {}, QStringLiteral("\r"), Keys::returnKey, {}},
      {"keypad Enter drops the keypad flag",
       Qt::Key_Enter,
       Qt::KeypadModifier,
       QStringLiteral("\r"),
       Keys::returnKey,
       {}},
      {"Tab", Qt::Key_Tab, {}, QStringLiteral("\t"), Keys::tab, {}},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, {}, Keys::tab, M::shift},
      {"up arrow without text", Qt::Key_Up, Qt::KeypadModifier, {}, Keys::upArrow, {}},
      {"down arrow", Qt::Key_Down, {}, {}, Keys::downArrow, {}},
      {"left arrow with Shift", Qt::Key_Left, Qt::ShiftModifier, {}, Keys::leftArrow, M::shift},
      {"right arrow", Qt::Key_Right, {}, {}, Keys::rightArrow, {}},
      {"Home", Qt::Key_Home, {}, {}, Keys::home, {}},
      {"End on the keypad", Qt::Key_End, Qt::KeypadModifier, {}, Keys::end, {}},
      {"the context-menu key", Qt::Key_Menu, {}, {}, Keys::menu, {}},
      {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, {}, Keys::f10, M::shift},
      {"a printable key from its text", Qt::Key_BracketLeft, {}, QStringLiteral("["), U'[', {}},
      {"a shifted printable key", Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"), U'!', M::shift},
      {"space", Qt::Key_Space, {}, QStringLiteral(" "), Keys::space, {}},
      {"a key without text names nothing", Qt::Key_F5, {}, {}, std::nullopt, {}},
      {"a control character names nothing", Qt::Key_BracketLeft, Qt::ControlModifier, QStringLiteral("\x1b"),
       std::nullopt, M::command},
  };
  for (const auto& c : cases) {
    const QKeyEvent event = keyPress(c.key, c.held, c.text);
    EXPECT_EQ(HotkeyRegistry::keyOf(event), c.expectedKey) << c.what;
    // Modifiers are reported even when no key is: Ctrl+[ gives an empty key but still command.
    EXPECT_EQ(HotkeyRegistry::modifiersOf(event), c.expectedModifiers) << c.what;
  }
}

TEST(HotkeyRegistryTest, PriorityThenRegistrationOrderDecidesAndOnlyOneActionRuns) {
  HotkeyRegistry registry;
  std::vector<const char*> ran;
  bool lowActive = true;
  int guardCalls = 0;
  // The priorities arrive as 10, 10, 20, -5 and have to be listed as 20, 10, 10, -5, with the two
  // tens in the order they were registered.
  registry.registerHandler(hotkeyHandler(U'z', EventModifier::command, 10, [&] { ran.push_back("low first"); }));
  registry.registerHandler(hotkeyHandler(U'z', EventModifier::command, 10, [&] { ran.push_back("low second"); }));
  // The guard returns the opposite of lowActive, so this handler declines while lowActive is true
  // and wins once it is false.
  registry.registerHandler(hotkeyHandler(
      U'z', EventModifier::command, 20, [&] { ran.push_back("high"); },
      [&] {
        ++guardCalls;
        return !lowActive;
      }));
  registry.registerHandler(hotkeyHandler(U'z', EventModifier::command, -5, [&] { ran.push_back("lowest"); }));
  // Sorted by priority, ties in registration order.
  ASSERT_EQ(registry.handlers().size(), 4);
  EXPECT_EQ(registry.handlers()[0].priority, 20);
  EXPECT_EQ(registry.handlers()[3].priority, -5);

  const QKeyEvent ctrlZ = keyPress(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
  EXPECT_TRUE(registry.handle(ctrlZ));
  EXPECT_EQ(ran, (std::vector<const char*>{"low first"})) << "an inactive higher handler passes on; a tie goes first";
  // One press asks the guard once, even though it declined and the search went on to a lower
  // handler.
  EXPECT_EQ(guardCalls, 1);
  lowActive = false;
  EXPECT_TRUE(registry.handle(ctrlZ));
  EXPECT_EQ(ran.back(), std::string("high"));

  // Scope off: skipped, and its guard is never asked.
  registry.setScopeActive(false, registry.handlers()[0].id);
  // Switching a scope off does not move the handler, so index 1 is still the first of the two
  // tens. With 0 and 1 off, "low second" is next in line.
  registry.setScopeActive(false, registry.handlers()[1].id);
  EXPECT_TRUE(registry.handle(ctrlZ));
  EXPECT_EQ(ran.back(), std::string("low second"));
  // Still 2, one call from each of the first two presses; the third press skipped the handler
  // before its guard.
  EXPECT_EQ(guardCalls, 2);

  // Modifiers must match exactly.
  ran.clear();
  // Ctrl+Shift+Z holds one modifier too many, the plain z lacks command, and F5 names no key at
  // all.
  EXPECT_FALSE(registry.handle(keyPress(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)));
  EXPECT_FALSE(registry.handle(keyPress(Qt::Key_Z, {}, QStringLiteral("z"))));
  EXPECT_FALSE(registry.handle(keyPress(Qt::Key_F5)));
  EXPECT_TRUE(ran.empty());

  // Unknown ids change nothing.
  const auto before = handlerIDs(registry);
  registry.unregisterHandler(QUuid::createUuid());
  registry.setScopeActive(false, QUuid::createUuid());
  EXPECT_EQ(handlerIDs(registry), before);
  // The first id belongs to the handler with priority 20. Its scope is off at this point, which
  // does not keep it from being removed.
  registry.unregisterHandler(before[0]);
  EXPECT_EQ(registry.handlers().size(), 3);
}

TEST(HotkeyRegistryTest, NamedKeysMatchTheirHandlers) {
  HotkeyRegistry registry;
  std::vector<KeyEquivalent> ran;
  // All handlers share priority 0 and have no modifiers, so the key alone decides which one runs.
  for (KeyEquivalent key : {Keys::deleteBackward, Keys::deleteForward, Keys::upArrow, Keys::downArrow, Keys::leftArrow,
                            Keys::rightArrow, Keys::escape}) {
    // The key is captured by value because the loop variable no longer exists when the action
    // runs.
    registry.registerHandler(hotkeyHandler(key, {}, 0, [&ran, key] { ran.push_back(key); }));
  }
  const struct {
    int key;
    Qt::KeyboardModifiers held;
    QString text;
    KeyEquivalent expected;
  } presses[] = {
      {Qt::Key_Backspace, {}, QStringLiteral("\x08"), Keys::deleteBackward},
      {Qt::Key_Delete, {}, QStringLiteral("\x7f"), Keys::deleteForward},
      {Qt::Key_Up, Qt::KeypadModifier, {}, Keys::upArrow},
      {Qt::Key_Down, {}, {}, Keys::downArrow},
      {Qt::Key_Left, {}, {}, Keys::leftArrow},
      {Qt::Key_Right, Qt::KeypadModifier, {}, Keys::rightArrow},
      {Qt::Key_Escape, {}, QStringLiteral("\x1b"), Keys::escape},
  };
  for (const auto& p : presses) {
    EXPECT_TRUE(registry.handle(keyPress(p.key, p.held, p.text))) << p.key;
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), p.expected) << p.key;
  }
  // Equal counts show that no press ran a second action.
  EXPECT_EQ(ran.size(), std::size(presses));
}

// A window whose focus can sit in a text input.
class HotkeyTyping : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.resize(300, 300);
    // A layout installed on the window reparents what is added to it, so the inputs made without a
    // parent below belong to m_window and are deleted with it.
    auto* layout = new QVBoxLayout(&m_window);
    m_button = new QPushButton(QStringLiteral("Go"));
    m_button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_button);
    m_line = new QLineEdit;
    layout->addWidget(m_line);
    m_text = new QTextEdit;
    layout->addWidget(m_text);
    m_plain = new QPlainTextEdit;
    layout->addWidget(m_plain);
    m_window.show();
    // isTypingContext takes no widget and so depends on application-wide state. Qt reports a focus
    // widget for the application only while one of its windows is active, hence the wait.
    QApplication::setActiveWindow(&m_window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
  }

  QWidget m_window;
  QPushButton* m_button;
  QLineEdit* m_line;
  QTextEdit* m_text;
  QPlainTextEdit* m_plain;
};

TEST_F(HotkeyTyping, TextInputsHoldShortcutsBackUnlessTheyBypass) {
  HotkeyRegistry registry;
  int undo = 0, escape = 0;
  registry.registerHandler(hotkeyHandler(U'z', EventModifier::command, 20, [&] { ++undo; }));
  // The last argument lets Escape through while typing; the Ctrl+Z handler above keeps the default
  // and is held back.
  registry.registerHandler(hotkeyHandler(
      Keys::escape, {}, 0, [&] { ++escape; }, {}, true));
  // Read-only does not mean the same for all inputs: a read-only line edit still counts as typing,
  // while a read-only text edit or plain text edit lets shortcuts run.
  const struct {
    const char* what;
    QWidget* focus;
    bool readOnly;
    bool typing;
  } cases[] = {
      {"a button", m_button, false, false},
      {"a line edit", m_line, false, true},
      {"a read-only line edit", m_line, true, true},
      {"an editable text edit", m_text, false, true},
      {"a read-only text edit", m_text, true, false},
      {"an editable plain text edit", m_plain, false, true},
      {"a read-only plain text edit", m_plain, true, false},
  };
  for (const auto& c : cases) {
    // Each row sets all three flags again, so a read-only state from an earlier row cannot carry
    // over to the next.
    m_line->setReadOnly(c.readOnly && c.focus == m_line);
    m_text->setReadOnly(c.readOnly && c.focus == m_text);
    m_plain->setReadOnly(c.readOnly && c.focus == m_plain);
    c.focus->setFocus();
    // Without this check a refused focus change would test the previous row's widget under the
    // wrong description.
    ASSERT_EQ(m_window.focusWidget(), c.focus) << c.what;
    EXPECT_EQ(HotkeyRegistry::isTypingContext(), c.typing) << c.what;
    const int undoBefore = undo, escapeBefore = escape;
    // handle() returns false when the shortcut was held back, so its result has to be the opposite
    // of the typing flag.
    EXPECT_EQ(registry.handle(keyPress(Qt::Key_Z, Qt::ControlModifier)), !c.typing) << c.what;
    EXPECT_EQ(undo - undoBefore, c.typing ? 0 : 1) << c.what;
    EXPECT_TRUE(registry.handle(keyPress(Qt::Key_Escape)));
    EXPECT_EQ(escape - escapeBefore, 1) << c.what << ": a bypassing shortcut always runs";
  }
}

TEST_F(HotkeyTyping, AnAttachedHotkeyLivesWhileItsWidgetIsShownAndFollowsTheEnabledFlag) {
  HotkeyRegistry registry;
  // Set on the window, the value is also found by its descendants, so the hotkeys attached below
  // register here and not in the shared registry. The QPointer turns null if the registry is
  // destroyed.
  ViewEnvironment::set(&m_window, Environment::hotkeyRegistry, QPointer<HotkeyRegistry>(&registry));
  m_button->setFocus();
  auto* panel = new QWidget(&m_window);
  auto* first = new QWidget(panel);
  auto* second = new QWidget(panel);
  std::vector<const char*> ran;
  // A handler of another view already there, so "keeps its place" means more than being alone.
  registry.registerHandler(hotkeyHandler(U'q', {}, 50, [] {}));

  // Set before anything is attached, so both hotkeys see the flag as off at the moment they
  // register.
  ViewEnvironment::set(panel, Environment::hotkeysEnabled, false);
  Hotkey* firstKey = Hotkey::attach(
      first, {U'z', EventModifier::command, 20, false, {}, QStringLiteral("Undo"), QStringLiteral("Global"), [&] {
                ran.push_back("first");
              }});
  Hotkey::attach(
      second,
      {U'z', EventModifier::command, 20, false, {}, QStringLiteral("Undo again"), QStringLiteral("Global"), [&] {
         ran.push_back("second");
       }});
  // A child added to a window that is already visible stays hidden until it is shown. The one
  // handler counted here is the one for q.
  EXPECT_EQ(registry.handlers().size(), 1) << "nothing before the widgets are shown";
  // Showing the panel shows its children in the order they were created, so "Undo" registers
  // before "Undo again" and comes first at the equal priority of 20.
  panel->show();
  ASSERT_EQ(registry.handlers().size(), 3);
  ASSERT_TRUE(firstKey->handlerID());
  // Index 0 is the q handler with its priority of 50.
  EXPECT_EQ(registry.handlers()[1].id, *firstKey->handlerID());
  EXPECT_EQ(registry.handlers()[1].label, QStringLiteral("Undo"));
  EXPECT_FALSE(registry.handlers()[1].isScopeActive) << "shown inside a disabled subtree";

  const QKeyEvent ctrlZ = keyPress(Qt::Key_Z, Qt::ControlModifier);
  // Both handlers are registered, but their scopes are off, so the press is not taken.
  EXPECT_FALSE(registry.handle(ctrlZ));
  const auto order = handlerIDs(registry);
  ViewEnvironment::set(panel, Environment::hotkeysEnabled, true);
  // The flag has to switch the scope in place. Removing and adding the handlers again could swap
  // the two, and the other action would then win the tie.
  EXPECT_EQ(handlerIDs(registry), order) << "the flag keeps every handler in its place";
  EXPECT_TRUE(registry.handle(ctrlZ));
  EXPECT_EQ(ran, (std::vector<const char*>{"first"})) << "equal priority: the first shown wins";
  ViewEnvironment::set(panel, Environment::hotkeysEnabled, false);
  ViewEnvironment::set(panel, Environment::hotkeysEnabled, true);
  EXPECT_EQ(handlerIDs(registry), order);

  // Hidden: gone, and the other declaration takes the key. Shown again: back under a new id, now after it.
  const QUuid oldID = *firstKey->handlerID();
  first->hide();
  // The id is empty for as long as the widget is hidden, so read it only after checking it.
  EXPECT_FALSE(firstKey->handlerID());
  EXPECT_EQ(registry.handlers().size(), 2);
  EXPECT_TRUE(registry.handle(ctrlZ));
  EXPECT_EQ(ran.back(), std::string("second"));
  first->show();
  ASSERT_TRUE(firstKey->handlerID());
  EXPECT_NE(*firstKey->handlerID(), oldID);
  // The handler was registered anew and therefore goes behind its equal: the list is now q,
  // second, first.
  EXPECT_EQ(registry.handlers()[2].id, *firstKey->handlerID());

  // Destroyed: gone.
  delete second;
  // Deleting a child also takes it off its parent's list, so the panel does not delete it again
  // later. Only the q handler is left.
  delete first;
  EXPECT_EQ(registry.handlers().size(), 1);
  EXPECT_FALSE(registry.handle(ctrlZ));
}

TEST(HotkeyEnvironment, WidgetsOutsideAnEditorShareTheDefaultRegistry) {
  QWidget window;
  EXPECT_EQ(hotkeyRegistryFor(&window), HotkeyRegistry::shared());
  HotkeyRegistry own;
  ViewEnvironment::set(&window, Environment::hotkeyRegistry, QPointer<HotkeyRegistry>(&own));
  auto* child = new QWidget(&window);
  // The child has no value of its own and gets the registry that was set on its parent.
  EXPECT_EQ(hotkeyRegistryFor(child), &own);
}

}  // namespace
}  // namespace vorn::VornFoundation
