/*
 * Feeds hand-built layers to RenderPlanInterpreter::activeVideoClips and checks the clips that
 * come back: which layers survive, in what order, with which fade flags, and where their pictures
 * lie. mediaLayer pairs a layer with its picture, or with nullopt when there is none, and
 * geometryModifier supplies the transforms and crops. The checks mostly read image extents; the
 * crop test also renders pixels. Sizes are asserted before clips are indexed, so a wrong count
 * ends the test instead of reading past the list.
 */
#include "ImageTestSupport.h"
#include "TimelineFixtures.h"
#include "render/plan/RenderPlanInterpreter.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;

// Has the shape of the 1280x720 picture fitted below, so the fit fills the frame without bars.
const QSizeF kFrame(1920, 1080);

Modifier geometryModifier(const char* kind, std::initializer_list<std::pair<const char*, ModifierValue>> values,
                          bool enabled = true) {
  Modifier m;
  m.id = QUuid::createUuid();
  m.kindID = QString::fromLatin1(kind);
  m.isEnabled = enabled;
  for (const auto& [key, value] : values) m.parameters.setValue(QString::fromLatin1(key), value);
  return m;
}

// The clip starts at 2 s while the tests ask at time zero, and its layer is still returned:
// choosing layers by time has to happen before the interpreter is called.
RenderPlanInterpreter::ResolvedLayer mediaLayer(int id, std::optional<Image> raw, RenderGeometry geometry = {},
                                                bool suppressIn = false, bool suppressOut = false) {
  const Clip clip = makeClip(id, 2, 5);
  return {
      RenderLayer(RenderLayerSource::media(fixedId(500), clip.id), clip, std::move(geometry), suppressIn, suppressOut),
      std::move(raw)};
}

TEST(RenderPlanInterpreterTest, EmptyAndMissingPicturesAreLeftOut) {
  EXPECT_TRUE(RenderPlanInterpreter::activeVideoClips({}, MediaTime::zero(), kFrame).isEmpty());
  const Image picture = test::flatImage(16, 9, {1, 0, 0, 1});
  // The layer without a picture drops out and the others keep their order, so clip 3 moves up to
  // index 1 and brings its own fade flags along.
  const QList<ActiveVideoClip> clips = RenderPlanInterpreter::activeVideoClips(
      {mediaLayer(1, picture), mediaLayer(2, std::nullopt), mediaLayer(3, picture, {}, true, false)}, MediaTime::zero(),
      kFrame);
  ASSERT_EQ(clips.size(), 2);
  EXPECT_EQ(clips[0].clip.id, fixedId(1));
  EXPECT_EQ(clips[1].clip.id, fixedId(3));
  EXPECT_TRUE(clips[1].suppressFadeIn);
  EXPECT_FALSE(clips[1].suppressFadeOut);
}

TEST(RenderPlanInterpreterTest, MediaIsFittedToTheRenderSize) {
  const QList<ActiveVideoClip> clips = RenderPlanInterpreter::activeVideoClips(
      {mediaLayer(1, test::flatImage(1280, 720, {0, 0, 1, 1}))}, MediaTime::zero(), kFrame);
  ASSERT_EQ(clips.size(), 1);
  // Both sides grow by 1920/1280 = 1.5, and 720 * 1.5 = 1080.
  EXPECT_EQ(clips[0].image.extent(), (ImageRect{0, 0, 1920, 1080}));
}

