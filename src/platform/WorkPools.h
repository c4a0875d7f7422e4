#pragma once

#include "platform/ProcessKeeps.h"

#include <QThreadPool>

#include <functional>
#include <memory>

namespace vorn::workpools {

// The pools our own background work runs on. Never Qt's global pool: Qt's raster engine and image code hand parts
// of a large fill, transform or conversion to that pool and wait for them on the calling thread, the main thread
// among them, so a long job there holds the window (on one core the global pool has one thread). Each is made on
// first use, sized from the cores the process may run on (at least two threads, so that one long run never holds
// another back on a one-core machine), and joined at the end of the process's work (processkeeps::addPool).

// Runs that last seconds or minutes: exports, media imports, waveforms, loudness, project imports.
QThreadPool& longRuns();

// Captions' extraction and recognition, which a person or an agent waits for: apart from the long runs, so that a
// caption run never queues behind exports that take every thread of those for minutes (on one core, two), whatever
// else runs.
QThreadPool& captionRuns();

// Short jobs a view or a call waits on: thumbnails, decodes of single frames and pictures, small reads and writes.
// Apart from the long runs, so that an export never holds back a thumbnail.
QThreadPool& quickJobs();

// The saves of a project and of the Library's index (SaveScheduler::runSaveInBackground), and nothing else: no
// decode, develop or drawing can take a save's place however many of them wait on one another, on any number of
// cores, and a save never waits for another job of this pool. The end of the process's work waits for every save.
QThreadPool& saves();

// Runs `call` on a thread of the calls the end of the process's work leaves running (processkeeps::LeftRunning),
// and waits for it to end, or for the end of the work to begin, whichever comes first: true when it ended. For a
// library's call of seconds that nothing can stop part-way (libheif's decode of a large picture) or that stops only
// at its library's next look (a camera raw's develop), which the end then need not wait for: from the end on, `call` runs on by itself, or does not run at all when it had not begun. So
// `call` owns everything it uses (its caller may go as soon as this returns false) and hands its outcome back
// through what it owns; it starts no work of its own elsewhere. None runs once the work is ending: false at once.
// A caller that gives way (lowerCurrentThreadToBackground) has its call run on threads that give way too. Not on the
// main thread, which never waits on a decode.
bool callLeftRunningAtTheEnd(std::function<void()> call);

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

// Waits until the pools above have nothing left to run (a call left running among it), at most `timeoutMs` (-1: no
// limit); false when work still ran. For tests and benchmarks that wait for background work to settle.
bool waitForDone(int timeoutMs = -1);

}  // namespace vorn::workpools
