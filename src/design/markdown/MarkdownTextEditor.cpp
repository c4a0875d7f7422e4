#include "design/markdown/MarkdownTextEditor.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/UnbrokenRunWrapping.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {

namespace {

// The union of the line segments a range covers, in document coordinates.
QRectF documentRectOfRange(QTextDocument* document, int from, int to) {
  QRectF result;
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
    const QTextLayout* lines = block.layout();
    if (!lines) continue;
    const QPointF origin = layout->blockBoundingRect(block).topLeft();
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      const int lineStart = block.position() + line.textStart();
      const int lineEnd = lineStart + line.textLength();
      const int start = std::max(from, lineStart);
      const int end = std::min(to, lineEnd);
      if (start >= end) continue;
      const double x1 = line.cursorToX(start - block.position());
      const double x2 = line.cursorToX(end - block.position());
      const QRectF segment = QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin);
      result = result.isNull() ? segment : result.united(segment);
    }
  }
  return result;
}

// The editor's text view. Each edit the user makes runs as one edit block of the document, so that the styling's
// paragraph changes can join it (an edit outside a block cannot be joined and would leave the styling as an undo
// step of its own). Undo and redo themselves stay outside: they restore the paragraph looks they undo.
class MarkdownEditingTextView final : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Tab types a tab (Markdown nests lists and code by indenting); Ctrl+Tab and Ctrl+Shift+Tab take the keyboard
    // on to the next control and back, as the platform has it for a field that keeps Tab for itself.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
      const bool backwards = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
      QWidget::focusNextPrevChild(!backwards);
      return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
      QTextEdit::keyPressEvent(event);
      return;
    }
    asOneEdit([&] { QTextEdit::keyPressEvent(event); });
  }
  void inputMethodEvent(QInputMethodEvent* event) override {
    asOneEdit([&] { QTextEdit::inputMethodEvent(event); });
  }
  void dropEvent(QDropEvent* event) override {
    asOneEdit([&] { QTextEdit::dropEvent(event); });
  }
  void insertFromMimeData(const QMimeData* source) override {
    // The insertion lays the paragraph out at once: a long unbroken run must find the wrapping that suits it.
    if (source && source->hasText() && UnbrokenRunWrapping::hasLongUnbrokenRun(source->text())) {
      setWordWrapMode(QTextOption::WrapAnywhere);
    }
    asOneEdit([&] { QTextEdit::insertFromMimeData(source); });
  }

 private:
  template <typename Edit>
  void asOneEdit(Edit&& edit) {
    QTextCursor block(document());
    block.beginEditBlock();
    edit();
    block.endEditBlock();
  }
};

}  // namespace

QRectF MarkdownTextEditorController::rect(MarkdownRange range) const {
  if (!m_textView || !m_editor) return {};
  const int length = m_textView->document()->characterCount() - 1;
  if (range.location < 0 || range.length < 1 || range.end() > length) return {};
  return m_editor->selectionRect(range);
}

