// Building the render plan of a long, busy timeline: 20,000 clips on four video tracks, with
// transitions at half of the butt joins and geometry modifiers on every clip; and the heap a plan of such a
// timeline holds, with and without geometry modifiers (an open project keeps several plans of its timeline).
#include "render/plan/RenderPlanBuilder.h"

#include <malloc.h>

#include <optional>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

Timeline busyTimeline(int clipCount, bool withGeometry = true) {
  Timeline timeline;
  timeline.settings.frameRate = FrameRate::fps30;
  const int trackCount = 4;
  for (int t = 0; t < trackCount; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    double cursor = t * 0.37;
    for (int i = 0; i < clipCount / trackCount; ++i) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = QUuid::createUuid();
      clip.mediaKind = i % 7 == 0 ? CardKind::image : CardKind::video;
      clip.startTime = cursor;
      clip.duration = 1.0 + (i % 5) * 0.25;
      clip.sourceDuration = clip.duration;
      Modifier transform{QUuid::createUuid(), QStringLiteral("transform.2d"), true, {}};
      Modifier grade{QUuid::createUuid(), QStringLiteral("color.adjust"), true, {}};
      grade.parameters.setValue(QStringLiteral("exposure"), ModifierValue::makeDouble(0.3));
      clip.modifiers = withGeometry ? QList<Modifier>{transform, grade} : QList<Modifier>{grade};
      // Butt joins, with a small gap after every fifth clip.
      cursor += clip.duration + (i % 5 == 4 ? 0.5 : 0);
      if (!track.clips.isEmpty() && i % 2 == 0 && i % 5 != 0) {
        TimelineTransition transition;
        transition.id = QUuid::createUuid();
        transition.fromClipID = track.clips.last().id;
        transition.toClipID = clip.id;
        transition.duration = 0.5;
        track.transitions.append(transition);
      }
      track.clips.append(clip);
    }
    timeline.tracks.append(track);
  }
  return timeline;
}

void BM_BuildPlan20000Clips(benchmark::State& state) {
  const Timeline timeline = busyTimeline(20000);
  std::size_t segments = 0;
  for (auto _ : state) {
    const RenderPlan plan = RenderPlanBuilder::build(timeline);
    segments = std::size_t(plan.segments.size());
    benchmark::DoNotOptimize(plan);
  }
  state.counters["segments"] = double(segments);
}
BENCHMARK(BM_BuildPlan20000Clips)->Unit(benchmark::kMillisecond);

std::size_t heapInUse() { return mallinfo2().uordblks; }

// The heap bytes one built plan holds beyond its timeline, and per layer record it holds.
void BM_PlanHeldBytes(benchmark::State& state) {
  const Timeline timeline = busyTimeline(20000, state.range(0) != 0);
  double held = 0;
  std::size_t layers = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    std::optional<RenderPlan> plan = RenderPlanBuilder::build(timeline);
    held = double(heapInUse() - before);
    QSet<const void*> records;
    for (const RenderSegment& segment : plan->segments) {
      for (const RenderLayer& layer : segment.layers) records.insert(&layer.clip());
    }
    layers = std::size_t(records.size());
    plan.reset();
  }
  state.counters["plan_MB"] = held / 1e6;
  state.counters["layer_records"] = double(layers);
  state.counters["bytes_per_layer"] = layers ? held / double(layers) : 0;
}
BENCHMARK(BM_PlanHeldBytes)->ArgName("geometry")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vorn
