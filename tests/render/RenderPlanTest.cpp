/*
 * Checks the render plan as a value: finding a segment by frame or time, splitting a clip's
 * modifiers into geometry and the rest, and comparing and hashing whole plans. The lookups run on
 * a small plan written by hand with empty layer lists. The equality test takes its plan from
 * RenderPlanBuilder, then alters one part of a copy at a time. Equality and qHash have to cover
 * the same fields, since equal plans must have equal hashes.
 */
#include "render/plan/RenderPlan.h"
#include "render/plan/RenderPlanBuilder.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::makeClip;
using test::makeModifier;

// The ranges are half open and meet at frame 10, which belongs to the second segment. At 30 fps
// that segment starts at 1/3 s, and the plan ends after 25/30 s.
RenderPlan twoSegments() {
  RenderPlan plan;
  plan.fps = 30;
  plan.frameCount = 25;
  plan.segments = {RenderSegment{{0, 10}, {}}, RenderSegment{{10, 25}, {}}};
  return plan;
}

TEST(RenderPlanTest, SegmentLookupByFrameAndTime) {
  const RenderPlan plan = twoSegments();
  struct Case {
    std::int64_t frame;
    int segment;  // -1: none
  } frames[] = {{-1, -1}, {0, 0}, {9, 0}, {10, 1}, {24, 1}, {25, -1}};
  for (const Case& c : frames) {
    const RenderSegment* found = plan.segment(c.frame);
    // Addresses are compared, not contents: the lookup returns a pointer into the plan's own
    // segments, so it is valid no longer than they are.
    EXPECT_EQ(found, c.segment < 0 ? nullptr : &plan.segments[c.segment]) << c.frame;
  }
  EXPECT_EQ(plan.segmentAtTime(0.0), &plan.segments[0]);
  // 0.0333 * 30 is 0.999, which still belongs to frame 0: times round down, not to the nearest
  // frame.
  EXPECT_EQ(plan.segmentAtTime(0.0333), &plan.segments[0]);
  EXPECT_EQ(plan.segmentAtTime(1.0 / 3), &plan.segments[1]);  // frame 10
  // -0.01 * 30 is -0.3. Rounding towards zero would give frame 0 and wrongly find the first
  // segment.
  EXPECT_EQ(plan.segmentAtTime(-0.01), nullptr);              // frame -1
  // Neither this value nor NaN fits a 64-bit frame number, and converting them in C++ is
  // undefined, so they need an answer before any conversion.
  EXPECT_EQ(plan.segmentAtTime(1e300), nullptr);
  EXPECT_EQ(plan.segmentAtTime(std::nan("")), nullptr);

  RenderPlan still = plan;
  still.fps = 0;
  // A rate of zero gives no frame number to search by, and even time 100 gets the first segment.
  EXPECT_EQ(still.segmentAtTime(100), &still.segments[0]);
  EXPECT_EQ(RenderPlan::empty().segment(0), nullptr);
  EXPECT_EQ(RenderPlan::empty().fps, 30);
  EXPECT_EQ(RenderPlan::empty().renderSize, QSizeF(0, 0));
}

