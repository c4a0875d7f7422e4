#include "modifiers/visual/CropRotateCanvasLayer.h"

#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CropRotatePlacement.h"

#include <QPainter>

#include <utility>

namespace vorn {

CropRotateCanvasLayer::CropRotateCanvasLayer(QImage image, QString label, Modifier modifier)
    : m_image(std::move(image)), m_label(std::move(label)), m_modifier(std::move(modifier)) {}

void CropRotateCanvasLayer::paint(QPainter& painter, const QRectF& frame) const {
  if (m_image.isNull() || !(frame.width() > 0) || !(frame.height() > 0)) return;
  const CropRotatePlacement placement =
      CropRotatePlacement::cropInFrame(CropRotateModifier::read(m_modifier), QSizeF(m_image.size()), frame);
  painter.save();
  painter.setClipRect(frame, Qt::IntersectClip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Smooth sampling without antialiased edges: Qt fills a turned picture with antialiasing as a path, an order of
  // magnitude slower for a canvas of cards, and only the picture's own edges would differ.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setTransform(placement.picture, true);
  painter.drawImage(QPointF(0, 0), m_image);
  painter.restore();
}

}  // namespace vorn
