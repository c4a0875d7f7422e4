/*
 * Keeps the program picture in step with the timeline: stills while paused, the player while
 * playing. An edit enters through rebuildPlayback, which applies it live at once and schedules one
 * heavy rebuild. Playhead moves enter through the hooks set by installHooks and ask the
 * paused-frame pipeline for a still, which ends up in m_livePreviewFrame. Late callbacks of the
 * loops and of the rebuild wait carry a number and drop out once its counter has moved on. The
 * editor is held by reference and must outlive this object's use of it.
 */
#include "editor/EditorPlayback.h"

#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <cmath>

namespace vorn {

namespace {

bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Ordered by cost: two missing images are equal, an equal cache key proves shared pixels, and
  // only then are the pixels compared.
  return !a || a->cacheKey() == b->cacheKey() || *a == *b;
}

}  // namespace

// ---- Wiring -------------------------------------------------------------------------------------------------

EditorPlayback::EditorPlayback(EditorState& editor, Environment environment, QObject* parent)
    : QObject(parent), m_editor(editor), m_env(std::move(environment)) {
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, &EditorPlayback::programFileChanged);
  connect(&editor, &EditorState::missingAssetIDsChanged, this, &EditorPlayback::updatePlayheadOnMissingMedia);
}

EditorPlayback::~EditorPlayback() {
  for (Wait* wait : {&m_rebuildWait, &m_liveStillPause, &m_playHandoffTimeout}) cancelWait(*wait);
}

// Returns no handle to cancel by, so work that may be overtaken takes its loop ID along and checks
// it when it runs.
void EditorPlayback::later(std::chrono::milliseconds delay, std::function<void(EditorPlayback&)> work) {
  runLaterOn(*m_env.scheduler, this, delay, std::move(work));
}

// The member named here is the slot that cancelWait and isPending act on, so each purpose needs a
// slot of its own.
void EditorPlayback::startWait(Wait EditorPlayback::*wait, std::chrono::milliseconds delay,
                               std::function<void(EditorPlayback&)> work) {
  startScheduledWait(*m_env.scheduler, this, wait, delay, std::move(work));
}

void EditorPlayback::cancelWait(Wait& wait) { cancelScheduledWait(*m_env.scheduler, wait); }

bool EditorPlayback::isClosed() const { return m_editor.isClosed(); }

void EditorPlayback::noteIdleActivity() {
  if (m_env.noteIdleActivity) m_env.noteIdleActivity();
}

void EditorPlayback::notePlanMayHaveChanged() {
  if (m_env.notePlanMayHaveChanged) m_env.notePlanMayHaveChanged();
}

void EditorPlayback::setIsPlayheadInVideoGap(bool value) {
  if (m_isPlayheadInVideoGap == value) return;
  m_isPlayheadInVideoGap = value;
  Q_EMIT isPlayheadInVideoGapChanged();
}

// True when a clip with missing media lies under the playhead and no other visible clip has
// something to show there. Clip ranges are half open: a clip that starts at 2 and lasts 3 covers 2
// up to, but not including, 5. It reads the program timeline, so a soloed clip is judged alone.
bool EditorPlayback::computePlayheadOnMissingMedia() const {
  const double playhead = m_editor.timelineState().playheadTime();
  const QSet<QUuid>& missing = m_editor.missingAssetIDs();
  if (missing.isEmpty()) return false;
  bool shown = false;
  for (const Track& track : programTimeline().tracks) {
    if ((track.type != Track::TrackType::video && track.type != Track::TrackType::text) || !track.isVisible) continue;
    for (const Clip& clip : track.clips) {
      if (!clip.isEnabled || playhead < clip.startTime || clip.startTime + clip.duration <= playhead) continue;
      // An adjustment shows nothing of its own; any other clip shows a picture or words that are there.
      if (clip.kind == ClipKind::adjustment) continue;
      // One clip with something to show settles it, whatever missing clips were met before.
      if (clip.kind != ClipKind::media || !missing.contains(clip.assetID)) return false;
      shown = true;
    }
  }
  return shown;
}

void EditorPlayback::updatePlayheadOnMissingMedia() {
  const bool value = computePlayheadOnMissingMedia();
  if (m_isPlayheadOnMissingMedia == value) return;
  m_isPlayheadOnMissingMedia = value;
  Q_EMIT isPlayheadOnMissingMediaChanged();
}

