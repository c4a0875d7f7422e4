#pragma once

#include "model/TagRegistry.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace vorn::VornFoundation {

class FlowLayout;

// Fields of a TagRegistryField, in order.
struct TagRegistryFieldOptions {
  QList<QUuid> tagIDs;
  TagRegistry registry;
  // The new id list and the registry (grown when a tag was made) after every change made in the field.
  std::function<void(const QList<QUuid>&, const TagRegistry&)> onChange;
};

// The tags of one item as coloured pills with remove buttons, wrapping over as many lines as needed, then a "+"
// button that opens a small inline line edit. Return attaches the tag of the typed name, reusing a registry tag of
// the same name in any capitals and making a new one otherwise; Escape or leaving the entry abandons it. The field
// owns no data: the caller stores what onChange reports and hands it back through setTags.
class TagRegistryField : public QWidget {
  Q_OBJECT

 public:
  explicit TagRegistryField(TagRegistryFieldOptions options, QWidget* parent = nullptr);

  const TagRegistryFieldOptions& options() const { return m_options; }
  void setTags(QList<QUuid> tagIDs, TagRegistry registry);

  void openAddField();
  void commitAddField();
  void closeAddField();
  bool isAddFieldShown() const;

  QList<QWidget*> pills() const { return m_pills; }
  QAbstractButton* removeButton(int pill) const;
  QAbstractButton* addButton() const { return m_addButton; }
  QWidget* addField() const { return m_addField; }
  QLineEdit* addLineEdit() const { return m_addLineEdit; }
  QAbstractButton* clearButton() const { return m_clearButton; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildPills();
  void removeTag(const QUuid& id);

  TagRegistryFieldOptions m_options;
  FlowLayout* m_layout;
  QList<QWidget*> m_pills;
  QAbstractButton* m_addButton;
  QWidget* m_addField;
  QLineEdit* m_addLineEdit;
  QAbstractButton* m_clearButton;
  bool m_closing = false;
};

}  // namespace vorn::VornFoundation
