/*
 * Keeps an outside-interaction observer registered for one layer, matching the widget's options,
 * geometry and visibility. The geometry watch and setOptions() both lead to sync(), which looks up
 * the coordinator and then either removes the registration or replaces it with a freshly built
 * one. The coordinator and the ID last used are remembered, so a change of either can withdraw the
 * old registration.
 */
#include "design/interaction/PassThroughOutsideInteractionObserver.h"

#include "design/interaction/WindowGeometryWatch.h"
#include "platform/MainThread.h"

namespace vorn::VornFoundation {

PassThroughOutsideInteractionObserver::PassThroughOutsideInteractionObserver(PassThroughObserverOptions options,
                                                                             QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  assertMainThread();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  m_watch = new WindowGeometryWatch(this, [this](QEvent::Type) { sync(); });
  sync();
}

PassThroughOutsideInteractionObserver::~PassThroughOutsideInteractionObserver() { unregister(); }

void PassThroughOutsideInteractionObserver::setOptions(PassThroughObserverOptions options) {
  assertMainThread();
  if (options.interactionID != m_options.interactionID) unregister();
  m_options = std::move(options);
  sync();
}

void PassThroughOutsideInteractionObserver::unregister() {
  if (m_coordinator) m_coordinator->removePassThroughObserver(m_registeredID);
  m_coordinator = nullptr;
}

void PassThroughOutsideInteractionObserver::sync() {
  WindowInteractionCoordinator* coordinator =
      ViewEnvironment::value(static_cast<const QWidget*>(this), Environment::windowInteractionCoordinator).data();
  if (m_coordinator != coordinator) unregister();
  if (!coordinator || m_options.interactionID.isNull()) return;
  m_coordinator = coordinator;
  m_registeredID = m_options.interactionID;
  // Shown means on screen here: an observer of a layer that is not visible must not close it on the next press.
  if (!isVisible() || width() <= 0 || height() <= 0 || !m_options.onOutsideInteraction) {
    // Drops the observer part alone; a blocker or surfaces stored under the same ID stay.
    coordinator->removePassThroughObserver(m_registeredID);
    return;
  }
  WindowInteractionCoordinator::PassThroughObserver observer;
  for (const QRectF& excluded : std::as_const(m_options.excludedHitRects)) {
    // Mapped anew on each sync, since the coordinator compares in window coordinates: with the
    // observer at (100, 50), an excluded rectangle at (5, 5) is stored at (105, 55).
    observer.excludedFrames.append(mapRectToWindow(this, excluded));
  }
  observer.dismissOnPointerDown = m_options.dismissOnPointerDown;
  observer.dismissOnScroll = m_options.dismissOnScroll;
  observer.onOutsideInteraction = m_options.onOutsideInteraction;
  coordinator->setPassThroughObserver(std::move(observer), m_registeredID, m_options.level, window());
}

}  // namespace vorn::VornFoundation
