// What the undo journal costs under a long run of one-clip edits to a large project, as the application
// writes it: a bundle on disk, HistoryStore attached to it with the real scheduler, one edit every
// `interval` milliseconds, and now and then a pause long enough for the journal's quiet period. Prints the
// journal's size at the end, the bytes the process wrote (/proc/self/io), the most written within one
// pause, the resident high-water mark's growth, and how long closing takes with a write pending until the
// journal is complete on disk. With "edited" the project is bench::editedProject's (15,600 clips with the
// editor's base modifiers, about 28 MB) instead of four tracks of `clipsPerTrack` bare clips.
//   history_journal_probe [edits] [depth] [clipsPerTrack] [intervalMs] [pauseEvery] [long|edited]
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "LongProject.h"
#include "ProcessMemory.h"
#include "model/JsonCoding.h"
#include "platform/WorkPools.h"
#include "storage/HistoryJournal.h"
#include "storage/HistoryStore.h"
#include "storage/SaveScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vorn;

namespace {

// Bytes the process has handed to write calls so far.
qint64 writtenBytes() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}

void drain() {
  do {
    vorn::workpools::waitForDone();
    QCoreApplication::processEvents();
  } while (!vorn::workpools::waitForDone(0));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int edits = argc > 1 ? std::atoi(argv[1]) : 500;
  const int depth = argc > 2 ? std::atoi(argv[2]) : 150;
  const int clipsPerTrack = argc > 3 ? std::atoi(argv[3]) : 26000;
  const int interval = argc > 4 ? std::atoi(argv[4]) : 100;
  const int pauseEvery = argc > 5 ? std::atoi(argv[5]) : 10;
  const bool edited = argc > 6 && std::strcmp(argv[6], "edited") == 0;

  QTemporaryDir dir;
  const QString bundle = dir.filePath(QStringLiteral("Probe.vornproj"));
  QDir().mkpath(bundle);
  Project project = edited ? bench::editedProject(bundle) : bench::longProject(clipsPerTrack);
  const QByteArray json = encodeJsonText(project, /*indented=*/false);
  {
    QFile document(bundle + QStringLiteral("/project.json"));
    if (!document.open(QIODevice::WriteOnly) || document.write(json) != json.size()) return 1;
  }
  const QString journalPath = bundle + QStringLiteral("/history.journal");
  const qint64 residentBefore = bench::processStatusKiB("VmRSS:");
  const qint64 peakBefore = bench::processStatusKiB("VmHWM:");
  const qint64 writtenBefore = writtenBytes();

  auto store = std::make_unique<HistoryStore>(depth, std::make_shared<QtSaveScheduler>());
  store->attach(bundle);
  drain();
  QElapsedTimer clock;
  clock.start();
  qint64 mostInOnePause = 0;
  qint64 mostAfterTheFirst = 0;
  QList<qint64> perPause;
  for (int i = 0; i < edits; ++i) {
    store->record(QStringLiteral("Edit"), std::nullopt, project);
    Track& track = project.timeline.tracks[i % project.timeline.tracks.size()];
    track.clips[(i * 7919) % track.clips.size()].name = QStringLiteral("Edit %1").arg(i);
    if (pauseEvery > 0 && i % pauseEvery == pauseEvery - 1) {
      // A pause past the quiet period: the journal is written, and what that write cost is measured.
      const qint64 from = writtenBytes();
      bench::turnFor(400);
      drain();
      const qint64 pause = writtenBytes() - from;
      mostInOnePause = std::max(mostInOnePause, pause);
      if (!perPause.isEmpty()) mostAfterTheFirst = std::max(mostAfterTheFirst, pause);
      perPause.append(pause);
    } else {
      bench::turnFor(interval);
    }
  }
  const qint64 editsMs = clock.restart();
  // An edit, then closing within the quiet period: the close writes the journal, and is done once it is.
  const qint64 held = store->currentBytes();
  store->record(QStringLiteral("Last"), std::nullopt, project);
  bench::turnFor(50);
  clock.restart();
  store->tearDown();
  drain();
  const qint64 quitMs = clock.elapsed();
  const qint64 peakAfter = bench::processStatusKiB("VmHWM:");
  const qint64 residentAfter = bench::processStatusKiB("VmRSS:");
  const qint64 written = writtenBytes() - writtenBefore;
  const qsizetype journaled = HistoryJournal::read(bundle).undo.size();

  std::printf("project JSON %.1f MB, %d one-clip edits %d ms apart at depth %d, a pause every %d: edits %lld ms\n",
              json.size() / 1048576.0, edits, interval, depth, pauseEvery, static_cast<long long>(editsMs));
  std::printf("journal %.1f MB; written %.1f MB in all, at most %.1f MB in one pause; close with a write pending %lld ms\n",
              QFileInfo(journalPath).size() / 1048576.0, written / 1048576.0, mostInOnePause / 1048576.0,
              static_cast<long long>(quitMs));
  std::printf("the first pause wrote %.1f MB, the most of any later one %.1f MB; each pause, KB:",
              perPause.value(0) / 1048576.0, mostAfterTheFirst / 1048576.0);
  for (const qint64 bytes : perPause) std::printf(" %lld", static_cast<long long>(bytes / 1024));
  std::printf("\nthe history holds %.1f MB encoded\n", held / 1048576.0);
  std::printf("the journal read back holds %lld undo steps\n", static_cast<long long>(journaled));
  std::printf("VmRSS before %.0f MiB, after %.0f MiB; VmHWM growth %.0f MiB\n", residentBefore / 1024.0,
              residentAfter / 1024.0, (peakAfter - peakBefore) / 1024.0);
  return 0;
}
