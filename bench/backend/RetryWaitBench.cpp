// The API client's waits: a send told to wait 7 s before its retry (429, Retry-After: 7), cancelled as the wait
// begins, and the real sleeper asked for no wait at all (negative, NaN, already cancelled). Each reports the median
// from the start to the end of the send or the wait.

#include "BenchEventLoop.h"
#include "BenchTiming.h"
#include "backend/APIClient.h"
#include "support/FakeAPITransport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace vorn {
namespace {

using test::FakeAPITransport;

QCoro::Task<> runToEnd(QCoro::Task<QByteArray> send, bool* ended, bool* cancelled) {
  try {
    co_await send;
  } catch (const OperationCancelled&) {
    *cancelled = true;
  } catch (...) {
  }
  *ended = true;
}

QCoro::Task<> sleepToEnd(QCoro::Task<void> sleep, bool* ended) {
  try {
    co_await sleep;
  } catch (...) {
  }
  *ended = true;
}

void BM_CancellingDuringARetryWaitEndsTheSend(benchmark::State& state) {
  bench::benchApplication("bench_backend_waits");
  std::vector<double> samples;
  bool failed = false;
  for (auto _ : state) {
    auto transport = std::make_shared<FakeAPITransport>();
    HTTPHeaderFields headers;
    headers.set("Retry-After", "7");
    transport->enqueue(FakeAPITransport::answer(429, R"({"error":{"code":"RATE_LIMITED","message":"m"}})", headers));
    transport->enqueue(FakeAPITransport::answer(200, R"({"ok":true})"));
    APIClient client{APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))), QStringLiteral("tok"), transport,
                     {}, std::make_shared<EntitlementsChangeMonitor>()};
    client.sleep = &APIClient::retrySleep;
    const CancellationToken cancel;
    client.cancellation = cancel;
    bool ended = false, cancelled = false;
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, [cancel] { cancel.cancel(); });
    runToEnd(APIClient::send(client, {"GET", QStringLiteral("/v1/me"), std::nullopt, {}, client.token}), &ended,
             &cancelled);
    bench::spinUntil([&] { return ended; }, 20'000);
    const double milliseconds = bench::elapsedMilliseconds(timer);
    state.SetIterationTime(milliseconds / 1e3);
    samples.push_back(milliseconds);
    failed |= !cancelled || transport->requests.size() != 1;
  }
  if (failed) state.SkipWithError("the send did not end on its cancellation");
  state.counters["median_ms"] = bench::medianOf(samples);
}
BENCHMARK(BM_CancellingDuringARetryWaitEndsTheSend)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

// Argument: 0 a negative wait, 1 a NaN one, 2 five seconds on a cancelled token.
void BM_TheRealSleeperEndsAtOnceWhenNoWaitIsDue(benchmark::State& state) {
  bench::benchApplication("bench_backend_waits");
  const double seconds = state.range(0) == 0 ? -5 : state.range(0) == 1 ? std::nan("") : 5;
  CancellationToken cancel;
  if (state.range(0) == 2) cancel.cancel();
  std::vector<double> samples;
  for (auto _ : state) {
    bool ended = false;
    QElapsedTimer timer;
    timer.start();
    sleepToEnd(APIClient::retrySleep(seconds, cancel), &ended);
    bench::spinUntil([&] { return ended; }, 20'000);
    const double milliseconds = bench::elapsedMilliseconds(timer);
    state.SetIterationTime(milliseconds / 1e3);
    samples.push_back(milliseconds);
  }
  state.counters["median_ms"] = bench::medianOf(samples);
}
BENCHMARK(BM_TheRealSleeperEndsAtOnceWhenNoWaitIsDue)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace
}  // namespace vorn
