#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <utility>

class QAbstractScrollArea;

namespace vorn {

// The results of the project list as a grid of equally high items (the columns of a UniformFlowGrid) or a
// column of rows, whose widgets exist only for the items in or near the region of the enclosing scroll area
// that is shown: a list of thousands of projects builds a few dozen widgets, and scrolling hands the widgets
// of the items that go far to the items that come near. The area is as high as all its items. Main thread only.
class ProjectLazyItemArea : public QWidget {
  Q_OBJECT

 public:
  struct Shape {
    // Columns of at least this width; 0 for one column of rows as wide as the area.
    double minItemWidth = 0;
    double spacing = 0;
    double itemHeight = 0;
  };
  // Makes the widget of an item, or turns `recycled` (an item widget that scrolled away, when there is one)
  // into it and returns it.
  using Factory = std::function<QWidget*(qsizetype index, QWidget* parent, QWidget* recycled)>;

  ProjectLazyItemArea(qsizetype count, Shape shape, Factory factory, QWidget* parent = nullptr);
  ~ProjectLazyItemArea() override;

  qsizetype count() const { return m_count; }
  // Each item's place at a width.
  static QList<QRect> itemRects(qsizetype count, const Shape& shape, int width);
  // The items whose places at a width meet `region`, in item order, with those places.
  static QList<std::pair<qsizetype, QRect>> itemRectsWithin(qsizetype count, const Shape& shape, int width,
                                                            const QRect& region);
  // The item widgets that exist, in item order, and the one of an item if it exists.
  QList<QWidget*> items() const;
  QWidget* item(qsizetype index) const { return m_items.value(index); }
  // Where an item lies at the area's current width.
  QRect itemRect(qsizetype index) const;
  // Builds and drops items for the region of the scroll area now shown.
  void updateItems();
  // Shows another list of items, turning the item widgets it has into the new ones where it can: they stay the
  // elements a screen reader was told of, rather than going as it asks about them.
  void replaceItems(qsizetype count, Shape shape, Factory factory);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void itemsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool event(QEvent* event) override;
  void watchScrollArea();
  void unwatchScrollArea();
  QRect wantedRect() const;

  qsizetype m_count;
  Shape m_shape;
  Factory m_factory;
  QHash<qsizetype, QWidget*> m_items;
  // Item widgets of a former list, turned into items of this one as they are needed.
  QList<QWidget*> m_spare;
  QPointer<QAbstractScrollArea> m_scrollArea;
};

}  // namespace vorn
