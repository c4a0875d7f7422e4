/*
 * Runs prefetch passes on a pool of its own. A pass lists the frames around its centre and starts
 * one child task per frame; a child passes the admission gate, asks the server for its frame and
 * reports back from the server's callback. Two locks divide the state: the scheduler's guards the
 * generation, the current pass and the statistics, while each pass has its own for counting
 * running children. Work from an older generation may still finish, but it no longer changes the
 * planned and completed counts.
 */
#include "render/frame/FramePrefetchScheduler.h"
#include "platform/WorkPools.h"
#include "platform/WorkStop.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace vorn {

// The state of one schedule() call, shared by the pass task and its children. The generation,
// centre and quality are set before the task starts and not changed afterwards; running is guarded
// by the pass's mutex.
struct FramePrefetchScheduler::Pass {
  std::uint64_t generation = 0;
  std::int64_t center = 0;
  PreviewQuality quality = PreviewQuality::half;
  std::atomic<bool> cancelled{false};
  // Its cancel, or the end of the process's work: a prefetch nobody waits for stops at either.
  bool stopped() const { return WorkStop::joining(&cancelled).stopRequested(); }
  // Children of this pass started and not yet ended.
  std::mutex mutex;
  std::condition_variable changed;
  std::int64_t running = 0;
  bool ended = false;
};

// The constructor is private so that each scheduler is owned by a shared_ptr, which
// weak_from_this() and shared_from_this() depend on.
std::shared_ptr<FramePrefetchScheduler> FramePrefetchScheduler::create(std::shared_ptr<FrameServer> server,
                                                                       double neighborhoodSeconds,
                                                                       std::int64_t parallelism) {
  return std::shared_ptr<FramePrefetchScheduler>(
      new FramePrefetchScheduler(std::move(server), neighborhoodSeconds, parallelism));
}

FramePrefetchScheduler::FramePrefetchScheduler(std::shared_ptr<FrameServer> server, double neighborhoodSeconds,
                                               std::int64_t parallelism)
    : m_server(std::move(server)),
      m_neighborhoodSeconds(neighborhoodSeconds >= 0 ? neighborhoodSeconds : 0),
      m_parallelism(std::max<std::int64_t>(parallelism, 1)),
      m_admissionGate(m_parallelism),
      m_pool(std::make_unique<workpools::OwnPool>()) {
  // The pass itself, its children and children of older passes still leaving the gate.
  m_pool->setMaxThreadCount(static_cast<int>(std::min<std::int64_t>(m_parallelism * 2 + 2, 64)));
}

FramePrefetchScheduler::~FramePrefetchScheduler() {
  {
    std::lock_guard lock(m_mutex);
    cancelLocked();
  }
  // The last reference may drop on one of the pool's own threads, which cannot wait for the pool;
  // the pool is released where it was made, once its cancelled tasks have ended.
  m_pool.release()->deleteLater();
}

// With centre 10, radius 2 and 12 frames the result is 11, 9, 8: frame 12 falls outside and is
// skipped while its counterpart 8 is kept.
QList<std::int64_t> FramePrefetchScheduler::neighborhoodFrames(std::int64_t center, std::int64_t radius,
                                                               std::int64_t frameCount) {
  QList<std::int64_t> frames;
  if (frameCount <= 0 || radius < 1) return frames;
  for (std::int64_t d = 1; d <= radius; ++d) {
    if (center + d >= 0 && center + d < frameCount) frames.append(center + d);
    if (center - d >= 0 && center - d < frameCount) frames.append(center - d);
  }
  return frames;
}

// The caller must hold m_mutex. Raising the generation makes running work stale, and the flag
// stops a pass from starting more children. The rendered, abandoned and peak figures are kept
// across passes.
void FramePrefetchScheduler::cancelLocked() {
  ++m_generation;
  if (m_prefetchTask) {
    m_prefetchTask->cancelled.store(true);
    m_prefetchTask.reset();
  }
  m_stats.planned = 0;
  m_stats.completed = 0;
}

void FramePrefetchScheduler::cancel() {
  std::lock_guard lock(m_mutex);
  cancelLocked();
}

void FramePrefetchScheduler::schedule(std::int64_t around, PreviewQuality quality) {
  std::lock_guard lock(m_mutex);
  cancelLocked();
  if (!(m_neighborhoodSeconds > 0)) return;
  auto pass = std::make_shared<Pass>();
  // Read after cancelLocked() has raised it and under the same lock, so this pass is the current
  // one until the next schedule() or cancel().
  pass->generation = m_generation;
  pass->center = around;
  pass->quality = quality;
  m_prefetchTask = pass;
  // A weak reference, so that a pass still waiting in the queue does not keep the scheduler alive.
  std::weak_ptr<FramePrefetchScheduler> weak = weak_from_this();
  m_pool->start([weak, pass] {
    if (const std::shared_ptr<FramePrefetchScheduler> self = weak.lock()) self->runPass(pass);
  });
}

