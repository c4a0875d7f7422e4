/*
 * Checks how a timeline becomes a plan: a list of frame ranges, each with the layers to draw from
 * bottom to top. The first tests write the expected plan as short texts, which describe makes from
 * the layers and expectSegments compares. A slow second builder, referencePlan, then states the
 * same rules by plain rescanning and is held against the real one on random timelines. The last
 * test runs a chain of edits through one memo, comparing each plan with one built without it and
 * counting the tracks made again. Times are in seconds, ranges in frames.
 */
#include "render/plan/RenderPlanBuilder.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;

// A short text per layer, e.g. "media 1 -in +out", "transition 50", so whole plans compare at a glance.
QString describe(const RenderLayer& layer) {
  // Reads the last twelve characters of the id as a decimal number, so it suits only ids whose
  // tail has no hex letters; those would read as 0.
  auto number = [](const QUuid& id) {
    return QString::number(id.toString(QUuid::WithoutBraces).right(12).toLongLong());
  };
  QString text = toStoredText(layer.source().sourceCase()) + QLatin1Char(' ');
  // A transition layer is named by its transition; the other sources must have a clip id, which is
  // read without a check.
  if (const auto* t = layer.source().asTransition())
    text += number(t->desc.transitionID);
  else
    text += number(*layer.source().clipID());
  if (layer.suppressFadeIn()) text += QStringLiteral(" -in");
  if (layer.suppressFadeOut()) text += QStringLiteral(" -out");
  return text;
}

// The range includes from and excludes to. The order of the layer texts counts, lowest layer
// first.
struct Expected {
  std::int64_t from;
  std::int64_t to;
  QStringList layers;
};

void expectSegments(const RenderPlan& plan, const std::vector<Expected>& expected) {
  // The loop below uses positions of the expected list in the plan, so the counts have to agree
  // first. A failure here leaves this helper, not the test that called it.
  ASSERT_EQ(plan.segments.size(), qsizetype(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RenderSegment& segment = plan.segments[qsizetype(i)];
    SCOPED_TRACE("segment " + std::to_string(i));
    EXPECT_EQ(segment.frameRange.lowerBound, expected[i].from);
    EXPECT_EQ(segment.frameRange.upperBound, expected[i].to);
    QStringList layers;
    for (const RenderLayer& layer : segment.layers) layers << describe(layer);
    EXPECT_EQ(layers, expected[i].layers);
  }
}

// Clips from 0 to 2 s and 2 to 5 s with a one-second transition at the cut, which is frame 60 of
// 150 at 30 fps.
Timeline crossDissolveTimeline(TimelineTransitionAlignment alignment,
                               TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve) {
  return makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 3)},
                                 {makeTransition(50, 1, 2, 1, alignment, kind)})});
}

TEST(RenderPlanBuilderTest, CentredCrossDissolveCutsFourSegments) {
  const RenderPlan plan = RenderPlanBuilder::build(crossDissolveTimeline(TimelineTransitionAlignment::centered));
  EXPECT_EQ(plan.fps, 30);
  EXPECT_EQ(plan.frameCount, 150);
  EXPECT_EQ(plan.renderSize, QSizeF(1280, 720));
  // The window is 2 s less and plus half a second, frames 45 to 75. The clip edges at frame 60 cut
  // it in two, and equal neighbours are not joined again.
  expectSegments(plan, {{0, 45, {"media 1 -out"}},
                        {45, 60, {"transition 50"}},
                        {60, 75, {"transition 50"}},
                        {75, 150, {"media 2 -in"}}});
  const RenderLayer& running = plan.segments[1].layers[0];
  const RenderTransitionSpec& desc = running.source().asTransition()->desc;
  EXPECT_EQ(desc.cutTime, 2);
  EXPECT_FALSE(desc.usesLiveMainFrame);
  EXPECT_EQ(desc.renderClipID, fixedId(50));
  EXPECT_EQ(running.source().timelineTrackID(), fixedId(501));
  EXPECT_EQ(running.clip().id, fixedId(50));
  EXPECT_TRUE(running.clip().assetID.isNull());
  EXPECT_EQ(running.clip().duration, 1);
  EXPECT_EQ(running.clip().sourceDuration, 1);
  EXPECT_TRUE(running.clip().modifiers.isEmpty());
  EXPECT_EQ(running.geometry(), RenderGeometry::standard());
}

