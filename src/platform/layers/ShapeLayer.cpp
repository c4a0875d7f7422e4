/*
 * Draws one path with a fill first and a stroke on top, and reports how far that drawing may
 * reach. The setters pass each new value to `assign` along with the field it belongs to. Drawing
 * reads those fields as they stand and ignores the time, while the extent also takes in the base
 * layer's own extent.
 */
#include "platform/layers/ShapeLayer.h"

#include <QPainter>
#include <QPen>

namespace vorn {

void ShapeLayer::setPath(const QPainterPath& path) { assign(m_path, path); }
void ShapeLayer::setFillColor(const QColor& color) { assign(m_fillColor, color); }
void ShapeLayer::setStrokeColor(const QColor& color) { assign(m_strokeColor, color); }
void ShapeLayer::setLineWidth(double width) { assign(m_lineWidth, width); }
void ShapeLayer::setLineDashPattern(const QList<double>& pattern) { assign(m_dashPattern, pattern); }
void ShapeLayer::setLineDashPhase(double phase) { assign(m_dashPhase, phase); }
void ShapeLayer::setFillRule(FillRule rule) { assign(m_fillRule, rule); }
void ShapeLayer::setLineCap(Qt::PenCapStyle cap) { assign(m_lineCap, cap); }
void ShapeLayer::setLineJoin(Qt::PenJoinStyle join) { assign(m_lineJoin, join); }

void ShapeLayer::drawContent(QPainter& painter, double) const {
  if (m_path.isEmpty()) return;
  QPainterPath path = m_path;
  // The fill rule is set on a copy because this method is const and the stored path keeps its own
  // rule.
  path.setFillRule(m_fillRule == FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  if (m_fillColor.isValid() && m_fillColor.alpha() > 0) painter.fillPath(path, m_fillColor);
  // Past this point the width is above zero, which the dash divisions below rely on.
  if (!m_strokeColor.isValid() || m_strokeColor.alpha() == 0 || m_lineWidth <= 0) return;
  QPen pen(m_strokeColor, m_lineWidth, Qt::SolidLine, m_lineCap, m_lineJoin);
  if (!m_dashPattern.isEmpty()) {
    // Qt measures dashes in line widths; ours are in points.
    QList<qreal> dashes;
    // With a width of 2, lengths {6, 2} become {3, 1}.
    for (double length : m_dashPattern) dashes.push_back(length / m_lineWidth);
    // Qt expects dash and gap pairs, so an odd list is repeated once: {3} becomes {3, 3}.
    if (dashes.size() % 2 == 1) dashes.append(dashes);
    pen.setDashPattern(dashes);
    pen.setDashOffset(m_dashPhase / m_lineWidth);
  }
  painter.strokePath(path, pen);
}

QRectF ShapeLayer::contentExtent(double time) const {
  // The margin is the full line width, so a width of 4 adds 4 on every side, while straight runs
  // of the stroke reach only 2 from the path.
  const double margin = m_strokeColor.isValid() ? m_lineWidth : 0;
  return Layer::contentExtent(time).united(m_path.boundingRect().adjusted(-margin, -margin, margin, margin));
}

}  // namespace vorn