bool FramePrefetchScheduler::isCurrent(const Pass& pass) const {
  std::lock_guard lock(m_mutex);
  return pass.generation == m_generation;
}

void FramePrefetchScheduler::runPass(const std::shared_ptr<Pass>& pass) {
  const RenderPlan plan = m_server->plan();
  if (!(plan.fps > 0) || plan.frameCount < 1) {
    std::lock_guard lock(m_mutex);
    // A newer pass may have taken over meanwhile; its figures and task must not be cleared by this
    // one.
    if (pass->generation == m_generation) {
      m_stats.planned = 0;
      m_stats.completed = 0;
      m_prefetchTask.reset();
    }
    return;
  }
  // At 29.97 frames per second and half a second this rounds 14.985 to 15, so at most 30 frames
  // are planned.
  const auto radius = static_cast<std::int64_t>(std::llround(plan.fps * m_neighborhoodSeconds));
  const QList<std::int64_t> frames = neighborhoodFrames(pass->center, radius, plan.frameCount);
  {
    std::lock_guard lock(m_mutex);
    if (pass->generation == m_generation) {
      m_stats.planned = frames.size();
      m_stats.completed = 0;
    }
  }

  const std::shared_ptr<FramePrefetchScheduler> self = shared_from_this();
  // Must run exactly once for each child started, whether it was refused or its frame was
  // answered; a missed call would leave the waits below without an end.
  const auto childEnded = [pass] {
    std::lock_guard lock(pass->mutex);
    --pass->running;
    pass->changed.notify_all();
  };
  for (const std::int64_t frame : frames) {
    if (!isCurrent(*pass) || pass->stopped()) break;
    {
      std::unique_lock lock(pass->mutex);
      pass->changed.wait(lock, [&] { return pass->running < m_parallelism; });
      // Counted before the task starts, so that a child which ends at once cannot lower the count
      // first.
      ++pass->running;
    }
    m_pool->start([self, pass, frame, childEnded] {
      if (!self->admit(*pass)) {
        childEnded();
        return;
      }
      const std::uint64_t generation = pass->generation;
      self->m_server->frame(frame, pass->quality, [self, generation, childEnded](std::optional<Image>) {
        self->finish(generation);
        childEnded();
      });
    });
  }
  {
    std::unique_lock lock(pass->mutex);
    // Children already started are waited for even after a cancel, so the pass ends only when none
    // is left.
    pass->changed.wait(lock, [&] { return pass->running == 0; });
  }
  std::lock_guard lock(m_mutex);
  if (pass->generation == m_generation && m_prefetchTask == pass) m_prefetchTask.reset();
}

// Returns true only with a gate slot held and the job counted, which finish() must later undo
// once. A refusal leaves no slot behind.
bool FramePrefetchScheduler::admit(const Pass& pass) {
  {
    std::lock_guard lock(m_mutex);
    if (pass.generation != m_generation || pass.stopped()) {
      ++m_stats.abandoned;
      return false;
    }
  }
  // Called without m_mutex, because finish() needs that lock to give a slot back; waiting here
  // with it held would block the very release being waited for.
  if (!m_admissionGate.acquire(&pass.cancelled)) {
    std::lock_guard lock(m_mutex);
    ++m_stats.abandoned;
    return false;
  }
  std::lock_guard lock(m_mutex);
  // The generation may have moved on while waiting at the gate, so it is checked again and the
  // slot returned if the work is stale.
  if (pass.generation != m_generation || pass.stopped()) {
    m_admissionGate.release();
    ++m_stats.abandoned;
    return false;
  }
  ++m_activeJobs;
  m_stats.peakConcurrency = std::max(m_stats.peakConcurrency, m_activeJobs);
  return true;
}

// Counts each answer as rendered, even one without a picture. An answer for an older generation
// counts as abandoned as well, so the two figures can overlap.
void FramePrefetchScheduler::finish(std::uint64_t generation) {
  std::lock_guard lock(m_mutex);
  --m_activeJobs;
  m_admissionGate.release();
  ++m_stats.rendered;
  if (generation == m_generation) {
    ++m_stats.completed;
  } else {
    ++m_stats.abandoned;
  }
}

FramePrefetchStats FramePrefetchScheduler::stats() const {
  std::lock_guard lock(m_mutex);
  return m_stats;
}

std::uint64_t FramePrefetchScheduler::generation() const {
  std::lock_guard lock(m_mutex);
  return m_generation;
}

// Must not be called from one of the pool's own threads, which would then wait for itself.
void FramePrefetchScheduler::waitForPasses() { m_pool->waitForDone(); }

}  // namespace vorn
