// How long a wait on other work takes to end once its token is cancelled: the other work (a minute-long timer)
// runs on, and the wait ends on the cancellation alone. Reports the median from the cancellation to the wait's end.

#include "BenchEventLoop.h"
#include "BenchTiming.h"
#include "platform/CancellationToken.h"

#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace vorn {
namespace {

QCoro::Task<int> minuteOfWork(QTimer* work, bool* done) {
  co_await work;
  *done = true;
  co_return 1;
}

QCoro::Task<> awaitOrCancelled(QCoro::Task<int> work, CancellationToken cancel, bool* ended, bool* cancelled) {
  try {
    co_await awaitUnlessCancelled(std::move(work), cancel);
  } catch (const OperationCancelled&) {
    *cancelled = true;
  }
  *ended = true;
}

void BM_AWaitOnOtherWorkEndsWhenCancelled(benchmark::State& state) {
  bench::benchApplication("bench_platform");
  std::vector<double> samples;
  bool failed = false;
  for (auto _ : state) {
    QTimer work;
    work.setSingleShot(true);
    work.start(60000);
    bool workDone = false, ended = false, cancelled = false;
    CancellationToken cancel;
    awaitOrCancelled(minuteOfWork(&work, &workDone), cancel, &ended, &cancelled);
    QElapsedTimer timer;
    timer.start();
    cancel.cancel();
    bench::spinUntil([&] { return ended; }, 10'000);
    const double milliseconds = bench::elapsedMilliseconds(timer);
    state.SetIterationTime(milliseconds / 1e3);
    samples.push_back(milliseconds);
    failed |= !cancelled || workDone;
    // The other work is let to finish instead of being left suspended.
    work.start(0);
    bench::spinUntil([&] { return workDone; }, 10'000);
  }
  if (failed) state.SkipWithError("the wait did not end on its cancellation");
  state.counters["median_ms"] = bench::medianOf(samples);
}
BENCHMARK(BM_AWaitOnOtherWorkEndsWhenCancelled)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace vorn
