#pragma once

#include "design/foundation/ControlConventions.h"
#include "library/views/LibraryItemViewSupport.h"
#include "model/LibraryItem.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>
#include <optional>

namespace vorn {

class LibraryItemCard;
class LibraryService;

// The grid layout of the Library screen: adaptive columns of 200 to 240 pt, 12 pt apart, rows 12 pt apart,
// inset 16 pt, over the items the screen has filtered and ordered. The selection and its Shift-range anchor
// belong to the screen and are written through bindings. Only the cards near the visible area exist; a card
// keeps its hover and menu state for as long as it exists, whatever the order of the items.
class LibraryGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kInset = 16;
  static constexpr int kRowSpacing = 12;

  struct Options {
    VornFoundation::Binding<QSet<QUuid>> selection;
    VornFoundation::Binding<std::optional<QUuid>> anchorID;
    std::function<void(const LibraryItem&)> onRequestDelete;
    // The shared service when unset.
    LibraryService* service = nullptr;
    int minimumColumnWidth = 200;
    int maximumColumnWidth = 240;
    int columnSpacing = 12;
  };

  explicit LibraryGrid(Options options, QWidget* parent = nullptr);

  void setItems(QList<LibraryItem> items);
  const QList<LibraryItem>& items() const { return m_items; }
  // Re-reads the selection after its owner changed it.
  void refreshSelection();
  void handleTap(LibraryItemCardTapEvent event, const QUuid& itemID);

  int columnCount() const;
  int columnWidth() const;
  // The tile of the item at `index`, in content coordinates.
  QRect tileRect(int index) const;
  int contentHeight() const;
  // The card of the item when it exists (near the visible area).
  LibraryItemCard* cardFor(const QUuid& itemID) const;
  int builtCardCount() const { return int(m_cards.size()); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void relayout();
  void placeCards();

  Options m_options;
  LibraryService* m_service;
  QList<LibraryItem> m_items;
  QHash<QUuid, LibraryItemCard*> m_cards;
  // Cards that left the visible area, kept hidden to show the next items that come into it.
  QList<LibraryItemCard*> m_spareCards;
};

}  // namespace vorn
