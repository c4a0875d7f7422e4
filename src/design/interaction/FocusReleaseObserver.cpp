/*
 * Two event filters drive the release. One on the field turns show, hide and reparent events into
 * starting or stopping the other, which sits on the application and looks at keys and presses.
 * m_isWatching records whether that second filter is installed, so starting or stopping twice does
 * nothing. m_releasedByKey is set before the callback runs, so the callback can ask what caused
 * the release.
 */
#include "design/interaction/FocusReleaseObserver.h"

#include "design/interaction/WindowGeometryWatch.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace vorn::VornFoundation {

FocusReleaseObserver::FocusReleaseObserver(QWidget* field, std::function<void()> onRelease, bool isActive)
    : QObject(field), m_field(field), m_onRelease(std::move(onRelease)) {
  assertMainThread();
  field->installEventFilter(this);
  setActive(isActive);
}

// May run while the field is being destroyed, so stopWatching() uses the application object and
// not m_field.
FocusReleaseObserver::~FocusReleaseObserver() { stopWatching(); }

void FocusReleaseObserver::setActive(bool active) {
  assertMainThread();
  if (active == m_isActive) return;
  m_isActive = active;
  if (active) {
    startWatching();
  } else {
    stopWatching();
  }
}

void FocusReleaseObserver::startWatching() {
  // Off screen there is no window stream to watch; showing the field starts it.
  if (m_isWatching || !m_field->isVisible()) return;
  QCoreApplication::instance()->installEventFilter(this);
  m_isWatching = true;
}

void FocusReleaseObserver::stopWatching() {
  if (!m_isWatching) return;
  QCoreApplication::instance()->removeEventFilter(this);
  m_isWatching = false;
}

bool FocusReleaseObserver::isOwnWindow(const QObject* receiver) const {
  const QWindow* handle = m_field->window()->windowHandle();
  return handle && receiver == handle;
}

bool FocusReleaseObserver::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == m_field && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange)) {
    if (m_isActive && m_field->isVisible()) {
      startWatching();
    } else {
      stopWatching();
    }
    return false;
  }
  // The application filter sees each input event at its window first and again at every widget it is delivered
  // to; only the window's copy counts.
  if (!m_isWatching || !m_isActive || !watched->isWindowType() || !isOwnWindow(watched)) return false;
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    m_releasedByKey = true;
    if (m_onRelease) {
      // Called through a copy, so a callback that calls setOnRelease() does not destroy the
      // function that is running.
      const std::function<void()> release = m_onRelease;
      release();
    }
    return true;  // consumed with or without a callback
  }
  if (type == QEvent::MouseButtonPress) {
    const QWidget* window = m_field->window();
    if (!WindowInteractionCoordinator::registered(window)) return false;
    // Both sides are in window coordinates. For a field at x 10 and 100 wide, a press at 109 keeps
    // the focus and one at 110 releases it.
    if (interactionRectContains(windowRectOf(m_field), static_cast<QMouseEvent*>(event)->position())) return false;
    m_releasedByKey = false;
    if (m_onRelease) {
      const std::function<void()> release = m_onRelease;
      release();
    }
  }
  return false;
}

}  // namespace vorn::VornFoundation
