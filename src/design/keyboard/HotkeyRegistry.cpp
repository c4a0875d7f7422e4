#include "design/keyboard/HotkeyRegistry.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace vorn::VornFoundation {

HotkeyRegistry::HotkeyRegistry(QObject* parent) : QObject(parent) { assertMainThread(); }

HotkeyRegistry::~HotkeyRegistry() { assertMainThread(); }

HotkeyRegistry* HotkeyRegistry::shared() {
  static HotkeyRegistry* registry = new HotkeyRegistry();
  return registry;
}

void HotkeyRegistry::registerHandler(HotkeyHandler handler) {
  assertMainThread();
  // Inserting after the last handler of equal or higher priority is the stable sort of an append.
  auto position = std::upper_bound(m_handlers.begin(), m_handlers.end(), handler.priority,
                                   [](std::int64_t priority, const HotkeyHandler& h) { return priority > h.priority; });
  m_handlers.insert(position, std::move(handler));
  Q_EMIT handlersChanged();
}

void HotkeyRegistry::unregisterHandler(const QUuid& id) {
  assertMainThread();
  if (m_handlers.removeIf([&](const HotkeyHandler& h) { return h.id == id; }) > 0) Q_EMIT handlersChanged();
}

void HotkeyRegistry::setScopeActive(bool active, const QUuid& id) {
  assertMainThread();
  for (HotkeyHandler& handler : m_handlers) {
    if (handler.id != id) continue;
    if (handler.isScopeActive != active) {
      handler.isScopeActive = active;
      Q_EMIT handlersChanged();
    }
    return;
  }
}

std::optional<KeyEquivalent> HotkeyRegistry::keyOf(const QKeyEvent& event) {
  const int key = event.key();
  // Named keys carry no text here (the arrows) or a text that means something else (Delete gives U+007F, which is
  // delete-forward), so they come from the key code.
  switch (key) {
    case Qt::Key_Backspace:
      return Keys::deleteBackward;
    case Qt::Key_Delete:
      return Keys::deleteForward;
    case Qt::Key_Escape:
      return Keys::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Keys::returnKey;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:  // Shift+Tab; Shift stays in the modifier set
      return Keys::tab;
    case Qt::Key_Up:
      return Keys::upArrow;
    case Qt::Key_Down:
      return Keys::downArrow;
    case Qt::Key_Left:
      return Keys::leftArrow;
    case Qt::Key_Right:
      return Keys::rightArrow;
    case Qt::Key_Home:
      return Keys::home;
    case Qt::Key_End:
      return Keys::end;
    case Qt::Key_F10:
      return Keys::f10;
    case Qt::Key_Menu:
      return Keys::menu;
    default:
      break;
  }
  // With Ctrl held a letter's text is a control character, so letters come from the key code, in lower case; Shift
  // stays in the modifier set.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return KeyEquivalent(U'a' + (key - Qt::Key_A));
  const QString text = event.text();
  if (text.isEmpty()) return std::nullopt;
  const char32_t first = text.toUcs4().value(0);
  if (first < 0x20 || first == 0x7F) return std::nullopt;
  return first;
}

EventModifiers HotkeyRegistry::modifiersOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers();
  EventModifiers modifiers;
  if (held & Qt::ControlModifier) modifiers |= EventModifier::command;
  if (held & Qt::ShiftModifier) modifiers |= EventModifier::shift;
  if (held & Qt::AltModifier) modifiers |= EventModifier::option;
  if (held & Qt::MetaModifier) modifiers |= EventModifier::control;
  // The keypad flag (arrows, Enter on the keypad) and the group switch are dropped.
  return modifiers;
}

bool HotkeyRegistry::isTypingContext() {
  const QWidget* window = QApplication::activeWindow();
  const QWidget* focus = window ? window->focusWidget() : nullptr;
  if (!focus) return false;
  if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  return qobject_cast<const QLineEdit*>(focus) != nullptr;
}

bool HotkeyRegistry::handle(const QKeyEvent& event) {
  assertMainThread();
  const std::optional<KeyEquivalent> key = keyOf(event);
  if (!key) return false;
  const EventModifiers modifiers = modifiersOf(event);
  const bool typing = isTypingContext();
  // The walk runs over a copy: an action or a guard may register or remove shortcuts.
  const QList<HotkeyHandler> handlers = m_handlers;
  for (const HotkeyHandler& handler : handlers) {
    if (handler.key != *key || handler.modifiers != modifiers) continue;
    if (typing && !handler.bypassTypingContext) continue;
    if (!handler.isScopeActive) continue;
    if (handler.isActive && !handler.isActive()) continue;
    if (handler.action) handler.action();
    return true;
  }
  return false;
}

}  // namespace vorn::VornFoundation
