/*
 * Checks how pictures are combined: the two sides of a transition, stacked clips with opacity, and
 * modifier previews that are kept for reuse. The sources are flat colours, so one sampled pixel
 * shows the mix. frameAt and layer prepare the inputs, and the transition and stacking tests read
 * the result back as straight, not premultiplied, colour.
 */
#include "platform/ProcessKeeps.h"
#include "render/export/CompositeActiveClips.h"
#include "render/export/ModifierPreviewPipeline.h"
#include "render/preview/TransitionFrameRenderer.h"

#include "ImageTestSupport.h"
#include "TimelineFixtures.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::Rgba;

// With pure red going out and pure green coming in, a dissolve's red channel is the outgoing share
// and its green channel the incoming one.
constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kGreen{0, 1, 0, 1};

TimelineTransition transitionOf(TimelineTransitionKind kind, double duration, double hold = 0) {
  TimelineTransition transition =
      test::makeTransition(10, 1, 2, duration, TimelineTransitionAlignment::startsOnCut, kind);
  transition.hold = hold;
  return transition;
}

// The picture of a transition at a progress, sampled at one pixel of an 8 × 4 frame.
Rgba frameAt(const TimelineTransition& transition, double progress, int x) {
  const Image out = test::flatImage(8, 4, kRed);
  const Image in = test::flatImage(8, 4, kGreen);
  // Progress is a fraction of the whole duration: 0.25 of 2 seconds is 0.5 seconds. A transition
  // without duration is sampled at time 0.
  const MediaTime time = MediaTime::fromSeconds(transition.duration * progress);
  const Image picture = TransitionFrameRenderer::renderTransitionFrame(out, in, transition, time, 0, QSizeF(8, 4));
  return test::straightPixel(test::renderPixels(picture, ImageRect{0, 0, 8, 4}), x, 1);
}

TEST(TransitionFrameTest, EachKindDrawsItsPictureAtAProgress) {
  // The hold is in seconds and sits in the middle. With 2 seconds and a hold of 0.5, each ramp
  // lasts 0.75 and white stands from 0.75 to 1.25. Progress 0.4 is 0.8 seconds, inside the hold;
  // 0.8125 is 1.625 seconds, half way down the second ramp, hence half white and half green. A
  // wipe at 0.25 has uncovered 2 of the 8 columns, so column 1 is green and column 5 still red.
  const struct {
    const char* what;
    TimelineTransition transition;
    double progress;
    int x;
    Rgba expected;
  } cases[] = {
      {"dissolve half way", transitionOf(TimelineTransitionKind::crossDissolve, 2), 0.5, 4, {0.5, 0.5, 0, 1}},
      {"film dissolve", transitionOf(TimelineTransitionKind::filmDissolve, 2), 0.5, 4, {0.434, 0.566, 0, 1}},
      {"additive at the ends", transitionOf(TimelineTransitionKind::additiveDissolve, 2), 0, 4, kRed},
      {"dip to black at its middle", transitionOf(TimelineTransitionKind::dipToBlack, 2), 0.5, 4, {0, 0, 0, 1}},
      {"dip half way down", transitionOf(TimelineTransitionKind::dipToBlack, 2), 0.25, 4, {0.5, 0, 0, 1}},
      {"dip to white holds", transitionOf(TimelineTransitionKind::dipToWhite, 2, 0.5), 0.4, 4, {1, 1, 1, 1}},
      {"dip to white after the hold",
       transitionOf(TimelineTransitionKind::dipToWhite, 2, 0.5),
       0.8125,
       4,
       {0.5, 1, 0.5, 1}},
      {"wipe reveals from the left", transitionOf(TimelineTransitionKind::wipe, 2), 0.25, 1, kGreen},
      {"wipe keeps the right", transitionOf(TimelineTransitionKind::wipe, 2), 0.25, 5, kRed},
      {"no duration shows the incoming side", transitionOf(TimelineTransitionKind::wipe, 0), 0, 6, kGreen},
  };
  for (const auto& c : cases) {
    const Rgba got = frameAt(c.transition, c.progress, c.x);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 0.01) << c.what << " channel " << i;
  }
}

TEST(TransitionFrameTest, FitImageCentresAPortraitStillWithEmptyBands) {
  const Image portrait = test::flatImage(1080, 1920, kRed);
  const Image fitted = TransitionFrameRenderer::fitImage(portrait, QSizeF(1920, 1080));
  // The height decides the scale: 1080 / 1920 = 0.5625, so the width is 1080 × 0.5625 = 607.5, and
  // (1920 - 607.5) / 2 = 656.25 remains on each side. The extent covers the picture alone, not the
  // bands.
  EXPECT_DOUBLE_EQ(fitted.extent().width, 607.5);
  EXPECT_DOUBLE_EQ(fitted.extent().x, 656.25);
}

