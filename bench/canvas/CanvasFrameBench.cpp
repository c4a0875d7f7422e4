// One frame of a full canvas: 10,000 cards of 400 × 300 on a 100 × 100 grid, mixed kinds, painted at
// 1920 × 1080 offscreen. A frame is one camera change (a 13-point pan or one zoom step), the apply pass
// (cull, cards reconcile, camera, grid) and the paint. Floors, measured side by side: (a) a fillRect of
// the same visible card rectangles; (b) drawImage of the same rasters at the same rectangles from a
// precomputed list, plus the grid. Also the pass alone on a cull-cache hit and on a bucket crossing, and
// a cold snapshot cache to every visible card mounted at zoom 0.5 next to painting the same faces in a
// plain loop. Run: bench_canvas --benchmark_filter=CanvasFrame
#include "canvas/layers/CanvasAppearancePalette.h"
#include "canvas/layers/CanvasMetalGridLayer.h"
#include "canvas/layers/CardLayerPool.h"
#include "canvas/layers/CardSnapshotCache.h"
#include "canvas/renderer/CanvasCardsCull.h"
#include "canvas/renderer/CanvasCardsReconciler.h"
#include "editor/CanvasState.h"
#include "platform/layers/LayerPainter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

constexpr QSize kFrameSize(1920, 1080);
constexpr int kColumns = 100;
constexpr double kPitchX = 500;
constexpr double kPitchY = 400;
// Rasters at a third of the standard fidelity's 648 × 498, so the whole scene's faces fit in memory.
constexpr QSize kRasterSize(216, 166);

void ensureFrameBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_canvas";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit. A widget application, since the benchmarks of the
  // overlay and the board pointer run in the same process after these and need one.
  new QApplication(argc, argv);
}

CardKind kindAt(int index) {
  static const CardKind kinds[] = {CardKind::image, CardKind::video, CardKind::text, CardKind::stickyNote};
  return kinds[index % 4];
}

// A face drawn the way a plain loop would: fill, title bar, a few strokes.
QImage paintFace(CardKind kind) {
  QImage image(kRasterSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colours[] = {QColor(200, 60, 60), QColor(60, 120, 200), QColor(240, 240, 235), QColor(250, 220, 90)};
  painter.setBrush(colours[static_cast<int>(kind) % 4]);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(8, 8, kRasterSize.width() - 16, kRasterSize.height() - 16), 8, 8);
  painter.setPen(QPen(Qt::black, 2));
  for (int i = 0; i < 4; ++i) painter.drawLine(QPointF(20, 30 + i * 25), QPointF(180, 30 + i * 25));
  return image;
}

struct FrameScene {
  CanvasState state;
  CardSnapshotCache cache;
  CardLayerPool pool;
  CanvasCullCache cull;
  std::shared_ptr<Layer> root = std::make_shared<Layer>();
  std::shared_ptr<CanvasMetalGridLayer> grid = std::make_shared<CanvasMetalGridLayer>();
  std::shared_ptr<Layer> content = std::make_shared<Layer>();
  std::shared_ptr<Layer> cards = std::make_shared<Layer>();
  std::shared_ptr<Layer> proxy = std::make_shared<Layer>();
  std::unique_ptr<CanvasCardsReconciler> reconciler;
  QImage frame{kFrameSize, QImage::Format_ARGB32_Premultiplied};
  QImage rasters[6];
  bool prepaintedFaces = true;

