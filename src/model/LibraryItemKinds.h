#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/LibraryItem.h"
#include "model/Track.h"

namespace vorn {

// What a media Library item becomes in a project: the asset type it is stored as, the kind of clip made of it
// and the track type that clip goes on. Text items have no timeline counterpart; callers refuse them first
// (they map to audio and to a text clip here). Shared by the editor's Library drops and the agent's clip tool.
Asset::AssetType libraryAssetType(LibraryItem::Kind kind);
CardKind libraryClipMediaKind(LibraryItem::Kind kind);
Track::TrackType libraryTrackType(LibraryItem::Kind kind);

}  // namespace vorn
