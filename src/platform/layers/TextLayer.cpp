/*
 * Draws a single string from the top of the layer's bounds as they are presented at the given
 * time. The setters hand their values to `assign`, and drawing turns the alignment and wrapping
 * fields into Qt text flags. An empty string or an invalid colour draws nothing.
 */
#include "platform/layers/TextLayer.h"

#include <QPainter>

namespace vorn {

void TextLayer::setString(const QString& string) { assign(m_string, string); }
void TextLayer::setFont(const QFont& font) { assign(m_font, font); }
void TextLayer::setForegroundColor(const QColor& color) { assign(m_foregroundColor, color); }
void TextLayer::setAlignment(Alignment alignment) { assign(m_alignment, alignment); }
void TextLayer::setWrapped(bool wrapped) { assign(m_wrapped, wrapped); }

void TextLayer::drawContent(QPainter& painter, double time) const {
  if (m_string.isEmpty() || !m_foregroundColor.isValid()) return;
  int flags = Qt::AlignTop;
  switch (m_alignment) {
    // Natural alignment is drawn the same as left.
    case Alignment::natural:
    case Alignment::left:
      flags |= Qt::AlignLeft;
      break;
    case Alignment::center:
      flags |= Qt::AlignHCenter;
      break;
    case Alignment::right:
      flags |= Qt::AlignRight;
      break;
  }
  flags |= m_wrapped ? Qt::TextWordWrap : Qt::TextSingleLine;
  // Font, pen and clip are all changed below, so the painter's state is saved to keep them from
  // leaking into later drawing.
  painter.save();
  painter.setFont(m_font);
  painter.setPen(m_foregroundColor);
  const QRectF bounds = presentedBounds(time);
  // Intersecting keeps a clip the painter already has; replacing it would let text show outside
  // that area.
  painter.setClipRect(bounds, Qt::IntersectClip);
  painter.drawText(bounds, flags, m_string);
  painter.restore();
}

}  // namespace vorn