// Stops the waits and makes the loops' late answers harmless. Raising the counters matters as much
// as cancelling, since a render already handed to the player or the frame service still calls back
// and then finds its number outdated.
void EditorPlayback::close() {
  cancelWait(m_rebuildWait);
  m_rebuildAskedFor.reset();
  ++m_rebuildGeneration;
  ++m_liveFrameLoopID;
  cancelWait(m_liveStillPause);
  m_pendingLivePreviewTimeline.reset();
  m_isRenderingLivePreviewFrame = false;
  ++m_transientPreviewLoopID;
  m_pendingTransientPreviewTimeline.reset();
  m_isRenderingTransientPreview = false;
  // Goes through the setter so that the view is told to let go of the picture.
  setLivePreviewFrame(std::nullopt);
  if (m_pausedFramePipeline) {
    m_pausedFramePipeline->isSuspended = true;
    m_pausedFramePipeline->pending.reset();
    m_pausedFramePipeline.reset();
  }
  cancelWait(m_playHandoffTimeout);
  cancelWait(m_scrubRest);
  m_playHandoffExpectedSeconds.reset();
}

// The timeline state and the player may call these hooks after this object is gone, so each hook
// holds a QPointer and does nothing then; the play and shuttle hooks answer false.
void EditorPlayback::installHooks() {
  installPausedPreviewPipeline();
  QPointer<EditorPlayback> self(this);
  m_editor.timelineState().onPlayheadMoved = [self](double seconds) {
    if (self) self->playheadMoved(seconds);
  };
  // The hooks report later moves only, so the state at the present playhead is worked out once
  // here.
  setIsPlayheadInVideoGap(computePlayheadInVideoGap());
  updatePlayheadOnMissingMedia();
  if (m_env.player) {
    m_env.player->onTimeUpdate = [self](double seconds) {
      if (self) self->playerTimeDidUpdate(seconds);
    };
    m_env.player->onPlaybackEnd = [self] {
      if (self) self->playerDidReachEnd();
    };
  }
  m_editor.timelineState().onRequestPlay = [self] { return self ? self->handleRequestPlay() : false; };
  m_editor.timelineState().onRequestPause = [self] {
    if (self) self->handleRequestPause();
  };
  m_editor.timelineState().onRequestSeek = [self](double seconds, PreviewSeekPrecision precision) {
    if (self) self->handleRequestSeek(seconds, precision);
  };
  m_editor.timelineState().onRequestShuttlePlayback = [self](double rate) {
    return self ? self->handleRequestShuttle(rate) : false;
  };
}

void EditorPlayback::installPausedPreviewPipeline() {
  QPointer<EditorPlayback> self(this);
  // The three callbacks fetch a still, show it, and hurry the stills already asked for. The fetch
  // calls done on the path without a service too, so a request is not left open.
  m_pausedFramePipeline = std::make_unique<PausedPreviewFramePipeline>(
      [self](double seconds, int tierReduction, bool nearby, std::function<void(std::optional<QImage>)> done) {
        if (!self || !self->m_env.previewFrameService) {
          done(std::nullopt);
          return;
        }
        auto answered = [self, done = std::move(done)](std::optional<QImage> image) {
          // A miss is counted when the service answers with none; having no service at all is not
          // counted here.
          if (self && !image) {
            ++self->m_livePreviewFrameServerMissCount;
            Q_EMIT self->livePreviewFrameServerMissCountChanged();
          }
          done(std::move(image));
        };
        if (nearby) {
          self->m_env.previewFrameService->nearbyPausedFrame(tierReduction, seconds, std::move(answered));
        } else {
          self->m_env.previewFrameService->pausedFrame(tierReduction, seconds, std::move(answered));
        }
      },
      [self](const QImage& image) {
        if (self) self->presentPausedFrame(image);
      },
      [self] {
        if (self && self->m_env.previewFrameService) self->m_env.previewFrameService->hurryPausedFrames();
      });
  m_editor.timelineState().onPlayheadGestureEnded = [self] {
    if (self) self->playheadGestureEnded();
  };
  m_editor.timelineState().onPlayStateChanged = [self](bool isPlaying) {
    if (self) self->playStateChanged(isPlaying);
  };
  if (m_env.previewFrameService) {
    m_env.previewFrameService->onResolvedTierChanged = [self] {
      if (self) self->previewTierChanged();
    };
  }
}

// ---- Program timeline and rebuild -------------------------------------------------------------------------

Timeline EditorPlayback::programTimeline() const {
  // Returns a copy, which lets rebuilds and renders keep it while editing goes on.
  const Timeline& live = m_editor.timelineState().timeline();
  return m_programSoloClipID ? live.isolatingClip(*m_programSoloClipID) : live;
}

// A hidden picture track covers nothing but still counts as a picture track. So with the only
// video track hidden, each position is a gap, while a timeline of audio tracks alone has none.
// With clips over 0 to 4 and 6 to 9, the gap runs from 4 up to just before 6. Unlike the
// missing-media test, this reads the whole timeline even during a solo.
bool EditorPlayback::computePlayheadInVideoGap() const {
  const double playhead = m_editor.timelineState().playheadTime();
  bool hasPictureTrack = false;
  for (const Track& track : m_editor.timelineState().timeline().tracks) {
    if (track.type != Track::TrackType::video && track.type != Track::TrackType::text) continue;
    hasPictureTrack = true;
    if (!track.isVisible) continue;
    for (const Clip& clip : track.clips) {
      if (clip.isEnabled && clip.startTime <= playhead && playhead < clip.startTime + clip.duration) return false;
    }
  }
  return hasPictureTrack;
}