// Without an opacity the clip carries no modifier at all, which tests the default and not an
// explicit value of 1.
ActiveVideoClip layer(Rgba colour, std::optional<ModifierValue> opacity = std::nullopt) {
  ActiveVideoClip active;
  active.clip = test::makeClip(1, 0, 1);
  if (opacity) {
    Modifier modifier = test::makeModifier(5, Clip::kOpacityKindID);
    modifier.parameters.setValue(Clip::kOpacityParameter, *opacity);
    active.clip.modifiers.append(modifier);
  }
  active.image = test::flatImage(4, 4, colour);
  return active;
}

TEST(CompositeActiveClipsTest, OpacityBlendsOverWhatIsBelowAndTheBackgroundFillsTheFrame) {
  const QSizeF size(4, 4);
  // The list runs from bottom to top, so its last clip covers the others. The flat images fill the
  // frame, so the pixel at (1, 1) stands for all of it.
  const auto top = [&](const QList<ActiveVideoClip>& clips, bool transparent = false) {
    return test::straightPixel(
        test::renderPixels(compositeActiveClips(clips, MediaTime::zero(), transparent, size), ImageRect{0, 0, 4, 4}), 1,
        1);
  };
  // With no clips the frame is opaque black, or fully clear when a transparent background is asked
  // for.
  EXPECT_EQ(top({}), (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(top({}, true)[3], 0);
  // Opacity 0 must leave the layer below exactly as it was. A value of 1.5 acts as 1, and a string
  // where a number belongs counts as fully opaque, so the clip does not vanish.
  EXPECT_EQ(top({layer(kRed), layer(kGreen, ModifierValue::makeDouble(0))}), kRed);
  EXPECT_EQ(top({layer(kRed), layer(kGreen, ModifierValue::makeDouble(1.5))}), kGreen);
  EXPECT_EQ(top({layer(kRed), layer(kGreen, ModifierValue::makeString(QStringLiteral("half")))}), kGreen);
  const Rgba half = top({layer(kRed), layer(kGreen, ModifierValue::makeDouble(0.5))});
  EXPECT_NEAR(half[0], 0.5, 1e-5);
  EXPECT_NEAR(half[1], 0.5, 1e-5);
}

TEST(ModifierPreviewPipelineTest, CardsWithoutPreviewableModifiersGetTheirSourceBack) {
  QImage source(8, 8, QImage::Format_RGBA8888);
  source.fill(Qt::red);
  const QList<Modifier> unpreviewable = {test::makeModifier(1, QStringLiteral("video.handheld")),
                                         test::makeModifier(2, QStringLiteral("transition.fade"))};
  // Neither modifier can be previewed, so the source comes back unchanged and, as the next check
  // shows, nothing is cached for it.
  EXPECT_EQ(ModifierPreviewPipeline::render(source, unpreviewable, test::fixedId(1), 7), source);
  EXPECT_FALSE(ModifierPreviewPipeline::cachedPreview(source, unpreviewable, test::fixedId(1), 7));

  Modifier opacity = test::makeModifier(3, Clip::kOpacityKindID);
  opacity.parameters.setValue(Clip::kOpacityParameter, ModifierValue::makeDouble(0.5));
  // The second modifier is disabled and must be filtered out, which leaves one of the two.
  const QList<Modifier> previewable = {opacity, test::makeModifier(4, Clip::kOpacityKindID, false)};
  EXPECT_EQ(ModifierPreviewPipeline::previewableModifiers(previewable).size(), 1);
  // The order matters here: the lookup must miss before render and hit after it with the same
  // source, modifiers, id and number. The new id keeps this apart from the calls above.
  EXPECT_FALSE(ModifierPreviewPipeline::cachedPreview(source, previewable, test::fixedId(2), 7));
  const QImage preview = ModifierPreviewPipeline::render(source, previewable, test::fixedId(2), 7);
  // Alpha has 8 bits, so one half becomes 127 or 128 of 255, which the tolerance of 0.01 covers.
  EXPECT_NEAR(QColor::fromRgba(preview.pixel(3, 3)).alphaF(), 0.5, 0.01);
  const std::optional<QImage> cached = ModifierPreviewPipeline::cachedPreview(source, previewable, test::fixedId(2), 7);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(*cached, preview);
  // The cache is one of the process's keeps: let go of, it holds the preview no more.
  processkeeps::forgetAll();
  EXPECT_FALSE(ModifierPreviewPipeline::cachedPreview(source, previewable, test::fixedId(2), 7));
}

}  // namespace
}  // namespace vorn
