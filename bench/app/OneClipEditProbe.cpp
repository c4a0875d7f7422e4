// What one clip edit costs in the running application on a large project: the project of
// bench::editedProject (15,600 clips over 2,000 video assets, a dissolve at every tenth cut, about 28 MB of
// JSON) opened the way a person opens it, most of its media missing from the disk as when a project
// comes from another machine (the first `present` assets are real movies, the rest are not there). Once
// the editor has built the program monitor and settled, it trims `edits` clips one by one, `spacing`
// milliseconds apart (each the clip's end drawn in by a tenth of a second, committed to the timeline as a
// finished trim is), and prints the CPU seconds of
// every thread of the process over each edit's window, next to the same window with no edit.
//
// The file-system calls an edit makes are counted from outside: run under
//   strace -f -qq -e trace=%file,openat -o calls.txt vorn_one_clip_edit_probe ...
// and count the calls between the marks the probe makes before each window (an access() of a path that
// names the window, "/nonexistent/vorn-probe-mark-<n>").
//
// It then prints the resident memory before the first edit and after the last (run 500 edits for the memory an
// editing session grows by), with what of it the allocator hands out (the heap in use) against what it only keeps
// free. The allocator is set up as the application's main sets it up. With VORN_PROBE_END_HELD set the probe
// ends without letting go of anything, so that a heap profiler's "leaked" is what the editor holds after the edits
// (heaptrack_print -d of a short and a long run tells what grows with the edits).
//
//   vorn_one_clip_edit_probe [edits] [spacing ms] [present assets] [canvas cards] [settled: 1 or 0]
//                            [rest ms before the first edit] [direct | agent]
//
// The first edit comes `rest` milliseconds after the editor has built the program monitor (the larger of the spacing
// and 5 s unless told, when a window without an edit comes first): a short rest times a person's, or an agent's, first
// edit soon after the open, while what the open started may still be under way. With "agent" every edit is a timeline_trim_clip through the agent endpoint
// (turned on in the probe's settings), its answer awaited, as an agent makes it; the window then holds the call's own
// work as well.
//
// The movies are written just before the open. A file changed less than two seconds before it is read is not taken
// to be the same file later on the word of its size and times (a file system whose clock ticks in two seconds could
// hide a change), so a build that reads it then reads it again at the next build: the first edit's. With "settled"
// 1 the probe waits, before the open, until the files it wrote are two seconds old, as the media a person opens
// are; the first edit then costs what later ones do.
#include "BenchEventLoop.h"
#include "ProbeAgent.h"
#include "ProbeHome.h"
#include "ProbeMedia.h"
#include "ProcessMemory.h"
#include "ProcessCpuTime.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "platform/FreedMemory.h"
#include "storage/ProjectDocumentIO.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace vorn;

namespace {

void mark(int window) {
  const QByteArray path = "/nonexistent/vorn-probe-mark-" + QByteArray::number(window);
  (void)::access(path.constData(), F_OK);
  // For a profile recorded with `perf record -k CLOCK_MONOTONIC`: `perf report --time` takes these.
  if (qEnvironmentVariableIsSet("VORN_PROBE_PRINT_MARKS")) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "window %d starts at %ld.%06ld\n", window, static_cast<long>(now.tv_sec), now.tv_nsec / 1000);
  }
}