TEST(RenderPlanBuilderTest, AlignmentsAndFiltersMoveTheWindow) {
  // The window is 1 to 2 s, frames 30 to 60. Its end falls on the clip edge, so there are three
  // segments instead of four.
  expectSegments(RenderPlanBuilder::build(crossDissolveTimeline(TimelineTransitionAlignment::endsOnCut)),
                 {{0, 30, {"media 1 -out"}}, {30, 60, {"transition 50"}}, {60, 150, {"media 2 -in"}}});
  // Starting on the cut gives 2 to 3 s, frames 60 to 90.
  expectSegments(RenderPlanBuilder::build(crossDissolveTimeline(TimelineTransitionAlignment::startsOnCut)),
                 {{0, 60, {"media 1 -out"}}, {60, 90, {"transition 50"}}, {90, 150, {"media 2 -in"}}});
  // No transitions admitted: no window, no fade suppression.
  expectSegments(RenderPlanBuilder::build(crossDissolveTimeline(TimelineTransitionAlignment::centered), QSet<QUuid>{}),
                 {{0, 60, {"media 1"}}, {60, 150, {"media 2"}}});
  // Naming the transition gives the same plan as passing no filter. An empty set is different from
  // no filter: it admits nothing.
  expectSegments(
      RenderPlanBuilder::build(crossDissolveTimeline(TimelineTransitionAlignment::centered), QSet<QUuid>{fixedId(50)}),
      {{0, 45, {"media 1 -out"}},
       {45, 60, {"transition 50"}},
       {60, 75, {"transition 50"}},
       {75, 150, {"media 2 -in"}}});
}

TEST(RenderPlanBuilderTest, OnlyDipsDrawFromTheLiveMainFrame) {
  // Going through the whole list of kinds means that a kind added to it is expected not to use the
  // live frame unless it is named as a dip here.
  for (TimelineTransitionKind kind : kAllTimelineTransitionKinds) {
    const RenderPlan plan =
        RenderPlanBuilder::build(crossDissolveTimeline(TimelineTransitionAlignment::centered, kind));
    const bool dip = kind == TimelineTransitionKind::dipToBlack || kind == TimelineTransitionKind::dipToWhite;
    EXPECT_EQ(plan.segments[1].layers[0].source().asTransition()->desc.usesLiveMainFrame, dip)
        << toStoredText(kind).toStdString();
  }
}

TEST(RenderPlanBuilderTest, TransitionsThatNoLongerJoinNeighboursAreLeftOut) {
  // Clips moved apart by more than a millisecond.
  expectSegments(
      RenderPlanBuilder::build(makeTimeline({makeTrack(
          1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2.5, 2.5)}, {makeTransition(50, 1, 2, 1)})})),
      {{0, 60, {"media 1"}}, {60, 75, {}}, {75, 150, {"media 2"}}});
  // The incoming clip is disabled: it still cuts segments but never draws.
  Clip disabled = makeClip(2, 2, 3);
  // Clip 1 loses its "-out" as well, since a transition that is left out suppresses no fades.
  disabled.isEnabled = false;
  expectSegments(RenderPlanBuilder::build(makeTimeline({makeTrack(
                     1, Track::TrackType::video, {makeClip(1, 0, 2), disabled}, {makeTransition(50, 1, 2, 1)})})),
                 {{0, 60, {"media 1"}}, {60, 150, {}}});
  // A negative duration: an empty window at the cut, fades still suppressed.
  expectSegments(
      RenderPlanBuilder::build(makeTimeline({makeTrack(
          1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 3)}, {makeTransition(50, 1, 2, -1)})})),
      {{0, 60, {"media 1 -out"}}, {60, 150, {"media 2 -in"}}});
  // Transitions on a text track never take part.
  expectSegments(
      RenderPlanBuilder::build(makeTimeline({makeTrack(
          1, Track::TrackType::text, {makeClip(1, 0, 2), makeClip(2, 2, 3)}, {makeTransition(50, 1, 2, 1)})})),
      {{0, 60, {"media 1"}}, {60, 150, {"media 2"}}});
}

