/*
 * Pins down the numbers behind the timeline's zoom, scroll, ruler and lane heights, and what a
 * visible time range yields. Layout tests drive one TimelineLayoutState through its setters, so an
 * expected value depends on the calls before it in the same test. Visibility, waveform and hint
 * checks are static and work on tracks alone. The coalescer gathers scroll and zoom input and
 * turns it into a new offset and scale at flush.
 */
#include "TimelineBuilders.h"

#include "editor/TimelineLayoutState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace vorn::test;

TEST(TimelineLayoutState, TickIntervalsByZoom) {
  TimelineLayoutState layout;
  struct Row {
    double pps, minor, major;
  };
  // Major ticks lie at least 100 pixels apart in each row, and minor ticks split them in four. At
  // 99 pixels per second a 1 s step is just short, so the major step becomes 2 s and the minor 0.5
  // s.
  for (const Row& row : {Row{100, 0.25, 1}, Row{200, 0.125, 0.5}, Row{99, 0.5, 2}, Row{10, 2.5, 10},
                         Row{500, 0.0625, 0.25}, Row{0.5, 75, 300}}) {
    layout.setPixelsPerSecond(row.pps);
    EXPECT_EQ(layout.rulerTickIntervals(), std::make_pair(row.minor, row.major)) << row.pps;
  }
}

TEST(TimelineLayoutState, ZoomOperationsKeepTheirBounds) {
  TimelineLayoutState layout;
  // Without a width the fit works as if it had 900 pixels: 900 / 10 s = 90. The next two hit the
  // bounds: 50 / 100 = 0.5 is raised to 10, and 5000 / 1 is lowered to 500.
  layout.zoomToFit(std::nullopt, 10);
  EXPECT_EQ(layout.pixelsPerSecond(), 90);
  layout.zoomToFit(50, 100);
  EXPECT_EQ(layout.pixelsPerSecond(), 10);
  layout.zoomToFit(5000, 1);
  EXPECT_EQ(layout.pixelsPerSecond(), 500);

  layout.setPixelsPerSecond(100);
  layout.setScrollOffset(10);
  // The time under pixel 300 stays put: it is 10 + 300 / 100 = 13 s, so the new offset is 13 - 300
  // / 200 = 11.5.
  layout.zoom(2, 300);
  EXPECT_EQ(layout.pixelsPerSecond(), 200);
  EXPECT_EQ(layout.scrollOffset(), 11.5);

  layout.setScrollOffset(-4);
  // With 0 as its first argument the clamp leaves even a negative offset alone.
  layout.clampScrollOffset(0, 30);
  EXPECT_EQ(layout.scrollOffset(), -4);
}

TEST(TimelineLayoutState, TrackHeightScaleIsClampedWithASecondNotification) {
  TimelineLayoutState layout;
  QSignalSpy spy(&layout, &TimelineLayoutState::trackHeightScaleChanged);
  layout.setTrackHeightScale(2.0);
  EXPECT_EQ(layout.trackHeightScale(), 1.6);
  EXPECT_EQ(spy.count(), 2);
  layout.setTrackHeightScale(0.75);
  layout.scaleTrackHeights(0.5);
  EXPECT_EQ(layout.trackHeightScale(), 0.7);
  // Each height is 92 * scale, rounded: 92 * 1.3 = 119.6 gives 120. At 0.7 the result is 64, so
  // the 69 passed in is no floor.
  for (auto [scale, height] : {std::pair{0.75, 69.0}, {0.7, 64.0}, {1.0, 92.0}, {1.3, 120.0}, {1.6, 147.0}}) {
    layout.setTrackHeightScale(scale);
    EXPECT_EQ(layout.laneHeight(69, 92, 147), height) << scale;
  }
}

TEST(TimelineLayoutState, VisibleWindowsAreHalfOpen) {
  const Clip before = mediaClip(0, 2);
  const Clip inside = mediaClip(2, 3);
  const Clip after = mediaClip(5, 1);
  const Track track = videoTrack({before, inside, after});
  // `before` ends at 2 and `after` starts at 5, so both touch the window without being in it.
  const auto clips = TimelineLayoutState::visibleClips(track, 2, 5);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].id, inside.id);
  EXPECT_EQ(TimelineLayoutState::visibleJunctions(track, 2, 5).size(), 1u);  // the cut at 2, not the one at 5
}

