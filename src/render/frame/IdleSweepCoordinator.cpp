/*
 * Finds uncached frames near the playhead and has them rendered one by one, as chains of futures
 * whose continuations run on the main thread. start() first runs a build: it asks for the budget,
 * then the plan, and walk() then looks up one frame after another and collects the uncached ones.
 * That list becomes m_pass, and runStep() and renderEnded() hand over to each other until it is
 * empty or the budget is used up. Continuations carry a build or loop id and do no work for a
 * stale one, so pause(), planDidChange() and stop() only change ids and state and cancel no
 * future.
 */
#include "render/frame/IdleSweepCoordinator.h"

#include "platform/FutureHandOff.h"
#include "platform/MainThread.h"
#include "render/frame/FrameServer.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vorn {

SweepPlayheadOrder::SweepPlayheadOrder(std::int64_t start, std::int64_t end, std::function<bool(std::int64_t)> admits)
    : m_end(end), m_admits(std::move(admits)) {
  // A start outside the plan is pulled to its nearer end: with end 8, a start of 20 becomes 8, so
  // the forward search finds nothing and the backward one begins at 7.
  const std::int64_t s = std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(end, 0));
  m_forward = s;
  m_backward = s - 1;
}

std::optional<std::int64_t> SweepPlayheadOrder::searchForward() {
  for (std::int64_t frame = m_forward; frame < m_end; ++frame) {
    if (!m_admits(frame)) continue;
    m_forward = frame + 1;
    return frame;
  }
  // Parking the cursor at the end makes later calls return at once, so a frame is tested at most
  // once even after one side has run dry.
  m_forward = m_end;
  return std::nullopt;
}

std::optional<std::int64_t> SweepPlayheadOrder::searchBackward() {
  for (std::int64_t frame = m_backward; frame >= 0; --frame) {
    if (!m_admits(frame)) continue;
    m_backward = frame - 1;
    return frame;
  }
  m_backward = -1;
  return std::nullopt;
}

// m_mode counts the forward frames given since the last backward one. When the side whose turn it
// is has run out, the other side fills in and m_mode stays as it is. With start 5, end 8 and every
// frame admitted, the order is 5, 6, 4, 7, 3, 2, 1, 0.
std::optional<std::int64_t> SweepPlayheadOrder::next() {
  if (m_mode < 2) {
    if (const auto frame = searchForward()) {
      ++m_mode;
      return frame;
    }
    return searchBackward();
  }
  if (const auto frame = searchBackward()) {
    m_mode = 0;
    return frame;
  }
  return searchForward();
}

QList<std::int64_t> SweepPlayheadOrder::all(std::int64_t start, std::int64_t end,
                                            const std::function<bool(std::int64_t)>& admits) {
  QList<std::int64_t> frames;
  SweepPlayheadOrder order(start, end, admits);
  while (const auto frame = order.next()) frames.append(*frame);
  return frames;
}

// State of one build, shared by its chained continuations and kept alive by whichever of them is
// pending.
struct IdleSweepCoordinator::Build {
  std::uint64_t id = 0;
  RenderPlan plan;
  std::uint64_t planGeneration = 0;
  PreviewQuality quality = PreviewQuality::half;
  std::int64_t affordable = 0;
  std::unique_ptr<SweepPlayheadOrder> order;
  QList<std::int64_t> frames;
};

IdleSweepCoordinator::IdleSweepCoordinator(Closures closures, std::shared_ptr<SweepProgressReporter> reporter,
                                           QObject* parent)
    : QObject(parent), m_closures(std::move(closures)), m_reporter(std::move(reporter)) {}

// Bytes the sweep may still add; zero or negative once use reaches the fraction. A cap of
// 10,000,000,000 with 7,000,000,000 used leaves 1,000,000,000, which at a mean of 4,000,000 bytes
// pays for 250 frames.
std::int64_t IdleSweepCoordinator::headroom(const FrameServerDiskCache::Budget& budget) const {
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(budget.cap) * kBudgetHeadroomFraction)) - budget.used;
}

