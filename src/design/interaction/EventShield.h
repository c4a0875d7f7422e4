#pragma once

#include "design/interaction/InteractionEnvironment.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

class WindowGeometryWatch;

// Fields of an EventShield, in order.
struct EventShieldOptions {
  std::optional<QUuid> interactionID;  // the layer; absent: an id the shield makes for itself
  InteractionLevel level = InteractionLevel::modal;
  bool swallowsScroll = true;
  QList<QRectF> excludedHitRects;  // open holes, in the shield's own coordinates
  std::function<void()> onPrimaryClick;
};

// Claims a rectangle of a window for one interaction layer: the backdrop of a modal, the outside of a popup. It
// registers the layer's blocker (its rectangle in window coordinates, the holes as pass-through frames) with the
// window's coordinator from the view environment, so the router and the views that read window events themselves
// leave the rectangle alone, and as a widget it takes the mouse events that reach it, so nothing beneath sees them.
// The holes are cut out of its mask and reach the widgets beneath. A left press runs `onPrimaryClick`; other
// presses, drags and releases end here; a wheel event ends here only with `swallowsScroll`, else it goes to the
// parent. Placed by the blocking layer, the overlay host and the popup portal.
class EventShield : public QWidget {
 public:
  explicit EventShield(EventShieldOptions options, QWidget* parent = nullptr);
  ~EventShield() override;

  const EventShieldOptions& options() const { return m_options; }
  // A new id or a new coordinator removes the old blocker first; a new level alone keeps the registration.
  void setOptions(EventShieldOptions options);
  // The caller's id, or the shield's own.
  QUuid interactionID() const { return m_options.interactionID.value_or(m_generatedID); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void syncRegistration();
  void removeRegistration();
  void updateMask();

  EventShieldOptions m_options;
  QUuid m_generatedID;
  QPointer<WindowInteractionCoordinator> m_registeredWith;
  QUuid m_registeredID;
  const QWidget* m_registeredWindow = nullptr;
  WindowGeometryWatch* m_watch = nullptr;
};

// Whether some interaction layer of the window claims the point (window coordinates) for a pointer event: a
// surface or a backdrop. Views that read mouse events themselves ask it before they act on one.
bool isInteractionLayerHit(const QPointF& point, const QWidget* window);

}  // namespace vorn::VornFoundation
