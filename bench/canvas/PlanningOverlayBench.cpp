// One paint of the planning overlay with 200 region boards and 300 curved arrows on a 1920 × 1080 canvas, next
// to its floor: stroking and filling the same title pills, board outlines and arrow paths straight into an
// image. Goal: the overlay within 1.3 times the floor and under 5 ms. Also the overlay during pans.
// Run: bench_canvas --benchmark_filter=PlanningOverlay
#include "canvas/board/CanvasPlanningOverlay.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace vorn {
namespace {

constexpr QSize kPlanningFrame(1920, 1080);

// The overlay is a widget: the run needs a widget application, which only a run without an earlier plain
// application can make.
bool ensurePlanningBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_canvas";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
  return true;
}

// 200 boards of 90 × 60 on a 20 × 10 grid, and 300 curved arrows between neighbouring boards, each shifted by a
// little more than the last so that no two are the same shape.
void fillPlanningBenchState(CanvasState& state) {
  QList<CanvasRegionBoard> boards;
  for (int i = 0; i < 200; ++i) {
    CanvasRegionBoard board;
    board.id = QUuid::createUuid();
    board.title = QStringLiteral("Scene %1").arg(i + 1);
    board.worldOrigin = WorldPoint{10.0 + (i % 20) * 95, 10.0 + (i / 20) * 105};
    board.worldSize = WorldSize{90, 60};
    boards.append(board);
  }
  QList<CanvasPlanningArrow> arrows;
  for (int i = 0; i < 300; ++i) {
    CanvasPlanningArrow arrow;
    arrow.id = QUuid::createUuid();
    const double x = 40.0 + (i % 20) * 95 + i * 0.0137;
    const double y = 80.0 + (i / 20) * 70;
    arrow.start = WorldPoint{x, y};
    arrow.end = WorldPoint{x + 80, y + 20};
    arrow.control = WorldPoint{x + 40, y + 45};
    arrows.append(arrow);
  }
  state.setRegionBoards(boards);
  state.setPlanningArrows(arrows);
  state.setViewport(QPointF(0, 0), 1);
  state.setCanvasScreenSize(QSizeF(kPlanningFrame));
}

// Paints of the overlay with the camera held (0), or after each step of a pan by whole points (1: the arrows only
// move) or by a fraction of a point that never repeats its fraction, across (2) or on both axes (3): drawn exactly
// there every arrow would meet the pixel grid anew. Run with --benchmark_min_time=3 for the steady pan: its first
// frames stroke the arrows at each new phase.
void PlanningOverlayPaint(benchmark::State& state) {
  if (!ensurePlanningBenchApplication()) {
    state.SkipWithError("needs a widget application");
    return;
  }
  CanvasState canvas;
  fillPlanningBenchState(canvas);
  CanvasPlanningOverlay overlay(canvas);
  overlay.resize(kPlanningFrame);
  QImage image(kPlanningFrame, QImage::Format_ARGB32_Premultiplied);
  const QPointF step = std::array{QPointF(), QPointF(1, 0), QPointF(0.3719, 0), QPointF(0.3719, 0.2113)}.at(
      std::size_t(state.range(0)));
  QPointF at;
  for (auto _ : state) {
    at -= step;
    if (!step.isNull()) canvas.setViewport(at, 1);
    image.fill(Qt::transparent);
    overlay.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(PlanningOverlayPaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The floor: the same pills' text, arrow bodies and heads, stroked and drawn directly.
void PlanningOverlayDirectPaths(benchmark::State& state) {
  if (!ensurePlanningBenchApplication()) {
    state.SkipWithError("needs a widget application");
    return;
  }
  CanvasState canvas;
  fillPlanningBenchState(canvas);
  QList<QPair<QPointF, QString>> titles;
  for (const CanvasRegionBoard& board : canvas.regionBoards()) {
    titles.append({QPointF(board.worldOrigin.x + 10, board.worldOrigin.y + 10),
                   CanvasPlanningOverlay::regionBoardTitleText(board)});
  }
  QList<QPainterPath> paths;
  for (const CanvasPlanningArrow& arrow : canvas.planningArrows()) {
    const QPointF s(arrow.start.x, arrow.start.y);
    const QPointF e(arrow.end.x, arrow.end.y);
    const QPointF c(arrow.control->x, arrow.control->y);
    QPainterPath body(s);
    body.quadTo(c, e);
    paths.append(body);
    const double theta = std::atan2(e.y() - c.y(), e.x() - c.x());
    constexpr double kSpread = std::numbers::pi / 7;
    QPainterPath head(e - 12 * QPointF(std::cos(theta - kSpread), std::sin(theta - kSpread)));
    head.lineTo(e);
    head.lineTo(e - 12 * QPointF(std::cos(theta + kSpread), std::sin(theta + kSpread)));
    paths.append(head);
  }
  QPen pen(Palette::withOpacity(Palette::tintBlue(), 0.86), 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  const QFont font = CanvasPlanningOverlay::titleFont();
  QImage image(kPlanningFrame, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(Palette::textSecondary());
    for (const auto& [at, text] : titles) painter.drawText(at, text);
    for (const QPainterPath& path : paths) painter.strokePath(path, pen);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(PlanningOverlayDirectPaths)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
