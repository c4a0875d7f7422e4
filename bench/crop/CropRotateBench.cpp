#include "export/crop/CropPreviewBody.h"
#include "modifiers/visual/CropRotateCanvasLayer.h"
#include "modifiers/visual/CropRotateModifier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_crop";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

QImage benchPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(196, 84, 72));
  painter.fillRect(QRect(width / 2, 0, width - width / 2, height / 2), QColor(92, 156, 96));
  painter.fillRect(QRect(0, height / 2, width, height - height / 2), QColor(72, 112, 184));
  return image;
}

Modifier benchModifier(double straighten = 7) {
  Modifier modifier = CropRotateModifier::shared().makeModifier();
  modifier.parameters = CropRotateModifier::shared().defaultParameters();
  modifier.parameters.setValue(QStringLiteral("cropRect"), ModifierValue::makeRect({0.1, 0.1, 0.7, 0.6}));
  modifier.parameters.setValue(QStringLiteral("rotationDegrees"), ModifierValue::makeDouble(straighten));
  modifier.parameters.setValue(QStringLiteral("zoom"), ModifierValue::makeDouble(1.3));
  return modifier;
}

// A 3840 × 2160 poster in a 1180 × 840 preview, the crop changing every frame as during a corner drag.
void BM_CropPreviewPaintDuringDrag(benchmark::State& run) {
  ensureApplication();
  const QImage poster = benchPicture(3840, 2160);
  CropRotateState state(benchModifier(), QSizeF(3840, 2160));
  CropPreviewBody body(
      &state, CropPreviewSource::image(QUrl::fromLocalFile(QStringLiteral("/bench.png"))), nullptr,
      [&](const CropPreviewSource&) { return QtFuture::makeReadyFuture(std::optional<QImage>(poster)); });
  body.resize(1180, 840);
  QCoreApplication::processEvents();
  QImage target(1180, 840, QImage::Format_ARGB32_Premultiplied);
  int frame = 0;
  for (auto _ : run) {
    state.setCropRect(QRectF(0.1 + 0.001 * (frame % 100), 0.1, 0.6, 0.6));
    ++frame;
    body.render(&target);
  }
  run.counters["hasPicture"] = body.hasPicture() ? 1 : 0;
}
BENCHMARK(BM_CropPreviewPaintDuringDrag)->Iterations(100)->Unit(benchmark::kMillisecond);

// The same picture pre-scaled once and drawn with QPainter, side by side with the preview's cost.
void BM_PrescaledPixmapDraw(benchmark::State& run) {
  ensureApplication();
  const QPixmap scaled =
      QPixmap::fromImage(benchPicture(3840, 2160).scaled(1140, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  QImage target(1180, 840, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : run) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPointF(20, 20), scaled);
  }
}
BENCHMARK(BM_PrescaledPixmapDraw)->Iterations(100)->Unit(benchmark::kMillisecond);

// 200 cards of 160 × 90 points drawn through the canvas layer, against plain drawImage of the same pictures.
void BM_CanvasLayerCards(benchmark::State& run) {
  ensureApplication();
  const CropRotateCanvasLayer layer(benchPicture(320, 180), QStringLiteral("Card"), benchModifier(run.range(0)));
  QImage target(2000, 1600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : run) {
    QPainter painter(&target);
    for (int card = 0; card < 200; ++card) layer.paint(painter, QRectF((card % 12) * 165, (card / 12) * 95, 160, 90));
  }
}
// Straightened by 7 degrees, and upright (crop and zoom only).
BENCHMARK(BM_CanvasLayerCards)->Arg(7)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlainDrawImageCards(benchmark::State& run) {
  ensureApplication();
  const QImage picture = benchPicture(320, 180);
  QImage target(2000, 1600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : run) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int card = 0; card < 200; ++card)
      painter.drawImage(QRectF((card % 12) * 165, (card / 12) * 95, 160, 90), picture);
  }
}
BENCHMARK(BM_PlainDrawImageCards)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