// Answers an edit in two speeds: the live timeline, the still and the plan of the paused pictures
// are refreshed now, the composition later.
void EditorPlayback::rebuildPlayback() {
  assertMainThread();
  // If the soloed clip has been deleted the solo ends first, so programTimeline() below gives the
  // whole timeline again.
  if (m_programSoloClipID && !m_editor.clip(*m_programSoloClipID)) {
    m_programSoloClipID.reset();
    Q_EMIT programSoloClipIDChanged();
  }
  const Timeline program = programTimeline();
  const QSet<QUuid> transitions = m_env.player ? m_env.player->preparedTransitionIDs() : QSet<QUuid>{};
  if (m_env.player) m_env.player->applyLiveTimeline(program);
  requestLivePreviewFrame(program);
  if (m_env.previewFrameService) m_env.previewFrameService->updatePlan(program, transitions);
  notePlanMayHaveChanged();

  // The composition rebuild is heavy: a burst of changes rebuilds once, from the newest timeline. Asking again for
  // the very timeline a rebuild already waits for (the wiring after a load, once the change that the load made has
  // asked) does not put that rebuild off.
  if (m_rebuildWait.isPending() && m_rebuildAskedFor == program) return;
  scheduleRebuild(program);
}

void EditorPlayback::programFileChanged(const QString& path) {
  // The watcher is shared and can report files this program does not use, so the path is matched
  // against the program's clips. Both sides use the form given by pathOf; another spelling of the
  // same file would not match.
  assertMainThread();
  if (isClosed()) return;
  const Timeline program = programTimeline();
  bool shown = false;
  for (const Track& track : program.tracks) {
    for (const Clip& clip : track.clips) {
      const std::optional<QUrl> url = m_editor.assetURL(clip.assetID);
      shown = shown || (url && MediaFileWatch::pathOf(*url) == path);
    }
  }
  if (!shown) return;
  // The frame service is told at once, even when a waiting rebuild makes a new one unnecessary.
  if (m_env.previewFrameService) m_env.previewFrameService->sourceFilesChanged();
  // A rebuild already waiting reads the files as they are now too; it is not put off.
  if (m_rebuildWait.isPending()) return;
  scheduleRebuild(program);
}

void EditorPlayback::watchProgramFiles(const Timeline& program) {
  QSet<QUuid> assets;
  for (const Track& track : program.tracks) {
    for (const Clip& clip : track.clips) {
      // Clips without an asset are passed over, and an asset used by several clips is watched once
      // per call.
      if (clip.assetID.isNull() || assets.contains(clip.assetID)) continue;
      assets.insert(clip.assetID);
      if (const std::optional<QUrl> url = m_editor.assetURL(clip.assetID)) {
        MediaFileWatch::shared().watch(MediaFileWatch::pathOf(*url));
      }
    }
  }
}

// The given timeline serves only to recognise a repeated request in rebuildPlayback. What gets
// built is read when the wait ends, so edits made meanwhile are included.
void EditorPlayback::scheduleRebuild(const Timeline& program) {
  m_rebuildAskedFor = program;
  const std::uint64_t generation = ++m_rebuildGeneration;
  startWait(&EditorPlayback::m_rebuildWait, kRebuildDelay, [generation](EditorPlayback& editor) {
    if (generation != editor.m_rebuildGeneration || editor.isClosed()) return;
    // Cleared as the rebuild begins, so that the same timeline can be asked for again from here
    // on.
    editor.m_rebuildAskedFor.reset();
    const Timeline timeline = editor.programTimeline();
    editor.watchProgramFiles(timeline);
    // Runs after the player's rebuild because it reads the transitions the player has ready by
    // then. A refused swap leaves out both the notice and the redraw.
    const auto swap = [timeline](EditorPlayback& e) {
      if (e.isClosed() || !e.m_env.previewFrameService) return;
      const QSet<QUuid> ids = e.m_env.player ? e.m_env.player->preparedTransitionIDs() : QSet<QUuid>{};
      if (!e.m_env.previewFrameService->swapPlan(timeline, ids, e.m_editor.assetURLResolver())) return;
      e.notePlanMayHaveChanged();
      // The paused picture was drawn from the plan before; draw it again from the one now in place.
      if (!e.m_editor.timelineState().isPlaying() && e.m_pausedFramePipeline) {
        e.m_pausedFramePipeline->request(e.m_editor.timelineState().playheadTime(), 0);
      }
    };
    // Without a player there is no composition to wait for, so the plan is swapped at once.
    if (!editor.m_env.player) {
      swap(editor);
      return;
    }
    QPointer<EditorPlayback> self(&editor);
    editor.m_env.player->rebuild(timeline, editor.m_editor.assetURLResolver(), [self, swap] {
      if (self) swap(*self);
    });
  });
}

