#include "editor/EditorState.h"

#include "platform/FrameTime.h"
#include "platform/FreedMemory.h"
#include "render/frame/PreviewFrameService.h"
#include "render/frame/SweepProgressReporter.h"

#include <QElapsedTimer>

#include <cmath>

namespace vorn {

namespace {

// The idle sweep renders frame after frame on many threads, and what they free stays in their arenas: on a
// large project several times what the cached frames themselves hold. Where a pass ends or pauses, and every
// few seconds while a long one runs, that memory goes back to the system; the frames the cache keeps are
// not touched.
class MemoryReleasingSweepReporter : public SweepProgressReporter {
 public:
  MemoryReleasingSweepReporter(std::shared_ptr<SweepProgressReporter> shown, std::shared_ptr<SaveScheduler> scheduler)
      : m_shown(std::move(shown)), m_scheduler(std::move(scheduler)) {}
  void sweepStarted() override { m_shown->sweepStarted(); }
  void sweepResumed(std::int64_t completed, std::int64_t planned) override {
    m_shown->sweepResumed(completed, planned);
  }
  void sweepProgressed(double fraction) override {
    m_shown->sweepProgressed(fraction);
    if (!m_sinceRelease.isValid() || m_sinceRelease.elapsed() >= kSweepReleaseInterval.count()) release();
  }
  void sweepFinished() override {
    m_shown->sweepFinished();
    release();
  }
  void sweepDropped() override {
    m_shown->sweepDropped();
    release();
  }
  void sweepPaused() override {
    m_shown->sweepPaused();
    release();
  }

 private:
  static constexpr std::chrono::milliseconds kSweepReleaseInterval{2000};

  void release() {
    m_sinceRelease.start();
    m_scheduler->runInBackground([] { releaseFreedMemory(); }, [] {});
  }

  std::shared_ptr<SweepProgressReporter> m_shown;
  std::shared_ptr<SaveScheduler> m_scheduler;
  QElapsedTimer m_sinceRelease;
};

}  // namespace

// ---- Idle sweep -------------------------------------------------------------------------------------------

void EditorState::installIdleSweep() {
  PreviewFrameService* engine = m_env.previewFrameService ? m_env.previewFrameService->frameEngine() : nullptr;
  if (!engine) return;
  engine->setWorkActivity(m_workActivity.get());
  QPointer<EditorState> self(this);
  QPointer<PreviewFrameService> weakEngine(engine);
  // The playhead frame on the preview plan's own frame grid.
  auto playheadFrame = [self, weakEngine]() -> std::int64_t {
    if (!self || !weakEngine) return 0;
    const double fps = weakEngine->plan().fps;
    if (!(fps > 0)) return 0;
    return frameIndexAt(self->m_timelineState->playheadTime(), fps);
  };
  auto isBusy = [self, weakEngine] {
    if (!self) return true;
    return self->m_timelineState->isPlaying() || self->m_timelineState->isScrubbingPlayhead() ||
           (weakEngine && weakEngine->hasWorkInFlight()) || self->isAnyCardPlaying();
  };
  // The sweep's idle wait runs on the editor's scheduler, so tests drive it with their clock.
  std::shared_ptr<SaveScheduler> scheduler = m_env.scheduler;
  IdleActivityMonitor::Timer timer;
  timer.start = [scheduler](std::chrono::milliseconds delay, std::function<void()> callback) {
    return scheduler->startTimer(delay, std::move(callback));
  };
  timer.cancel = [scheduler](std::uint64_t id) { scheduler->cancelTimer(id); };
  m_idleSweepDriver = std::make_unique<IdleSweepDriver>(
      engine->sweepClosures(std::move(playheadFrame)),
      std::make_shared<MemoryReleasingSweepReporter>(
          std::make_shared<WorkActivitySweepReporter>(m_workActivity.get(), QStringLiteral("Caching preview…")),
          scheduler),
      std::move(isBusy), std::move(timer));
  connect(engine, &PreviewFrameService::hasWorkInFlightChanged, this, [this, weakEngine] {
    if (weakEngine && !weakEngine->hasWorkInFlight() && m_idleSweepDriver) m_idleSweepDriver->noteBusyEnded();
  });
}

// The user acted: a running sweep pauses (it resumes around the new playhead once the user is idle
// again) and the idle wait starts over.
void EditorState::noteIdleActivity() {
  if (m_idleSweepDriver) m_idleSweepDriver->noteActivity();
}

// A pass planned for another plan is dropped; one for an equal plan survives the edit.
void EditorState::notePlanMayHaveChanged() {
  if (m_idleSweepDriver) m_idleSweepDriver->notePlanMayHaveChanged();
}

}  // namespace vorn
