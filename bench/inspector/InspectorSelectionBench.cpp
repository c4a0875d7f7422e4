// What the inspector pane recomputes on every change it observes, without caching: finding the selected clip by a
// walk over the tracks and their clips (the worst case, the last clip of the last track), and deriving the
// presentation and synchronising the remembered tab for it.
// Run: bench_inspector --benchmark_filter=InspectorSelection
#include "inspector/pane/InspectorKindTraits.h"
#include "inspector/pane/InspectorSelectionPresentation.h"

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kClipsPerTrack = 200;

Timeline inspectorBenchTimeline(int trackCount) {
  Timeline timeline;
  for (int t = 0; t < trackCount; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.type = t % 2 == 0 ? Track::TrackType::video : Track::TrackType::audio;
    for (int c = 0; c < kClipsPerTrack; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.startTime = c * 2.0;
      clip.duration = 2;
      track.clips.append(clip);
    }
    timeline.tracks.append(track);
  }
  return timeline;
}

void BM_InspectorSelectionClipLookup(benchmark::State& state) {
  const Timeline timeline = inspectorBenchTimeline(int(state.range(0)));
  const QUuid last = timeline.tracks.last().clips.last().id;
  for (auto _ : state) {
    const auto location = InspectorSelectionLookup::clipLocation(timeline, last);
    const Track& track = timeline.tracks[location->first];
    benchmark::DoNotOptimize(InspectorKindTraits::forClip(track.clips[location->second], track));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kClipsPerTrack);
}
BENCHMARK(BM_InspectorSelectionClipLookup)->Arg(4)->Arg(16)->Arg(64);

void BM_InspectorSelectionPresentationAndSync(benchmark::State& state) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.metadata.pendingRequest = GenerationRequest{};
  card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
  const EditorState::InspectorTarget clips[] = {
      {EditorState::InspectorTarget::Kind::timelineClip, {QUuid::createUuid()}},
      {EditorState::InspectorTarget::Kind::timelineClip, {QUuid::createUuid()}}};
  InspectorSelectionTabState tabs;
  int i = 0;
  for (auto _ : state) {
    // Alternating subjects: every synchronisation meets a new identity.
    const auto presentation =
        InspectorSelectionPresentation::make(clips[i++ & 1], EditorSection::editor, card, InspectorKind::video);
    tabs.sync(presentation);
    benchmark::DoNotOptimize(tabs.selection);
  }
}
BENCHMARK(BM_InspectorSelectionPresentationAndSync);

}  // namespace
}  // namespace vorn
