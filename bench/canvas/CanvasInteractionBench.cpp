// Pointer interaction on a full canvas of 10,000 cards of 400 × 300 on a 100 × 100 grid. (a) One card
// session: a press, a drag update and a release, per event, next to the hit test
// `CanvasState::cardID(atScreenPoint)` alone, measured side by side; the session's events should cost at
// most four hit tests each. (b) One 1920 × 1080 drag frame with 200 cards dragged: the drag update, the
// renderer's apply pass and the paint of the layer tree. Widgets need a QApplication, so run it on its
// own: bench_canvas --benchmark_filter=CanvasInteraction
//
// A session is one press, a drag update per pointer event and one release, so the median event of a
// real drag is an update; the press (selection preview, direct manipulation) and the release (the one
// undoable commit) are measured on their own as well.
#include "canvas/layers/CardSnapshotCache.h"
#include "canvas/renderer/CanvasCAInteractionRouter.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "editor/CanvasState.h"
#include "platform/layers/LayerPainter.h"

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

constexpr int kInteractionColumns = 100;
constexpr double kInteractionPitchX = 500;
constexpr double kInteractionPitchY = 400;
constexpr QSize kInteractionFrame(1920, 1080);

bool ensureInteractionBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_canvas";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
    // after Qt's own statics are gone crashes the exit.
    new QApplication(argc, argv);
  }
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QList<CanvasCard> interactionCards() {
  // The sampled debug logs of a session would measure the log sink, not the session.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
  QList<CanvasCard> cards;
  cards.reserve(kInteractionColumns * kInteractionColumns);
  for (int row = 0; row < kInteractionColumns; ++row) {
    for (int column = 0; column < kInteractionColumns; ++column) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.kind = CardKind::image;
      card.worldPosition = WorldPoint{column * kInteractionPitchX, row * kInteractionPitchY};
      card.worldSize = WorldSize{400, 300};
      cards.append(card);
    }
  }
  return cards;
}

// The camera at zoom 0.5 over the grid's middle; (960, 540) lies on a card.
void interactionCamera(CanvasState& state) {
  state.setViewportZoom(0.5);
  state.setViewportOffset(QPointF(960 - 0.5 * 50 * kInteractionPitchX, 540 - 0.5 * 50 * kInteractionPitchY));
}

void CanvasInteractionHitTest(benchmark::State& run) {
  CanvasState state;
  state.setCards(interactionCards());
  interactionCamera(state);
  double x = 0;
  for (auto _ : run) {
    // A little movement keeps the compiler from folding repeated calls.
    benchmark::DoNotOptimize(state.cardID(QPointF(960 + x, 540)));
    x = x > 20 ? 0 : x + 1;
  }
}

// Each iteration is three events: the press, one drag update and the release that commits the move.
void CanvasInteractionCardSession(benchmark::State& run) {
  CanvasState state;
  state.setCards(interactionCards());
  interactionCamera(state);
  double step = 4;
  for (auto _ : run) {
    auto session = CanvasCAInteractionRouter::beginCardInteraction(QPointF(960, 540), state);
    CanvasCAInteractionRouter::updateCardDrag(*session, QPointF(960 + step, 540), state);
    CanvasCAInteractionRouter::endCardInteraction(*session, state);
    // Back and forth, so the card stays under the press point.
    step = -step;
  }
  run.counters["perEvent"] =
      benchmark::Counter(3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The three events on their own: a press (undone by a cancel outside the timing), a drag update of a
// running session, and the release that commits a drag.
void CanvasInteractionCardEvent(benchmark::State& run) {
  CanvasState state;
  state.setCards(interactionCards());
  interactionCamera(state);
  const int event = static_cast<int>(run.range(0));
  std::optional<CanvasCAInteractionRouter::CardInteractionSession> session;
  double step = 4;
  for (auto _ : run) {
    if (event == 0) {
      session = CanvasCAInteractionRouter::beginCardInteraction(QPointF(960, 540), state);
      run.PauseTiming();
      CanvasCAInteractionRouter::cancelCardInteraction(state);
      run.ResumeTiming();
    } else if (event == 1) {
      if (!session) {
        run.PauseTiming();
        session = CanvasCAInteractionRouter::beginCardInteraction(QPointF(960, 540), state);
        run.ResumeTiming();
      }
      CanvasCAInteractionRouter::updateCardDrag(*session, QPointF(960 + step, 540), state);
      step = step > 100 ? 4 : step + 1;
    } else {
      run.PauseTiming();
      session = CanvasCAInteractionRouter::beginCardInteraction(QPointF(960, 540), state);
      CanvasCAInteractionRouter::updateCardDrag(*session, QPointF(960 + step, 540), state);
      step = -step;
      run.ResumeTiming();
      CanvasCAInteractionRouter::endCardInteraction(*session, state);
    }
  }
}

// One drag frame: the update of a 200-card drag, the apply pass and the paint of the whole layer tree.
void CanvasInteractionDragFrame(benchmark::State& run) {
  if (!ensureInteractionBenchApplication()) {
    run.SkipWithError("needs a QApplication: run the CanvasInteraction benchmarks on their own");
    return;
  }
  CanvasState state;
  state.setCards(interactionCards());
  interactionCamera(state);
  CanvasCARendererHost host(state, true, CanvasCardEntryAnimation::none);
  CardSnapshotCache& cache = host.coordinator().snapshotCache();
  cache.setByteBudgetProvider([] { return std::int64_t(8) << 30; });
  cache.setMediaLoader([](const CanvasCard&, CanvasCardFidelity, CardSnapshotMediaQuality,
                          const CardSnapshotRenderContext&, QObject*,
                          CardSnapshotRendering::MediaReply reply) { reply(std::nullopt); });
  QImage raster(216, 166, QImage::Format_ARGB32_Premultiplied);
  raster.fill(QColor(60, 120, 200));
  cache.setFaceRenderer([&raster](const CanvasCard&, CanvasCardFidelity, const CardSnapshotRenderContext&,
                                  const std::optional<CardSnapshotMedia>&) { return raster; });
  host.resize(kInteractionFrame);
  host.coordinator().applyCurrent();
  for (int i = 0; i < 50 && cache.pendingCount() > 0; ++i) {
    QCoreApplication::processEvents();
    host.coordinator().applyCurrent();
  }
  // The 200 cards nearest the middle of the view, selected and pressed.
  QSet<QUuid> selection;
  for (int row = 48; row < 58 && selection.size() < 200; ++row) {
    for (int column = 40; column < 60; ++column) selection.insert(state.cards().at(row * 100 + column).id);
  }
  state.setSelectedCardIDs(selection);
  const QUuid pressed = state.cards().at(50 * 100 + 50).id;
  auto session = CanvasCAInteractionRouter::beginCardInteraction(pressed, *state.card(pressed), state, {960, 540});
  CanvasCAInteractionRouter::updateCardDrag(*session, QPointF(970, 540), state);
  QImage frame(kInteractionFrame, QImage::Format_ARGB32_Premultiplied);
  double x = 970;
  for (auto _ : run) {
    x = x > 1200 ? 970 : x + 7;
    CanvasCAInteractionRouter::updateCardDrag(*session, QPointF(x, 540), state);
    host.coordinator().applyCurrent();
    QPainter painter(&frame);
    LayerPainter::paint(painter, *host.renderView()->rootLayer(), 0);
  }
  CanvasCAInteractionRouter::cancelCardInteraction(state);
}

BENCHMARK(CanvasInteractionHitTest)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(CanvasInteractionCardSession)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(CanvasInteractionCardEvent)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kNanosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(CanvasInteractionDragFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace vorn
