#pragma once

#include "platform/layers/Layer.h"

#include <QList>

namespace vorn {

// A conic gradient over the layer's bounds: the colours run clockwise on screen around the start
// point (unit coordinates of the bounds), beginning in the direction of the end point.
class GradientLayer : public Layer {
 public:
  const QList<QColor>& colors() const { return m_colors; }
  void setColors(const QList<QColor>& colors);
  // One location in 0…1 per colour; empty spreads the colours evenly.
  const QList<double>& locations() const { return m_locations; }
  void setLocations(const QList<double>& locations);
  QPointF startPoint() const { return m_startPoint; }
  void setStartPoint(const QPointF& point);
  QPointF endPoint() const { return m_endPoint; }
  void setEndPoint(const QPointF& point);

  void drawContent(QPainter& painter, double time) const override;

 private:
  QList<QColor> m_colors;
  QList<double> m_locations;
  QPointF m_startPoint{0.5, 0.5};
  QPointF m_endPoint{1, 0.5};
};

}  // namespace vorn
