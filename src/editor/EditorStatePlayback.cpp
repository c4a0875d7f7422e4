/*
 * Keeps the program monitor's picture in step with the timeline while it is stopped, scrubbed,
 * edited or playing. Hooks on the timeline state, the player and the frame service lead into the
 * methods here, and finished stills pass through the paused-frame pipeline to become
 * `m_livePreviewFrame`. An edit enters at `rebuildPlayback`, which updates the light parts at once
 * and leaves the heavy composition to a delayed rebuild. When play starts, the last still stays up
 * until the player's reported time shows it has taken over. Rendering is asynchronous, so
 * callbacks check a guarded editor pointer, and the still loops and the rebuild also carry a
 * number that tells a superseded run to stop.
 */
#include "editor/EditorState.h"

#include "platform/FreedMemory.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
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
    // The timer starts invalid, so the first progress report releases at once; after that the
    // interval counts from the last release of any kind. With releases possible every 2000 ms,
    // reports at 0, 900 and 2100 ms release at the first and the third.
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

  // The clock restarts when the work is queued, not when it ends, so a slow release does not bring
  // a second request on the next progress report. Nothing waits for the result, hence the empty
  // completion.
  void release() {
    m_sinceRelease.start();
    m_scheduler->runInBackground([] { releaseFreedMemory(); }, [] {});
  }

  std::shared_ptr<SweepProgressReporter> m_shown;
  std::shared_ptr<SaveScheduler> m_scheduler;
  QElapsedTimer m_sinceRelease;
};

}  // namespace

namespace {

bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Two absent images are equal. Matching cache keys mean shared pixels and settle the question
  // cheaply; the full pixel comparison runs only when the keys differ.
  return !a || a->cacheKey() == b->cacheKey() || *a == *b;
}

}  // namespace

// ---- Wiring -------------------------------------------------------------------------------------------------

void EditorState::installPlaybackHooks() {
  installPausedPreviewPipeline();
  installIdleSweep();
  // The hooks live in objects other than the editor, so they hold a guarded pointer: once the
  // editor is gone they do nothing, and play and shuttle requests answer false.
  QPointer<EditorState> self(this);
  m_timelineState->onPlayheadMoved = [self](double seconds) {
    if (self) self->playheadMoved(seconds);
  };
  // Computed once here because the playhead hook updates the flag only when the playhead moves.
  setIsPlayheadInVideoGap(computePlayheadInVideoGap());
  if (m_env.player) {
    m_env.player->onTimeUpdate = [self](double seconds) {
      if (self) self->playerTimeDidUpdate(seconds);
    };
    m_env.player->onPlaybackEnd = [self] {
      if (self) self->playerDidReachEnd();
    };
  }
  m_timelineState->onRequestPlay = [self] { return self ? self->handleRequestPlay() : false; };
  m_timelineState->onRequestPause = [self] {
    if (self) self->handleRequestPause();
  };
  m_timelineState->onRequestSeek = [self](double seconds, PreviewSeekPrecision precision) {
    if (self) self->handleRequestSeek(seconds, precision);
  };
  m_timelineState->onRequestShuttlePlayback = [self](double rate) {
    return self ? self->handleRequestShuttle(rate) : false;
  };
  armPlaybackLoop();
}

void EditorState::installPausedPreviewPipeline() {
  QPointer<EditorState> self(this);
  m_pausedFramePipeline = std::make_unique<PausedPreviewFramePipeline>(
      [self](double seconds, int tierReduction, std::function<void(std::optional<QImage>)> done) {
        // The request is answered even without an editor or a frame service: `done` gets an empty
        // image rather than never being called.
        if (!self || !self->m_env.previewFrameService) {
          done(std::nullopt);
          return;
        }
        // The pipeline passes seconds first and the tier reduction second, while the service takes
        // them the other way round. Both are numbers, so a swap would compile silently.
        self->m_env.previewFrameService->pausedFrame(tierReduction, seconds,
                                                     [self, done = std::move(done)](std::optional<QImage> image) {
                                                       if (self && !image) {
                                                         ++self->m_livePreviewFrameServerMissCount;
                                                         Q_EMIT self->livePreviewFrameServerMissCountChanged();
                                                       }
                                                       done(std::move(image));
                                                     });
      },
      [self](const QImage& image) {
        if (self) self->presentPausedFrame(image);
      });
  m_timelineState->onPlayheadGestureEnded = [self] {
    if (self) self->playheadGestureEnded();
  };
  m_timelineState->onPlayStateChanged = [self](bool isPlaying) {
    if (self) self->playStateChanged(isPlaying);
  };
  if (m_env.previewFrameService) {
    m_env.previewFrameService->onResolvedTierChanged = [self] {
      if (self) self->previewTierChanged();
    };
  }
}

