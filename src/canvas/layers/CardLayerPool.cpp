/*
 * Hands out parked layers from the back of a vector and strips returned ones before parking them,
 * so a reused layer starts without its former contents, frame, transform or animations.
 */
#include "canvas/layers/CardLayerPool.h"

#include "platform/MainThread.h"

namespace vorn {

CardLayerPool::CardLayerPool() { assertMainThread(); }

CardLayerPool::~CardLayerPool() { assertMainThread(); }

std::shared_ptr<Layer> CardLayerPool::take() {
  assertMainThread();
  if (!m_parked.empty()) {
    std::shared_ptr<Layer> layer = std::move(m_parked.back());
    m_parked.pop_back();
    return layer;
  }
  auto layer = std::make_shared<Layer>();
  layer->setAllowsEdgeAntialiasing(true);
  layer->setMinificationFilter(Layer::Filter::trilinear);
  layer->setMagnificationFilter(Layer::Filter::trilinear);
  return layer;
}

void CardLayerPool::recycle(const std::shared_ptr<Layer>& layer) {
  assertMainThread();
  if (!layer) return;
  layer->removeFromSuperlayer();
  layer->setContents(QImage());
  layer->setFrame(QRectF());
  layer->setTransform(QTransform());
  layer->removeAllAnimations();
  // Parking does not look for duplicates: a layer recycled twice without a take between would
  // later go to two takers.
  if (m_parked.size() < kCapacity) m_parked.push_back(layer);
}

}  // namespace vorn
