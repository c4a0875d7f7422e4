/*
 * Keeps canvas and timeline recording from running against each other, builds the recorder they
 * can use, and applies two edits to the project. A start is checked against both recording
 * sessions, and a refusal shows a warning. The project edits change the stored data first and then
 * signal, so listeners read the new values.
 */
#include "editor/EditorState.h"

#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorPlayback.h"
#include "editor/TimelineState.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/recording/VoiceRecorderController.h"
#include "platform/MainThread.h"

#include <QDateTime>

namespace vorn {

namespace {

const QString kVoiceOverRecordingText = QStringLiteral(
    "A voice-over take is recording on the timeline. Stop or cancel it before starting another recording.");
const QString kCanvasRecordingText =
    QStringLiteral("A canvas voice recording is in progress. Finish or cancel it before starting another recording.");
constexpr std::chrono::milliseconds kRecordingConflictToastTime{4000};

}  // namespace

// The flag names the kind that wants to start. With a timeline take active, true is refused with a
// toast while false passes, and that pass skips the canvas check.
bool EditorState::canStartRecording(bool canvas) {
  assertMainThread();
  // A session that is itself busy guards its own state; only the other kind blocks a start here.
  if (m_voiceOverSession->isActive()) {
    if (!canvas) return true;
    showTransientMessage(kVoiceOverRecordingText, TransientMessage::Kind::warning, kRecordingConflictToastTime);
    return false;
  }
  if (m_canvasRecordingSession->isOccupied()) {
    if (canvas) return true;
    showTransientMessage(kCanvasRecordingText, TransientMessage::Kind::warning, kRecordingConflictToastTime);
    return false;
  }
  return true;
}

bool EditorState::openCanvasRecorder(const QPointF& screenPoint) {
  assertMainThread();
  m_canvasState->setInputSelection(std::nullopt);
  return m_canvasRecordingSession->open(worldPoint(screenPoint));
}

bool EditorState::startRailRecording(const QPointF& screenPoint) { return openCanvasRecorder(screenPoint); }

std::unique_ptr<VoiceRecorderController> EditorState::makeVoiceRecorder(
    std::function<std::shared_ptr<RecordingAudioSource>()> source) const {
  // An empty source function falls back to the environment's microphone. The authorization pointer
  // is dereferenced, so it must be set before this is called.
  return std::make_unique<VoiceRecorderController>(
      source ? std::move(source) : m_env.microphoneSource, *m_env.microphoneAuthorization,
      VoiceRecorderController::Environment{m_env.scheduler, m_env.wallClock});
}

MicrophoneAuthorization::Status EditorState::microphoneAuthorizationStatus() const {
  return m_env.microphoneAuthorization->status();
}

void EditorState::appendAsset(const Asset& asset) {
  assertMainThread();
  m_fullProject.assets.append(asset);
  Q_EMIT fullProjectChanged();
}

void EditorState::setProjectResolution(qint64 width, qint64 height) {
  assertMainThread();
  if (m_fullProject.resolution.width == width && m_fullProject.resolution.height == height) return;
  // History is taken before the first write. If it refuses, the project stays as it was.
  if (!recordHistory()) return;
  m_fullProject.resolution.width = width;
  m_fullProject.resolution.height = height;
  // The resolution lives in the project, in its timeline settings and in the live timeline state.
  // Change them together, because the early return above compares only the project's copy.
  m_fullProject.timeline.settings.resolution.width = width;
  m_fullProject.timeline.settings.resolution.height = height;
  m_timelineState->setTimelineResolution(width, height);
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
  scheduleSave();
  m_playback->rebuildPlayback();
}

}  // namespace vorn
