#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/markdown/MarkdownTextStyler.h"

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vorn::VornFoundation {

class MarkdownTextEditor;

// A selection as the editor reports it. Two selections are the same one when all three fields are.
struct MarkdownTextSelection {
  MarkdownRange range;  // UTF-16 units
  QString text;         // empty for a caret
  QRectF rect;          // the selected glyphs in the editor's coordinates; zero for a caret

  friend bool operator==(const MarkdownTextSelection&, const MarkdownTextSelection&) = default;
};

// Made and kept by the editor's owner to reach the editor's text view: to select and scroll text, and to measure
// where a range is drawn. Its link to the text view empties when the editor goes.
class MarkdownTextEditorController {
 public:
  QTextEdit* textView() const { return m_textView; }
  // Where the range's glyphs are drawn, in the editor's coordinates; a zero rectangle for an empty range, one that
  // does not lie within the text, or once the editor has gone.
  QRectF rect(MarkdownRange range) const;

 private:
  friend class MarkdownTextEditor;
  QPointer<QTextEdit> m_textView;
  QPointer<MarkdownTextEditor> m_editor;
};

// Fields of a MarkdownTextEditor, in order.
struct MarkdownTextEditorOptions {
  Binding<QString> text;  // read at every update, written at every edit
  MarkdownTextEditorConfiguration configuration;
  bool isEditable = true;       // the text stays selectable either way
  bool isFocused = false;       // a request for the keyboard focus: true asks for it, false never takes it away
  bool isScrollEnabled = true;  // read once, when the editor is made
  std::function<void(bool)> onFocusChange;
  std::function<void(const MarkdownTextSelection&)> onSelectionChange;
  std::shared_ptr<MarkdownTextEditorController> controller;
  std::function<void()> onViewportChange;  // the visible part of the text may have moved
};

// Edits Markdown source as plain text and styles it live with the MarkdownTextStyler: pasted rich text arrives
// plain, and the styling never becomes an undo step of its own, so undo only ever undoes text. The text is bound
// both ways; focus and selection changes are reported. It either scrolls its own text or is as tall as its text
// and leaves scrolling to its container. It draws no background and no placeholder.
class MarkdownTextEditor : public QWidget {
  Q_OBJECT

 public:
  explicit MarkdownTextEditor(MarkdownTextEditorOptions options, QWidget* parent = nullptr);
  ~MarkdownTextEditor() override;

  const MarkdownTextEditorOptions& options() const { return m_options; }
  // Takes new fields and brings the text view up to them: the bound text when it differs, the editability, the
  // styling when text or configuration differs from what was styled last, and the focus request.
  void setOptions(MarkdownTextEditorOptions options);
  // The same update with the current fields: re-reads the text binding.
  void refresh();

  QTextEdit* textView() const { return m_textView; }
  bool isScrolling() const { return m_scrolling; }
  const std::optional<MarkdownTextSelection>& lastReportedSelection() const { return m_lastReportedSelection; }
  // The bounding rectangle of the range's glyphs in this widget's coordinates; zero for an empty range.
  QRectF selectionRect(MarkdownRange range) const;

  bool hasHeightForWidth() const override { return !m_scrolling; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 Q_SIGNALS:
  // After each restyle of the text.
  void restyled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString currentText() const;
  bool restyleIfNeeded();
  void applyStyle(QTextDocument* document);
  // Puts a text from outside into the view, styled, wrapped its way and laid out once.
  void showText(const QString& text);
  // Whether the text is sure to be taller than a view of this size, so that it needs the vertical scroll bar.
  bool isSurelyTallerThan(const QString& text, QSize view) const;
  QSize largestViewSize() const;
  // Word wrapping for ordinary text, wrapping anywhere for a text with a very long unbroken run.
  void followWrapMode(const QString& text);
  void textDidChange();
  void selectionDidChange();
  void pointControllerAtTextView();

  MarkdownTextEditorOptions m_options;
  QTextEdit* m_textView;
  bool m_scrolling;
  bool m_applyingExternalUpdate = false;
  bool m_restyling = false;
  bool m_barHeldForFirstLayout = false;
  bool m_layoutHeldWhileHidden = false;
  std::optional<QString> m_styledText;
  std::optional<MarkdownTextEditorConfiguration> m_styledConfiguration;
  std::optional<MarkdownTextSelection> m_lastReportedSelection;
};

}  // namespace vorn::VornFoundation
