#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <vector>

class QPainter;

namespace vorn::VornFoundation {

// Keeps the device pixels of single antialiased shapes that controls repeat on every paint (an outline, a guide
// line, a knob) and composites them instead of rasterising the shape again. Qt's raster engine hands each
// antialiased shape more than about a hundred device rows tall to its thread pool, and for a control's thin
// outline that hand-off costs many times the drawing itself. One shape per entry: a single shape drawn on
// transparent and composited source-over gives exactly the pixels it gives drawn in place, which two overlapping
// shapes would not. Where that exactness is not assured (another paint engine, a clip, opacity, a composition
// mode, a rotation or shear, a fractional pixel ratio, a thread other than the main one) the shape is painted
// directly. Main thread only; views keep one as a function-local static shared by every instance of the view.
class ShapeRasterCache {
 public:
  // What the drawing depends on besides the painter's scale and pixel alignment: geometry, pen widths, colours.
  class Key {
   public:
    Key(std::initializer_list<double> values);
    Key& operator<<(double value);
    Key& operator<<(const QColor& colour);
    Key& operator<<(const QRectF& rect);
    // A solid colour or a linear gradient; any other brush makes a key that matches nothing.
    Key& operator<<(const QBrush& brush);
    bool operator==(const Key& other) const = default;

   private:
    std::vector<double> m_values;
  };

  explicit ShapeRasterCache(int capacity = 8);

  // Paints what `draw` paints, which must be one stroke or one fill lying within `bounds` (the painter's
  // coordinates) and depending on nothing but `key`. `draw` starts with the painter's hints and neither pen nor
  // brush, so that nothing outside `key` shapes it; the painter's state is the same afterwards.
  void paint(QPainter& painter, const QRectF& bounds, const Key& key, const std::function<void(QPainter&)>& draw);

  int size() const { return static_cast<int>(m_entries.size()); }

 private:
  struct Entry {
    Key key;
    double scale = 1;
    double fractionX = 0;
    double fractionY = 0;
    int hints = 0;
    QRect pixels;  // relative to the whole-pixel part of the device origin
    QImage image;  // none for a shape that is always drawn in place
  };

  int m_capacity;
  std::list<Entry> m_entries;  // most recently used first
};

}  // namespace vorn::VornFoundation
