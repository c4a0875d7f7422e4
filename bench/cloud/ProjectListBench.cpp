// One keystroke in the project list's search field: merging 2,000 local and 500 cloud stubs, filtering by the
// name and sorting by name, next to its floor: a stable sort of the same 2,500 names with a numeric,
// case-insensitive QCollator. The goal is at most 1.5 times the floor. Run: bench_cloud
#include "cloud/ProjectListState.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace vorn {
namespace {

constexpr int kLocal = 2000;
constexpr int kCloud = 500;
// Cloud rows that are copies of local bundles; the rest are cloud-only.
constexpr int kLinked = 150;

const QDateTime kBenchNow(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);

QString benchName(int n) {
  static const char* words[] = {"Harbour", "Café", "Studio", "night", "Interview", "Trailer", "Draft", "cut"};
  return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(words[n % 8]), QString::fromUtf8(words[(n / 8) % 8])).arg(n);
}

QUuid benchID(int n) { return QUuid(static_cast<uint>(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }

struct BenchLists {
  QList<ProjectStub> local;
  QList<CloudProjectDTO> remote;
};

const BenchLists& benchLists() {
  static const BenchLists lists = [] {
    BenchLists made;
    for (int i = 0; i < kLocal; ++i) {
      ProjectStub stub;
      stub.id = benchID(i);
      stub.name = benchName(i);
      stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(i));
      stub.libraryID = {stub.id, stub.url->path()};
      stub.modifiedAt = kBenchNow.addSecs(-i * 60);
      stub.createdAt = stub.modifiedAt;
      made.local.append(stub);
    }
    for (int i = 0; i < kCloud; ++i) {
      CloudProjectDTO row;
      row.id = i < kLinked ? benchID(i * 7) : benchID(kLocal + i);
      row.name = benchName(kLocal + i);
      row.headRevisionId = benchID(100000 + i);
      row.updatedAt = kBenchNow.addSecs(-i * 90);
      row.resolution = QStringLiteral("1920x1080");
      row.tone = QStringLiteral("oak");
      made.remote.append(row);
    }
    return made;
  }();
  return lists;
}

void ensureProjectListBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_cloud";
  static char* argv[] = {name, nullptr};
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void ProjectListKeystroke(benchmark::State& state) {
  ensureProjectListBenchApplication();
  const BenchLists& lists = benchLists();
  ProjectListState listState(ProjectListState::Actions{}, nullptr);
  listState.setSortOrder(ProjectListState::SortOrder::name);
  for (auto _ : state) {
    const QList<ProjectStub> merged =
        ProjectListState::mergedProjects(lists.local, lists.remote, QStringLiteral("device"), kBenchNow);
    const QList<ProjectStub> shown = listState.filteredProjects(merged, QStringLiteral("a"));
    benchmark::DoNotOptimize(shown.constData());
  }
}
BENCHMARK(ProjectListKeystroke)->Unit(benchmark::kMillisecond);

void ProjectListKeystrokeFloor(benchmark::State& state) {
  ensureProjectListBenchApplication();
  const BenchLists& lists = benchLists();
  QStringList names;
  for (const ProjectStub& stub : lists.local) names.append(stub.name);
  for (const CloudProjectDTO& row : lists.remote) names.append(row.name);
  QCollator collator(QLocale::English);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (auto _ : state) {
    QStringList sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    benchmark::DoNotOptimize(sorted.constData());
  }
}
BENCHMARK(ProjectListKeystrokeFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
