// How long the save a person waits for takes in the running application, against a synced bare write of the same
// bytes: the project of bench::editedProject (15,600 clips over 2,000 assets, about 28 MB of compact JSON) with a
// canvas of `cards` cards, opened as a person opens it. Each save is made as Ctrl+S makes it (the active editor's
// saveNow, the very call the Save command makes) one clip trim after the last, and timed from that call until its
// future says the save is on disk (the document and its listing written, synced and renamed, the folder synced),
// on the main thread, as the person sees it end. Beside each save, in turn, the bytes the save left in project.json
// are written as a bare write would: a new file, written whole, fsync, renamed over the old one, the folder synced.
//
//   vorn_save_probe fresh [cards]         one save, of a trim made at once after the project opened: nothing of
//                                         the document's text is kept from before (run it several times)
//   vorn_save_probe edits [saves] [cards] `saves` saves after the project has settled, each of one trim
//
// Prints each save's milliseconds, the main thread's share of it (the saveNow call itself), the bare write's, and
// their ratio; then the medians. The bare write replaces a copy of the same bytes, as the save replaces the document.
// A fresh save also prints its window (from the Save command to its answer) in CLOCK_MONOTONIC seconds, the clock of
// `perf record -k CLOCK_MONOTONIC`, so that a profile of the probe can be cut to what ran while the save was made.
//
// Timed from outside by bench/app/save_vs_bare_write.py, which reads the process's calls to the file system: the probe
// creates the file "save-begins" in its home as it makes the save, and "save-quiet" a second after the save has
// answered (whatever the save still did meanwhile is seen in between); the bare write follows.
#include "BenchEventLoop.h"
#include "BenchTiming.h"
#include "ProbeHome.h"
#include "app/ActiveEditor.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "platform/FreedMemory.h"
#include "platform/FutureHandOff.h"
#include "storage/BundleFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

using namespace vorn;

namespace {

bool fullyWritten(int fd, const QByteArray& bytes) {
  qsizetype at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

// The bytes into `folder`/name as a bare atomic write puts them there; false when a call failed.
bool bareWrite(const QString& folder, const QByteArray& bytes) {
  const QByteArray temporary = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".bare.tmp")));
  const QByteArray final = QFile::encodeName(QDir(folder).filePath(QStringLiteral("project.json")));
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = fullyWritten(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.constData(), final.constData()) != 0) return false;
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

// CLOCK_MONOTONIC, the clock `perf record -k CLOCK_MONOTONIC` stamps its samples with, so that a profile of the
// probe can be cut to a save's window.
double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Timed {
  // From the Save command to its answer, in monotonicSeconds().
  std::pair<double, double> window;
  double save = 0;
  double mainThread = 0;
  double bare = 0;
};

// One trim of the `edit`th clip, as a finished trim commits it.
void trim(EditorState& editor, int edit) {
  const Timeline& timeline = editor.timelineState().timeline();
  const Track& track = timeline.tracks[edit % timeline.tracks.size()];
  const QUuid clipID = track.clips[(edit * 797 + 5) % track.clips.size()].id;
  editor.timelineState().updateClip(clipID, [](Clip& clip) {
    clip.duration -= 0.1;
    clip.sourceDuration -= 0.1;
  });
}

// A file of that name in `folder`, made for a reader of the process's calls to see.
void mark(const QString& folder, const char* name) {
  const int fd = ::open(QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(name))).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// Ctrl+S, timed until the save is on disk; then the bare write of what it wrote, or the other way round.