void EditorState::installIdleSweep() {
  PreviewFrameService* engine = m_env.previewFrameService ? m_env.previewFrameService->frameEngine() : nullptr;
  // Without a frame engine no sweep driver is made, and the methods that notify the driver then do
  // nothing.
  if (!engine) return;
  engine->setWorkActivity(m_workActivity.get());
  QPointer<EditorState> self(this);
  QPointer<PreviewFrameService> weakEngine(engine);
  // The playhead frame on the preview plan's own frame grid.
  auto playheadFrame = [self, weakEngine]() -> std::int64_t {
    if (!self || !weakEngine) return 0;
    const double fps = weakEngine->plan().fps;
    // Written as a negated comparison so that a NaN rate is caught along with zero and negative
    // ones.
    if (!(fps > 0)) return 0;
    // The floor gives the frame that covers the playhead: 2.51 s at 30 fps is 75.3, so frame 75. A
    // result that is not finite becomes 0, since converting it to an integer would be undefined.
    const double frame = std::floor(self->m_timelineState->playheadTime() * fps);
    return std::isfinite(frame) ? static_cast<std::int64_t>(frame) : 0;
  };
  // A vanished editor counts as busy, so the sweep is never told it may run for it. Cards playing
  // on the canvas count too, although the timeline is stopped then.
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
  // The signal reports changes in both directions; only the end of the work in flight is passed
  // on, so that the driver can take up its idle wait again.
  connect(engine, &PreviewFrameService::hasWorkInFlightChanged, this, [this, weakEngine] {
    if (weakEngine && !weakEngine->hasWorkInFlight() && m_idleSweepDriver) m_idleSweepDriver->noteBusyEnded();
  });
}

// ---- Program timeline and rebuild -------------------------------------------------------------------------

Timeline EditorState::programTimeline() const {
  // With a clip soloed, what plays and is drawn is a derived timeline holding that solo; the
  // edited timeline itself is left as it is.
  const Timeline& live = m_timelineState->timeline();
  return m_programSoloClipID ? live.isolatingClip(*m_programSoloClipID) : live;
}

// Returns a copy of the first clip with this ID, so the result stays usable after the timeline
// changes but does not follow later edits.
std::optional<Clip> EditorState::clip(const QUuid& id) const {
  for (const Track& track : m_timelineState->timeline().tracks) {
    for (const Clip& candidate : track.clips) {
      if (candidate.id == id) return candidate;
    }
  }
  return std::nullopt;
}

// A gap needs at least one video or text track, hidden or not, and no enabled clip on a visible
// one under the playhead. Clip ranges exclude their end: a clip at 2 s lasting 3 s covers 2.0 up
// to but not including 5.0, so a playhead at 5.0 is in a gap unless another clip covers it.
bool EditorState::computePlayheadInVideoGap() const {
  const double playhead = m_timelineState->playheadTime();
  bool hasPictureTrack = false;
  for (const Track& track : m_timelineState->timeline().tracks) {
    if (track.type != Track::TrackType::video && track.type != Track::TrackType::text) continue;
    hasPictureTrack = true;
    if (!track.isVisible) continue;
    for (const Clip& clip : track.clips) {
      if (clip.isEnabled && clip.startTime <= playhead && playhead < clip.startTime + clip.duration) return false;
    }
  }
  return hasPictureTrack;
}