  FrameScene() {
    for (int kind = 0; kind < 6; ++kind) rasters[kind] = paintFace(static_cast<CardKind>(kind));
    QList<CanvasCard> all;
    all.reserve(kColumns * kColumns);
    for (int i = 0; i < kColumns * kColumns; ++i) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.assetID = QUuid::createUuid();
      card.kind = kindAt(i);
      card.label = QStringLiteral("Card %1").arg(i);
      card.worldPosition = WorldPoint{(i % kColumns) * kPitchX, (i / kColumns) * kPitchY};
      card.worldSize = WorldSize{400, 300};
      all.append(card);
    }
    state.setCards(all);
    cache.setByteBudgetProvider([] { return std::int64_t(8) << 30; });
    cache.setMediaLoader([](const CanvasCard&, CanvasCardFidelity, CardSnapshotMediaQuality,
                            const CardSnapshotRenderContext&, QObject*,
                            CardSnapshotRendering::MediaReply reply) { reply(std::nullopt); });
    cache.setFaceRenderer([this](const CanvasCard& card, CanvasCardFidelity, const CardSnapshotRenderContext&,
                                 const std::optional<CardSnapshotMedia>&) {
      return prepaintedFaces ? rasters[static_cast<int>(card.kind)] : paintFace(card.kind);
    });
    CanvasCardsReconciler::Policies policies;
    policies.entryAnimationIsEnabled = [](CanvasCardEntryAnimation) { return false; };
    reconciler = std::make_unique<CanvasCardsReconciler>(cards, proxy, cache, pool, policies);
    root->setAnchorPoint(QPointF(0, 0));
    root->setBounds(QRectF(QPointF(0, 0), QSizeF(kFrameSize)));
    root->setBackgroundColor(canvasBackgroundColor(CanvasAppearancePalette::studio));
    content->setAnchorPoint(QPointF(0, 0));
    root->addSublayer(grid);
    root->addSublayer(content);
    content->addSublayer(cards);
    content->addSublayer(proxy);
  }

  CardSnapshotRenderContext context() {
    CardSnapshotRenderContext context;
    context.canvasState = &state;
    return context;
  }

  void setCamera(double zoom, const QPointF& offset) {
    state.setViewportZoom(zoom);
    state.setViewportOffset(offset);
  }

  void pass() {
    const QSizeF view(kFrameSize);
    if (!canSkipCardsPass(state, cull.key, view)) {
      const QList<CanvasCard> visible = cullVisibleCards(state, state.isPanning(), false, &cull, {}, view);
      reconciler->reconcile(visible, {}, context(), std::nullopt, {}, CanvasCardEntryAnimation::none,
                            state.cardsVersion(), {});
    }
    const double zoom = state.viewportZoom();
    content->setTransform(QTransform(zoom, 0, 0, zoom, state.viewportOffset().x(), state.viewportOffset().y()));
    grid->update(zoom, state.viewportOffset(), view, 1, CanvasAppearancePalette::studio, false, std::nullopt);
  }

  void paint() {
    QPainter painter(&frame);
    LayerPainter::paint(painter, *root, 0);
  }

  // Renders every snapshot the last pass asked for and mounts them.
  void settleSnapshots() {
    for (int i = 0; i < 50 && cache.pendingCount() > 0; ++i) {
      QCoreApplication::processEvents();
      pass();
    }
  }

  // The screen rectangles of the cards in view and their rasters, in canvas order.
  QList<std::pair<QRectF, const QImage*>> visibleRects() const {
    QList<std::pair<QRectF, const QImage*>> rects;
    const double zoom = state.viewportZoom();
    const QPointF offset = state.viewportOffset();
    const QRectF screen(QPointF(0, 0), QSizeF(kFrameSize));
    for (const CanvasCard& card : state.cards()) {
      const QRectF world(card.worldPosition.x - 216, card.worldPosition.y - 166, 432, 332);
      const QRectF onScreen(offset.x() + zoom * world.x(), offset.y() + zoom * world.y(), zoom * world.width(),
                            zoom * world.height());
      if (onScreen.intersects(screen)) rects.append({onScreen, &rasters[static_cast<int>(card.kind)]});
    }
    return rects;
  }
};

FrameScene& scene() {
  ensureFrameBenchApplication();
  static FrameScene shared;
  return shared;
}

double zoomOf(const benchmark::State& state) { return state.range(0) / 100.0; }

void CanvasFramePan(benchmark::State& state) {
  FrameScene& s = scene();
  const double zoom = zoomOf(state);
  s.state.setPanning(true);
  s.setCamera(zoom, QPointF(0, 0));
  s.pass();
  s.settleSnapshots();
  double x = 0;
  for (auto _ : state) {
    x -= 13;
    s.setCamera(zoom, QPointF(x, x / 2));
    s.pass();
    s.paint();
    benchmark::DoNotOptimize(s.frame.constBits());
  }
  s.state.setPanning(false);
}

void CanvasFrameZoomSweep(benchmark::State& state) {
  FrameScene& s = scene();
  double zoom = 0.15;
  s.setCamera(zoom, QPointF(0, 0));
  s.pass();
  s.settleSnapshots();
  for (auto _ : state) {
    zoom *= 1.05;
    if (zoom > 2) zoom = 0.15;
    s.setCamera(zoom, QPointF(0, 0));
    s.pass();
    s.paint();
    benchmark::DoNotOptimize(s.frame.constBits());
  }
}