std::optional<Timed> saveOnce(Application& app, const QString& bundle, const QString& bareFolder, bool bareFirst) {
  Timed timed;
  const auto bare = [&] {
    QFile file(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // What it replaces, untimed: the same bytes, as the save replaces a document of about that size.
    if (!QFileInfo::exists(QDir(bareFolder).filePath(QStringLiteral("project.json"))) &&
        !bareWrite(bareFolder, bytes)) {
      return false;
    }
    bench::turnFor(300);
    QElapsedTimer timer;
    timer.start();
    const bool written = bareWrite(bareFolder, bytes);
    timed.bare = bench::elapsedMilliseconds(timer);
    bench::turnFor(300);
    return written;
  };
  if (bareFirst && !bare()) return std::nullopt;
  ActiveEditor* active = app.appState()->activeEditorState();
  mark(bareFolder, "save-begins");
  const double begun = monotonicSeconds();
  QElapsedTimer timer;
  timer.start();
  std::optional<QFuture<void>> saving = active ? active->saveNow() : std::nullopt;
  timed.mainThread = bench::elapsedMilliseconds(timer);
  if (!saving) {
    std::fputs("the editor did not save\n", stderr);
    return std::nullopt;
  }
  bool saved = false;
  QObject receiver;
  whenFinished(*saving, &receiver, [&](const QFuture<void>&) {
    timed.save = bench::elapsedMilliseconds(timer);
    timed.window = {begun, monotonicSeconds()};
    saved = true;
  });
  bench::spinUntil([&] { return saved; });
  if (!saved) return std::nullopt;
  bench::turnFor(1000);
  mark(bareFolder, "save-quiet");
  if (!bareFirst && !bare()) return std::nullopt;
  return timed;
}

void print(const char* what, const std::vector<Timed>& runs) {
  std::vector<double> saves, mains, bares, ratios;
  for (const Timed& run : runs) {
    saves.push_back(run.save);
    mains.push_back(run.mainThread);
    bares.push_back(run.bare);
    ratios.push_back(run.save / run.bare);
  }
  std::printf("%s: %zu saves; median save %.1f ms (main thread %.1f ms), bare write %.1f ms, ratio %.2f [%.2f-%.2f]\n",
              what, runs.size(), bench::median(saves), bench::median(mains), bench::median(bares),
              bench::median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

int main(int argc, char** argv) {
  configureAllocator();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bool fresh = argc > 1 && std::strcmp(argv[1], "fresh") == 0;
  if (argc < 2 || (!fresh && std::strcmp(argv[1], "edits") != 0)) {
    std::fputs("usage: vorn_save_probe fresh [cards] | edits [saves] [cards]\n", stderr);
    return 2;
  }
  const int saves = fresh ? 1 : (argc > 2 ? std::atoi(argv[2]) : 9);
  const int cards = argc > (fresh ? 2 : 3) ? std::atoi(argv[fresh ? 2 : 3]) : 5000;

  bench::ProbeHome probe(cards);
  const QString bareFolder = probe.home.filePath(QStringLiteral("bare"));
  QDir().mkpath(bareFolder);
  // A project a person opens was saved a while before: a document changed in the last seconds is read again by the
  // first save whatever the opening saw.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  Application app(probe.launchInputs());
  bench::showMainWindow(app);
  bench::spinUntil([&] { return bench::openedEditor(app, probe.project.name) != nullptr; });
  EditorState* editor = bench::openedEditor(app, probe.project.name);
  if (!editor) {
    std::fputs("the project never opened\n", stderr);
    return 1;
  }
  std::vector<Timed> runs;
  if (fresh) {
    // The trim comes before the quiet after the opening in which the saver would keep the document's text, and the
    // save before the autosave the trim asks for.
    trim(*editor, 0);
    bench::turnFor(600);
    const std::optional<Timed> timed = saveOnce(app, probe.bundle, bareFolder, false);
    if (!timed) return 1;
    runs.push_back(*timed);
    std::printf("save: %.1f ms (main thread %.1f ms), bare write %.1f ms, ratio %.2f; window %.6f-%.6f\n", timed->save,
                timed->mainThread, timed->bare, timed->save / timed->bare, timed->window.first, timed->window.second);
  } else {
    // Settled: the monitor built, what the opening keeps for the first save kept.
    bench::settle(1000, 0.05, 20);
    for (int s = 0; s < saves; ++s) {
      trim(*editor, s + 1);
      bench::turnFor(600);
      const std::optional<Timed> timed = saveOnce(app, probe.bundle, bareFolder, s % 2 == 1);
      if (!timed) return 1;
      runs.push_back(*timed);
      std::printf("save %d: %.1f ms (main thread %.1f ms), bare write %.1f ms, ratio %.2f\n", s + 1, timed->save,
                  timed->mainThread, timed->bare, timed->save / timed->bare);
      std::fflush(stdout);
      bench::turnFor(400);
    }
  }
  print(fresh ? "fresh save" : "save after one trim", runs);
  std::fflush(stdout);
  return 0;
}
