/*
 * Ties one open project to its canvas, timeline, playback, generation, cloud link, history and
 * autosaver. The constructor creates these parts around placeholders that stand until a load
 * replaces them. Signals from the live canvas and timeline states feed two one-shot loops: one
 * commits the states to the full project and schedules a save, the other rebuilds playback.
 * Observed fields change through setters that signal when the value differs. Delayed work runs on
 * one scheduler, and the destructor cancels waits and cuts hooks before the parts go.
 */
#include "editor/EditorState.h"

#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/CardPlaybackActivityRegistry.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationHost.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorObservabilityEvents.h"
#include "editor/EditorPlayback.h"
#include "editor/TimelineVoiceOverSession.h"
#include "generation/service/GenerationService.h"
#include "generation/textstudio/TextStudioState.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "media/recording/MicrophoneAudioSource.h"
#include "modifiers/ModifierRegistry.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRectF>

#include <algorithm>
#include <chrono>

namespace vorn {

namespace {

// Serves both as the starting depth and as the depth source handed to the history store, so the
// two follow one rule for the same hardware.
int machineHistoryDepth(const HardwareProfile& hardware) {
  return hardware.scaledCount(HistoryStore::kBaseDepth, HistoryStore::kMinimumDepth);
}

// Seconds since the epoch, with a fraction. It follows the system clock, so it can step backwards
// when that clock is set.
double systemWallClock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// No path means a project without a bundle: the constructor then expects no load and looks up no
// remembered workspace. A URL that is not a local file gives its path part, and an empty path
// counts as none.
std::optional<QString> bundlePathOf(const ProjectStub& stub) {
  if (!stub.url) return std::nullopt;
  const QString path = stub.url->isLocalFile() ? stub.url->toLocalFile() : stub.url->path();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// Stands until loading replaces it: named after the stub, an empty 1920 x 1080 timeline and canvas.
Project placeholderProject(const ProjectStub& stub) {
  Project project;
  // The placeholder gets an id of its own. Workspace memory goes by the stub's id, so it does not
  // depend on this one.
  project.id = QUuid::createUuid();
  project.schemaVersion = Project::currentSchemaVersion;
  project.revisionID = QUuid::createUuid();
  project.name = stub.name;
  project.shortID = stub.shortID;
  project.createdAt = QDateTime::currentDateTimeUtc();
  project.modifiedAt = project.createdAt;
  project.timeline.settings.resolution = {1920, 1080};
  project.resolution = ProjectResolution{};
  return project;
}

// What the live timeline state holds from construction. It is separate from the timeline inside
// the placeholder project, whose size is 1920 x 1080.
Timeline placeholderTimeline() {
  Timeline timeline;
  timeline.settings.resolution = {3840, 2160};
  return timeline;
}

}  // namespace

// Null arguments fall back to the shared profile and coordinator. The profile has to be resolved
// before the history depth, which is read through it. Fields not set here, such as the player and
// the preview frame service, keep their defaults for the caller to fill.
EditorState::Environment EditorState::Environment::standard(HardwareProfile* hardware,
                                                            CacheBudgetCoordinator* cacheBudget) {
  Environment environment;
  environment.scheduler = std::make_shared<QtSaveScheduler>();
  environment.wallClock = systemWallClock;
  environment.hardwareProfile = &HardwareProfile::orShared(hardware);
  environment.historyDepth = machineHistoryDepth(*environment.hardwareProfile);
  environment.historyJoinsCacheBudget = true;
  environment.mediaCachesJoinCacheBudget = true;
  environment.cacheBudget = cacheBudget ? cacheBudget : &CacheBudgetCoordinator::shared();
  environment.eventSink = captureEditorEvent;
  return environment;
}

// The path is worked out from m_project, not from the parameter, which has been moved from by
// then. This relies on m_project being declared before m_projectPath, since members are
// initialised in the order of their declaration.
EditorState::EditorState(ProjectStub project, EditorWorkspaceSectionStore workspaceSectionStore,
                         Environment environment, QObject* parent)
    : QObject(parent),
      m_project(std::move(project)),
      m_projectPath(bundlePathOf(m_project)),
      m_env(std::move(environment)),
      m_workspaceSectionStore(std::move(workspaceSectionStore)) {
  assertMainThread();
  // A caller may leave the scheduler and the clock empty. Both are filled in before the parts
  // below receive their copies, so those find them set.
  if (!m_env.scheduler) m_env.scheduler = std::make_shared<QtSaveScheduler>();
  if (!m_env.wallClock) m_env.wallClock = systemWallClock;

  m_interfaceFlags = std::make_unique<EditorInterfaceFlags>();
  // Receives the editor while the canvas, the timeline and the playback do not exist yet, so its
  // constructor can use none of them.
  m_export = std::make_unique<EditorExport>(
      *this, EditorExport::Environment{m_env.exporter, m_env.exportChannelCounter, m_env.exportMediaChecker,
                                       m_env.wallClock, m_env.player, m_env.eventSink, m_env.moreApplicationFiles,
                                       m_env.receiveOutlivingExport});
  m_canvasState = std::make_unique<CanvasState>();
  m_canvasSearch = std::make_unique<CanvasSearchState>();
  m_historyStore = std::make_shared<HistoryStore>(m_env.historyDepth, m_env.scheduler);
  HardwareProfile* hardware = m_env.hardwareProfile;
  // Without a hardware profile there is no budget either, and then the two switches for joining it
  // have no effect.
  CacheBudgetCoordinator* budget = hardware ? m_env.cacheBudget : nullptr;
  if (m_env.historyJoinsCacheBudget && budget) {
    // The depth is worked out anew each time the source is called, so it follows the hardware's
    // present budget. The profile is captured as a plain pointer and must outlive the history
    // store.
    m_historyStore->setMaximumDepthSource([hardware] { return machineHistoryDepth(*hardware); });
    budget->registerCache(m_historyStore);
  }
  // The waveform cache first, then the video frame cache; both share the machine's budget when joining it.
  CacheBudgetCoordinator* coordinator = m_env.mediaCachesJoinCacheBudget ? budget : nullptr;
  m_waveformCache = WaveformCache::create({hardware, nullptr, {}, coordinator});
  m_videoFrameCache = VideoFrameCache::create({hardware, nullptr, {}, coordinator});
  if (coordinator) {
    // Queued, so the trimming runs from the event loop and not inside the emission of
    // budgetChanged. The connection is kept so that the destructor can cut it before it tears the
    // caches down.
    m_budgetObserver = connect(
        hardware, &HardwareProfile::budgetChanged, this,
        [this] {
          m_videoFrameCache->trimToBudget();
          m_waveformCache->trimToBudget();
        },
        Qt::QueuedConnection);
  }
  // A file of the project changed on disk: the views read it again, and what they freed of the earlier picture goes
  // back to the system once the editor has rested, as after an edit.
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, [this](const QString& path) {
    if (m_isClosed) return;
    // Both sides are compared in the watch's own path form. Assets without a URL are passed over,
    // and a change to a file no asset names frees nothing.
    const bool ofProject = std::any_of(m_fullProject.assets.cbegin(), m_fullProject.assets.cend(), [&](const Asset& asset) {
      return asset.url && MediaFileWatch::pathOf(*asset.url) == path;
    });
    if (ofProject) releaseFreedMemoryAtRest();
  });
  // The placeholder project is assigned to the field directly further down, without this signal;
  // following begins with a change that goes through setFullProject.
  connect(this, &EditorState::fullProjectChanged, this, &EditorState::followAssetFiles);
  m_assetFileHearing = MediaFileWatch::shared().whenChanged(
      [self = QPointer<EditorState>(this)](const QString& path, const std::optional<MediaFileWatch::FileState>& now) {
        if (self) self->assetFileChanged(path, now.has_value());
      });
  m_autosaver = std::make_unique<Autosaver>(m_env.scheduler);
  if (m_env.eventSink) m_autosaver->setEventSink(m_env.eventSink);
  m_generation = std::make_unique<EditorGeneration>(
      *this, EditorGeneration::Environment{m_env.scheduler, m_env.makeGenerationService, m_env.eventSink});
  // The cloud link reaches the editor's own state only through these operations.
  EditorCloudLink::Environment cloudLink;
  cloudLink.scheduler = m_env.scheduler;
  if (m_env.cloud) cloudLink.cloud = *m_env.cloud;
  // Handed over as functions, so the link reads the counters as they stand when it asks and not as
  // they were at construction.
  cloudLink.editGeneration = [this] { return m_editGeneration; };
  cloudLink.editGenerationAtTakeBack = [this] { return m_editGenerationAtTakeBack; };
  cloudLink.setBaseRevision = [this](std::optional<QUuid> revisionID) { setBaseRevisionWithoutHistory(revisionID); };
  cloudLink.adoptProject = [this](const Project& project) {
    applyRestoredProject(project);
    // The restored project is put in place first, so that playback is rebuilt from it. The
    // playback part is created further down in this constructor, so this operation can run only
    // after that.
    m_playback->rebuildPlayback();
  };
  m_cloudLink = std::make_unique<EditorCloudLink>(*this, std::move(cloudLink));

