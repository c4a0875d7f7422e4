// Scrubbing the timeline panel: the playhead moved 300 times, events processed after each step, over 8 tracks
// of 500 clips with previews, next to the same panel over an empty timeline. The full panel should cost at most
// 1.5 times the empty one: a playhead move repaints the strips under the line, not the lanes.
// Also reports how many layout writes 100 wheel zoom events make within one display frame (one).
// Run: bench_timeline --benchmark_filter=TimelinePanel
#include "design/interaction/WindowInteractionCoordinator.h"
#include "editor/TimelineState.h"
#include "timeline/panel/TimelineInputMonitor.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/panel/TimelineViewportMotion.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace vorn {
namespace {

constexpr int kPanelBenchTracks = 8;
constexpr int kPanelBenchClips = 500;
constexpr int kScrubSteps = 300;

void ensurePanelApplication() {
  static int argc = 1;
  static char name[] = "bench_timeline";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

// Caches that already hold every preview and answer at once.
class PanelBenchServices final : public TrackRowServices {
 public:
  PanelBenchServices() {
    for (int i = 0; i < 12; ++i) {
      QImage image(128, 72, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 30, 120, 160));
      m_frames.images.append(image);
    }
    m_frames.fps = 1;
    for (int i = 0; i < 2000; ++i) {
      const float peak = static_cast<float>(0.2 + 0.7 * std::abs(std::sin(i * 0.05)));
      m_envelope.maxPeaks.append(peak);
      m_envelope.minPeaks.append(peak * 0.8f);
    }
    m_envelope.duration = 1.5;
  }
  std::optional<QUrl> assetURL(const QUuid&) override { return QUrl::fromLocalFile(QStringLiteral("/media/a.mov")); }
  const Asset* asset(const QUuid&) const override { return nullptr; }
  bool isAssetMissing(const QUuid&) const override { return false; }
  void requestEnvelope(const QUrl&, int, QObject*, EnvelopeReply reply) override { reply(m_envelope); }
  void requestFrames(const QUrl&, double, double, double, QObject*, FramesReply reply) override { reply(m_frames); }

 private:
  ClipFrames m_frames;
  WaveformEnvelope m_envelope;
};

Timeline benchTimeline(bool filled) {
  Timeline timeline;
  if (!filled) return timeline;
  for (int t = 0; t < kPanelBenchTracks; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.type = t % 2 == 0 ? Track::TrackType::video : Track::TrackType::audio;
    track.name = QStringLiteral("Track %1").arg(t + 1);
    for (int c = 0; c < kPanelBenchClips; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = QUuid::createUuid();
      clip.kind = ClipKind::media;
      clip.name = QStringLiteral("Clip %1").arg(c);
      clip.startTime = c * 1.5;
      clip.duration = 1.5;
      clip.sourceDuration = 1.5;
      track.clips.push_back(clip);
    }
    timeline.tracks.push_back(track);
  }
  return timeline;
}

// A shown panel 1,600 × 900 over the timeline.
struct PanelBench {
  explicit PanelBench(bool filled) : state(benchTimeline(filled)) {
    ensurePanelApplication();
    view = std::make_unique<TimelineView>(state, services, true, false);
    view->resize(1600, 900);
    coordinator = new VornFoundation::WindowInteractionCoordinator(view.get());
    VornFoundation::WindowInteractionRegistry::registerCoordinator(coordinator, view.get());
    view->show();
    QApplication::processEvents();
    view->repaint();
  }
  PanelBenchServices services;
  TimelineState state;
  std::unique_ptr<TimelineView> view;
  VornFoundation::WindowInteractionCoordinator* coordinator = nullptr;
};

void runScrub(benchmark::State& run, bool filled) {
  PanelBench bench(filled);
  double time = 0;
  for (auto _ : run) {
    for (int step = 0; step < kScrubSteps; ++step) {
      time = std::fmod(time + 1.0 / 30, 12);
      bench.state.setPlayheadTime(time);
      // Paint what the move made dirty, as the next frame would.
      QApplication::processEvents();
    }
  }
  run.SetItemsProcessed(run.iterations() * kScrubSteps);
}

void TimelinePanelScrubFull(benchmark::State& run) { runScrub(run, true); }
void TimelinePanelScrubEmpty(benchmark::State& run) { runScrub(run, false); }

// 100 Control-wheel events between two display frames; the counter is the layout writes of the frame.
void TimelinePanelWheelBurstWrites(benchmark::State& run) {
  PanelBench bench(true);
  TimelineView& view = *bench.view;
  const QPointF point = view.frameStore().frame.center();
  int writes = 0;
  QObject::connect(&bench.state.layout(), &TimelineLayoutState::pixelsPerSecondChanged, [&writes] { ++writes; });
  for (auto _ : run) {
    bench.state.layout().setPixelsPerSecond(100);
    writes = 0;
    for (int i = 0; i < 100; ++i) {
      QWheelEvent event(point, point, {}, {0, i % 2 == 0 ? 8 : -8}, Qt::NoButton, Qt::ControlModifier,
                        Qt::NoScrollPhase, false);
      view.inputMonitor().handleWheel(event);
    }
    view.motion().flush();
    benchmark::DoNotOptimize(writes);
  }
  run.counters["layoutWritesPerFrame"] = writes;
}

BENCHMARK(TimelinePanelScrubFull)->Unit(benchmark::kMillisecond);
BENCHMARK(TimelinePanelScrubEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(TimelinePanelWheelBurstWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
