// 2,000 sequential GET "/v1/me" through the API client (request building, the URL session, response handling, the
// entitlements monitor and decoding into a record) against the fake back end on loopback, beside the same GETs
// made with a bare QNetworkAccessManager and a QJsonDocument parse. Each reports the median of its requests.

#include "BenchTiming.h"
#include "backend/APIClient.h"
#include "support/FakeBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn {
namespace {

constexpr int kRequests = 2000;

QCoreApplication& benchApplication() {
  static int argc = 1;
  static char name[] = "bench_backend";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

// The fields an account screen reads of the answer.
struct MeRecord {
  QString id;
  QString email;
  std::optional<QString> displayName;
  std::optional<QDateTime> createdAt;
  QString tier;

  static MeRecord fromJson(const JsonObjectReader& reader) {
    return {reader.get<QString>("id"), reader.get<QString>("email"), reader.getOptional<QString>("displayName"),
            reader.getOptional<QDateTime>("createdAt"), reader.at("tier").readObject().get<QString>("key")};
  }
};

template <typename Done>
void spinUntil(Done done) {
  const QDeadlineTimer deadline(10'000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

QCoro::Task<> fetchMe(APIClient client, bool* finished, bool* failed) {
  try {
    QCoro::Task<MeRecord> request = client.get<MeRecord>(QStringLiteral("/v1/me"));
    const MeRecord me = co_await request;
    benchmark::DoNotOptimize(me.id);
  } catch (...) {
    *failed = true;
  }
  *finished = true;
}

// Runs one request an iteration and reports the median of their times.
template <typename OneRequest>
void timeRequests(benchmark::State& state, OneRequest oneRequest) {
  std::vector<double> samples;
  samples.reserve(kRequests);
  bool failed = false;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    failed |= !oneRequest();
    samples.push_back(bench::elapsedMilliseconds(timer));
  }
  if (failed) state.SkipWithError("a request failed");
  state.counters["median_ms"] = bench::medianOf(samples);
}

void BM_APIClientGetMe(benchmark::State& state) {
  benchApplication();
  test::FakeBackend backend;
  QNetworkAccessManager network;
  const APIClient client(APIEnvironment::fixed(backend.url()), QStringLiteral("bench-token"),
                         std::make_shared<URLSessionTransport>(URLSession(&network)), {},
                         std::make_shared<EntitlementsChangeMonitor>());
  timeRequests(state, [&client] {
    bool finished = false, failed = false;
    fetchMe(client, &finished, &failed);
    spinUntil([&finished] { return finished; });
    return finished && !failed;
  });
}
BENCHMARK(BM_APIClientGetMe)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);

void BM_BareNetworkGetMe(benchmark::State& state) {
  benchApplication();
  test::FakeBackend backend;
  QNetworkAccessManager network;
  timeRequests(state, [&backend, &network] {
    QNetworkRequest request(backend.url(QStringLiteral("/v1/me")));
    request.setRawHeader("Authorization", "Bearer bench-token");
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network.get(request);
    spinUntil([reply] { return reply->isFinished(); });
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    benchmark::DoNotOptimize(document);
    reply->deleteLater();
    return document.isObject();
  });
}
BENCHMARK(BM_BareNetworkGetMe)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
