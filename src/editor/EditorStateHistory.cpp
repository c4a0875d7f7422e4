#include "editor/EditorState.h"

#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "generation/service/GenerationService.h"
#include "platform/FreedMemory.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleLock.h"
#include "storage/StorageError.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vorn {

namespace {

bool isSettled(const std::optional<CanvasCardMetadata::GenerationPhase>& phase) {
  return phase && (phase->kind == CanvasCardMetadata::GenerationPhase::Kind::failed ||
                   phase->kind == CanvasCardMetadata::GenerationPhase::Kind::complete);
}

bool isGenerating(const std::optional<CanvasCardMetadata::GenerationPhase>& phase) {
  return phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::generating;
}

// A restored card that was still generating keeps the outcome the live card has reached since.
CanvasCard mergingGenerationOutcome(CanvasCard restored, const CanvasCard& live) {
  restored.assetID = live.assetID;
  restored.label = live.label;
  CanvasCardMetadata& to = restored.metadata;
  const CanvasCardMetadata& from = live.metadata;
  to.prompt = from.prompt;
  to.resolution = from.resolution;
  to.scriptText = from.scriptText;
  to.resourceName = from.resourceName;
  to.resourceExtension = from.resourceExtension;
  // A failure's code and detail go with its phase: the status rules read them to say why it failed.
  to.generationPhase = from.generationPhase;
  to.generationFailureCode = from.generationFailureCode;
  to.generationFailureDetail = from.generationFailureDetail;
  to.pendingRequest = from.pendingRequest;
  to.jobID = from.jobID;
  to.settledGenerationCredits = from.settledGenerationCredits;
  to.generationTokenCount = from.generationTokenCount;
  to.generationSubmittedAt = from.generationSubmittedAt;
  to.generationCreatedAt = from.generationCreatedAt;
  to.generationFinishedAt = from.generationFinishedAt;
  return restored;
}

double clampedZoom(double zoom) { return std::clamp(zoom, EditorState::kMinimumZoom, EditorState::kMaximumZoom); }

}  // namespace

bool EditorState::permitsEdit(std::optional<EditorSection> section) const {
  if (!m_editingMode.readOnly) return true;
  qCInfo(logEditor).noquote() << QStringLiteral(
                                     "Refused %1: this project is read-only — another device holds the edit lease")
                                     .arg(mutationDescription(section));
  return false;
}

QString EditorState::mutationDescription(std::optional<EditorSection> section) const {
  return toString(section.value_or(m_activeSection)) + QStringLiteral(" mutation (") +
         m_agentUndoLabel.value_or(QStringLiteral("Edit")) + QStringLiteral(")");
}

bool EditorState::recordHistory(std::optional<EditorSection> section) {
  assertMainThread();
  // The live states hold the placeholder until a load succeeds, and nothing may change a closed
  // editor's project: an undo step taken then would restore a project that was never the user's.
  if (m_isLoadingProject || m_projectLoadErrorMessage || m_isClosed) {
    qCInfo(logEditor).noquote()
        << QStringLiteral("Refused %1: the project is not open").arg(mutationDescription(section));
    return false;
  }
  if (!permitsEdit(section)) return false;
  ++m_editGeneration;
  cancelWait(m_historyPreparation);
  if (m_undoCoalescingDepth != 0) return true;
  if (m_valueGestureArmed) {
    const double now = m_env.wallClock();
    if (m_valueGestureHasRecorded && now - m_valueGestureLastRecordTime <= kValueGestureFoldSeconds) {
      m_valueGestureLastRecordTime = now;
      return true;
    }
    m_valueGestureHasRecorded = true;
    m_valueGestureLastRecordTime = now;
  }
  const EditorSection resolved = section.value_or(m_activeSection);
  copyLiveStatesIntoProject();
  m_historyStore->record(m_agentUndoLabel.value_or(QStringLiteral("Edit")), toString(resolved), m_fullProject);
  return true;
}

bool EditorState::beginUndoCoalescing() {
  assertMainThread();
  const bool previous = m_suppressHistoryRecord;
  ++m_undoCoalescingDepth;
  setSuppressHistoryRecord(true);
  return previous;
}

void EditorState::endUndoCoalescing(bool restoringSuppress) {
  assertMainThread();
  if (m_undoCoalescingDepth <= 0) return;
  --m_undoCoalescingDepth;
  if (m_undoCoalescingDepth == 0) setSuppressHistoryRecord(restoringSuppress);
}

void EditorState::armValueGesture() {
  m_valueGestureArmed = true;
  m_valueGestureHasRecorded = false;
  m_valueGestureLastRecordTime = m_env.wallClock();
}

void EditorState::endValueGesture() {
  m_valueGestureArmed = false;
  m_valueGestureHasRecorded = false;
}

void EditorState::undo() { stepHistory(true); }

