/*
 * Times the coding of a timeline of 200,000 clips to and from JSON, and three kinds of edit on a
 * single track of growing length. The coding benchmarks share one timeline and one text, each
 * built on first use; the variants on records stop at the JSON value, so setting them beside the
 * text variants shows what the text stage costs. The edit benchmarks build their own track before
 * the timed loop and pass its length to the library, which fits a growth curve to the times.
 */
#include "model/EditOperations.h"
#include "model/JsonCoding.h"
#include "model/Timeline.h"

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

// The source length equals the timeline length, and each clip gets an asset id of its own, so no
// two clips share an asset.
Clip benchClip(double start, double duration) {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = QUuid::createUuid();
  clip.mediaKind = CardKind::video;
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceDuration = duration;
  clip.name = QStringLiteral("Clip %1").arg(start);
  Clip::setBaseModifierValue(clip.modifiers, Clip::kVolumeKindID, Clip::kVolumeParameter, 0.5);
  Clip::setBaseModifierValue(clip.modifiers, Clip::kOpacityKindID, Clip::kOpacityParameter, 0.8);
  Clip::setBaseModifierMode(clip.modifiers, Clip::kSpatialConformKindID, SpatialConformMode::fill);
  return clip;
}

// Clips of one second with a one-second gap after each.
Track benchTrack(int clips) {
  Track track;
  track.id = QUuid::createUuid();
  track.name = QStringLiteral("V");
  track.clips.reserve(clips);
  // Clip i covers 2i to 2i + 1, so the list is in order of start time and clip 500 lies at 1000 to
  // 1001.
  for (int i = 0; i < clips; ++i) track.clips.append(benchClip(2.0 * i, 1));
  return track;
}

Timeline benchTimeline() {
  Timeline timeline;
  for (int t = 0; t < 20; ++t) timeline.tracks.append(benchTrack(10000));
  return timeline;
}

const Timeline& sharedTimeline() {
  static const Timeline timeline = benchTimeline();
  return timeline;
}

// The first call may also build the shared timeline, so it has to stay outside a timed loop.
const QByteArray& sharedText() {
  static const QByteArray text = encodeJsonText(sharedTimeline());
  return text;
}

void BM_EncodeTimelineText(benchmark::State& state) {
  const Timeline& timeline = sharedTimeline();
  for (auto _ : state) benchmark::DoNotOptimize(encodeJsonText(timeline));
  // Read after the loop, since the first call encodes the timeline once more.
  state.counters["bytes"] = static_cast<double>(sharedText().size());
}
BENCHMARK(BM_EncodeTimelineText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncodeTimelineRecords(benchmark::State& state) {
  const Timeline& timeline = sharedTimeline();
  for (auto _ : state) benchmark::DoNotOptimize(encodeJson(timeline));
}
BENCHMARK(BM_EncodeTimelineRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeTimelineText(benchmark::State& state) {
  const QByteArray& text = sharedText();
  for (auto _ : state) benchmark::DoNotOptimize(decodeJsonText<Timeline>(text));
}
BENCHMARK(BM_DecodeTimelineText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeTimelineRecords(benchmark::State& state) {
  // Parsed before the loop, so only the step from JSON value to Timeline is timed.
  const QJsonValue value = parseJsonText(sharedText());
  for (auto _ : state) benchmark::DoNotOptimize(decodeJson<Timeline>(value));
}
BENCHMARK(BM_DecodeTimelineRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertClip(benchmark::State& state) {
  const Track track = benchTrack(static_cast<int>(state.range(0)));
  // With 1,000 clips it covers 1000.5 to 1001.5: the first half lies over clip 500, the second in
  // the gap before clip 501 at 1002.
  const Clip clip = benchClip(state.range(0) + 0.5, 1);  // in the middle, overlapping a neighbour's tail gap
  for (auto _ : state) benchmark::DoNotOptimize(EditOperations::insertClipWithoutOverwrite(clip, track));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertClip)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_SplitClip(benchmark::State& state) {
  Track track = benchTrack(static_cast<int>(state.range(0)));
  // A transition at every junction: clips meet end to start.
  for (qsizetype i = 0; i < track.clips.size(); ++i) track.clips[i].startTime = static_cast<double>(i);
  // Joins each clip to its successor, one transition fewer than there are clips: 999 for 1,000.
  for (qsizetype i = 0; i + 1 < track.clips.size(); ++i) {
    track.transitions.append(TimelineTransition{QUuid::createUuid(), track.clips[i].id, track.clips[i + 1].id,
                                                TimelineTransitionKind::crossDissolve, 0.5});
  }
  // A reference into track.clips, so the list must not change while the loop uses it. With 1,000
  // clips this is clip 500, cut at 500.5, halfway through its second.
  const Clip& middle = track.clips[track.clips.size() / 2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(EditOperations::splitClip(middle.id, track, middle.startTime + 0.5));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SplitClip)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_MoveClip(benchmark::State& state) {
  const Track track = benchTrack(static_cast<int>(state.range(0)));
  const Clip& moving = track.clips[track.clips.size() / 2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(EditOperations::neighborBounds(moving.id, track));
    // For clip 500 of 1,000 the wanted start is 1000.7; one second from there ends at 1001.7,
    // still short of clip 501 at 1002, so no other clip is in the way.
    benchmark::DoNotOptimize(EditOperations::nearestFreeStart(moving.id, track, moving.startTime + 0.7, 1));
  }
  state.SetComplexityN(state.range(0));
}
// The lengths are 1,000, 10,000 and 100,000, and the fit needs the SetComplexityN call above.
BENCHMARK(BM_MoveClip)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
}  // namespace vorn
