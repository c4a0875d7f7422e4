#pragma once

#include "canvas/layers/CanvasOverlayState.h"
#include "platform/layers/Layer.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace vorn {

// The container of the live card overlay above the render view. It covers the whole canvas but takes
// the pointer only inside its hit-test frames (its mask is their union), so a press anywhere else
// reaches the render view below. Its host layer carries the camera change the apply pass gives the
// overlay between rebuilds; the content lays itself out through it. Registers itself as the overlay
// state's host view and follows the state's frames. Main thread only.
class CanvasOverlayHitTestContainerView : public QWidget, public CanvasOverlayHost {
 public:
  // `content` becomes the only child, filling the container.
  CanvasOverlayHitTestContainerView(CanvasOverlayState& overlayState, QWidget* content, QWidget* parent = nullptr);
  ~CanvasOverlayHitTestContainerView() override;

  const QList<QRectF>& hitTestFrames() const { return m_hitTestFrames; }
  void setHitTestFrames(const QList<QRectF>& frames);
  // True when a frame holds the point (min edges in, max edges out); the first match decides.
  bool hitTest(const QPointF& point) const;
  QWidget* content() const { return m_content; }

  Layer& overlayHostLayer() override { return *m_hostLayer; }
  QSizeF overlayHostSize() const override { return QSizeF(size()); }
  void overlayHostLayerDidChange() override;
  // Called after the host layer's transform changed.
  std::function<void()> onHostTransformChange;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateMask();

  QPointer<CanvasOverlayState> m_overlayState;
  QList<QRectF> m_hitTestFrames;
  QWidget* m_content = nullptr;
  std::shared_ptr<Layer> m_hostLayer;
};

}  // namespace vorn