void EditorPlayback::prepareRebuild() {
  assertMainThread();
  if (m_env.player && !isClosed()) {
    m_env.player->prepareRebuild(programTimeline(), m_editor.assetURLResolver(), EditorPlayer::PreparedPicture::shown);
  }
}

void EditorPlayback::prepareOpening(const Timeline& timeline, QHash<QUuid, std::optional<QUrl>> assetURLs) {
  assertMainThread();
  // The timeline given here is a whole one, so preparing it during a solo would not match what the
  // monitor shows.
  if (isClosed() || m_programSoloClipID) return;
  // The plan of the paused pictures, with the transitions the player has ready then (none before its first build).
  if (m_env.previewFrameService) {
    m_env.previewFrameService->preparePlan(
        timeline, m_env.player ? m_env.player->preparedTransitionIDs() : QSet<QUuid>{});
  }
  if (!m_env.player) return;
  m_env.player->prepareRebuild(
      timeline,
      [assetURLs = std::move(assetURLs)](const QUuid& assetID) { return assetURLs.value(assetID, std::nullopt); },
      EditorPlayer::PreparedPicture::held);
}

void EditorPlayback::showOpeningLook(const Timeline& timeline, const QList<Asset>& assets, double seconds, bool held) {
  assertMainThread();
  // The opening look is drawn by the player alone; without one there is nothing to show and the
  // call is dropped.
  if (isClosed() || m_programSoloClipID || !m_env.player) return;
  // The files as the loaded project's assets will name them.
  QHash<QUuid, std::optional<QUrl>> assetURLs;
  assetURLs.reserve(assets.size());
  for (const Asset& asset : assets) assetURLs.insert(asset.id, asset.url);
  m_env.player->showOpeningLook(
      timeline,
      [assetURLs = std::move(assetURLs)](const QUuid& assetID) { return assetURLs.value(assetID, std::nullopt); },
      seconds, held ? EditorPlayer::PreparedPicture::held : EditorPlayer::PreparedPicture::shown);
}

void EditorPlayback::dropOpeningLook() {
  assertMainThread();
  if (m_env.player) m_env.player->dropOpeningLook();
}

bool EditorPlayback::afterOpeningLook(std::function<void()> then) {
  assertMainThread();
  // When closed or without a player, the callback is discarded uncalled and the result is false,
  // so the caller must not count on it running.
  return !isClosed() && m_env.player && m_env.player->afterOpeningLook(std::move(then));
}

// ---- Solo clip and media ------------------------------------------------------------------------------------

void EditorPlayback::soloProgramClip(const std::optional<QUuid>& clipID) {
  assertMainThread();
  if (clipID == m_programSoloClipID) return;
  std::optional<Clip> found;
  if (clipID) {
    found = m_editor.clip(*clipID);
    // An unknown clip leaves the current solo, whether of a clip or of media, as it was.
    if (!found) return;
    soloProgramMedia(std::nullopt);
  }
  m_programSoloClipID = clipID;
  Q_EMIT programSoloClipIDChanged();
  // The timeline is narrowed to the clip before the seek, so the still that the move asks for is
  // already that of the solo.
  rebuildPlayback();
  if (found) {
    const double playhead = m_editor.timelineState().playheadTime();
    // Outside the clip there would be nothing to see. For a clip from 10 lasting 5, a playhead at
    // 12 stays, while one at 15 goes to 10, since the end is not part of the clip.
    if (playhead < found->startTime || playhead >= found->startTime + found->duration) {
      m_editor.timelineState().seek(found->startTime, false);
    }
  }
}

void EditorPlayback::soloProgramMedia(const std::optional<ProgramMonitorMedia>& media) {
  assertMainThread();
  if (media) soloProgramClip(std::nullopt);
  if (media == m_programSoloMedia) return;
  m_programSoloMedia = media;
  Q_EMIT programSoloMediaChanged();
}