// Frame 30 stays a boundary though transition 51 is drawn on both sides of it. Clip 3 is still
// "-in" from frame 90, a second after the window of 51 has closed: the suppression belongs to the
// clip, not to the time near the window.
TEST(RenderPlanBuilderTest, OverlappingWindowsDrawTheFirstListed) {
  const Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1), makeClip(2, 1, 1), makeClip(3, 2, 2)},
                              {makeTransition(51, 2, 3, 2, TimelineTransitionAlignment::endsOnCut),
                               makeTransition(50, 1, 2, 2, TimelineTransitionAlignment::startsOnCut)})});
  // Windows: 51 covers 0..2 s, 50 covers 1..3 s; where both run, 51 (listed first) wins.
  expectSegments(RenderPlanBuilder::build(timeline), {{0, 30, {"transition 51"}},
                                                      {30, 60, {"transition 51"}},
                                                      {60, 90, {"transition 50"}},
                                                      {90, 120, {"media 3 -in"}}});
}

TEST(RenderPlanBuilderTest, TracksStackBottomToTopAndWithinATrackByKind) {
  // The text clip comes first in its track's list, yet the result has adjustment, media, still:
  // the kind decides before the list order does.
  Clip text = makeClip(3, 0, 1, ClipKind::text);
  Clip adjustment = makeClip(4, 0, 1, ClipKind::adjustment);
  // The first track in the list is the topmost, so clip 10 is expected as the last layer.
  Track first = makeTrack(0, Track::TrackType::video, {makeClip(10, 0, 1)});
  Track mixed = makeTrack(1, Track::TrackType::video, {text, makeClip(2, 0, 1), adjustment});
  Track last = makeTrack(2, Track::TrackType::video, {makeClip(12, 0, 1)});
  Track audio = makeTrack(3, Track::TrackType::audio, {makeClip(13, 0, 3, ClipKind::media, CardKind::audio)});
  const RenderPlan plan = RenderPlanBuilder::build(makeTimeline({first, mixed, last, audio}));
  // The audio clip lengthens the plan; its frames have nothing to draw.
  expectSegments(plan, {{0, 30, {"media 12", "adjustment 4", "media 2", "still 3", "media 10"}}, {30, 90, {}}});

  // Mute, solo, lock and lane role play no part in the picture.
  Track muted = last;
  // The whole plans are compared, so these flags may not alter boundaries either.
  muted.isMuted = true;
  muted.isSolo = true;
  muted.isLocked = true;
  muted.laneRole = TrackLaneRole::videoAdjustment;
  EXPECT_EQ(RenderPlanBuilder::build(makeTimeline({first, mixed, muted, audio})), plan);

  mixed.isVisible = false;
  // If the hidden track took part, this clip would add cuts at frames 15 and 21; the single
  // segment shows that a hidden track gives neither layers nor boundaries.
  mixed.clips.append(makeClip(20, 0.5, 0.2));
  expectSegments(RenderPlanBuilder::build(makeTimeline({first, mixed, last})), {{0, 30, {"media 12", "media 10"}}});
}

TEST(RenderPlanBuilderTest, FiltersAndDisabledClipsCutButDoNotDraw) {
  // Disabled from 1 to 2 s, it still puts boundaries at frames 30 and 60.
  Clip disabled = makeClip(2, 1, 1);
  disabled.isEnabled = false;
  Clip image = makeClip(3, 0, 3, ClipKind::media, CardKind::image);
  Clip caption = makeClip(4, 0, 3, ClipKind::caption);
  // The second track lies below the first, so both stills come before the media clip.
  const Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 3), disabled}),
                                          makeTrack(2, Track::TrackType::video, {image, caption})});
  expectSegments(RenderPlanBuilder::build(timeline), {{0, 30, {"still 3", "still 4", "media 1"}},
                                                      {30, 60, {"still 3", "still 4", "media 1"}},
                                                      {60, 90, {"still 3", "still 4", "media 1"}}});
  // The last argument filters media clips only: with an empty set the image and the caption stay,
  // and so do the boundaries of the clips left out.
  expectSegments(RenderPlanBuilder::build(timeline, std::nullopt, QSet<QUuid>{}),
                 {{0, 30, {"still 3", "still 4"}}, {30, 60, {"still 3", "still 4"}}, {60, 90, {"still 3", "still 4"}}});
}

