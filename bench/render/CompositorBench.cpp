/*
 * Each benchmark lays out a small timeline by hand, has RenderPlanBuilder turn it into a plan and
 * configures one compositor with that plan. The timed loop then renders one unchanging request, so
 * building the plan and filling the pictures stay outside the measurement. Ids tie the pieces
 * together: the config maps a number to a track, and the request supplies source frames under the
 * same numbers.
 */
#include "render/export/MultiTrackCompositor.h"
#include "render/plan/RenderPlanBuilder.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

namespace vorn {
namespace {

// The compositor's cost per 1080p frame: two plain full-frame layers, and one track cross-dissolving
// between two clips. Source frames are decoded pictures held in memory, so only composing and
// rendering into the output buffer is measured.

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Pads n to the twelve digits of the last group, so id(501) ends in 000000000501. Clips, assets,
// tracks, modifiers and transitions draw from one range of numbers, and each needs its own n.
QUuid id(int n) { return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

Image frame(QColor colour) {
  QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
  image.fill(colour);
  return Image::fromQImage(image);
}

Clip clip(int n, double start, double duration) {
  Clip c;
  c.id = id(n);
  c.assetID = id(1000 + n);
  c.mediaKind = CardKind::video;
  c.startTime = start;
  c.duration = duration;
  c.sourceDuration = duration;
  return c;
}

Timeline timeline(QList<Track> tracks) {
  Timeline t;
  t.tracks = std::move(tracks);
  t.settings.resolution = {kWidth, kHeight};
  t.settings.frameRate = FrameRate::fps30;
  return t;
}

void BM_TwoPlainLayers(benchmark::State& state) {
  Track top;
  top.id = id(501);
  top.clips = {clip(1, 0, 10)};
  Track bottom;
  bottom.id = id(502);
  bottom.clips = {clip(2, 0, 10)};
  // The lower layer shows through the upper one's transparent half.
  Modifier opacity;
  opacity.id = id(900);
  opacity.kindID = QStringLiteral("video.opacity");
  opacity.parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(0.5));
  top.clips[0].modifiers = {opacity};
  CompositorConfig config;
  config.renderSize = QSizeF(kWidth, kHeight);
  config.trackEntries = {{1, top.id}, {2, bottom.id}};
  config.plan = RenderPlanBuilder::build(timeline({top, bottom}));
  MultiTrackCompositor compositor;
  compositor.configure(config);
  VideoCompositionRequest request;
  // One second lies inside both clips, which run from 0 to 10.
  request.compositionTime = MediaTime::fromSeconds(1);
  request.sourceFrames = {{1, frame(Qt::red)}, {2, frame(Qt::green)}};
  for (auto _ : state) benchmark::DoNotOptimize(compositor.renderFrame(request));
}
BENCHMARK(BM_TwoPlainLayers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CrossDissolve(benchmark::State& state) {
  TimelineTransition transition;
  transition.id = id(10);
  transition.fromClipID = id(1);
  transition.toClipID = id(2);
  transition.duration = 1;
  Track track;
  track.id = id(501);
  // The clips meet at 2 s, the cut the transition joins.
  track.clips = {clip(1, 0, 2), clip(2, 2, 2)};
  track.transitions = {transition};
  CompositorConfig config;
  config.renderSize = QSizeF(kWidth, kHeight);
  config.trackEntries = {{1, track.id}};
  config.plan = RenderPlanBuilder::build(timeline({track}), QSet<QUuid>{transition.id});
  TimelineTransitionRenderInterval interval;
  interval.transition = transition;
  interval.cutTime = 2;
  // One second centred on the cut: 1.5 to 2.5.
  interval.range = MediaTimeRange::fromSeconds(1.5, 1);
  interval.outgoing = frame(Qt::red);
  interval.incoming = frame(Qt::green);
  config.transitionResources.insert(transition.id, interval);
  MultiTrackCompositor compositor;
  compositor.configure(config);
  VideoCompositionRequest request;
  // Inside the dissolve, 0.3 s after its start at 1.5, so both pictures take part. They are also
  // given in the interval, keyed by the id the plan was built with.
  request.compositionTime = MediaTime::fromSeconds(1.8);
  request.sourceFrames = {{1, frame(Qt::red)}};
  for (auto _ : state) benchmark::DoNotOptimize(compositor.renderFrame(request));
}
BENCHMARK(BM_CrossDissolve)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace vorn
