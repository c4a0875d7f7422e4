#pragma once

#include "render/frame/FrameServerPorts.h"
#include "render/frame/SweepFrameOutcome.h"
#include "render/frame/SweepProgressReporter.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Frames visited outwards from a start frame, two forward for each one backward, keeping those the
// test admits: from p with every frame admitted, p, p+1, p-1, p+2, p+3, p-2, ...
class SweepPlayheadOrder {
 public:
  SweepPlayheadOrder(std::int64_t start, std::int64_t end, std::function<bool(std::int64_t)> admits);
  std::optional<std::int64_t> next();
  static QList<std::int64_t> all(std::int64_t start, std::int64_t end, const std::function<bool(std::int64_t)>& admits);

 private:
  std::optional<std::int64_t> searchForward();
  std::optional<std::int64_t> searchBackward();

  const std::int64_t m_end;
  const std::function<bool(std::int64_t)> m_admits;
  std::int64_t m_forward;
  std::int64_t m_backward;
  int m_mode = 0;
};

// While the user leaves the editor alone, renders the frames nearest the playhead that are not cached
// yet into the disk cache, one at a time, as far as the disk budget allows. Pauses when the user
// acts, resumes from the new playhead, drops the pass when the plan changes. Main thread only; the
// closures' futures may finish anywhere, their results are used on the main thread.
//
// The sweep does not stop a render once it runs (the frame server does, at a plan swap, its tear-down and the end of
// the process's work): one still out when the sweep pauses, drops its pass or stops finishes on its own and its
// frame may be stored, but its result no longer steers the sweep.
// No render starts while it is out, so a pass resumed or started meanwhile waits for it; a frame is
// then never drawn twice at once, and the next one is looked up after the earlier one was stored.
class IdleSweepCoordinator : public QObject {
  Q_OBJECT

 public:
  struct SweepPass {
    std::uint64_t planGeneration = 0;
    std::int64_t planned = 0;
    std::int64_t completed = 0;
    QList<std::int64_t> remaining;
  };
  enum class Phase { idle, running, paused };

  struct Closures {
    std::function<QFuture<RenderPlan>()> planProvider;
    std::function<std::uint64_t()> planGeneration;
    std::function<std::int64_t()> playheadFrame;
    std::function<PreviewQuality()> quality;
    std::function<QFuture<std::optional<FrameServerDiskCache::Budget>>()> budget;
    std::function<QFuture<bool>(std::int64_t frame, PreviewQuality quality)> isFrameCached;
    std::function<QFuture<SweepFrameOutcome>(std::int64_t frame, PreviewQuality quality)> renderSweepFrame;
  };

  static constexpr double kBudgetHeadroomFraction = 0.8;
  static constexpr std::int64_t kRecheckEvery = 64;
  static constexpr std::int64_t kInitialMeanFrameBytes = 4'000'000;

  IdleSweepCoordinator(Closures closures, std::shared_ptr<SweepProgressReporter> reporter, QObject* parent = nullptr);

  void start();
  void pause();
  void planDidChange();
  void stop();

  Phase phase() const { return m_phase; }
  // A sweep render is out, whether or not its result still counts.
  bool isRenderInFlight() const { return m_isRenderInFlight; }
  // The running or paused pass.
  const std::optional<SweepPass>& pass() const { return m_pass; }
  std::int64_t meanFrameBytes() const { return m_meanFrameBytes; }
  bool isBuilding() const { return m_buildID != 0; }

 private:
  struct Build;
  void startBuild();
  void walk(const std::shared_ptr<Build>& build);
  void startRunLoop();
  void runStep(std::uint64_t loopID, std::int64_t sinceCheck);
  void renderEnded(std::uint64_t loopID, std::int64_t sinceCheck, const SweepFrameOutcome& outcome);
  bool isLoopCurrent(std::uint64_t loopID) const { return loopID == m_currentLoopID && m_phase == Phase::running; }
  void endPass(bool finished);
  std::int64_t headroom(const FrameServerDiskCache::Budget& budget) const;

  const Closures m_closures;
  const std::shared_ptr<SweepProgressReporter> m_reporter;
  Phase m_phase = Phase::idle;
  std::optional<SweepPass> m_pass;
  // The build in progress (0: none); a new id makes older builds' continuations stale.
  std::uint64_t m_buildID = 0;
  std::uint64_t m_nextBuildID = 1;
  std::uint64_t m_currentLoopID = 0;
  bool m_isRenderInFlight = false;
  std::int64_t m_meanFrameBytes = kInitialMeanFrameBytes;
  std::int64_t m_frameSamples = 0;
};

}  // namespace vorn
