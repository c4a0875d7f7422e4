/*
 * Keeps the chosen state and the spoken description of a tile, and offers the painting helpers
 * that its subclasses share. Changes of state or detail both go through
 * refreshAccessibleDescription, so the description is rebuilt from the current pair whichever
 * changes first.
 */
#include "design/controls/SelectableTile.h"

#include <QPainter>

#include <utility>

namespace vorn::VornFoundation {

SelectableTile::SelectableTile(QString idleDescription, QWidget* parent)
    : QAbstractButton(parent), m_idleDescription(std::move(idleDescription)) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SelectableTile::setSelected(bool selected) {
  m_selected = selected;
  refreshAccessibleDescription();
  update();
}

void SelectableTile::setAccessibleDetail(QString detail) {
  m_detail = std::move(detail);
  refreshAccessibleDescription();
}

void SelectableTile::refreshAccessibleDescription() {
  const QString state = m_selected ? QStringLiteral("Selected") : m_idleDescription;
  // A chosen tile with the detail "1080p" reads "Selected, 1080p"; without a detail the separator
  // is left out too.
  setAccessibleDescription(m_detail.isEmpty() ? state : state + QStringLiteral(", ") + m_detail);
}

// A pen is centred on its path, so the rectangle moves in by half the stroke: a stroke of 2 insets
// each side by 1 and nothing falls outside the bounds. The pen and brush stay set on the painter
// afterwards.
void SelectableTile::paintFace(QPainter& painter, const QColor& outline, double stroke, const QColor& fill) const {
  painter.setPen(QPen(outline, stroke));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), kCornerRadius,
                          kCornerRadius);
}

void SelectableTile::paintFrameGlyph(QPainter& painter, const QPointF& centre, const QSizeF& glyph,
                                     const QColor& color) {
  painter.setPen(QPen(color, kGlyphStroke));
  painter.setBrush(Qt::NoBrush);
  // Half the stroke in from the glyph's edges, so the drawn outline spans exactly the glyph's size.
  painter.drawRoundedRect(
      QRectF(centre.x() - glyph.width() / 2 + kGlyphStroke / 2, centre.y() - glyph.height() / 2 + kGlyphStroke / 2,
             glyph.width() - kGlyphStroke, glyph.height() - kGlyphStroke),
      kGlyphCornerRadius, kGlyphCornerRadius);
}

}  // namespace vorn::VornFoundation
