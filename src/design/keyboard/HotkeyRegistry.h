#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace vorn::VornFoundation {

// A key as one character. Named keys are characters too: the values the platform's key-equivalent constants use.
using KeyEquivalent = char32_t;

namespace Keys {
inline constexpr KeyEquivalent deleteBackward = 0x08;  // Backspace
inline constexpr KeyEquivalent tab = 0x09;
inline constexpr KeyEquivalent returnKey = 0x0D;  // Return and Enter
inline constexpr KeyEquivalent escape = 0x1B;
inline constexpr KeyEquivalent space = 0x20;
inline constexpr KeyEquivalent deleteForward = 0x7F;  // Delete
inline constexpr KeyEquivalent upArrow = 0xF700;
inline constexpr KeyEquivalent downArrow = 0xF701;
inline constexpr KeyEquivalent leftArrow = 0xF702;
inline constexpr KeyEquivalent rightArrow = 0xF703;
inline constexpr KeyEquivalent f10 = 0xF70D;
inline constexpr KeyEquivalent home = 0xF729;
inline constexpr KeyEquivalent end = 0xF72B;
inline constexpr KeyEquivalent menu = 0xF735;  // the context-menu key
}  // namespace Keys

// Modifier keys of a shortcut. On this platform Ctrl is command, Alt is option and Meta is control.
enum class EventModifier : unsigned {
  command = 1u << 0,
  shift = 1u << 1,
  option = 1u << 2,
  control = 1u << 3,
};
Q_DECLARE_FLAGS(EventModifiers, EventModifier)

// One registered keyboard shortcut. Only `isScopeActive` changes after registration.
struct HotkeyHandler {
  QUuid id;
  KeyEquivalent key = 0;
  EventModifiers modifiers;          // the exact set that must be held
  std::int64_t priority = 0;         // higher first
  bool bypassTypingContext = false;  // also fires while a text input has the keyboard focus
  std::function<bool()> isActive;    // asked at match time; absent means always
  bool isScopeActive = true;         // false while the declaring subtree has hotkeys switched off
  QString label;                     // for people ("Undo"); never used when matching
  QString context;                   // for people ("Global", "Canvas", "Timeline")
  std::function<void()> action;
};

// The keyboard shortcuts that views on screen have declared, and which of them a key event triggers. The editor
// keeps one per open editor and hands it down in the view environment; views outside an editor share the default
// one. The canvas board passes every key press it does not handle itself to handle() and consumes it when that
// answers true. Main thread only.
class HotkeyRegistry final : public QObject {
  Q_OBJECT

 public:
  explicit HotkeyRegistry(QObject* parent = nullptr);
  ~HotkeyRegistry() override;

  // The process's default registry, made on first use.
  static HotkeyRegistry* shared();

  // Every registered shortcut, by priority (higher first), ties in order of registration.
  const QList<HotkeyHandler>& handlers() const { return m_handlers; }

  // Adds the handler after every one of its priority or higher. Duplicate ids are not checked.
  void registerHandler(HotkeyHandler handler);
  // Removes every handler with the id.
  void unregisterHandler(const QUuid& id);
  // Sets `isScopeActive` of the first handler with the id.
  void setScopeActive(bool active, const QUuid& id);

  // Runs the action of the first handler that matches the key press and answers true, or answers false.
  bool handle(const QKeyEvent& event);

  // The key and modifiers a key press stands for, as handle() reads them; no key for a press it cannot name.
  static std::optional<KeyEquivalent> keyOf(const QKeyEvent& event);
  static EventModifiers modifiersOf(const QKeyEvent& event);
  // Whether the focus widget of the active window is a text input taking typed keys.
  static bool isTypingContext();

 Q_SIGNALS:
  void handlersChanged();

 private:
  QList<HotkeyHandler> m_handlers;
};

}  // namespace vorn::VornFoundation

Q_DECLARE_OPERATORS_FOR_FLAGS(vorn::VornFoundation::EventModifiers)