// Floor (a): only the fills of the visible card rectangles.
void CanvasFrameFloorFill(benchmark::State& state) {
  FrameScene& s = scene();
  s.setCamera(zoomOf(state), QPointF(-650, -325));
  const auto rects = s.visibleRects();
  for (auto _ : state) {
    QPainter painter(&s.frame);
    painter.fillRect(s.frame.rect(), Qt::white);
    for (const auto& [rect, raster] : rects) painter.fillRect(rect, Qt::gray);
    benchmark::DoNotOptimize(s.frame.constBits());
  }
  state.counters["cards"] = double(rects.size());
}

// Floor (b): the same rasters blitted at the same rectangles, plus the grid.
void CanvasFrameFloorBlit(benchmark::State& state) {
  FrameScene& s = scene();
  const double zoom = zoomOf(state);
  s.setCamera(zoom, QPointF(-650, -325));
  const auto rects = s.visibleRects();
  Layer gridRoot;
  auto grid = std::make_shared<CanvasMetalGridLayer>();
  gridRoot.setAnchorPoint(QPointF(0, 0));
  gridRoot.setBounds(QRectF(QPointF(0, 0), QSizeF(kFrameSize)));
  gridRoot.setBackgroundColor(canvasBackgroundColor(CanvasAppearancePalette::studio));
  gridRoot.addSublayer(grid);
  for (auto _ : state) {
    grid->update(zoom, QPointF(-650, -325), QSizeF(kFrameSize), 1, CanvasAppearancePalette::studio, false,
                 std::nullopt);
    QPainter painter(&s.frame);
    LayerPainter::paint(painter, gridRoot, 0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& [rect, raster] : rects) painter.drawImage(rect, *raster);
    benchmark::DoNotOptimize(s.frame.constBits());
  }
  state.counters["cards"] = double(rects.size());
}

// The pass alone: a 13-point pan inside one bucket (cull-cache hit), then alternating across a bucket.
void CanvasFramePassOnly(benchmark::State& state) {
  FrameScene& s = scene();
  const bool crossing = state.range(0) != 0;
  s.setCamera(0.5, QPointF(0, 0));
  s.pass();
  s.settleSnapshots();
  int step = 0;
  for (auto _ : state) {
    ++step;
    const double x = crossing ? (step % 2) * 100.0 : (step % 2) * 13.0;
    s.setCamera(0.5, QPointF(-x, 0));
    s.pass();
  }
}

// From an empty snapshot cache to every visible card mounted at zoom 0.5, faces painted on demand,
// next to painting the same faces in a plain loop.
void CanvasFrameColdMount(benchmark::State& state) {
  FrameScene& s = scene();
  s.setCamera(0.5, QPointF(-650, -325));
  for (auto _ : state) {
    state.PauseTiming();
    s.cache.trim(0);
    s.reconciler = std::make_unique<CanvasCardsReconciler>(
        s.cards, s.proxy, s.cache, s.pool,
        CanvasCardsReconciler::Policies{{}, {}, [](auto) { return false; }, {}, {}, {}});
    s.cull = {};
    s.prepaintedFaces = false;
    state.ResumeTiming();
    s.pass();
    s.settleSnapshots();
    state.PauseTiming();
    s.prepaintedFaces = true;
    state.counters["mounted"] = double(s.reconciler->mounted().size());
    state.ResumeTiming();
  }
}

void CanvasFrameColdFloor(benchmark::State& state) {
  FrameScene& s = scene();
  s.setCamera(0.5, QPointF(-650, -325));
  const QSizeF view(kFrameSize);
  CanvasCullCache cull;
  const QList<CanvasCard> visible = cullVisibleCards(s.state, false, false, &cull, {}, view);
  for (auto _ : state) {
    for (const CanvasCard& card : visible) benchmark::DoNotOptimize(paintFace(card.kind).constBits());
  }
  state.counters["faces"] = double(visible.size());
}

BENCHMARK(CanvasFramePan)
    ->Arg(100)
    ->Arg(50)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(CanvasFrameZoomSweep)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(CanvasFrameFloorFill)->Arg(100)->Arg(50)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(CanvasFrameFloorBlit)->Arg(100)->Arg(50)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(CanvasFramePassOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasFrameColdMount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CanvasFrameColdFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
