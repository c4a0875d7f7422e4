// The canvas board's pointer handling on a canvas of 10,000 cards and 50 region boards. (a) One hovering mouse
// move through the board's window monitor (hover state, title and Text Studio button tests, cursor), per event,
// next to the hit tests it builds on, `CanvasState::cardID(atScreenPoint)` plus `regionBoardTitleID`, side by
// side; goal at most three times the hit tests. (b) One marquee update over the 10,000 cards at zoom 0.15 with
// a 1500 × 900 rectangle; goal under 1 ms. Widgets need a QApplication, so run it on its own:
// bench_canvas --benchmark_filter=CanvasBoardPointer
#include "canvas/board/CanvasBoard.h"
#include "editor/CanvasState.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

constexpr QSize kBoardPointerFrame(1920, 1080);

bool ensureBoardPointerBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_canvas";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("studio.vorn.*.debug=false"));
  return true;
}

// 10,000 cards of 400 × 300 on a 100 × 100 grid, and 50 boards each around a 10 × 2 block of them.
void fillBoardPointerState(CanvasState& state) {
  QList<CanvasCard> cards;
  cards.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.kind = CardKind::image;
    card.worldPosition = WorldPoint{(i % 100) * 500.0, (i / 100) * 400.0};
    card.worldSize = WorldSize{400, 300};
    cards.append(card);
  }
  state.setCards(cards);
  QList<CanvasRegionBoard> boards;
  for (int i = 0; i < 50; ++i) {
    CanvasRegionBoard board;
    board.id = QUuid::createUuid();
    board.title = QStringLiteral("Scene %1").arg(i + 1);
    board.worldOrigin = WorldPoint{(i % 10) * 5000.0 - 250, (i / 10) * 800.0 - 250};
    board.worldSize = WorldSize{4950, 750};
    boards.append(board);
  }
  state.setRegionBoards(boards);
}

// Points over cards, gaps and titles, visited in turn.
QList<QPointF> boardPointerPoints() {
  QList<QPointF> points;
  for (int i = 0; i < 64; ++i) points.append(QPointF(37.0 + (i * 131) % 1800, 23.0 + (i * 97) % 1000));
  return points;
}

void CanvasBoardPointerHoverMove(benchmark::State& state) {
  if (!ensureBoardPointerBenchApplication()) {
    state.SkipWithError("needs a widget application");
    return;
  }
  CanvasState canvas;
  fillBoardPointerState(canvas);
  CanvasBoard board(canvas, CanvasBoard::Options{});
  board.resize(kBoardPointerFrame);
  board.show();
  canvas.setViewport(QPointF(100, 100), 0.5);
  QWindow* window = board.windowHandle();
  const QList<QPointF> points = boardPointerPoints();
  qsizetype next = 0;
  for (auto _ : state) {
    const QPointF at = points.at(next++ % points.size());
    // The monitor sees the move at the window; the widgets' own handling of it is not timed here.
    QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    static_cast<QObject&>(board).eventFilter(window, &move);
  }
}

void CanvasBoardPointerHitTestsAlone(benchmark::State& state) {
  if (!ensureBoardPointerBenchApplication()) {
    state.SkipWithError("needs a widget application");
    return;
  }
  CanvasState canvas;
  fillBoardPointerState(canvas);
  canvas.setCanvasScreenSize(QSizeF(kBoardPointerFrame));
  canvas.setViewport(QPointF(100, 100), 0.5);
  const QList<QPointF> points = boardPointerPoints();
  qsizetype next = 0;
  for (auto _ : state) {
    const QPointF at = points.at(next++ % points.size());
    benchmark::DoNotOptimize(canvas.cardID(at));
    benchmark::DoNotOptimize(canvas.regionBoardTitleID(at));
  }
}

void CanvasBoardPointerMarqueeUpdate(benchmark::State& state) {
  if (!ensureBoardPointerBenchApplication()) {
    state.SkipWithError("needs a widget application");
    return;
  }
  CanvasState canvas;
  fillBoardPointerState(canvas);
  canvas.setCanvasScreenSize(QSizeF(kBoardPointerFrame));
  canvas.setViewport(QPointF(100, 100), 0.15);
  bool wide = false;
  for (auto _ : state) {
    // Alternating extents, as a drag changes the rectangle at every event.
    wide = !wide;
    canvas.updateMarqueeSelection(std::nullopt, std::nullopt, QRectF(200, 100, wide ? 1500 : 1490, 900));
  }
}

}  // namespace

BENCHMARK(CanvasBoardPointerHoverMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasBoardPointerHitTestsAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasBoardPointerMarqueeUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace vorn