TEST(RenderPlanBuilderTest, LayerClipsLoseOnlyTheirGeometryModifiers) {
  Clip clip = makeClip(1, 0, 1);
  clip.modifiers = {test::makeModifier(1, QStringLiteral("transform.2d")),
                    test::makeModifier(2, QStringLiteral("image.croprotate")),
                    test::makeModifier(3, QStringLiteral("video.spatialConform")),
                    test::makeModifier(4, QStringLiteral("color.adjust"))};
  // Index 2 is the conform modifier; the mode has to come out in the layer's geometry.
  clip.modifiers[2].parameters.setValue(QStringLiteral("mode"), ModifierValue::makeString(QStringLiteral("fill")));
  Clip adjustment = makeClip(2, 0, 1, ClipKind::adjustment);
  // The adjustment clip gets the same four modifiers to show that its layer keeps them all and has
  // standard geometry.
  adjustment.modifiers = clip.modifiers;
  const RenderPlan plan =
      RenderPlanBuilder::build(makeTimeline({makeTrack(1, Track::TrackType::video, {clip, adjustment})}));
  ASSERT_EQ(plan.segments.size(), 1);
  // Listed second in the track but drawn first, because adjustments come before media.
  const RenderLayer& adjustmentLayer = plan.segments[0].layers[0];
  const RenderLayer& mediaLayer = plan.segments[0].layers[1];
  EXPECT_EQ(adjustmentLayer.clip(), adjustment);
  EXPECT_EQ(adjustmentLayer.geometry(), RenderGeometry::standard());
  ASSERT_EQ(mediaLayer.clip().modifiers.size(), 1);
  EXPECT_EQ(mediaLayer.clip().modifiers[0].kindID, QStringLiteral("color.adjust"));
  EXPECT_EQ(mediaLayer.geometry().conform, SpatialConformMode::fill);
  EXPECT_EQ(mediaLayer.geometry().transform->id, fixedId(1));
  EXPECT_EQ(mediaLayer.geometry().crop->id, fixedId(2));
  EXPECT_EQ(mediaLayer.clip().name, clip.name);
}

TEST(RenderPlanBuilderTest, EmptyAndSubFrameTimelines) {
  // Without clips there are no segments, but the frame rate and size still come from the settings.
  const RenderPlan none = RenderPlanBuilder::build(makeTimeline({}, FrameRate::fps24));
  EXPECT_EQ(none.frameCount, 0);
  EXPECT_TRUE(none.segments.isEmpty());
  EXPECT_EQ(none.fps, 24);
  EXPECT_EQ(none.renderSize, QSizeF(1280, 720));

  // Half a frame: frame 0 starts inside it and shows it.
  expectSegments(
      RenderPlanBuilder::build(makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1.0 / 60)})})),
      {{0, 1, {"media 1"}}});
  // A clip shorter than a frame in which frame 15 (0.5 s) starts shows on that frame alone; one in which no frame
  // starts shows on none.
  expectSegments(RenderPlanBuilder::build(makeTimeline(
                     {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1), makeClip(2, 0.49, 0.02)})})),
                 {{0, 15, {"media 1"}}, {15, 16, {"media 1", "media 2"}}, {16, 30, {"media 1"}}});
  // From 0.45 to 0.46 s is frame 13.5 to 13.8, and both round up to 14. The clip leaves one
  // boundary there and an empty range of its own.
  expectSegments(RenderPlanBuilder::build(makeTimeline(
                     {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1), makeClip(2, 0.45, 0.01)})})),
                 {{0, 14, {"media 1"}}, {14, 30, {"media 1"}}});
  // A time that is not a number draws nothing and breaks nothing.
  expectSegments(RenderPlanBuilder::build(makeTimeline(
                     {makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1), makeClip(2, std::nan(""), 1)})})),
                 {{0, 30, {"media 1"}}});
}

TEST(RenderPlanBuilderTest, PlaceholderOfAnInstantTransitionLastsAMillisecond) {
  const RenderPlan plan = RenderPlanBuilder::build(makeTimeline({makeTrack(
      1, Track::TrackType::video, {makeClip(1, 0, 1), makeClip(2, 1, 1)}, {makeTransition(50, 1, 2, 0.1)})}));
  // 0.1 s centred on 1 s: frames 29 (0.95 s rounds away to 28.5 -> 29) to 32 (1.05 s -> 31.5 -> 32).
  ASSERT_EQ(plan.segments.size(), 4);
  // The clip edge at 1 s is frame 30, so it ends the first part of the window after a single
  // frame.
  EXPECT_EQ(plan.segments[1].frameRange, (RenderSegment::FrameRange{29, 30}));
  TimelineTransition instant = makeTransition(50, 1, 2, 0);
  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1), makeClip(2, 1, 1)}, {instant})});
  // An instant transition is never running, so look at its placeholder through a long sibling.
  timeline.tracks[0].transitions.append(makeTransition(51, 1, 2, 0.5));
  // With no length the window is empty, so transition 50 can never be the one running.
  timeline.tracks[0].transitions[0].duration = 0;
  const RenderPlan withSibling = RenderPlanBuilder::build(timeline);
  // Without this flag the check inside the loops would also pass on a plan that has no transition
  // layer.
  bool sawSibling = false;
  for (const RenderSegment& s : withSibling.segments) {
    for (const RenderLayer& l : s.layers) {
      if (const auto* t = l.source().asTransition()) {
        sawSibling = true;
        EXPECT_EQ(t->desc.transitionID, fixedId(51));
      }
    }
  }
  EXPECT_TRUE(sawSibling);
}

