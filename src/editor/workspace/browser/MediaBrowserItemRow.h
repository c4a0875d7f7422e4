#pragma once

#include "library/views/LibraryRowAccessibility.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

// What a media browser row shows, computed by the row kinds from their item.
struct MediaBrowserRowLook {
  QString title;
  Qt::TextElideMode titleElide = Qt::ElideRight;
  QString kindText;  // upper case
  QString originText;
  QString factsText;
  QString symbol;
  QColor symbolColor;
  QColor wellColor;
  bool playBadge = false;
  // The drag handle shows under the pointer only for items that can go to the timeline.
  bool showsDragHandle = false;
  QString tooltip;
  QString identifier;
  QString accessibleLabel;
  QString accessibleHint;
};

// The common frame of the media browser's rows: 58 high, thumbnail, title over a detail line, a trailing
// handle, the selected and hovered fills, the selection outline and an optional separator under the row.
// Clicks, double clicks and the start of a timeline drag are reported to the row kind. To assistive technology the
// row is one button element with its label, "Selected" or "Not selected" and the row kind's named actions.
//
// The keyboard reaches every row by Tab (a click takes no focus): Space or Return is the click, and on a row that
// can go to the timeline "E" (and the "Add to Timeline" action) places it there as the drag would, at the playhead.
class MediaBrowserItemRow : public LibraryAccessibleItem {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  static constexpr int kHeight = 58;
  // A picture for the thumbnail; none keeps the placeholder symbol.
  using ThumbnailLoader = std::function<QFuture<std::optional<QImage>>()>;
  // Drag data for the timeline; set only on rows that can be dragged.
  using DragDataMaker = std::function<std::unique_ptr<QMimeData>()>;

  bool isSelected() const { return m_isSelected; }
  void setSelected(bool selected);
  bool isHovered() const { return m_isHovered; }
  void setHovered(bool hovered);
  void setShowsSeparator(bool shows);
  bool showsSeparator() const { return m_showsSeparator; }
  void setSeparatorIndent(double indent);

  const MediaBrowserRowLook& look() const { return m_look; }
  QString accessibilityValue() const;
  bool showsDragHandleNow() const { return m_isHovered && m_look.showsDragHandle; }
  const std::optional<QImage>& thumbnail() const { return m_thumbnail; }

  // Starts loading the thumbnail when `key` differs from the key of the last load; the picture shown stays
  // until the new one arrives, and a load overtaken by a newer one is dropped. The thumbnail is loaded again, in the
  // same way, once the file at `file` (the one it is of) changes on disk (MediaFileWatch).
  void loadThumbnail(const QString& key, ThumbnailLoader loader, const QString& file = {});

  bool canDrag() const { return static_cast<bool>(m_dragDataMaker); }
  void setDragDataMaker(DragDataMaker maker) { m_dragDataMaker = std::move(maker); }
  // The drag data a drag of this row carries, made as the drag starts; none when the row cannot be dragged.
  std::unique_ptr<QMimeData> prepareDragData();
  // The drag's keyboard equivalent: places the row's item on the timeline; set only on rows that can be dragged.
  void setTimelinePlacer(std::function<void()> place);
  bool canPlaceOnTimeline() const { return static_cast<bool>(m_timelinePlacer); }
  void placeOnTimeline();
  // The key that places a focused row on the timeline, and the action's name.
  static constexpr Qt::Key kPlaceOnTimelineKey = Qt::Key_E;
  static QString placeOnTimelineActionName();

  QSize sizeHint() const override;

 protected:
  explicit MediaBrowserItemRow(QWidget* parent);
  void setLook(MediaBrowserRowLook look);
  // Room kept at the trailing edge for a child control instead of the handle.
  void setTrailingControlWidth(double width);
  virtual void handleClick() = 0;
  virtual void handleDoubleClick() = 0;
  virtual std::vector<LibraryRowAccessibility::Action> accessibilityActions() { return {}; }
  void refreshRowAccessibility() override;

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPixmap dragPreview() const;

  MediaBrowserRowLook m_look;
  bool m_isSelected = false;
  bool m_isHovered = false;
  bool m_showsSeparator = false;
  double m_separatorIndent = 68;
  double m_trailingControlWidth = 0;
  std::optional<QImage> m_thumbnail;
  QString m_thumbnailKey;
  bool m_hasThumbnailKey = false;
  ThumbnailLoader m_thumbnailLoader;
  QString m_thumbnailFile;
  void startThumbnailLoad();
  quint64 m_thumbnailGeneration = 0;
  DragDataMaker m_dragDataMaker;
  std::function<void()> m_timelinePlacer;
  std::optional<QPoint> m_pressPoint;
  bool m_pressIsSecondOfDouble = false;
  // 0 to 1: how far the hovered and selected looks have faded in.
  VornFoundation::EasedValue* m_hoverLook;
  VornFoundation::EasedValue* m_selectedLook;
};

}  // namespace vorn
