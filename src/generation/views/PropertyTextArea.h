#pragma once

#include "generation/views/PropertyFramedField.h"

#include <QString>
#include <QWidget>

#include <functional>

class QTextEdit;

namespace vorn {

// Fields of a PropertyTextArea, in order. Callers fill every field.
struct PropertyTextAreaOptions {
  QString draft;        // the text the area starts with; read only when the area is made
  QString placeholder;  // shown while the draft is empty
  QString slug;
  std::function<void(const QString&)> onCommit;  // the whole text after every change
};

// A long text parameter (a negative prompt) over the framed background: a plain-text editor that grows with its
// text from 64 to 154 points and scrolls beyond, a divider, and a footer counting the characters a person sees.
// The text is the area's own draft: a parent's later options never replace it. Every change reports the whole
// text (the start text is not reported). Identifier "generation-property-text-<slug>", labelled "<slug> text".
// Main thread.
class PropertyTextArea : public PropertyFramedField {
  Q_OBJECT

 public:
  explicit PropertyTextArea(PropertyTextAreaOptions options, QWidget* parent = nullptr);

  static constexpr double kEditorMinimumHeight = 64.0;
  static constexpr double kEditorMaximumHeight = 154.0;
  static constexpr double kFooterHeight = 28.0;

  const PropertyTextAreaOptions& options() const { return m_options; }
  // A new placeholder, slug and callback; the draft stays.
  void setOptions(PropertyTextAreaOptions options);

  QString draft() const;
  bool isPlaceholderShown() const;
  // The footer's count: user-perceived characters of the draft.
  QString countText() const;
  QTextEdit* editor() const { return m_editor; }
  // The height the editor takes now, between the minimum and the maximum.
  double editorHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void fitHeight();

  PropertyTextAreaOptions m_options;
  QTextEdit* m_editor;
};

}  // namespace vorn
