/*
 * Draws one preview frame fitted into the widget and takes new frames by two paths: showFrame()
 * swaps the image and paints synchronously with repaint(), while refresh() re-registers the view
 * and queues an ordinary update().
 */
#include "design/shared/LivePreviewLayerView.h"

#include "design/shared/CrossfadeImage.h"

#include <QPainter>

namespace vorn::VornFoundation {

void LivePreviewLayerHost::showFrame(const QImage& frame) {
  if (!m_view) return;
  m_view->setImage(frame);
  m_view->repaint();
}

LivePreviewLayerView::LivePreviewLayerView(const QImage& image, std::shared_ptr<LivePreviewLayerHost> host,
                                           QWidget* parent)
    : QWidget(parent), m_image(image), m_host(std::move(host)) {
  if (m_host) m_host->setView(this);
}

void LivePreviewLayerView::refresh(const QImage& image) {
  // When several views share one host, the one refreshed last receives the frames that follow,
  // whatever order they were constructed in.
  if (m_host) m_host->setView(this);
  setImage(image);
  update();
}

void LivePreviewLayerView::setImage(const QImage& image) { m_image = image; }

void LivePreviewLayerView::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipRect(rect());
  painter.drawImage(contentModeRect(m_image.size(), rect(), ImageContentMode::Fit), m_image);
}

}  // namespace vorn::VornFoundation
