// Decoding the two largest back-end answers into their records, next to their floor: QJsonDocument::fromJson of the
// same bytes, which every decode starts with. A project list of 5,000 projects (about 2 MB) and a model catalog of
// 300 models. The goal is at most 2.5 times the floor. Run: bench_backend_records
#include "backend/BackendDecoder.h"
#include "backend/records/CloudProjectRecords.h"
#include "backend/records/ModelCatalogRecords.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace vorn {
namespace {

// Sets both how many entries the generated list holds and the count the decode must return, so
// changing it keeps the check valid but changes the payload size behind the timings.
constexpr int kProjects = 5000;
constexpr int kModels = 300;

// Puts n in the first group and salt in the second, with the rest fixed: benchUuid(1, 2) gives
// 00000001-0002-0002-0304-05060708090a. The ids are therefore the same on every run, and one
// project's ids differ by their salt alone.
QString benchUuid(int n, int salt) {
  return QUuid(static_cast<uint>(n), static_cast<ushort>(salt), 2, 3, 4, 5, 6, 7, 8, 9, 10)
      .toString(QUuid::WithoutBraces);
}

// Every member a listed project can carry, with the lengths the back end sends (a presigned thumbnail link).
QByteArray projectListJSON() {
  QByteArray json = R"({"projects":[)";
  for (int i = 0; i < kProjects; ++i) {
    // The comma goes before every entry but the first, since JSON allows none after the last.
    if (i > 0) json += ',';
    // Each arg call fills the lowest-numbered marker still left, so the calls must stay in marker
    // order; %1 stands twice, and one call puts the same id in both places. The arithmetic keeps
    // the dates valid: the day stays within 1 to 9 behind its fixed 0, the minute within 10 to 59,
    // and the milliseconds are padded to three digits. Entry 59 gets 2026-03-06T12:19:07.059Z. The
    // qint64 cast is needed because the product passes the 32-bit range from entry 2049 on.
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
  // Built once, on the first call, and then shared, so the floor and the decode read the same
  // bytes. Both fetch it before their timed loop, which keeps the building out of the measurement.
  static const QByteArray json = projectListJSON();
  return json;
}

void ProjectListParseFloor(benchmark::State& state) {
  const QByteArray& json = projectList();
  // The parsed document is a temporary, so freeing it counts towards the time, as freeing the
  // records does in the decode.
  for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(ProjectListParseFloor)->Unit(benchmark::kMillisecond);

void ProjectListDecode(benchmark::State& state) {
  const QByteArray& json = projectList();
  for (auto _ : state) {
    const ListProjectsResponse list = decodeBackendJson<ListProjectsResponse>(json);
    // A decode that lost entries would look faster than it is, so a differing count marks the run
    // as an error. Only the count is compared, not the fields.
    if (list.projects.size() != kProjects) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(ProjectListDecode)->Unit(benchmark::kMillisecond);

// A full model entry as the catalog publishes it: hints, two input roles, a parameter schema, defaults and the
// canonical fields of five parameters.
QByteArray modelCatalogJSON() {
  static const char* const kKinds[] = {"text", "image", "audio", "music", "video"};
  QByteArray json = R"({"models":[)";
  for (int i = 0; i < kModels; ++i) {
    if (i > 0) json += ',';
    // %1 and %2 each stand twice, so the kind also appears in the description. %3 has no quotes
    // around it, which makes it a JSON boolean and not a string. Model 17 is an audio model (17 %
    // 5 = 2) and deprecated, as is every 17th from model 0.
    json += QStringLiteral(
                R"({"publicId":"model-%1","displayName":"Model %1","description":"Generates %2 from a prompt.",)"
                R"("kind":"%2","capabilities":{"maxPromptLength":4000,"styles":["cinematic","anime","photo"]},)"
                R"("inputRoles":{"start_frame":{"min":0,"max":1,"mime":["image/png","image/jpeg"]},)"
                R"("end_frame":{"min":0,"max":1,"mime":["image/png"],"requires":["start_frame"]}},)"
                R"("paramSchema":{"type":"object","properties":{"seed":{"type":"integer","minimum":0},)"
                R"("duration":{"type":"number","minimum":1,"maximum":10},"aspectRatio":{"enum":["16:9","9:16","1:1"]}}},)"
                R"("defaultParams":{"duration":5,"aspectRatio":"16:9"},"deprecated":%3,"fields":[)"
                R"({"key":"seed","label":"Seed","type":"number","min":0,"step":1},)"
                R"({"key":"duration","label":"Duration","type":"number","unit":"s","min":1,"max":10,"default":5},)"
                R"({"key":"aspectRatio","label":"Aspect Ratio","type":"enum","options":["16:9","9:16","1:1"],)"
                R"("default":"16:9","required":true},)"
                R"({"key":"negativePrompt","label":"Avoid","type":"text"},)"
                R"({"key":"enhance","label":"Enhance","type":"boolean","default":true}]})")
                .arg(i)
                .arg(QLatin1StringView(kKinds[i % 5]))
                .arg(i % 17 == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                .toUtf8();
  }
  json += "]}";
  return json;
}

const QByteArray& modelCatalog() {
  static const QByteArray json = modelCatalogJSON();
  return json;
}

void ModelCatalogParseFloor(benchmark::State& state) {
  const QByteArray& json = modelCatalog();
  for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(ModelCatalogParseFloor)->Unit(benchmark::kMillisecond);

void ModelCatalogDecode(benchmark::State& state) {
  const QByteArray& json = modelCatalog();
  for (auto _ : state) {
    const ModelsCatalogResponse catalog = decodeBackendJson<ModelsCatalogResponse>(json);
    // The size is read from the decoded records, so the check also fails if the catalog text and
    // kModels drift apart.
    if (catalog.models.size() != kModels) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(catalog);
  }
  state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(ModelCatalogDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
