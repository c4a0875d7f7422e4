/*
 * Takes one voice-over from count-in to a clip: beginTake checks the editor and folder and starts
 * the recorder, startFinished picks a lane and shows a growing indicator, finish ends the
 * recording, and finishFinished has placeTake turn the file into an asset and a clip. The recorder
 * answers through callbacks, so m_generation, raised by a new take, by cancel and by destruction,
 * tells a late answer from a current one. A lane added for the running take is remembered in
 * m_provisionalLaneID and taken off before the take is placed or dropped.
 */
#include "editor/TimelineVoiceOverSession.h"

#include "editor/EditorState.h"
#include "editor/voiceover/VoiceOverLanePlanner.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/EditOperations.h"
#include "model/Track.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <variant>

namespace vorn {

namespace {

const QString kVoiceOverSaveFirstText =
    QStringLiteral("Save the project before recording a voice-over — the take needs somewhere to live.");
const QString kVoiceOverAssetsFolderText =
    QStringLiteral("Couldn't open the project's assets folder — check that the disk isn't full or locked.");
const QString kVoiceOverEmptyText =
    QStringLiteral("The voice-over take didn't record any audio, so nothing was added.");
const QString kVoiceOverPlacementText = QStringLiteral("Couldn't place the voice-over take on the timeline.");
const QString kVoiceOverInputText =
    QStringLiteral("The selected input could not be opened. Choose a different device, or reconnect it.");

void discardVoiceOverFile(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

Track makeVoiceOverLane(const QString& name) {
  Track lane;
  lane.id = QUuid::createUuid();
  lane.name = name;
  lane.type = Track::TrackType::audio;
  lane.laneRole = TrackLaneRole::media;
  return lane;
}

// "VO_take-NN" after the clips already on voice-over lanes, so a removed take frees its number again.
QString voiceOverTakeName(const Timeline& timeline) {
  // Three clips on numbered audio lanes give "VO_take-04". Two digits are a minimum width, so 99
  // clips give "VO_take-100".
  qsizetype count = 0;
  for (const Track& track : timeline.tracks) {
    if (track.type == Track::TrackType::audio && VoiceOverLanePlanner::laneNumber(track.name))
      count += track.clips.size();
  }
  return QStringLiteral("VO_take-%1").arg(count + 1, 2, 10, QLatin1Char('0'));
}

Timeline insertingVoiceOverLane(const Timeline& timeline, const Track& lane, qsizetype index) {
  Timeline updated = timeline;
  // An index outside the list is pulled to its nearest end: 9 on three tracks inserts at 3.
  updated.tracks.insert(std::clamp<qsizetype>(index, 0, updated.tracks.size()), lane);
  return updated;
}

}  // namespace

TimelineVoiceOverSession::TimelineVoiceOverSession(std::unique_ptr<VoiceRecorderController> recorder, QObject* parent)
    : QObject(parent), m_recorder(std::move(recorder)) {
  assertMainThread();
}

TimelineVoiceOverSession::~TimelineVoiceOverSession() {
  // Whatever still runs is stopped while this object can still take the recorder's answer.
  ++m_generation;
  disconnect(m_growth);
  m_startTask.reset();
  // QPointers to this object are cleared only in ~QObject, so an answer given during this call
  // still gets in; the raised generation makes it count as stale.
  m_recorder->cancel();
}

bool TimelineVoiceOverSession::isActive() const {
  return m_phase == Phase::countingIn || m_phase == Phase::recording || m_phase == Phase::finishing;
}

void TimelineVoiceOverSession::setRecorder(std::unique_ptr<VoiceRecorderController> recorder) {
  assertMainThread();
  if (!recorder || recorder == m_recorder) return;
  if (m_phase != Phase::idle && m_phase != Phase::permissionDenied) return;
  // A start can be pending while the phase is idle: beginTake stores the task before countingIn,
  // and startFinished returns to idle before endStartTask clears it.
  if (m_startTask) return;
  m_recorder = std::move(recorder);
  Q_EMIT recorderChanged();
}

void TimelineVoiceOverSession::beginTake(int countIn, std::function<void()> started) {
  assertMainThread();
  if ((m_phase != Phase::idle && m_phase != Phase::permissionDenied) || m_startTask) {
    if (started) started();
    return;
  }
  // Shared between the member and the recorder's callback. Both endStartTask and cancel empty
  // `started` as they take it, so it runs once, whichever comes first.
  auto task = std::make_shared<StartTask>();
  task->started = std::move(started);
  m_startTask = task;
  const std::uint64_t generation = ++m_generation;

  EditorState* editor = m_editorState.data();
  if (!editor || !editor->canStartRecording(false)) {
    endStartTask(task);
    return;
  }
  if (!editor->projectPath()) {
    showMessage(kVoiceOverSaveFirstText, false);
    endStartTask(task);
    return;
  }
  const QString folder = QDir(*editor->projectPath()).filePath(QStringLiteral("assets"));
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    showMessage(kVoiceOverAssetsFolderText, true);
    endStartTask(task);
    return;
  }
  // Must come before the recorder starts, since startFinished accepts a path only in countingIn,
  // even if the answer comes at once.
  setPhase(Phase::countingIn);

