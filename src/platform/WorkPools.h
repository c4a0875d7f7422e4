#pragma once

#include "platform/ProcessKeeps.h"

#include <QThreadPool>

#include <memory>

namespace vorn::workpools {

// The pools our own background work runs on. Never Qt's global pool: Qt's raster engine and image code hand parts
// of a large fill, transform or conversion to that pool and wait for them on the calling thread, the main thread
// among them, so a long job there holds the window (on one core the global pool has one thread). Each is made on
// first use, sized from the cores the process may run on (at least two threads, so that one long run never holds
// another back on a one-core machine), and joined at the end of the process's work (processkeeps::addPool).

// Runs that last seconds or minutes: captions' extraction and recognition, exports, media imports, waveforms,
// loudness, project imports.
QThreadPool& longRuns();

// Short jobs a view, a call or a save waits on: thumbnails, decodes of single frames and pictures, project saves,
// small reads and writes. Apart from the long runs, so that an export never holds back a thumbnail or a save.
QThreadPool& quickJobs();

// A pool of one owner's own, for work that keeps an order or a bound of its own apart from the pools above (a lane
// whose jobs run one at a time, a cache's writers, a player's builds, a run's parallel readers): the end of the
// process's work knows it for as long as it lives, and joins it by its deadline with every other pool, so that no
// task of it still runs while the process exits and its libraries clean up, whether its owner went first or not.
// Its threads carry the workers' name (processkeeps::kWorkerThreadName). It goes as any QThreadPool does, waiting
// for what it runs; an owner that may go on one of its threads lets it go with deleteLater().
class OwnPool : public QThreadPool {
 public:
  // `maxThreadCount` 0: as many as the cores the process may run on.
  explicit OwnPool(int maxThreadCount = 0);
  ~OwnPool() override;

 private:
  std::unique_ptr<processkeeps::WorkEndRegistration> m_workEnd;
};

// A pool made once for the process beside the two above, for work of a kind that must not wait behind theirs (a
// download's writes, a crash report's delivery); never destroyed, joined at the end of the process's work.
QThreadPool& makeProcessPool(int maxThreadCount);

// Waits until both pools have nothing left to run, at most `timeoutMs` (-1: no limit); false when work still ran.
// For tests and benchmarks that wait for background work to settle.
bool waitForDone(int timeoutMs = -1);

}  // namespace vorn::workpools
