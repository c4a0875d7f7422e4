// The compositor's delivered frames held to the general evaluation of the very recipes it stacks:
// the optimized rendering must not change a pixel of playback or export.

#include "render/export/MultiTrackCompositor.h"
#include "render/plan/RenderPlanBuilder.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

#include <QImage>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

// The project resolution, the render size and the compared rectangle all use this one size, so a
// 320 × 180 source needs no scaling and other sizes are fitted to it.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// A decoded frame as the media layer delivers it: straight RGBA, here with a varied picture and
// an alpha that is 255 unless `alpha` says otherwise.
Image decodedFrame(int width, int height, int seed, int alpha = 255) {
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // The cast to uchar wraps at 256, so with seed 1 red climbs by 3 per pixel to 253 at x = 84
      // and starts again at 0 at x = 85. These sharp steps, and a different formula for each
      // channel, make a shifted, resampled or channel-swapped pixel show up.
      p[x * 4 + 0] = uchar(x * 3 + seed);
      p[x * 4 + 1] = uchar(y * 5 + seed * 7);
      p[x * 4 + 2] = uchar((x ^ y) + seed);
      // Only rows 3, 10, 17 and so on take `alpha`; the opaque rows between them put both kinds of
      // pixel in one picture. The colour bytes stay non-zero even where alpha is 0, since the
      // layout is not premultiplied.
      p[x * 4 + 3] = uchar(y % 7 == 3 ? alpha : 255);
    }
  }
  return Image::fromQImage(image);
}

// A decoded frame as the decoder delivers an opaque picture: in the layout without alpha.
Image opaqueDecodedFrame(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGBX8888);
  for (int y = 0; y < height; ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      p[x * 4 + 0] = uchar(x * 5 + seed);
      p[x * 4 + 1] = uchar(y * 3 + seed * 11);
      p[x * 4 + 2] = uchar((x * y) + seed);
      // Qt requires the unused fourth byte of RGBX8888 to be 255.
      p[x * 4 + 3] = 255;
    }
  }
  return Image::fromQImage(image);
}

Modifier opacity(int id, double value) {
  Modifier modifier = test::makeModifier(id, QStringLiteral("video.opacity"));
  modifier.parameters.setValue(QStringLiteral("opacity"), ModifierValue::makeDouble(value));
  return modifier;
}

class CompositorEvaluationTest : public ::testing::Test {
 protected:
  void configure(const Timeline& source, QList<TrackEntry> entries, const QSet<QUuid>& transitions = {}) {
    // A copy, because the resolution has to be set before the plan is built from the timeline and
    // the caller's timeline is const.
    Timeline timeline = source;
    timeline.settings.resolution = {kWidth, kHeight};
    m_config.renderSize = QSizeF(kWidth, kHeight);
    m_config.trackEntries = std::move(entries);
    m_config.plan = RenderPlanBuilder::build(timeline, transitions);
    m_compositor.configure(m_config);
  }