MarkdownTextEditor::MarkdownTextEditor(MarkdownTextEditorOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_textView(new MarkdownEditingTextView(this)),
      m_scrolling(m_options.isScrollEnabled) {
  m_textView->setObjectName(QStringLiteral("vorn-markdown-text-view"));
  m_textView->setFrameShape(QFrame::NoFrame);
  m_textView->setAcceptRichText(false);
  m_textView->setUndoRedoEnabled(true);
  m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
  m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_textView->setVerticalScrollBarPolicy(m_scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  m_textView->document()->setDocumentMargin(0);
  m_textView->viewport()->setAutoFillBackground(false);
  m_textView->setAutoFillBackground(false);
  QPalette palette = m_textView->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
  }
  m_textView->setPalette(palette);
  m_textView->setReadOnly(!m_options.isEditable);
  m_textView->setTextInteractionFlags(m_options.isEditable ? Qt::TextEditorInteraction
                                                           : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_textView->installEventFilter(this);
  m_textView->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_textView);
  if (!m_scrolling) {
    // As tall as the text at the width it is given.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  showText(m_options.text.get());
  restyleIfNeeded();
  pointControllerAtTextView();

  connect(m_textView, &QTextEdit::textChanged, this, &MarkdownTextEditor::textDidChange);
  connect(m_textView, &QTextEdit::cursorPositionChanged, this, &MarkdownTextEditor::selectionDidChange);
  connect(m_textView, &QTextEdit::selectionChanged, this, &MarkdownTextEditor::selectionDidChange);
  if (m_scrolling) {
    // Every move of the visible part, as the scroll bars see it.
    auto viewportMoved = [this] {
      if (m_options.onViewportChange) m_options.onViewportChange();
    };
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this, viewportMoved);
    connect(m_textView->horizontalScrollBar(), &QScrollBar::valueChanged, this, viewportMoved);
  }
}

MarkdownTextEditor::~MarkdownTextEditor() {
  // The text view outlives this part of the editor while the widget tree goes: nothing it sends on its way out
  // (a lost focus, a last selection) may reach the owner's callbacks.
  m_textView->removeEventFilter(this);
  m_textView->viewport()->removeEventFilter(this);
  m_textView->disconnect(this);
  m_textView->verticalScrollBar()->disconnect(this);
  m_textView->horizontalScrollBar()->disconnect(this);
}

void MarkdownTextEditor::pointControllerAtTextView() {
  if (!m_options.controller) return;
  m_options.controller->m_textView = m_textView;
  m_options.controller->m_editor = this;
}

QString MarkdownTextEditor::currentText() const {
  // The raw text keeps non-breaking spaces, which toPlainText() turns into spaces.
  QString text = m_textView->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void MarkdownTextEditor::refresh() { setOptions(m_options); }

void MarkdownTextEditor::setOptions(MarkdownTextEditorOptions options) {
  m_options = std::move(options);
  pointControllerAtTextView();

  const QString bound = m_options.text.get();
  const bool replaced = currentText() != bound;
  if (replaced) showText(bound);

  if (m_textView->isReadOnly() == m_options.isEditable) {
    m_textView->setReadOnly(!m_options.isEditable);
    m_textView->setTextInteractionFlags(
        m_options.isEditable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }

  if (restyleIfNeeded() || replaced) {
    updateGeometry();
    if (QLayout* own = layout()) own->activate();
    // The styled text may have changed height; the owner hears of it once this update is over.
    QTimer::singleShot(0, this, [this] {
      if (m_options.onViewportChange) m_options.onViewportChange();
    });
  }

  if (m_options.isFocused && !m_textView->hasFocus()) {
    QTimer::singleShot(0, m_textView, [view = m_textView] {
      if (isInSight(view)) view->setFocus(Qt::OtherFocusReason);
    });
  }
}

void MarkdownTextEditor::showText(const QString& text) {
  m_applyingExternalUpdate = true;
  const QTextOption::WrapMode mode = UnbrokenRunWrapping::wrapModeFor(text);
  if (m_textView->document()->pageSize().isNull()) {
    // A view that has not been shown yet lays nothing out until it is: the text, its wrapping and (after this) its
    // styling go straight in, and the first layout comes with the view's first size. The scroll bar a long text is
    // sure to need is there for that layout, so that it does not come after it and narrow the view.
    followWrapMode(text);
    m_textView->setPlainText(text);
    m_barHeldForFirstLayout = m_scrolling && isSurelyTallerThan(text, largestViewSize());
    if (m_scrolling) {
      m_textView->setVerticalScrollBarPolicy(m_barHeldForFirstLayout ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    }
    m_applyingExternalUpdate = false;
    return;
  }
  // The text arrives in a document of its own, wrapped and styled before the view holds it, so the view lays it out
  // once. Set into the view's document, a long paragraph was laid out three times over: as the text went in, again
  // when the scroll bar came and narrowed the view, and again for its looks. Like the view's own document until it
  // is shown, the new one has no page size, which keeps its layout from running before the view gives it one.
  auto* document = new QTextDocument(m_textView);
  document->setPageSize(QSizeF(0, 0));
  document->documentLayout()->setPaintDevice(m_textView->viewport());
  document->setDocumentMargin(m_textView->document()->documentMargin());
  QTextOption option = m_textView->document()->defaultTextOption();
  option.setWrapMode(mode);
  document->setDefaultTextOption(option);
  document->setPlainText(text);
  m_styledText = text;
  m_styledConfiguration = m_options.configuration;
  applyStyle(document);

  // The old text goes first, into an empty document: the wrapping changes and the scroll bar comes or goes with
  // nothing to lay out again (a long unbroken text laid out again at word boundaries took minutes).
  // The view's first document is its own and goes with the swap; the later ones are this editor's.
  const QPointer<QTextDocument> previous = m_textView->document();
  auto* empty = new QTextDocument(m_textView);
  empty->setDocumentMargin(document->documentMargin());
  m_textView->setDocument(empty);
  if (previous && previous->parent() == m_textView) delete previous;
  m_textView->setWordWrapMode(mode);
  // A text sure to be taller than the view has its scroll bar before it is laid out, so that the bar's coming does
  // not narrow the view and lay the text out again. The bar stays only while the text needs it.
  QScrollBar* bar = m_textView->verticalScrollBar();
  const bool barComesFirst = m_scrolling && m_textView->isVisible() && !bar->isVisible() &&
                             isSurelyTallerThan(text, m_textView->viewport()->size());
  if (barComesFirst) m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_textView->setDocument(document);
  delete empty;
  if (barComesFirst) m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_applyingExternalUpdate = false;
}

bool MarkdownTextEditor::isSurelyTallerThan(const QString& text, QSize view) const {
  // A cautious lower bound of the text's height from its length: no stretch of text is narrower than a quarter of
  // the body's average character for its length, and no line is lower than a third of the body's. A guess too low
  // only costs a second layout.
  const std::optional<QFont> body = MarkdownTextStyler::baseAttributes(m_options.configuration).font;
  const QFontMetricsF metrics(body ? *body : m_textView->font());
  const double characters = static_cast<double>(text.size());
  const double lines = characters * metrics.averageCharWidth() / 4 / std::max(view.width(), 1) +
                       static_cast<double>(text.count(QLatin1Char('\n')));
  return lines * metrics.height() / 3 > 2.0 * view.height();
}

QSize MarkdownTextEditor::largestViewSize() const {
  // No view is larger than the screen it is on.
  const QScreen* screen = m_textView->screen();
  return screen ? screen->virtualSize() : QSize(8192, 8192);
}

bool MarkdownTextEditor::restyleIfNeeded() {
  const QString text = currentText();
  if (m_styledText == text && m_styledConfiguration == m_options.configuration) return false;
  m_styledText = text;
  m_styledConfiguration = m_options.configuration;
  applyStyle(m_textView->document());
  return true;
}

void MarkdownTextEditor::applyStyle(QTextDocument* document) {
  m_restyling = true;
  const MarkdownTextEditorConfiguration& configuration = m_options.configuration;
  const MarkdownAttributes base = MarkdownTextStyler::baseAttributes(configuration);
  // The caret, an empty editor and the first character typed into it take the body look.
  if (base.font && document->defaultFont() != *base.font) document->setDefaultFont(*base.font);
  QPalette palette = m_textView->palette();
  if (palette.color(QPalette::Text) != configuration.foregroundColor) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::Text, configuration.foregroundColor);
    }
    m_textView->setPalette(palette);
  }
  if (!m_styledText->isEmpty()) MarkdownTextStyler::apply(document, *m_styledText, configuration);
  m_restyling = false;
  if (!m_scrolling) updateGeometry();
  Q_EMIT restyled();
}

void MarkdownTextEditor::textDidChange() {
  if (m_applyingExternalUpdate || m_restyling) return;
  const QString text = currentText();
  followWrapMode(text);
  m_options.text.set(text);
  restyleIfNeeded();
}

void MarkdownTextEditor::followWrapMode(const QString& text) {
  const QTextOption::WrapMode mode = UnbrokenRunWrapping::wrapModeFor(text);
  if (m_textView->wordWrapMode() != mode) m_textView->setWordWrapMode(mode);
}

void MarkdownTextEditor::selectionDidChange() {
  if (m_applyingExternalUpdate || m_restyling || !m_options.onSelectionChange) return;
  const QTextCursor cursor = m_textView->textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QString text = currentText();
  if (start < 0 || end > text.size()) return;
  const MarkdownRange range{start, end - start};
  MarkdownTextSelection selection{range, range.length >= 1 ? text.mid(start, range.length) : QString(),
                                  selectionRect(range)};
  // A rectangle that moved alone is no new selection.
  if (m_lastReportedSelection && m_lastReportedSelection->range == selection.range &&
      m_lastReportedSelection->text == selection.text) {
    return;
  }
  m_lastReportedSelection = selection;
  m_options.onSelectionChange(selection);
}

QRectF MarkdownTextEditor::selectionRect(MarkdownRange range) const {
  if (range.length <= 0) return {};
  const QRectF inDocument = documentRectOfRange(m_textView->document(), range.location, range.end());
  if (inDocument.isNull()) return {};
  const QPoint viewportOrigin = m_textView->viewport()->mapTo(this, QPoint(0, 0));
  const QPointF scrolled(m_textView->horizontalScrollBar()->value(), m_textView->verticalScrollBar()->value());
  return inDocument.translated(QPointF(viewportOrigin) - scrolled);
}

int MarkdownTextEditor::heightForWidth(int width) const {
  QTextDocument* document = m_textView->document();
  const double previous = document->textWidth();
  if (previous == width) return static_cast<int>(std::ceil(document->size().height()));
  document->setTextWidth(width);
  const int height = static_cast<int>(std::ceil(document->size().height()));
  document->setTextWidth(previous);
  return height;
}

QSize MarkdownTextEditor::sizeHint() const {
  if (m_scrolling) return QWidget::sizeHint();
  const int width = std::max(this->width(), 1);
  return {width, heightForWidth(width)};
}

bool MarkdownTextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_textView->viewport() && m_scrolling) {
    QWidget* viewport = m_textView->viewport();
    if (event->type() == QEvent::Resize && !viewport->isVisible() && m_textView->window()->isVisible()) {
      // A view hidden in a shown window (an inspector built for a selection, then left behind) lays out no text
      // for nobody: each new width laid a long text out whole. It catches up at the size it has when it shows.
      m_layoutHeldWhileHidden = true;
      return true;
    }
    if (event->type() == QEvent::Show && m_layoutHeldWhileHidden) {
      m_layoutHeldWhileHidden = false;
      QResizeEvent resize(viewport->size(), QSize(static_cast<int>(m_textView->document()->textWidth()), -1));
      QCoreApplication::sendEvent(viewport, &resize);
    }
    if (event->type() == QEvent::Show && m_barHeldForFirstLayout) {
      // Laid out with its bar at its first size; from now on the bar comes and goes as the text needs it.
      m_barHeldForFirstLayout = false;
      QTimer::singleShot(0, m_textView,
                         [view = m_textView] { view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); });
    }
  }
  if (watched == m_textView) {
    if (event->type() == QEvent::FocusIn && m_options.onFocusChange) m_options.onFocusChange(true);
    if (event->type() == QEvent::FocusOut && m_options.onFocusChange) m_options.onFocusChange(false);
  } else if (watched == m_textView->viewport() && event->type() == QEvent::Wheel && !m_scrolling) {
    // A text as tall as itself has nothing to scroll: the wheel goes on to the container.
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
