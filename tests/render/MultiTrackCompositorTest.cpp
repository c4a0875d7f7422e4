#include "platform/image/ImageContext.h"
#include "render/caption/CaptionFrameState.h"
#include "render/color/ExportColorEncoding.h"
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
  m_compositor.updatePlan(RenderPlan::empty());
  EXPECT_EQ(centre(compose(1.1, first)), (test::Rgba{0, 0, 0, 1}));
}

TEST_F(MultiTrackCompositorTest, ExportFramesTakeTheExportsColourSpaceDepthAndAlpha) {
  configure({makeClip(1, 0, 2)});
  VideoCompositionRequest white;
  white.compositionTime = MediaTime::fromSeconds(0.5);
  white.sourceFrames.insert(7, test::flatImage(8, 4, {1, 1, 1, 1}));
  VideoCompositionRequest outside;  // no segment: background only
  outside.compositionTime = MediaTime::fromSeconds(5);

  // Playback: 8-bit premultiplied ARGB, the picture as stacked.
  std::optional<QImage> frame = m_compositor.renderFrame(white);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(frame->pixelColor(4, 2), QColor(255, 255, 255));

  struct Case {
    MultiTrackCompositor::ExportRenderConfig config;
    QImage::Format format;
    double white;         // the frame's level for SDR white
    int backgroundAlpha;  // 0...255
  };
  using PixelFormat = MultiTrackCompositor::PixelFormat;
  const double pqWhite = 0.58069;  // 203 cd/m² on the PQ curve
  const double hlgWhite = 0.75;    // the HLG reference level
  const Case cases[] = {
      {{false, ExportColorSpace::rec709, PixelFormat::bgra32}, QImage::Format_ARGB32_Premultiplied, 1.0, 255},
      {{true, ExportColorSpace::rec709, PixelFormat::bgra32}, QImage::Format_ARGB32_Premultiplied, 1.0, 0},
      {{false, ExportColorSpace::rec709, PixelFormat::rgba64}, QImage::Format_RGBA64_Premultiplied, 1.0, 255},
      {{false, ExportColorSpace::displayP3, PixelFormat::bgra32}, QImage::Format_ARGB32_Premultiplied, 1.0, 255},
      {{false, ExportColorSpace::rec2020PQ, PixelFormat::rgba64}, QImage::Format_RGBA64_Premultiplied, pqWhite, 255},
      {{false, ExportColorSpace::rec2020HLG, PixelFormat::rgba64}, QImage::Format_RGBA64_Premultiplied, hlgWhite, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.config.colorSpace));
    m_compositor.setExportRenderConfig(c.config);
    frame = m_compositor.renderFrame(white);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format(), c.format);
    const QColor pixel = frame->pixelColor(4, 2);
    EXPECT_NEAR(pixel.redF(), c.white, 2.0 / 255);
    EXPECT_NEAR(pixel.greenF(), c.white, 2.0 / 255);
    EXPECT_NEAR(pixel.blueF(), c.white, 2.0 / 255);
    const std::optional<QImage> background = m_compositor.renderFrame(outside);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->pixelColor(4, 2).alpha(), c.backgroundAlpha);
  }
  m_compositor.setExportRenderConfig(std::nullopt);
  EXPECT_EQ(m_compositor.renderFrame(white)->format(), QImage::Format_ARGB32_Premultiplied);
}

TEST_F(MultiTrackCompositorTest, RerenderingTheLastFrameKeepsItsPictureAndTakesTheNewClips) {
  ImageContext context(1);
  EXPECT_FALSE(m_compositor.rerenderLastFrame({}, context));
  Clip clip = makeClip(1, 0, 2);
  configure({clip});
  compose(0.5, test::flatImage(8, 4, {1, 0, 0, 1}));

  // Half opacity over black, drawn from the last delivered picture without a new source frame.
  Modifier opacity = test::makeModifier(9, QStringLiteral("video.opacity"));
  opacity.parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(0.5));
  clip.modifiers.append(opacity);
  std::optional<QImage> frame = m_compositor.rerenderLastFrame({{clip.id, clip}}, context);
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->pixelColor(4, 2).red(), 128, 1);
  EXPECT_EQ(frame->pixelColor(4, 2).alpha(), 255);
  // Clips it was not given stay as they were.
  frame = m_compositor.rerenderLastFrame({{fixedId(77), clip}}, context);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixelColor(4, 2).red(), 255);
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

TEST(CaptionFrameStateTest, APausedWordsNaturalLengthCountsWhatTheReaderSeesAsOneCharacter) {
  // Each text is one user-perceived character (natural 0.16 s) in two UTF-16 units, so the word lights
  // up at 4.84 s; counting units would light it up at 4.78 s.
  const QString texts[] = {QStringLiteral("e\u0301"), QString::fromUtf8("\xF0\x9F\x98\x80")};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    CaptionTranscript transcript;
    transcript.lines = {CaptionLine{fixedId(1), {{QStringLiteral("so"), 2.0, 3.0, false}, {text, 3.0, 5.0, false}}}};
    EXPECT_EQ(CaptionFrameState::at(transcript, 4.80).activeWordIndex, 0);
    const CaptionFrameState lit = CaptionFrameState::at(transcript, 4.92);
    EXPECT_EQ(lit.activeWordIndex, 1);
    EXPECT_NEAR(lit.progress, 0.5, 1e-9);
  }
}

}  // namespace
}  // namespace vorn
