#include "render/frame/FrameSourceIndex.h"

namespace vorn {

FrameSourceIndex::FrameSourceIndex(const Timeline& timeline, const AssetURLResolver& resolveAssetURL) {
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      clips.insert(clip.id, clip);
      if (assetURLs.contains(clip.assetID)) continue;
      if (std::optional<QUrl> url = resolveAssetURL(clip.assetID)) assetURLs.insert(clip.assetID, *url);
    }
  }
}

const FrameSourceIndex& FrameSourceIndex::empty() {
  static const FrameSourceIndex kEmpty;
  return kEmpty;
}

std::optional<Clip> FrameSourceIndex::clip(const QUuid& id) const {
  if (auto found = clips.constFind(id); found != clips.cend()) return *found;
  return std::nullopt;
}

std::size_t qHash(const FrameSourceIndex& index, std::size_t seed) {
  std::size_t clips = 0;
  for (auto entry = index.clips.cbegin(); entry != index.clips.cend(); ++entry) {
    clips += qHashMulti(0, entry.key(), entry.value());
  }
  std::size_t urls = 0;
  for (auto entry = index.assetURLs.cbegin(); entry != index.assetURLs.cend(); ++entry) {
    urls += qHashMulti(0, entry.key(), entry.value());
  }
  return qHashMulti(seed, clips, urls);
}

}  // namespace vorn