void IdleSweepCoordinator::start() {
  assertMainThread();
  switch (m_phase) {
    case Phase::running:
      return;
    case Phase::paused:
      if (m_closures.planGeneration() == m_pass->planGeneration) {
        const QList<std::int64_t> remaining = m_pass->remaining;
        const QSet<std::int64_t> set(remaining.begin(), remaining.end());
        // The end is exclusive, hence the + 1. With frames 2, 4, 9 and 10 left and the playhead at
        // 8, the end is 11 and the new order is 9, 10, 4, 2. An empty list gives end 0, and the
        // resumed pass finishes at its first step.
        const std::int64_t end = remaining.isEmpty() ? 0 : *std::max_element(remaining.begin(), remaining.end()) + 1;
        m_pass->remaining = SweepPlayheadOrder::all(m_closures.playheadFrame(), end,
                                                    [&set](std::int64_t frame) { return set.contains(frame); });
        m_phase = Phase::running;
        m_reporter->sweepResumed(m_pass->completed, m_pass->planned);
        startRunLoop();
        return;
      }
      // The paused pass belongs to an older plan, so it is reported as dropped and a new build
      // begins through the fallthrough.
      m_reporter->sweepDropped();
      m_phase = Phase::idle;
      m_pass.reset();
      [[fallthrough]];
    case Phase::idle:
      if (m_buildID == 0) startBuild();
      return;
  }
}

void IdleSweepCoordinator::startBuild() {
  auto build = std::make_shared<Build>();
  build->id = m_nextBuildID++;
  m_buildID = build->id;
  QPointer<IdleSweepCoordinator> self(this);
  thenOnMainThread(m_closures.budget(), this, [self, build](const std::optional<FrameServerDiskCache::Budget>& budget) {
    // Checked after each wait: the coordinator may be gone, or pause(), planDidChange() or stop()
    // may have cleared m_buildID, and then this build must touch nothing.
    if (!self || self->m_buildID != build->id) return;
    if (!budget || !budget->enabled || budget->cap <= 0) {
      // Giving up has to clear the id, otherwise isBuilding() stays true and start() never begins
      // another build.
      self->m_buildID = 0;
      return;
    }
    const std::int64_t room = self->headroom(*budget);
    build->affordable = room > 0 ? room / self->m_meanFrameBytes : 0;
    if (build->affordable < 1) {
      self->m_buildID = 0;
      return;
    }
    thenOnMainThread(self->m_closures.planProvider(), self.data(), [self, build](const RenderPlan& plan) {
      if (!self || self->m_buildID != build->id) return;
      build->plan = plan;
      build->planGeneration = self->m_closures.planGeneration();
      build->quality = self->m_closures.quality();
      // The test points at the plan inside the build, which also owns the order, so the pointer
      // stays valid as long as the test. Capturing the shared_ptr instead would make the build own
      // itself and never be freed.
      const RenderPlan* planPtr = &build->plan;
      build->order = std::make_unique<SweepPlayheadOrder>(
          self->m_closures.playheadFrame(), plan.frameCount,
          [planPtr](std::int64_t frame) { return FrameServer::segmentIndex(*planPtr, frame).has_value(); });
      self->walk(build);
    });
  });
}

void IdleSweepCoordinator::walk(const std::shared_ptr<Build>& build) {
  if (m_buildID != build->id) return;
  std::optional<std::int64_t> candidate;
  // Collecting stops at the affordable count, and cached frames do not use it up, so the walk
  // passes over them to frames farther out.
  if (build->frames.size() < build->affordable) candidate = build->order->next();
  if (!candidate) {
    m_buildID = 0;
    if (build->frames.isEmpty() || m_phase != Phase::idle) return;
    m_pass = SweepPass{build->planGeneration, build->frames.size(), 0, build->frames};
    m_phase = Phase::running;
    m_reporter->sweepStarted();
    startRunLoop();
    return;
  }
  QPointer<IdleSweepCoordinator> self(this);
  const std::int64_t frame = *candidate;
  thenOnMainThread(m_closures.isFrameCached(frame, build->quality), this, [self, build, frame](bool cached) {
    if (!self || self->m_buildID != build->id) return;
    if (!cached) build->frames.append(frame);
    self->walk(build);
  });
}

void IdleSweepCoordinator::startRunLoop() {
  // The new id is taken even when a render is still out: renderEnded() then sees its own loop as
  // stale and starts the current one.
  ++m_currentLoopID;
  // A render left out by a pause comes back first; its end starts this loop.
  if (m_isRenderInFlight) return;
  runStep(m_currentLoopID, 0);
}

void IdleSweepCoordinator::endPass(bool finished) {
  m_phase = Phase::idle;
  m_pass.reset();
  if (finished) {
    m_reporter->sweepFinished();
  } else {
    m_reporter->sweepDropped();
  }
}

