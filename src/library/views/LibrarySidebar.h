#pragma once

#include "design/foundation/ControlConventions.h"
#include "library/views/LibrarySection.h"
#include "model/LibraryItem.h"

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

// One section row of the sidebar: symbol, title and the live count of the section's items, the selected fill
// under the current section and a hover fill under the pointer on the others.
class LibrarySidebarRow : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilitySelected READ isSelected)

 public:
  static constexpr int kHeight = 32;

  LibrarySidebarRow(LibrarySection section, QString symbol, QString title, QWidget* parent = nullptr);

  const LibrarySection& section() const { return m_section; }
  const QString& title() const { return m_title; }
  int count() const { return m_count; }
  bool isSelected() const { return m_isSelected; }
  bool isHovered() const { return m_isHovered; }
  // "Selected, 1 item", "Not selected, 0 items".
  QString accessibilityValue() const;

  void setState(int count, bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  LibrarySection m_section;
  QString m_symbol;
  QString m_title;
  int m_count = 0;
  bool m_isSelected = false;
  bool m_isHovered = false;
  // 0 to 1: how much of the hover fill shows.
  VornFoundation::EasedValue* m_hoverFill;
};

// The column of Library sections on the left of the Library screen, in two groups: the user's own items (all,
// favourites, one per kind) and the starter-pack presets. Counts follow the sections' membership rule over the
// whole Library. The selection belongs to the screen; a click writes it and the sidebar redraws from it.
class LibrarySidebar : public QScrollArea {
  Q_OBJECT

 public:
  struct Options {
    VornFoundation::Binding<LibrarySection> selection;
    QList<LibraryItem> items;
    QSet<QUuid> favoriteIDs;
  };

  explicit LibrarySidebar(Options options, QWidget* parent = nullptr);

  void setLibrary(QList<LibraryItem> items, QSet<QUuid> favoriteIDs);
  // Re-reads the selection after its owner changed it.
  void refresh();

  const QList<LibrarySidebarRow*>& rows() const { return m_rows; }
  LibrarySidebarRow* rowFor(const LibrarySection& section) const;

 private:
  Options m_options;
  QList<LibrarySidebarRow*> m_rows;
};

}  // namespace vorn
