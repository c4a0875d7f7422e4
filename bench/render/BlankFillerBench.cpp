// The blank filler of a timeline whose last picture lies 20,000 seconds out: forty thousand half-second pieces,
// each rescaled from a second of the blank movie, laid at the end of the track without revisiting the ones before.

#include "render/preview/PreviewEngine.h"

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

void BM_BlankFillerOfAFarTimelineEnd(benchmark::State& state) {
  const CompositionSourceTrack blank{QStringLiteral("blank.mp4"), 0, CompositionMediaType::video,
                                     MediaTime::fromSeconds(1)};
  std::size_t pieces = 0;
  bool failed = false;
  for (auto _ : state) {
    CompositionTrack track(1, CompositionMediaType::video);
    failed |= PreviewEngine::insertBlankFiller(track, blank, MediaTime::fromSeconds(1), MediaTime::fromSeconds(20000),
                                               60)
                  .has_value();
    pieces = track.segments().size();
    benchmark::DoNotOptimize(track);
  }
  if (failed) state.SkipWithError("the filler was refused");
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_BlankFillerOfAFarTimelineEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