void EditorState::redo() { stepHistory(false); }

void EditorState::stepHistory(bool isUndo) {
  assertMainThread();
  // Restoring into a project that is not open would put history over the placeholder or a closed bundle.
  if (m_isLoadingProject || m_projectLoadErrorMessage || m_isClosed) return;
  if (m_editingMode.readOnly) {
    qCInfo(logEditor).noquote() << (isUndo ? QStringLiteral("Undo refused: this project is read-only")
                                           : QStringLiteral("Redo refused: this project is read-only"));
    return;
  }
  commitLiveStatesToProject();
  const std::optional<HistoryStore::Restore> restore =
      isUndo ? m_historyStore->undo(m_fullProject) : m_historyStore->redo(m_fullProject);
  if (!restore) return;
  if (restore->section) {
    if (const std::optional<EditorSection> section = editorSectionFromString(*restore->section)) {
      setActiveSection(*section);
    }
  }
  ++m_editGeneration;
  applyRestoredProject(restore->project);
  scheduleSave();
}

Project EditorState::projectWithLiveStates() const {
  Project project = m_fullProject;
  project.canvas.cards = m_canvasState->cards();
  project.canvas.strokes = m_canvasState->strokes();
  project.canvas.regionBoards = m_canvasState->persistableRegionBoards();
  project.canvas.planningArrows = m_canvasState->persistablePlanningArrows();
  project.canvas.savedViewport = SavedViewport{m_canvasState->viewportOffset().x(),
                                               m_canvasState->viewportOffset().y(),
                                               clampedZoom(m_canvasState->viewportZoom())};
  project.timeline = m_timelineState->timeline();
  return project;
}

void EditorState::copyLiveStatesIntoProject() {
  m_fullProject = projectWithLiveStates();
  Q_EMIT fullProjectChanged();
}

void EditorState::prepareHistory() {
  // Begun in the next turn rather than after a quiet spell: an edit made soon after the open (an agent's, at once)
  // then finds the whole project encoded, or waits for it off this thread, instead of encoding it all in its own
  // moments. An edit before that turn cancels it, and its step encodes as if nothing had been prepared.
  startWait(&EditorState::m_historyPreparation, std::chrono::milliseconds(0),
            [generation = m_editGeneration](EditorState& editor) {
              if (editor.m_isClosed || editor.m_isLoadingProject || editor.m_projectLoadErrorMessage ||
                  editor.m_editingMode.readOnly || editor.m_editGeneration != generation) {
                return;
              }
              // What the first step will record, as recordHistory takes it.
              editor.m_historyStore->prepare(editor.projectWithLiveStates());
            });
}

void EditorState::commitLiveStatesToProject() {
  assertMainThread();
  // A project only looked at keeps its time of change, so the last save knows the bundle already holds it.
  const Project before = m_fullProject;
  copyLiveStatesIntoProject();
  if (m_fullProject == before) return;
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
}

void EditorState::storeViewportInProject() {
  assertMainThread();
  m_fullProject.canvas.savedViewport =
      SavedViewport{m_canvasState->viewportOffset().x(), m_canvasState->viewportOffset().y(),
                    clampedZoom(m_canvasState->viewportZoom())};
  Q_EMIT fullProjectChanged();
}

void EditorState::applyRestoredProject(const Project& project) {
  assertMainThread();
  setSuppressHistoryRecord(true);

  QHash<QUuid, const CanvasCard*> liveByID;
  for (const CanvasCard& card : m_canvasState->cards()) liveByID.insert(card.id, &card);
  QList<CanvasCard> merged;
  merged.reserve(project.canvas.cards.size());
  QSet<QUuid> mergedIDs;
  for (const CanvasCard& restored : project.canvas.cards) {
    const CanvasCard* live = liveByID.value(restored.id, nullptr);
    if (live && isGenerating(restored.metadata.generationPhase) && isSettled(live->metadata.generationPhase)) {
      merged.append(mergingGenerationOutcome(restored, *live));
    } else {
      merged.append(restored);
    }
    mergedIDs.insert(restored.id);
  }
  // Cards that are gone from the restored project stop generating (undoing a submission cancels its job), while
  // they are still on the canvas for the service to read their job.
  for (const CanvasCard& live : m_canvasState->cards()) {
    if (!mergedIDs.contains(live.id) && isGenerating(live.metadata.generationPhase)) {
      qCInfo(logGeneration).noquote() << QStringLiteral("Generation of card %1 ends with the restored project")
                                             .arg(live.id.toString(QUuid::WithoutBraces));
      m_generation->generationService().cancel(live.id);
    }
  }

  Project restored = project;
  restored.canvas.cards = merged;
  setFullProject(std::move(restored));

  m_canvasState->setCards(merged);
  m_canvasState->setStrokes(project.canvas.strokes);
  m_canvasState->setActiveStrokeID(std::nullopt);
  m_canvasState->replacePlanningLayer(project.canvas.regionBoards, project.canvas.planningArrows);
  m_timelineState->replaceTimeline(project.timeline);
  if (project.canvas.savedViewport) {
    const SavedViewport& viewport = *project.canvas.savedViewport;
    m_canvasState->setViewport(QPointF(viewport.offsetX, viewport.offsetY), clampedZoom(viewport.zoom));
  }
  later(std::chrono::milliseconds(0), [](EditorState& editor) { editor.setSuppressHistoryRecord(false); });
}

