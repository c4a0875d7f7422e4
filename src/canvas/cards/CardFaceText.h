#pragma once

#include "design/tokens/Typography.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorn {

// A font of the design system's system faces at an explicit face size (already multiplied by the render scale).
QFont cardFaceFont(double size, VornTypography::Weight weight, bool monospaced = false);

// Draws `text` on one line in `rect`, cut in the middle with an ellipsis when it does not fit.
void drawMiddleElidedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                          const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The symbol `name` at point `size`, centred on `centre`, in `color`.
void drawCardSymbol(QPainter& painter, const QString& name, double size, const QColor& color, const QPointF& centre);

}  // namespace vorn