  // The remembered workspace decides the first section; without one, loading chooses it.
  std::optional<EditorSection> remembered;
  if (m_projectPath) remembered = m_workspaceSectionStore.remembered(m_project.id);
  m_activeSection = remembered.value_or(EditorSection::canvas);
  // Only a project with a path and no remembered section leaves the choice to its load. One
  // without a path simply stays on the canvas.
  m_shouldResolveWorkspaceSectionAfterLoad = m_projectPath.has_value() && !remembered.has_value();

  m_fullProject = placeholderProject(m_project);
  m_timelineState = std::make_unique<TimelineState>(placeholderTimeline());
  m_playback = std::make_unique<EditorPlayback>(
      *this, EditorPlayback::Environment{m_env.scheduler, m_env.player, m_env.previewFrameService,
                                         [this] { noteIdleActivity(); }, [this] { notePlanMayHaveChanged(); }});
  connect(m_timelineState.get(), &TimelineState::isPlayingChanged, m_playback.get(),
          &EditorPlayback::transportPlayingChanged);
  connect(m_playback.get(), &EditorPlayback::programSoloMediaChanged, m_playback.get(),
          &EditorPlayback::transportPlayingChanged);

  // Both recorders read the settings' input device at every take, and share the editor's scheduler and clock.
  if (!m_env.microphoneSource) m_env.microphoneSource = [] { return makeDefaultMicrophoneSource(); };
  if (!m_env.microphoneAuthorization) m_env.microphoneAuthorization = MicrophoneAuthorization::live();
  m_canvasRecordingSession = std::make_unique<CanvasVoiceRecordingSession>(makeVoiceRecorder());
  m_canvasRecordingSession->setEditorState(this);
  m_voiceOverSession = std::make_unique<TimelineVoiceOverSession>(makeVoiceRecorder());
  m_voiceOverSession->setEditorState(this);

