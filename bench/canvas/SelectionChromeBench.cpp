// The selection chrome's cost per drag event with 500 selected cards, next to its floor: building and stroking
// the same 500 rounded-rectangle outlines straight into an image. The chrome runs its reconcile (fingerprint,
// frames, paths, styles) and then paints its layers into an image of the same size.
// Run: bench_canvas --benchmark_filter=SelectionChrome
#include "canvas/cards/CardChrome.h"
#include "canvas/cards/CardKindRegistry.h"
#include "canvas/layers/CanvasSelectionChromeReconciler.h"
#include "platform/layers/LayerPainter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorn {
namespace {

constexpr QSize kChromeFrame(1920, 1080);
constexpr int kChromeCards = 500;

void ensureChromeBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_canvas";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit. A widget application, since the benchmarks of the
  // overlay and the board pointer run in the same process after these and need one.
  new QApplication(argc, argv);
}

// 500 cards of 80 × 60 on a 25 × 20 grid that fills the frame at zoom 1.
QList<CanvasCard> chromeBenchCards() {
  QList<CanvasCard> cards;
  for (int i = 0; i < kChromeCards; ++i) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.kind = CardKind::image;
    card.worldPosition = WorldPoint{50.0 + (i % 25) * 75, 30.0 + (i / 25) * 52};
    card.worldSize = WorldSize{64, 44};
    cards.append(card);
  }
  return cards;
}

void SelectionChromeReconcilePerDragEvent(benchmark::State& state) {
  ensureChromeBenchApplication();
  auto root = std::make_shared<Layer>();
  root->setAnchorPoint(QPointF(0, 0));
  root->setBounds(QRectF(QPointF(0, 0), QSizeF(kChromeFrame)));
  auto marquee = std::make_shared<ShapeLayer>();
  auto chrome = std::make_shared<Layer>();
  root->addSublayer(marquee);
  root->addSublayer(chrome);
  CanvasSelectionChromeReconciler reconciler(marquee, chrome);
  reconciler.setEffectsBudget({[] { return 0.0; }, [] { return false; }});
  CanvasSelectionChromeReconciler::Input input;
  input.selectedCards = chromeBenchCards();
  for (const CanvasCard& card : input.selectedCards) input.draggingCardIDs.insert(card.id);
  const bool paints = state.range(0) != 0;
  QImage frame(kChromeFrame, QImage::Format_ARGB32_Premultiplied);
  double dx = 0;
  for (auto _ : state) {
    dx += 0.5;
    input.liveDragDelta = QSizeF(dx, dx / 2);
    reconciler.apply(input);
    if (paints) {
      frame.fill(Qt::transparent);
      QPainter painter(&frame);
      LayerPainter::paint(painter, *root, 0);
    }
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(SelectionChromeReconcilePerDragEvent)->ArgName("paints")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void SelectionChromeDirectStrokeFloor(benchmark::State& state) {
  ensureChromeBenchApplication();
  const QList<CanvasCard> cards = chromeBenchCards();
  const CardKindDescriptor& descriptor = CardKindRegistry::descriptor(CardKind::image);
  QColor color = layerAccentColor(CardKind::image);
  color.setAlphaF(0.9f);
  QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QImage frame(kChromeFrame, QImage::Format_ARGB32_Premultiplied);
  double dx = 0;
  for (auto _ : state) {
    dx += 0.5;
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const CanvasCard& card : cards) {
      const QRectF view(card.worldPosition.x - card.worldSize.width / 2 + dx,
                        card.worldPosition.y - card.worldSize.height / 2 + dx / 2, card.worldSize.width,
                        card.worldSize.height);
      const QRectF outer = view.adjusted(-1.5, -1.5, 1.5, 1.5);
      const QPainterPath path = descriptor.outlinePath(QRectF(0, 0, outer.width(), outer.height()), 1, 3);
      painter.strokePath(path.translated(outer.topLeft()), pen);
    }
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(SelectionChromeDirectStrokeFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
