/*
 * Blocks one rectangle of a window in two ways that are kept in step: as a widget that accepts the
 * mouse events reaching it, and as a blocker registered with the window's coordinator. Both are
 * derived from the same options: the mask cuts the holes out of the widget, while the registration
 * passes them on in window coordinates. New options refresh both; a resize recuts the mask, and
 * the geometry watch's callback renews the registration.
 */
#include "design/interaction/EventShield.h"

#include "design/interaction/WindowGeometryWatch.h"
#include "platform/MainThread.h"

#include <QMouseEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QWheelEvent>

namespace vorn::VornFoundation {

EventShield::EventShield(EventShieldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_generatedID(QUuid::createUuid()) {
  assertMainThread();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setFocusPolicy(Qt::NoFocus);
  updateMask();
  m_watch = new WindowGeometryWatch(this, [this](QEvent::Type) { syncRegistration(); });
  syncRegistration();
}

EventShield::~EventShield() { removeRegistration(); }

void EventShield::setOptions(EventShieldOptions options) {
  assertMainThread();
  const QUuid oldID = interactionID();
  m_options = std::move(options);
  // Removal goes by the id stored at registration, so it still finds the old blocker although the
  // options have already been replaced.
  if (interactionID() != oldID) removeRegistration();
  updateMask();
  syncRegistration();
}

void EventShield::removeRegistration() {
  // The guarded pointer is null once the coordinator is destroyed, so a shield that outlives it
  // skips the call.
  if (m_registeredWith) m_registeredWith->removeBlocker(m_registeredID);
  m_registeredWith = nullptr;
  m_registeredWindow = nullptr;
}

void EventShield::syncRegistration() {
  assertMainThread();
  WindowInteractionCoordinator* coordinator =
      ViewEnvironment::value(static_cast<const QWidget*>(this), Environment::windowInteractionCoordinator).data();
  const QWidget* window = this->window();
  // Comes before the visibility check, so even a hidden shield gives up its blocker when its
  // window or coordinator changes.
  if (m_registeredWith && (m_registeredWith != coordinator || m_registeredWindow != window)) removeRegistration();
  // Hidden or empty: an earlier registration stays as it was.
  if (!coordinator || isHidden() || width() <= 0 || height() <= 0) return;
  WindowInteractionCoordinator::Blocker blocker;
  blocker.frame = windowRectOf(this);
  for (const QRectF& hole : std::as_const(m_options.excludedHitRects)) {
    blocker.passthroughFrames.append(mapRectToWindow(this, hole));
  }
  blocker.swallowsScroll = m_options.swallowsScroll;
  blocker.onPrimaryClick = m_options.onPrimaryClick;
  m_registeredID = interactionID();
  coordinator->setBlocker(std::move(blocker), m_registeredID, m_options.level, window);
  m_registeredWith = coordinator;
  m_registeredWindow = window;
}

void EventShield::updateMask() {
  if (m_options.excludedHitRects.isEmpty()) {
    clearMask();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return;
  }
  // Holes are widened to whole pixels: one from x 10.5 to 30.5 opens pixels 10 to 30, while the
  // registered frame is mapped from the unrounded rectangle.
  QRegion region(rect());
  for (const QRectF& hole : std::as_const(m_options.excludedHitRects)) region -= QRegion(hole.toAlignedRect());
  // An empty mask means no mask at all to Qt; a shield whose holes cover it takes nothing.
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty() && !rect().isEmpty());
  if (region.isEmpty()) {
    clearMask();
  } else {
    setMask(region);
  }
}

void EventShield::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && m_options.onPrimaryClick) {
    // The action may replace the options, and with them this very function object.
    const std::function<void()> click = m_options.onPrimaryClick;
    click();
  }
}

void EventShield::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void EventShield::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void EventShield::wheelEvent(QWheelEvent* event) {
  if (m_options.swallowsScroll) {
    event->accept();
  } else {
    event->ignore();
  }
}

// The mask is cut from the current rectangle; without a new cut, a shield with holes would take no
// presses in the area it gains by growing.
void EventShield::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMask();
}

// Without a window or a registered coordinator nothing can claim the point, so the answer is
// false.
bool isInteractionLayerHit(const QPointF& point, const QWidget* window) {
  if (!window) return false;
  WindowInteractionCoordinator* coordinator = WindowInteractionCoordinator::registered(window);
  if (!coordinator) return false;
  return coordinator->disposition(point, window, InteractionEventKind::pointer).kind() !=
         InteractionDisposition::Kind::base;
}

}  // namespace vorn::VornFoundation
