#include "ShownWindowFixture.h"

#include "design/markdown/MarkdownTextEditor.h"
#include "support/LongCardTexts.h"
#include "support/ThreadCpuClock.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn::VornFoundation {
namespace {

MarkdownTextEditorConfiguration editorConfiguration() {
  MarkdownTextEditorConfiguration configuration;
  configuration.fontSize = 14;
  configuration.foregroundColor = QColor(230, 220, 210);
  configuration.paragraphSpacing = 6;
  configuration.headingParagraphSpacing = 12;
  return configuration;
}

// The font the layout draws the character at `position` in.
QFont shownFontAt(QTextDocument* document, int position) {
  const QTextBlock block = document->findBlock(position);
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    const int offset = position - block.position();
    if (offset >= range.start && offset < range.start + range.length) return range.format.font();
  }
  return document->defaultFont();
}

class MarkdownTextEditorTest : public ShownWindowFixture {
 protected:
  // The editors report into this fixture's members, which go before the window does.
  ~MarkdownTextEditorTest() override {
    qDeleteAll(m_window.findChildren<MarkdownTextEditor*>(Qt::FindDirectChildrenOnly));
  }

  MarkdownTextEditor* makeEditor(QString text, bool scrolling = true) {
    m_text = std::make_shared<QString>(std::move(text));
    MarkdownTextEditorOptions options;
    options.text = Binding<QString>([this] { return *m_text; },
                                    [this](const QString& next) {
                                      ++m_writes;
                                      *m_text = next;
                                    });
    options.configuration = editorConfiguration();
    options.isScrollEnabled = scrolling;
    options.onSelectionChange = [this](const MarkdownTextSelection& selection) { m_selections.append(selection); };
    options.onViewportChange = [this] { ++m_viewportChanges; };
    options.onFocusChange = [this](bool focused) { m_focusChanges.append(focused); };
    options.controller = m_controller;
    auto* editor = place(new MarkdownTextEditor(std::move(options)));
    editor->setFixedSize(320, 200);
    QObject::connect(editor, &MarkdownTextEditor::restyled, [this] { ++m_restyles; });
    return editor;
  }

  void focus(MarkdownTextEditor* editor) {
    m_window.activateWindow();
    editor->textView()->setFocus();
    QApplication::processEvents();
  }
  void moveCaret(MarkdownTextEditor* editor, int position) {
    QTextCursor cursor = editor->textView()->textCursor();
    cursor.setPosition(position);
    editor->textView()->setTextCursor(cursor);
  }
  void resetCounts() {
    m_writes = 0;
    m_restyles = 0;
    m_viewportChanges = 0;
    m_selections.clear();
  }

  std::shared_ptr<QString> m_text;
  std::shared_ptr<MarkdownTextEditorController> m_controller = std::make_shared<MarkdownTextEditorController>();
  int m_writes = 0;
  int m_restyles = 0;
  int m_viewportChanges = 0;
  QList<MarkdownTextSelection> m_selections;
  QList<bool> m_focusChanges;
};

TEST_F(MarkdownTextEditorTest, AKeystrokeWritesTheTextOnceAndRestylesOnce) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("# Titl"));
  focus(editor);
  moveCaret(editor, 6);
  resetCounts();
  QTest::keyClick(editor->textView(), Qt::Key_E);
  EXPECT_EQ(*m_text, QStringLiteral("# Title"));
  EXPECT_EQ(m_writes, 1);
  EXPECT_EQ(m_restyles, 1);
  EXPECT_DOUBLE_EQ(shownFontAt(editor->textView()->document(), 6).pointSizeF(), 14 + 11);

  // The update that follows finds everything in place.
  editor->refresh();
  QApplication::processEvents();
  EXPECT_EQ(m_writes, 1);
  EXPECT_EQ(m_restyles, 1);
  EXPECT_EQ(m_viewportChanges, 0);
}

