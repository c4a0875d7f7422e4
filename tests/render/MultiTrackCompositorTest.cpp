#include "render/caption/CaptionFrameState.h"
#include "render/export/MultiTrackCompositor.h"
#include "render/plan/RenderPlanBuilder.h"

#include "ImageTestSupport.h"
#include "TimelineFixtures.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

// The compositor's per-frame rules on a hand-made configuration: which frame a layer shows when its
// track delivers none, frame-rate holds, and the frame outside every segment.
class MultiTrackCompositorTest : public ::testing::Test {
 protected:
  void configure(QList<Clip> clips) {
    Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, std::move(clips))});
    timeline.settings.resolution = {8, 4};
    CompositorConfig config;
    config.renderSize = QSizeF(8, 4);
    config.trackEntries = {{7, fixedId(501)}};
    config.plan = RenderPlanBuilder::build(timeline);
    m_compositor.configure(config);
    m_compositor.setOnFrameStarvation([this](const MediaTime& time) { m_starved.append(time.seconds()); });
  }

  Image compose(double seconds, std::optional<Image> source) {
    VideoCompositionRequest request;
    request.compositionTime = MediaTime::fromSeconds(seconds);
    if (source) request.sourceFrames.insert(7, *source);
    m_compositor.renderFrame(request);  // delivers, so starvation is reported
    return m_compositor.composeFrame(request);
  }

  static test::Rgba centre(const Image& image) {
    return test::straightPixel(test::renderPixels(image, ImageRect{0, 0, 8, 4}), 4, 2);
  }

  MultiTrackCompositor m_compositor;
  QList<double> m_starved;
};

TEST_F(MultiTrackCompositorTest, AMissingFrameShowsTheClipsLastFrameOrNothingAndReportsStarvation) {
  configure({makeClip(1, 0, 1), makeClip(2, 1, 1)});
  const Image red = test::flatImage(8, 4, {1, 0, 0, 1});
  EXPECT_EQ(centre(compose(0.1, red)), (test::Rgba{1, 0, 0, 1}));
  // Same clip, no frame: the held frame, no starvation.
  EXPECT_EQ(centre(compose(0.2, std::nullopt)), (test::Rgba{1, 0, 0, 1}));
  EXPECT_TRUE(m_starved.isEmpty());
  // The next clip has just started and brought no frame: nothing is drawn and the time is reported.
  EXPECT_EQ(centre(compose(1.1, std::nullopt)), (test::Rgba{0, 0, 0, 1}));
  ASSERT_FALSE(m_starved.isEmpty());
  EXPECT_NEAR(m_starved.last(), 1.1, 1e-3);
  // Beyond the plan: the background alone.
  EXPECT_EQ(centre(compose(5, red)), (test::Rgba{0, 0, 0, 1}));
}

TEST_F(MultiTrackCompositorTest, FrameRateChangeHoldsAFrameForItsWholeBucket) {
  Clip clip = makeClip(1, 0, 2);
  Modifier fps = test::makeModifier(9, QStringLiteral("video.fps"));
  fps.parameters.setValue(QStringLiteral("fps"), ModifierValue::makeDouble(12));
  clip.modifiers.append(fps);
  configure({clip});
  const Image first = test::flatImage(8, 4, {1, 0, 0, 1});
  const Image second = test::flatImage(8, 4, {0, 1, 0, 1});
  compose(1.0, first);
  // 1.0 and 1.0333 share floor(12 t) = 12: the first picture stays.
  EXPECT_EQ(centre(compose(1.0 + 1.0 / 30, second)), (test::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(centre(compose(1.1, second)), (test::Rgba{0, 1, 0, 1}));
  // A new plan drops the holds.
  m_compositor.updatePlan(RenderPlan::empty(), std::nullopt);
  EXPECT_EQ(centre(compose(1.1, first)), (test::Rgba{0, 0, 0, 1}));
}

TEST(CaptionFrameStateTest, AWordWithAPauseLightsUpOnlyForItsNaturalLength) {
  CaptionTranscript transcript;
  CaptionLine line;
  line.id = fixedId(1);
  line.words = {{QStringLiteral("so"), 2.0, 3.0, false}, {QStringLiteral("hi"), 3.0, 5.0, false}};
  transcript.lines = {line};
  const CaptionFrameState early = CaptionFrameState::at(transcript, 4.0);
  EXPECT_EQ(early.activeWordIndex, 0);
  EXPECT_DOUBLE_EQ(early.progress, 1.0);
  const CaptionFrameState late = CaptionFrameState::at(transcript, 4.89);
  EXPECT_EQ(late.lineID, fixedId(1));
  EXPECT_EQ(late.activeWordIndex, 1);
  EXPECT_NEAR(late.progress, 0.5, 1e-9);
  EXPECT_EQ(CaptionFrameState::at(transcript, 5.0), CaptionFrameState{});
}

}  // namespace
}  // namespace vorn
