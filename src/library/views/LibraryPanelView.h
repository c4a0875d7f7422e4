#pragma once

#include "library/views/LibraryRowAccessibility.h"
#include "library/views/LibraryViewParts.h"
#include "model/LibraryItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMimeData;

namespace vorn {

class LibraryGlyphButton;
class LibraryPanelList;
class LibraryService;
class LibraryToolbarButton;

// What a dragged item carries: the editor's media browser builds it for the item and its existing file, if any.
using LibraryDragItemProvider = std::function<QMimeData*(const LibraryItem& item, const std::optional<QUrl>& file)>;

// One item of the editor's Library panel: thumbnail, name and subtitle; a "+" under the pointer that adds the
// item to the canvas; draggable, with no picture following the pointer.
class LibraryPanelRow : public LibraryAccessibleItem {
  Q_OBJECT

 public:
  static constexpr int kHeight = 36;

  struct Options {
    LibraryItem item;
    std::function<void()> onAddToCanvas;
    LibraryDragItemProvider dragItemProvider;
  };

  explicit LibraryPanelRow(Options options, QWidget* parent = nullptr);

  const LibraryItem& item() const { return m_options.item; }
  void setItem(const LibraryItem& item);
  bool isHovered() const { return m_isHovered; }
  LibraryGlyphButton* addButton() const { return m_add; }
  // The drag's contents, built as the drag starts.
  QMimeData* dragContents() const;

  // "Image", "Text", or the kind with the rounded duration ("Video · 1:00") when it has a positive one.
  static QString subtitle(const LibraryItem& item);
  // Without a provider: the file URL, or, for a missing file, an empty payload named after the item.
  static QMimeData* dragContents(const LibraryItem& item, const LibraryDragItemProvider& provider);
  // The format holding the name an empty payload suggests for what is dropped.
  static QString suggestedNameFormat();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setHovered(bool hovered);
  void describe();

  Options m_options;
  LibraryGlyphButton* m_add;
  LibraryThumbnails::FittedPicture m_picture{this};
  bool m_isHovered = false;
  std::optional<QPoint> m_pressAt;
};

// The editor's narrow Library side panel: title and close button, seven section chips, a name search and the
// matching items newest first. It only reads the Library; rows add to the canvas or are dragged out. The panel
// asks for at least 320 points of width; the host sizes and places it.
class LibraryPanelView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 320;

  enum class PanelSection { all, favorites, image, video, audio, music, text };
  static const QList<PanelSection>& panelSections();
  // "All", "Favorites", "Images", "Video", "Audio", "Music", "Text".
  static QString title(PanelSection section);
  // All leaves the presets out; the kind chips list them like any other item.
  static bool matches(PanelSection section, const LibraryItem& item, const QSet<QUuid>& favoriteIDs);

  struct Options {
    std::function<void(const LibraryItem&)> onAddToCanvas;
    std::function<void()> onClose;
    // A plain payload when unset.
    LibraryDragItemProvider dragItemProvider;
    // The shared service when unset.
    LibraryService* service = nullptr;
  };

  explicit LibraryPanelView(Options options, QWidget* parent = nullptr);
  ~LibraryPanelView() override;

  static QList<LibraryItem> filteredItems(const QList<LibraryItem>& items, const QSet<QUuid>& favoriteIDs,
                                          PanelSection section, const QString& search);
  QList<LibraryItem> filteredItems() const;

  PanelSection section() const { return m_section; }
  void setSection(PanelSection section);
  const QString& search() const { return m_search; }
  void setSearch(const QString& search);

  LibraryToolbarButton* chip(PanelSection section) const { return m_chips.value(int(section)); }
  QLineEdit* searchField() const { return m_searchField; }
  LibraryGlyphButton* closeButton() const { return m_close; }
  // The row of the item when it is built (near the visible area).
  LibraryPanelRow* rowFor(const QUuid& itemID) const;
  // "Loading…" or "Nothing here" while the list is empty; empty otherwise.
  QString emptyText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  Options m_options;
  LibraryService* m_service;
  PanelSection m_section = PanelSection::all;
  QString m_search;
  LibraryGlyphButton* m_close;
  QHash<int, LibraryToolbarButton*> m_chips;
  QLineEdit* m_searchField;
  LibraryPanelList* m_list;
};

}  // namespace vorn
