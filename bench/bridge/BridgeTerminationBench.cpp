// SIGTERM to the bridge program while the application hangs on a tool call, with two more calls queued behind it:
// the exchange is abandoned after its short grace and the program ends with status 0. Reports the median time from
// the signal to the end of the process.

#include "BenchEventLoop.h"
#include "BenchTiming.h"
#include "bridge/BridgeProcess.h"
#include "bridge/FakeEndpoint.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn {
namespace {

void BM_TerminationAbandonsAHungExchange(benchmark::State& state) {
  bench::benchApplication("bench_bridge");
  std::vector<double> samples;
  bool failed = false;
  for (auto _ : state) {
    test::FakeEndpoint endpoint;
    endpoint.setHandler([](const test::FakeEndpoint::Request&) { return test::FakeEndpoint::Response::stall(); });
    test::BridgeProcess bridge;
    bridge.writeDiscovery(test::discoveryJson(endpoint.port(), "tok"));
    if (!bridge.start()) {
      failed = true;
      break;
    }
    for (int id = 1; id <= 3; ++id) {
      bridge.sendLine(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"tools/call"})");
    }
    if (!endpoint.waitForRequests(1)) {
      failed = true;
      break;
    }
    QElapsedTimer timer;
    timer.start();
    failed |= bridge.terminate(10'000) != 0;
    const double milliseconds = bench::elapsedMilliseconds(timer);
    state.SetIterationTime(milliseconds / 1e3);
    samples.push_back(milliseconds);
  }
  if (failed || samples.empty()) return state.SkipWithError("the bridge did not end with status 0");
  state.counters["median_ms"] = bench::medianOf(samples);
}
BENCHMARK(BM_TerminationAbandonsAHungExchange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace vorn
