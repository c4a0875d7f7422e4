/*
 * Watches a widget and its ancestors below the window through one event filter, and calls back on
 * events that can change the widget's place in the window. A reparent anywhere in that chain
 * rebuilds the list of watched ancestors before the callback runs. The free functions below turn
 * widget coordinates into window coordinates for such callbacks.
 */
#include "design/interaction/WindowGeometryWatch.h"

#include "design/foundation/ControlConventions.h"

#include <QRectF>
#include <QWidget>

namespace vorn::VornFoundation {

WindowGeometryWatch::WindowGeometryWatch(QWidget* owner, std::function<void(QEvent::Type)> onChange)
    : QObject(owner), m_owner(owner), m_onChange(std::move(onChange)) {
  owner->installEventFilter(this);
  watchAncestors();
}

void WindowGeometryWatch::watchAncestors() {
  for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors)) {
    // An ancestor may have been deleted since the last rebuild; its pointer is null then.
    if (ancestor) ancestor->removeEventFilter(this);
  }
  m_ancestors.clear();
  // The window itself is left out: moving the window moves nothing inside its coordinates.
  for (QWidget* ancestor = m_owner->parentWidget(); ancestor && !ancestor->isWindow();
       ancestor = ancestor->parentWidget()) {
    ancestor->installEventFilter(this);
    m_ancestors.append(ancestor);
  }
}

bool WindowGeometryWatch::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == m_owner) {
    if (type == QEvent::ParentChange) watchAncestors();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize ||
        type == QEvent::ParentChange || type == ViewEnvironment::changeEventType()) {
      m_onChange(type);
    }
  } else if (type == QEvent::Move || type == QEvent::ParentChange) {
    if (type == QEvent::ParentChange) watchAncestors();
    m_onChange(type);
  }
  return false;
}

QRectF windowRectOf(const QWidget* widget) {
  return QRectF(widget->mapTo(widget->window(), QPoint(0, 0)), QSizeF(widget->size()));
}

QRectF mapRectToWindow(const QWidget* widget, const QRectF& rect) {
  // Only the position shifts: for a widget at (30, 40) in its window, a rectangle at (5, 5) lands
  // at (35, 45) with its size unchanged.
  return rect.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

}  // namespace vorn::VornFoundation