// Markdown nests lists and code by indenting, so Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab take the keyboard on to
// the next control and back, and type nothing.
TEST_F(MarkdownTextEditorTest, TabIndentsWhileCtrlTabMovesTheKeyboardOn) {
  auto* before = place(new QLineEdit);
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("- item"));
  auto* after = place(new QLineEdit);
  focus(editor);
  moveCaret(editor, 0);
  QTest::keyClick(editor->textView(), Qt::Key_Tab);
  EXPECT_EQ(*m_text, QStringLiteral("\t- item"));
  EXPECT_TRUE(editor->textView()->hasFocus());

  QTest::keyClick(editor->textView(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(after->hasFocus()) << "Ctrl+Tab stayed in the editor";
  editor->textView()->setFocus();
  QTest::keyClick(editor->textView(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus()) << "Ctrl+Shift+Tab stayed in the editor";
  EXPECT_EQ(*m_text, QStringLiteral("\t- item"));
}

TEST_F(MarkdownTextEditorTest, AKeystrokeRestylesTheLinesItReachesBeyondItsOwn) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("*one\ntwo\nthree"));
  QTextDocument* document = editor->textView()->document();
  EXPECT_FALSE(shownFontAt(document, 1).italic());
  focus(editor);
  moveCaret(editor, 8);
  QTest::keyClick(editor->textView(), Qt::Key_Asterisk);
  ASSERT_EQ(*m_text, QStringLiteral("*one\ntwo*\nthree"));
  EXPECT_TRUE(shownFontAt(document, 1).italic()) << "the line above the closing asterisk";
  EXPECT_TRUE(shownFontAt(document, 5).italic());
  EXPECT_FALSE(shownFontAt(document, 11).italic());
  QTest::keyClick(editor->textView(), Qt::Key_Backspace);
  EXPECT_FALSE(shownFontAt(document, 1).italic());
}

TEST_F(MarkdownTextEditorTest, AnOutsideTextIsShownRestyledOnceAndNotWrittenBack) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("before"));
  resetCounts();
  *m_text = QStringLiteral("## After\nbody");
  editor->refresh();
  EXPECT_EQ(editor->textView()->toPlainText(), *m_text);
  EXPECT_EQ(m_writes, 0);
  EXPECT_TRUE(m_selections.isEmpty());
  EXPECT_EQ(m_restyles, 1);
  EXPECT_EQ(m_viewportChanges, 0) << "the viewport is told after the update";
  QApplication::processEvents();
  EXPECT_EQ(m_viewportChanges, 1);

  // Nothing new: nothing set, styled or told.
  editor->refresh();
  QApplication::processEvents();
  EXPECT_EQ(m_restyles, 1);
  EXPECT_EQ(m_viewportChanges, 1);
}

TEST_F(MarkdownTextEditorTest, AConfigurationChangeRestylesAndKeepsTheSelection) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("# Title"));
  QTextCursor cursor = editor->textView()->textCursor();
  cursor.setPosition(2);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  editor->textView()->setTextCursor(cursor);
  resetCounts();
  MarkdownTextEditorOptions options = editor->options();
  options.configuration.showsSyntaxMarkers = false;
  editor->setOptions(options);
  EXPECT_EQ(m_restyles, 1);
  EXPECT_DOUBLE_EQ(shownFontAt(editor->textView()->document(), 0).pointSizeF(), 0.1);
  EXPECT_EQ(editor->textView()->textCursor().selectionStart(), 2);
  EXPECT_EQ(editor->textView()->textCursor().selectionEnd(), 5);
}

TEST_F(MarkdownTextEditorTest, ReportsEachNewSelectionOnceWithItsRectangle) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("Hello world\nsecond line"));
  resetCounts();
  moveCaret(editor, 3);
  ASSERT_EQ(m_selections.size(), 1);
  EXPECT_EQ(m_selections[0].range, (MarkdownRange{3, 0}));
  EXPECT_TRUE(m_selections[0].text.isEmpty());
  EXPECT_EQ(m_selections[0].rect, QRectF());

  QTextCursor cursor = editor->textView()->textCursor();
  cursor.setPosition(6);
  cursor.setPosition(11, QTextCursor::KeepAnchor);
  editor->textView()->setTextCursor(cursor);
  ASSERT_EQ(m_selections.size(), 2);
  EXPECT_EQ(m_selections[1].text, QStringLiteral("world"));
  EXPECT_GT(m_selections[1].rect.width(), 0);
  EXPECT_GT(m_selections[1].rect.left(), 0);
  EXPECT_EQ(m_selections[1].rect, m_controller->rect({6, 5}));

  // The same range and text again (from the other end) is no new selection.
  cursor.setPosition(11);
  cursor.setPosition(6, QTextCursor::KeepAnchor);
  editor->textView()->setTextCursor(cursor);
  EXPECT_EQ(m_selections.size(), 2);

  // Without a listener nothing is reported, and the last report stays.
  MarkdownTextEditorOptions options = editor->options();
  options.onSelectionChange = nullptr;
  editor->setOptions(options);
  moveCaret(editor, 1);
  EXPECT_EQ(m_selections.size(), 2);
  ASSERT_TRUE(editor->lastReportedSelection());
  EXPECT_EQ(editor->lastReportedSelection()->text, QStringLiteral("world"));
}

