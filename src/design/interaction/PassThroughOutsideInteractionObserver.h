#pragma once

#include "design/interaction/InteractionEnvironment.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace vorn::VornFoundation {

class WindowGeometryWatch;

// Fields of a PassThroughOutsideInteractionObserver, in order.
struct PassThroughObserverOptions {
  QUuid interactionID;  // the observed layer
  InteractionLevel level = InteractionLevel::popup;
  QList<QRectF> excludedHitRects;  // in the observer's own coordinates: presses there do not count as outside
  bool dismissOnPointerDown = true;
  bool dismissOnScroll = true;
  std::function<void()> onOutsideInteraction;
};

// Lets a transient layer (a popup, a floating overlay) learn of the first press or scroll outside it without
// stopping that event: it registers a one-shot outside-interaction observer for the layer with the window's
// coordinator, which the router fires (and removes) when the event lands outside the layer's surfaces and the
// excluded rectangles; the press still reaches whatever lies under the pointer. The widget takes no events itself;
// its rectangle only places the excluded rectangles, and it registers only while shown, non-empty and given an
// action. After it fired, setOptions() (or any move or resize) registers it again. Placed by the overlay host.
class PassThroughOutsideInteractionObserver : public QWidget {
 public:
  explicit PassThroughOutsideInteractionObserver(PassThroughObserverOptions options, QWidget* parent = nullptr);
  ~PassThroughOutsideInteractionObserver() override;

  const PassThroughObserverOptions& options() const { return m_options; }
  void setOptions(PassThroughObserverOptions options);

 private:
  void sync();
  void unregister();

  PassThroughObserverOptions m_options;
  QPointer<WindowInteractionCoordinator> m_coordinator;
  QUuid m_registeredID;
  WindowGeometryWatch* m_watch = nullptr;
};

}  // namespace vorn::VornFoundation
