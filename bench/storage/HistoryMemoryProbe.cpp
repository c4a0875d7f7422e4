// Peak memory of the undo history under a long run of quick edits: a project (by default about 130 KB of
// JSON; about 28.6 MB with 26,000 clips per track) is edited through HistoryStore with the real scheduler,
// the event loop turning between edits as the editor's does, one edit every `interval` milliseconds (0: as
// fast as they come). Each edit touches every clip (a ripple move), or one clip with "one". Prints the
// resident high-water mark (VmHWM) before the edits and after, and how long the background work took to
// drain once the edits stopped.
//   history_memory_probe [edits] [depth] [clipsPerTrack] [intervalMs] [ripple|one]
#include "BenchEventLoop.h"
#include "LongProject.h"
#include "ProcessMemory.h"
#include "model/JsonCoding.h"
#include "platform/WorkPools.h"
#include "storage/HistoryStore.h"
#include "storage/SaveScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <QThread>

#include <cstdio>
#include <cstring>

using namespace vorn;

namespace {

// An edit that touches every clip (a ripple move), so each recorded project shares little with the next.
void rippleEdit(Project& project) {
  for (Track& track : project.timeline.tracks) {
    for (Clip& clip : track.clips) clip.startTime += 0.001;
  }
}

// An edit of one clip of one track, as most edits are.
void oneClipEdit(Project& project, int edit) {
  Track& track = project.timeline.tracks[edit % project.timeline.tracks.size()];
  track.clips[edit % track.clips.size()].name = QStringLiteral("Edit %1").arg(edit);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int edits = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int depth = argc > 2 ? std::atoi(argv[2]) : HistoryStore::kBaseDepth;
  const int clipsPerTrack = argc > 3 ? std::atoi(argv[3]) : 120;
  const int interval = argc > 4 ? std::atoi(argv[4]) : 0;
  const bool ripple = argc <= 5 || std::strcmp(argv[5], "one") != 0;

  Project project = bench::longProject(clipsPerTrack);
  const qint64 jsonBytes = encodeJsonText(project, /*indented=*/false).size();
  const qint64 before = bench::processStatusKiB("VmHWM:");

  QElapsedTimer clock;
  clock.start();
  HistoryStore store(depth, std::make_shared<QtSaveScheduler>());
  for (int i = 0; i < edits; ++i) {
    store.record(QStringLiteral("Edit"), std::nullopt, project);
    if (ripple) {
      rippleEdit(project);
    } else {
      oneClipEdit(project, i);
    }
    if (interval > 0) {
      bench::turnFor(interval);
    } else {
      QCoreApplication::processEvents();
    }
  }
  const qint64 editsMs = clock.restart();
  // Drained once the pool is idle and the completions it queued have run without starting more work.
  do {
    vorn::workpools::waitForDone();
    QCoreApplication::processEvents();
  } while (!vorn::workpools::waitForDone(0));
  const qint64 drainMs = clock.elapsed();
  const qint64 after = bench::processStatusKiB("VmHWM:");

  std::printf("project JSON %.1f KB, %d edits at depth %d: edits %lld ms, drain %lld ms\n", jsonBytes / 1024.0, edits,
              depth, static_cast<long long>(editsMs), static_cast<long long>(drainMs));
  std::printf("VmHWM before %.1f MB, after %.1f MB, growth %.1f MB; encoded history %.1f KB in %lld undo steps\n",
              before / 1024.0, after / 1024.0, (after - before) / 1024.0, store.currentBytes() / 1024.0,
              static_cast<long long>(store.undoCount()));
  return 0;
}
