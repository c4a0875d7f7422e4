/*
 * Checks the functions of TrackRowModel by calling them directly with tracks, clips and a layout,
 * with no widget involved. Most results depend on the layout's scale and scroll offset, which turn
 * seconds into points: at 100 points per second a clip at 1.5 s starts at x 150. The tests cover
 * row heights, the visible time window, the ids that decide when previews reload, trim zones,
 * accessibility frames, starved transitions and initial readiness. Tests that need assets or files
 * take them from FakeTrackRowServices and never answer a request.
 */
#include "timeline/tracks/TrackRowModel.h"

#include "TrackRowTestSupport.h"
#include "editor/TimelineLayoutState.h"
#include "model/TimelineTransition.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using test::makeTrack;

TEST(TrackRowModel, RowHeightsFollowTheLaneKindAndScale) {
  const Track video = makeTrack(Track::TrackType::video);
  const Track text = makeTrack(Track::TrackType::text);
  const Track audio = makeTrack(Track::TrackType::audio);
  const Track adjustment = makeTrack(Track::TrackType::video, TrackLaneRole::videoAdjustment);
  const Track audioAdjustment = makeTrack(Track::TrackType::audio, TrackLaneRole::audioAdjustment);
  struct Case {
    double scale;
    double media;
    double audio;
    double adjustment;
  };
  // Media heights follow the scale directly: 92 * 1.6 is 147.2 and becomes 147. The other rows do
  // not: at 1.6 they reach 74 and 52, where scaling 56 and 44 would give 89.6 and 70.4.
  const Case cases[] = {{0.75, 69, 42, 32}, {1, 92, 56, 44}, {1.6, 147, 74, 52}, {0.7, 64, 39, 30}};
  for (const Case& c : cases) {
    TimelineLayoutState layout;
    layout.setTrackHeightScale(c.scale);
    EXPECT_EQ(TrackRowModel::rowHeight(video, layout), c.media) << c.scale;
    // Text lanes share the media height; only audio and adjustment lanes are lower.
    EXPECT_EQ(TrackRowModel::rowHeight(text, layout), c.media) << c.scale;
    EXPECT_EQ(TrackRowModel::rowHeight(audio, layout), c.audio) << c.scale;
    EXPECT_EQ(TrackRowModel::rowHeight(adjustment, layout), c.adjustment) << c.scale;
    // The role outranks the type here: an audio adjustment lane has the adjustment height, not the
    // audio one.
    EXPECT_EQ(TrackRowModel::rowHeight(audioAdjustment, layout), c.adjustment) << c.scale;
  }
}

TEST(TrackRowModel, LaneWindowClampsNegativeOffsetAndWidth) {
  TimelineLayoutState layout;
  layout.setPixelsPerSecond(100);
  layout.setScrollOffset(-2);
  TrackLaneWindow window = TrackRowModel::laneWindow(layout, 500);
  EXPECT_EQ(window.renderStart, 0);
  // 500 points at 100 points per second are five seconds, counted from the clamped start of 0 and
  // not from -2.
  EXPECT_EQ(window.renderEnd, 5);
  window = TrackRowModel::laneWindow(layout, -10);
  // A negative width gives an empty window, never one that ends before it starts.
  EXPECT_EQ(window.renderEnd, window.renderStart);
}

