#include "editor/EditorState.h"

#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/CardPlaybackActivityRegistry.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorPlayback.h"
#include "editor/TimelineVoiceOverSession.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QMetaObject>

namespace vorn {

void EditorState::close() {
  assertMainThread();
  if (m_isClosed) return;
  m_followedAssetFiles.clear();
  m_assetFileHearing.reset();
  // No take outlives the editor: a running one stops, an unplaced one's file goes, and a lane that was only
  // there for a voice-over take leaves before the last save.
  m_canvasRecordingSession->cancel();
  m_voiceOverSession->cancel();
  qCInfo(logEditor).noquote()
      << QStringLiteral("Project closed %1").arg(m_fullProject.id.toString(QUuid::WithoutBraces));
  m_isClosed = true;
  Q_EMIT isClosedChanged();
  // A load still in flight must never apply its result now, nor a draft sync waiting on the catalog.
  ++m_loadID;
  m_readAhead.reset();
  m_generation->close();
  m_cloudLink->stopProjectEvents();

  if (m_chromaKeyEyedropperRequest) {
    m_chromaKeyEyedropperRequest.reset();
    Q_EMIT chromaKeyEyedropperRequestChanged();
  }
  if (m_env.previewFrameService) {
    m_env.previewFrameService->setChromaKeyBypassModifierID(std::nullopt);
    m_env.previewFrameService->setChromaKeyMatteModifierID(std::nullopt);
  }

  // The last save: only a project that loaded is written; the placeholder never is.
  std::optional<QFuture<void>> lastSave;
  if (!m_isLoadingProject && !m_projectLoadErrorMessage && m_projectPath) {
    commitLiveStatesToProject();
    lastSave = writeProjectNow();
    // A bundle whose folder is gone gets no last save, but its cloud copy still gets the closing push.
    if (!lastSave) lastSave = QtFuture::makeReadyFuture();
    m_cloudLink->handSnapshotToSyncEngine();
  }
  m_cloudLink->close(lastSave);

  setIsLoadingProject(false);
  setIsCanvasHydrating(false);
  // The media caches stop every load and drop what they hold; a later turn clears them once more (a reply
  // already queued may have stored meanwhile) and takes them out of the budget registry.
  disconnect(m_budgetObserver);
  m_videoFrameCache->removeAll();
  m_waveformCache->removeAll();
  QMetaObject::invokeMethod(
      this,
      [videoFrames = m_videoFrameCache, waveforms = m_waveformCache] {
        videoFrames->tearDown();
        waveforms->tearDown();
      },
      Qt::QueuedConnection);
  // A running export goes on to its end without the editor, with whoever the environment hands it to (the
  // application tells the person of it); with nobody to take it, it stops.
  m_export->handOnRunningExports();

  cancelWait(m_canvasHydrationCooldown);
  cancelWait(m_initialLoadDelay);
  for (const std::uint64_t id : m_followUpTimers) m_env.scheduler->cancelTimer(id);
  m_followUpTimers.clear();
  m_playback->close();

  m_timelineState->onPlayheadMoved = nullptr;
  m_timelineState->onPlayheadGestureEnded = nullptr;
  m_timelineState->onPlayStateChanged = nullptr;
  if (m_env.previewFrameService) m_env.previewFrameService->onResolvedTierChanged = nullptr;

  CardPlaybackActivityRegistry::shared().removeEdgeObserver(this);
  m_timelineState->endPlayheadInteraction();
  m_timelineState->setPlaying(false);

  m_timelineState->onRequestPlay = nullptr;
  m_timelineState->onRequestPause = nullptr;
  m_timelineState->onRequestSeek = nullptr;
  m_timelineState->onRequestShuttlePlayback = nullptr;
  m_timelineState->onWillMutate = nullptr;
  m_timelineState->onSelectionChanged = nullptr;
  m_canvasState->setOnWillMutate(nullptr);
  m_canvasState->setOnSelectionChanged(nullptr);
  m_canvasState->isTimelineAssetAvailable = nullptr;
  m_playback->onPauseCanvasPreviewForEditing = nullptr;

  if (m_env.player) {
    m_env.player->onTimeUpdate = nullptr;
    m_env.player->onPlaybackEnd = nullptr;
    m_env.player->tearDown();
  }
  m_historyStore->tearDown();
  if (m_idleSweepDriver) {
    m_idleSweepDriver->stop();
    m_idleSweepDriver.reset();
  }
  if (m_env.previewFrameService) m_env.previewFrameService->tearDown();

  m_assetURLCache.clear();
  m_assetURLCacheSource.reset();
  // What the project asked a library for and nobody stops part-way (its cards' faces of large pictures, a look at
  // one) runs on by itself, its outcome wanted no more: it gives way to the next project's open, as it does to the
  // end of the work, rather than take most of the core from it.
  processkeeps::giveWayToTheCallsLeftRunning();
}

}  // namespace vorn
