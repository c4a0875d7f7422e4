// Decoding the two largest back-end answers into their records, next to their floor: QJsonDocument::fromJson of the
// same bytes, which every decode starts with. A project list of 5,000 projects (about 2 MB) and a model catalog of
// 300 models. The goal is at most 2.5 times the floor. Run: bench_backend_records
#include "backend/BackendDecoder.h"
#include "backend/records/CloudProjectRecords.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

constexpr int kProjects = 5000;

QString benchUuid(int n, int salt) {
  return QUuid(static_cast<uint>(n), static_cast<ushort>(salt), 2, 3, 4, 5, 6, 7, 8, 9, 10)
      .toString(QUuid::WithoutBraces);
}

// Every member a listed project can carry, with the lengths the back end sends (a presigned thumbnail link).
QByteArray projectListJSON() {
  QByteArray json = R"({"projects":[)";
  for (int i = 0; i < kProjects; ++i) {
    if (i > 0) json += ',';
    json += QStringLiteral(
                R"({"id":"%1","name":"Harbour interview cut %2","shortId":"p%2x","resolution":"1920x1080",)"
                R"("tone":"oak","bytesUsed":%3,"headRevisionId":"%4","updatedAt":"2026-03-0%5T12:%6:07.%7Z",)"
                R"("thumbnailUrl":"https://assets.vorn.invalid/thumbs/%1.jpg?X-Amz-Algorithm=AWS4-HMAC-SHA256)"
                R"(&X-Amz-Expires=900&X-Amz-Signature=%8",)"
                R"("leaseDeviceId":"%9","leaseDeviceName":"Studio Desk","leaseExpiresAt":"2026-03-05T12:30:00Z",)"
                R"("deletedAt":null,"ownerId":"usr_01"})")
                .arg(benchUuid(i, 1))
                .arg(i)
                .arg(qint64(i) * 1048573)
                .arg(benchUuid(i, 2))
                .arg(i % 9 + 1)
                .arg(i % 50 + 10)
                .arg(i % 1000, 3, 10, QLatin1Char('0'))
                .arg(QString(64, QLatin1Char('a' + i % 6)))
                .arg(benchUuid(i, 3))
                .toUtf8();
  }
  json += "]}";
  return json;
}

const QByteArray& projectList() {
  static const QByteArray json = projectListJSON();
  return json;
}

void ProjectListParseFloor(benchmark::State& state) {
  const QByteArray& json = projectList();
  for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(ProjectListParseFloor)->Unit(benchmark::kMillisecond);

void ProjectListDecode(benchmark::State& state) {
  const QByteArray& json = projectList();
  for (auto _ : state) {
    const ListProjectsResponse list = decodeBackendJson<ListProjectsResponse>(json);
    if (list.projects.size() != kProjects) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(ProjectListDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