// Each row builds a track, takes the two ids before and after one change, and says whether they differ.
TEST(TrackRowModel, PreviewTaskIDsChangeExactlyWhenTheLoadChanges) {
  test::FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  // 30 seconds long, so that the clip spans several 10-second filmstrip chunks.
  Clip muted = services.mediaClip(QStringLiteral("muted"), 0, 30);
  muted.audioMuted = true;
  video.clips = {muted};
  const QString trackText = TrackRowModel::idText(video.id);
  const QString clipText = TrackRowModel::idText(muted.id);

  TimelineLayoutState layout;
  layout.setPixelsPerSecond(100);
  layout.setScrollOffset(0);
  // A muted clip on a video track gets no waveform but keeps its filmstrip.
  EXPECT_EQ(TrackRowModel::audioPreviewTaskID(video, layout, 800), trackText + QStringLiteral("-waveform-[]"));
  // After the track's id come the zoom tier and, for each clip, its id and chunk index. At offset
  // 0 the index is 0.
  EXPECT_TRUE(
      TrackRowModel::videoPreviewTaskID(video, layout, 800).startsWith(trackText + "-1.0-[" + clipText + ":0:"));

  Track text = makeTrack(Track::TrackType::text);
  // The copy keeps the asset id, so only the clip's kind and the lane's type keep it from getting
  // previews.
  Clip caption = muted;
  caption.kind = ClipKind::text;
  text.clips = {caption};
  EXPECT_EQ(TrackRowModel::audioPreviewTaskID(text, layout, 800),
            TrackRowModel::idText(text.id) + QStringLiteral("-waveform-[]"));
  EXPECT_EQ(TrackRowModel::videoPreviewTaskID(text, layout, 800), QString());

  // While scrolling or zooming the id is a constant, so it does not change with every step of the
  // motion. When the motion ends the id changes again, which is what starts the load.
  layout.setTimelineScrolling(true);
  EXPECT_EQ(TrackRowModel::audioPreviewTaskID(video, layout, 800), trackText + QStringLiteral("-waveform-motion"));
  EXPECT_EQ(TrackRowModel::videoPreviewTaskID(video, layout, 800), trackText + QStringLiteral("-timeline-motion"));
  layout.setTimelineScrolling(false);
  layout.setTimelineZooming(true);
  EXPECT_EQ(TrackRowModel::videoPreviewTaskID(video, layout, 800), trackText + QStringLiteral("-timeline-motion"));
  layout.setTimelineZooming(false);

  struct Case {
    const char* name;
    double ppsBefore, scrollBefore, ppsAfter, scrollAfter;
    bool changes;
  };
  // Chunks are ten seconds of the clip: offsets 9.5 and 10.5 fall in chunks 0 and 1 and change the
  // id, while 1 and 9.9 share chunk 0. Zoom counts by tier, so going from 110 to 190 leaves the id
  // alone.
  const Case cases[] = {
      {"tier 1 to 2", 100, 0, 150, 0, true},
      {"within tier 2", 110, 0, 190, 0, false},
      {"left edge 9.5 s to 10.5 s into the clip", 100, 9.5, 100, 10.5, true},
      {"left edge within the first chunk", 100, 1, 100, 9.9, false},
  };
  for (const Case& c : cases) {
    layout.setPixelsPerSecond(c.ppsBefore);
    layout.setScrollOffset(c.scrollBefore);
    const QString before = TrackRowModel::videoPreviewTaskID(video, layout, 200);
    layout.setPixelsPerSecond(c.ppsAfter);
    layout.setScrollOffset(c.scrollAfter);
    const QString after = TrackRowModel::videoPreviewTaskID(video, layout, 200);
    // Prints both ids, so a failure shows which part of the id moved.
    EXPECT_EQ(before != after, c.changes) << c.name << ": " << before.toStdString() << " / " << after.toStdString();
  }
}

TEST(TrackRowModel, ChunkIndexNeverOverflows) {
  EXPECT_EQ(TrackRowModel::filmstripChunkIndex(10.5, 0), 1);
  EXPECT_EQ(TrackRowModel::filmstripChunkIndex(3, 5), 0);  // the clip starts right of the edge
  // Converting a double that is too large for the integer type is undefined in C++, so the index
  // has to be limited before the conversion. Every such offset ends at the same positive index.
  const double huge[] = {1e300, std::numeric_limits<double>::infinity()};
  for (double offset : huge) {
    const auto index = TrackRowModel::filmstripChunkIndex(offset, 0);
    EXPECT_GT(index, 0) << offset;
    EXPECT_EQ(index, TrackRowModel::filmstripChunkIndex(1e305, 0)) << offset;
  }
  // NaN fails every ordered comparison, so range checks alone would not catch it. It has to come
  // out as chunk 0.
  EXPECT_EQ(TrackRowModel::filmstripChunkIndex(std::numeric_limits<double>::quiet_NaN(), 0), 0);
}

