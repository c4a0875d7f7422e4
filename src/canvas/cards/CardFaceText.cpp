/*
 * Gives card faces shared helpers for building a font, drawing one line of elided text and drawing
 * a centred symbol; sizes are used as passed in, with no scaling applied here.
 */
#include "canvas/cards/CardFaceText.h"

#include "design/foundation/VornIcon.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vorn {

QFont cardFaceFont(double size, VornTypography::Weight weight, bool monospaced) {
  const VornTypography::Role role{
      monospaced ? VornTypography::Family::systemMonospaced : VornTypography::Family::system,
      size,
      weight,
      VornTypography::TextStyle::body,
      false,
      false};
  return role.font(size);
}

void drawMiddleElidedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                          const QColor& color, Qt::Alignment alignment) {
  if (text.isEmpty() || rect.width() <= 0) return;
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  // Measured with the same font the painter was just given, so the shortened text fits the width
  // it is drawn in.
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width());
  painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
  painter.restore();
}

void drawCardSymbol(QPainter& painter, const QString& name, double size, const QColor& color, const QPointF& centre) {
  VornIcon(name, size, color).paint(painter, centre);
}

}  // namespace vorn
