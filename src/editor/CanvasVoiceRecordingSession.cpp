/*
 * Carries a voice take from arming to a placed card as a state machine over m_phase. start and
 * stop hand the work to the recorder and return; its answers arrive in startFinished and
 * stopFinished, which act on them only if m_generation is still the one they were started with.
 * The take's file has one owner at a time: the session deletes it on retake or cancel, and
 * placeTake passes it to an asset.
 */
#include "editor/CanvasVoiceRecordingSession.h"

#include "editor/EditorState.h"
#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace vorn {

namespace {

const QString kSaveFirstText = QStringLiteral("Save the project before recording — the take needs somewhere to live.");
const QString kAssetsFolderText =
    QStringLiteral("Couldn't open the project's assets folder — check that the disk isn't full or locked.");
const QString kEmptyTakeText = QStringLiteral("That take didn't record any audio, so there's nothing to add.");

// A take file that is no longer wanted; a failed delete is not worth telling anyone about.
void discardTakeFile(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace

CanvasVoiceRecordingSession::CanvasVoiceRecordingSession(std::unique_ptr<VoiceRecorderController> recorder,
                                                         QObject* parent)
    : QObject(parent), m_recorder(std::move(recorder)) {
  assertMainThread();
}

CanvasVoiceRecordingSession::~CanvasVoiceRecordingSession() {
  // The editor cancels before it lets go; whatever still runs is stopped now, while this object can still
  // take the recorder's answer, and that answer finds a generation that has moved on.
  ++m_generation;
  cancelStartTask();
  m_recorder->cancel();
}

bool CanvasVoiceRecordingSession::isBusy() const {
  return m_phase == Phase::countingIn || m_phase == Phase::recording || m_phase == Phase::finishing;
}

double CanvasVoiceRecordingSession::elapsed() const {
  if (m_phase == Phase::reviewing) return m_take ? m_take->duration : 0;
  return m_recorder->elapsed();
}

bool CanvasVoiceRecordingSession::open(const WorldPoint& at) {
  assertMainThread();
  EditorState* editor = m_editorState.data();
  if (!editor) return false;
  if (!editor->canStartRecording(true)) return false;
  if (!editor->projectPath()) {
    showWarning(kSaveFirstText);
    return false;
  }
  // Runs only after the checks, so a refused open leaves a held take untouched.
  cancel();
  // cancel does not advance the generation when the session is idle, so it is advanced here in any
  // case.
  ++m_generation;
  setWorldPosition(at);
  setPhase(Phase::armed);
  qCInfo(logMedia).noquote() << QStringLiteral("Canvas recorder opened");
  return true;
}

void CanvasVoiceRecordingSession::start(int countIn) {
  assertMainThread();
  // A second start during the count-in is ignored here.
  if (m_phase != Phase::armed && m_phase != Phase::permissionDenied) return;
  cancelStartTask();
  auto task = std::make_shared<StartTask>();
  m_startTask = task;
  const std::uint64_t generation = m_generation;

  EditorState* editor = m_editorState.data();
  // Captures the local task by reference, so it must not be kept beyond this function.
  const auto endTask = [this, &task] {
    if (m_startTask == task) m_startTask.reset();
  };
  if (!editor || !editor->canStartRecording(true)) {
    endTask();
    return;
  }
  if (!editor->projectPath()) {
    showWarning(kSaveFirstText);
    endTask();
    return;
  }
  const std::optional<QString> folder = prepareAssetsFolder();
  if (!folder) {
    endTask();
    return;
  }
  // Set before the recorder is called, because startFinished accepts a take only in this phase,
  // even if the answer comes from within the call.
  setPhase(Phase::countingIn);
  QPointer<CanvasVoiceRecordingSession> self(this);
  m_recorder->start(countIn, *folder, [self, task, generation](std::optional<QString> takePath) {
    if (!self) return;
    // A later start may have stored its own token, and a late answer must leave that one in place.
    if (self->m_startTask == task) self->m_startTask.reset();
    self->startFinished(generation, takePath);
  });
}

void CanvasVoiceRecordingSession::startFinished(std::uint64_t generation, const std::optional<QString>& takePath) {
  if (m_generation != generation) {
    // Cancelled, re-opened or placed meanwhile: whatever the recorder began is discarded.
    m_recorder->cancel();
    return;
  }
  if (takePath) {
    if (m_phase == Phase::countingIn) {
      setPhase(Phase::recording);
      qCInfo(logMedia).noquote()
          << QStringLiteral("Canvas recording started file=%1").arg(QFileInfo(*takePath).fileName());
    } else {
      // The generation matches but the count-in is over, so nothing is waiting for this recording
      // and it is stopped.
      m_recorder->cancel();
    }
    return;
  }
  // No path means the start failed. A refused permission gets its own phase, from which start may
  // be tried again; other failures re-arm.
  if (m_recorder->state() == VoiceRecorderController::State::permissionDenied) {
    setPhase(Phase::permissionDenied);
  } else if (m_phase == Phase::countingIn) {
    setPhase(Phase::armed);
  }
}

void CanvasVoiceRecordingSession::stop() {
  assertMainThread();
  if (m_phase != Phase::recording) return;
  const std::uint64_t generation = m_generation;
  setPhase(Phase::finishing);
  QPointer<CanvasVoiceRecordingSession> self(this);
  m_recorder->finish([self, generation](std::optional<RecordedAudio> take) {
    if (!self) return;
    self->stopFinished(generation, take);
  });
}

void CanvasVoiceRecordingSession::stopFinished(std::uint64_t generation, const std::optional<RecordedAudio>& take) {
  // The session has moved on and will not hold this take, so its file would be left without an
  // owner.
  if (m_generation != generation) {
    if (take) discardTakeFile(take->path);
    return;
  }
  // A duration that is not a number fails this test too.
  if (take && take->duration > 0) {
    setTake(take);
    setPhase(Phase::reviewing);
    return;
  }
  // A take without a usable duration may still have left a file behind.
  if (take) discardTakeFile(take->path);
  setPhase(Phase::armed);
  showWarning(kEmptyTakeText);
}

void CanvasVoiceRecordingSession::retake() {
  assertMainThread();
  if (m_phase != Phase::reviewing) return;
  // The path lives in m_take, so the file is deleted before the take is cleared.
  if (m_take) discardTakeFile(m_take->path);
  setTake(std::nullopt);
  setPhase(Phase::armed);
}

std::optional<QUuid> CanvasVoiceRecordingSession::placeTake() {
  assertMainThread();
  EditorState* editor = m_editorState.data();
  if (m_phase != Phase::reviewing || !m_take || !editor) return std::nullopt;
  // A copy, because setTake below empties m_take while the duration is still needed for the log.
  const RecordedAudio take = *m_take;
  const QFileInfo file(take.path);

  Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = Asset::AssetType::audio;
  asset.name = file.completeBaseName();
  asset.url = QUrl::fromLocalFile(take.path);
  asset.duration = take.duration;
  asset.createdAt = QDateTime::currentDateTimeUtc();
  if (file.exists()) asset.fileSize = file.size();

  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = asset.id;
  card.worldPosition = m_worldPosition;
  card.worldSize = kCardSize;
  card.kind = CardKind::audio;
  card.label = asset.name;
  card.metadata.resourceName = asset.name;
  card.metadata.resourceExtension = file.suffix();

  // Its own undo step, never folded into a slider gesture that happens to be running.
  editor->endValueGesture();
  // A read-only project takes nothing: the take stays under review, so a cancel still deletes its file.
  if (!editor->recordHistory(EditorSection::canvas)) return std::nullopt;
  // The returned value goes back to endUndoCoalescing, so the two calls must stay paired around
  // both appends.
  const bool suppress = editor->beginUndoCoalescing();
  editor->canvasState().appendCard(card);
  editor->appendAsset(asset);
  editor->endUndoCoalescing(suppress);
  editor->canvasState().setSelectedCardIDs({card.id});

  // The file belongs to the asset now.
  setTake(std::nullopt);
  // Done here because placing cannot go through cancel, which would delete the file the asset now
  // points to.
  ++m_generation;
  setPhase(Phase::idle);
  qCInfo(logMedia).noquote() << QStringLiteral("Canvas recording placed duration=%1").arg(take.duration, 0, 'f', 6);
  return card.id;
}

void CanvasVoiceRecordingSession::cancel() {
  assertMainThread();
  if (m_phase == Phase::idle) return;
  // Advanced before the recorder is cancelled, so an answer given during that call already counts
  // as late.
  ++m_generation;
  cancelStartTask();
  m_recorder->cancel();
  if (m_take) discardTakeFile(m_take->path);
  setTake(std::nullopt);
  setPhase(Phase::idle);
  qCInfo(logMedia).noquote() << QStringLiteral("Canvas recording cancelled");
}

// Only forgets the token; stopping the recorder is left to the caller.
void CanvasVoiceRecordingSession::cancelStartTask() { m_startTask.reset(); }

std::optional<QString> CanvasVoiceRecordingSession::prepareAssetsFolder() const {
  EditorState* editor = m_editorState.data();
  if (!editor || !editor->projectPath()) return std::nullopt;
  const QString folder = QDir(*editor->projectPath()).filePath(QStringLiteral("assets"));
  // mkpath also succeeds when the folder already exists, so only a real failure shows the message.
  if (!QDir().mkpath(folder)) {
    editor->showTransientMessage(kAssetsFolderText, EditorState::TransientMessage::Kind::error, kMessageTime);
    return std::nullopt;
  }
  return folder;
}

void CanvasVoiceRecordingSession::showWarning(const QString& text) const {
  if (EditorState* editor = m_editorState.data()) {
    editor->showTransientMessage(text, EditorState::TransientMessage::Kind::warning, kMessageTime);
  }
}

void CanvasVoiceRecordingSession::setPhase(Phase phase) {
  if (phase == m_phase) return;
  // Stored before the signal, so a handler that reads phase() sees the new value. The two setters
  // below keep the same order.
  m_phase = phase;
  Q_EMIT phaseChanged();
}

void CanvasVoiceRecordingSession::setWorldPosition(const WorldPoint& point) {
  if (point == m_worldPosition) return;
  m_worldPosition = point;
  Q_EMIT worldPositionChanged();
}

void CanvasVoiceRecordingSession::setTake(const std::optional<RecordedAudio>& take) {
  if (take == m_take) return;
  m_take = take;
  Q_EMIT takeChanged();
}

}  // namespace vorn