TEST_F(MarkdownTextEditorTest, TheControllerMeasuresOnlyRangesWithinALiveText) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("Some text"));
  EXPECT_EQ(m_controller->textView(), editor->textView());
  const struct {
    MarkdownRange range;
    bool measured;
  } cases[] = {{{0, 4}, true}, {{5, 4}, true}, {{2, 0}, false}, {{5, 5}, false}, {{-1, 2}, false}, {{20, 1}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(m_controller->rect(c.range).isNull(), !c.measured) << c.range.location << "+" << c.range.length;
  }
  delete editor;
  EXPECT_EQ(m_controller->textView(), nullptr);
  EXPECT_EQ(m_controller->rect({0, 4}), QRectF());
}

TEST_F(MarkdownTextEditorTest, UndoUndoesTextNeverTheStyling) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("Title"));
  QTextDocument* document = editor->textView()->document();
  EXPECT_EQ(document->availableUndoSteps(), 0) << "the first styling is no undo step";
  focus(editor);
  moveCaret(editor, 0);
  QTest::keyClick(editor->textView(), Qt::Key_NumberSign);
  QTest::keyClick(editor->textView(), Qt::Key_Space);
  ASSERT_EQ(*m_text, QStringLiteral("# Title"));
  EXPECT_DOUBLE_EQ(document->begin().blockFormat().topMargin(), 12) << "a heading paragraph";

  // Typing one more character and undoing removes just that character.
  moveCaret(editor, 7);
  QTest::keyClick(editor->textView(), Qt::Key_S);
  ASSERT_EQ(*m_text, QStringLiteral("# Titles"));
  QTest::keyClick(editor->textView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(*m_text, QStringLiteral("# Title"));

  // A new look in between adds no step of its own either.
  MarkdownTextEditorOptions options = editor->options();
  options.configuration.showsSyntaxMarkers = false;
  editor->setOptions(options);
  while (document->isUndoAvailable() && *m_text != QStringLiteral("Title")) {
    const QString before = *m_text;
    QTest::keyClick(editor->textView(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(*m_text, before) << "an undo step that changed no text";
  }
  EXPECT_EQ(*m_text, QStringLiteral("Title"));
  EXPECT_DOUBLE_EQ(document->begin().blockFormat().topMargin(), 0) << "back to a body paragraph";
}

// A text from outside (another card selected) comes into a document of its own; the editor goes on as before with it:
// styled, typed into, written back, undone only as far as the new text, and its selections reported.
TEST_F(MarkdownTextEditorTest, ATextFromOutsideIsEditedAndUndoneAsTheEditorsOwn) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("The first card"));
  focus(editor);
  QTextEdit* view = editor->textView();
  *m_text = QStringLiteral("# Second\nits body");
  editor->refresh();
  QApplication::processEvents();
  resetCounts();
  EXPECT_TRUE(view->hasFocus());
  EXPECT_DOUBLE_EQ(shownFontAt(view->document(), 3).pointSizeF(), 14 + 11) << "the heading";
  EXPECT_DOUBLE_EQ(view->document()->begin().blockFormat().topMargin(), 12);

  moveCaret(editor, 8);
  QTest::keyClick(view, Qt::Key_S);
  EXPECT_EQ(*m_text, QStringLiteral("# Seconds\nits body"));
  EXPECT_EQ(m_writes, 1);
  EXPECT_EQ(m_restyles, 1);
  ASSERT_FALSE(m_selections.isEmpty());
  EXPECT_EQ(m_selections.last().range, (MarkdownRange{9, 0}));
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(*m_text, QStringLiteral("# Second\nits body"));
  EXPECT_FALSE(view->document()->isUndoAvailable()) << "nothing of the first card is left to undo";
}

TEST_F(MarkdownTextEditorTest, TheFirstCharacterOfAnEmptyEditorTakesTheBodyLook) {
  MarkdownTextEditor* editor = makeEditor(QString());
  const QFont body = *MarkdownTextStyler::baseAttributes(editorConfiguration()).font;
  EXPECT_EQ(editor->textView()->document()->defaultFont(), body);
  EXPECT_EQ(editor->textView()->palette().color(QPalette::Text), editorConfiguration().foregroundColor);
  focus(editor);
  QTest::keyClick(editor->textView(), Qt::Key_A);
  EXPECT_EQ(shownFontAt(editor->textView()->document(), 0), body);
}

