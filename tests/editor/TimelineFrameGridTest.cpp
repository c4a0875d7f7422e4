// Every path that turns the playhead into a frame reads the same frame: stepping, the timecode label and
// the export's own frame plan and still.
#include "TimelineBuilders.h"
#include "editor/TimecodeText.h"
#include "platform/FrameTime.h"
#include "render/export/ExportEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using namespace vorn::test;

// "hh:mm:ss:ff" of frame `index` at a whole-number rate, counted out without any floating point.
QString labelOfFrame(std::int64_t index, int perSecond) {
  const std::int64_t whole = index / perSecond;
  return QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                           static_cast<long long>((whole % 3600) / 60), static_cast<long long>(whole % 60),
                           static_cast<long long>(index % perSecond));
}

ExportOptions exportAt(FrameRate rate) {
  ExportOptions options;
  options.projectFrameRate = framesPerSecond(rate);
  return options;
}

// Step Forward 240 times from the start and back again: after n steps the playhead is the export's
// frame n exactly, the label names frame n and the still export shows that frame.
TEST(TimelineFrameGrid, SteppedPlayheadLabelAndExportFrameAgree) {
  for (FrameRate rate : kAllFrameRates) {
    SCOPED_TRACE(label(rate).toStdString());
    const int perSecond = static_cast<int>(framesPerSecond(rate));
    Timeline timeline = makeTimeline({videoTrack({mediaClip(0, 20)})});
    timeline.settings.frameRate = rate;
    TimelineState state(timeline);
    const ExportOptions options = exportAt(rate);
    const ExportEngine::FramePlan plan = ExportEngine::framePlan(options, timeline.duration());
    ASSERT_GT(plan.sourceTimes.size(), 240u);
    const auto check = [&](int n) {
      ASSERT_EQ(state.playheadTime(), plan.sourceTimes[static_cast<std::size_t>(n)]) << "step " << n;
      EXPECT_EQ(timecodeString(state.playheadTime(), rate), labelOfFrame(n, perSecond)) << "step " << n;
      ExportOptions still = options;
      still.playheadTime = state.playheadTime();
      EXPECT_EQ(ExportEngine::stillTime(still, timeline.duration()), plan.sourceTimes[static_cast<std::size_t>(n)]);
    };
    state.seek(0, false);
    for (int n = 1; n <= 240; ++n) {
      state.stepPlayhead(1);
      check(n);
    }
    for (int n = 239; n >= 0; --n) {
      state.stepPlayhead(-1);
      check(n);
    }
    state.stepPlayhead(24);
    check(24);
    state.stepPlayhead(-25);
    check(0);
  }
}

// A ruler click gives a time a hair under a frame's start; the label, the stepped playhead and the
// still export all take it as that frame.
TEST(TimelineFrameGrid, ATimeAHairUnderAFrameReadsAsThatFrame) {
  struct Row {
    double seconds;
    std::int64_t frame;
  };
  const Timeline timeline = [] {
    Timeline t = makeTimeline({videoTrack({mediaClip(0, 10)})});
    t.settings.frameRate = FrameRate::fps24;
    return t;
  }();
  const ExportOptions options = exportAt(FrameRate::fps24);
  const ExportEngine::FramePlan plan = ExportEngine::framePlan(options, timeline.duration());
  for (const Row& row : {Row{1.2083333333333333, 29}, Row{1.4583333333333333, 35}, Row{2.5833333333333333, 62},
                         Row{26.0 / 24.0, 26}, Row{0.9999999999999996, 24}}) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(timecodeString(row.seconds, FrameRate::fps24), labelOfFrame(row.frame, 24));
    ExportOptions still = options;
    still.playheadTime = row.seconds;
    EXPECT_EQ(ExportEngine::stillTime(still, timeline.duration()), plan.sourceTimes[std::size_t(row.frame)]);
    TimelineState state(timeline);
    state.setPlayheadTime(row.seconds);
    state.stepPlayhead(1);
    EXPECT_EQ(state.playheadTime(), plan.sourceTimes[std::size_t(row.frame + 1)]);
    state.setPlayheadTime(row.seconds);
    state.stepPlayhead(-1);
    EXPECT_EQ(state.playheadTime(), plan.sourceTimes[std::size_t(row.frame - 1)]);
  }
  // A time a real part of a frame in stays on that frame.
  TimelineState state(timeline);
  state.setPlayheadTime(29.5 / 24);
  EXPECT_EQ(timecodeString(state.playheadTime(), FrameRate::fps24), labelOfFrame(29, 24));
  state.stepPlayhead(1);
  EXPECT_EQ(state.playheadTime(), 30.0 / 24);
}