  QPointer<TimelineVoiceOverSession> self(this);
  m_recorder->start(countIn, folder, [self, task, generation](std::optional<QString> takePath) {
    if (!self) return;
    self->startFinished(generation, takePath);
    // Ended last, so `started` finds the phase the start has led to.
    self->endStartTask(task);
  });
}

void TimelineVoiceOverSession::startFinished(std::uint64_t generation, const std::optional<QString>& takePath) {
  if (generation != m_generation) {
    m_recorder->cancel();
    return;
  }
  EditorState* editor = m_editorState.data();
  // The lane is chosen when the audio starts, at the playhead of that moment, so the count-in leaves the
  // timeline untouched.
  std::optional<QUuid> lane;
  if (takePath && m_phase == Phase::countingIn && editor) {
    m_recordStartTime = editor->timelineState().playheadTime();
    lane = prepareLane();
  }
  if (lane) {
    setRecording(VoiceOverRecordingIndicator{*lane, m_recordStartTime, m_recordStartTime,
                                             voiceOverTakeName(editor->timelineState().timeline())});
    setPhase(Phase::recording);
    // The lane's take grows on the timeline with the recorder's running time.
    m_growth = connect(m_recorder.get(), &VoiceRecorderController::elapsedChanged, this, [this] {
      // The indicator is gone when the editor is, and a finishing take must no longer grow.
      if (!recording() || m_phase != Phase::recording) return;
      VoiceOverRecordingIndicator indicator = *recording();
      // Computed from the start, not added to the last end, so skipped or repeated signals do no
      // harm: start 12 and elapsed 1.5 give 13.5.
      indicator.currentEnd = indicator.startTime + m_recorder->elapsed();
      setRecording(indicator);
    });
    editor->timelineState().play();
    qCInfo(logMedia).noquote()
        << QStringLiteral("Voice-over take started file=%1").arg(QFileInfo(*takePath).fileName());
    return;
  }
  // A path without a lane means audio was started but has nowhere to go; the recorder is stopped
  // and the start is undone like a failed one.
  if (takePath) m_recorder->cancel();
  const bool refused = m_recorder->state() == VoiceRecorderController::State::permissionDenied;
  removeProvisionalLane();
  setRecording(std::nullopt);
  setPhase(refused ? Phase::permissionDenied : Phase::idle);
  // A take that could not start says why in the window; the recorder popover closes with the count-in.
  if (const std::optional<RecordingError>& error = m_recorder->lastStartError(); error && !takePath) {
    // Every kind but engineStartFailed is reported as a problem with the assets folder.
    showMessage(error->kind == RecordingError::Kind::engineStartFailed ? kVoiceOverInputText
                                                                        : kVoiceOverAssetsFolderText,
                true);
  }
}

void TimelineVoiceOverSession::endStartTask(const std::shared_ptr<StartTask>& task) {
  // After a cancel, a newer take may already own m_startTask, so only the task's own entry is
  // cleared.
  if (m_startTask == task) m_startTask.reset();
  if (auto started = std::exchange(task->started, nullptr)) started();
}

void TimelineVoiceOverSession::finish(std::function<void(std::optional<QUuid>)> done) {
  assertMainThread();
  if (m_phase != Phase::recording) {
    if (done) done(std::nullopt);
    return;
  }
  // Captured but not raised: a cancel while the recorder finishes raises it, and the answer is
  // then treated as stale.
  const std::uint64_t generation = m_generation;
  setPhase(Phase::finishing);
  disconnect(m_growth);
  if (EditorState* editor = m_editorState.data()) editor->timelineState().pause();
  QPointer<TimelineVoiceOverSession> self(this);
  m_recorder->finish([self, generation, done = std::move(done)](std::optional<RecordedAudio> take) {
    if (!self) {
      if (done) done(std::nullopt);
      return;
    }
    self->finishFinished(generation, take, done);
  });
}

void TimelineVoiceOverSession::finishFinished(std::uint64_t generation, const std::optional<RecordedAudio>& take,
                                              const std::function<void(std::optional<QUuid>)>& done) {
  std::optional<QUuid> clipID;
  if (generation != m_generation) {
    // The cancel that made this answer stale has already reset the session. Resetting again could
    // tear down a newer take, so only the file is removed.
    if (take) discardVoiceOverFile(take->path);
  } else if (!take || !(take->duration > 0)) {
    // The negated comparison brings a NaN duration here too, along with zero and negative ones.
    if (take) discardVoiceOverFile(take->path);
    showMessage(kVoiceOverEmptyText, false);
    resetAfterTake();
  } else {
    clipID = placeTake(*take);
    if (!clipID) {
      // placeTake gives none only before it appends the asset, so no asset refers to the file
      // being removed.
      discardVoiceOverFile(take->path);
      showMessage(kVoiceOverPlacementText, true);
    }
    resetAfterTake();
  }
  if (done) done(clipID);
}

std::optional<QUuid> TimelineVoiceOverSession::placeTake(const RecordedAudio& take) {
  EditorState* editor = m_editorState.data();
  if (!editor) return std::nullopt;
  TimelineState& timelineState = editor->timelineState();
  // The lane the take started on was only free at its first instant; the whole take is planned afresh, and a
  // lane it needs is added inside the take's own undo step. A lane made again for the take keeps the id of
  // the one it started on, which the recording already showed (and an agent was told).
  const std::optional<QUuid> provisionalLaneID = m_provisionalLaneID;
  // Has to happen before recordHistory, or the lane would be on the timeline when the undo step is
  // recorded.
  removeProvisionalLane();

  editor->endValueGesture();
  if (!editor->recordHistory(EditorSection::editor)) return std::nullopt;
  const bool suppress = editor->beginUndoCoalescing();

  Timeline updated = timelineState.timeline();
  // prepareLane asked only for the instant at the playhead. With a start of 10 and a take of 4
  // seconds this asks for 10 to 14, so a clip at 12 can lead to a different lane.
  const VoiceOverLanePlanner::Plan plan =
      VoiceOverLanePlanner::plan(updated.tracks, m_recordStartTime, m_recordStartTime + take.duration);
  QUuid target;
  if (const auto* reuse = std::get_if<VoiceOverLanePlanner::Reuse>(&plan)) {
    target = reuse->trackID;
  } else {
    const auto& create = std::get<VoiceOverLanePlanner::Create>(plan);
    Track lane = makeVoiceOverLane(create.name);
    // removeProvisionalLane leaves a lane that has received a clip. Its id is then still in use,
    // and taking it again would give two tracks the same id.
    if (provisionalLaneID && !timelineState.track(*provisionalLaneID)) lane.id = *provisionalLaneID;
    updated = insertingVoiceOverLane(updated, lane, create.insertionIndex);
    target = lane.id;
  }
  // Counted before the clip goes in; a lane just added is empty and does not shift the number.
  const QString name = voiceOverTakeName(updated);

  const QFileInfo file(take.path);
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = Asset::AssetType::audio;
  asset.name = name;
  asset.url = QUrl::fromLocalFile(take.path);
  asset.duration = take.duration;
  asset.createdAt = QDateTime::currentDateTimeUtc();
  if (file.exists()) asset.fileSize = file.size();
  editor->appendAsset(asset);

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = asset.id;
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::audio;
  clip.startTime = std::max(m_recordStartTime, 0.0);
  clip.duration = take.duration;
  // Starting at source time 0 with equal source and timeline lengths, the clip plays the whole
  // file at its own speed.
  clip.sourceStartTime = 0;
  clip.sourceDuration = take.duration;
  clip.name = name;
  // Built on `updated`, so a new lane and its clip reach the timeline in the same commit.
  timelineState.commitTimeline(TimelineState::insertingMediaClip(clip, target, updated));
  editor->endUndoCoalescing(suppress);
  qCInfo(logMedia).noquote() << QStringLiteral("Voice-over take placed duration=%1").arg(take.duration, 0, 'f', 6);
  return clip.id;
}

void TimelineVoiceOverSession::cancel() {
  assertMainThread();
  // A refused permission is not idle, so cancelling also brings that phase back to idle.
  if (m_phase == Phase::idle) return;
  ++m_generation;
  // The member is emptied before the callback runs, so `started` sees no pending start.
  if (auto task = std::exchange(m_startTask, nullptr)) {
    if (auto started = std::exchange(task->started, nullptr)) started();
  }
  m_recorder->cancel();
  resetAfterTake();
  qCInfo(logMedia).noquote() << QStringLiteral("Voice-over take cancelled");
}

void TimelineVoiceOverSession::resetAfterTake() {
  disconnect(m_growth);
  removeProvisionalLane();
  setRecording(std::nullopt);
  // Set last, so listeners to phaseChanged find the lane and the indicator already gone.
  setPhase(Phase::idle);
}

std::optional<QUuid> TimelineVoiceOverSession::prepareLane() {
  EditorState* editor = m_editorState.data();
  if (!editor) return std::nullopt;
  TimelineState& timelineState = editor->timelineState();
  const double start = timelineState.playheadTime();
  const VoiceOverLanePlanner::Plan plan = VoiceOverLanePlanner::plan(timelineState.timeline().tracks, start, start);
  if (const auto* reuse = std::get_if<VoiceOverLanePlanner::Reuse>(&plan)) return reuse->trackID;
  const auto& create = std::get<VoiceOverLanePlanner::Create>(plan);
  const Track lane = makeVoiceOverLane(create.name);
  const Timeline updated = insertingVoiceOverLane(timelineState.timeline(), lane, create.insertionIndex);
  const bool suppress = editor->beginUndoCoalescing();
  const bool added = timelineState.commitTimeline(updated);
  editor->endUndoCoalescing(suppress);
  if (!added) return std::nullopt;
  // Remembered only for a lane added here. A reused lane belongs to the user's timeline and must
  // not be removed with the take.
  m_provisionalLaneID = lane.id;
  return lane.id;
}

void TimelineVoiceOverSession::removeProvisionalLane() {
  // Forgotten first, so a call made again from within the commit below finds nothing to do.
  const std::optional<QUuid> laneID = std::exchange(m_provisionalLaneID, std::nullopt);
  EditorState* editor = m_editorState.data();
  if (!laneID || !editor) return;
  TimelineState& timelineState = editor->timelineState();
  Timeline updated = timelineState.timeline();
  // A lane that has gained clips during the take stays, as removing it would lose them.
  const auto removed = std::remove_if(updated.tracks.begin(), updated.tracks.end(),
                                      [&](const Track& track) { return track.id == *laneID && track.clips.isEmpty(); });
  if (removed == updated.tracks.end()) return;
  updated.tracks.erase(removed, updated.tracks.end());
  const bool suppress = editor->beginUndoCoalescing();
  timelineState.commitTimeline(std::move(updated));
  editor->endUndoCoalescing(suppress);
  // The selection would otherwise name a track that no longer exists.
  if (timelineState.selectedTrackID() == laneID) timelineState.setSelectedTrackID(std::nullopt);
}

void TimelineVoiceOverSession::showMessage(const QString& text, bool isError) const {
  if (EditorState* editor = m_editorState.data()) {
    editor->showTransientMessage(
        text, isError ? EditorState::TransientMessage::Kind::error : EditorState::TransientMessage::Kind::warning,
        kMessageTime);
  }
}

void TimelineVoiceOverSession::setPhase(Phase phase) {
  if (phase == m_phase) return;
  m_phase = phase;
  Q_EMIT phaseChanged();
}

const std::optional<VoiceOverRecordingIndicator>& TimelineVoiceOverSession::recording() const {
  // Gives the returned reference something lasting to point at when there is no editor.
  static const std::optional<VoiceOverRecordingIndicator> none;
  EditorState* editor = m_editorState.data();
  return editor ? editor->timelineState().voiceOverRecording() : none;
}

void TimelineVoiceOverSession::setRecording(const std::optional<VoiceOverRecordingIndicator>& recording) {
  if (EditorState* editor = m_editorState.data()) editor->timelineState().setVoiceOverRecording(recording);
}

}  // namespace vorn