TEST(TrackRowModel, TrimZonesCoverSixPointsInsideEachEnd) {
  Track track = makeTrack(Track::TrackType::video);
  Clip a;
  a.id = QUuid::createUuid();
  a.startTime = 1;
  a.duration = 1;
  Clip b = a;
  b.id = QUuid::createUuid();
  b.startTime = 2;
  Clip single = a;
  single.id = QUuid::createUuid();
  single.duration = 2;
  // At this scale a covers 100 to 200, b covers 200 to 300 and single covers 100 to 300.
  auto state = test::makeState({}, 100);

  using Target = std::optional<TimelineTrimHoverTarget>;
  const auto left = [](const Clip& clip) { return Target(TimelineTrimHoverTarget{clip.id, ClipTrimEdge::left}); };
  const auto right = [](const Clip& clip) { return Target(TimelineTrimHoverTarget{clip.id, ClipTrimEdge::right}); };
  struct Case {
    QList<Clip> clips;
    double x;
    Target expected;
  };
  // Both borders of a zone belong to it: 106 still hits and 106.5 does not. At 200 the right zone
  // of a and the left zone of b both match, and b wins.
  const Case cases[] = {
      {{single}, 100, left(single)},  {{single}, 106, left(single)},  {{single}, 106.5, std::nullopt},
      {{single}, 294, right(single)}, {{single}, 300, right(single)}, {{single}, 300.5, std::nullopt},
      {{a, b}, 200, left(b)},         {{a, b}, 197, right(a)},
  };
  for (const Case& c : cases) {
    track.clips = c.clips;
    EXPECT_EQ(TrackRowModel::trimTarget(*state, track, c.x), c.expected) << c.x;
  }
  EXPECT_EQ(TrackRowModel::trimTarget(*state, track, std::nullopt), std::nullopt);
}

TEST(TrackRowModel, AccessibilityElementsNameTheClipAndItsHandles) {
  TimelineLayoutState layout;
  layout.setPixelsPerSecond(100);
  layout.setScrollOffset(0);
  Clip intro;
  intro.id = QUuid::createUuid();
  intro.name = QStringLiteral("Intro");
  intro.startTime = 1.5;
  intro.duration = 2.25;
  const auto elements = TrackRowModel::clipAccessibilityElements(intro, layout, 69);
  ASSERT_EQ(elements.size(), 3u);
  const QString id = TrackRowModel::idText(intro.id);
  EXPECT_EQ(elements[0].identifier, "timeline-clip-" + id);
  EXPECT_EQ(elements[0].label, "Intro");
  EXPECT_EQ(elements[0].value, "Starts 1.50 seconds, duration 2.25 seconds");
  // 1.5 s and 2.25 s at 100 points per second give x 150 and width 225.
  EXPECT_EQ(elements[0].frame, QRectF(150, 0, 225, 69));
  EXPECT_EQ(elements[1].identifier, "timeline-clip-left-trim-" + id);
  EXPECT_EQ(elements[1].label, "Left trim handle for Intro");
  // The handles are 12 points wide and centred on the clip's ends, so they reach 6 points beyond
  // it: 150 - 6 is 144, and 375 - 6 is 369.
  EXPECT_EQ(elements[1].frame, QRectF(144, 0, 12, 69));
  EXPECT_EQ(elements[2].label, "Right trim handle for Intro");
  EXPECT_EQ(elements[2].frame, QRectF(369, 0, 12, 69));

  Clip unnamed = intro;
  unnamed.name.clear();
  // 0.004 s would be only 0.4 points wide, which is less than the minimum width.
  unnamed.duration = 0.004;
  const auto bare = TrackRowModel::clipAccessibilityElements(unnamed, layout, 69);
  EXPECT_EQ(bare[0].label, "Timeline clip");
  EXPECT_EQ(bare[0].frame.width(), 1);  // never narrower than a point
  // The fallback name is used for the clip itself only; a handle's label ends with the empty name.
  EXPECT_EQ(bare[1].label, "Left trim handle for ");
}