std::optional<EditorPlayback::ProgramMonitorMedia> EditorPlayback::programMonitorMediaCandidate() const {
  const auto isMedia = [](CardKind kind) {
    return kind == CardKind::video || kind == CardKind::image || kind == CardKind::audio || kind == CardKind::music;
  };
  // A selected library item takes precedence over the canvas. If it is text the answer is none,
  // even with a playable card selected.
  if (m_editor.selectedLibraryItem()) {
    if (m_editor.selectedLibraryItem()->kind == LibraryItem::Kind::text) return std::nullopt;
    return ProgramMonitorMedia{ProgramMonitorMedia::Kind::libraryItem, m_editor.selectedLibraryItem()->id};
  }
  const QSet<QUuid> selected = m_editor.canvasState().selectedCardIDs();
  // With several cards selected there is no single one to show, so exactly one is required.
  if (selected.size() != 1) return std::nullopt;
  const CanvasCard* card = m_editor.canvasState().findCard(*selected.begin());
  if (!card || !isMedia(card->kind)) return std::nullopt;
  return ProgramMonitorMedia{ProgramMonitorMedia::Kind::canvasCard, card->id};
}

// Follows the selection only while a clip is soloed; selecting no clip, or several, ends the solo.
void EditorPlayback::retargetProgramSoloToSelection() {
  if (!m_programSoloClipID) return;
  const QSet<QUuid>& selected = m_editor.timelineState().selectedClipIDs();
  soloProgramClip(selected.size() == 1 ? std::optional<QUuid>(*selected.begin()) : std::nullopt);
}

void EditorPlayback::retargetProgramSoloMedia() {
  if (!m_programSoloMedia) return;
  // A selection that offers no playable media ends the media solo.
  soloProgramMedia(programMonitorMediaCandidate());
}

// ---- Live stills --------------------------------------------------------------------------------------------

void EditorPlayback::setLivePreviewFrame(const std::optional<QImage>& frame) {
  // An equal picture is not announced again, which spares the view a redraw when a still repeats.
  if (sameImage(m_livePreviewFrame, frame)) return;
  m_livePreviewFrame = frame;
  Q_EMIT livePreviewFrameChanged();
}

void EditorPlayback::clearLivePreviewFrame() { setLivePreviewFrame(std::nullopt); }

// Keeps only the newest timeline. While a loop runs a request merely replaces the pending one, and
// the zero delay lets several edits in one turn of the event loop share one still.
void EditorPlayback::requestLivePreviewFrame(const Timeline& timeline) {
  m_pendingLivePreviewTimeline = timeline;
  if (m_isRenderingLivePreviewFrame) return;
  m_isRenderingLivePreviewFrame = true;
  m_liveStillLoopAsked = true;
  const std::uint64_t loopID = ++m_liveFrameLoopID;
  later(std::chrono::milliseconds(0), [loopID](EditorPlayback& editor) { editor.runLiveStillLoop(loopID); });
}

// Draws the queued still now instead of in a later turn. Once the loop has begun
// m_liveStillLoopAsked is false and this does nothing.
void EditorPlayback::beginAskedLivePreviewFrame() {
  // The loop asked for later is left to find its turn taken.
  if (m_liveStillLoopAsked) runLiveStillLoop(++m_liveFrameLoopID);
}

