#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>

class QPainter;

namespace vorn {

// One of the application's symbols drawn at a point size and in one colour, so every symbol is sized through one
// rule instead of by frames or scaling. The symbols are the application's own SVGs behind SymbolImage, named like
// the system symbols they stand for ("info.circle", "xmark"); their outlines have one weight.
//
// Callers give all three values, for example VornIcon("info.circle", 11, Palette::textSecondary()).
class VornIcon {
 public:
  VornIcon(QString systemName, double size, QColor color)
      : m_systemName(std::move(systemName)), m_size(size), m_color(std::move(color)) {}

  const QString& systemName() const { return m_systemName; }
  double size() const { return m_size; }
  void setSize(double size) { m_size = size; }
  const QColor& color() const { return m_color; }
  void setColor(const QColor& color) { m_color = color; }

  // The square a symbol of point size `size` occupies: a little larger than the size, as a glyph of that font
  // size would be.
  static QSizeF boxSize(double size) { return QSizeF(size * 1.2, size * 1.2); }
  QSizeF sizeHint() const { return boxSize(m_size); }

  // Draws the symbol centred on `centre`. An unknown name draws nothing and returns false.
  bool paint(QPainter& painter, const QPointF& centre) const;

  static bool exists(const QString& systemName);

  // Every symbol name that the controls of the design layer draw.
  static const QStringList& designSymbolNames();

 private:
  QString m_systemName;
  double m_size;
  QColor m_color;
};

}  // namespace vorn