  // The delivered frame against the general evaluation of the recipe composed for it.
  QImage expectSameAsGeneral(const VideoCompositionRequest& request) {
    const std::optional<QImage> delivered = m_compositor.renderFrame(request);
    EXPECT_TRUE(delivered);
    // ASSERT_TRUE would not compile in a function that returns a value, so a missing frame is
    // recorded above and a null image returned here.
    if (!delivered) return {};
    // The recipe comes from the same compositor and the same request, so a mismatch points to how
    // it was evaluated, not to what was composed.
    const QImage expected = m_general.createQImage(m_compositor.composeFrame(request), {0, 0, kWidth, kHeight},
                                                   QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(delivered->format(), expected.format());
    for (int line = 0; line < kHeight; ++line) {
      for (int x = 0; x < kWidth; ++x) {
        if (delivered->pixel(x, line) != expected.pixel(x, line)) {
          // Stops at the first difference; a wholly wrong frame would otherwise report 57,600
          // failures.
          ADD_FAILURE() << "at " << x << "," << line;
          return *delivered;
        }
      }
    }
    return *delivered;
  }

  // Kept between calls so that a test can add to it after configure() and hand it to the
  // compositor again.
  CompositorConfig m_config;
  MultiTrackCompositor m_compositor;
  ImageContext m_general{2, ImageContext::Evaluation::general};
};

TEST_F(CompositorEvaluationTest, StackedLayersOfEverySizeMatchTheGeneralEvaluation) {
  Clip top = makeClip(1, 0, 10);
  top.modifiers = {opacity(900, 0.5)};
  const Clip bottom = makeClip(2, 0, 10);
  // The number in each entry is the key under which a request supplies that track's frame; the id
  // is the timeline track's, fixedId(501) for makeTrack(1).
  configure(
      makeTimeline({makeTrack(1, Track::TrackType::video, {top}), makeTrack(2, Track::TrackType::video, {bottom})}),
      {{1, fixedId(501)}, {2, fixedId(502)}});

  struct Case {
    const char* name;
    Image top;
    Image bottom;
  };
  // The third case fits 100 × 75 at 2.4 to 240 × 180, leaving 40-pixel bars at the sides, while 97
  // × 31 is limited by its width and leaves bars above and below.
  const Case cases[] = {
      {"same size as the frame", decodedFrame(kWidth, kHeight, 1), decodedFrame(kWidth, kHeight, 2)},
      {"larger sources scaled down", decodedFrame(641, 359, 3), decodedFrame(1000, 563, 4)},
      {"smaller sources scaled up with bars", decodedFrame(100, 75, 5), decodedFrame(97, 31, 6)},
      {"translucent rows in the sources", decodedFrame(kWidth, kHeight, 7, 40), decodedFrame(kWidth, kHeight, 8, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoCompositionRequest request;
    request.compositionTime = MediaTime::fromSeconds(1);
    request.sourceFrames = {{1, c.top}, {2, c.bottom}};
    expectSameAsGeneral(request);
    m_compositor.setExportRenderConfig(MultiTrackCompositor::ExportRenderConfig{true});
    expectSameAsGeneral(request);
    // The compositor is shared by the cases, so without this reset the next case's first
    // comparison would also run with an export configuration.
    m_compositor.setExportRenderConfig(std::nullopt);
  }
}

// Opaque pictures stacked three deep and fitted to the frame: the layers below show only where the one above
// leaves them uncovered, and the frame is the general evaluation's to the bit, opacity or not.
TEST_F(CompositorEvaluationTest, OpaqueLayersFittedToTheFrameMatchTheGeneralEvaluation) {
  for (const double topOpacity : {1.0, 0.7}) {
    SCOPED_TRACE(topOpacity);
    Clip top = makeClip(1, 0, 10);
    // At 1.0 the clip carries no opacity modifier at all; at 0.7 the layers beneath also
    // contribute where the top picture covers them.
    if (topOpacity < 1) top.modifiers = {opacity(900, topOpacity)};
    configure(makeTimeline({makeTrack(1, Track::TrackType::video, {top}),
                            makeTrack(2, Track::TrackType::video, {makeClip(2, 0, 10)}),
                            makeTrack(3, Track::TrackType::video, {makeClip(3, 0, 10)})}),
              {{1, fixedId(501)}, {2, fixedId(502)}, {3, fixedId(503)}});
    struct Case {
      const char* name;
      QSize top, middle, bottom;
    };
    // The scales are 5, 4 and 10 in the first case. In the second, 641 × 359 fits at about 0.499
    // and comes out roughly 179.2 rows tall, so a layer's edge can fall inside a pixel.
    const Case cases[] = {
        {"scaled up to fill the frame", {64, 36}, {80, 45}, {32, 18}},
        {"scaled down to fill the frame", {641, 359}, {1000, 563}, {960, 540}},
        {"bars beside and above", {100, 75}, {97, 31}, {320, 100}},
        {"a whole-pixel scale, a fractional one", {160, 90}, {96, 54}, {kWidth, kHeight}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      VideoCompositionRequest request;
      request.compositionTime = MediaTime::fromSeconds(1);
      request.sourceFrames = {{1, opaqueDecodedFrame(c.top.width(), c.top.height(), 1)},
                              {2, opaqueDecodedFrame(c.middle.width(), c.middle.height(), 2)},
                              {3, opaqueDecodedFrame(c.bottom.width(), c.bottom.height(), 3)}};
      expectSameAsGeneral(request);
      m_compositor.setExportRenderConfig(MultiTrackCompositor::ExportRenderConfig{true});
      expectSameAsGeneral(request);
      m_compositor.setExportRenderConfig(std::nullopt);
    }
  }
}

TEST_F(CompositorEvaluationTest, OneLayerMatchesTheGeneralEvaluation) {
  configure(makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 10)})}), {{1, fixedId(501)}});
  // The last source is portrait: 90 × 160 fits at 1.125 to 101.25 × 180, which puts both side
  // edges at fractional positions.
  for (const Image& frame : {decodedFrame(kWidth, kHeight, 1), decodedFrame(kWidth, kHeight, 2, 128),
                             decodedFrame(640, 360, 3), decodedFrame(90, 160, 4)}) {
    VideoCompositionRequest request;
    request.compositionTime = MediaTime::fromSeconds(1);
    request.sourceFrames = {{1, frame}};
    // The delivered frame must be premultiplied ARGB with the flag off as well as on, since the
    // expected image has that format both times.
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(alpha);
      m_compositor.setExportRenderConfig(MultiTrackCompositor::ExportRenderConfig{alpha});
      expectSameAsGeneral(request);
    }
  }
}

TEST_F(CompositorEvaluationTest, DissolveMatchesTheGeneralEvaluation) {
  const TimelineTransition dissolve = test::makeTransition(10, 1, 2, 1);
  configure(makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)}, {dissolve})}),
            {{1, fixedId(501)}}, {dissolve.id});
  // Filled in by hand: the cut is at 2 s and the one-second window runs from 1.5 to 2.5 s, centred
  // on it. Both endpoint stills are given and no handle track is set.
  TimelineTransitionRenderInterval interval;
  interval.transition = dissolve;
  interval.cutTime = 2;
  interval.range = MediaTimeRange::fromSeconds(1.5, 1);
  interval.outgoing = decodedFrame(kWidth, kHeight, 11);
  interval.incoming = decodedFrame(400, 200, 12);
  m_config.transitionResources.insert(dissolve.id, interval);
  // The first configure() built the plan with the dissolve's id but had no interval for it; this
  // second call passes on the resources added since.
  m_compositor.configure(m_config);
  // Two times before the cut and one after it, at 10, 30 and 70 % of the window, so each side of
  // the cut is rendered.
  for (double seconds : {1.6, 1.8, 2.2}) {
    SCOPED_TRACE(seconds);
    VideoCompositionRequest request;
    request.compositionTime = MediaTime::fromSeconds(seconds);
    // Seed 13 differs from the stills' 11 and 12, so the live frame cannot be mistaken for either
    // of them.
    request.sourceFrames = {{1, decodedFrame(kWidth, kHeight, 13)}};
    const QImage frame = expectSameAsGeneral(request);
    // Two evaluations that agreed on a black frame would pass the comparison, so the centre pixel
    // is checked as well.
    EXPECT_NE(frame.pixel(kWidth / 2, kHeight / 2), qRgb(0, 0, 0));  // the transition is drawn
  }
}

}  // namespace
}  // namespace vorn
