/*
 * Keeps one rectangle per attached widget up to date in the coordinator found through the view
 * environment. Geometry events and layer changes lead to sync(), which first withdraws a report
 * made to another coordinator or window and then reports the current rectangle. The last target is
 * remembered, because by then the widget may already be elsewhere.
 */
#include "design/interaction/InteractionSurface.h"

#include "design/interaction/WindowGeometryWatch.h"
#include "platform/MainThread.h"

#include <QWidget>

namespace vorn::VornFoundation {

InteractionSurface* InteractionSurface::attach(QWidget* widget, const QUuid& ownerID, InteractionLevel level) {
  return new InteractionSurface(widget, ownerID, level);
}

InteractionSurface::InteractionSurface(QWidget* widget, const QUuid& ownerID, InteractionLevel level)
    : QObject(widget), m_widget(widget), m_ownerID(ownerID), m_surfaceID(QUuid::createUuid()), m_level(level) {
  assertMainThread();
  ViewEnvironment::set(m_widget, Environment::interactionContext,
                       std::optional<InteractionContext>(InteractionContext{m_ownerID, m_level}));
  // The watch tells of later changes only, so the present state is reported by the direct sync()
  // below.
  m_watch = new WindowGeometryWatch(widget, [this](QEvent::Type) { sync(); });
  sync();
}

InteractionSurface::~InteractionSurface() { unregister(); }

void InteractionSurface::setLayer(const QUuid& ownerID, InteractionLevel level) {
  assertMainThread();
  // Must come before m_ownerID is overwritten: the old rectangle is filed under the old owner and
  // could not be found by the new one.
  if (ownerID != m_ownerID) unregister();
  m_ownerID = ownerID;
  m_level = level;
  ViewEnvironment::set(m_widget, Environment::interactionContext,
                       std::optional<InteractionContext>(InteractionContext{m_ownerID, m_level}));
  sync();
}

void InteractionSurface::unregister() {
  // The pointer is null if the coordinator died first, and there is nothing to remove then.
  if (m_reportedTo) m_reportedTo->removeSurface(m_surfaceID, m_ownerID);
  m_reportedTo = nullptr;
  m_reportedWindow = nullptr;
}

void InteractionSurface::sync() {
  WindowInteractionCoordinator* coordinator =
      ViewEnvironment::value(m_widget, Environment::windowInteractionCoordinator).data();
  const QWidget* window = m_widget->window();
  if (m_reportedTo && (m_reportedTo != coordinator || m_reportedWindow != window)) unregister();
  // A hidden surface keeps the rectangle it last reported.
  if (!coordinator || m_widget->isHidden() || m_widget->width() <= 0 || m_widget->height() <= 0) return;
  coordinator->setSurface(windowRectOf(m_widget), m_surfaceID, m_ownerID, m_level, window);
  m_reportedTo = coordinator;
  m_reportedWindow = window;
}

}  // namespace vorn::VornFoundation
