#pragma once

#include "design/tokens/Typography.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace vorn::LibraryChrome {

// A system-family font of the Library screens' typography roles.
QFont font(double size, VornTypography::Weight weight, VornTypography::TextStyle relativeTo);

// A rounded rectangle filled, stroked (0.5 wide, inside the edge) or both; a transparent colour draws nothing.
void roundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                 const QColor& stroke = Qt::transparent, double strokeWidth = 0.5);
// A capsule (radius half the height) drawn the same way.
void capsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke = Qt::transparent,
             double strokeWidth = 0.5);

// Removes spaces of every width and tabs from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text);

}  // namespace vorn::LibraryChrome
