#pragma once

#include "model/Clip.h"
#include "model/Timeline.h"

#include <QHash>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// The clips of a timeline by id and the media files of the assets they use, handed with each
// render plan to the frame server and the renderer, which know clips and assets only by id. A
// plain value: built once, never changed.
struct FrameSourceIndex {
  using AssetURLResolver = std::function<std::optional<QUrl>(const QUuid& assetID)>;

  // Every clip of every track (muted, hidden and locked ones too); a later clip with the same id
  // replaces an earlier one.
  QHash<QUuid, Clip> clips;
  // Only assets some clip uses and whose URL resolved.
  QHash<QUuid, QUrl> assetURLs;

  FrameSourceIndex() = default;
  // Calls `resolveAssetURL` on this thread, once per asset that resolves and once per clip of an
  // asset that does not.
  FrameSourceIndex(const Timeline& timeline, const AssetURLResolver& resolveAssetURL);
  // The same with the asset files resolved already (assetURLsOf).
  FrameSourceIndex(const Timeline& timeline, QHash<QUuid, QUrl> resolvedAssetURLs);

  // The asset files of an index of the timeline, resolved as its constructor does.
  static QHash<QUuid, QUrl> assetURLsOf(const Timeline& timeline, const AssetURLResolver& resolveAssetURL);

  static const FrameSourceIndex& empty();

  std::optional<Clip> clip(const QUuid& id) const;

  friend bool operator==(const FrameSourceIndex&, const FrameSourceIndex&) = default;
};

// Over the clips, then the asset URLs; independent of the maps' inner order, like their equality.
std::size_t qHash(const FrameSourceIndex& index, std::size_t seed = 0);

}  // namespace vorn