// The builder's rules applied literally: every segment rescans every clip and window.
RenderPlan referencePlan(const Timeline& timeline, const std::optional<QSet<QUuid>>& transitionIDs,
                         const std::optional<QSet<QUuid>>& clipIDs) {
  RenderPlan plan;
  plan.fps = framesPerSecond(timeline.settings.frameRate);
  plan.renderSize = QSizeF(double(timeline.settings.resolution.width), double(timeline.settings.resolution.height));
  // The first frame whose start is at or after `s`, by comparing frame starts with it.
  const auto firstFrameFrom = [&](double s) {
    // The product can be off by a rounding error, so it is only a first guess. The two loops then
    // move it until frame k starts at or after s and frame k - 1 before it. Negative times give
    // frame 0.
    auto k = std::int64_t(std::max(0.0, std::ceil(s * plan.fps)));
    while (k > 0 && double(k - 1) / plan.fps >= s) --k;
    while (double(k) / plan.fps < s) ++k;
    return k;
  };
  // Every frame that starts before the end.
  plan.frameCount = firstFrameFrom(timeline.duration());
  // A plan without frames keeps its rate and size but gets no segments.
  if (plan.frameCount < 1) {
    plan.frameCount = 0;
    return plan;
  }
  // Filled from the end of the list, so the lowest track comes first. The pointers lead into the
  // caller's timeline, which has to outlive them.
  QList<const Track*> tracks;
  for (qsizetype i = timeline.tracks.size() - 1; i >= 0; --i) {
    const Track& t = timeline.tracks[i];
    if (t.isVisible && t.type != Track::TrackType::audio) tracks << &t;
  }
  // An admitted transition with its cut and window in seconds; start belongs to the window, end
  // does not.
  struct Cut {
    TimelineTransition transition;
    double cut, start, end;
  };
  // Each list keeps the order of the track's transitions, on which the choice between overlapping
  // windows rests.
  QHash<QUuid, QList<Cut>> cuts;
  // The set sorts the boundaries and drops duplicates. With 0 and the frame count always in it,
  // the segments cover the whole plan without a gap.
  std::set<std::int64_t> bounds{0, plan.frameCount};
  auto bound = [&](double s) {
    // NaN compares false with everything, so the search above would take it for frame 0; it is
    // skipped instead.
    if (std::isnan(s)) return;
    const std::int64_t f = firstFrameFrom(s);
    if (f <= plan.frameCount) bounds.insert(f);
  };
  for (const Track* t : tracks) {
    const auto junctions = t->transitionJunctions();
    for (const TimelineTransition& tr : t->transitions) {
      bool isJunction = false;
      // A transition takes part only if the track still reports its two clips as joined.
      for (const auto& j : junctions) isJunction |= j.fromClipID == tr.fromClipID && j.toClipID == tr.toClipID;
      const Clip* from = nullptr;
      for (const Clip& c : t->clips) {
        if (c.id == tr.fromClipID) {
          from = &c;
          break;
        }
      }
      if (!isJunction || !from || (transitionIDs && !transitionIDs->contains(tr.id))) continue;
      const double cut = from->startTime + from->duration;
      // Written so that NaN, like a negative length, becomes 0.
      const double d = tr.duration >= 0 ? tr.duration : 0;
      const double s = tr.alignment == TimelineTransitionAlignment::endsOnCut  ? cut - d
                       : tr.alignment == TimelineTransitionAlignment::centered ? cut - d / 2
                                                                               : cut;
      // The window is snapped to ticks of 1/600 s.
      const double start = std::llround(s * 600) / 600.0;
      // Start and length are rounded apart and then added, so the position of the cut never
      // changes the window's length. A start of 100.4 ticks and a length of 50.4 end at 150, while
      // rounding their sum, 150.8, would give 151.
      const double end = (std::llround(s * 600) + std::llround(d * 600)) / 600.0;
      cuts[t->id] << Cut{tr, cut, start, end};
      // A window that turns out empty still sets its boundary, and its transition still suppresses
      // fades.
      bound(start);
      bound(end);
    }
    // Every clip of a drawn track cuts, including disabled and filtered ones.
    for (const Clip& c : t->clips) {
      bound(c.startTime);
      bound(c.startTime + c.duration);
    }
  }
  const std::vector<std::int64_t> b(bounds.begin(), bounds.end());
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    // A frame shows what its start lies in; every frame of a segment shows the same.
    const double time = double(b[i]) / plan.fps;
    RenderSegment segment{{b[i], b[i + 1]}, {}};
    for (const Track* t : tracks) {
      auto active = [&](const Clip& c) {
        // The end is excluded, so of two clips that meet at a cut only the later one shows on the
        // cut's frame. A NaN start fails both comparisons.
        return c.isEnabled && c.startTime <= time && time < c.startTime + c.duration;
      };
      // Adjustments come first and before the look at transitions, so a running window does not
      // hide them. The clip filter does not touch them.
      for (const Clip& c : t->clips) {
        if (c.kind == ClipKind::adjustment && active(c))
          segment.layers << RenderLayer{RenderLayerSource::adjustment(c.id), c, RenderGeometry::standard(), false,
                                        false};
      }
      const Cut* running = nullptr;
      // The list is a temporary that ends with the loop, so running may be tested afterwards but
      // not read.
      for (const Cut& cut : cuts.value(t->id)) {
        if (cut.start <= time && time < cut.end) {
          running = &cut;
          break;
        }
      }
      if (running) {
        // The description is left empty; the random test compares only the track of such layers.
        // The transition replaces all media and stills of its track.
        segment.layers << RenderLayer{RenderLayerSource::transition(t->id, {}), {}, {}, false, false};
        continue;
      }
      auto layerOf = [&](const Clip& c, bool still) {
        bool in = false, out = false;
        // Every admitted transition of the track counts here, whether or not its window is near
        // this segment.
        for (const Cut& cut : cuts.value(t->id)) {
          in |= cut.transition.toClipID == c.id;
          out |= cut.transition.fromClipID == c.id;
        }
        // Geometry modifiers move into the layer's geometry, and the copied clip keeps the others.
        auto extraction = RenderGeometry::extract(c);
        Clip copy = c;
        copy.modifiers = extraction.remainingModifiers;
        return RenderLayer{still ? RenderLayerSource::still(t->id, c.id) : RenderLayerSource::media(t->id, c.id), copy,
                           extraction.geometry, in, out};
      };
      // Media and stills take two passes, so that stills lie above media wherever they stand in
      // the list.
      for (const Clip& c : t->clips) {
        const bool still = c.kind == ClipKind::text || c.kind == ClipKind::caption || c.mediaKind == CardKind::image;
        if (c.kind == ClipKind::media && !still && active(c) && (!clipIDs || clipIDs->contains(c.id)))
          segment.layers << layerOf(c, false);
      }
      for (const Clip& c : t->clips) {
        // The image kind matters only on media clips here. No clip filter is asked, unlike in the
        // pass above.
        const bool still = c.kind == ClipKind::text || c.kind == ClipKind::caption ||
                           (c.kind == ClipKind::media && c.mediaKind == CardKind::image);
        if (still && active(c)) segment.layers << layerOf(c, true);
      }
    }
    plan.segments << segment;
  }
  return plan;
}

