// Pasting many clips at once: 1,000 clips copied from a track of 5,000 and pasted at its end, through the
// timeline state's paste command (every clip fitted into the track's free space, one commit).

#include "editor/TimelineState.h"

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kTrackClips = 5000;
constexpr int kCopied = 1000;

Timeline longTrack() {
  Track track;
  track.id = QUuid::createUuid();
  track.name = QStringLiteral("VIDEO 1");
  for (int i = 0; i < kTrackClips; ++i) {
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.assetID = QUuid::createUuid();
    clip.mediaKind = CardKind::video;
    clip.startTime = i * 2.0;
    clip.duration = 1.5;
    clip.sourceDuration = 1.5;
    clip.name = QStringLiteral("Clip %1").arg(i);
    track.clips.append(clip);
  }
  Timeline timeline;
  timeline.tracks.append(track);
  return timeline;
}

void BM_PasteThousandClipsOntoLongTrack(benchmark::State& state) {
  const Timeline timeline = longTrack();
  qsizetype clips = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TimelineState timelineState(timeline);
    QSet<QUuid> selected;
    for (int i = 0; i < kCopied; ++i) selected.insert(timeline.tracks[0].clips[i].id);
    timelineState.setSelectedClipIDs(selected);
    timelineState.copySelectedClips();
    timelineState.setPlayheadTime(kTrackClips * 2.0);
    state.ResumeTiming();
    timelineState.pasteClipboard();
    clips = timelineState.timeline().tracks[0].clips.size();
  }
  state.counters["clips_after"] = static_cast<double>(clips);
}
BENCHMARK(BM_PasteThousandClipsOntoLongTrack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
