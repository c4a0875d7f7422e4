#include "platform/layers/LayerHostWidget.h"

#include "platform/DisplayLink.h"
#include "platform/MainThread.h"
#include "platform/layers/LayerPainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace vorn {

LayerHostWidget::LayerHostWidget(QWidget* parent) : QWidget(parent), m_root(std::make_shared<Layer>()) {
  m_root->setAnchorPoint(QPointF(0, 0));
  m_root->setHost(this);
}

LayerHostWidget::~LayerHostWidget() {
  LayerTransaction::forget(this);
  m_displayLink.reset();
  m_root->setHost(nullptr);
}

void LayerHostWidget::setClock(std::function<double()> clock) { m_clock = std::move(clock); }

double LayerHostWidget::currentTime() const { return m_clock ? m_clock() : DisplayLink::hostClockSeconds(); }

void LayerHostWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_root->setFrame(QRectF(QPointF(0, 0), QSizeF(event->size())));
}

void LayerHostWidget::layerDidChange(Layer& layer) {
  // What the layer covered before goes now; what it covers now is worked out once, at the flush.
  m_pending |= layer.lastDrawnRect();
  if (&layer == m_root.get() && layer.lastDrawnRect().isEmpty()) m_everythingDirty = true;
  m_changed.push_back(layer.weak_from_this());
  scheduleFlush();
}

void LayerHostWidget::layerWillDetach(Layer& layer) {
  m_pending |= layer.lastDrawnRect();
  scheduleFlush();
}

void LayerHostWidget::scheduleFlush() {
  if (LayerTransaction::isOpen()) {
    // Registered once per transaction; the flush runs when the outermost one ends.
    LayerTransaction::whenCommitted(this, [this] { flushLayerChanges(); });
    return;
  }
  if (m_flushQueued) return;
  m_flushQueued = true;
  // Like the system's implicit transaction: changes made in one turn of the event loop are gathered
  // and repainted together.
  QTimer::singleShot(0, this, [this] {
    m_flushQueued = false;
    flushLayerChanges();
  });
}

void LayerHostWidget::flushLayerChanges() {
  const double time = currentTime();
  for (const std::weak_ptr<Layer>& weak : m_changed) {
    const std::shared_ptr<Layer> layer = weak.lock();
    if (layer && layer->host() == this) m_pending |= LayerPainter::rectInHost(*layer, time);
  }
  m_changed.clear();
  if (m_everythingDirty) {
    update();
  } else if (!m_pending.isEmpty()) {
    // Antialiased edges reach into the next pixel.
    update(m_pending.toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  m_everythingDirty = false;
  m_pending = {};
}

void LayerHostWidget::paintEvent(QPaintEvent* event) {
  assertMainThread();
  QPainter painter(this);
  const QRectF dirty = event->region().boundingRect();
  LayerPainter::Outcome outcome = LayerPainter::paint(painter, *m_root, currentTime(), dirty);
  std::vector<std::weak_ptr<Layer>> wereAnimated = std::move(m_animated);
  updateDisplayLink(std::move(outcome.animatedLayers));
  // A layer whose animation ended since the last refresh is drawn now where it ends, but only inside the area
  // that refresh marked, which was worked out for an earlier moment: where it ends is drawn once more, whole.
  for (const std::weak_ptr<Layer>& weak : wereAnimated) {
    const std::shared_ptr<Layer> layer = weak.lock();
    if (!layer || layer->host() != this) continue;
    const bool stillAnimated = std::any_of(m_animated.begin(), m_animated.end(),
                                           [&](const std::weak_ptr<Layer>& other) { return other.lock() == layer; });
    if (!stillAnimated) layerDidChange(*layer);
  }
}

void LayerHostWidget::updateDisplayLink(std::vector<std::weak_ptr<Layer>> animated) {
  m_animated = std::move(animated);
  if (m_animated.empty()) {
    m_displayLink.reset();
    return;
  }
  if (!m_displayLink) {
    m_displayLink = std::make_unique<DisplayLink>(
        m_displayLinkDelivery, [this](double hostTime, double) { refreshAnimatedLayers(hostTime); }, screen());
  }
}

void LayerHostWidget::refreshAnimatedLayers(double hostTime) {
  if (m_maximumAnimationFrameRate > 0 && m_lastAnimationRefresh) {
    // A millisecond of slack keeps a refresh that arrives a little early from skipping a whole frame.
    const double interval = 1.0 / m_maximumAnimationFrameRate - 0.001;
    if (hostTime - *m_lastAnimationRefresh < interval) return;
  }
  m_lastAnimationRefresh = hostTime;
  for (const std::weak_ptr<Layer>& weak : m_animated) {
    if (const std::shared_ptr<Layer> layer = weak.lock()) layerDidChange(*layer);
  }
  if (m_animated.empty()) m_displayLink.reset();
}

}  // namespace vorn
