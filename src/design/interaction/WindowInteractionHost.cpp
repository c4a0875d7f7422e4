#include "design/interaction/WindowInteractionHost.h"

#include "design/interaction/WindowGeometryWatch.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "platform/MainThread.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace vorn::VornFoundation {

WindowInteractionHost::WindowInteractionHost(WindowInteractionCoordinator* coordinator, QWidget* content)
    : QObject(content), m_content(content), m_coordinator(coordinator) {
  assertMainThread();
  // The QWindow of a top-level widget exists from its first show on, so showing and reparenting are the moments
  // the router can (re)attach.
  m_watch = new WindowGeometryWatch(content, [this](QEvent::Type type) {
    if (type == QEvent::Show || type == QEvent::ParentChange) updateRegistration();
  });
  updateRegistration();
}

WindowInteractionHost::~WindowInteractionHost() { unregister(); }

void WindowInteractionHost::setCoordinator(WindowInteractionCoordinator* coordinator) {
  assertMainThread();
  if (coordinator != m_coordinator) unregister();
  m_coordinator = coordinator;
  updateRegistration();
}

void WindowInteractionHost::updateRegistration() {
  QWidget* window = m_content->window();
  QWindow* handle = window->windowHandle();
  if (m_registeredWindow == window && m_filteredWindow == handle && m_registeredWindow) return;
  unregister();
  if (!m_coordinator || !handle) return;
  m_registeredWindow = window;
  m_registeredKey = window;
  m_filteredWindow = handle;
  WindowInteractionRegistry::registerCoordinator(m_coordinator, window);
  handle->installEventFilter(this);
}

void WindowInteractionHost::unregister() {
  if (m_filteredWindow) m_filteredWindow->removeEventFilter(this);
  m_filteredWindow = nullptr;
  // Only the window's slot that still names this coordinator goes; a newer router's stays.
  if (m_registeredKey && m_coordinator)
    WindowInteractionRegistry::unregisterCoordinator(m_coordinator, m_registeredKey);
  m_registeredWindow = nullptr;
  m_registeredKey = nullptr;
  m_capturedButtons = Qt::NoButton;
}

bool WindowInteractionHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_filteredWindow) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return route(event);
    default:
      return false;
  }
}

bool WindowInteractionHost::route(QEvent* event) {
  if (!m_coordinator || !m_registeredWindow) return false;
  const QWidget* window = m_registeredWindow;
  const QEvent::Type type = event->type();

  QPointF location;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons held = Qt::NoButton;
  if (type == QEvent::Wheel) {
    location = static_cast<QWheelEvent*>(event)->position();
  } else {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    location = mouse->position();
    button = mouse->button();
    held = mouse->buttons();
    // A move with no button held is hover, which the widgets' own stacking settles.
    if (type == QEvent::MouseMove && held == Qt::NoButton) return false;
  }

  // A button pressed on a backdrop keeps all of its events, wherever the pointer goes, up to its release.
  if (type == QEvent::MouseMove) {
    if (held & m_capturedButtons) return true;
  } else if (type != QEvent::Wheel && m_capturedButtons.testFlag(button)) {
    if (type == QEvent::MouseButtonRelease) m_capturedButtons &= ~Qt::MouseButtons(button);
    return true;
  }

  const bool isPress = type == QEvent::MouseButtonPress;
  const InteractionEventKind kind =
      type == QEvent::Wheel ? InteractionEventKind::scroll : InteractionEventKind::pointer;
  QPointer<WindowInteractionHost> alive(this);
  if (isPress || type == QEvent::Wheel) {
    m_coordinator->notifyOutsideInteraction(window, kind, location);
    // The observer may have closed the window's content, and this router with it.
    if (!alive || !m_coordinator || !m_registeredWindow) return false;
  }

  const InteractionDisposition found = m_coordinator->disposition(location, window, kind);
  if (found.kind() != InteractionDisposition::Kind::backdrop) return false;
  if (isPress) {
    m_capturedButtons |= button;
    if (button == Qt::LeftButton) m_coordinator->handleBackdropPrimaryClick(window, location);
  }
  return true;
}

}  // namespace vorn::VornFoundation