void EditorState::rebuildPlayback() {
  assertMainThread();
  // A solo whose clip was deleted is dropped first; otherwise the program timeline below would be
  // isolated to a clip that no longer exists.
  if (m_programSoloClipID && !clip(*m_programSoloClipID)) {
    m_programSoloClipID.reset();
    Q_EMIT programSoloClipIDChanged();
  }
  const Timeline program = programTimeline();
  const QSet<QUuid> transitions = m_env.player ? m_env.player->preparedTransitionIDs() : QSet<QUuid>{};
  if (m_env.player) m_env.player->applyLiveTimeline(program);
  requestLivePreviewFrame(program);
  if (m_env.previewFrameService) m_env.previewFrameService->updatePlan(program, transitions);
  notePlanMayHaveChanged();

  // The composition rebuild is heavy: a burst of changes rebuilds once, from the newest timeline.
  const std::uint64_t generation = ++m_rebuildGeneration;
  startWait(&EditorState::m_rebuildWait, kRebuildDelay, [generation](EditorState& editor) {
    // A wait started before a newer edit finds its generation outdated and stops. If edits take
    // the counter to 7, 8 and 9, only the wait holding 9 goes on to rebuild.
    if (generation != editor.m_rebuildGeneration || editor.m_isClosed) return;
    // Read when the wait ends, not when the edit was made, so the composition includes whatever
    // changed meanwhile.
    const Timeline timeline = editor.programTimeline();
    const auto swap = [timeline](EditorState& e) {
      if (e.m_isClosed || !e.m_env.previewFrameService) return;
      // The transition IDs are asked for again because the player's rebuild has finished by now;
      // the set read before the wait may not match what it has prepared since.
      const QSet<QUuid> ids = e.m_env.player ? e.m_env.player->preparedTransitionIDs() : QSet<QUuid>{};
      if (!e.m_env.previewFrameService->swapPlan(timeline, ids, e.assetURLResolver())) return;
      e.notePlanMayHaveChanged();
      // The paused picture was drawn from the plan before; draw it again from the one now in place.
      if (!e.m_timelineState->isPlaying() && e.m_pausedFramePipeline) {
        e.m_pausedFramePipeline->request(e.m_timelineState->playheadTime(), 0);
      }
    };
    // With no player there is no composition to wait for, so the plan is swapped directly.
    if (!editor.m_env.player) {
      swap(editor);
      return;
    }
    QPointer<EditorState> self(&editor);
    editor.m_env.player->rebuild(timeline, editor.assetURLResolver(), [self, swap] {
      if (self) swap(*self);
    });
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

// ---- Solo clip and media ------------------------------------------------------------------------------------

void EditorState::soloProgramClip(const std::optional<QUuid>& clipID) {
  assertMainThread();
  if (clipID == m_programSoloClipID) return;
  std::optional<Clip> found;
  if (clipID) {
    found = clip(*clipID);
    // An unknown ID leaves the current solo, clip or media, as it was.
    if (!found) return;
    // Clip and media solos exclude each other, and each method clears the other. The mutual calls
    // end after one step, because clearing with an empty value does not call back.
    soloProgramMedia(std::nullopt);
  }
  m_programSoloClipID = clipID;
  Q_EMIT programSoloClipIDChanged();
  rebuildPlayback();
  if (found) {
    const double playhead = m_timelineState->playheadTime();
    // The playhead moves only when it lies outside the soloed clip. For a clip from 4 s to 6 s, a
    // playhead at 5 s stays and one at 6 s jumps to 4 s, as the end is not part of the clip.
    if (playhead < found->startTime || playhead >= found->startTime + found->duration) {
      m_timelineState->seek(found->startTime, false);
    }
  }
}

void EditorState::soloProgramMedia(const std::optional<ProgramMonitorMedia>& media) {
  assertMainThread();
  // Done before the equality check, so asking for the media already soloed still ends a clip solo.
  if (media) soloProgramClip(std::nullopt);
  if (media == m_programSoloMedia) return;
  m_programSoloMedia = media;
  Q_EMIT programSoloMediaChanged();
}

// A library selection takes precedence over the canvas: a selected text item gives no candidate
// even when a media card is selected as well. From the canvas, exactly one selected card of a
// media kind is needed.
std::optional<EditorState::ProgramMonitorMedia> EditorState::programMonitorMediaCandidate() const {
  const auto isMedia = [](CardKind kind) {
    return kind == CardKind::video || kind == CardKind::image || kind == CardKind::audio || kind == CardKind::music;
  };
  if (m_selectedLibraryItem) {
    if (m_selectedLibraryItem->kind == LibraryItem::Kind::text) return std::nullopt;
    return ProgramMonitorMedia{ProgramMonitorMedia::Kind::libraryItem, m_selectedLibraryItem->id};
  }
  const QSet<QUuid> selected = m_canvasState->selectedCardIDs();
  if (selected.size() != 1) return std::nullopt;
  const CanvasCard* card = m_canvasState->findCard(*selected.begin());
  if (!card || !isMedia(card->kind)) return std::nullopt;
  return ProgramMonitorMedia{ProgramMonitorMedia::Kind::canvasCard, card->id};
}

// Follows the selection only while a solo is on and never starts one. Selecting another single
// clip moves the solo to it; selecting none or several ends it.
void EditorState::retargetProgramSoloToSelection() {
  if (!m_programSoloClipID) return;
  const QSet<QUuid>& selected = m_timelineState->selectedClipIDs();
  soloProgramClip(selected.size() == 1 ? std::optional<QUuid>(*selected.begin()) : std::nullopt);
}

void EditorState::retargetProgramSoloMedia() {
  if (!m_programSoloMedia) return;
  soloProgramMedia(programMonitorMediaCandidate());
}

// ---- Live stills --------------------------------------------------------------------------------------------

void EditorState::setLivePreviewFrame(const std::optional<QImage>& frame) {
  if (sameImage(m_livePreviewFrame, frame)) return;
  m_livePreviewFrame = frame;
  Q_EMIT livePreviewFrameChanged();
}

void EditorState::clearLivePreviewFrame() { setLivePreviewFrame(std::nullopt); }

// The newest request wins. While the loop runs, a call just replaces the pending timeline: if B
// and then C arrive while A is being drawn, B is never drawn. The first pass is left to a later
// turn, by which time `rebuildPlayback` has also given the frame service its new plan.
void EditorState::requestLivePreviewFrame(const Timeline& timeline) {
  m_pendingLivePreviewTimeline = timeline;
  if (m_isRenderingLivePreviewFrame) return;
  m_isRenderingLivePreviewFrame = true;
  const std::uint64_t loopID = ++m_liveFrameLoopID;
  later(std::chrono::milliseconds(0), [loopID](EditorState& editor) { editor.runLiveStillLoop(loopID); });
}

void EditorState::runLiveStillLoop(std::uint64_t loopID) {
  if (loopID != m_liveFrameLoopID || m_isClosed) return;
  if (!m_pendingLivePreviewTimeline) {
    m_isRenderingLivePreviewFrame = false;
    return;
  }
  const Timeline timeline = *m_pendingLivePreviewTimeline;
  m_pendingLivePreviewTimeline.reset();
  const double seconds = m_timelineState->playheadTime();
  // Taken before the render starts and handed back with its result, so the pipeline can set the
  // still against what it has drawn since.
  const std::uint64_t sequence = m_pausedFramePipeline ? m_pausedFramePipeline->drawSequence() : 0;
  QPointer<EditorState> self(this);

  // Each finished render must come through here. It either queues another pass or clears the
  // running flag; with the flag left set, later requests would only be stored and never drawn.
  const auto next = [self, loopID] {
    if (!self || loopID != self->m_liveFrameLoopID || self->m_isClosed) return;
    if (!self->m_pendingLivePreviewTimeline) {
      self->m_isRenderingLivePreviewFrame = false;
      return;
    }
    self->startWait(&EditorState::m_liveStillPause, kLiveStillPause,
                    [loopID](EditorState& editor) { editor.runLiveStillLoop(loopID); });
  };
  // Used when the frame service is absent or gives no picture. The timeline captured for this pass
  // matters only here, since the service is asked by time alone and draws from its own plan.
  const auto fallback = [self, loopID, sequence, timeline, next] {
    if (!self || loopID != self->m_liveFrameLoopID) return;
    ++self->m_livePreviewFrameServerMissCount;
    Q_EMIT self->livePreviewFrameServerMissCountChanged();
    qCDebug(logMedia) << "Live still fell back to the compositor path";
    if (!self->m_env.player) {
      // With no player either, an empty still is delivered and the loop goes on.
      self->deliverStill(sequence, std::nullopt);
      next();
      return;
    }
    self->m_env.player->renderLiveFrame(timeline, [self, loopID, sequence, next](std::optional<QImage> image) {
      if (!self || loopID != self->m_liveFrameLoopID) return;
      if (image) {
        ++self->m_livePreviewFallbackRenderCount;
        Q_EMIT self->livePreviewFallbackRenderCountChanged();
      }
      self->deliverStill(sequence, image);
      next();
    });
  };
  if (!m_env.previewFrameService) {
    fallback();
    return;
  }
  m_env.previewFrameService->pausedFrame(0, seconds,
                                         [self, loopID, sequence, next, fallback](std::optional<QImage> image) {
                                           if (!self || loopID != self->m_liveFrameLoopID) return;
                                           if (!image || image->isNull()) {
                                             fallback();
                                             return;
                                           }
                                           self->deliverStill(sequence, image);
                                           next();
                                         });
}

// Shows a timeline without storing it in the timeline state. It has its own pending slot, flag and
// loop number, so it runs independently of the live still loop, and the current clip solo applies
// to it too.
void EditorState::requestTransientPreview(const Timeline& timeline) {
  assertMainThread();
  const Timeline shown = m_programSoloClipID ? timeline.isolatingClip(*m_programSoloClipID) : timeline;
  if (m_env.player) m_env.player->applyLiveTimeline(shown);
  m_pendingTransientPreviewTimeline = shown;
  if (m_isRenderingTransientPreview) return;
  m_isRenderingTransientPreview = true;
  const std::uint64_t loopID = ++m_transientPreviewLoopID;
  later(std::chrono::milliseconds(0), [loopID](EditorState& editor) { editor.runTransientPreviewLoop(loopID); });
}

void EditorState::runTransientPreviewLoop(std::uint64_t loopID) {
  if (loopID != m_transientPreviewLoopID || m_isClosed) return;
  // The loop ends when nothing is pending or the player is gone. The pending timeline is dropped
  // as well, and the cleared flag lets the next request start a new loop.
  if (!m_pendingTransientPreviewTimeline || !m_env.player) {
    m_pendingTransientPreviewTimeline.reset();
    m_isRenderingTransientPreview = false;
    return;
  }
  const Timeline timeline = *m_pendingTransientPreviewTimeline;
  m_pendingTransientPreviewTimeline.reset();
  const std::uint64_t sequence = m_pausedFramePipeline ? m_pausedFramePipeline->drawSequence() : 0;
  QPointer<EditorState> self(this);
  m_env.player->renderLiveFrame(timeline, [self, loopID, sequence](std::optional<QImage> image) {
    if (!self || loopID != self->m_transientPreviewLoopID || self->m_isClosed) return;
    // A failed render leaves the previous picture in place, unlike the live still loop, which
    // delivers the empty result.
    if (image && !image->isNull()) self->deliverStill(sequence, image);
    self->runTransientPreviewLoop(loopID);
  });
}

// Stills from both loops go through the pipeline and not straight to the view, so they are weighed
// against the pipeline's own drawings. Without a pipeline they are dropped.
void EditorState::deliverStill(std::uint64_t sequence, const std::optional<QImage>& image) {
  if (m_pausedFramePipeline) m_pausedFramePipeline->offer(sequence, image);
}

void EditorState::presentPausedFrame(const QImage& image) {
  // The view showing the still reads livePreviewFrame; it updates its layer without animation.
  setLivePreviewFrame(image);
}

void EditorState::requestPausedFrame(double seconds) {
  noteIdleActivity();
  if (m_timelineState->isPlaying() || !m_pausedFramePipeline) return;
  // While scrubbing, the frame is asked for one tier lower; `playheadGestureEnded` asks again with
  // no reduction once the gesture is over.
  m_pausedFramePipeline->request(seconds, m_timelineState->isScrubbingPlayhead() ? 1 : 0);
}

void EditorState::playheadGestureEnded() {
  noteIdleActivity();
  if (m_timelineState->isPlaying() || !m_pausedFramePipeline) return;
  m_pausedFramePipeline->request(m_timelineState->playheadTime(), 0);
}

// No idle activity is noted here, since a tier change is not something the user did and should not
// restart the sweep's wait.
void EditorState::previewTierChanged() {
  if (m_timelineState->isPlaying() || !m_pausedFramePipeline) return;
  m_pausedFramePipeline->request(m_timelineState->playheadTime(), 0);
}

void EditorState::playheadMoved(double seconds) {
  setIsPlayheadInVideoGap(computePlayheadInVideoGap());
  // Also reached for moves during playback: the request itself is then ignored, but the activity
  // it notes first still holds off the idle sweep.
  requestPausedFrame(seconds);
}

// ---- Play hand-off ------------------------------------------------------------------------------------------

void EditorState::playStateChanged(bool isPlaying) {
  noteIdleActivity();
  if (isPlaying) {
    beginPlayHandoff();
  } else {
    resumePausedPreview();
  }
}

void EditorState::beginPlayHandoff() {
  if (m_pausedFramePipeline) {
    // A frame still waiting to be drawn is discarded and the pipeline suspended until
    // `resumePausedPreview`, because the player supplies the picture from here on.
    m_pausedFramePipeline->pending.reset();
    m_pausedFramePipeline->isSuspended = true;
  }
  if (!m_env.player || !m_env.player->isReady()) return;
  m_playHandoffExpectedSeconds = m_timelineState->playheadTime();
  m_playHandoffLastObservedSeconds.reset();
  schedulePlayHandoffTimeout();
}

void EditorState::schedulePlayHandoffTimeout() {
  startWait(&EditorState::m_playHandoffTimeout, kPlayHandoffTimeout,
            [](EditorState& editor) { editor.finishPlayHandoff(); });
}

// Decides from the player's reported times when it has taken over, so that the still is not
// removed too early. Expecting 10.00 s, a report of 10.04 is within the tolerance and ends the
// hand-off.
void EditorState::observePlayHandoff(double playerSeconds) {
  if (!m_playHandoffExpectedSeconds) return;
  const double expected = *m_playHandoffExpectedSeconds;
  const std::optional<double> last = m_playHandoffLastObservedSeconds;
  m_playHandoffLastObservedSeconds = playerSeconds;
  constexpr double kTolerance = 0.05;
  if (std::abs(playerSeconds - expected) <= kTolerance) {
    finishPlayHandoff();
    return;
  }
  // A time past the expected one means playback has moved on, unless a seek is outstanding, when
  // it may still be the position before the seek. Expecting 10.00, a report of 10.30 ends the
  // hand-off only with no seek in flight or pending.
  const bool seekOutstanding = m_env.player && (m_env.player->isSeekInFlight() || m_env.player->pendingSeekTime());
  if (playerSeconds > expected && !seekOutstanding) {
    finishPlayHandoff();
    return;
  }
  // A clear step backwards shows that the player has jumped. Expecting 10.00, a report of 14.00
  // during a seek followed by 9.50 ends the hand-off.
  if (last && playerSeconds < *last - kTolerance) {
    finishPlayHandoff();
    return;
  }
  // Only the first report or an advancing one renews the timeout: 9.0 then 9.2 does, a repeated
  // 9.2 does not. A stalled player therefore runs into the timeout and the still is removed.
  if (last && playerSeconds <= *last) return;
  schedulePlayHandoffTimeout();
}

void EditorState::finishPlayHandoff() {
  m_playHandoffExpectedSeconds.reset();
  m_playHandoffLastObservedSeconds.reset();
  cancelWait(m_playHandoffTimeout);
  if (m_livePreviewFrame) clearLivePreviewFrame();
}

// The still is not cleared here: whatever is on screen stays until the frame requested below
// replaces it.
void EditorState::resumePausedPreview() {
  m_playHandoffExpectedSeconds.reset();
  cancelWait(m_playHandoffTimeout);
  if (!m_pausedFramePipeline) return;
  m_pausedFramePipeline->isSuspended = false;
  m_pausedFramePipeline->request(m_timelineState->playheadTime(), 0);
}

void EditorState::playerTimeDidUpdate(double seconds) {
  // A time reported after playback stopped is ignored; it would otherwise move the playhead away
  // from where it was put.
  if (!m_timelineState->isPlaying()) return;
  observePlayHandoff(seconds);
  m_timelineState->setPlayheadTime(seconds);
}

void EditorState::playerDidReachEnd() {
  if (m_timelineState->isLooping()) {
    // The jump back to the start makes the expected time meaningless, so an open hand-off ends
    // before the seek.
    finishPlayHandoff();
    if (m_env.player) {
      m_env.player->seek(0, PreviewSeekPrecision::exact);
      m_env.player->play(m_env.player->playbackRate());
    }
    m_timelineState->setPlayheadTime(0);
    return;
  }
  m_timelineState->setShuttleSpeed(0);
  // setPlaying ends the scrub memory and reports the stopped play state itself when it was playing.
  m_timelineState->setPlaying(false);
  // Set after play has stopped, because `requestPausedFrame` ignores requests made while the
  // timeline is playing.
  m_timelineState->setPlayheadTime(m_timelineState->timeline().duration());
}

// ---- Transport --------------------------------------------------------------------------------------------

bool EditorState::handleRequestPlay() { return m_env.player && m_env.player->play(m_env.player->playbackRate()); }

void EditorState::handleRequestPause() {
  if (!m_env.player) return;
  m_env.player->pause();
  // Read after the pause, so the playhead lands where the player stopped. A time that is negative
  // or not finite becomes 0.
  const double time = m_env.player->currentTime();
  m_timelineState->setPlayheadTime(std::isfinite(time) && time >= 0 ? time : 0);
}

void EditorState::handleRequestSeek(double seconds, PreviewSeekPrecision precision) {
  if (m_env.player) m_env.player->seek(seconds, precision);
}

bool EditorState::handleRequestShuttle(double rate) {
  return m_env.player && m_env.player->play(static_cast<float>(rate));
}

}  // namespace vorn

namespace vorn {

bool EditorState::soloesCardPlayback() const {
  return m_programSoloMedia && m_programCardPlayback && m_programCardPlayback->session;
}

void EditorState::setProgramCardPlayback(std::optional<ProgramCardPlayback> playback) {
  assertMainThread();
  // Replacing the playback can change which source answers, card or timeline, so the answer is
  // compared before and after and the signal sent only if it differs.
  const bool before = isTransportPlaying();
  m_programCardPlayback = std::move(playback);
  if (isTransportPlaying() != before) Q_EMIT transportPlayingChanged();
}

void EditorState::noteProgramCardPlaybackChanged() {
  assertMainThread();
  // Sent without a comparison: the card's state is read through a callback, so no earlier value is
  // at hand to compare with.
  Q_EMIT transportPlayingChanged();
}

bool EditorState::isTransportPlaying() const {
  // A soloed card that supplies no `isPlaying` callback falls through to the timeline's own state.
  if (soloesCardPlayback() && m_programCardPlayback->isPlaying) return m_programCardPlayback->isPlaying();
  return m_timelineState->isPlaying();
}

void EditorState::toggleTransportPlayback() {
  assertMainThread();
  if (soloesCardPlayback()) {
    // The card plays alone: the timeline must not keep running under it.
    if (m_timelineState->isPlaying()) m_timelineState->pause();
    // A soloed card without a toggle callback makes this do nothing more; control does not pass on
    // to the timeline.
    if (m_programCardPlayback->toggle) m_programCardPlayback->toggle();
    return;
  }
  if (m_timelineState->isPlaying())
    m_timelineState->pause();
  else
    m_timelineState->play();
}

}  // namespace vorn
