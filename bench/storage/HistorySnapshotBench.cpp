// What one undo step of a large project costs the history's background encoder: a project of about
// 28.6 MB of compact JSON (four tracks of 26,000 clips) through the snapshot encoding, and where that time
// goes (the JSON tree, its text, the compression), and decoding it back for an undo.
#include "EditedProject.h"
#include "LongProject.h"
#include "ProcessCpuTime.h"
#include "model/JsonText.h"
#include "storage/HistorySnapshotCodec.h"

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

const Project& historyProject() {
  static const Project project = bench::longProject(26000);
  return project;
}

void BM_HistorySnapshotEncode(benchmark::State& state) {
  historyProject();
  qsizetype bytes = 0;
  const double cpuBefore = bench::processCpuSeconds();
  for (auto _ : state) bytes = HistorySnapshotCodec::encodeData(historyProject())->size();
  state.counters["encoded_MB"] = bytes / 1e6;
  state.counters["cpu_ms_all_threads"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_HistorySnapshotEncode)->Unit(benchmark::kMillisecond);

// The project, encoded once into `memo` as the step before the measured ones.
Project encodedOnce(HistorySnapshotCodec::Memo& memo) {
  Project project = historyProject();
  HistorySnapshotCodec::encodeBlocks(project, memo);
  return project;
}

// The project's first step, or the project as a reopened editor prepares it: every block cut, hashed and
// compressed, nothing taken from a step before.
void BM_HistorySnapshotEncodeBlocksWhole(benchmark::State& state) {
  historyProject();
  const double cpuBefore = bench::processCpuSeconds();
  for (auto _ : state) {
    HistorySnapshotCodec::Memo memo;
    benchmark::DoNotOptimize(HistorySnapshotCodec::encodeBlocks(historyProject(), memo));
  }
  state.counters["cpu_ms_all_threads"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_HistorySnapshotEncodeBlocksWhole)->Unit(benchmark::kMillisecond);

// One step of a run of small edits: a clip of one track renamed, then the step encoded against the one
// before it, as the history's encoder does.
void BM_HistorySnapshotEncodeOneClipEdit(benchmark::State& state) {
  HistorySnapshotCodec::Memo memo;
  Project project = encodedOnce(memo);
  int edit = 0;
  qsizetype fresh = 0;
  const double cpuBefore = bench::processCpuSeconds();
  for (auto _ : state) {
    Track& track = project.timeline.tracks[edit % project.timeline.tracks.size()];
    track.clips[edit * 7919 % track.clips.size()].name = QStringLiteral("Edit %1").arg(edit);
    ++edit;
    const HistorySnapshotCodec::Memo before = memo;
    const std::optional<HistorySnapshotCodec::Blocks> blocks = HistorySnapshotCodec::encodeBlocks(project, memo);
    fresh = 0;
    for (const HistorySnapshotCodec::Block& block : blocks->blocks) {
      bool shared = false;
      for (const HistorySnapshotCodec::TrackMemo& old : before.tracks) {
        for (const HistorySnapshotCodec::Block& known : old.blocks) shared |= known.packed.constData() == block.packed.constData();
      }
      fresh += shared ? 0 : block.packed.size();
    }
  }
  state.counters["new_KB_per_step"] = fresh / 1e3;
  state.counters["cpu_ms_all_threads"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_HistorySnapshotEncodeOneClipEdit)->Unit(benchmark::kMillisecond);

// The same on the project a long edit leaves (six tracks of 2,600 clips with the editor's modifiers, 2,000
// assets, a dissolve at every tenth cut): one clip's end trimmed, the step encoded against the one before.
void BM_HistorySnapshotEncodeOneClipTrimEdited(benchmark::State& state) {
  static const Project edited = bench::editedProject(QStringLiteral("/tmp/bench-edited.vornproj"));
  HistorySnapshotCodec::Memo memo;
  Project project = edited;
  HistorySnapshotCodec::encodeBlocks(project, memo);
  int edit = 0;
  const double cpuBefore = bench::processCpuSeconds();
  for (auto _ : state) {
    Track& track = project.timeline.tracks[edit % project.timeline.tracks.size()];
    Clip& clip = track.clips[(edit * 7919 + 5) % track.clips.size()];
    clip.duration -= 0.1;
    clip.sourceDuration -= 0.1;
    ++edit;
    benchmark::DoNotOptimize(HistorySnapshotCodec::encodeBlocks(project, memo).has_value());
  }
  state.counters["cpu_ms_all_threads"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_HistorySnapshotEncodeOneClipTrimEdited)->Unit(benchmark::kMillisecond);

// One step of a run of edits that each move every clip: every run of clips changed, each compressed
// against the step before it, as the history's encoder does.
void BM_HistorySnapshotEncodeRippleEdit(benchmark::State& state) {
  HistorySnapshotCodec::Memo memo;
  Project project = encodedOnce(memo);
  qsizetype bytes = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (Track& track : project.timeline.tracks) {
      for (Clip& clip : track.clips) clip.startTime += 0.001;
    }
    const double cpuBefore = bench::processCpuSeconds();
    state.ResumeTiming();
    const std::optional<HistorySnapshotCodec::Blocks> blocks = HistorySnapshotCodec::encodeBlocks(project, memo);
    cpu += bench::processCpuSeconds() - cpuBefore;
    for (const HistorySnapshotCodec::Block& block : blocks->blocks) bytes += block.packed.size();
  }
  // Averaged over the steps, those compressed on their own again included.
  state.counters["step_MB"] = bytes / 1e6 / state.iterations();
  state.counters["cpu_ms_all_threads"] = 1000 * cpu / state.iterations();
}
BENCHMARK(BM_HistorySnapshotEncodeRippleEdit)->Unit(benchmark::kMillisecond)->Iterations(16);

void BM_HistorySnapshotTrackText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        encodeJsonText(historyProject().timeline.tracks[0], JsonTextStyle{false, false, false}).size());
  }
}
BENCHMARK(BM_HistorySnapshotTrackText)->Unit(benchmark::kMillisecond);

void BM_HistorySnapshotTree(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encodeJson(historyProject()).isObject());
}
BENCHMARK(BM_HistorySnapshotTree)->Unit(benchmark::kMillisecond);

void BM_HistorySnapshotText(benchmark::State& state) {
  const QJsonValue tree = encodeJson(historyProject());
  qsizetype bytes = 0;
  for (auto _ : state) bytes = writeJsonText(tree, JsonTextStyle{/*indented=*/false, /*escapesSlashes=*/false}).size();
  state.counters["json_MB"] = bytes / 1e6;
}
BENCHMARK(BM_HistorySnapshotText)->Unit(benchmark::kMillisecond);

void BM_HistorySnapshotCompress(benchmark::State& state) {
  const QByteArray json = encodeJsonText(historyProject(), /*indented=*/false);
  for (auto _ : state) benchmark::DoNotOptimize(HistorySnapshotCodec::compress(json).size());
}
BENCHMARK(BM_HistorySnapshotCompress)->Unit(benchmark::kMillisecond);

void BM_HistorySnapshotDecode(benchmark::State& state) {
  const QByteArray encoded = *HistorySnapshotCodec::encodeData(historyProject());
  for (auto _ : state) benchmark::DoNotOptimize(HistorySnapshotCodec::decodeData(encoded).has_value());
}
BENCHMARK(BM_HistorySnapshotDecode)->Unit(benchmark::kMillisecond);

}  // namespace
