/*
 * Answers assistive technology's questions about a Library item view from a description brought up
 * to date at each question. Building a LibraryAccessibleItem installs a factory, through which Qt
 * gets the accessible interface for such widgets. Texts, state and action names are read through
 * current(), which first lets the view refresh its description; a requested action takes the same
 * path into perform().
 */
#include "library/views/LibraryRowAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

namespace vorn {

QStringList LibraryRowAccessibility::actionNames() const {
  QStringList names;
  for (const Action& action : actions) names.append(action.name);
  return names;
}

// A matching action with an empty handler still returns true: calling an empty std::function would
// throw, so it is skipped.
bool LibraryRowAccessibility::perform(const QString& name) const {
  for (const Action& action : actions) {
    if (action.name != name) continue;
    if (action.handler) action.handler();
    return true;
  }
  return false;
}

class LibraryAccessibleItemInterface final : public QAccessibleWidget {
 public:
  explicit LibraryAccessibleItemInterface(LibraryAccessibleItem* item) : QAccessibleWidget(item, QAccessible::Button) {}

  // The row's buttons and texts are spoken through the row's own label and value.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    const LibraryRowAccessibility& description = current();
    switch (kind) {
      case QAccessible::Name:
        return description.label;
      case QAccessible::Value:
        return description.value;
      // Answered as empty here because QAccessibleWidget would fall back to the widget's own
      // accessible description or tool tip.
      case QAccessible::Description:
        return {};
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    result.selectable = true;
    result.selected = current().isSelected;
    return result;
  }

  QStringList actionNames() const override { return current().actionNames(); }
  void doAction(const QString& name) override { current().perform(name); }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The cast holds because the constructor takes nothing but a LibraryAccessibleItem. Refreshing
  // must come before the return, or the caller would read the texts of an earlier state.
  const LibraryRowAccessibility& current() const {
    auto* item = static_cast<LibraryAccessibleItem*>(widget());
    item->refreshRowAccessibility();
    return item->m_rowAccessibility;
  }
};

namespace {

// The cast also accepts derived classes such as LibraryPanelRow; null leaves other objects to the
// remaining factories.
QAccessibleInterface* libraryAccessibleItemFactory(const QString&, QObject* object) {
  if (auto* item = qobject_cast<LibraryAccessibleItem*>(object)) return new LibraryAccessibleItemInterface(item);
  return nullptr;
}

void installLibraryAccessibleItemFactory() {
  // A static local is initialised once, so building many rows installs a single factory.
  static const bool installed = [] {
    QAccessible::installFactory(libraryAccessibleItemFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace

LibraryAccessibleItem::LibraryAccessibleItem(QWidget* parent) : QWidget(parent) {
  installLibraryAccessibleItemFactory();
}

void LibraryAccessibleItem::setRowAccessibility(LibraryRowAccessibility description) {
  // Stored before the name is set, since setAccessibleName() sends a change event and a listener
  // may ask for the description at once.
  m_rowAccessibility = std::move(description);
  setObjectName(m_rowAccessibility.identifier);
  // The element reads its description again at each question: telling a name that did not change would have a
  // screen reader, which asks for the name it is told changed, ask for ever.
  if (accessibleName() != m_rowAccessibility.label) setAccessibleName(m_rowAccessibility.label);
}

}  // namespace vorn