TEST(RenderPlanBuilderTest, SweepAgreesWithRescanningOnRandomTimelines) {
  // The fixed seed lets a failing round be repeated with the same build. One generator feeds
  // everything, so an added or removed draw changes all the timelines after it.
  std::mt19937 random(2024);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QList<Track> tracks;
    int nextId = 1;
    QList<QUuid> allClipIds, allTransitionIds;
    for (int ti = 0; ti < 4; ++ti) {
      // Two video tracks, a text track, and an audio track that can lengthen the plan but never
      // draws.
      const Track::TrackType type = ti == 3   ? Track::TrackType::audio
                                    : ti == 2 ? Track::TrackType::text
                                              : Track::TrackType::video;
      QList<Clip> clips;
      double cursor = uniform(0, 2);
      for (int ci = 0; ci < 8; ++ci) {
        // Of ten rolls, 0 gives an adjustment, 1 a text, 2 an image, and the other seven plain
        // video.
        const int kindRoll = int(random() % 10);
        const ClipKind kind = kindRoll == 0 ? ClipKind::adjustment : kindRoll == 1 ? ClipKind::text : ClipKind::media;
        Clip clip =
            makeClip(nextId++, cursor, uniform(0.01, 2), kind, kindRoll == 2 ? CardKind::image : CardKind::video);
        clip.isEnabled = random() % 8 != 0;
        allClipIds << clip.id;
        clips << clip;
        // Butt joins, gaps and overlaps.
        const int gapRoll = int(random() % 3);
        // An overlap may be longer than the clip itself, so a clip can start before the one listed
        // ahead of it.
        cursor = clip.startTime + clip.duration + (gapRoll == 0 ? 0 : gapRoll == 1 ? uniform(0, 1) : -uniform(0, 0.5));
      }
      QList<TimelineTransition> transitions;
      for (int k = 0; k + 1 < clips.size(); ++k) {
        if (random() % 2) continue;
        // The zeros are fillers, replaced below by the ids of the two clips. Lengths may be
        // negative, and many pairs have a gap or overlap, so transitions that must be left out
        // occur as well.
        TimelineTransition tr =
            makeTransition(nextId++, 0, 0, uniform(-0.2, 1.5), TimelineTransitionAlignment(random() % 3),
                           TimelineTransitionKind(random() % 6));
        tr.fromClipID = clips[k].id;
        tr.toClipID = clips[k + 1].id;
        allTransitionIds << tr.id;
        transitions << tr;
      }
      Track track = makeTrack(ti, type, clips, transitions);
      track.isVisible = random() % 6 != 0;
      tracks << track;
    }
    const Timeline timeline = makeTimeline(tracks, FrameRate(random() % 5));
    std::optional<QSet<QUuid>> transitionFilter, clipFilter;
    // One round in three has both filters, which start empty and take in about half the
    // transitions and two thirds of the clips. In the other rounds they stay unset and admit
    // everything.
    if (round % 3 == 1) {
      transitionFilter = QSet<QUuid>{};
      for (const QUuid& id : allTransitionIds)
        if (random() % 2) transitionFilter->insert(id);
      clipFilter = QSet<QUuid>{};
      for (const QUuid& id : allClipIds)
        if (random() % 3) clipFilter->insert(id);
    }
    const RenderPlan built = RenderPlanBuilder::build(timeline, transitionFilter, clipFilter);
    const RenderPlan expected = referencePlan(timeline, transitionFilter, clipFilter);
    // These counts stop the test at once, because the loops below use one plan's positions in the
    // other.
    ASSERT_EQ(built.frameCount, expected.frameCount);
    ASSERT_EQ(built.segments.size(), expected.segments.size());
    for (qsizetype i = 0; i < built.segments.size(); ++i) {
      const RenderSegment& a = built.segments[i];
      const RenderSegment& b = expected.segments[i];
      ASSERT_EQ(a.frameRange, b.frameRange) << i;
      ASSERT_EQ(a.layers.size(), b.layers.size()) << i;
      for (qsizetype l = 0; l < a.layers.size(); ++l) {
        // The reference fills in only the track of a transition layer, so the rest of it cannot be
        // compared.
        if (a.layers[l].source().asTransition()) {
          EXPECT_TRUE(b.layers[l].source().asTransition() != nullptr);
          EXPECT_EQ(a.layers[l].source().timelineTrackID(), b.layers[l].source().timelineTrackID());
        } else {
          // Other layers must agree in full: source, clip with its remaining modifiers, geometry
          // and both fade flags.
          EXPECT_EQ(a.layers[l], b.layers[l]) << "segment " << i << " layer " << l;
        }
      }
    }
  }
}

