#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vorn::VornFoundation {

// The wrapping row layout of the control library: children at their size hints, left to right, a new row whenever
// the next child would pass the available width, like words in a paragraph. Rows are left-aligned and children
// top-aligned in their row; a row is as high as its tallest child and the next starts runSpacing below it. The first
// child of a row never wraps, however wide it is (it overflows to the right), and a child that exactly fills the
// rest of a row stays on it. Hidden children take no place.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(double spacing, double runSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  double horizontalSpacing() const { return m_spacing; }
  double runSpacing() const { return m_runSpacing; }

  // The size the children need at `width` (no width: one row). The width reported is the width given when it is
  // finite, else the widest row.
  static QSizeF measure(const QList<QSizeF>& children, std::optional<double> width, double spacing, double runSpacing);
  // The top-left corner of each child in `bounds`.
  static QList<QPointF> place(const QList<QSizeF>& children, const QRectF& bounds, double spacing, double runSpacing);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QSizeF> childSizes() const;
  QList<QLayoutItem*> shownItems() const;

  double m_spacing;
  double m_runSpacing;
  QList<QLayoutItem*> m_items;
};

}  // namespace vorn::VornFoundation
