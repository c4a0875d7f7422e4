#include "design/controls/FadedPaint.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace vorn::VornFoundation {

void paintFaded(QPainter& painter, const QWidget& widget, double opacity, const std::function<void(QPainter&)>& draw) {
  if (opacity >= 0.999) {
    draw(painter);
    return;
  }
  // The device actually painted on: a render() into a denser image redirects the widget's painter there.
  const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  const qreal ratio = target ? target->devicePixelRatioF() : widget.devicePixelRatioF();
  QImage layer(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter layerPainter(&layer);
    draw(layerPainter);
  }
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(QPointF(0, 0), layer);
  painter.restore();
}

}  // namespace vorn::VornFoundation