// ---- Saving -------------------------------------------------------------------------------------------------

std::optional<QFuture<void>> EditorState::saveNow() {
  assertMainThread();
  // A project that is loading, or failed to load, holds the placeholder: it must never reach the bundle.
  if (m_isLoadingProject || m_projectLoadErrorMessage || !m_projectPath) return std::nullopt;
  commitLiveStatesToProject();
  m_cloudLink->handSnapshotToSyncEngine();
  return writeProjectNow();
}

void EditorState::scheduleSave() {
  assertMainThread();
  if (m_isLoadingProject || m_projectLoadErrorMessage || !m_projectPath) return;
  // Another account's cloud project is never written: its owner's next open would take the bundle's new modification
  // time for unpushed edits of its own.
  if (m_editingMode.anotherAccounts) return;
  // A bundle whose folder is gone is not written (its loss is told); the cloud still gets what changed.
  if (locateBundle()) m_autosaver->schedule(m_fullProject, *m_projectPath);
  m_cloudLink->handSnapshotToSyncEngine();
  releaseFreedMemoryAtRest();
}

void EditorState::releaseFreedMemoryAtRest() {
  // The rest after the last change always ends with a release, since the save it waited for frees the most; the
  // longest wait only keeps continuous editing from holding everything it freed until then.
  startWait(&EditorState::m_freedMemoryRest, kFreedMemoryRestAfterChange, [](EditorState& editor) {
    editor.cancelWait(editor.m_freedMemoryDeadline);
    editor.releaseFreedMemoryNow();
  });
  if (!m_freedMemoryDeadline.isPending()) {
    startWait(&EditorState::m_freedMemoryDeadline, kFreedMemoryLongestWait,
              [](EditorState& editor) { editor.releaseFreedMemoryNow(); });
  }
}

void EditorState::releaseFreedMemoryNow() {
  if (m_isClosed) return;
  // Freeing a large project's leftovers and trimming the allocator's arenas take a good part of a large save again,
  // and hold the arenas' locks the save's encoding allocates under.
  if (m_autosaver->isWriting()) {
    m_freedMemoryAfterSave = true;
    return;
  }
  if (!m_env.releaseFreedMemory) {
    vorn::releaseFreedMemoryAside();
    return;
  }
  m_env.scheduler->runInBackground(m_env.releaseFreedMemory, [] {});
}

void EditorState::holdBackgroundWorkWhileSaving(bool writing) {
  m_canvasState->setHoldsCardRenders(writing);
  m_historyStore->holdJournalWrites(writing);
  if (!writing && std::exchange(m_freedMemoryAfterSave, false)) releaseFreedMemoryNow();
}

QString EditorState::saveFailureMessage(const Autosaver::SaveFailure& failure) {
  const QString lead = QStringLiteral("Couldn't save project to disk \u2014 ");
  std::optional<QString> reason;
  try {
    if (failure.error) std::rethrow_exception(failure.error);
  } catch (const BundleLock::LockError&) {
    reason = QStringLiteral("another program has the project locked.");
  } catch (const FileError& error) {
    if (const std::optional<QString> condition = diskConditionText(error.errnoValue())) {
      return lead + *condition + QLatin1Char('.');
    }
    switch (error.errnoValue()) {
      case 0:
        break;
      case EACCES:
      case EPERM:
        reason = QStringLiteral("the project's folder is read-only.");
        break;
      case EWOULDBLOCK:
        reason = QStringLiteral("another program has the project locked.");
        break;
      case ENOTDIR:
        if (!error.path().isEmpty()) {
          const QFileInfo blocker(error.path());
          reason = QStringLiteral("\u201c%1\u201d in \u201c%2\u201d is a file, not a folder.")
                       .arg(blocker.fileName(), QFileInfo(blocker.absolutePath()).fileName());
        } else {
          reason = systemErrorText(error.errnoValue()) + QLatin1Char('.');
        }
        break;
      default:
        reason = systemErrorText(error.errnoValue()) + QLatin1Char('.');
        break;
    }
  } catch (...) {
  }
  if (reason) return lead + *reason;
  return lead + QStringLiteral("check the system log (journalctl) for details.");
}

}  // namespace vorn
