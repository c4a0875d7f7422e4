// Hit testing and viewport queries on a canvas of 10,000 cards.

#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kSide = 100;  // 100 x 100 cards
constexpr double kSpacing = 300;

QList<CanvasCard> gridOfCards() {
  QList<CanvasCard> cards;
  cards.reserve(kSide * kSide);
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.worldPosition = WorldPoint{col * kSpacing, row * kSpacing};
      card.worldSize = WorldSize{240, 180};
      cards.append(card);
    }
  }
  return cards;
}

CanvasState& sharedCanvas() {
  static CanvasState* state = [] {
    auto* s = new CanvasState;
    s->setCards(gridOfCards());
    return s;
  }();
  return *state;
}

void BM_HitTest(benchmark::State& run) {
  CanvasState& state = sharedCanvas();
  QRandomGenerator random(7);
  QList<QPointF> points;
  for (int i = 0; i < 1024; ++i) {
    points.append(QPointF(random.bounded(kSide * kSpacing), random.bounded(kSide * kSpacing)));
  }
  qsizetype i = 0;
  for (auto _ : run) {
    benchmark::DoNotOptimize(state.cardID(points[i++ & 1023]));
  }
}
BENCHMARK(BM_HitTest);

// The visible world rectangle of a 1920 x 1080 view at the given zoom, then the exact rectangle test
// the renderer's cull applies to the grid's candidates.
void BM_ViewportQuery(benchmark::State& run) {
  CanvasState& state = sharedCanvas();
  const double zoom = static_cast<double>(run.range(0)) / 100.0;
  const QRectF world(8000, 8000, 1920 / zoom, 1080 / zoom);
  qsizetype visible = 0;
  for (auto _ : run) {
    visible = 0;
    for (const QUuid& id : state.spatialGrid().cardIDs(world)) {
      const CanvasCard* card = state.findCard(id);
      if (card &&
          canvasgeometry::intersects(canvasgeometry::centeredRect(card->worldPosition, card->worldSize), world)) {
        ++visible;
      }
    }
    benchmark::DoNotOptimize(visible);
  }
  run.counters["visible"] = static_cast<double>(visible);
}
BENCHMARK(BM_ViewportQuery)->Arg(100)->Arg(15);

}  // namespace
}  // namespace vorn
