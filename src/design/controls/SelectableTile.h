#pragma once

#include <QAbstractButton>
#include <QString>

class QColor;
class QPainter;
class QPointF;
class QSizeF;

namespace vorn::VornFoundation {

// One choice of a set shown as tiles (an export preset, a platform's preset), marked while it is the chosen one.
// The pointer picks it: it takes no keyboard focus (the set's own control or shortcuts do), and it grows across and
// keeps its height. A reader hears "Selected" while it is chosen and `idleDescription` otherwise. Subclasses paint
// their faces with the helpers below, so the tiles of a set keep one outline, corner and frame glyph.
class SelectableTile : public QAbstractButton {
 public:
  SelectableTile(QString idleDescription, QWidget* parent);

  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  // Words the tile only paints beside its name (what an export preset produces): a reader hears them after whether
  // it is chosen, as a sighted person reads them on the tile.
  void setAccessibleDetail(QString detail);

  static constexpr double kCornerRadius = 5;
  static constexpr double kGlyphCornerRadius = 2;
  static constexpr double kGlyphStroke = 1;

  // The outline of a frame of `glyph`'s size (the shape a preset makes) centred on `centre`; also drawn beside a
  // set of tiles, as the glyph of the whole set.
  static void paintFrameGlyph(QPainter& painter, const QPointF& centre, const QSizeF& glyph, const QColor& color);

 protected:
  // The tile's rounded face: an outline `stroke` wide drawn inside the bounds, over `fill`.
  void paintFace(QPainter& painter, const QColor& outline, double stroke, const QColor& fill) const;

 private:
  void refreshAccessibleDescription();

  QString m_idleDescription;
  QString m_detail;
  bool m_selected = false;
};

}  // namespace vorn::VornFoundation
