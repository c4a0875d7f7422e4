// The text overlay's content field with 300,000 characters and no place to break: shown (laid out and painted)
// and pasted over whole. Word wrapping such a paragraph once cost time quadratic in its length.

#include "design/inputs/MultilineEditor.h"
#include "inspector/sections/TextContentSections.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

// QApplication keeps references to argc and argv, so both are static and outlive this call. An
// application that already exists is kept. A platform already named in the environment wins over
// the offscreen one, and it has to be set before the constructor, which picks the platform plugin.
void ensureLongTextBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_inspector";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

const QString& unbrokenText() {
  static const QString text(300000, QLatin1Char('x'));
  return text;
}

// Each iteration builds a new window and field, so no layout is carried over from the one before.
void BM_ShowAVeryLongUnbrokenText(benchmark::State& state) {
  ensureLongTextBenchApplication();
  for (auto _ : state) {
    QWidget window;
    window.resize(300, 400);
    auto* group = new TextOverlayContentPropertyGroup(unbrokenText(), [](const QString&) {}, &window);
    group->resize(280, 200);
    window.show();
    QApplication::processEvents();
    group->repaint();
    state.PauseTiming();
    window.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowAVeryLongUnbrokenText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteAVeryLongUnbrokenText(benchmark::State& state) {
  ensureLongTextBenchApplication();
  QWidget window;
  window.resize(300, 400);
  auto* group = new TextOverlayContentPropertyGroup(unbrokenText(), [](const QString&) {}, &window);
  group->resize(280, 200);
  window.show();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  QPlainTextEdit* field = group->editor()->editor();
  // The extra letter makes the clipboard 300,001 characters, never equal to the text the group was
  // built with.
  QGuiApplication::clipboard()->setText(unbrokenText() + QStringLiteral("y"));
  for (auto _ : state) {
    // Emptying the field is untimed. The paste therefore meets an empty document each time, and
    // the timed part is inserting, laying out and painting.
    state.PauseTiming();
    field->setFocus();
    field->selectAll();
    field->textCursor().removeSelectedText();
    QApplication::processEvents();
    state.ResumeTiming();
    field->paste();
    QApplication::processEvents();
    group->repaint();
  }
  // A count of 300,001 shows that the last paste arrived whole.
  state.counters["characters"] = static_cast<double>(field->toPlainText().size());
}
BENCHMARK(BM_PasteAVeryLongUnbrokenText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorn
