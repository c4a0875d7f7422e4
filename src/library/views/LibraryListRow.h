#pragma once

#include "library/views/LibraryItemViewSupport.h"
#include "library/views/LibraryRowAccessibility.h"
#include "library/views/LibraryViewParts.h"
#include "model/LibraryItem.h"

#include <functional>
#include <optional>

namespace vorn {

class LibraryGlyphButton;
class LibraryService;

// One row of the Library list: a leading picture or play button and the name, then kind, duration, size and
// date added in the list's shared columns, then favourite and delete. Delete shows, and works, only under the
// pointer and never for presets. A click reports its modifier kind; a drag offers the item's file.
class LibraryListRow : public LibraryAccessibleItem {
  Q_OBJECT

 public:
  struct Options {
    LibraryItem item;
    bool isSelected = false;
    std::function<void(const LibraryItem&)> onRequestDelete;
    std::function<void(LibraryItemCardTapEvent)> onTap;
    // The shared service when unset.
    LibraryService* service = nullptr;
  };

  const LibraryItem& item() const { return m_options.item; }
  bool isSelected() const { return m_options.isSelected; }
  bool isHovered() const { return m_isHovered; }
  void setItem(const LibraryItem& item);
  void setSelected(bool selected);
  void setHovered(bool hovered);
  // The row's position in the list, for its stripe; none outside a list.
  void setListPosition(std::optional<int> position);

  void handleTap();
  void openItem();
  void toggleFavorite();
  // Height for this row's current state (an audio row grows while it plays).
  virtual int rowHeight() const { return 44; }

  QString sizeText() const;
  QString durationText() const;
  QString dateText() const;

 Q_SIGNALS:
  void rowHeightChanged();

 protected:
  LibraryListRow(Options options, QWidget* parent);
  LibraryService& service() const { return *m_service; }
  bool isFavorite() const;
  bool isPreset() const { return m_options.item.origin == LibraryItem::Origin::vornPreset; }
  QString identifierPrefix() const;
  void refreshControls();
  virtual void refreshLeading() = 0;
  virtual void paintLeading(QPainter& painter, const QRect& box) = 0;
  virtual int leadingWidth() const = 0;
  virtual QString kindText() const;
  virtual QStringList valueParts() const;
  virtual std::vector<LibraryRowAccessibility::Action> extraActions() { return {}; }
  void refreshRowAccessibility() override;
  void requestDelete();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  virtual void placeChildren();
  void paintHairline(QPainter& painter);

  Options m_options;
  LibraryService* m_service;
  bool m_isHovered = false;
  std::optional<int> m_listPosition;
  LibraryGlyphButton* m_favorite;
  LibraryGlyphButton* m_delete;
  LibraryThumbnails::FittedPicture m_picture{this};

 private:
  std::optional<QPoint> m_pressAt;
};

// The row of an audio or music item: a circular play/pause button starts the listening preview, and a
// progress bar runs under the row while it plays.
class LibraryAudioRow : public LibraryListRow {
  Q_OBJECT

 public:
  explicit LibraryAudioRow(Options options, QWidget* parent = nullptr);
  bool isPlaying() const;
  void togglePreview();
  int rowHeight() const override { return isPlaying() ? 53 : 44; }
  LibraryGlyphButton* previewButton() const { return m_preview; }
  // The bar under the row, in row coordinates; empty while not playing.
  QRectF progressTrack() const;
  QRectF progressFill() const;

 protected:
  void refreshLeading() override;
  void paintLeading(QPainter& painter, const QRect& box) override;
  int leadingWidth() const override { return 28; }
  QString kindText() const override;
  QStringList valueParts() const override;
  std::vector<LibraryRowAccessibility::Action> extraActions() override;
  void placeChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  LibraryGlyphButton* m_preview;
  // What the button last showed, so a change of it eases.
  std::optional<bool> m_shownPlaying;
};

// The row of an image, video or text item: a 32 pt thumbnail (a video plays inline in it) and the name.
class LibraryStandardRow : public LibraryListRow {
  Q_OBJECT

 public:
  explicit LibraryStandardRow(Options options, QWidget* parent = nullptr);
  bool isVideoPlaying() const;
  void toggleVideoPreview();
  LibraryGlyphButton* videoPreviewButton() const { return m_videoPreview; }

 protected:
  void refreshLeading() override;
  void paintLeading(QPainter& painter, const QRect& box) override;
  int leadingWidth() const override { return 32; }
  void placeChildren() override;

 private:
  LibraryGlyphButton* m_videoPreview = nullptr;
};

}  // namespace vorn
