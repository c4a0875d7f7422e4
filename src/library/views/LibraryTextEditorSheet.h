#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class MultilineEditor;
}  // namespace VornFoundation

// The sheet in which the user writes a new text snippet: a name and a body. It only edits the two texts and
// hands them over trimmed of spaces and tabs at both ends (line breaks stay); the presenter stores the snippet
// and closes the sheet. Save stays enabled and does nothing while either text is blank; its accessibility value
// says which. Return in the name field does not save.
class LibraryTextEditorSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 480;

  struct Options {
    std::function<void()> onCancel;
    std::function<void(const QString& name, const QString& body)> onSave;
    QString name;
    QString snippetBody;
  };

  explicit LibraryTextEditorSheet(Options options, QWidget* parent = nullptr);

  const QString& name() const { return m_options.name; }
  const QString& snippetBody() const { return m_options.snippetBody; }
  bool canSave() const;
  // Hands the trimmed texts to onSave when both are non-blank; otherwise nothing.
  void save();

  QLineEdit* nameField() const { return m_nameField; }
  VornFoundation::MultilineEditor* bodyEditor() const { return m_bodyEditor; }
  VornFoundation::ActionButton* cancelButton() const { return m_cancel; }
  VornFoundation::ActionButton* saveButton() const { return m_save; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void textsChanged();

  Options m_options;
  QLineEdit* m_nameField;
  VornFoundation::MultilineEditor* m_bodyEditor;
  VornFoundation::ActionButton* m_cancel;
  VornFoundation::ActionButton* m_save;
};

}  // namespace vorn