// The bytes the allocator has handed out and not had back, over every arena and its own mappings, in MiB.
double heapInUseMiB() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  configureAllocator();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int edits = argc > 1 ? std::atoi(argv[1]) : 8;
  const int spacing = argc > 2 ? std::atoi(argv[2]) : 3000;
  const int present = argc > 3 ? std::atoi(argv[3]) : 100;

  bench::ProbeHome probe(argc > 4 ? std::atoi(argv[4]) : 0);
  const QTemporaryDir& home = probe.home;
  const QString& bundle = probe.bundle;
  const Project& project = probe.project;
  if (const QString failure = bench::writePresentAssets(project, present); !failure.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(failure));
    return 1;
  }
  if (argc > 5 && std::atoi(argv[5]) != 0) bench::turnFor(2100);
  const int rest = argc > 6 ? std::atoi(argv[6]) : std::max(spacing, 5000);
  const bool throughAgent = argc > 7 && std::strcmp(argv[7], "agent") == 0;
  if (throughAgent) {
    QSettings settings(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(AgentAccessCoordinator::kEnabledKey, true);
  }

  Application app(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
      {},
      home.filePath(QStringLiteral("settings.ini"))});
  app.mainWindow()->resize(1440, 900);
  app.mainWindow()->show();
  EditorState* editor = bench::openedInMontage(app, project.name);
  if (!editor) return 1;
  // Settled, unless told otherwise: the monitor built, the first saves and sweeps done.
  bench::turnFor(rest);
  std::optional<bench::AgentCaller> agent;
  if (throughAgent) {
    AgentMCPServer* server = app.appState()->agentAccess()->server();
    if (!server || !server->port()) {
      std::fprintf(stderr, "the agent endpoint is not running\n");
      return 1;
    }
    agent.emplace(*server->port(), server->token());
  }

  const qint64 residentBefore = bench::processStatusKiB("VmRSS:");
  const qint64 peakBefore = bench::processStatusKiB("VmHWM:");
  const double heapBefore = heapInUseMiB();
  std::vector<double> quiet;
  std::vector<double> edited;
  int window = 0;
  // With a rest given, the first edit comes right after it, with no window without an edit before it.
  const bool restGiven = argc > 6;
  for (int e = 0; e < edits; ++e) {
    double before = 0;
    if (e > 0 || !restGiven) {
      mark(window++);
      before = bench::processCpuSeconds();
      bench::turnFor(spacing);
      quiet.push_back(bench::processCpuSeconds() - before);
    }

    mark(window++);
    before = bench::processCpuSeconds();
    const Track& track = editor->timelineState().timeline().tracks[e % 6];
    const Clip& clip = track.clips[(e * 797 + 5) % track.clips.size()];
    const QUuid clipID = clip.id;
    if (agent) {
      const QJsonObject trim{{"clipID", clipID.toString(QUuid::WithoutBraces)},
                             {"edge", "end"},
                             {"time", clip.startTime + clip.duration - 0.1}};
      if (!agent->call(QStringLiteral("timeline_trim_clip"), trim)) return 1;
    } else {
      editor->timelineState().updateClip(clipID, [](Clip& trimmed) {
        trimmed.duration -= 0.1;
        trimmed.sourceDuration -= 0.1;
      });
    }
    bench::turnFor(spacing);
    edited.push_back(bench::processCpuSeconds() - before);
  }
  mark(window++);

  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  const auto least = [](const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
  };
  const auto most = [](const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
  };
  std::printf("project JSON %.1f MB, %lld clips, %d of %lld assets on disk; %d edits %d ms apart%s, the first %d ms "
              "after the monitor was built\n",
              encodeJsonText(project, false).size() / 1e6,
              static_cast<long long>(project.timeline.tracks.size() * project.timeline.tracks[0].clips.size()),
              present, static_cast<long long>(project.assets.size()), edits, spacing,
              throughAgent ? " through the agent endpoint" : "", rest);
  std::printf("CPU s per window: with an edit median %.3f (min %.3f, max %.3f); without median %.3f (min %.3f, max %.3f)\n",
              median(edited), least(edited), most(edited), median(quiet), least(quiet), most(quiet));
  std::printf("each edit window:");
  for (const double cpu : edited) std::printf(" %.3f", cpu);
  std::printf("\n");
  std::printf("VmRSS before the edits %.0f MiB, after %.0f MiB (%+.0f MiB); VmHWM %+.0f MiB\n", residentBefore / 1024.0,
              bench::processStatusKiB("VmRSS:") / 1024.0, (bench::processStatusKiB("VmRSS:") - residentBefore) / 1024.0,
              (bench::processStatusKiB("VmHWM:") - peakBefore) / 1024.0);
  const double heapAfter = heapInUseMiB();
  // Settled: past the rest after which the editor hands freed memory back itself, and its save written. What of
  // that the allocator still only keeps free: given back, the rest is what the editor holds.
  bench::turnFor(std::max<int>(spacing, static_cast<int>(EditorState::kFreedMemoryRestAfterChange.count()) + 4000));
  const double settled = bench::processStatusKiB("VmRSS:") / 1024.0;
  const double heapSettled = heapInUseMiB();
  ::malloc_trim(0);
  std::printf("settled %.0f MiB (%+.0f MiB); after giving free memory back %.0f MiB (%+.0f MiB)\n", settled,
              settled - residentBefore / 1024.0, bench::processStatusKiB("VmRSS:") / 1024.0,
              (bench::processStatusKiB("VmRSS:") - residentBefore) / 1024.0);
  std::printf("heap in use before the edits %.0f MiB, after %.0f MiB (%+.0f MiB), settled %.0f MiB (%+.0f MiB)\n",
              heapBefore, heapAfter, heapAfter - heapBefore, heapSettled, heapSettled - heapBefore);
  std::fflush(stdout);
  if (qEnvironmentVariableIsSet("VORN_PROBE_END_HELD")) std::_Exit(0);
  return 0;
}
