#pragma once

#include "cloud/ProjectListState.h"
#include "design/foundation/ControlConventions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vorn {

namespace VornFoundation {
class ActionButton;
class Popup;
}  // namespace VornFoundation

// The list's sort control: a button titled with the current order that opens a popup of the three orders,
// the current one checked. Choosing an order sets it on the list state only when it differs and always
// closes the popup. While the popup is open the control lies over its siblings (z 500, else 0), so the
// popup's anchor is never covered. Main thread only.
class ProjectSortMenu : public QWidget {
  Q_OBJECT

 public:
  // `isPresented` is the list's own flag.
  ProjectSortMenu(ProjectListState* listState, VornFoundation::Binding<bool> isPresented, QWidget* parent = nullptr);
  ~ProjectSortMenu() override;

  static QString label(ProjectListState::SortOrder order);
  // "project-sort-option-" and the label in lower case, spaces as hyphens.
  static QString optionIdentifier(ProjectListState::SortOrder order);

  VornFoundation::ActionButton* trigger() const { return m_trigger; }
  VornFoundation::Popup* popup() const { return m_popup; }
  int zIndex() const;
  // Picks up a change of the order or of the presented flag.
  void refresh();

  // The popup's content: one row per order.
  QWidget* buildOptions();

 private:
  void select(ProjectListState::SortOrder order);

  QPointer<ProjectListState> m_listState;
  VornFoundation::Binding<bool> m_isPresented;
  VornFoundation::ActionButton* m_trigger = nullptr;
  VornFoundation::Popup* m_popup = nullptr;
};

}  // namespace vorn
