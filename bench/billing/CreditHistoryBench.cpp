// What one redraw of the credits history derives from 5,000 loaded ledger entries: the rows, the rows the filter
// lets through and their day sections with titles. The floor is one loop that makes the same texts (title, job
// reference, signed amount) and the day of each entry, then sorts the distinct days once and titles them. The goal
// is at most 1.5 times the floor. Run: bench_billing
#include "billing/CreditHistory.h"

#include <QSet>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kEntries = 5000;

// Newest first, a few movements a day over about a year and a half, most with a job.
const QList<CreditLedgerEntry>& ledger() {
  static const QList<CreditLedgerEntry> entries = [] {
    QList<CreditLedgerEntry> made;
    // In UTC, as the back end's dates decode.
    const QDateTime start(QDate(2026, 5, 4), QTime(18, 0), Qt::UTC);
    for (int i = 0; i < kEntries; ++i) {
      CreditLedgerEntry entry;
      entry.id = QStringLiteral("led_%1").arg(i);
      entry.type = kCreditLedgerTypes[i % kCreditLedgerTypes.size()];
      entry.delta = i % 7 == 0 ? 1500 : -(i % 90) - 1;
      entry.reason = QStringLiteral("Video generation");
      if (i % 4 != 0) entry.jobId = QStringLiteral("7f3a9c21-5b8e-4d1f-9a2c-%1").arg(i, 12, 10, QLatin1Char('0'));
      entry.createdAt = start.addSecs(-qint64(i) * 9000);
      made.append(entry);
    }
    return made;
  }();
  return entries;
}

void CreditHistoryFloor(benchmark::State& state) {
  const QList<CreditLedgerEntry>& entries = ledger();
  const QDate today = QDate(2026, 5, 4);
  for (auto _ : state) {
    QList<QString> texts;
    texts.reserve(entries.size() * 3);
    QList<QDate> days;
    days.reserve(entries.size());
    for (const CreditLedgerEntry& entry : entries) {
      texts.append(CreditHistoryRow::titleOf(entry.type));
      if (entry.jobId) texts.append(QStringLiteral("Job ") + entry.jobId->left(8));
      texts.append(entry.formattedDelta());
      days.append(entry.createdAt.toLocalTime().date());
    }
    days.erase(std::unique(days.begin(), days.end()), days.end());
    std::sort(days.begin(), days.end(), std::greater<>());
    QStringList titles;
    for (const QDate& day : days) titles.append(CreditHistorySection::dayTitle(day, today));
    benchmark::DoNotOptimize(texts);
    benchmark::DoNotOptimize(titles);
  }
  state.SetItemsProcessed(state.iterations() * entries.size());
}
BENCHMARK(CreditHistoryFloor)->Unit(benchmark::kMicrosecond);

void CreditHistoryRedraw(benchmark::State& state) {
  const QList<CreditLedgerEntry>& entries = ledger();
  const QDateTime now(QDate(2026, 5, 4), QTime(20, 0), Qt::LocalTime);
  const auto filter = static_cast<CreditActivityFilter>(state.range(0));
  for (auto _ : state) {
    QList<CreditHistoryRow> visible = visibleCreditHistoryRows(creditHistoryRows(entries), filter);
    const QList<CreditHistorySection> sections = CreditHistorySection::sections(std::move(visible), now);
    if (sections.isEmpty()) state.SkipWithError("no sections");
    benchmark::DoNotOptimize(sections);
  }
  state.SetItemsProcessed(state.iterations() * entries.size());
}
BENCHMARK(CreditHistoryRedraw)
    ->Arg(static_cast<int>(CreditActivityFilter::all))
    ->Arg(static_cast<int>(CreditActivityFilter::used))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
