/*
 * Paints each alignment guide of the canvas state as a thin dashed line over the board. Guides
 * arrive in world coordinates and paintEvent passes each through screenLine with the current
 * camera, so a change of the guides, the zoom or the offset schedules a repaint.
 */
#include "canvas/board/CanvasAlignmentOverlay.h"

#include "editor/CanvasState.h"

#include <QPainter>
#include <QPen>

namespace vorn {

CanvasAlignmentOverlay::CanvasAlignmentOverlay(CanvasState& state, QWidget* parent) : QWidget(parent), m_state(&state) {
  setObjectName(QStringLiteral("canvas.alignmentOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  const auto repaint = [this] { update(); };
  connect(&state, &CanvasState::alignmentGuidesChanged, this, repaint);
  connect(&state, &CanvasState::viewportZoomChanged, this, repaint);
  connect(&state, &CanvasState::viewportOffsetChanged, this, repaint);
}

QLineF CanvasAlignmentOverlay::screenLine(const CanvasAlignmentGuide& guide, const QPointF& offset, double zoom) {
  // World 100 at zoom 2 with an offset of 10 lands at 210: scale first, then shift.
  const double along = guide.worldCoordinate * zoom;
  if (guide.axis == CanvasAlignmentGuide::Axis::vertical) {
    return QLineF(offset.x() + along, offset.y() + guide.perpMin * zoom, offset.x() + along,
                  offset.y() + guide.perpMax * zoom);
  }
  return QLineF(offset.x() + guide.perpMin * zoom, offset.y() + along, offset.x() + guide.perpMax * zoom,
                offset.y() + along);
}

void CanvasAlignmentOverlay::paintEvent(QPaintEvent*) {
  // m_state turns null once the canvas state is destroyed, and nothing is drawn then.
  if (!m_state || m_state->alignmentGuides().isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Flat caps keep the dashes at their set length; square or round caps would eat into the gaps.
  QPen pen(QColor::fromRgbF(0.353f, 0.541f, 0.71f), 0.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  // Qt measures dashes in pen widths; the pattern is 4 on and 3 off in points.
  pen.setDashPattern({4 / 0.5, 3 / 0.5});
  pen.setMiterLimit(10);
  painter.setPen(pen);
  const QPointF offset = m_state->viewportOffset();
  const double zoom = m_state->viewportZoom();
  for (const CanvasAlignmentGuide& guide : m_state->alignmentGuides())
    painter.drawLine(screenLine(guide, offset, zoom));
}

}  // namespace vorn