TEST(TimelineLayoutState, WaveformIdentityAndEmptyHint) {
  const Clip clip = mediaClip(0, 2);
  const Track track = videoTrack({clip});
  const QString trackText = track.id.toString(QUuid::WithoutBraces).toUpper();
  EXPECT_EQ(TimelineLayoutState::waveformIdentity(track, false, false, 0, 10),
            trackText + "-waveform-[" + clip.id.toString(QUuid::WithoutBraces).toUpper() + ":false]");
  // In motion the identity names no clips, so it does not depend on which ones are in range.
  EXPECT_EQ(TimelineLayoutState::waveformIdentity(track, true, false, 0, 10), trackText + "-waveform-motion");
  // A still on a video track asks for no waveform: its PNG is no audio.
  Clip still = mediaClip(3, 2);
  still.mediaKind = CardKind::image;
  Clip video = mediaClip(6, 2);
  video.mediaKind = CardKind::video;
  const std::vector<Clip> drawn = TimelineLayoutState::waveformClips(videoTrack({still, video}), false, false, 0, 10);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn.front().id, video.id);

  const Track firstEmpty = videoTrack();
  const Track secondEmpty = videoTrack();
  const Timeline empty = makeTimeline({firstEmpty, secondEmpty});
  EXPECT_TRUE(TimelineLayoutState::showsEmptyTimelineHint(firstEmpty, empty.tracks, std::nullopt));
  EXPECT_FALSE(TimelineLayoutState::showsEmptyTimelineHint(secondEmpty, empty.tracks, std::nullopt));
  EXPECT_FALSE(TimelineLayoutState::showsEmptyTimelineHint(firstEmpty, empty.tracks, firstEmpty.id));
  const Timeline withClip = makeTimeline({firstEmpty, audioTrack({mediaClip(0, 1)})});
  EXPECT_FALSE(TimelineLayoutState::showsEmptyTimelineHint(firstEmpty, withClip.tracks, std::nullopt));
}

TEST(TimelineLayoutState, MotionFlagsDropOnceInputIsQuiet) {
  TimelineLayoutState layout;
  layout.motionSettleDelay = std::chrono::milliseconds(1);
  layout.noteHorizontalScroll();
  layout.noteZoom();
  EXPECT_TRUE(layout.isTimelineScrolling());
  EXPECT_TRUE(layout.isTimelineZooming());
  QElapsedTimer clock;
  clock.start();
  // The flags drop only while events are processed; the 2 s limit keeps a flag that stays set from
  // hanging the test.
  while ((layout.isTimelineScrolling() || layout.isTimelineZooming()) && clock.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_FALSE(layout.isTimelineScrolling());
  EXPECT_FALSE(layout.isTimelineZooming());
  layout.noteZoom();
  layout.endMotion();
  EXPECT_FALSE(layout.isTimelineZooming());
}

TEST(TimelineViewportMotionCoalescer, FlushMergesPendingMotion) {
  TimelineViewportMotionCoalescer coalescer;
  EXPECT_FALSE(coalescer.flush(5, 100, 1000, 30).has_value());
  coalescer.addScroll(-200, 100);  // content pushed left: later times
  const auto scrolled = coalescer.flush(5, 100, 1000, 30);
  ASSERT_TRUE(scrolled.has_value());
  // 200 pixels at 100 pixels per second are 2 s, so the offset goes from 5 to 7.
  EXPECT_EQ(*scrolled, std::make_pair(7.0, 100.0));
  EXPECT_FALSE(coalescer.hasScheduledFlush);

  coalescer.addZoom(2, 100);
  // The time under pixel 100 is 1 s and stays there at the doubled scale: 1 - 100 / 200 = 0.5.
  const auto zoomed = coalescer.flush(0, 100, 1000, 30);
  EXPECT_EQ(*zoomed, std::make_pair(0.5, 200.0));
  coalescer.addScroll(-100000, 100);
  EXPECT_EQ(coalescer.flush(0, 100, 1000, 30)->first, 20.0);  // stops where the last second meets the edge
}

}  // namespace
}  // namespace vorn
