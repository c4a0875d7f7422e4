#pragma once

#include "design/foundation/ControlConventions.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace vorn::VornFoundation {

class Popup;

// One entry of a PopupPicker. The value is also the option's identity within its picker.
struct PopupOption {
  QVariant value;
  QString label;
  std::optional<QString> detail;  // second line; also searched
  bool isDisabled = false;
  std::optional<QString> sectionTitle;  // a header is shown where the section changes
};

// Fields of a PopupPicker, in order.
struct PopupPickerOptions {
  QString label;  // caption, accessibility label, source of the identifiers
  QList<PopupOption> options;
  Binding<QVariant> selection;
  bool showsLabel = false;
  double width = 220.0;  // of the list; the trigger takes the width it is given
  std::function<void(const QVariant&)> onSelect;
  std::optional<QString> triggerLabel;
  std::optional<QString> searchPlaceholder;  // present: the list starts with a search field
  std::optional<double> maxContentHeight;    // present: the rows scroll within this height
  std::function<std::optional<QFont>(const PopupOption&)> optionFont;
  std::optional<QFont> triggerFont;
  std::optional<QString> accessibilityIdentifier;  // of the trigger
};

// A row of the open list: an optional section header before the option at `optionIndex` of the filtered list.
struct PopupPickerRow {
  std::optional<QString> header;
  double headerTopMargin = 0.0;
  int optionIndex = 0;
  bool operator==(const PopupPickerRow&) const = default;
};

// The library's drop-down picker: a full-width trigger 28 high showing the current choice and a chevron, which
// opens the list 3 points below it through the window's popup portal. The list may start with a search field
// (filtering as one types), groups options under section headers, scrolls within maxContentHeight when set, marks
// the selection with a check and shows "No matches" when nothing is left. Choosing an enabled option writes the
// selection, tells onSelect and closes; a click on the trigger, an outside press or scroll, Escape or another
// popup closes without choosing. Closing clears the search. Rows and trigger take no keyboard focus.
class PopupPicker : public QWidget {
  Q_OBJECT

 public:
  explicit PopupPicker(PopupPickerOptions options, QWidget* parent = nullptr);
  ~PopupPicker() override;

  const PopupPickerOptions& options() const { return m_options; }
  // Shows on the next opening when the list is open.
  void setOptions(PopupPickerOptions options);
  // Re-reads the selection binding.
  void refresh();

  QString displayText() const;
  static QList<PopupOption> filteredOptions(const QList<PopupOption>& options, const QString& search);
  static QList<PopupPickerRow> rowsFor(const QList<PopupOption>& filtered);

  bool isPresented() const { return *m_presented; }
  void setPresented(bool presented);
  const QString& search() const { return *m_search; }
  QAbstractButton* trigger() const { return m_trigger; }
  Popup* popup() const { return m_popup; }

 private:
  void applyOptions();
  // Shows the text on the trigger and tells assistive technology when it changed.
  void showOnTrigger(const QString& shown);
  QWidget* buildList();

  PopupPickerOptions m_options;
  // Shared with the list and the popup's callbacks, which may outlive a render of the picker.
  std::shared_ptr<bool> m_presented = std::make_shared<bool>(false);
  std::shared_ptr<QString> m_search = std::make_shared<QString>();
  QLabel* m_caption;
  QAbstractButton* m_trigger;
  Popup* m_popup;
};

// The typed front: options and a selection of a value type T, carried as QVariant.
template <typename T>
PopupOption popupOption(const T& value, QString label, std::optional<QString> detail = std::nullopt,
                        bool isDisabled = false, std::optional<QString> sectionTitle = std::nullopt) {
  return {QVariant::fromValue(value), std::move(label), std::move(detail), isDisabled, std::move(sectionTitle)};
}

template <typename T>
Binding<QVariant> popupSelection(Binding<T> selection) {
  return Binding<QVariant>([selection] { return QVariant::fromValue(selection.get()); },
                           [selection](const QVariant& value) { selection.set(value.value<T>()); });
}

template <typename T>
std::function<void(const QVariant&)> popupOnSelect(std::function<void(const T&)> onSelect) {
  if (!onSelect) return {};
  return [onSelect](const QVariant& value) { onSelect(value.value<T>()); };
}

}  // namespace vorn::VornFoundation
