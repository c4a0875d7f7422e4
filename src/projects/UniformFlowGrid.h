#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace vorn {

// Rows of equally wide columns: as many columns of at least minItemWidth with `spacing` between them as fit
// the width (at least one, so a lone item may be narrower), every item as wide as its column, each row as
// high as its tallest item at that width and rows `spacing` apart. Items fill rows from the left in order;
// an item lower than its row sits at the top of its cell. Hidden items take no place.
class UniformFlowGrid : public QLayout {
 public:
  // The height an item wants at a given width.
  using HeightForWidth = std::function<double(qsizetype index, double width)>;

  UniformFlowGrid(double minItemWidth, double spacing, QWidget* parent = nullptr);
  ~UniformFlowGrid() override;

  double minItemWidth() const { return m_minItemWidth; }
  double gridSpacing() const { return m_spacing; }

  // One column when the width is not above 0 (or not a number).
  static qsizetype columnCount(double width, double minItemWidth, double spacing);
  // Never below 0.
  static double itemWidth(double width, double minItemWidth, double spacing);
  // The width is the given one (minItemWidth when none), not the width the columns cover.
  static QSizeF measure(qsizetype count, const HeightForWidth& heightOf, std::optional<double> width,
                        double minItemWidth, double spacing);
  // Each item's rectangle: its column's width and its own height.
  static QList<QRectF> place(qsizetype count, const HeightForWidth& heightOf, const QRectF& bounds, double minItemWidth,
                             double spacing);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QLayoutItem*> shownItems() const;

  double m_minItemWidth;
  double m_spacing;
  QList<QLayoutItem*> m_items;
};

}  // namespace vorn
