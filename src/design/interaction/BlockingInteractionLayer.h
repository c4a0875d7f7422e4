#pragma once

#include "design/interaction/InteractionEnvironment.h"

#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>

class QPainter;

namespace vorn::VornFoundation {

class EventShield;

// Fields of a BlockingInteractionLayer, in order.
struct BlockingInteractionLayerOptions {
  InteractionLevel level = InteractionLevel::modal;
  bool swallowsScroll = true;             // whether scrolls outside the surface belong to the backdrop
  std::function<void()> onBackdropClick;  // a left press outside the surface
  // Draws the dimming or decoration under the surface, over the layer's whole rectangle.
  std::function<void(QPainter&, const QRectF&)> backdrop;
};

// The building block of modal presentations: a widget that fills its parent and holds, from back to front, an event
// shield claiming the whole layer, the painted backdrop (which takes no events) and the caller's surface widget,
// centred at its size hint and marked as the layer's surface. Presses outside the surface belong to the backdrop:
// a left press runs `onBackdropClick`, other presses and drags end there, and scrolls end there only with
// `swallowsScroll`. The layer keeps one id for its life; a layer shown anew is a new layer above the others of its
// level.
class BlockingInteractionLayer : public QWidget {
 public:
  // Takes `surface` as its child.
  BlockingInteractionLayer(BlockingInteractionLayerOptions options, QWidget* surface, QWidget* parent);

  const QUuid& interactionID() const { return m_interactionID; }
  EventShield* shield() const { return m_shield; }
  QWidget* surface() const { return m_surface; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fillParent();
  void placeChildren();

  BlockingInteractionLayerOptions m_options;
  QUuid m_interactionID;
  EventShield* m_shield;
  QWidget* m_backdrop;
  QWidget* m_surface;
};

}  // namespace vorn::VornFoundation
