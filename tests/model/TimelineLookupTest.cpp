/*
 * Checks looking up tracks and clips by id in a timeline, and clips in a single track. A lookup
 * returns pointers into the timeline's or track's own lists, or null when nothing matches.
 * LookupTimeline repeats some ids on purpose, so that the tests can tell which of two matches is
 * taken. On a timeline or track that may be changed, the result can be written through.
 */
#include "model/Timeline.h"
#include "model/Track.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The clip lasts one second, so `early` at 0 and `late` at 4 do not overlap.
Clip lookupTestClip(const QUuid& id, double start, const QString& name) {
  return test::clipAt(start, 1).withID(id).withAsset(QUuid::createUuid()).named(name);
}

Track lookupTestTrack(const QUuid& id, Track::TrackType type, const QList<Clip>& clips) {
  return test::trackOf(type).withID(id).holding(clips);
}

// Two video tracks and an audio track; `shared` names a clip on the second and on the third track, and
// `sharedTrack` names the second and the third track, so the lookups must take the first in track order.
struct LookupTimeline {
  QUuid first = QUuid::createUuid();
  QUuid second = QUuid::createUuid();
  QUuid early = QUuid::createUuid();
  QUuid late = QUuid::createUuid();
  QUuid shared = QUuid::createUuid();
  QUuid sharedTrack = QUuid::createUuid();
  Timeline timeline;

  LookupTimeline() {
    timeline.tracks = {
        lookupTestTrack(
            first, Track::TrackType::video,
            {lookupTestClip(early, 0, QStringLiteral("early")), lookupTestClip(late, 4, QStringLiteral("late"))}),
        lookupTestTrack(sharedTrack, Track::TrackType::video, {lookupTestClip(shared, 1, QStringLiteral("upper"))}),
        lookupTestTrack(sharedTrack, Track::TrackType::audio, {lookupTestClip(shared, 2, QStringLiteral("lower"))}),
    };
  }
};

TEST(TimelineLookupTest, FindsTheFirstTrackWithTheID) {
  LookupTimeline fixture;
  const Timeline& timeline = fixture.timeline;
  ASSERT_NE(timeline.findTrack(fixture.first), nullptr);
  // Comparing addresses shows that the track in the list is returned and not a copy. Such a
  // pointer is good only as long as the list is not rebuilt.
  EXPECT_EQ(timeline.findTrack(fixture.first), &timeline.tracks.at(0));
  EXPECT_EQ(timeline.findTrack(fixture.sharedTrack), &timeline.tracks.at(1));
  EXPECT_EQ(timeline.findTrack(QUuid::createUuid()), nullptr);
  // A null id is no wildcard: it finds nothing here, as does an empty timeline below.
  EXPECT_EQ(timeline.findTrack(QUuid()), nullptr);
  EXPECT_EQ(Timeline().findTrack(fixture.first), nullptr);

  // A clip's id is no track's id.
  EXPECT_EQ(timeline.findTrack(fixture.early), nullptr);

  // The write through the found pointer must land in `edited`, on the first of the two tracks
  // sharing the id, and must not show in the fixture it was copied from.
  Timeline edited = fixture.timeline;
  Track* track = edited.findTrack(fixture.sharedTrack);
  ASSERT_NE(track, nullptr);
  track->isLocked = true;
  EXPECT_TRUE(edited.tracks.at(1).isLocked);
  EXPECT_FALSE(edited.tracks.at(2).isLocked);
  EXPECT_FALSE(fixture.timeline.tracks.at(1).isLocked);
}

TEST(TimelineLookupTest, FindsAClipOnAnyTrackWithTheTrackHoldingIt) {
  LookupTimeline fixture;
  const Timeline& timeline = fixture.timeline;

  // A ClipLocation tests true when a clip was found, with clip and track both set; otherwise both
  // are null.
  const Timeline::ClipLocation late = timeline.findClip(fixture.late);
  ASSERT_TRUE(late);
  EXPECT_EQ(late.clip, &timeline.tracks.at(0).clips.at(1));
  EXPECT_EQ(late.track, &timeline.tracks.at(0));

  // On a later track, and the first of two clips sharing an id, tracks taken in order.
  const Timeline::ClipLocation shared = timeline.findClip(fixture.shared);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared.clip->name, QStringLiteral("upper"));
  EXPECT_EQ(shared.track, &timeline.tracks.at(1));

  // A fresh id, the null id and an id that belongs to a track: the clip lookup does not match
  // track ids.
  for (const QUuid& missing : {QUuid::createUuid(), QUuid(), fixture.first}) {
    const Timeline::ClipLocation none = timeline.findClip(missing);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.clip, nullptr);
    EXPECT_EQ(none.track, nullptr);
  }
  EXPECT_FALSE(Timeline().findClip(fixture.late));
}

TEST(TimelineLookupTest, TrackFindsOnlyItsOwnClips) {
  LookupTimeline fixture;
  const Track& first = fixture.timeline.tracks.at(0);
  ASSERT_NE(first.findClip(fixture.early), nullptr);
  EXPECT_EQ(first.findClip(fixture.early), &first.clips.at(0));
  EXPECT_EQ(first.findClip(fixture.late), &first.clips.at(1));
  // `shared` is on the other two tracks, which a lookup on this track does not reach.
  EXPECT_EQ(first.findClip(fixture.shared), nullptr);
  EXPECT_EQ(first.findClip(QUuid()), nullptr);
  EXPECT_EQ(Track().findClip(fixture.early), nullptr);

  Track edited = first;
  Clip* clip = edited.findClip(fixture.late);
  ASSERT_NE(clip, nullptr);
  clip->isEnabled = false;
  EXPECT_FALSE(edited.clips.at(1).isEnabled);
  EXPECT_TRUE(edited.clips.at(0).isEnabled);
  EXPECT_TRUE(first.clips.at(1).isEnabled);
}

}  // namespace
}  // namespace vorn
