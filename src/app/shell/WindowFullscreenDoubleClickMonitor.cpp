/*
 * Filters the whole application's events for left double clicks near the top of one window and
 * resizes that window to its screen's available area. eventFilter() narrows events down by type,
 * window and button, asks the provider about the point and leaves the verdict to decide(), which
 * needs no widget. Only a click that fills the screen is consumed.
 */
#include "app/shell/WindowFullscreenDoubleClickMonitor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

namespace vorn {

WindowFullscreenDoubleClickMonitor::WindowFullscreenDoubleClickMonitor(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window) {
  qApp->installEventFilter(this);
}

WindowFullscreenDoubleClickMonitor::~WindowFullscreenDoubleClickMonitor() {
  // The application object may be destroyed first, which leaves qApp null.
  if (qApp) qApp->removeEventFilter(this);
}

WindowFullscreenClickAction WindowFullscreenDoubleClickMonitor::decide(WindowClickDisposition disposition,
                                                                       int clickCount, double distanceFromTop) {
  if (disposition == WindowClickDisposition::base && clickCount == 2 && distanceFromTop <= kTitleBandHeight) {
    return WindowFullscreenClickAction::fillVisibleScreen;
  }
  return WindowFullscreenClickAction::none;
}

bool WindowFullscreenDoubleClickMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Qt reports the second press of a double click as its own event; a third press is a plain press.
  const bool isPress = event->type() == QEvent::MouseButtonPress;
  if (!isPress && event->type() != QEvent::MouseButtonDblClick) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!m_window || !widget || widget->window() != m_window) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  // The event's position is relative to the widget that got it, while the band is measured from
  // the window's top edge: y = 48 still counts, 49 does not.
  const QPoint inWindow = widget->mapTo(m_window, mouse->position().toPoint());
  const WindowClickDisposition disposition = m_dispositionAt ? m_dispositionAt(inWindow) : WindowClickDisposition::base;
  if (decide(disposition, isPress ? 1 : 2, inWindow.y()) != WindowFullscreenClickAction::fillVisibleScreen) {
    return false;
  }
  QScreen* screen = m_window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) m_window->setGeometry(screen->availableGeometry());
  return true;
}

}  // namespace vorn
