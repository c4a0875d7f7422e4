#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace vorn {

// How one Library item view (a list row, an audio row, a grid card, a media browser row) presents itself to
// assistive technology: a single button element that hides its children, with texts used verbatim and named
// actions offered in list order.
struct LibraryRowAccessibility {
  struct Action {
    QString name;
    std::function<void()> handler;
  };

  QString identifier;
  QString label;
  QString value;
  bool isSelected = false;
  std::vector<Action> actions;

  QStringList actionNames() const;
  // Runs the first action of that name; false when there is none.
  bool perform(const QString& name) const;
};

// The widget an item view derives from to carry its description: the identifier becomes the objectName, and
// the accessible element exposes the label, value, button role, selected state and actions, without children.
class LibraryAccessibleItem : public QWidget {
  Q_OBJECT

 public:
  explicit LibraryAccessibleItem(QWidget* parent = nullptr);

  void setRowAccessibility(LibraryRowAccessibility description);
  const LibraryRowAccessibility& rowAccessibility() const { return m_rowAccessibility; }

 protected:
  // Called before the description is read, so the texts follow the view's current state.
  virtual void refreshRowAccessibility() {}

 private:
  friend class LibraryAccessibleItemInterface;
  LibraryRowAccessibility m_rowAccessibility;
};

}  // namespace vorn