TEST(RenderPlanInterpreterTest, TransformComesBeforeTheCrop) {
  RenderGeometry geometry;
  // The offset is a fraction of the frame width: 0.5 of 192 moves the picture 96 to the right, to
  // 96..288.
  geometry.transform = geometryModifier("transform.2d", {{"offsetX", ModifierValue::makeDouble(0.5)}});
  // The rectangle is in fractions too, so half of the 192 wide picture keeps 96 columns. Measured
  // on the frame instead, it would keep 0..96, where the moved picture has nothing.
  geometry.crop = geometryModifier("image.croprotate", {{"cropRect", ModifierValue::makeRect({0, 0, 0.5, 1})}});
  // Red left half, blue right half.
  const Image picture = test::makeImage(192, 108, [](int x, int) {
    return x < 96 ? test::Rgba{1, 0, 0, 1} : test::Rgba{0, 0, 1, 1};
  });
  const QList<ActiveVideoClip> clips =
      RenderPlanInterpreter::activeVideoClips({mediaLayer(1, picture, geometry)}, MediaTime::zero(), QSizeF(192, 108));
  ASSERT_EQ(clips.size(), 1);
  // The crop is measured on the moved picture: its left half, now between W/2 and W.
  EXPECT_EQ(clips[0].image.extent(), (ImageRect{96, 0, 96, 108}));
  const PixelBuffer out = test::renderPixels(clips[0].image);
  // Columns 100 and 190 lie near the two ends of the kept 96..192. Red at both shows that the red
  // half fills the crop, while the blue half starts at 192.
  EXPECT_EQ(test::pixel(out, 100, 50), (test::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(test::pixel(out, 190, 50), (test::Rgba{1, 0, 0, 1}));
}

TEST(RenderPlanInterpreterTest, DisabledGeometryChangesNothing) {
  RenderGeometry geometry;
  // If it were applied, this offset would shift the extent by 960. The source already has the
  // frame's size, so the fit cannot hide such a shift.
  geometry.transform = geometryModifier("transform.2d", {{"offsetX", ModifierValue::makeDouble(0.5)}}, false);
  const QList<ActiveVideoClip> clips = RenderPlanInterpreter::activeVideoClips(
      {mediaLayer(1, test::flatImage(1920, 1080, {1, 1, 1, 1}), geometry)}, MediaTime::zero(), kFrame);
  ASSERT_EQ(clips.size(), 1);
  EXPECT_EQ(clips[0].image.extent(), (ImageRect{0, 0, 1920, 1080}));
}

// A missing picture means different things by source: an adjustment layer is kept with an empty
// image, while a transition layer is left out like a media layer.
TEST(RenderPlanInterpreterTest, AdjustmentAndTransitionLayers) {
  const Clip adjustment = makeClip(7, 0, 10, ClipKind::adjustment);
  const RenderLayer adjustmentLayer(RenderLayerSource::adjustment(adjustment.id), adjustment,
                                    RenderGeometry::standard(), false, true);
  RenderTransitionSpec desc;
  desc.transitionID = fixedId(90);
  const Clip placeholder = makeClip(90, 3, 1);
  const RenderLayer transitionLayer(RenderLayerSource::transition(fixedId(500), desc), placeholder,
                                    RenderGeometry::standard(), true, false);
  // A transition picture keeps its own size and place, neither fitted nor moved.
  const Image transitionPicture = test::flatImage(50, 40, {0, 1, 0, 1}).transformed(AffineTransform::translation(7, 3));

  // The transition layer goes in twice, with and without its picture, so two of three entries
  // remain. Fitting would have scaled the 50x40 picture by 27, to 1350x1080, and the recipe would
  // no longer be the same.
  const QList<ActiveVideoClip> clips = RenderPlanInterpreter::activeVideoClips(
      {{adjustmentLayer, std::nullopt}, {transitionLayer, transitionPicture}, {transitionLayer, std::nullopt}},
      MediaTime::zero(), kFrame);
  ASSERT_EQ(clips.size(), 2);
  EXPECT_EQ(clips[0].clip.id, adjustment.id);
  EXPECT_TRUE(clips[0].image.isEmpty());
  EXPECT_TRUE(clips[0].suppressFadeOut);
  EXPECT_TRUE(clips[1].image.isSameRecipe(transitionPicture));
  EXPECT_TRUE(clips[1].suppressFadeIn);
}

}  // namespace
}  // namespace vorn
