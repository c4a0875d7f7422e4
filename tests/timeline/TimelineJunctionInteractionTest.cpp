/*
 * Checks where the button at the cut between two clips appears, how large it and the transition
 * band are, and whether a press there trims a clip or goes to the button. Most tests build a
 * two-clip lane whose cut lies at x 200 and ask for the junction hits, which the routing test then
 * passes on together with a press point and the selected clips. The last test covers how much of
 * each clip's body a transition takes away.
 */
#include "support/ModelBuilders.h"
#include "timeline/TimelineJunctionInteraction.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace J = TimelineJunctionInteraction;
using test::clipAt;

// A track with its time scale. At 100 points per second the cut at 2 s falls on x 200, the centre
// of most expected frames.
struct Lane {
  Track track;
  J::XForTime xForTime = [](double t) { return t * 100; };
};

Lane twoClipLane(std::optional<TimelineTransition> transition = std::nullopt) {
  Lane lane;
  lane.track.id = QUuid::createUuid();
  lane.track.type = Track::TrackType::video;
  lane.track.clips = {clipAt(0, 2), clipAt(2, 2)};
  if (transition) {
    // The clips get their ids here, so a caller cannot fill in the transition's ends. They must be
    // set before the transition is stored in the track, which takes a copy.
    transition->fromClipID = lane.track.clips[0].id;
    transition->toClipID = lane.track.clips[1].id;
    lane.track.transitions = {*transition};
  }
  return lane;
}

// Leaves both clip ids unset. They matter once the transition is placed in a track, not for the
// frame functions.
TimelineTransition transitionOf(double duration, TimelineTransitionAlignment alignment) {
  TimelineTransition transition;
  transition.id = QUuid::createUuid();
  transition.duration = duration;
  transition.alignment = alignment;
  return transition;
}

// A junction's key is its two clip ids as QUuid writes them, in upper case, joined by a hyphen: the selection, the
// inspector and the stored keys of pinned buttons all compare these texts.
TEST(TimelineJunctionInteraction, TransitionKeysAreBothIdsInUpperCaseJoinedByAHyphen) {
  // The fixed ids cover the null id, letters in each group and leading zeros, which a hand-written
  // formatter could drop.
  QList<QUuid> ids = {QUuid(), QUuid::fromString(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff")),
                      QUuid::fromString(QStringLiteral("0123abcd-4567-89ef-a0b1-c2d3e4f5a6b7")),
                      QUuid::fromString(QStringLiteral("f0000000-0f00-00f0-000f-10000000000e"))};
  for (int i = 0; i < 24; ++i) ids.append(QUuid::createUuid());
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const QUuid& from = ids[i];
    // Wrapping around pairs the last id with the first, so each id is tested on both sides of the
    // hyphen.
    const QUuid& to = ids[(i + 1) % ids.size()];
    SCOPED_TRACE(from.toString().toStdString());
    const QString expected =
        from.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + to.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(J::transitionKey(from, to), expected);
  }
}

TEST(TimelineJunctionInteraction, ButtonsShowNearThePointerOrWhenPinned) {
  Lane lane = twoClipLane();
  const QString key = J::transitionKey(lane.track.clips[0].id, lane.track.clips[1].id);
  EXPECT_TRUE(J::junctionHits(lane.track, lane.xForTime, std::nullopt, {}, 60, 100, 500).isEmpty());
  // The pointer reaches 54 points from the cut at 200, so 254 still counts and 254.5 does not.
  EXPECT_EQ(J::junctionHits(lane.track, lane.xForTime, std::nullopt, {}, 60, 100, 254).size(), 1);  // 54 away
  EXPECT_TRUE(J::junctionHits(lane.track, lane.xForTime, std::nullopt, {}, 60, 100, 254.5).isEmpty());
  // A selected or pinned key shows the button however far away the pointer is. A lane without
  // height or a text track shows none even then.
  EXPECT_EQ(J::junctionHits(lane.track, lane.xForTime, key, {}, 60, 100, 900).size(), 1);
  EXPECT_EQ(J::junctionHits(lane.track, lane.xForTime, std::nullopt, {key}, 60, 100, 900).size(), 1);
  EXPECT_TRUE(J::junctionHits(lane.track, lane.xForTime, key, {}, 0, 100, 200).isEmpty());
  lane.track.type = Track::TrackType::text;
  EXPECT_TRUE(J::junctionHits(lane.track, lane.xForTime, key, {}, 60, 100, 200).isEmpty());
}