// One pass takes the pending timeline, asks the frame service for the still and falls back to the
// player if that fails. Then next() either ends the loop or starts another pass after a pause.
void EditorPlayback::runLiveStillLoop(std::uint64_t loopID) {
  if (loopID != m_liveFrameLoopID || isClosed()) return;
  m_liveStillLoopAsked = false;
  if (!m_pendingLivePreviewTimeline) {
    // This flag keeps requestLivePreviewFrame from starting a second loop, so the loop has to
    // clear it when it ends, or no later still would be drawn.
    m_isRenderingLivePreviewFrame = false;
    return;
  }
  const Timeline timeline = *m_pendingLivePreviewTimeline;
  m_pendingLivePreviewTimeline.reset();
  const double seconds = m_editor.timelineState().playheadTime();
  // Taken before the render starts, so that the pipeline can place this still in relation to the
  // ones it drew in the meantime.
  const std::uint64_t sequence = m_pausedFramePipeline ? m_pausedFramePipeline->drawSequence() : 0;
  QPointer<EditorPlayback> self(this);

  const auto next = [self, loopID] {
    if (!self || loopID != self->m_liveFrameLoopID || self->isClosed()) return;
    if (!self->m_pendingLivePreviewTimeline) {
      self->m_isRenderingLivePreviewFrame = false;
      return;
    }
    // The pause between passes keeps a stream of edits from rendering stills back to back; edits
    // made during it collapse into the newest.
    self->startWait(&EditorPlayback::m_liveStillPause, kLiveStillPause,
                    [loopID](EditorPlayback& editor) { editor.runLiveStillLoop(loopID); });
  };
  const auto fallback = [self, loopID, sequence, timeline, next] {
    if (!self || loopID != self->m_liveFrameLoopID) return;
    ++self->m_livePreviewFrameServerMissCount;
    Q_EMIT self->livePreviewFrameServerMissCountChanged();
    qCDebug(logMedia) << "Live still fell back to the compositor path";
    if (!self->m_env.player) {
      // Without a player there is no second source, so none is offered and the loop goes on to
      // what is pending.
      self->deliverStill(sequence, std::nullopt);
      next();
      return;
    }
    self->m_env.player->renderLiveFrame(timeline, [self, loopID, sequence, next](std::optional<QImage> image) {
      if (!self || loopID != self->m_liveFrameLoopID) return;
      // The miss above is counted for each fallback, this one only if the player delivered an
      // image, so the two counts can differ.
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
                                           // A null image is as useless as none and takes the
                                           // fallback too.
                                           if (!image || image->isNull()) {
                                             fallback();
                                             return;
                                           }
                                           self->deliverStill(sequence, image);
                                           next();
                                         });
}

// Previews a timeline passed in by the caller without reading or changing the stored one. It works
// like the live still loop, with one pending slot and one loop, but renders through the player and
// does not pause between passes.
void EditorPlayback::requestTransientPreview(const Timeline& timeline) {
  assertMainThread();
  // The solo applies here too, or the preview would bring back the clips it hides.
  const Timeline shown = m_programSoloClipID ? timeline.isolatingClip(*m_programSoloClipID) : timeline;
  if (m_env.player) m_env.player->applyLiveTimeline(shown);
  m_pendingTransientPreviewTimeline = shown;
  if (m_isRenderingTransientPreview) return;
  m_isRenderingTransientPreview = true;
  const std::uint64_t loopID = ++m_transientPreviewLoopID;
  later(std::chrono::milliseconds(0), [loopID](EditorPlayback& editor) { editor.runTransientPreviewLoop(loopID); });
}

void EditorPlayback::runTransientPreviewLoop(std::uint64_t loopID) {
  if (loopID != m_transientPreviewLoopID || isClosed()) return;
  // With no player the pending timeline is dropped as well, and the flag is cleared so that a
  // later request can start a new loop.
  if (!m_pendingTransientPreviewTimeline || !m_env.player) {
    m_pendingTransientPreviewTimeline.reset();
    m_isRenderingTransientPreview = false;
    return;
  }
  const Timeline timeline = *m_pendingTransientPreviewTimeline;
  m_pendingTransientPreviewTimeline.reset();
  const std::uint64_t sequence = m_pausedFramePipeline ? m_pausedFramePipeline->drawSequence() : 0;
  QPointer<EditorPlayback> self(this);
  m_env.player->renderLiveFrame(timeline, [self, loopID, sequence](std::optional<QImage> image) {
    if (!self || loopID != self->m_transientPreviewLoopID || self->isClosed()) return;
    // A failed render leaves the picture on screen alone, whereas the fallback of the live still
    // loop offers none.
    if (image && !image->isNull()) self->deliverStill(sequence, image);
    self->runTransientPreviewLoop(loopID);
  });
}

void EditorPlayback::deliverStill(std::uint64_t sequence, const std::optional<QImage>& image) {
  // After close() the pipeline is gone and a late still is dropped.
  if (m_pausedFramePipeline) m_pausedFramePipeline->offer(sequence, image);
}

void EditorPlayback::presentPausedFrame(const QImage& image) {
  // The view showing the still reads livePreviewFrame; it updates its layer without animation.
  setLivePreviewFrame(image);
}

void EditorPlayback::requestPausedFrame(double seconds) {
  noteIdleActivity();
  if (m_editor.timelineState().isPlaying() || !m_pausedFramePipeline) return;
  // Outside a drag there is one request, for the exact frame without a tier reduction. A wait left
  // over from a drag is cancelled so that its reduced still does not follow.
  if (!m_editor.timelineState().isScrubbingPlayhead()) {
    cancelWait(m_scrubRest);
    m_pausedFramePipeline->request(seconds, 0);
    return;
  }
  // Each step of a drag shows a still near it at once, the exact one when the pointer rests; a step the pointer has
  // left before its still began is replaced by the newest.
  m_pausedFramePipeline->request(seconds, 1, true);
  startWait(&EditorPlayback::m_scrubRest, kScrubRestDelay, [](EditorPlayback& editor) {
    // Play may have begun or the drag ended during the wait, so both are tested again, and the
    // playhead is read now instead of using the position that started the wait.
    if (editor.isClosed() || !editor.m_pausedFramePipeline || editor.m_editor.timelineState().isPlaying() ||
        !editor.m_editor.timelineState().isScrubbingPlayhead())
      return;
    editor.m_pausedFramePipeline->request(editor.m_editor.timelineState().playheadTime(), 1);
  });
}

void EditorPlayback::playheadGestureEnded() {
  noteIdleActivity();
  // Cancelled first, so that a reduced still from the drag does not come after the full one
  // requested below.
  cancelWait(m_scrubRest);
  // The scrub's steps are not shown again: what was decoded for them goes, before the still of where it ended is
  // decoded and kept.
  if (m_env.previewFrameService) m_env.previewFrameService->releaseDecodedPictures();
  if (m_editor.timelineState().isPlaying() || !m_pausedFramePipeline) return;
  m_pausedFramePipeline->request(m_editor.timelineState().playheadTime(), 0);
}

// Draws the paused still again at the new tier. During playback nothing is needed, because
// resumePausedPreview asks for a fresh still at the next stop.
void EditorPlayback::previewTierChanged() {
  if (m_editor.timelineState().isPlaying() || !m_pausedFramePipeline) return;
  m_pausedFramePipeline->request(m_editor.timelineState().playheadTime(), 0);
}

void EditorPlayback::playheadMoved(double seconds) {
  // Both states depend on the playhead alone here, so they are refreshed during playback too;
  // requestPausedFrame sorts out whether a still is due.
  setIsPlayheadInVideoGap(computePlayheadInVideoGap());
  updatePlayheadOnMissingMedia();
  requestPausedFrame(seconds);
}

// ---- Play hand-off ------------------------------------------------------------------------------------------

void EditorPlayback::playStateChanged(bool isPlaying) {
  noteIdleActivity();
  if (isPlaying) {
    beginPlayHandoff();
  } else {
    resumePausedPreview();
  }
}

void EditorPlayback::beginPlayHandoff() {
  // No still may arrive over the running player, so the waiting request is dropped and the
  // pipeline suspended until resumePausedPreview.
  if (m_pausedFramePipeline) {
    m_pausedFramePipeline->pending.reset();
    m_pausedFramePipeline->isSuspended = true;
  }
  // Without a ready player no expected time is set, so observePlayHandoff ignores the clock and
  // does not take the still away.
  if (!m_env.player || !m_env.player->isReady()) return;
  m_playHandoffExpectedSeconds = m_editor.timelineState().playheadTime();
  m_playHandoffLastObservedSeconds.reset();
  schedulePlayHandoffTimeout();
}

void EditorPlayback::schedulePlayHandoffTimeout() {
  // Ends the hand-off even if the player's clock never gets to the expected time, so the still
  // cannot cover a running player for good.
  startWait(&EditorPlayback::m_playHandoffTimeout, kPlayHandoffTimeout,
            [](EditorPlayback& editor) { editor.finishPlayHandoff(); });
}

// Decides from the player's clock when the still may give way. With 10 expected, a reading of
// 10.04 ends the hand-off, and 10.3 does so unless a seek is outstanding. Below that, 9.2 after
// 9.5 is a jump back and ends it, while 9.2 after 9.1 is progress and restarts the timeout.
void EditorPlayback::observePlayHandoff(double playerSeconds) {
  if (!m_playHandoffExpectedSeconds) return;
  const double expected = *m_playHandoffExpectedSeconds;
  const std::optional<double> last = m_playHandoffLastObservedSeconds;
  m_playHandoffLastObservedSeconds = playerSeconds;
  constexpr double kTolerance = 0.05;
  if (std::abs(playerSeconds - expected) <= kTolerance) {
    finishPlayHandoff();
    return;
  }
  // While a seek is under way or waiting, a reading past the expected time may still belong to the
  // old position.
  const bool seekOutstanding = m_env.player && (m_env.player->isSeekInFlight() || m_env.player->pendingSeekTime());
  if (playerSeconds > expected && !seekOutstanding) {
    finishPlayHandoff();
    return;
  }
  if (last && playerSeconds < *last - kTolerance) {
    finishPlayHandoff();
    return;
  }
  // A clock that stands still does not renew the timeout, so a stalled player lets it run out.
  if (last && playerSeconds <= *last) return;
  schedulePlayHandoffTimeout();
}

// Clearing the still is what uncovers the player's picture. It comes here from a matching clock
// reading, from the timeout and from a loop at the end.
void EditorPlayback::finishPlayHandoff() {
  m_playHandoffExpectedSeconds.reset();
  m_playHandoffLastObservedSeconds.reset();
  cancelWait(m_playHandoffTimeout);
  if (m_livePreviewFrame) clearLivePreviewFrame();
}

void EditorPlayback::resumePausedPreview() {
  // If playback stops before the hand-off is done, it is called off, so that later clock readings
  // or the timeout do not clear the still about to be drawn.
  m_playHandoffExpectedSeconds.reset();
  cancelWait(m_playHandoffTimeout);
  if (!m_pausedFramePipeline) return;
  // Lifted before the request below, which is meant to be drawn at once.
  m_pausedFramePipeline->isSuspended = false;
  m_pausedFramePipeline->request(m_editor.timelineState().playheadTime(), 0);
}

void EditorPlayback::playerTimeDidUpdate(double seconds) {
  // A clock reading that comes in after the stop must not move the playhead.
  if (!m_editor.timelineState().isPlaying()) return;
  // The hand-off sees each reading, so it comes before the frame test below, which lets most of
  // them go no further.
  observePlayHandoff(seconds);
  // The player reads its clock several times a frame; the playhead, and every view drawn from it (the line, the
  // ruler and lanes under it, the timecode), moves when the frame it stands on changes.
  TimelineState& timeline = m_editor.timelineState();
  const double fps = framesPerSecond(timeline.timeline().settings.frameRate);
  // A frame rate of zero or a time that is not finite cannot be turned into a frame index, so the
  // comparison is skipped and the reading goes straight to setPlayheadTime.
  if (fps > 0 && std::isfinite(seconds) && std::isfinite(timeline.playheadTime()) &&
      frameIndexAt(seconds, fps) == frameIndexAt(timeline.playheadTime(), fps))
    return;
  timeline.setPlayheadTime(seconds);
}

void EditorPlayback::playerDidReachEnd() {
  if (m_editor.timelineState().isLooping()) {
    // The clock is about to jump back to 0, so a hand-off still waiting for its old expected time
    // is ended first.
    finishPlayHandoff();
    if (m_env.player) {
      m_env.player->seek(0, PreviewSeekPrecision::exact);
      // Playback goes on at the rate it had, which keeps a loop during shuttling at the same
      // speed.
      m_env.player->play(m_env.player->playbackRate());
    }
    m_editor.timelineState().setPlayheadTime(0);
    return;
  }
  m_editor.timelineState().setShuttleSpeed(0);
  // setPlaying ends the scrub memory and reports the stopped play state itself when it was playing.
  m_editor.timelineState().setPlaying(false);
  // Set after stopping, since requestPausedFrame asks for no still during playback. It also puts
  // the playhead exactly on the end, which the last clock reading may have missed.
  m_editor.timelineState().setPlayheadTime(m_editor.timelineState().timeline().duration());
}

// ---- Transport --------------------------------------------------------------------------------------------

bool EditorPlayback::handleRequestPlay() { return m_env.player && m_env.player->play(m_env.player->playbackRate()); }

void EditorPlayback::handleRequestPause() {
  if (!m_env.player) return;
  m_env.player->pause();
  const double time = m_env.player->currentTime();
  // The playhead takes the position the player really stopped at. A time that is negative or not
  // finite becomes 0.
  m_editor.timelineState().setPlayheadTime(std::isfinite(time) && time >= 0 ? time : 0);
}

void EditorPlayback::handleRequestSeek(double seconds, PreviewSeekPrecision precision) {
  if (m_env.player) m_env.player->seek(seconds, precision);
}

bool EditorPlayback::handleRequestShuttle(double rate) {
  // As with play, the answer is false without a player, so the timeline state learns that nothing
  // started.
  return m_env.player && m_env.player->play(static_cast<float>(rate));
}

bool EditorPlayback::soloesCardPlayback() const {
  // Soloed media alone is not enough: until its playback has been registered with a session, the
  // transport keeps acting on the timeline.
  return m_programSoloMedia && m_programCardPlayback && m_programCardPlayback->session;
}

void EditorPlayback::setProgramCardPlayback(std::optional<ProgramCardPlayback> playback) {
  assertMainThread();
  // The state is compared before and after, so exchanging one card playback for another in the
  // same state is silent.
  const bool before = isTransportPlaying();
  m_programCardPlayback = std::move(playback);
  if (isTransportPlaying() != before) Q_EMIT transportPlayingChanged();
}

void EditorPlayback::noteProgramCardPlaybackChanged() {
  assertMainThread();
  // Emitted without a comparison, since the card's state lives outside this object and its earlier
  // value is not stored here.
  Q_EMIT transportPlayingChanged();
}

bool EditorPlayback::isTransportPlaying() const {
  // Without an isPlaying callback the card cannot be asked, and the timeline's state is given
  // instead.
  if (soloesCardPlayback() && m_programCardPlayback->isPlaying) return m_programCardPlayback->isPlaying();
  return m_editor.timelineState().isPlaying();
}

void EditorPlayback::toggleTransportPlayback() {
  assertMainThread();
  if (soloesCardPlayback()) {
    // The card plays alone: the timeline must not keep running under it.
    if (m_editor.timelineState().isPlaying()) m_editor.timelineState().pause();
    // A card without a toggle callback leaves this press with no effect beyond pausing the
    // timeline.
    if (m_programCardPlayback->toggle) m_programCardPlayback->toggle();
    return;
  }
  if (m_editor.timelineState().isPlaying())
    m_editor.timelineState().pause();
  else
    m_editor.timelineState().play();
}

}  // namespace vorn
