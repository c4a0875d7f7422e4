#pragma once

#include "platform/DisplayLink.h"
#include "platform/layers/Layer.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// A raster widget that shows one layer tree. It repaints only the rectangles that changed layers
// covered before and cover now, and runs a display link only while some layer has an animation left
// to play; an idle tree costs nothing per frame.
class LayerHostWidget : public QWidget, public LayerHost {
 public:
  explicit LayerHostWidget(QWidget* parent = nullptr);
  ~LayerHostWidget() override;

  // The tree's root; its frame follows the widget unless a subclass lays it out itself.
  const std::shared_ptr<Layer>& rootLayer() const { return m_root; }

  // The animation clock (seconds); tests pin it.
  void setClock(std::function<double()> clock);
  double currentTime() const override;

  // How the display link delivers its refreshes, for the links made from now on: on the main thread by default;
  // tests that step the refreshes themselves make it manual, so no real refresh comes between theirs.
  void setDisplayLinkDelivery(DisplayLink::Delivery delivery) { m_displayLinkDelivery = delivery; }
  bool isDisplayLinkRunning() const { return m_displayLink != nullptr; }
  // Animated layers repaint at most this many times a second; 0 (the default) repaints at every display
  // refresh. Spares a fast display's extra frames where animations do not need them.
  void setMaximumAnimationFrameRate(double framesPerSecond) { m_maximumAnimationFrameRate = framesPerSecond; }
  double maximumAnimationFrameRate() const { return m_maximumAnimationFrameRate; }
  // One display refresh at `hostTime`: marks the animated layers for repainting, unless the frame-rate cap
  // says the last one was too recent. The display link calls it; tests call it with times of their own.
  void refreshAnimatedLayers(double hostTime);
  // The area waiting to be repainted, in widget coordinates, for tests of the dirty tracking.
  QRectF pendingDirtyRect() const { return m_pending; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  void layerDidChange(Layer& layer) override;
  void layerWillDetach(Layer& layer) override;

  // Works out the changed area now and asks Qt to repaint it.
  void flushLayerChanges();

 private:
  void scheduleFlush();
  void updateDisplayLink(std::vector<std::weak_ptr<Layer>> animated);

  std::shared_ptr<Layer> m_root;
  std::function<double()> m_clock;
  QRectF m_pending;
  std::vector<std::weak_ptr<Layer>> m_changed;
  bool m_flushQueued = false;
  bool m_everythingDirty = false;
  std::vector<std::weak_ptr<Layer>> m_animated;
  DisplayLink::Delivery m_displayLinkDelivery = DisplayLink::Delivery::mainThread;
  std::unique_ptr<DisplayLink> m_displayLink;
  double m_maximumAnimationFrameRate = 0;
  std::optional<double> m_lastAnimationRefresh;
};

}  // namespace vorn
