#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorn {

// Draws the named symbol images that views use for small glyphs ("speaker.slash.fill", ...), from
// the application's own icon set, tinted in one colour.
class SymbolImage {
 public:
  // Whether the icon set has a picture for this name.
  static bool exists(const QString& name);
  // Draws the symbol fitted into `rect`, filled with `color` (its alpha included). Unknown names
  // draw nothing and return false.
  static bool draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
};

}  // namespace vorn
