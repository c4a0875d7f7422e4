#include "render/frame/FrameSourceIndex.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTrack;

TEST(FrameSourceIndex, EmptyTimelinesGiveTheEmptyIndex) {
  const auto never = [](const QUuid&) -> std::optional<QUrl> {
    ADD_FAILURE() << "nothing to resolve";
    return std::nullopt;
  };
  EXPECT_EQ(FrameSourceIndex(Timeline(), never), FrameSourceIndex::empty());
  Timeline emptyTracks;
  emptyTracks.tracks = {makeTrack(1, Track::TrackType::video, {}), makeTrack(2, Track::TrackType::audio, {})};
  EXPECT_EQ(FrameSourceIndex(emptyTracks, never), FrameSourceIndex::empty());
  EXPECT_FALSE(FrameSourceIndex::empty().clip(fixedId(1)).has_value());
}

// Three clips of one asset on two tracks, plus a text clip: the resolver runs once for an asset that
// resolves, once per clip for one that does not; every clip is indexed, the later of two with one
// id wins.
TEST(FrameSourceIndex, IndexesEveryClipAndResolvesEachAssetOnce) {
  Clip a = makeClip(1, 0, 2);
  Clip b = makeClip(2, 2, 2);
  Clip c = makeClip(3, 0, 4);
  b.assetID = c.assetID = a.assetID;
  Clip text = makeClip(4, 0, 1, ClipKind::text);
  Clip duplicate = makeClip(1, 5, 1);
  duplicate.name = QStringLiteral("later");
  duplicate.assetID = a.assetID;
  Timeline timeline;
  timeline.tracks = {makeTrack(1, Track::TrackType::video, {a, b, text}),
                     makeTrack(2, Track::TrackType::video, {c, duplicate})};

  for (const bool resolves : {true, false}) {
    SCOPED_TRACE(resolves);
    QHash<QUuid, int> calls;
    const auto resolver = [&](const QUuid& id) -> std::optional<QUrl> {
      ++calls[id];
      if (!resolves || id == text.assetID) return std::nullopt;
      return QUrl::fromLocalFile(QStringLiteral("/media/%1.mov").arg(id.toString(QUuid::WithoutBraces)));
    };
    const FrameSourceIndex index(timeline, resolver);
    EXPECT_EQ(index.clips.size(), 4);
    EXPECT_EQ(index.clip(fixedId(1))->name, QStringLiteral("later"));
    EXPECT_EQ(index.clip(fixedId(4))->kind, ClipKind::text);
    EXPECT_EQ(calls.value(a.assetID), resolves ? 1 : 4);
    EXPECT_EQ(calls.value(text.assetID), 1);
    EXPECT_EQ(index.assetURLs.contains(a.assetID), resolves);
    EXPECT_FALSE(index.assetURLs.contains(text.assetID));

    const FrameSourceIndex again(timeline, resolver);
    EXPECT_EQ(again, index);
    EXPECT_EQ(qHash(again), qHash(index));
  }
}

}  // namespace
}  // namespace vorn
