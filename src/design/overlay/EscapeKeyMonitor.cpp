#include "design/overlay/EscapeKeyMonitor.h"

#include "design/foundation/PresenceTransition.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vorn::VornFoundation {

EscapeKeyMonitor* EscapeKeyMonitor::attach(QWidget* widget, std::function<void()> onEscape) {
  return new EscapeKeyMonitor(widget, std::move(onEscape));
}

EscapeKeyMonitor::EscapeKeyMonitor(QWidget* widget, std::function<void()> onEscape)
    : QObject(widget), m_widget(widget), m_onEscape(std::move(onEscape)) {
  QCoreApplication::instance()->installEventFilter(this);
}

EscapeKeyMonitor::~EscapeKeyMonitor() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool EscapeKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !m_enabled || !watched->isWidgetType()) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
  if (!m_widget->isVisible() || static_cast<QWidget*>(watched)->window() != m_widget->window()) return false;
  // A view let go of is drawn at nothing until the event loop deletes it: the Escape is for what stays.
  if (isLetGo(m_widget)) return false;
  // Copied first: the action may destroy the widget and this monitor with it.
  const std::function<void()> action = m_onEscape;
  if (action) action();
  return true;
}

}  // namespace vorn::VornFoundation
