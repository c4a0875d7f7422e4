// Restyling cost of the live Markdown editor after one keystroke in a 20,000-character note (headings, list items
// and emphasis on every line) and after a change of configuration, beside a floor of QTextDocument laying out the same
// text plain; the scanner alone; and the styler's attribute pass without the document.

#include "design/markdown/MarkdownSourceScanner.h"
#include "design/markdown/MarkdownTextEditor.h"
#include "design/markdown/MarkdownTextStyler.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

using namespace VornFoundation;

constexpr int kNoteWidth = 600;

void ensureMarkdownBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_design";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

// About 20,000 characters in which every line carries a construct the styler restyles.
QString benchNote() {
  QString note;
  for (int i = 0; note.size() < 20000; ++i) {
    switch (i % 6) {
      case 0:
        note += QStringLiteral("# Scene %1 with **bold** words\n").arg(i);
        break;
      case 1:
        note += QStringLiteral("The *camera* drifts left while the **crowd** gathers by the harbour wall.\n");
        break;
      case 2:
        note += QStringLiteral("- a list item with *italic* emphasis and more words after it\n");
        break;
      case 3:
        note += QStringLiteral("* another item, **strong** this time, long enough to wrap at the note's width\n");
        break;
      case 4:
        note += QStringLiteral("## Beat %1 *with* emphasis\n").arg(i);
        break;
      default:
        note += QStringLiteral("+ closing item with *one* and **two** markers\n\n");
        break;
    }
  }
  return note;
}

MarkdownTextEditorConfiguration benchConfiguration() {
  MarkdownTextEditorConfiguration configuration;
  configuration.fontSize = 13;
  configuration.foregroundColor = QColor(237, 232, 224);
  configuration.lineSpacing = 2;
  configuration.paragraphSpacing = 6;
  configuration.headingParagraphSpacing = 10;
  return configuration;
}

void typeInto(QWidget* target, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

// One keystroke in the middle of the note: the binding write, the whole restyle and the layout of the whole text.
void BM_MarkdownRestyleAfterKeystroke(benchmark::State& state) {
  ensureMarkdownBenchApplication();
  MarkdownTextEditorOptions options;
  options.text = Binding<QString>::stored(benchNote());
  options.configuration = benchConfiguration();
  MarkdownTextEditor editor(std::move(options));
  editor.resize(kNoteWidth, 800);
  QTextEdit* view = editor.textView();
  view->document()->setTextWidth(kNoteWidth);
  view->document()->documentLayout()->documentSize();
  QTextCursor cursor = view->textCursor();
  cursor.setPosition(view->document()->characterCount() / 2);
  view->setTextCursor(cursor);
  bool insert = true;
  for (auto _ : state) {
    // Alternate a letter and its deletion, so the note keeps its length.
    if (insert) {
      typeInto(view, Qt::Key_X, QStringLiteral("x"));
    } else {
      typeInto(view, Qt::Key_Backspace, QString());
    }
    insert = !insert;
    benchmark::DoNotOptimize(view->document()->documentLayout()->documentSize());
  }
  state.counters["characters"] = static_cast<double>(view->document()->characterCount());
}
BENCHMARK(BM_MarkdownRestyleAfterKeystroke)->Unit(benchmark::kMillisecond);

// A new configuration (markers shown, then collapsed): every line takes a new look and is laid out again.
void BM_MarkdownRestyleWholeNote(benchmark::State& state) {
  ensureMarkdownBenchApplication();
  MarkdownTextEditorOptions options;
  options.text = Binding<QString>::stored(benchNote());
  options.configuration = benchConfiguration();
  MarkdownTextEditor editor(options);
  editor.resize(kNoteWidth, 800);
  QTextDocument* document = editor.textView()->document();
  document->setTextWidth(kNoteWidth);
  document->documentLayout()->documentSize();
  for (auto _ : state) {
    options.configuration.showsSyntaxMarkers = !options.configuration.showsSyntaxMarkers;
    editor.setOptions(options);
    benchmark::DoNotOptimize(document->documentLayout()->documentSize());
    // The viewport notice that follows a restyle.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_MarkdownRestyleWholeNote)->Unit(benchmark::kMillisecond);

// The floor: QTextDocument laying out the same text, plain, from scratch.
void BM_PlainDocumentLayoutFloor(benchmark::State& state) {
  ensureMarkdownBenchApplication();
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setDefaultFont(*MarkdownTextStyler::baseAttributes(benchConfiguration()).font);
  document.setPlainText(benchNote());
  document.setTextWidth(kNoteWidth);
  document.documentLayout()->documentSize();
  for (auto _ : state) {
    document.markContentsDirty(0, document.characterCount());
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
  }
  state.counters["characters"] = static_cast<double>(document.characterCount());
}
BENCHMARK(BM_PlainDocumentLayoutFloor)->Unit(benchmark::kMillisecond);

// Every scan one restyle makes.
void BM_MarkdownScanner(benchmark::State& state) {
  const QString note = benchNote();
  for (auto _ : state) {
    benchmark::DoNotOptimize(MarkdownSourceScanner::headingRuns(note));
    benchmark::DoNotOptimize(MarkdownSourceScanner::structuralLineRuns(note));
    benchmark::DoNotOptimize(MarkdownSourceScanner::listItemRuns(note));
    benchmark::DoNotOptimize(MarkdownSourceScanner::emphasisRuns(note));
  }
}
BENCHMARK(BM_MarkdownScanner)->Unit(benchmark::kMillisecond);

// The attributes of every position, without touching a document.
void BM_MarkdownStyleAttributes(benchmark::State& state) {
  ensureMarkdownBenchApplication();
  const QString note = benchNote();
  const MarkdownTextEditorConfiguration configuration = benchConfiguration();
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownTextStyler::style(note, configuration));
}
BENCHMARK(BM_MarkdownStyleAttributes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