TEST(TimelineJunctionInteraction, FramesOfButtonsAndBands) {
  // The button is 54 points wide around the cut, 200 - 27 = 173, and leaves 5 points free above
  // and below in a 60 point lane.
  EXPECT_EQ(J::buttonFrame(200, 60), QRectF(173, 5, 54, 50));
  // A 20 point lane would leave 10 points between the margins. The button is held at 38 around the
  // middle at y 10, so it starts at -9 and sticks out of the lane.
  EXPECT_EQ(J::buttonFrame(200, 20), QRectF(173, 5 + 5 - 19, 54, 38));  // short lanes keep 38 points
  EXPECT_EQ(J::placeholderFrame(60), QRectF(10, 0, 34, 50));
  const TimelineTransitionJunction wide{QUuid(), QUuid(), 2,
                                        transitionOf(1.0, TimelineTransitionAlignment::centered)};
  // A centred second covers 100 points, from 150 to 250. That is more than the button's 54, so the
  // frame grows to match.
  EXPECT_EQ(J::junctionFrame(wide, 200, 60, 100), QRectF(150, 5, 100, 50));  // exactly as wide as the band
  // A transition without duration still gets a band one point wide, which ends on the cut.
  EXPECT_EQ(J::bandFrame(transitionOf(0, TimelineTransitionAlignment::endsOnCut), 200, 60, 100),
            QRectF(199, 5, 1, 50));
}

TEST(TimelineJunctionInteraction, PressRoutingNearACut) {
  Lane lane = twoClipLane();
  const QUuid a = lane.track.clips[0].id;
  const QUuid b = lane.track.clips[1].id;
  const auto hits = J::junctionHits(lane.track, lane.xForTime, std::nullopt, {}, 60, 100, 200);
  ASSERT_EQ(hits.size(), 1);
  struct Case {
    double x;
    QSet<QUuid> selected;
    std::optional<QUuid> trimmed;
    std::optional<ClipTrimEdge> edge;
  };
  const Case cases[] = {
      {200, {}, b, ClipTrimEdge::left},
      {200, {a, b}, b, ClipTrimEdge::left},
      {195, {}, a, ClipTrimEdge::right},
      {190, {}, a, ClipTrimEdge::right},           // 10 points still trims
      {189, {}, std::nullopt, std::nullopt},       // farther is left to the button
      {205, {a}, a, ClipTrimEdge::right},          // the selected clip wins
  };
  for (const Case& c : cases) {
    const auto routing = J::routing(QPointF(c.x, 20), hits, c.selected);
    // A routing is returned for each press inside the button's frame, even at 189, where it names
    // no clip to trim. An empty result means that the press missed the button.
    ASSERT_TRUE(routing.has_value()) << c.x;
    EXPECT_EQ(routing->trimClipID, c.trimmed) << c.x;
    EXPECT_EQ(routing->trimEdge, c.edge) << c.x;
  }
  EXPECT_FALSE(J::routing(QPointF(500, 20), hits, {}).has_value());
  // Max edges are outside the frame.
  EXPECT_FALSE(J::routing(QPointF(hits[0].frame.right(), 20), hits, {}).has_value());
}

TEST(TimelineTransitionClipTrimInsets, InsetsAndBodies) {
  Lane lane = twoClipLane(transitionOf(0, TimelineTransitionAlignment::centered));
  const auto junctions = lane.track.transitionJunctions();
  auto insets = TimelineTransitionClipTrimInsets::insetsByClip(junctions, lane.xForTime, 100);
  // The band is at least one point wide, and centred on the cut it takes half a point from each
  // clip.
  EXPECT_DOUBLE_EQ(insets[lane.track.clips[0].id].right, 0.5);
  EXPECT_DOUBLE_EQ(insets[lane.track.clips[1].id].left, 0.5);

  // Ten seconds are 1000 points, all after the cut. The first clip therefore gets no entry, and
  // the second loses more than its own 200 points.
  Lane wide = twoClipLane(transitionOf(10, TimelineTransitionAlignment::startsOnCut));
  const auto wideInsets =
      TimelineTransitionClipTrimInsets::insetsByClip(wide.track.transitionJunctions(), wide.xForTime, 100);
  EXPECT_FALSE(wideInsets.contains(wide.track.clips[0].id));
  const QRectF body = TimelineTransitionClipTrimInsets::bodyRect(QRectF(200, 0, 200, 40), wide.track.clips[1].id,
                                                                 wideInsets);
  // The width stops at 0 instead of turning negative.
  EXPECT_EQ(body.width(), 0);  // wider than the clip: nothing left to draw
  // A clip without an entry gets its rectangle back unchanged.
  EXPECT_EQ(TimelineTransitionClipTrimInsets::bodyRect(QRectF(0, 0, 200, 40), QUuid::createUuid(), wideInsets),
            QRectF(0, 0, 200, 40));
}

}  // namespace
}  // namespace vorn
