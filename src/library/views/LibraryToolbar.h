#pragma once

#include "design/foundation/ControlConventions.h"
#include "library/views/LibrarySection.h"

#include "library/views/LibraryViewParts.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace vorn {

namespace VornFoundation {
class Badge;
class EasedValue;
class Popup;
}  // namespace VornFoundation

class LibraryGlyphButton;

// A painted button of the toolbar and its menu: an optional symbol and title on an optional rounded fill and
// outline. Reports its accessibility value and selected state.
class LibraryToolbarButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)
  Q_PROPERTY(bool accessibilitySelected READ accessibilitySelected)

 public:
  struct Look {
    QString symbol;
    QString title;
    QColor content;
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    double radius = 6;
    double padding = 10;
    double spacing = 6;
    double symbolFrame = 0;  // a fixed width for the symbol; 0 for its own
    bool leadingAligned = false;
  };

  explicit LibraryToolbarButton(QWidget* parent = nullptr);
  void setLook(Look look);
  const Look& look() const { return m_look; }
  void setAccessibilityValue(QString value, bool selected = false);
  const QString& accessibilityValue() const { return m_value; }
  bool accessibilitySelected() const { return m_selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look m_look;
  QString m_value;
  bool m_selected = false;
  // A change of fill or content colour eases over 0.12 s once the button is on screen.
  VornFoundation::EasedValue* m_fill;
  VornFoundation::EasedValue* m_content;
};

// The grid/list switch: one element holding its two segments, whose value names the current layout.
class LibraryLayoutSwitch : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  LibraryLayoutSwitch(std::function<QString()> value, QWidget* parent = nullptr);
  QString accessibilityValue() const { return m_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<QString()> m_value;
};

// The bar across the top of the Library screen: back to the projects, the title with its "Experimental" badge,
// the search field with its clear button, the grid/list switch and the Add button with its menu ("Import from
// disk…", "New text snippet…"). Search text and layout belong to the screen and arrive as bindings; the only
// state of its own is whether the add menu is open. A menu entry closes the menu before its action runs.
class LibraryToolbar : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    std::function<void()> onBack;
    VornFoundation::Binding<QString> search;
    VornFoundation::Binding<LibraryLayoutMode> layoutMode;
    std::function<void()> onImportFromDisk;
    std::function<void()> onNewTextSnippet;
    // Told after the toolbar wrote the search text or the layout, so the owner can redraw.
    std::function<void()> onChange;
  };

  explicit LibraryToolbar(Options options, QWidget* parent = nullptr);
  ~LibraryToolbar() override;

  // Re-reads the bindings.
  void refresh();
  bool isAddMenuShown() const { return m_showAddMenu; }
  void setAddMenuShown(bool shown);

  QAbstractButton* backButton() const { return m_back; }
  QLineEdit* searchField() const { return m_searchField; }
  LibraryGlyphButton* clearSearchButton() const { return m_clear; }
  LibraryLayoutSwitch* layoutSwitch() const { return m_switch; }
  LibraryToolbarButton* gridSegment() const { return m_grid; }
  LibraryToolbarButton* listSegment() const { return m_list; }
  LibraryToolbarButton* addButton() const { return m_add; }
  VornFoundation::Popup* addMenuPopup() const { return m_popup; }

 private:
  QWidget* buildAddMenu();
  void chooseEntry(const std::function<void()>& action);
  void changed();

  Options m_options;
  bool m_showAddMenu = false;
  LibraryToolbarButton* m_back;
  QLineEdit* m_searchField;
  LibraryGlyphButton* m_clear;
  LibraryLayoutSwitch* m_switch;
  LibraryToolbarButton* m_grid;
  LibraryToolbarButton* m_list;
  LibraryToolbarButton* m_add;
  VornFoundation::Popup* m_popup;
};

}  // namespace vorn
