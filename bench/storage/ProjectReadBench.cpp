// Opening the worked 28 MB project as the editor does, beside a bare parse of the same project.json, alternating in
// each iteration so that both see the same load: the parse on several threads, the whole read (parse and the tree
// turned into the project, the read's repairs), and the open (the read, the listing's check and the asset locations
// made live) until the project is in hand, and the locations made live alone. The allocator is set up as the
// application sets it.
#include "BenchTiming.h"
#include "EditedProject.h"
#include "platform/FreedMemory.h"
#include "storage/JsonSkimmer.h"
#include "storage/OpeningTimeline.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "storage/SideBySideJsonParse.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

void openAgainstBareParse(benchmark::State& state, bool withCards) {
  configureAllocator();
  QTemporaryDir home;
  const QString bundle = home.filePath(QStringLiteral("Long edit.vornproj"));
  QDir().mkpath(bundle + QStringLiteral("/assets"));
  {
    Project project = bench::editedProject(bundle);
    if (withCards) bench::addCanvasCards(project, 5000);
    ProjectDocumentIO::write(project, bundle);
  }
  QFile file(bundle + QStringLiteral("/project.json"));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  const Project read = ProjectDocumentIO::readProject(bundle);
  std::vector<double> bare, sideBySide, reads, opens, live, readRatios, openRatios;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).isObject());
    bare.push_back(bench::elapsedMilliseconds(timer));
    timer.restart();
    benchmark::DoNotOptimize(SideBySideJsonParse::parse(bytes).has_value());
    sideBySide.push_back(bench::elapsedMilliseconds(timer));
    timer.restart();
    benchmark::DoNotOptimize(ProjectDocumentIO::readProject(bundle).timeline.tracks.size());
    reads.push_back(bench::elapsedMilliseconds(timer));
    timer.restart();
    benchmark::DoNotOptimize(ProjectsLibrary::openBundle(bundle).assets.size());
    opens.push_back(bench::elapsedMilliseconds(timer));
    timer.restart();
    benchmark::DoNotOptimize(ProjectDocumentIO::resolvingAssetURLs(read, bundle).assets.size());
    live.push_back(bench::elapsedMilliseconds(timer));
    readRatios.push_back(reads.back() / bare.back());
    openRatios.push_back(opens.back() / bare.back());
    state.SetIterationTime(reads.back() / 1000);
  }
  state.counters["bare_parse_ms_median"] = bench::medianOf(bare);
  state.counters["side_by_side_parse_ms_median"] = bench::medianOf(sideBySide);
  state.counters["read_ms_median"] = bench::medianOf(reads);
  state.counters["open_ms_median"] = bench::medianOf(opens);
  state.counters["live_locations_ms_median"] = bench::medianOf(live);
  state.counters["read_over_bare_median"] = bench::medianOf(readRatios);
  state.counters["read_over_bare_min"] = *std::min_element(readRatios.begin(), readRatios.end());
  state.counters["read_over_bare_max"] = *std::max_element(readRatios.begin(), readRatios.end());
  state.counters["open_over_bare_median"] = bench::medianOf(openRatios);
}

void BM_OpenWorkedProjectAgainstBareParse(benchmark::State& state) { openAgainstBareParse(state, false); }
BENCHMARK(BM_OpenWorkedProjectAgainstBareParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

void BM_OpenWorkedCanvasProjectAgainstBareParse(benchmark::State& state) { openAgainstBareParse(state, true); }
BENCHMARK(BM_OpenWorkedCanvasProjectAgainstBareParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// What draws the first picture read from the worked canvas project's text (OpeningTimeline), beside the whole read
// the program monitor would otherwise wait for and a bare step over the whole text without decoding any of it (the
// floor of any reading that looks at every clip), alternating in each iteration. The iteration time is the opening's
// read.
void BM_OpeningTimelineAgainstWholeRead(benchmark::State& state) {
  configureAllocator();
  QTemporaryDir home;
  const QString bundle = home.filePath(QStringLiteral("Long edit.vornproj"));
  QDir().mkpath(bundle + QStringLiteral("/assets"));
  {
    Project project = bench::editedProject(bundle);
    bench::addCanvasCards(project, 5000);
    ProjectDocumentIO::write(project, bundle);
  }
  QFile file(bundle + QStringLiteral("/project.json"));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  std::vector<double> openings, reads, steps, ratios;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const std::optional<OpeningTimeline> opening = OpeningTimeline::read(bytes, bundle);
    openings.push_back(bench::elapsedMilliseconds(timer));
    if (!opening) state.SkipWithError("no opening timeline was read");
    timer.restart();
    benchmark::DoNotOptimize(ProjectDocumentIO::readProject(bundle).timeline.tracks.size());
    reads.push_back(bench::elapsedMilliseconds(timer));
    timer.restart();
    JsonSkimmer skimmer(bytes);
    benchmark::DoNotOptimize(skimmer.value());
    steps.push_back(bench::elapsedMilliseconds(timer));
    ratios.push_back(openings.back() / reads.back());
    state.SetIterationTime(openings.back() / 1000);
  }
  state.counters["opening_ms_median"] = bench::medianOf(openings);
  state.counters["whole_read_ms_median"] = bench::medianOf(reads);
  state.counters["bare_step_ms_median"] = bench::medianOf(steps);
  state.counters["opening_over_read_median"] = bench::medianOf(ratios);
  state.counters["document_MB"] = bytes.size() / 1e6;
}
BENCHMARK(BM_OpeningTimelineAgainstWholeRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace
