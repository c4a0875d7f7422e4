#pragma once

#include "model/CardKind.h"

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace vorn {

// The symbols and accents the floating preview's views give card kinds, and the symbol-with-caption
// placeholder they draw where media is missing.
QString floatingPreviewKindSymbol(CardKind kind);
QColor floatingPreviewKindAccent(CardKind kind);

// A placeholder symbol in the glyph colour centred on `centre`, with an optional status text 8 points
// below it in the secondary text colour.
void paintFloatingPreviewPlaceholder(QPainter& painter, const QPointF& centre, const QString& symbol, double symbolSize,
                                     const QString& text = {});

}  // namespace vorn
