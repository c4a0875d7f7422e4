#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

class GlyphButton;

namespace Surface {
class SectionHeader;
}

// Fields of an EditableTextBox, in order.
struct EditableTextBoxOptions {
  QString text;  // the editor's current text: read for the placeholder, the copy button and accessibility
  std::optional<QString> title;
  bool showsCopyButton = false;
  QString copyAccessibilityLabel;
  std::optional<QString> copyAccessibilityIdentifier;
  std::optional<QString> placeholder;  // shown while the text is empty and the editor is not focused
  bool isEditorFocused = false;
  double minBoxHeight = 120.0;
  std::function<QWidget*()> editor;  // builds the editing view, once
};

// Frames a caller's editing view (the Markdown editor, for one) in the text box's card look, under an optional
// section header and copy button, with a placeholder and a minimum height. It edits nothing itself: the caller owns
// the editor and its text, and passes the text and the editor's focus in at every update.
class EditableTextBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kPadding = 12.0;

  explicit EditableTextBox(EditableTextBoxOptions options, QWidget* parent = nullptr);

  const EditableTextBoxOptions& options() const { return m_options; }
  // Takes the caller's new text, focus and settings; the editor made at the start stays.
  void setOptions(EditableTextBoxOptions options);

  QString trimmedText() const;
  bool isPlaceholderShown() const;
  // Puts the trimmed text on the clipboard, unless it is empty.
  void copy() const;

  QWidget* editor() const { return m_editor; }
  QWidget* box() const { return m_box; }
  GlyphButton* copyButton() const { return m_copyButton; }
  Surface::SectionHeader* header() const { return m_header; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildTitleRow();
  void applyOptions();
  void layoutChildren();
  int titleRowHeight() const;

  EditableTextBoxOptions m_options;
  Surface::SectionHeader* m_header = nullptr;
  GlyphButton* m_copyButton = nullptr;
  QWidget* m_box;
  QWidget* m_editor = nullptr;
};

}  // namespace vorn::VornFoundation
