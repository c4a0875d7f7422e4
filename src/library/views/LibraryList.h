#pragma once

#include "design/foundation/ControlConventions.h"
#include "library/views/LibraryItemViewSupport.h"
#include "model/LibraryItem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class LibraryListRow;
class LibraryService;

// The list layout of the Library screen: a header of column titles over striped rows with a hairline under
// each, an audio row for audio and music and a standard row for the rest, in the order given. Selection works
// as in the grid and is shared with it through the screen's bindings. Only the rows near the visible area exist.
class LibraryList : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    VornFoundation::Binding<QSet<QUuid>> selection;
    VornFoundation::Binding<std::optional<QUuid>> anchorID;
    std::function<void(const LibraryItem&)> onRequestDelete;
    // The shared service when unset.
    LibraryService* service = nullptr;
  };

  explicit LibraryList(Options options, QWidget* parent = nullptr);

  void setItems(QList<LibraryItem> items);
  const QList<LibraryItem>& items() const { return m_items; }
  void refreshSelection();
  void handleTap(LibraryItemCardTapEvent event, const QUuid& itemID);

  QWidget* header() const { return m_header; }
  QAbstractScrollArea* body() const { return m_body; }
  // The row of the item when it exists (near the visible area).
  LibraryListRow* rowFor(const QUuid& itemID) const;
  int builtRowCount() const { return int(m_rows.size()); }

 private:
  friend class LibraryListBody;
  int heightOf(const LibraryItem& item) const;
  void relayout();
  void placeRows();

  Options m_options;
  LibraryService* m_service;
  QList<LibraryItem> m_items;
  QHash<QUuid, LibraryListRow*> m_rows;
  QWidget* m_header;
  QAbstractScrollArea* m_body;
};

}  // namespace vorn
