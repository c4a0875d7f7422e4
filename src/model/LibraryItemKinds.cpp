/*
 * Translates a library entry's kind into the matching asset, card and track types. The functions
 * keep no state and choose independently, so a new kind needs a decision in each.
 */
#include "model/LibraryItemKinds.h"

namespace vorn {

// Audio, music and text leave the switch and share the audio result below.
Asset::AssetType libraryAssetType(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return Asset::AssetType::image;
    case LibraryItem::Kind::video:
      return Asset::AssetType::video;
    case LibraryItem::Kind::audio:
    case LibraryItem::Kind::music:
    case LibraryItem::Kind::text:
      break;
  }
  return Asset::AssetType::audio;
}

// Unlike the asset type, this keeps music apart from audio.
CardKind libraryClipMediaKind(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return CardKind::image;
    case LibraryItem::Kind::video:
      return CardKind::video;
    case LibraryItem::Kind::audio:
      return CardKind::audio;
    case LibraryItem::Kind::music:
      return CardKind::music;
    case LibraryItem::Kind::text:
      break;
  }
  return CardKind::text;
}

// Image and video go to a video track, and every other kind, text included, to an audio track.
Track::TrackType libraryTrackType(LibraryItem::Kind kind) {
  return kind == LibraryItem::Kind::image || kind == LibraryItem::Kind::video ? Track::TrackType::video
                                                                              : Track::TrackType::audio;
}

}  // namespace vorn