TEST_F(MarkdownTextEditorTest, PastedRichTextArrivesPlain) {
  MarkdownTextEditor* editor = makeEditor(QString());
  focus(editor);
  auto* mime = new QMimeData;
  mime->setHtml(QStringLiteral("<b>bold</b>"));
  mime->setText(QStringLiteral("bold"));
  QApplication::clipboard()->setMimeData(mime);
  editor->textView()->paste();
  EXPECT_EQ(*m_text, QStringLiteral("bold"));
  QTextCursor cursor(editor->textView()->document());
  cursor.setPosition(2);
  EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(MarkdownTextEditorTest, FocusIsReportedAndRequestedOnTheNextTurn) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("text"));
  auto* other = place(new QLineEdit);
  m_window.activateWindow();
  other->setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(editor->textView()->hasFocus());
  m_focusChanges.clear();

  MarkdownTextEditorOptions options = editor->options();
  options.isFocused = true;
  editor->setOptions(options);
  EXPECT_FALSE(editor->textView()->hasFocus()) << "not before the next turn";
  QApplication::processEvents();
  EXPECT_TRUE(editor->textView()->hasFocus());
  EXPECT_EQ(m_focusChanges, QList<bool>{true});

  // false never takes the focus away.
  options.isFocused = false;
  editor->setOptions(options);
  QApplication::processEvents();
  EXPECT_TRUE(editor->textView()->hasFocus());
  other->setFocus();
  EXPECT_EQ(m_focusChanges, (QList<bool>{true, false}));
}