// Every frame start of a long timeline, however it was reached, names its own frame in the label.
TEST(TimelineFrameGrid, EveryFrameStartNamesItsFrame) {
  for (FrameRate rate : kAllFrameRates) {
    SCOPED_TRACE(label(rate).toStdString());
    const double fps = framesPerSecond(rate);
    const int perSecond = static_cast<int>(fps);
    double summed = 0;
    for (std::int64_t k = 0; k <= 5000; ++k) {
      EXPECT_EQ(timecodeString(double(k) / fps, rate), labelOfFrame(k, perSecond)) << k;
      EXPECT_EQ(timecodeString(summed, rate), labelOfFrame(k, perSecond)) << "summed " << k;
      EXPECT_EQ(timecodeString((double(k) + 0.5) / fps, rate), labelOfFrame(k, perSecond)) << k;
      summed += 1.0 / fps;
    }
  }
}

// How far a time lies from the nearest frame start of the timeline, in frames.
double framesOffGrid(double seconds, const Timeline& timeline) {
  const double frames = seconds * framesPerSecond(timeline.settings.frameRate);
  return std::abs(frames - std::round(frames));
}

// The clips the editor makes land on the frame grid even where what they start from does not: a text at a
// time between frames, a drop that snaps to the edge of a clip stored between frames, a paste at such a
// playhead and a placed media clip.
TEST(TimelineFrameGrid, ClipsTheEditorMakesLandOnTheFrameGrid) {
  // A stored clip whose end lies between frames (3.36 frames in).
  Clip stored = mediaClip(0, 0.14);
  const Timeline timeline = makeTimeline({videoTrack({stored}), makeTrack(Track::TrackType::text)});
  TimelineState state(timeline);
  const auto onGrid = [&](const QUuid& id) {
    const Clip* clip = clipIn(state.timeline(), id);
    EXPECT_NE(clip, nullptr);
    if (!clip) return;
    EXPECT_LT(framesOffGrid(clip->startTime, state.timeline()), 1e-9) << clip->startTime;
    EXPECT_LT(framesOffGrid(clip->startTime + clip->duration, state.timeline()), 1e-9) << clip->duration;
  };

  onGrid(state.addTextClip(0.14, QStringLiteral("Title")));

  // Dropped just after the stored clip's end, the drop snaps there; the start lands on the frame.
  const double dropped = state.dropStartTime(0.145, 2, 0);
  EXPECT_LT(framesOffGrid(dropped, timeline), 1e-9) << dropped;
  EXPECT_NEAR(dropped, 0.14, 0.5 / 24);

  Clip placed = mediaClip(2.01, 1.003);
  const Timeline withPlaced = TimelineState::insertingMediaClip(placed, timeline.tracks[0].id, state.timeline());
  state.commitTimeline(withPlaced);
  onGrid(placed.id);

  state.setSelectedClipIDs({stored.id});
  state.copySelectedClips();
  state.setPlayheadTime(5.01);
  state.pasteClipboard();
  ASSERT_EQ(state.selectedClipIDs().size(), 1);
  onGrid(*state.selectedClipIDs().begin());
}

}  // namespace
}  // namespace vorn
