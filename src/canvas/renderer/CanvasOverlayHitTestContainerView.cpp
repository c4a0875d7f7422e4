#include "canvas/renderer/CanvasOverlayHitTestContainerView.h"

#include "editor/CanvasGeometry.h"
#include "platform/MainThread.h"

#include <QRegion>
#include <QResizeEvent>

namespace vorn {

CanvasOverlayHitTestContainerView::CanvasOverlayHitTestContainerView(CanvasOverlayState& overlayState, QWidget* content,
                                                                     QWidget* parent)
    : QWidget(parent), m_overlayState(&overlayState), m_content(content), m_hostLayer(std::make_shared<Layer>()) {
  assertMainThread();
  setObjectName(QStringLiteral("canvas.renderer.overlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  m_hostLayer->setAnchorPoint(QPointF(0, 0));
  m_hostLayer->setPosition(QPointF(0, 0));
  if (m_content) {
    m_content->setParent(this);
    m_content->setGeometry(rect());
    m_content->show();
  }
  const auto follow = [this] {
    if (m_overlayState) setHitTestFrames(m_overlayState->hitTestFrames());
  };
  connect(&overlayState, &CanvasOverlayState::entriesChanged, this, follow);
  connect(&overlayState, &CanvasOverlayState::liveRegionsChanged, this, follow);
  connect(&overlayState, &CanvasOverlayState::gestureTranslationChanged, this, follow);
  if (overlayState.overlayHostView() != this) overlayState.setOverlayHostView(this);
  setHitTestFrames(overlayState.hitTestFrames());
}

CanvasOverlayHitTestContainerView::~CanvasOverlayHitTestContainerView() = default;

void CanvasOverlayHitTestContainerView::setHitTestFrames(const QList<QRectF>& frames) {
  assertMainThread();
  m_hitTestFrames = frames;
  updateMask();
}

bool CanvasOverlayHitTestContainerView::hitTest(const QPointF& point) const {
  for (const QRectF& frame : m_hitTestFrames) {
    if (canvasgeometry::containsHalfOpen(frame, point)) return true;
  }
  return false;
}

void CanvasOverlayHitTestContainerView::updateMask() {
  // A widget mask clips drawing as well as hits, so it also holds the frames as the host transform
  // draws them: cards scaled up by a pinch between rebuilds are not cut at their laid-out size.
  const QTransform transform = m_hostLayer->transform();
  QRegion region;
  for (const QRectF& frame : m_hitTestFrames) {
    if (frame.isEmpty()) continue;
    region += frame.toAlignedRect();
    // A pan's translation is in the frames already; a pinch's scale is not.
    if (transform.m11() > 1) region += transform.mapRect(frame).toAlignedRect();
  }
  // An empty mask would mean "no mask" to Qt: without frames the overlay lets every event through.
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  if (region.isEmpty()) {
    clearMask();
  } else {
    setMask(region);
  }
}

void CanvasOverlayHitTestContainerView::overlayHostLayerDidChange() {
  updateMask();
  if (onHostTransformChange) onHostTransformChange();
}

void CanvasOverlayHitTestContainerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_content) m_content->setGeometry(rect());
}

}  // namespace vorn
