#pragma once

#include "design/foundation/ControlConventions.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace vorn::VornFoundation {

// Fields of an InlineRenameField, in order.
struct InlineRenameFieldOptions {
  Binding<QString> text;  // read, never written: the caller applies a new name in onCommit
  QFont font;
  QColor foreground;
  QString placeholder;
  Qt::Alignment alignment = Qt::AlignLeft;
  Binding<bool> editing;
  bool startsEditingOnDoubleClick = true;
  bool startsEditingOnSingleClick = false;
  std::function<void(const QString&)> onCommit;
};

// A name shown as one line of painted text that turns, in place, into a frameless line edit. In single-click mode
// the label is a button over the whole row; otherwise a double click (when allowed) starts editing. Return or
// losing the focus hands the trimmed draft to onCommit when it is a new, non-empty name; Escape restores the
// draft to the name. Either way editing ends and the label shows the binding's name.
class InlineRenameField : public QWidget {
  Q_OBJECT

 public:
  explicit InlineRenameField(InlineRenameFieldOptions options, QWidget* parent = nullptr);

  const InlineRenameFieldOptions& options() const { return m_options; }
  // Re-reads both bindings: shows the line edit or the label as `editing` says, and takes a changed name into the
  // draft only while not editing.
  void refresh();

  void beginEditing();
  void commit();
  void cancel();

  QString draft() const;
  bool isShowingEditor() const;
  QAbstractButton* label() const { return m_label; }
  QLineEdit* lineEdit() const { return m_lineEdit; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncDraft();
  void applyEditing();
  void applyAccessibility();
  void layoutChildren();

  InlineRenameFieldOptions m_options;
  QAbstractButton* m_label;
  QLineEdit* m_lineEdit;
  bool m_shownEditing = false;
};

}  // namespace vorn::VornFoundation
