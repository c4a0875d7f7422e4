/*
 * Ties a shortcut's registration to its widget's visibility. The event filter calls appear() on
 * show, which builds a handler and hands it to the registry, and disappear() on hide; the
 * destructor calls disappear() too. An engaged m_handlerID marks a registered handler, so repeated
 * calls of either do nothing.
 */
#include "design/keyboard/Hotkey.h"

#include "platform/MainThread.h"

#include <QEvent>
#include <QWidget>

namespace vorn::VornFoundation {

HotkeyRegistry* hotkeyRegistryFor(const QWidget* widget) {
  // The environment holds a QPointer, so a registry that has been destroyed reads as null and
  // falls back to the shared one.
  HotkeyRegistry* registry = ViewEnvironment::value(widget, Environment::hotkeyRegistry).data();
  return registry ? registry : HotkeyRegistry::shared();
}

Hotkey* Hotkey::attach(QWidget* widget, HotkeyOptions options) { return new Hotkey(widget, std::move(options)); }

Hotkey::Hotkey(QWidget* widget, HotkeyOptions options)
    : QObject(widget), m_widget(widget), m_options(std::move(options)) {
  assertMainThread();
  widget->installEventFilter(this);
  // A widget already on screen sends no Show event now, so the filter alone would miss it.
  if (widget->isVisible()) appear();
}

Hotkey::~Hotkey() { disappear(); }

void Hotkey::appear() {
  if (m_handlerID) return;
  HotkeyRegistry* registry = hotkeyRegistryFor(m_widget);
  m_scopeActive = ViewEnvironment::value(static_cast<const QWidget*>(m_widget), Environment::hotkeysEnabled);
  HotkeyHandler handler{
      QUuid::createUuid(), m_options.key, m_options.modifiers, m_options.priority, m_options.bypassTypingContext,
      m_options.isActive,  m_scopeActive, m_options.label,     m_options.context,  m_options.action};
  // The id is copied before the handler is moved away, and both members are set before
  // registerHandler() emits handlersChanged.
  m_handlerID = handler.id;
  m_registry = registry;
  registry->registerHandler(std::move(handler));
}

void Hotkey::disappear() {
  if (!m_handlerID) return;
  if (m_registry) m_registry->unregisterHandler(*m_handlerID);
  m_handlerID.reset();
  m_registry = nullptr;
}

bool Hotkey::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_widget) return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::Show) {
    appear();
  } else if (type == QEvent::Hide) {
    disappear();
  } else if ((type == ViewEnvironment::changeEventType() || type == QEvent::ParentChange) && m_handlerID) {
    const bool enabled = ViewEnvironment::value(static_cast<const QWidget*>(m_widget), Environment::hotkeysEnabled);
    if (enabled != m_scopeActive) {
      m_scopeActive = enabled;
      if (m_registry) m_registry->setScopeActive(enabled, *m_handlerID);
    }
  }
  return false;
}

}  // namespace vorn::VornFoundation
