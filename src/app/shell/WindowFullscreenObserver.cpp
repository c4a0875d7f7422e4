/*
 * Keeps one flag in step with a window's full-screen state and signals when it flips. observe()
 * reads the state and signals directly, while later state changes go from eventFilter() to
 * publish(), which queues the update.
 */
#include "app/shell/WindowFullscreenObserver.h"

#include "platform/MainThread.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace vorn {

WindowFullscreenObserver::WindowFullscreenObserver(QObject* parent) : QObject(parent) {}

void WindowFullscreenObserver::observe(QWidget* window) {
  assertMainThread();
  if (m_window) m_window->removeEventFilter(this);
  m_window = window;
  // Without a window the flag keeps its last value and nothing is signalled.
  if (!window) return;
  window->installEventFilter(this);
  const bool isFullScreen = window->isFullScreen();
  if (isFullScreen != m_isFullScreen) {
    m_isFullScreen = isFullScreen;
    Q_EMIT isWindowFullScreenChanged(isFullScreen);
  }
}

bool WindowFullscreenObserver::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::WindowStateChange) publish(m_window->isFullScreen());
  return false;
}

void WindowFullscreenObserver::publish(bool isFullScreen) {
  if (isFullScreen == m_isFullScreen) return;
  // Views read the value while they lay out; a change arrives on the next turn, not in the middle.
  QMetaObject::invokeMethod(
      this,
      [this, isFullScreen] {
        // Several updates may be queued before the first runs; a repeated value signals once.
        if (isFullScreen == m_isFullScreen) return;
        m_isFullScreen = isFullScreen;
        Q_EMIT isWindowFullScreenChanged(isFullScreen);
      },
      Qt::QueuedConnection);
}

}  // namespace vorn
