/*
 * Forwards a row's lookups, preview requests and menu actions to the open editor, which holds the
 * project, caches and playback. Nothing is stored here, so each call sees the editor's current
 * state, and the editor must outlive the services object.
 */
#include "timeline/tracks/TrackRowServices.h"

#include "editor/EditorExport.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/VideoFrameCache.h"
#include "editor/WaveformCache.h"
#include "model/Project.h"

namespace vorn {

// Built on the virtual asset(), so every implementation gets it without writing its own. An
// unknown asset and one without a length both give none.
std::optional<double> TrackRowServices::assetDuration(const QUuid& assetID) const {
  const Asset* found = asset(assetID);
  return found ? found->duration : std::nullopt;
}

std::optional<QUrl> EditorTrackRowServices::assetURL(const QUuid& assetID) { return m_editor.assetURL(assetID); }

const Asset* EditorTrackRowServices::asset(const QUuid& assetID) const { return m_editor.fullProject().asset(assetID); }

bool EditorTrackRowServices::isAssetMissing(const QUuid& assetID) const {
  return m_editor.missingAssetIDs().contains(assetID);
}

void EditorTrackRowServices::requestEnvelope(const QUrl& url, int targetCount, QObject* context, EnvelopeReply reply) {
  // The reply is taken by value and moved on; the context goes along unchanged, since the reply
  // depends on its lifetime.
  m_editor.waveformCache().envelope(url, targetCount, context, std::move(reply));
}

void EditorTrackRowServices::requestFrames(const QUrl& url, double clipDuration, double pixelsPerSecond,
                                           double localTime, QObject* context, FramesReply reply) {
  m_editor.videoFrameCache().frames(url, clipDuration, pixelsPerSecond, localTime, context, std::move(reply));
}

void EditorTrackRowServices::soloClipInProgramMonitor(const QUuid& clipID) {
  m_editor.playback().soloProgramClip(clipID);
}

void EditorTrackRowServices::showInspector() {
  // The setter is called only when the inspector is hidden, so asking again leaves the flag
  // untouched.
  if (!m_editor.interfaceFlags().showInspector()) m_editor.interfaceFlags().setShowInspector(true);
}

// The editor keeps the scope for the export dialog, which reads it when it opens.
void EditorTrackRowServices::requestExportDialog(const ExportScope& scope) {
  m_editor.exports().requestExportDialog(scope);
}

}  // namespace vorn