// A transition whose clips cannot both be found with a file is reported as starved on a video lane only.
TEST(TrackRowModel, StarvedTransitionsIncludeThoseWithoutFootage) {
  test::FakeTrackRowServices services;
  Clip a = services.mediaClip(QStringLiteral("a"), 0, 2);
  Clip b = services.mediaClip(QStringLiteral("b"), 2, 2);
  a.sourceStartTime = 1;  // both clips have a second of spare media on each side of the cut
  b.sourceStartTime = 1;
  // mediaClip makes an asset exactly as long as its clip. With 4 s of media and 2 s used from 1 s
  // on, one second is left at each end.
  services.assets[a.assetID].duration = 4;
  services.assets[b.assetID].duration = 4;
  TimelineTransition dissolve;
  dissolve.id = QUuid::createUuid();
  dissolve.fromClipID = a.id;
  dissolve.toClipID = b.id;
  dissolve.duration = 0.5;
  Track video = makeTrack(Track::TrackType::video);
  video.clips = {a, b};
  video.transitions = {dissolve};
  EXPECT_TRUE(TrackRowModel::starvedTransitionIDs(video, services).isEmpty());
  // The asset and its length stay known. Losing the file alone is enough to make the transition
  // starved.
  services.urls.remove(b.assetID);
  EXPECT_EQ(TrackRowModel::starvedTransitionIDs(video, services), QSet<QUuid>{dissolve.id});
  Track audio = video;
  // Same clips and transition with another lane type: an audio lane reports nothing as starved but
  // still has its transition button, while a text lane has no buttons.
  audio.type = Track::TrackType::audio;
  EXPECT_TRUE(TrackRowModel::starvedTransitionIDs(audio, services).isEmpty());
  EXPECT_TRUE(
      TrackRowModel::transitionButtonKeys(audio).contains(TimelineJunctionInteraction::transitionKey(a.id, b.id)));
  Track text = video;
  text.type = Track::TrackType::text;
  EXPECT_TRUE(TrackRowModel::transitionButtonKeys(text).isEmpty());
}

TEST(TrackRowModel, ReadinessIgnoresClipsThatCannotHoldTheRevealBack) {
  test::FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip onScreen = services.mediaClip(QStringLiteral("a"), 0, 2);
  // At 20 s this clip starts at x 2000, beyond the 1000 points in view.
  Clip offScreen = services.mediaClip(QStringLiteral("b"), 20, 2);
  Clip disabled = services.mediaClip(QStringLiteral("c"), 0, 2);
  disabled.isEnabled = false;
  video.clips = {onScreen, offScreen, disabled};
  TimelineLayoutState layout;
  layout.setPixelsPerSecond(100);
  layout.setScrollOffset(0);
  // Looks the file up at each call, so removing the URL further down takes effect without a new
  // function.
  const auto hasURL = [&](const Clip& clip) { return services.assetURL(clip.assetID).has_value(); };
  TrackRowModel::PreviewProgress progress;
  EXPECT_FALSE(TrackRowModel::isInitialContentReady(video, layout, 1000, progress, hasURL));
  progress.videoFinished.insert(onScreen.id);
  EXPECT_FALSE(TrackRowModel::isInitialContentReady(video, layout, 1000, progress, hasURL));  // audio unsettled
  // An envelope settles the audio without the clip being listed as finished.
  progress.envelopes.insert(onScreen.id);
  EXPECT_TRUE(TrackRowModel::isInitialContentReady(video, layout, 1000, progress, hasURL));
  services.urls.remove(onScreen.assetID);
  // With no file there is nothing to wait for, so the row is ready even with empty progress.
  EXPECT_TRUE(TrackRowModel::isInitialContentReady(video, layout, 1000, {}, hasURL));
}

}  // namespace
}  // namespace vorn