  // Both flags start out true for a project with a path, so whoever reads them before the load
  // begins already sees a loading editor. No signal goes out for these first values.
  m_isLoadingProject = m_projectPath.has_value();
  m_isCanvasHydrating = m_projectPath.has_value();

  ModifierRegistry::registerBuiltIns();

  if (m_projectPath) {
    // The load reads the document: the journal is checked against the id it finds there.
    m_historyStore->attachOpening(*m_projectPath);
    const QString thumbnail = QDir(*m_projectPath).filePath(QStringLiteral("thumbnail.jpg"));
    if (QFileInfo::exists(thumbnail)) m_projectThumbnailURL = QUrl::fromLocalFile(thumbnail);
  }

  QPointer<EditorState> self(this);
  CardPlaybackActivityRegistry::shared().addEdgeObserver(this, [self] {
    if (self) self->noteCardPlaybackActivity();
  });
  installPlaybackHooks();
  installWillMutateHooks();
  installSelectionHooks();
  m_canvasState->isTimelineAssetAvailable = [self](const QUuid& assetID) {
    if (!self) return false;
    return self->isAssetAvailable(self->m_fullProject.asset(assetID));
  };

  // The save loop follows the persisted parts of the canvas and the timeline.
  const auto saveLoopChange = [this] {
    // The first change disarms the loop and queues one pass; further changes in the same turn stop
    // here. Fifty card changes in a row therefore lead to one commit, made from the states as they
    // are when the pass runs.
    if (!m_saveLoopArmed || m_saveLoopPending) return;
    m_saveLoopArmed = false;
    m_saveLoopPending = true;
    later(std::chrono::milliseconds(0), [](EditorState& editor) { editor.runSaveLoopPass(); });
  };
  connect(m_canvasState.get(), &CanvasState::canvasScreenSizeChanged, this, [this] {
    // A fit that is still owed holds the offset and zoom the view had when it was put off. The
    // first size change takes it, whatever comes of it, and fits only if the view has not moved
    // since: with a zoom of 1 noted and 1.5 now, the view is left where it is.
    if (!m_viewportFitPendingFrom) return;
    const std::pair<QPointF, double> from = *std::exchange(m_viewportFitPendingFrom, std::nullopt);
    if (from == std::pair(m_canvasState->viewportOffset(), m_canvasState->viewportZoom())) fitViewportToContent();
  });
  connect(m_canvasState.get(), &CanvasState::cardsChanged, this, saveLoopChange);
  connect(m_canvasState.get(), &CanvasState::strokesChanged, this, saveLoopChange);
  connect(m_canvasState.get(), &CanvasState::regionBoardsChanged, this, saveLoopChange);
  connect(m_canvasState.get(), &CanvasState::planningArrowsChanged, this, saveLoopChange);
  connect(m_timelineState.get(), &TimelineState::timelineChanged, this, saveLoopChange);
  connect(m_timelineState.get(), &TimelineState::timelineChanged, this, [this] {
    // Works like the save loop, with flags of its own, so that a playback pass can be pending
    // while no save pass is, and the other way round.
    if (!m_playbackLoopArmed || m_playbackLoopPending) return;
    m_playbackLoopArmed = false;
    m_playbackLoopPending = true;
    later(std::chrono::milliseconds(0), [](EditorState& editor) {
      // A pass run sooner (after a load) leaves nothing to do.
      if (editor.m_playbackLoopPending) editor.runPlaybackLoopPass();
    });
  });

