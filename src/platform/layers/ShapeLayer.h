#pragma once

#include "platform/layers/Layer.h"

#include <QList>

namespace vorn {

// A layer that fills and strokes one path given in its bounds space; the path may reach outside the
// bounds. The stand-in for the system's shape layer, with its defaults: black fill, no stroke, width 1.
class ShapeLayer : public Layer {
 public:
  enum class FillRule { nonZero, evenOdd };

  const QPainterPath& path() const { return m_path; }
  void setPath(const QPainterPath& path);
  // Invalid colour: no fill.
  QColor fillColor() const { return m_fillColor; }
  void setFillColor(const QColor& color);
  // Invalid colour: no stroke.
  QColor strokeColor() const { return m_strokeColor; }
  void setStrokeColor(const QColor& color);
  double lineWidth() const { return m_lineWidth; }
  void setLineWidth(double width);
  // Dash and gap lengths in points; empty for a solid line.
  const QList<double>& lineDashPattern() const { return m_dashPattern; }
  void setLineDashPattern(const QList<double>& pattern);
  double lineDashPhase() const { return m_dashPhase; }
  void setLineDashPhase(double phase);
  FillRule fillRule() const { return m_fillRule; }
  void setFillRule(FillRule rule);
  Qt::PenCapStyle lineCap() const { return m_lineCap; }
  void setLineCap(Qt::PenCapStyle cap);
  Qt::PenJoinStyle lineJoin() const { return m_lineJoin; }
  void setLineJoin(Qt::PenJoinStyle join);

  void drawContent(QPainter& painter, double time) const override;
  QRectF contentExtent(double time) const override;

 private:
  QPainterPath m_path;
  QColor m_fillColor = Qt::black;
  QColor m_strokeColor;
  double m_lineWidth = 1;
  QList<double> m_dashPattern;
  double m_dashPhase = 0;
  FillRule m_fillRule = FillRule::nonZero;
  Qt::PenCapStyle m_lineCap = Qt::FlatCap;
  Qt::PenJoinStyle m_lineJoin = Qt::MiterJoin;
};

}  // namespace vorn
