// Paint time per frame at device pixel ratio 2 of the curve editor (160 × 160, four background curves behind a
// 16-anchor curve) beside a floor that strokes the same five paths with a bare QPainter; of the sliding option
// selector with eight options held mid-drag; and of the seek bar beside Fusion's QSlider at the same size.

#include "design/foundation/ControlConventions.h"
#include "design/playback/SeekBar.h"
#include "design/property/CurveEditor.h"
#include "design/selection/SlidingOptionSelector.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

using namespace VornFoundation;
using namespace VornFoundation::Property;
using VornFoundation::Playback::SeekBar;

void ensureCurvesBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_design";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's device registry, made by the first mouse event, is torn down at exit before a static
  // application would be, and the application's destructor then crashes deleting the pointing device.
  new QApplication(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void renderCurvesBenchFrames(benchmark::State& run, QWidget* widget) {
  QImage frame(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(2);
  for (auto _ : run) {
    frame.fill(Qt::transparent);
    widget->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}

EaseCurve wavyCurve(int anchors, double phase) {
  QList<QPointF> points;
  for (int i = 0; i < anchors; ++i) {
    const double x = double(i) / (anchors - 1);
    points.append({x, std::clamp(x + 0.12 * std::sin(x * 9 + phase), 0.0, 1.0)});
  }
  return EaseCurve(points);
}

std::unique_ptr<CurveEditor> makeBenchCurveEditor() {
  QList<CurveEditorBackgroundCurve> behind;
  const CurveChannel channels[] = {CurveChannel::all, CurveChannel::green, CurveChannel::blue, CurveChannel::all};
  for (int i = 0; i < 4; ++i) behind.append({channels[i], wavyCurve(5, i), channelTint(channels[i])});
  auto editor = std::make_unique<CurveEditor>(CurveEditorOptions{Binding<EaseCurve>::stored(wavyCurve(16, 0.5)),
                                                                 channelTint(CurveChannel::red), behind, std::nullopt,
                                                                 160, std::nullopt});
  editor->resize(160, 160);
  return editor;
}

void BM_CurveEditorPaint(benchmark::State& run) {
  ensureCurvesBenchApplication();
  auto editor = makeBenchCurveEditor();
  renderCurvesBenchFrames(run, editor.get());
}
BENCHMARK(BM_CurveEditorPaint)->Unit(benchmark::kMicrosecond);

// The floor: the editor's own five paths stroked as it strokes them, and nothing else.
void BM_CurveEditorFloor(benchmark::State& run) {
  ensureCurvesBenchApplication();
  auto editor = makeBenchCurveEditor();
  QList<QPainterPath> paths;
  for (const CurveEditorBackgroundCurve& back : editor->options().backgroundCurves)
    paths.append(editor->curvePath(back.curve.anchors()));
  paths.append(editor->curvePath(editor->displayedCurve().anchors()));
  QImage frame(QSize(320, 320), QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(2);
  for (auto _ : run) {
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < paths.size(); ++i) {
      p.setPen(QPen(QColor(200, 80, 80, i + 1 < paths.size() ? 72 : 242), i + 1 < paths.size() ? 1.25 : 2,
                    Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(paths[i]);
    }
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_CurveEditorFloor)->Unit(benchmark::kMicrosecond);

void sendCurvesBenchMouse(QWidget* widget, QEvent::Type type, QPointF point) {
  QMouseEvent event(type, point, widget->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

void BM_SlidingSelectorMidDrag(benchmark::State& run) {
  ensureCurvesBenchApplication();
  QList<SlidingOption> options;
  for (int i = 0; i < 8; ++i)
    options.append(
        {QVariant(i), QStringLiteral("%1×").arg(0.25 * (i + 1)), QStringLiteral("Preset %1").arg(i + 1), std::nullopt});
  SlidingOptionSelector selector({options, Binding<QVariant>::stored(QVariant(3)), {}});
  selector.resize(400, 44);
  sendCurvesBenchMouse(&selector, QEvent::MouseButtonPress, {200, 22});
  sendCurvesBenchMouse(&selector, QEvent::MouseMove, {170, 22});
  sendCurvesBenchMouse(&selector, QEvent::MouseMove, {137, 22});
  if (!selector.isDragging()) run.SkipWithError("the selector did not start dragging");
  renderCurvesBenchFrames(run, &selector);
}
BENCHMARK(BM_SlidingSelectorMidDrag)->Unit(benchmark::kMicrosecond);

void BM_SeekBarPaint(benchmark::State& run) {
  ensureCurvesBenchApplication();
  SeekBar bar({Binding<double>::stored(0.42), 0.7, 5400, 0.02, QStringLiteral("Playback"), std::nullopt, {}, {}});
  bar.resize(320, 28);
  renderCurvesBenchFrames(run, &bar);
}
BENCHMARK(BM_SeekBarPaint)->Unit(benchmark::kMicrosecond);

void BM_SeekBarFusionPeer(benchmark::State& run) {
  ensureCurvesBenchApplication();
  QSlider slider(Qt::Horizontal);
  slider.setRange(0, 1000);
  slider.setValue(420);
  slider.resize(320, 28);
  renderCurvesBenchFrames(run, &slider);
}
BENCHMARK(BM_SeekBarFusionPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
