#pragma once

#include "library/views/LibrarySection.h"
#include "model/LibraryItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QLabel;

namespace vorn {

namespace VornFoundation::Surface {
class ConfirmationModal;
class ModalOverlay;
}  // namespace VornFoundation::Surface

class LibraryGrid;
class LibraryList;
class LibraryService;
class LibrarySidebar;
class LibraryTextEditorSheet;
class LibraryToolbar;

// What the Library screen shows when its section holds nothing to show: the section's symbol, "Loading…" until
// the Library has loaded and "Nothing here yet" after, and the section's message.
class LibraryEmptyState : public QWidget {
 public:
  explicit LibraryEmptyState(QWidget* parent = nullptr);
  void present(const QString& symbol, const QString& title, const QString& message);
  const QString& symbol() const { return m_symbol; }
  QString title() const;
  QString message() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_symbol;
  QLabel* m_title;
  QLabel* m_message;
};

// The full-window screen of the user's Library: the toolbar over the section sidebar and the items of the
// selected section, filtered by the search and newest first, as a grid or a list that share one selection. It
// imports files chosen from disk one at a time, writes text snippets through the snippet sheet and confirms a
// deletion first (presets cannot be deleted). Its state lives only while it is shown: a screen shown again starts
// at All, in the grid, with no search and nothing selected.
class LibraryView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSidebarWidth = 200;

  // Chooses the files to import, in order; empty when the user cancelled.
  using ImportFileChooser = std::function<QList<QUrl>(QWidget* parent)>;

  struct Options {
    std::function<void()> onBack;
    // The shared service when unset.
    LibraryService* service = nullptr;
    // The file dialog when unset.
    ImportFileChooser chooseImportFiles;
    // The starter-pack download bar shown above a preset section; none when unset.
    std::function<QWidget*(QWidget* parent)> makeDownloadBar;
  };

  explicit LibraryView(Options options, QWidget* parent = nullptr);
  ~LibraryView() override;

  // The items of `section` in `items` order whose lower-cased name holds the search, trimmed of spaces and tabs
  // and lower-cased; newest first, equal times in their order in `items`.
  static QList<LibraryItem> filteredItems(const QList<LibraryItem>& items, const QSet<QUuid>& favoriteIDs,
                                          const LibrarySection& section, const QString& search);
  QList<LibraryItem> filteredItems() const;
  // Image or video by the known extensions, else by the file type the name suggests; everything else is audio.
  static LibraryItem::Kind inferredKind(const QUrl& url);
  // The file dialog's filters: every importable file, then images, movies and audio.
  static QStringList importNameFilters();
  static QList<QUrl> chooseFilesWithDialog(QWidget* parent);
  // The symbol and message of the empty state of `section`.
  static QString emptyStateSymbol(const LibrarySection& section);
  static QString emptyStateMessage(const LibrarySection& section);

  const LibrarySection& section() const { return m_section; }
  void setSection(const LibrarySection& section);
  const QString& search() const { return m_search; }
  void setSearch(const QString& search);
  LibraryLayoutMode layoutMode() const { return m_layoutMode; }
  void setLayoutMode(LibraryLayoutMode mode);
  const QSet<QUuid>& selection() const { return m_selection; }
  const std::optional<QUuid>& anchorID() const { return m_anchorID; }

  // Asks for files and imports them one after another; a file that fails is skipped.
  void importFromDisk();
  // Asks for confirmation unless the item is a preset, which is never deleted.
  void requestDelete(const LibraryItem& item);
  void confirmDelete(const LibraryItem& item);
  void cancelDelete();
  const std::optional<LibraryItem>& pendingDeleteItem() const { return m_pendingDeleteItem; }
  void showTextSheet();
  void hideTextSheet();
  // Adds the snippet and closes the sheet once the service has answered, whatever the answer.
  void saveTextSnippet(const QString& name, const QString& body);
  bool isTextSheetShown() const { return m_textSheet != nullptr; }

  LibraryToolbar* toolbar() const { return m_toolbar; }
  LibrarySidebar* sidebar() const { return m_sidebar; }
  LibraryGrid* grid() const { return m_grid; }
  LibraryList* list() const { return m_list; }
  LibraryEmptyState* emptyState() const { return m_emptyState; }
  // The widget the items area shows now: the grid, the list or the empty state.
  QWidget* shownItemsView() const;
  QWidget* downloadBar() const { return m_downloadBar; }
  LibraryTextEditorSheet* textSheet() const { return m_textSheet; }
  VornFoundation::Surface::ConfirmationModal* deleteConfirmation() const { return m_confirmation; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void libraryChanged();
  void rebuildItems();
  void refreshDownloadBar();

  Options m_options;
  LibraryService* m_service;
  LibrarySection m_section = LibrarySection::all();
  QString m_search;
  LibraryLayoutMode m_layoutMode = LibraryLayoutMode::grid;
  QSet<QUuid> m_selection;
  std::optional<QUuid> m_anchorID;
  std::optional<LibraryItem> m_pendingDeleteItem;

  LibraryToolbar* m_toolbar;
  LibrarySidebar* m_sidebar;
  QWidget* m_mainArea;
  QWidget* m_downloadBar = nullptr;
  QStackedWidget* m_itemsArea;
  LibraryGrid* m_grid;
  LibraryList* m_list;
  LibraryEmptyState* m_emptyState;
  VornFoundation::Surface::ModalOverlay* m_sheetOverlay = nullptr;
  LibraryTextEditorSheet* m_textSheet = nullptr;
  VornFoundation::Surface::ConfirmationModal* m_confirmation = nullptr;
};

}  // namespace vorn
