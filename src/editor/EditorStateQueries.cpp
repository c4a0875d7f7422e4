/*
 * Lookups that leave the editor state unchanged: asset facts come from the project, clips from the
 * live timeline, and world points from the canvas transform.
 */
#include "editor/EditorState.h"

#include "platform/MainThread.h"

namespace vorn {

// An id with no matching asset gets no entry, so callers must cope with a missing key.
QHash<QUuid, EditorState::EstimateFileMetadata> EditorState::estimateFileMetadata(
    const GenerationRequest& request) const {
  assertMainThread();
  const QList<QUuid> inputs = request.inputAssetIDs();
  const QSet<QUuid> referenced(inputs.begin(), inputs.end());
  QHash<QUuid, EstimateFileMetadata> facts;
  if (referenced.isEmpty()) return facts;
  // In project order, so that of two assets with one id the later one is described.
  for (const Asset& asset : m_fullProject.assets) {
    if (!referenced.contains(asset.id)) continue;
    facts.insert(asset.id, EstimateFileMetadata{asset.width, asset.height, asset.duration, std::nullopt});
  }
  return facts;
}

// Tracks are searched in order and the first match wins. The result is a copy, so changing it does
// not touch the timeline.
std::optional<Clip> EditorState::clip(const QUuid& id) const {
  for (const Track& track : m_timelineState->timeline().tracks) {
    for (const Clip& candidate : track.clips) {
      if (candidate.id == id) return candidate;
    }
  }
  return std::nullopt;
}

WorldPoint EditorState::worldPoint(const QPointF& screenPoint) const {
  const QPointF world = m_canvasState->screenToWorld(screenPoint);
  return WorldPoint{world.x(), world.y()};
}

}  // namespace vorn
