#pragma once

#include "model/Modifier.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorn {

// Draws a card's decoded picture the way a crop-and-rotate modifier shapes it, purely as a transform of the
// picture while it is composited: nothing is decoded or rendered anew. The image and video card views embed
// it when the card carries such a modifier; the layer applies whatever parameters it is given (kind and
// enabled flag are the card view's business).
class CropRotateCanvasLayer {
 public:
  CropRotateCanvasLayer(QImage image, QString label, Modifier modifier);

  const QImage& image() const { return m_image; }
  // The picture's accessibility label, used verbatim.
  const QString& label() const { return m_label; }
  const Modifier& modifier() const { return m_modifier; }

  // Draws into `frame` only: the crop spans the frame, everything outside it is cut with a hard edge.
  void paint(QPainter& painter, const QRectF& frame) const;

 private:
  QImage m_image;
  QString m_label;
  Modifier m_modifier;
};

}  // namespace vorn
