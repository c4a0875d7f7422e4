// Paint time per frame at device pixel ratio 2 of each property control at its inspector size, held mid-drag,
// beside Fusion's QSlider (linear controls) or QDial (dials) at the same size; the cost of one drag step (mouse
// move, binding write, repaint); and the straightening dial over a huge range against a narrow one.

#include "BenchTiming.h"
#include "design/property/AngleDial.h"
#include "design/property/ClipFadeEnvelope.h"
#include "design/property/CompactVerticalFader.h"
#include "design/property/EnvironmentDecayPreview.h"
#include "design/property/PositionPad.h"
#include "design/property/PropertySlider.h"
#include "design/property/ScrubbableValue.h"
#include "design/property/StraighteningDial.h"

#include <QApplication>
#include <QDial>
#include <QImage>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {
namespace {

using namespace VornFoundation;
using namespace VornFoundation::Property;

// Times property control widgets by drawing them into an off-screen image, using a shared table of
// subjects that the benchmarks pick from by index. Each benchmark first makes sure an application
// exists, since no QWidget can be built without one, then builds a fresh widget, puts it in its
// state and enters the timed loop. The paint benchmarks share one render loop, so a control and
// its Fusion peer are measured in the same way. The drag benchmark adds a mouse move before each
// render. Setup stays outside the timed loops.
void ensureWidgetApplication() {
  // QApplication keeps references to argc and argv for its whole life, so all three are static;
  // locals would dangle once this function returned.
  static int argc = 1;
  static char name[] = "bench_design";
  static char* argv[] = {name, nullptr};
  // An application that already exists is kept as it is, with its own platform and style.
  if (QApplication::instance()) return;
  // Must come before the constructor, which reads the variable to choose the platform plugin;
  // offscreen lets the benchmark run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's device registry, made by the first mouse event, is torn down at exit before a static
  // application would be, and the application's destructor then crashes deleting the pointing device.
  new QApplication(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// Delivers one left-button event straight to the widget, with the point in the widget's own
// coordinates. Follows Qt's convention: a move reports no changed button but the left one as held,
// while a release reports the left button as changed and none as held.
void sendBenchMouse(QWidget* widget, QEvent::Type type, QPointF point) {
  QMouseEvent event(type, point, widget->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // sendEvent runs the handler before it returns and takes no ownership, so the event can live on
  // the stack.
  QCoreApplication::sendEvent(widget, &event);
}

struct Subject {
  // Serves as the benchmark label and also decides the peer, because isDial searches it.
  const char* name;
  QSize size;
  // Returns a new widget that the caller owns, so no benchmark inherits another's drag state.
  std::function<QWidget*()> make;
  QPointF press;
  QPointF drag;  // the pointer is held here
};

QWidget* makeSlider() {
  return new PropertySlider({QStringLiteral("Intensity"),
                             Binding<double>::stored(0.3),
                             0,
                             1,
                             0.01,
                             std::nullopt,
                             0.5,
                             std::nullopt,
                             std::nullopt,
                             PropertySliderTrackStyle::centered,
                             2,
                             {},
                             true,
                             PropertySliderDensity::modifierCompact,
                             PropertySliderLayout::automatic,
                             std::nullopt});
}

// The position in this list is the benchmark argument: 0 is PropertySlider and 8 is
// EnvironmentDecayPreview. Adding, removing or moving an entry means checking each DenseRange
// below.
QList<Subject> subjects() {
  return {
      {"PropertySlider", {280, 40}, makeSlider, {150, 20}, {190, 20}},
      {"GradientTrackSlider",
       {280, 40},
       [] {
         return new GradientTrackSlider({QStringLiteral("Tint"),
                                         Binding<double>::stored(0),
                                         -1,
                                         1,
                                         QGradientStops{{0.0, Qt::blue}, {1.0, Qt::yellow}},
                                         0.01,
                                         0.0,
                                         PropertySliderTrackStyle::centered,
                                         2,
                                         {},
                                         true,
                                         PropertySliderDensity::modifierCompact,
                                         std::nullopt,
                                         std::nullopt,
                                         std::nullopt,
                                         std::nullopt,
                                         std::nullopt,
                                         GradientTrackSliderOptions::HeaderVisibility::labelAndValue,
                                         0.0});
       },
       {150, 20},
       {190, 20}},
      {"ScrubbableValue",
       {64, 26},
       [] {
         return new ScrubbableValue(
             {Binding<double>::stored(0.2), -1, 1, 0.005, std::nullopt, 2, QStringLiteral("X"), true, std::nullopt});
       },
       {10, 13},
       {40, 13}},
      {"PositionPad",
       {240, 100},
       [] {
         return new PositionPad(
             {Binding<double>::stored(0.5), Binding<double>::stored(0.5), 0, 1, 0.5, 0.5, {}, true, std::nullopt});
       },
       {120, 50},
       {160, 30}},
      {"AngleDial",
       {92, 80},
       [] {
         return new AngleDial({Binding<double>::stored(0),
                               QStringLiteral("Rotation"),
                               -180,
                               180,
                               1,
                               0,
                               [](double v) { return QString::asprintf("%.0f°", v); },
                               {},
                               true,
                               std::nullopt});
       },
       {46, 32},
       {46, 2}},
      {"StraighteningDial",
       {280, 34},
       [] {
         return new StraighteningDial({Binding<double>::stored(5), -45, 45, 1, 0, true, 6, 1.2, {}, {}, std::nullopt});
       },
       {140, 17},
       {110, 17}},
      {"CompactVerticalFader",
       {36, 150},
       [] {
         return new CompactVerticalFader({Binding<double>::stored(0), QStringLiteral("Low"), -12, 12, 0.1, 0.0, 0.0,
                                          [](double v) { return QString::asprintf("%+.1f", v); }, std::nullopt, 36, 88,
                                          CompactVerticalFaderOptions::FillStyle::bySign, true});
       },
       {18, 75},
       {18, 50}},
      {"ClipFadeEnvelope",
       {280, 180},
       [] {
         return new ClipFadeEnvelope({Binding<double>::stored(1),
                                      Binding<double>::stored(2),
                                      Binding<FadeCurve>::stored(FadeCurve::easeInOut),
                                      5,
                                      true,
                                      {},
                                      true,
                                      std::nullopt});
       },
       {62, 100},
       {90, 100}},
      {"EnvironmentDecayPreview",
       {280, 54},
       [] {
         // Takes no binding, and its press and drag points coincide, so it has no drag to measure;
         // it stays last so that the drag benchmark can stop at index 7.
         return new EnvironmentDecayPreview({3.5, 0.3, 30, 20, QStringLiteral("Reverb")});
       },
       {0, 0},
       {0, 0}},
  };
}

// The match is case-sensitive and holds for AngleDial and StraighteningDial; the other subjects
// are compared with a slider.
bool isDial(const char* name) { return QByteArray(name).contains("Dial"); }

std::unique_ptr<QWidget> peerFor(const Subject& subject) {
  std::unique_ptr<QWidget> peer;
  if (isDial(subject.name)) {
    auto* dial = new QDial;
    dial->setRange(-180, 180);
    dial->setValue(90);
    // Puts the peer in its pressed state directly, without mouse events, to match a control held
    // mid-drag.
    dial->setSliderDown(true);
    peer.reset(dial);
  } else {
    // Only a subject taller than it is wide gets a vertical slider: the 36 by 150 fader does,
    // while the 240 by 100 pad gets a horizontal one.
    auto* slider = new QSlider(subject.size.height() > subject.size.width() ? Qt::Vertical : Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(60);
    slider->setSliderDown(true);
    peer.reset(slider);
  }
  peer->resize(subject.size);
  return peer;
}

void paintFrames(benchmark::State& run, QWidget* widget) {
  // The image holds physical pixels, twice the logical size each way: a 280 by 40 control gets 560
  // by 80.
  QImage frame(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
  // Makes the painter scale logical coordinates by two; without it the widget would fill just the
  // top left quarter of the image.
  frame.setDevicePixelRatio(2);
  for (auto _ : run) {
    // Clears the last frame so translucent edges don't build up; the clearing is part of the
    // measured time for controls and peers alike.
    frame.fill(Qt::transparent);
    widget->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}

// Resizes first, because the press and drag points are meant for the final size, then presses,
// moves halfway and moves to the drag point. PropertySlider goes from x 150 through 170 to 190. No
// release is sent, so the widget is returned still held.
std::unique_ptr<QWidget> heldMidDrag(const Subject& subject) {
  std::unique_ptr<QWidget> widget(subject.make());
  widget->resize(subject.size);
  sendBenchMouse(widget.get(), QEvent::MouseButtonPress, subject.press);
  sendBenchMouse(widget.get(), QEvent::MouseMove, (subject.press + subject.drag) / 2);
  sendBenchMouse(widget.get(), QEvent::MouseMove, subject.drag);
  return widget;
}

void BM_PaintControl(benchmark::State& run) {
  ensureWidgetApplication();
  // Copied, because the list is a temporary that is gone after this statement.
  const Subject subject = subjects().at(run.range(0));
  run.SetLabel(subject.name);
  auto widget = heldMidDrag(subject);
  paintFrames(run, widget.get());
}
// DenseRange includes both ends, so this covers all nine subjects.
BENCHMARK(BM_PaintControl)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

void BM_PaintFusionPeer(benchmark::State& run) {
  ensureWidgetApplication();
  const Subject subject = subjects().at(run.range(0));
  run.SetLabel(QByteArray(subject.name).append(isDial(subject.name) ? " / QDial" : " / QSlider").toStdString());
  auto peer = peerFor(subject);
  paintFrames(run, peer.get());
}
BENCHMARK(BM_PaintFusionPeer)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

// One drag step: a mouse move that writes the binding, then the repaint it asks for.
void BM_DragStep(benchmark::State& run) {
  ensureWidgetApplication();
  const Subject subject = subjects().at(run.range(0));
  run.SetLabel(subject.name);
  auto widget = heldMidDrag(subject);
  QImage frame(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(2);
  qint64 i = 0;
  for (auto _ : run) {
    // Starts at -6 and then alternates, so each move lands 12 units from the last on both axes and
    // none repeats a position. PropertySlider's pointer goes between (184, 14) and (196, 26).
    const double wobble = (i++ & 1) ? 6 : -6;
    sendBenchMouse(widget.get(), QEvent::MouseMove, subject.drag + QPointF(wobble, wobble));
    // Paints at once, without waiting for an event loop to deliver the repaint.
    widget->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
// Stops at 7 to leave out EnvironmentDecayPreview.
BENCHMARK(BM_DragStep)
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("median", [](const std::vector<double>& v) { return bench::medianOf(v); })
    ->Repetitions(5);

// The tick strip draws only the visible degrees, so the range's width must not matter.
void BM_StraighteningRange(benchmark::State& run) {
  ensureWidgetApplication();
  const double half = double(run.range(0));
  // Apart from the range, both runs use the same value, options and size, so a difference in time
  // comes from the range. An argument of 45 gives -45 to 45, the same options as the
  // StraighteningDial subject, though here the dial is not held.
  StraighteningDial dial({Binding<double>::stored(5), -half, half, 1, 0, true, 6, 1.2, {}, {}, std::nullopt});
  dial.resize(280, 34);
  paintFrames(run, &dial);
}
BENCHMARK(BM_StraighteningRange)->Arg(45)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