void IdleSweepCoordinator::runStep(std::uint64_t loopID, std::int64_t sinceCheck) {
  if (!isLoopCurrent(loopID)) return;
  if (m_pass->remaining.isEmpty()) {
    endPass(true);
    return;
  }
  QPointer<IdleSweepCoordinator> self(this);
  // Set before the request, so that startRunLoop() holds back a second render until renderEnded()
  // clears it.
  m_isRenderInFlight = true;
  whenFinished(m_closures.renderSweepFrame(m_pass->remaining.first(), m_closures.quality()), this,
               [self, loopID, sinceCheck](const QFuture<SweepFrameOutcome>& rendered) {
                 if (!self) return;
                 if (!rendered.isCanceled()) {
                   self->renderEnded(loopID, sinceCheck, rendered.result());
                 } else if (!failureOf(rendered)) {
                   // A render given up without a result must not leave the sweep waiting for it forever.
                   self->renderEnded(loopID, sinceCheck, SweepFrameOutcome::of(SweepFrameOutcome::Kind::cancelled));
                 }
               });
}

void IdleSweepCoordinator::renderEnded(std::uint64_t loopID, std::int64_t sinceCheck,
                                       const SweepFrameOutcome& outcome) {
  // Cleared before the loop check, since a stale render must also make way for the loop that waits
  // for it.
  m_isRenderInFlight = false;
  if (!isLoopCurrent(loopID)) {
    // A loop started while this render was out has waited for it.
    if (m_phase == Phase::running) runStep(m_currentLoopID, 0);
    return;
  }
  // m_pass is set whenever the phase is not idle, which isLoopCurrent() has just confirmed.
  // endPass() and runStep() can reset it, so the reference must not be used after either call.
  SweepPass& pass = *m_pass;
  switch (outcome.kind) {
    case SweepFrameOutcome::Kind::cancelled:
      return;
    case SweepFrameOutcome::Kind::disabled:
      endPass(false);
      return;
    case SweepFrameOutcome::Kind::skippedCached:
    case SweepFrameOutcome::Kind::skippedIneligible:
      // A skipped frame leaves the list but counts neither as completed nor towards the next
      // budget check. A pass of 10 frames with 2 skipped therefore finishes with its last reported
      // progress at 0.8.
      pass.remaining.removeFirst();
      runStep(loopID, sinceCheck);
      return;
    case SweepFrameOutcome::Kind::rendered:
      break;
  }
  pass.remaining.removeFirst();
  if (outcome.approxBytes > 0) {
    ++m_frameSamples;
    // Running mean in whole bytes. The first sample replaces the initial guess: 4,000,000 and a
    // frame of 1,000,000 give 1,000,000, and a second frame of 2,000,000 then gives 1,500,000. The
    // floor of 1 keeps the division in startBuild() from dividing by zero.
    m_meanFrameBytes =
        std::max<std::int64_t>(1, m_meanFrameBytes + (outcome.approxBytes - m_meanFrameBytes) / m_frameSamples);
  }
  ++pass.completed;
  m_reporter->sweepProgressed(
      pass.planned < 1 ? 0.0 : static_cast<double>(pass.completed) / static_cast<double>(pass.planned));
  // The count starts at 0, so the 64th rendered frame arrives here with 63 and leads to a budget
  // check.
  if (sinceCheck < kRecheckEvery - 1) {
    runStep(loopID, sinceCheck + 1);
    return;
  }
  QPointer<IdleSweepCoordinator> self(this);
  thenOnMainThread(m_closures.budget(), this,
                   [self, loopID](const std::optional<FrameServerDiskCache::Budget>& budget) {
                     if (!self || !self->isLoopCurrent(loopID)) return;
                     if (!budget || !budget->enabled) {
                       self->endPass(false);
                     } else if (self->headroom(*budget) > 0) {
                       self->runStep(loopID, 0);
                     } else {
                       // A used-up budget counts as a finished sweep, while a missing or disabled
                       // one drops the pass.
                       self->endPass(true);
                     }
                   });
}

void IdleSweepCoordinator::pause() {
  assertMainThread();
  m_buildID = 0;
  if (m_phase != Phase::running) return;
  m_phase = Phase::paused;
  // The pass keeps its list for a later start(). The new id makes the result of a render or budget
  // check still pending stale.
  ++m_currentLoopID;
  m_reporter->sweepPaused();
}

void IdleSweepCoordinator::planDidChange() {
  assertMainThread();
  m_buildID = 0;
  // Outside idle m_pass is set, so reading it is valid; a pass already built for the current
  // generation goes on.
  if (m_phase == Phase::idle || m_pass->planGeneration == m_closures.planGeneration()) return;
  ++m_currentLoopID;
  endPass(false);
}

// Ends everything without telling the reporter, unlike endPass().
void IdleSweepCoordinator::stop() {
  assertMainThread();
  m_buildID = 0;
  ++m_currentLoopID;
  m_phase = Phase::idle;
  m_pass.reset();
}

}  // namespace vorn