TEST(RenderPlanTest, GeometryExtractionKeepsTheLastEnabledAndDropsConform) {
  Clip clip = makeClip(1, 0, 1);
  // Transforms 1, 3 and 6 compete: 3 replaces 1, and 6 comes later but is disabled, so 3 stays.
  // The disabled crop sets nothing.
  clip.modifiers = {
      makeModifier(1, QStringLiteral("transform.2d")), makeModifier(2, QStringLiteral("filter.chromaKey"), false),
      makeModifier(3, QStringLiteral("transform.2d")), makeModifier(4, QStringLiteral("image.croprotate"), false),
      makeModifier(5, QStringLiteral("Transform.2d")), makeModifier(6, QStringLiteral("transform.2d"), false)};
  const RenderGeometry::Extraction result = RenderGeometry::extract(clip);
  EXPECT_EQ(result.geometry.transform->id, test::fixedId(3));
  EXPECT_FALSE(result.geometry.crop.has_value());
  // Geometry kinds leave the list whether or not they were used, so 1, 3, 4 and 6 are gone and the
  // rest keep their order.
  ASSERT_EQ(result.remainingModifiers.size(), 2);
  EXPECT_EQ(result.remainingModifiers[0].id, test::fixedId(2));  // disabled, but not geometry
  EXPECT_EQ(result.remainingModifiers[1].id, test::fixedId(5));  // kinds match exactly

  Clip conformOnly = makeClip(2, 0, 1);
  conformOnly.modifiers = {makeModifier(7, QStringLiteral("video.spatialConform"), false)};
  conformOnly.modifiers[0].parameters.setValue(QStringLiteral("mode"),
                                               ModifierValue::makeString(QStringLiteral("fill")));
  const RenderGeometry::Extraction bare = RenderGeometry::extract(conformOnly);
  // The disabled modifier's "fill" is not taken up, yet the modifier is still removed from the
  // list.
  EXPECT_EQ(bare.geometry.conform, SpatialConformMode::fit);
  EXPECT_TRUE(bare.remainingModifiers.isEmpty());
}

TEST(RenderPlanTest, EqualityAndHashCoverEveryField) {
  // The clips meet at 2 s under a transition of 1 s, which gives the plan plain and transition
  // segments to alter.
  Timeline timeline = test::makeTimeline({test::makeTrack(
      1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 3)}, {test::makeTransition(50, 1, 2, 1)})});
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const RenderPlan again = RenderPlanBuilder::build(timeline);
  EXPECT_EQ(plan, again);
  EXPECT_EQ(qHash(plan), qHash(again));
  EXPECT_EQ(qHash(plan, 7), qHash(again, 7));

  // Unequal values may share a hash in general; for these fixed changes a difference is demanded,
  // so a field missing from either equality or qHash shows up.
  auto differs = [&](const RenderPlan& other, const char* what) {
    EXPECT_NE(plan, other) << what;
    EXPECT_NE(qHash(plan), qHash(other)) << what;
  };
  RenderPlan changed = plan;
  // Clearing the flag is a change only because the builder set it on the clip that leads into the
  // transition.
  changed.segments[0].layers[0].setSuppressFadeOut(false);
  differs(changed, "fade flag");
  changed = plan;
  Clip renamed = changed.segments[1].layers[0].clip();
  renamed.name = QStringLiteral("x");
  changed.segments[1].layers[0].setClip(renamed);
  differs(changed, "placeholder clip");
  changed = plan;
  RenderGeometry stretched = changed.segments[0].layers[0].geometry();
  stretched.conform = SpatialConformMode::stretch;
  changed.segments[0].layers[0].setGeometry(stretched);
  differs(changed, "geometry");
  // The setters copied the shared record: the original plan is untouched.
  EXPECT_EQ(plan, RenderPlanBuilder::build(timeline));
  changed = plan;
  changed.renderSize = QSizeF(1280, 720.000001);
  differs(changed, "render size");
  changed = plan;
  // frameCount stays as it was, so the range itself must count.
  changed.segments[3].frameRange.upperBound = 151;
  differs(changed, "frame range");

  // Layer list hashes ignore where the segment sits.
  EXPECT_EQ(hashOfLayers(plan.segments[1].layers), hashOfLayers(plan.segments[2].layers));
  // Zero and negative zero are one number.
  RenderPlan zero = RenderPlan::empty();
  RenderPlan negativeZero = zero;
  // The two zeros compare equal but differ in their bits, so a hash taken over the raw bits would
  // break the rule that equal plans hash alike.
  negativeZero.renderSize = QSizeF(-0.0, -0.0);
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(qHash(zero), qHash(negativeZero));
}

}  // namespace
}  // namespace vorn
