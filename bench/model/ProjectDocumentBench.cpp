// Reading and writing a large project.json: 5,000 canvas cards and 20,000 timeline clips; reading also the
// edited project of bench::editedProject (15,600 clips with the editor's modifiers), with and without a canvas.

#include "BenchTiming.h"
#include "EditedProject.h"
#include "model/Clip.h"
#include "model/ProjectDocumentCoder.h"

#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

// Each call draws a fresh random id, so no two modifiers in the project share one even when kind
// and value are the same.
Modifier doubleModifier(const QString& kind, const QString& parameter, double value) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = kind;
  modifier.isEnabled = true;
  modifier.parameters.setValue(parameter, ModifierValue::makeDouble(value));
  return modifier;
}

// Assets come first because both the clips and the cards below take their asset ids from
// project.assets. Ids are random, so the encoded text differs from run to run, while the number of
// records stays fixed.
Project largeProject() {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = "Large";
  project.shortID = "L-0001";
  // A fixed moment instead of the current time, so every run writes the same dates; the assets
  // take theirs from here too.
  project.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  project.modifiedAt = project.createdAt;
  project.timeline.settings.frameRate = FrameRate::fps30;
  project.timeline.settings.colorSpace = "Rec. 709";
  project.timeline.settings.bitDepth = 10;

  for (int a = 0; a < 2000; ++a) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::video;
    asset.name = QStringLiteral("clip-%1.mov").arg(a);
    asset.url = QUrl(QStringLiteral("assets/clip-%1.mov").arg(a));
    asset.duration = 30;
    asset.width = 1920;
    asset.height = 1080;
    asset.createdAt = project.createdAt;
    asset.metadata.insert("codec", "h264");
    project.assets.append(asset);
  }

  for (int t = 0; t < 20; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Video %1").arg(t + 1);
    track.type = Track::TrackType::video;
    for (int c = 0; c < 1000; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      // The index runs on across tracks and wraps at the 2,000 assets: clip 7 of track 3 gives
      // 3007 % 2000, asset 1007. Over 20,000 clips each asset is used ten times.
      clip.assetID = project.assets[(t * 1000 + c) % project.assets.size()].id;
      clip.mediaKind = CardKind::video;
      // Start step and duration are both 2.5, so clips lie end to end: clip 4 runs from 10 to
      // 12.5, where clip 5 begins. The transitions below join such neighbours.
      clip.startTime = c * 2.5;
      clip.duration = 2.5;
      clip.sourceStartTime = 1.25;
      clip.sourceDuration = 2.5;
      clip.name = QStringLiteral("Shot %1").arg(c);
      clip.modifiers = {doubleModifier("video.opacity", "opacity", 0.9), doubleModifier("audio.volume", "volume", 0.7)};
      track.clips.append(clip);
    }
    // One transition at every tenth junction: 0 to 1, 10 to 11, up to 990 to 991, which makes 100
    // a track. The bound on c + 1 keeps the second clip of the pair inside the list.
    for (int c = 0; c + 1 < 1000; c += 10) {
      TimelineTransition transition;
      transition.id = QUuid::createUuid();
      transition.fromClipID = track.clips[c].id;
      transition.toClipID = track.clips[c + 1].id;
      transition.duration = 0.5;
      track.transitions.append(transition);
    }
    project.timeline.tracks.append(track);
  }

  for (int i = 0; i < 5000; ++i) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    // 5,000 cards over 2,000 assets: the first 1,000 assets get three cards and the rest two. Text
    // cards carry an asset id as well.
    card.assetID = project.assets[i % project.assets.size()].id;
    // A grid 100 cards wide. The row uses integer division before the cast: card 250 is in column
    // 50 of row 2, at (25000, 800).
    card.worldPosition = {static_cast<double>(i % 100) * 500.0, static_cast<double>(i / 100) * 400.0};
    card.worldSize = CanvasCard::defaultWorldSize(CardKind::video, WorldSize{1920, 1080});
    // Cards 0, 5, 10 and so on are text, which gives 1,000 text cards and 4,000 video cards. Only
    // the text ones get a script below.
    card.kind = i % 5 == 0 ? CardKind::text : CardKind::video;
    card.label = QStringLiteral("Card %1").arg(i);
    card.metadata.resolution = QStringLiteral("1920 \u00d7 1080");
    card.metadata.resourceName = QStringLiteral("clip-%1").arg(i);
    card.metadata.resourceExtension = "mov";
    if (card.kind == CardKind::text) card.metadata.scriptText = QStringLiteral("Scene %1: the harbour at dawn.").arg(i);
    card.modifiers = {doubleModifier("video.opacity", "opacity", 1)};
    card.tagIDs = {QUuid::createUuid()};
    project.canvas.cards.append(card);
  }
  return project;
}

// Built on the first call and kept for the whole process, so the benchmarks that use it work on
// identical ids. Callers fetch it before their timed loop, which keeps the building out of the
// measurement.
const Project& sharedProject() {
  static const Project project = largeProject();
  return project;
}