// A run of edits, each built with the memo of the builds before it: the plan is the one a build without memo makes,
// and only the tracks the edit changed are made again.
TEST(RenderPlanBuilderTest, AMemoRebuildsOnlyTheEditedTracksAndGivesTheSamePlan) {
  Clip text = makeClip(30, 0.5, 2, ClipKind::text);
  Clip adjustment = makeClip(31, 1, 1, ClipKind::adjustment);
  Timeline timeline = makeTimeline(
      {makeTrack(1, Track::TrackType::text, {text}),
       makeTrack(2, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 3), makeClip(3, 5, 1), adjustment},
                 {makeTransition(50, 1, 2, 1), makeTransition(51, 2, 3, 0.5, TimelineTransitionAlignment::endsOnCut)}),
       makeTrack(3, Track::TrackType::video,
                 {makeClip(10, 0.25, 4, ClipKind::media, CardKind::image), makeClip(11, 4.25, 2)}),
       makeTrack(4, Track::TrackType::audio, {makeClip(20, 0, 7, ClipKind::media, CardKind::audio)})});
  // Looks a track up by id rather than by position, since one edit puts a new track in front. If
  // none matches, the failure is recorded and the first track stands in, as a reference has to be
  // returned.
  const auto track = [&](int id) -> Track& {
    for (Track& t : timeline.tracks) {
      if (t.id == fixedId(500 + id)) return t;
    }
    ADD_FAILURE() << "no track " << id;
    return timeline.tracks.first();
  };
  std::optional<QSet<QUuid>> transitions;
  std::optional<QSet<QUuid>> clips;

  // The two counts are what the memo should report for the build right after this edit.
  struct Edit {
    const char* what;
    std::function<void()> apply;
    int reused;
    int built;
  };
  // The edits add up and run in this order, so each pair of counts depends on the rows above it.
  // The audio track is in neither count, hence 0 and 3 at first. A new frame rate keeps all three
  // tracks, while a track hidden for one build is made again when it returns.
  const Edit edits[] = {
      {"the first build", [] {}, 0, 3},
      {"nothing changed", [] {}, 3, 0},
      {"a clip with a transition after it trimmed",
       [&] {
         // Clip 1 now ends at 1.9 s, a tenth of a second before clip 2, so transition 50 no longer
         // joins them.
         track(2).clips[0].duration -= 0.1;
         track(2).clips[0].sourceDuration -= 0.1;
       },
       2, 1},
      {"the trim taken back",
       [&] {
         // Going back to an earlier state is expected to count as a new build of this track.
         track(2).clips[0].duration += 0.1;
         track(2).clips[0].sourceDuration += 0.1;
       },
       2, 1},
      {"a clip moved on another track", [&] { track(3).clips[1].startTime += 0.5; }, 2, 1},
      {"the plan made longer by the last clip", [&] { track(3).clips[1].duration += 3; }, 2, 1},
      {"a transition removed", [&] { track(2).transitions.removeFirst(); }, 2, 1},
      {"the sound changed, which draws nothing", [&] { track(4).clips[0].duration = 2; }, 3, 0},
      {"the frame rate changed", [&] { timeline.settings.frameRate = FrameRate::fps25; }, 3, 0},
      {"a text clip added", [&] { track(1).clips.append(makeClip(32, 3, 1, ClipKind::text)); }, 2, 1},
      {"a track hidden", [&] { track(3).isVisible = false; }, 2, 0},
      {"the hidden track shown again", [&] { track(3).isVisible = true; }, 2, 1},
      {"a track added on top",
       [&] { timeline.tracks.prepend(makeTrack(5, Track::TrackType::video, {makeClip(40, 1, 1)})); }, 3, 1},
      {"clips filtered",
       [&] {
         // A changed filter makes all four tracks again, even those whose clips were not edited.
         clips = QSet<QUuid>{fixedId(1), fixedId(3), fixedId(11)};
       },
       0, 4},
      {"the same filter again", [] {}, 4, 0},
      {"transitions filtered", [&] { transitions = QSet<QUuid>{fixedId(51)}; }, 0, 4},
      {"a filtered clip trimmed", [&] { track(2).clips[2].duration = 0.5; }, 3, 1},
  };
  // Shared by all the edits; a fresh one for each would never have anything to reuse.
  RenderPlanTrackMemo memo;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    edit.apply();
    const RenderPlan plan = RenderPlanBuilder::build(timeline, transitions, clips, &memo);
    // The build without a memo sets the standard, so a stale track shows up as a difference in the
    // plan.
    EXPECT_EQ(plan, RenderPlanBuilder::build(timeline, transitions, clips));
    // The counts belong to the latest build alone and do not add up over the edits.
    EXPECT_EQ(memo.reusedTracks(), edit.reused);
    EXPECT_EQ(memo.builtTracks(), edit.built);
  }
}

}  // namespace
}  // namespace vorn
