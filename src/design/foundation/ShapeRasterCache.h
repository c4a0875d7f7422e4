#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace vorn::VornFoundation {

// Keeps the device pixels of single antialiased shapes that controls repeat on every paint (an outline, a guide
// line, a knob) and, from a shape's second paint on, composites them instead of rasterising the shape again. Qt's
// raster engine hands each antialiased shape more than about a hundred device rows tall to its thread pool, and for a
// control's thin outline that hand-off costs many times the drawing itself. One shape per entry: a single shape drawn
// on transparent and composited source-over gives exactly the pixels it gives drawn in place, which two overlapping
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
    const std::vector<double>& values() const { return m_values; }
    // A gradient's colours follow device coordinates, which round differently elsewhere on the device: such a
    // shape is stored only for the place it was drawn at.
    bool boundToPlace() const { return m_boundToPlace; }

   private:
    std::vector<double> m_values;
    bool m_boundToPlace = false;
  };

  // At most `capacity` shapes and `byteBudget` bytes of pixels; a shape larger than a quarter of the budget is
  // always drawn in place.
  explicit ShapeRasterCache(int capacity = 8, qint64 byteBudget = qint64(8) << 20);

  // Paints what `draw` paints, which must be one stroke or one fill lying within `bounds` (the painter's
  // coordinates) and depending on nothing but `key`. `draw` starts with the painter's hints and neither pen nor
  // brush, so that nothing outside `key` shapes it; the painter's state is the same afterwards.
  void paint(QPainter& painter, const QRectF& bounds, const Key& key, const std::function<void(QPainter&)>& draw);
  // The same with `draw` and `bounds` relative to `anchor`: a shape that only moves (a pan) keeps its stored
  // pixels while it lands on the same fraction of a device pixel.
  void paint(QPainter& painter, const QPointF& anchor, const QRectF& bounds, const Key& key,
             const std::function<void(QPainter&)>& draw);

  // One straight line: no segments meet, so even a hairline (which the general form draws in place) is stored.
  void paintLine(QPainter& painter, const QLineF& line, const QPen& pen);

  int size() const { return static_cast<int>(m_entries.size()); }

 private:
  void paintShape(QPainter& painter, const QRectF& bounds, const Key& key, bool hairlinesCompose,
                  const std::function<void(QPainter&)>& draw);

  struct IdentityHash {
    size_t operator()(const std::vector<double>& identity) const;
  };
  struct Entry {
    std::vector<double> identity;  // the key, the device scale and fraction, the hints and the pixel box
    QRect pixels;                  // relative to the whole-pixel part of the device origin
    // The shape's pixels trimmed to those it covers, and where their top-left lies relative to the whole-pixel
    // part of the device origin; none for a shape that is always drawn in place, or that covers no pixel.
    QImage image;
    QPoint origin;
    bool coversNothing = false;
  };

  int m_capacity;
  qint64 m_byteBudget;
  qint64 m_bytes = 0;
  std::list<Entry> m_entries;  // most recently used first
  std::unordered_map<std::vector<double>, std::list<Entry>::iterator, IdentityHash> m_index;
  std::unordered_set<std::vector<double>, IdentityHash> m_seenOnce;
};

}  // namespace vorn::VornFoundation
