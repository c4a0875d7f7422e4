/*
 * Turns unit start and end points into the centre and angle of a Qt conical gradient and fills the
 * presented bounds with it, rounded when there is a corner radius. The setters go through the base
 * class's assign, so an equal value is dropped and a real change is reported to the host.
 */
#include "platform/layers/GradientLayer.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

void GradientLayer::setColors(const QList<QColor>& colors) { assign(m_colors, colors); }
void GradientLayer::setLocations(const QList<double>& locations) { assign(m_locations, locations); }
void GradientLayer::setStartPoint(const QPointF& point) { assign(m_startPoint, point); }
void GradientLayer::setEndPoint(const QPointF& point) { assign(m_endPoint, point); }

void GradientLayer::drawContent(QPainter& painter, double time) const {
  if (m_colors.isEmpty()) return;
  const QRectF bounds = presentedBounds(time);
  const QPointF centre(bounds.x() + bounds.width() * m_startPoint.x(), bounds.y() + bounds.height() * m_startPoint.y());
  const QPointF toward(bounds.x() + bounds.width() * m_endPoint.x(), bounds.y() + bounds.height() * m_endPoint.y());
  // Qt's conical gradient runs counter-clockwise on screen from an angle measured with y up; the
  // stops are mirrored so the colours run clockwise from the end point's direction.
  const double degrees = std::atan2(-(toward.y() - centre.y()), toward.x() - centre.x()) * 180.0 / std::numbers::pi;
  QConicalGradient gradient(centre, degrees);
  const int count = static_cast<int>(m_colors.size());
  for (int i = 0; i < count; ++i) {
    // A colour with no location of its own falls back to even spacing: three colours get 0, 0.5
    // and 1, mirrored below to stops 1, 0.5 and 0. A lone colour takes 0, avoiding a division by
    // zero.
    double location = i < m_locations.size() ? m_locations[i] : (count == 1 ? 0.0 : double(i) / (count - 1));
    location = std::clamp(location, 0.0, 1.0);
    gradient.setColorAt(1.0 - location, m_colors[i]);
  }
  QPainterPath area;
  const double radius = cornerRadius();
  if (radius > 0) {
    area.addRoundedRect(bounds, radius, radius);
  } else {
    area.addRect(bounds);
  }
  painter.fillPath(area, gradient);
}

}  // namespace vorn