TEST_F(MarkdownTextEditorTest, ReadOnlyTextStaysSelectable) {
  MarkdownTextEditor* editor = makeEditor(QStringLiteral("fixed"));
  MarkdownTextEditorOptions options = editor->options();
  options.isEditable = false;
  editor->setOptions(options);
  focus(editor);
  QTest::keyClick(editor->textView(), Qt::Key_X);
  EXPECT_EQ(*m_text, QStringLiteral("fixed"));
  EXPECT_TRUE(editor->textView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_TRUE(editor->textView()->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
}

// How long one layout of the text takes with the looks and the wrapping the editor gives it, at the width of the
// editor's view: the text and its styling put into a document of its own first, the layout timed alone.
double oneLayoutOf(const QString& text, const QTextEdit* view) {
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setDefaultFont(view->document()->defaultFont());
  document.setDefaultTextOption(view->document()->defaultTextOption());
  document.setPlainText(text);
  MarkdownTextStyler::apply(&document, text, editorConfiguration());
  test::ThreadCpuClock took;
  document.setTextWidth(view->viewport()->width());
  (void)document.size();
  return took.elapsed();
}

// Selecting one card after another hands the editor one long text after another. Each change of card answers
// quickly whichever way the wrapping goes and whatever came before, and shows the new text wrapped its way, styled,
// with its caret at the start and nothing to undo. The old text goes before the wrapping changes for the new one (a
// long unbroken text laid out again at word boundaries took minutes), and the new text is laid out once: set into
// the shown document, a long paragraph was laid out three times (as it went in, when the scroll bar came, and for
// its looks), so each step is held to well under three layouts of its text, one timed right after it.
TEST_F(MarkdownTextEditorTest, ALongTextAfterALongTextOfTheOtherWrappingIsShownQuickly) {
  const QString unbroken = test::LongCardTexts::longUnbrokenRun();
  const QString words = test::LongCardTexts::megabyteOfWords();
  const QString paragraphs = test::LongCardTexts::megabyteInParagraphs();
  const QString shortCard = QStringLiteral("A short card.");
  struct Step {
    const char* name;
    QString text;
    QTextOption::WrapMode mode;
  };
  const Step steps[] = {
      {"a card of words after an unbroken one", words, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"an unbroken card after one of words", unbroken, QTextOption::WrapAnywhere},
      {"words again", words, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"unbroken again", unbroken, QTextOption::WrapAnywhere},
      {"paragraphs after an unbroken card", paragraphs, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a short card", shortCard, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"words after a short card, the scroll bar coming", words, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a short card again", shortCard, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"unbroken after a short card", unbroken, QTextOption::WrapAnywhere},
  };
  MarkdownTextEditor* editor = makeEditor(unbroken);
  ASSERT_EQ(editor->textView()->wordWrapMode(), QTextOption::WrapAnywhere);
  QTextEdit* view = editor->textView();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    *m_text = step.text;
    test::ThreadCpuClock took;
    editor->refresh();
    QApplication::processEvents();
    const double stepTook = took.elapsed();
    const double layoutTook = oneLayoutOf(step.text, view);
    RecordProperty(step.name, std::to_string(std::lround(stepTook)) + " ms; one layout " +
                                  std::to_string(std::lround(layoutTook)) + " ms");
    if (step.text.size() > 100000) {
      // Generous for a loaded machine and the sanitizers' builds; laid out the old way it took minutes.
      EXPECT_LT(stepTook, 30000);
      EXPECT_LT(stepTook, 2.5 * layoutTook + 150) << "one layout takes " << layoutTook << " ms";
    }
    EXPECT_EQ(view->wordWrapMode(), step.mode);
    EXPECT_EQ(view->document()->defaultTextOption().wrapMode(), step.mode);
    EXPECT_EQ(view->toPlainText().size(), step.text.size());
    EXPECT_EQ(view->textCursor().position(), 0);
    EXPECT_FALSE(view->document()->isUndoAvailable());
    EXPECT_EQ(view->verticalScrollBar()->isVisible(), step.text.size() > 100000);
    EXPECT_DOUBLE_EQ(shownFontAt(view->document(), 0).pointSizeF(), 14);
  }
}

// An inspector builds its editor with the card's text before it shows, and may leave one hidden in its shown window
// while the panels around it settle. The text is laid out once, when the view shows at its size, with the scroll
// bar the long text needs already in place: laid out at each size it passed while hidden, and again when the bar
// came, a megabyte took seconds. Each case is held to well under two layouts of its text, timed right after.
TEST_F(MarkdownTextEditorTest, ALongTextIsLaidOutOnceWhenItsViewShows) {
  const QString words = test::LongCardTexts::megabyteOfWords();
  const struct {
    const char* name;
    bool resizedWhileHidden;
  } cases[] = {
      {"built with its text, then shown", false},
      {"resized while hidden in a shown window, then shown", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkdownTextEditor* editor = makeEditor(QStringLiteral("A card"));
    editor->hide();
    test::ThreadCpuClock took;
    *m_text = words;
    auto* built = new MarkdownTextEditor(editor->options());
    built->setFixedSize(320, 200);
    m_layout->addWidget(built);
    m_layout->activate();
    built->hide();
    QApplication::processEvents();
    if (c.resizedWhileHidden) {
      for (int width : {280, 300, 320}) {
        built->setFixedSize(width, 200);
        QApplication::processEvents();
      }
    }
    built->show();
    QApplication::processEvents();
    const double shownTook = took.elapsed();
    QTextEdit* view = built->textView();
    // The slower of two layouts timed after it, so that a busy moment in the step is not held to a quiet one.
    const double layoutTook = std::max(oneLayoutOf(words, view), oneLayoutOf(words, view));
    RecordProperty(c.name, std::to_string(std::lround(shownTook)) + " ms; one layout " +
                               std::to_string(std::lround(layoutTook)) + " ms");
    EXPECT_LT(shownTook, 1.8 * layoutTook + 150) << "one layout takes " << layoutTook << " ms";
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    EXPECT_EQ(view->document()->textWidth(), view->viewport()->width()) << "laid out at the width it shows";
    EXPECT_GT(view->document()->size().height(), 100 * view->viewport()->height());
    EXPECT_DOUBLE_EQ(shownFontAt(view->document(), 0).pointSizeF(), 14);
    // Once shown, the bar follows the text: a short one has none.
    QApplication::processEvents();
    *m_text = QStringLiteral("A short card.");
    built->refresh();
    QApplication::processEvents();
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    delete built;
    delete editor;
  }
}

TEST_F(MarkdownTextEditorTest, ScrollingReportsEveryViewportMoveAndASizedEditorFollowsItsText) {
  QStringList lines;
  for (int i = 0; i < 60; ++i) lines.append(QStringLiteral("line %1").arg(i));
  MarkdownTextEditor* scrolling = makeEditor(lines.join(u'\n'));
  resetCounts();
  scrolling->textView()->verticalScrollBar()->setValue(40);
  scrolling->textView()->verticalScrollBar()->setValue(80);
  EXPECT_EQ(m_viewportChanges, 2);

  MarkdownTextEditor* sized = makeEditor(QStringLiteral("one line"), false);
  const int oneLine = sized->heightForWidth(320);
  *m_text = lines.join(u'\n');
  sized->refresh();
  EXPECT_GT(sized->heightForWidth(320), oneLine * 30);
  EXPECT_TRUE(sized->sizePolicy().hasHeightForWidth());
  EXPECT_EQ(sized->textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
}  // namespace vorn::VornFoundation
