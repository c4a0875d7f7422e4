#pragma once

#include "design/foundation/ControlConventions.h"
#include "modifiers/InspectorKind.h"
#include "modifiers/ModifierCategory.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vorn {

class ModifierDescriptor;

namespace VornFoundation {
class SearchField;
}

// The searchable list of modifier kinds an inspected subject can take, grouped by category. A pick runs `onAdd`
// with the kind and then closes through `isPresented`; what adding means is the caller's. Return picks nothing
// and the arrow keys choose no row. Main thread.
class ModifierPickerPopover : public QWidget {
  Q_OBJECT

 public:
  struct Group {
    ModifierCategory category;
    QList<const ModifierDescriptor*> descriptors;
  };

  ModifierPickerPopover(InspectorKind kind, QSet<QString> existingModifierKindIDs,
                        std::function<void(const ModifierDescriptor&)> onAdd, VornFoundation::Binding<bool> isPresented,
                        QWidget* parent = nullptr);

  // The registry's groups for `kind` that `searchText` and the presence filter leave, empty groups dropped. The
  // search is a case-insensitive substring test of the name, then of the category title; accents and spaces
  // count as typed. Kinds on the subject that may appear once are hidden.
  static QList<Group> groups(InspectorKind kind, const QSet<QString>& existingModifierKindIDs,
                             const QString& searchText);

  QString searchText() const { return m_searchText; }
  void setSearchText(const QString& text);
  VornFoundation::SearchField* searchField() const { return m_search; }
  // The rows shown now, top to bottom, by kind identifier; and whether "No modifiers found" shows.
  QStringList shownKindIDs() const;
  QStringList shownGroupTitles() const;
  bool showsEmptyText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildList();
  void pick(const ModifierDescriptor& descriptor);

  InspectorKind m_kind;
  QSet<QString> m_existing;
  std::function<void(const ModifierDescriptor&)> m_onAdd;
  VornFoundation::Binding<bool> m_isPresented;
  QString m_searchText;
  VornFoundation::SearchField* m_search = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_list = nullptr;
};

}  // namespace vorn
