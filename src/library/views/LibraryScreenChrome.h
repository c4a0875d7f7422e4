#pragma once

#include "design/tokens/Typography.h"
#include "model/LibraryItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>

#include <functional>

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

// The items `admits` keeps whose lower-cased name holds `search` (trimmed of spaces and tabs, lower-cased; an
// empty query keeps all), newest first; items added at the same moment keep their order in `items`.
QList<LibraryItem> newestFirstMatching(const QList<LibraryItem>& items,
                                       const std::function<bool(const LibraryItem&)>& admits, const QString& search);

}  // namespace vorn::LibraryChrome
