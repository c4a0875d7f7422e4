/*
 * Flattens a timeline's tracks into one hash of clips by id, next to a hash of the asset URLs
 * those clips need. The resolver constructor runs assetURLsOf first and delegates to the one that
 * takes ready URLs, so both ways of building share the clip loop. Lookups hand out copies, and
 * qHash covers the same two hashes as equality does.
 */
#include "render/frame/FrameSourceIndex.h"

namespace vorn {

FrameSourceIndex::FrameSourceIndex(const Timeline& timeline, const AssetURLResolver& resolveAssetURL)
    : FrameSourceIndex(timeline, assetURLsOf(timeline, resolveAssetURL)) {}

FrameSourceIndex::FrameSourceIndex(const Timeline& timeline, QHash<QUuid, QUrl> resolvedAssetURLs)
    : assetURLs(std::move(resolvedAssetURLs)) {
  qsizetype count = 0;
  for (const Track& track : timeline.tracks) count += track.clips.size();
  clips.reserve(count);
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) clips.insert(clip.id, clip);
  }
}

QHash<QUuid, QUrl> FrameSourceIndex::assetURLsOf(const Timeline& timeline, const AssetURLResolver& resolveAssetURL) {
  QHash<QUuid, QUrl> urls;
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (urls.contains(clip.assetID)) continue;
      if (std::optional<QUrl> url = resolveAssetURL(clip.assetID)) urls.insert(clip.assetID, *url);
    }
  }
  return urls;
}

// The static is built once, on first use, so the returned reference stays valid for later callers.
const FrameSourceIndex& FrameSourceIndex::empty() {
  static const FrameSourceIndex kEmpty;
  return kEmpty;
}

std::optional<Clip> FrameSourceIndex::clip(const QUuid& id) const {
  if (auto found = clips.constFind(id); found != clips.cend()) return *found;
  return std::nullopt;
}

std::size_t qHash(const FrameSourceIndex& index, std::size_t seed) {
  // Equal hashes may iterate in different orders; adding the entry hashes, each from seed 0, gives
  // the same sum either way.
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
