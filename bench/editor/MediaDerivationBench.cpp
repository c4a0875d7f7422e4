// The media browser's canvas list over 5,000 cards in 20 region boards: a repeated call with unchanged inputs
// against a rebuild, and a rebuild against a plain floor (lower-cased substring filter and a date sort of the
// same cards), timed side by side in the same loop so both see the same machine state.

#include "editor/workspace/browser/EditorProjectMediaDerivation.h"

#include <QHash>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vorn {
namespace {

constexpr int kCardCount = 5000;
constexpr int kBoardCount = 20;

struct MediaBenchCanvas {
  QList<CanvasCard> cards;
  QList<Asset> assets;
  QList<CanvasRegionBoard> boards;

  MediaBenchCanvas() {
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const CardKind kinds[] = {CardKind::video, CardKind::image, CardKind::audio,
                              CardKind::music, CardKind::text,  CardKind::stickyNote};
    for (int i = 0; i < kBoardCount; ++i) {
      CanvasRegionBoard board;
      board.id = QUuid::createUuid();
      board.title = QStringLiteral("Scene %1").arg(kBoardCount - i);
      board.worldOrigin = {double(i) * 5000, 0};
      board.worldSize = {4000, 4000};
      boards.append(board);
    }
    for (int i = 0; i < kCardCount; ++i) {
      CanvasCard card;
      card.id = QUuid::createUuid();
      card.kind = kinds[i % 6];
      card.label = (i % 10 == 0 ? QStringLiteral("Café shot %1") : QStringLiteral("Harbour shot %1")).arg(i);
      card.assetID = QUuid::createUuid();
      card.worldPosition = {double(i % kBoardCount) * 5000 + 100, double(i / kBoardCount)};
      if (isMediaKind(card.kind)) {
        Asset asset;
        asset.id = card.assetID;
        // Many equal dates, so the id tie-break is exercised.
        asset.createdAt = base.addSecs((i * 7919) % 1000 * 60);
        assets.append(asset);
      }
      cards.append(card);
      boards[i % kBoardCount].memberCardIDs.append(card.id);
    }
  }
};

const MediaBenchCanvas& mediaBenchCanvas() {
  static const MediaBenchCanvas canvas;
  return canvas;
}

const QString kQuery = QStringLiteral("shot 1");

// What a plain implementation would do: lower-case substring on the label, then newest first.
QList<qsizetype> floorList(const QList<CanvasCard>& cards, const QHash<QUuid, qint64>& dates) {
  const QString needle = kQuery.toLower();
  std::vector<std::pair<qint64, qsizetype>> kept;
  for (qsizetype i = 0; i < cards.size(); ++i) {
    if (cards[i].label.toLower().contains(needle)) kept.emplace_back(dates.value(cards[i].assetID), i);
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<qsizetype> positions;
  positions.reserve(static_cast<qsizetype>(kept.size()));
  for (const auto& entry : kept) positions.append(entry.second);
  return positions;
}

double elapsedNanoseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - since).count();
}

// Alternating a trailing blank forces a rebuild on every call with the same filtering and sorting work.
void BM_MediaDerivationRebuildVersusFloor(benchmark::State& run) {
  const MediaBenchCanvas& canvas = mediaBenchCanvas();
  const QHash<QUuid, qint64> dates = assetCreationDates(canvas.assets);
  EditorProjectMediaDerivationCache cache;
  cache.orderedCardPositions(canvas.cards, canvas.assets, kQuery, EditorMediaKindFilter::all);
  double rebuild = 0;
  double floor = 0;
  bool blank = false;
  for (auto _ : run) {
    blank = !blank;
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(cache.orderedCardPositions(
        canvas.cards, canvas.assets, blank ? kQuery + QLatin1Char(' ') : kQuery, EditorMediaKindFilter::all));
    rebuild += elapsedNanoseconds(start);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(floorList(canvas.cards, dates));
    floor += elapsedNanoseconds(start);
  }
  run.counters["rebuild_us"] = benchmark::Counter(rebuild / 1000, benchmark::Counter::kAvgIterations);
  run.counters["floor_us"] = benchmark::Counter(floor / 1000, benchmark::Counter::kAvgIterations);
  run.counters["rebuild_per_floor"] = rebuild / floor;
}
BENCHMARK(BM_MediaDerivationRebuildVersusFloor)->Unit(benchmark::kMicrosecond);

// The pane's every update: the list and the groups with nothing changed, against a rebuild of both.
void BM_MediaDerivationRepeatVersusRebuild(benchmark::State& run) {
  const MediaBenchCanvas& canvas = mediaBenchCanvas();
  EditorProjectMediaDerivationCache steady;
  EditorProjectMediaDerivationCache changing;
  const QList<CanvasCard> listed = steady.orderedCards(canvas.cards, canvas.assets, kQuery, EditorMediaKindFilter::all);
  steady.groups(listed, canvas.boards, true, EditorRegionSortMode::alphabetical);
  double repeat = 0;
  double rebuild = 0;
  bool blank = false;
  for (auto _ : run) {
    auto start = std::chrono::steady_clock::now();
    const QList<CanvasCard> same = steady.orderedCards(canvas.cards, canvas.assets, kQuery, EditorMediaKindFilter::all);
    benchmark::DoNotOptimize(steady.groups(same, canvas.boards, true, EditorRegionSortMode::alphabetical));
    repeat += elapsedNanoseconds(start);

    blank = !blank;
    start = std::chrono::steady_clock::now();
    const QList<CanvasCard> rebuilt = changing.orderedCards(
        canvas.cards, canvas.assets, blank ? kQuery + QLatin1Char(' ') : kQuery, EditorMediaKindFilter::all);
    benchmark::DoNotOptimize(
        changing.groups(rebuilt, canvas.boards, true,
                        blank ? EditorRegionSortMode::alphabetical : EditorRegionSortMode::creationOrder));
    rebuild += elapsedNanoseconds(start);
  }
  if (steady.rebuildCount() != 1 || steady.groupRebuildCount() != 1) run.SkipWithError("the steady cache rebuilt");
  run.counters["repeat_us"] = benchmark::Counter(repeat / 1000, benchmark::Counter::kAvgIterations);
  run.counters["rebuild_us"] = benchmark::Counter(rebuild / 1000, benchmark::Counter::kAvgIterations);
  run.counters["repeat_per_rebuild"] = repeat / rebuild;
}
BENCHMARK(BM_MediaDerivationRepeatVersusRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