  // With nothing to load, playback, the save loop and the follow-up tasks start at once, and those
  // tasks do not wait for the canvas to settle.
  if (!m_projectPath) {
    m_playback->rebuildPlayback();
    armSaveLoop();
    startFollowUpTasks(false);
  }

  m_autosaver->setOnFailure([self](const Autosaver::SaveFailure& failure) {
    if (self) self->reportSaveFailure(failure);
  });
  m_autosaver->setOnWritingChanged([self](bool writing) {
    if (self) self->holdBackgroundWorkWhileSaving(writing);
  });
}

// The QPointer guards inside the hooks are of no help here: they turn null only in ~QObject, which
// runs after this body and after the members are destroyed. Until then they still point at the
// editor, which is why the hooks are cleared by hand.
EditorState::~EditorState() {
  assertMainThread();
  // Its running jobs stop with it; nothing of theirs may reach a half torn-down editor.
  m_generation->releaseService();
  CardPlaybackActivityRegistry::shared().removeEdgeObserver(this);
  // Closing has already taken the history out of the registry; an editor dropped unclosed must not
  // leave its history behind in it.
  if (m_env.historyJoinsCacheBudget && m_env.cacheBudget) m_env.cacheBudget->unregisterCache(m_historyStore.get());
  // Likewise the media caches: an editor dropped unclosed stops their loads and leaves the registry.
  disconnect(m_budgetObserver);
  m_videoFrameCache->tearDown();
  m_waveformCache->tearDown();
  // The states outlive nothing of ours, but their hooks must not call back while they are torn down.
  m_canvasState->setOnWillMutate(nullptr);
  m_canvasState->setOnSelectionChanged(nullptr);
  m_canvasState->isTimelineAssetAvailable = nullptr;
  m_timelineState->onWillMutate = nullptr;
  m_timelineState->onSelectionChanged = nullptr;
  m_timelineState->onPlayheadMoved = nullptr;
  m_timelineState->onPlayheadGestureEnded = nullptr;
  m_timelineState->onPlayStateChanged = nullptr;
  m_timelineState->onRequestPlay = nullptr;
  m_timelineState->onRequestPause = nullptr;
  m_timelineState->onRequestSeek = nullptr;
  m_timelineState->onRequestShuttlePlayback = nullptr;
  // The player and the frame service came in through the environment and can outlive the editor,
  // so the callbacks installed in them have to go as well.
  if (m_env.player) {
    m_env.player->onTimeUpdate = nullptr;
    m_env.player->onPlaybackEnd = nullptr;
  }
  if (m_env.previewFrameService) m_env.previewFrameService->onResolvedTierChanged = nullptr;
  for (Wait* wait : {&m_canvasHydrationCooldown, &m_initialLoadDelay, &m_transientMessageDismissal, &m_freedMemoryRest,
                     &m_freedMemoryDeadline, &m_historyPreparation}) {
    cancelWait(*wait);
  }
  // Timers do not take their ids out of this list when they fire, so it may name some that have
  // already run.
  for (const std::uint64_t id : m_followUpTimers) m_env.scheduler->cancelTimer(id);
}

// ---- Scheduling -------------------------------------------------------------------------------------

std::uint64_t EditorState::later(std::chrono::milliseconds delay, std::function<void(EditorState&)> work) {
  // Hands the editor to the work as an argument, so callers need not capture it. The returned id
  // is the only means of cancelling, and keeping it is up to the caller.
  return runLaterOn(*m_env.scheduler, this, delay, std::move(work));
}

// For delays that get cancelled or restarted: each purpose has a field of its own that keeps track
// of its timer, where later() leaves the id to the caller.
void EditorState::startWait(Wait EditorState::*wait, std::chrono::milliseconds delay,
                            std::function<void(EditorState&)> work) {
  startScheduledWait(*m_env.scheduler, this, wait, delay, std::move(work));
}

void EditorState::cancelWait(Wait& wait) { cancelScheduledWait(*m_env.scheduler, wait); }

void EditorState::reportEvent(const QString& name, const QVariantMap& attributes) const {
  if (m_env.eventSink) m_env.eventSink(name, attributes);
}

// ---- Hooks and loops --------------------------------------------------------------------------------

void EditorState::installWillMutateHooks() {
  QPointer<EditorState> self(this);
  // A released editor lets the change through unrecorded.
  m_canvasState->setOnWillMutate([self] { return self ? self->recordHistory(EditorSection::canvas) : true; });
  // The canvas records under the canvas section and the timeline under the editor section, so a
  // step carries the workspace it was made in.
  m_timelineState->onWillMutate = [self] { return self ? self->recordHistory(EditorSection::editor) : true; };
}

void EditorState::installSelectionHooks() {
  QPointer<EditorState> self(this);
  m_canvasState->setOnSelectionChanged([self](const QSet<QUuid>& cards) {
    if (self) self->canvasSelectionDidChange(cards);
  });
  m_timelineState->onSelectionChanged = [self](const QSet<QUuid>& clips, std::optional<QUuid> track) {
    if (self) self->timelineSelectionDidChange(clips, track);
  };
}

// Until the first call, changes to the cards or the timeline queue no save pass.
void EditorState::armSaveLoop() { m_saveLoopArmed = true; }

void EditorState::armPlaybackLoop() { m_playbackLoopArmed = true; }

// Unlike the save loop, the playback loop is armed as soon as the hooks are in, so timeline
// changes lead to a rebuild even while saving is not armed yet.
void EditorState::installPlaybackHooks() {
  m_playback->installHooks();
  installIdleSweep();
  armPlaybackLoop();
}

// The loop stays disarmed until the last line, so changes that the commit itself makes to the live
// states queue no further pass.
void EditorState::runSaveLoopPass() {
  m_saveLoopPending = false;
  // A suppressed or closed pass commits nothing but still arms the loop again; otherwise no later
  // change would ever be saved.
  if (!m_suppressHistoryRecord && !m_isClosed) {
    commitLiveStatesToProject();
    scheduleSave();
  }
  armSaveLoop();
}

// Clearing the flag first makes a pass that is still queued do nothing when its turn comes, so
// this can be called directly. The gap and the missing media are worked out before the rebuild,
// and arming comes last so that changes made by these steps queue no pass.
void EditorState::runPlaybackLoopPass() {
  m_playbackLoopPending = false;
  m_playback->setIsPlayheadInVideoGap(m_playback->computePlayheadInVideoGap());
  m_playback->updatePlayheadOnMissingMedia();
  m_playback->rebuildPlayback();
  armPlaybackLoop();
}

void EditorState::startFollowUpTasks(bool waitForCanvas) {
  const std::function<void(EditorState&)> followUps[] = {
      [](EditorState& editor) { editor.backfillAssetDurations(); },
      [](EditorState& editor) { editor.checkAssetIntegrity(); },
      [](EditorState& editor) { editor.m_generation->resumePendingGenerations(); },
  };
  // Each task gets its own timer, which gives the event loop a turn between them. The lambdas copy
  // the task, because the array is gone by the time they run.
  for (const auto& work : followUps) {
    if (!waitForCanvas) {
      m_followUpTimers.push_back(later(std::chrono::milliseconds(0), [work](EditorState& editor) {
        if (!editor.m_isClosed) work(editor);
      }));
      continue;
    }
    m_followUpTimers.push_back(
        later(kFollowUpSettle, [work](EditorState& editor) { editor.runFollowUpWhenCanvasSettles(work); }));
  }
}

// While the canvas is being panned or zoomed, the task is put off by one poll interval at a time,
// for as long as the gesture lasts. Each new timer joins the list the destructor cancels, and
// closing the editor ends the polling.
void EditorState::runFollowUpWhenCanvasSettles(std::function<void(EditorState&)> work) {
  if (m_isClosed) return;
  if (m_canvasState->isPanning() || m_canvasState->isZooming()) {
    m_followUpTimers.push_back(later(kCanvasGesturePoll, [work = std::move(work)](EditorState& editor) {
      editor.runFollowUpWhenCanvasSettles(work);
    }));
    return;
  }
  work(*this);
}

// ---- Canvas search and card playback -----------------------------------------------------------------

void EditorState::openCanvasSearch() {
  // The cards may have changed while the search was closed, so the kept query is run again before
  // the results are presented.
  assertMainThread();
  m_canvasSearch->setResults(
      CanvasSearchMatcher::search(m_canvasSearch->query(), m_canvasState->cards(), tagNamesByID()));
  // The new results may be fewer than before; the selection is brought into their range before it
  // is shown.
  m_canvasSearch->clampSelection();
  m_canvasSearch->setPresented(true);
}

void EditorState::closeCanvasSearch() {
  assertMainThread();
  m_canvasSearch->setPresented(false);
}

void EditorState::revealCanvasSearchResult(const QUuid& cardID) {
  assertMainThread();
  if (const CanvasCard* card = m_canvasState->findCard(cardID)) {
    // Read before the calls below, since the card pointer leads into the canvas state that they
    // change.
    const QPointF centre(card->worldPosition.x, card->worldPosition.y);
    m_canvasState->selectCard(cardID, false);
    const QSizeF screen = m_canvasState->canvasScreenSize();
    // Before the canvas has a size there is nothing to centre in; the card is still selected. For
    // a card that no longer exists, the search merely closes.
    if (screen.width() > 0 && screen.height() > 0) m_canvasState->centerViewport(centre, screen);
  }
  closeCanvasSearch();
}

QHash<QUuid, QString> EditorState::tagNamesByID() const {
  QHash<QUuid, QString> names;
  for (const Tag& tag : m_fullProject.tagRegistry.tags) names.insert(tag.id, tag.name);
  return names;
}

void EditorState::noteCardPlaybackActivity() { noteIdleActivity(); }

bool EditorState::isAnyCardPlaying() const { return CardPlaybackActivityRegistry::shared().hasActivePlayback(); }

// ---- Sections -----------------------------------------------------------------------------------------

void EditorState::setActiveSection(EditorSection section) {
  assertMainThread();
  if (m_activeSection == section) return;
  const EditorSection old = m_activeSection;
  m_activeSection = section;
  // Listeners hear of the new section while the eyedropper, the solo and the fullscreen preview of
  // the old one are still in place; those end in the call that follows.
  Q_EMIT activeSectionChanged();
  activeSectionDidChange(old);
}

void EditorState::activeSectionDidChange(EditorSection oldValue) {
  // Catches a listener that switched back during the signal. Going from canvas to editor, with a
  // listener returning to canvas, the inner call cleans up and remembers canvas; the outer one
  // then finds canvas equal to its old value and stops.
  if (m_activeSection == oldValue) return;
  cancelChromaKeyEyedropper();
  m_playback->soloProgramClip(std::nullopt);
  m_playback->soloProgramMedia(std::nullopt);
  setFullscreenPreviewCardID(std::nullopt);
  if (!m_projectPath) return;
  // A switch made before the load has finished settles the matter, and the load no longer picks a
  // section.
  m_shouldResolveWorkspaceSectionAfterLoad = false;
  m_workspaceSectionStore.remember(m_project.id, m_activeSection);
}

void EditorState::resolveWorkspaceSectionAfterLoad(const Project& project) {
  if (!m_shouldResolveWorkspaceSectionAfterLoad) return;
  m_shouldResolveWorkspaceSectionAfterLoad = false;
  // One clip on any track opens the editor section; a timeline of empty tracks, or of none, opens
  // the canvas.
  bool hasClip = false;
  for (const Track& track : project.timeline.tracks) hasClip = hasClip || !track.clips.isEmpty();
  const EditorSection desired = hasClip ? EditorSection::editor : EditorSection::canvas;
  if (m_activeSection == desired) {
    // setActiveSection would return early for the same section and store nothing, so the choice is
    // stored here.
    m_workspaceSectionStore.remember(m_project.id, desired);
  } else {
    // Raised only around the switch, so code that runs because of it can tell the load's choice
    // from one made by the user.
    m_sectionChosenByLoad = true;
    setActiveSection(desired);
    m_sectionChosenByLoad = false;
  }
}

void EditorState::setFullscreenPreviewCardID(const std::optional<QUuid>& id) {
  if (m_fullscreenPreviewCardID == id) return;
  m_fullscreenPreviewCardID = id;
  Q_EMIT fullscreenPreviewCardIDChanged();
}

// ---- Observed setters -------------------------------------------------------------------------------------

void EditorState::setFullProject(Project project) {
  // An equal project is dropped without a signal, so a listener that sets the same project again
  // starts no loop. For a different one the signal follows the assignment, and listeners read the
  // new project.
  if (m_fullProject == project) return;
  m_fullProject = std::move(project);
  Q_EMIT fullProjectChanged();
}

void EditorState::setIsLoadingProject(bool value) {
  if (m_isLoadingProject == value) return;
  m_isLoadingProject = value;
  Q_EMIT isLoadingProjectChanged();
}

void EditorState::setIsCanvasHydrating(bool value) {
  if (m_isCanvasHydrating == value) return;
  m_isCanvasHydrating = value;
  Q_EMIT isCanvasHydratingChanged();
}

void EditorState::setProjectLoadPhase(ProjectLoadPhase phase) {
  if (m_projectLoadPhase == phase) return;
  m_projectLoadPhase = phase;
  Q_EMIT projectLoadPhaseChanged();
}

void EditorState::setProjectLoadErrorMessage(const std::optional<QString>& message) {
  if (m_projectLoadErrorMessage == message) return;
  m_projectLoadErrorMessage = message;
  Q_EMIT projectLoadErrorMessageChanged();
}

void EditorState::setSuppressHistoryRecord(bool value) {
  if (m_suppressHistoryRecord == value) return;
  m_suppressHistoryRecord = value;
  Q_EMIT suppressHistoryRecordChanged();
}

void EditorState::setAgentUndoLabel(const std::optional<QString>& label) {
  assertMainThread();
  if (m_agentUndoLabel == label) return;
  m_agentUndoLabel = label;
  Q_EMIT agentUndoLabelChanged();
}

void EditorState::setEditingMode(const EditingMode& mode) {
  assertMainThread();
  if (m_editingMode == mode) return;
  // Edits from here on are this computer's again; a read-only pull landing later must not replace them.
  if (m_editingMode.readOnly && !mode.readOnly) m_editGenerationAtTakeBack = m_editGeneration;
  // Assigned after the check above, which needs the old mode. Leaving read-only at edit generation
  // 12 notes 12 as the take-back mark; entering read-only leaves the mark as it was.
  m_editingMode = mode;
  Q_EMIT editingModeChanged();
}

void EditorState::setBaseRevisionWithoutHistory(std::optional<QUuid> revisionID) {
  const bool previous = m_suppressHistoryRecord;
  setSuppressHistoryRecord(true);
  // Works on a copy passed to setFullProject, so the comparison and the signal there apply;
  // setting the revision it already has signals no project change.
  Project project = m_fullProject;
  project.baseRevisionID = revisionID;
  setFullProject(std::move(project));
  later(std::chrono::milliseconds(0), [previous](EditorState& editor) { editor.setSuppressHistoryRecord(previous); });
}

// ---- Transient messages ---------------------------------------------------------------------------------

void EditorState::showTransientMessage(const QString& text, TransientMessage::Kind kind,
                                       std::chrono::milliseconds displayTime,
                                       std::optional<TransientMessage::Action> action) {
  assertMainThread();
  cancelWait(m_transientMessageDismissal);
  // A new id even for a repeated text, since the text alone could not tell two messages apart.
  const QUuid id = QUuid::createUuid();
  m_transientMessage = TransientMessage{id, text, kind, std::move(action)};
  Q_EMIT transientMessageChanged();
  // Starts no wait. The earlier message's wait was cancelled above, so this one stays until it is
  // dismissed or replaced.
  if (displayTime == kUntilDismissed) return;
  // Only the message this wait was started for is dismissed; a newer one keeps its full time.
  startWait(&EditorState::m_transientMessageDismissal, displayTime, [id](EditorState& editor) {
    if (!editor.m_transientMessage || editor.m_transientMessage->id != id) return;
    editor.m_transientMessage.reset();
    Q_EMIT editor.transientMessageChanged();
  });
}

void EditorState::dismissTransientMessage() {
  assertMainThread();
  cancelWait(m_transientMessageDismissal);
  if (!m_transientMessage) return;
  m_transientMessage.reset();
  Q_EMIT transientMessageChanged();
}

// ---- Asset lookup and placement ---------------------------------------------------------------------------

std::optional<QUrl> EditorState::assetURL(const QUuid& assetID) {
  const QList<Asset>& assets = m_fullProject.assets;
  // Keyed on the asset list itself: an edit that replaces a URL in place must be seen at once. Comparing
  // an unchanged (shared) list is a pointer check. An equal list that is not shared (an undo or a reload hands
  // back a list of its own) is kept in the old one's place, so that the lookups after it compare pointers again
  // rather than every asset.
  if (!m_assetURLCacheSource || *m_assetURLCacheSource != assets) {
    QHash<QUuid, std::optional<QUrl>> cache;
    cache.reserve(assets.size());
    for (const Asset& asset : assets) cache.insert(asset.id, asset.url);
    m_assetURLCache = std::move(cache);
  }
  // Keeping the list shares its data with the project. A later edit in place makes the project's
  // list detach, and the next comparison sees the difference.
  m_assetURLCacheSource = assets;
  const auto it = m_assetURLCache.constFind(assetID);
  // An unknown asset and a known one without a file both come out as no URL.
  return it == m_assetURLCache.constEnd() ? std::nullopt : *it;
}

// Looks the asset up at the time of the call, so a resolver handed out earlier follows later
// changes to the project, and gives no URL once the editor is gone. The lookup may rewrite the
// cache without a lock, so calls belong on the main thread.
AssetURLResolver EditorState::assetURLResolver() {
  QPointer<EditorState> self(this);
  return [self](const QUuid& assetID) -> std::optional<QUrl> {
    if (!self) return std::nullopt;
    return self->assetURL(assetID);
  };
}

// Does not look at the disk: a file counts as present until its asset is in the set of missing
// ones. A null asset is unavailable, so a failed lookup can be passed straight in.
bool EditorState::isAssetAvailable(const Asset* asset) const {
  return asset && asset->url && !m_missingAssetIDs.contains(asset->id);
}

// The timeline passed in is never changed. An unknown clip or an unchanged name gives it back as
// it is, so a caller that compares the two sees no edit.
Timeline EditorState::timelineRenamingClip(const QUuid& clipID, const Timeline& timeline, const QString& name) {
  for (qsizetype t = 0; t < timeline.tracks.size(); ++t) {
    const QList<Clip>& clips = timeline.tracks[t].clips;
    for (qsizetype c = 0; c < clips.size(); ++c) {
      if (clips[c].id != clipID) continue;
      if (clips[c].name == name) return timeline;
      Timeline renamed = timeline;
      renamed.tracks[t].clips[c].name = name;
      return renamed;
    }
  }
  return timeline;
}

// Positions are centres. Beside a card 400 wide at x 0, a new one 400 wide is first tried at 0 +
// 200 + 48 + 200 = 448. The margin of 24 around obstacles is smaller than the gap of 48, so the
// neighbouring card itself does not block that place.
WorldPoint EditorState::nextFreePosition(const CanvasCard& rightOf, const WorldSize& size) const {
  constexpr double kGap = 48;
  constexpr double kObstacleMargin = 24;
  const QList<CanvasCard>& cards = m_canvasState->cards();
  double x = rightOf.worldPosition.x + rightOf.worldSize.width / 2 + kGap + size.width / 2;
  const double y = rightOf.worldPosition.y;
  if (cards.isEmpty()) return WorldPoint{x, y};
  // One try more than there are cards, which bounds the search. If every try is blocked, as a very
  // wide card can do, the position after the last one is returned untested.
  for (qsizetype attempt = 0; attempt <= cards.size(); ++attempt) {
    const QRectF candidate(x - size.width / 2, y - size.height / 2, size.width, size.height);
    bool blocked = false;
    for (const CanvasCard& card : cards) {
      const QRectF obstacle(card.worldPosition.x - card.worldSize.width / 2 - kObstacleMargin,
                            card.worldPosition.y - card.worldSize.height / 2 - kObstacleMargin,
                            card.worldSize.width + 2 * kObstacleMargin, card.worldSize.height + 2 * kObstacleMargin);
      if (candidate.intersects(obstacle)) {
        blocked = true;
        break;
      }
    }
    if (!blocked) return WorldPoint{x, y};
    // Moves by the new card's own width plus the gap, whatever blocked it, and stays in the same
    // row. With another 400 wide card at 448, the second try is at 896: its left edge at 696
    // clears that card's margin, which ends at 672.
    x += size.width + kGap;
  }
  return WorldPoint{x, y};
}

WorldSize EditorState::placeholderSize(CardKind kind) {
  switch (kind) {
    case CardKind::video:
    case CardKind::image:
      return WorldSize{400, 448};
    case CardKind::audio:
    case CardKind::music:
      return WorldSize{440, 142};
    case CardKind::text:
      return WorldSize{440, 450};
    case CardKind::stickyNote:
      return WorldSize{306, 268};
  }
  // The switch has no default label, so compilers that check for it can point out a kind added
  // later. This line covers a value outside the enumeration, with the size used for video.
  return WorldSize{400, 448};
}

}  // namespace vorn