void BM_WriteLargeProject(benchmark::State& state) {
  const Project& project = sharedProject();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Covers the whole way from records to bytes; the two benchmarks at the end of the file time
    // its stages apart.
    const QByteArray text = projectDocumentEncoder().encode(project);
    bytes = static_cast<std::size_t>(text.size());
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteLargeProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading measured against its floor: a bare QJsonDocument::fromJson of the same bytes, timed in the same
// iteration so that both see the same machine load. The iteration time is the decode; the counters give
// both times and their ratio.
void readAgainstBareParse(benchmark::State& state, const Project& read) {
  using Clock = std::chrono::steady_clock;
  // Encoded once, outside the loop; the bare parse and the decode then read the very same bytes.
  const QByteArray text = projectDocumentEncoder().encode(read);
  // One untimed round first, so that neither side pays for the first touch of the allocator's memory.
  benchmark::DoNotOptimize(QJsonDocument::fromJson(text).isObject());
  benchmark::DoNotOptimize(projectDocumentDecoder().decode<Project>(text).canvas.cards.size());
  double parseSeconds = 0;
  double decodeSeconds = 0;
  std::vector<double> parses, decodes, ratios;
  for (auto _ : state) {
    const Clock::time_point parseStart = Clock::now();
    {
      // The inner scope destroys the document before the next clock reading, so freeing the tree
      // counts as part of the parse.
      const QJsonDocument document = QJsonDocument::fromJson(text);
      benchmark::DoNotOptimize(document.isObject());
    }
    // One reading both ends the parse and starts the decode, so nothing falls between the two
    // spans.
    const Clock::time_point decodeStart = Clock::now();
    // Held in an optional so that reset() can free the project after decodeEnd has been read:
    // unlike the parse, the decode time leaves out the destruction of its result.
    std::optional<Project> project = projectDocumentDecoder().decode<Project>(text);
    const Clock::time_point decodeEnd = Clock::now();
    benchmark::DoNotOptimize(project->canvas.cards.size());
    project.reset();
    const double decode = std::chrono::duration<double>(decodeEnd - decodeStart).count();
    const double parse = std::chrono::duration<double>(decodeStart - parseStart).count();
    parseSeconds += parse;
    decodeSeconds += decode;
    parses.push_back(1000 * parse);
    decodes.push_back(1000 * decode);
    // Paired within the iteration: a decode of 100 ms beside a parse of 40 ms gives 2.5, and a
    // slow spell that hits both sides largely cancels out.
    ratios.push_back(decode / parse);
    // Needs UseManualTime on the registration, as all callers have; without it the benchmark would
    // report the time of the whole loop body, parse included.
    state.SetIterationTime(decode);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["bareParseMs"] = 1000 * parseSeconds / iterations;
  state.counters["decodeMs"] = 1000 * decodeSeconds / iterations;
  // A ratio of sums, so long iterations weigh more. Parses of 10 and 30 ms with decodes of 30 and
  // 60 ms give 90 / 40 = 2.25, while the single ratios are 3 and 2.
  state.counters["decodeOverParse"] = decodeSeconds / parseSeconds;
  // The medians, which the few iterations a busy machine slows down do not move, and the spread of the ratios.
  state.counters["bareParseMsMedian"] = bench::medianOf(parses);
  state.counters["decodeMsMedian"] = bench::medianOf(decodes);
  state.counters["decodeOverParseMedian"] = bench::medianOf(ratios);
  // Dereferencing is valid because the loop above has added one ratio per iteration, so the vector
  // is not empty here.
  state.counters["decodeOverParseMin"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["decodeOverParseMax"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
}

void BM_ReadLargeProject(benchmark::State& state) { readAgainstBareParse(state, sharedProject()); }
BENCHMARK(BM_ReadLargeProject)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_ReadWorkedProject(benchmark::State& state) {
  // The project is a temporary that lives until the call returns, which covers the whole
  // measurement. It is built anew each time the benchmark library enters this function, outside
  // the timed loop.
  readAgainstBareParse(state, bench::editedProject(QStringLiteral("/tmp/bench-read.vornproj")));
}
BENCHMARK(BM_ReadWorkedProject)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_ReadWorkedCanvasProject(benchmark::State& state) {
  Project project = bench::editedProject(QStringLiteral("/tmp/bench-read.vornproj"));
  // The same edited timeline with 5,000 cards added, so the difference from BM_ReadWorkedProject
  // is the cost of reading the canvas.
  bench::addCanvasCards(project, 5000);
  readAgainstBareParse(state, project);
}
BENCHMARK(BM_ReadWorkedCanvasProject)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Where the time goes: building the JSON tree from the records, and turning the tree into text.
void BM_WriteLargeProjectTreeOnly(benchmark::State& state) {
  const Project& project = sharedProject();
  for (auto _ : state) {
    // The tree is also destroyed inside the iteration, so its release is part of this time.
    const QJsonValue tree = encodeJson(project);
    benchmark::DoNotOptimize(tree.isObject());
  }
}
BENCHMARK(BM_WriteLargeProjectTreeOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WriteLargeProjectTextOnly(benchmark::State& state) {
  // The tree is built once before the loop, which leaves only the conversion to text in the
  // measurement.
  const QJsonValue tree = encodeJson(sharedProject());
  for (auto _ : state) {
    const QByteArray text = ProjectDocumentEncoder::indentedText(tree);
    benchmark::DoNotOptimize(text.constData());
  }
}
BENCHMARK(BM_WriteLargeProjectTextOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace vorn
