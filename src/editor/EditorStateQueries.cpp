#include "editor/EditorState.h"

#include "platform/MainThread.h"

namespace vorn {

QHash<QUuid, EditorState::EstimateFileMetadata> EditorState::estimateFileMetadata(
    const GenerationRequest& request) const {
  assertMainThread();
  QSet<QUuid> referenced(request.referenceImageAssetIDs.begin(), request.referenceImageAssetIDs.end());
  if (request.videoStartFrameAssetID) referenced.insert(*request.videoStartFrameAssetID);
  if (request.videoEndFrameAssetID) referenced.insert(*request.videoEndFrameAssetID);
  QHash<QUuid, EstimateFileMetadata> facts;
  if (referenced.isEmpty()) return facts;
  // In project order, so that of two assets with one id the later one is described.
  for (const Asset& asset : m_fullProject.assets) {
    if (!referenced.contains(asset.id)) continue;
    facts.insert(asset.id, EstimateFileMetadata{asset.width, asset.height, asset.duration, std::nullopt});
  }
  return facts;
}

}  // namespace vorn
