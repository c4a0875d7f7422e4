#pragma once

#include "editor/workspace/browser/EditorProjectMediaDerivation.h"
#include "editor/workspace/browser/MediaBrowserChoices.h"
#include "model/CanvasCard.h"
#include "model/LibraryItem.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace vorn {

class CanvasMediaSectionHeader;
class EditorLibraryItemRow;
class EditorProjectItemRow;
class EditorState;
class LibraryService;

namespace VornFoundation {
class GlyphButton;
class SearchField;
}  // namespace VornFoundation

// The media browser at the left of the assembly workspace: "Project Media" with the total count, the Canvas Media
// and Library tabs, a search field, a kind filter bar and (for a canvas with two or more region boards) a region
// sort bar, over the canvas media list (grouped under region boards when there are any) or the Library list.
// Everything it shows comes from the editor, canvas and Library states; it changes them only through their
// operations and keeps only view state, which starts afresh with every pane.
class EditorProjectItemsPane : public QWidget {
  Q_OBJECT

 public:
  // What fills the list area.
  enum class ContentState {
    noCanvasItems,
    noMatchingMedia,
    flatList,
    groupedList,
    libraryLoading,
    libraryEmpty,
    noMatchingLibraryItems,
    libraryList,
  };
  using CardThumbnailSource = std::function<QFuture<std::optional<QImage>>(const CanvasCard&)>;
  using LibraryThumbnailSource = std::function<QFuture<std::optional<QImage>>(const LibraryItem&)>;

  struct Options {
    EditorState* state = nullptr;
    // The pane of an empty project: no cards, boards or Library items are read.
    bool presentsEmptyContent = false;
    // The shared Library service when unset.
    LibraryService* libraryService = nullptr;
    // The rows' clock for "Today" and "Yesterday"; the wall clock when unset.
    std::function<QDateTime()> now;
    // Thumbnails through the shared image and video thumbnail caches when unset.
    CardThumbnailSource cardThumbnail;
    LibraryThumbnailSource libraryThumbnail;
  };

  static constexpr double kPreferredWidth = 288;
  static constexpr double kLocatePadding = 48;
  // The least height of list the rows are made for on each side of the screen, for a list not yet laid out.
  static constexpr double kMinimumMadeHeight = 640;

  explicit EditorProjectItemsPane(Options options, QWidget* parent = nullptr);
  ~EditorProjectItemsPane() override;

  // ---- View state ----
  const QString& searchText() const { return m_searchText; }
  void setSearchText(const QString& text);
  EditorProjectBrowserTab selectedTab() const { return m_selectedTab; }
  // Choosing another tab clears the search and the filter and closes both bars.
  void setSelectedTab(EditorProjectBrowserTab tab);
  EditorMediaKindFilter selectedFilter() const { return m_selectedFilter; }
  void setSelectedFilter(EditorMediaKindFilter filter);
  EditorRegionSortMode regionSortMode() const { return m_regionSortMode; }
  void setRegionSortMode(EditorRegionSortMode mode);
  bool isFilterBarVisible() const { return m_isFilterBarVisible; }
  bool isSortBarVisible() const { return m_isSortBarVisible; }
  void toggleFilterBar();
  void toggleSortBar();
  const QSet<QString>& collapsedGroupIDs() const { return m_collapsedGroupIDs; }

  // ---- Derived values ----
  // Every canvas card and Library item, whatever the search and filter.
  qint64 totalItemCount() const;
  qint64 itemCount(EditorProjectBrowserTab tab) const;
  bool showsRegionSortControl() const;
  bool isFiltering() const;
  QList<CanvasCard> canvasMediaCards();
  QList<EditorCanvasMediaGroup> canvasMediaGroups();
  QList<LibraryItem> filteredLibraryItems() const;
  ContentState contentState();
  const EditorProjectMediaDerivationCache& projectMediaCache() const { return m_projectMediaCache; }

  // ---- Actions of the rows and group headers ----
  void selectCard(const QUuid& cardID);
  // Selects the card; media cards are also shown alone in the program monitor.
  void openCardInMonitor(const CanvasCard& card);
  void selectLibraryItem(const LibraryItem& item);
  void openLibraryItemInMonitor(const LibraryItem& item);
  // Places a Library text item at the centre of the visible canvas; the confirmation toast follows only when
  // the editor reports a new card.
  void addTextItemToCanvas(const LibraryItem& item);
  void toggleGroupCollapsed(const QString& groupID);
  // Switches to the canvas, selects the board and, once the canvas has been laid out, frames the board.
  void locateRegion(const QUuid& regionID, const QRectF& worldRect);

  // Rebuilds the bars and the list from the current state now; state changes schedule this on their own.
  void refresh();

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TabButton;
  class SegmentButton;
  class HeaderRow;

  void scheduleRefresh();
  void buildChrome();
  void refreshChrome();
  void fadeBar(QWidget* bar, bool shown);
  // One entry of the list: a row (or header) of a fixed height, or the one view that fills an empty list
  // (height 0), with what makes its widget.
  struct ListEntry {
    int height = 0;
    std::function<QWidget*()> make;
  };

  void refreshList();
  // Makes the widgets of the entries on screen and near it and lays them out between spaces that stand for
  // the rest; the widgets of entries further away go.
  void placeListWidgets();
  QWidget* emptyStateWidget(const QString& key, const QString& symbol, const QString& title, const QString& message);
  EditorProjectItemRow* cardRow(const QString& key, const CanvasCard& card, bool separator, double indent);
  EditorLibraryItemRow* libraryRow(const LibraryItem& item);
  CanvasMediaSectionHeader* groupHeader(const EditorCanvasMediaGroup& group);
  const QList<CanvasCard>& sourceCards() const;
  const QList<CanvasRegionBoard>& sourceRegions() const;
  const QList<LibraryItem>& sourceLibraryItems() const;
  QDateTime now() const;

  Options m_options;
  LibraryService* m_library;
  QString m_searchText;
  EditorProjectBrowserTab m_selectedTab = EditorProjectBrowserTab::canvasMedia;
  EditorMediaKindFilter m_selectedFilter = EditorMediaKindFilter::all;
  bool m_isFilterBarVisible = false;
  EditorProjectMediaDerivationCache m_projectMediaCache;
  QSet<QString> m_collapsedGroupIDs;
  EditorRegionSortMode m_regionSortMode = EditorRegionSortMode::alphabetical;
  bool m_isSortBarVisible = false;
  bool m_refreshScheduled = false;

  HeaderRow* m_header = nullptr;
  QList<TabButton*> m_tabButtons;
  VornFoundation::SearchField* m_searchField = nullptr;
  VornFoundation::GlyphButton* m_sortButton = nullptr;
  VornFoundation::GlyphButton* m_filterButton = nullptr;
  QWidget* m_filterBar = nullptr;
  QList<SegmentButton*> m_filterSegments;
  QWidget* m_sortBar = nullptr;
  QList<SegmentButton*> m_sortSegments;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_listHost = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  // The list's widgets by key, reused across refreshes so a field being typed in or a hovered row survives.
  QHash<QString, QWidget*> m_listWidgets;
  QList<ListEntry> m_entries;
  // The top of each entry from the top of the first, and after the last the length of them all.
  QList<int> m_entryTops{0};
  QList<QWidget*> m_placedWidgets;
  int m_placedAbove = 0;
  int m_placedBelow = 0;
  // The day the rows' date texts were made for, and whether it is still today during this refresh.
  QDate m_rowsDay;
  bool m_rowDatesCurrent = false;
};

}  // namespace vorn
