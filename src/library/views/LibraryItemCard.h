#pragma once

#include "library/views/LibraryItemViewSupport.h"
#include "library/views/LibraryRowAccessibility.h"
#include "library/views/LibraryViewParts.h"
#include "model/LibraryItem.h"

#include <QPointer>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vorn {

class LibraryGlyphButton;
class LibraryService;

// The grid's tile of one Library item: a 130 pt thumbnail of the kind's content over a 36 pt title bar with
// the name, the kind badge and the favourite heart. Under the pointer it lifts and shows its actions button,
// which opens a small menu over the card; an invisible shield around the card closes the menu when clicked.
// A click reports its modifier kind; a drag offers the item's file.
class LibraryItemCard : public LibraryAccessibleItem {
  Q_OBJECT

 public:
  static constexpr int kHeight = 166;
  static constexpr int kThumbnailHeight = 130;
  // Room around the tile for its shadow and lift; half the grid's spacing, so neighbours never overlap.
  static constexpr int kMargin = 6;

  struct Options {
    LibraryItem item;
    bool isSelected = false;
    std::function<void(const LibraryItem&)> onRequestDelete;
    std::function<void(LibraryItemCardTapEvent)> onTap;
    // The shared service when unset.
    LibraryService* service = nullptr;
  };

  explicit LibraryItemCard(Options options, QWidget* parent = nullptr);
  ~LibraryItemCard() override;
  // Shows another item as a new card would: not hovered, menu closed. The service stays the card's own.
  void reuse(Options options);

  const LibraryItem& item() const { return m_options.item; }
  void setItem(const LibraryItem& item);
  bool isSelected() const { return m_options.isSelected; }
  void setSelected(bool selected);
  bool isHovered() const { return m_isHovered; }
  void setHovered(bool hovered);
  bool showsActions() const { return m_overlay != nullptr; }
  void setShowsActions(bool shown);

  void handleTap();
  void openItem();
  void toggleFavorite();
  void toggleVideoPreview();
  void saveCopyToDisk();
  // Where "Save copy to disk…" asks for its target; the save panel unless replaced.
  void setSaveTargetChooser(LibraryItemFile::SaveTargetChooser chooser) { m_chooser = std::move(chooser); }

  // The menu's entries as shown: title, and whether it is a divider.
  struct MenuEntry {
    QString symbol;
    QString title;
    bool isDestructive = false;
    bool isDivider = false;
    std::function<void()> action;
  };
  std::vector<MenuEntry> menuEntries();
  void runMenuAction(const std::function<void()>& action);

  // The tile inside the widget, and its parts.
  QRectF tileRect() const;
  QRectF thumbnailRect() const;
  // What the border draws now: colour and width.
  QColor borderColor() const;
  double borderWidth() const;
  double liftScale() const;
  double shadowOpacity() const;
  // The text preview of a text item as laid out: at most four lines.
  QStringList textPreviewLines() const;

  LibraryGlyphButton* actionsButton() const { return m_actions; }
  LibraryGlyphButton* favoriteButton() const { return m_favorite; }
  LibraryGlyphButton* videoPreviewButton() const { return m_videoPreview; }
  QWidget* shield() const;
  QWidget* menu() const;

 protected:
  void refreshRowAccessibility() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool isFavorite() const;
  bool isPreset() const { return m_options.item.origin == LibraryItem::Origin::vornPreset; }
  bool isVideoPlaying() const;
  QString identifierPrefix() const;
  void refreshControls();
  void placeChildren();
  void makeKindControls();
  void paintKindContent(QPainter& painter, const QRectF& area);
  void paintTitleBar(QPainter& painter, const QRectF& bar);
  void animateTo(QVariantAnimation* animation, double target);

  Options m_options;
  LibraryService* m_service;
  bool m_isHovered = false;
  double m_hoverAmount = 0;
  double m_selectAmount = 0;
  QVariantAnimation* m_hoverAnimation;
  QVariantAnimation* m_selectAnimation;
  LibraryGlyphButton* m_actions;
  LibraryGlyphButton* m_favorite;
  LibraryGlyphButton* m_videoPreview = nullptr;
  QPointer<QWidget> m_overlay;
  std::optional<QPoint> m_pressAt;
  LibraryItemFile::SaveTargetChooser m_chooser = LibraryItemFile::chooseSaveTarget;
  LibraryThumbnails::FittedPicture m_picture{this};
};

}  // namespace vorn
