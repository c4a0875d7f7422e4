/*
 * Checks the picture modifier kernels on small synthetic images whose results can be worked out by
 * hand. A modifier is built from a kind id and typed parameters, then goes either through the
 * registry's `apply` with a context holding image, time and render size, or straight into one
 * kernel. The resulting Image can be compared undrawn, by extent or by `isSameRecipe`;
 * `test::renderPixels` is needed only where pixel values matter. The tests share no state, so they
 * can run in any order.
 */
#include "ImageTestSupport.h"
#include "render/export/BuiltInLooks.h"
#include "render/kernels/ColorAdjustKernel.h"
#include "render/kernels/VideoModifierKernelRegistry.h"
#include "render/kernels/VideoModifierKernels.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::Rgba;

// Parameters left out stay unset, so the kernel falls back on its own defaults. The id is random,
// so two calls with equal arguments still give modifiers with different ids.
Modifier modifierOf(const char* kind, std::initializer_list<std::pair<const char*, ModifierValue>> values = {}) {
  Modifier m;
  m.id = QUuid::createUuid();
  m.kindID = QString::fromLatin1(kind);
  for (const auto& [key, value] : values) m.parameters.setValue(QString::fromLatin1(key), value);
  return m;
}

// The stored type matters as well as the number: several tests below rely on a value of the wrong
// type being ignored.
ModifierValue num(double v) { return ModifierValue::makeDouble(v); }

// The render size is taken from the image, as if the picture filled the frame exactly. Tests that
// need another frame size or a clip's times overwrite those fields afterwards.
VideoModifierKernelContext contextFor(const Image& image, double seconds = 0) {
  VideoModifierKernelContext context;
  context.image = image;
  context.time = MediaTime::fromSeconds(seconds);
  context.renderSize = QSizeF(image.extent().width, image.extent().height);
  return context;
}

// Goes through the registry, which is where disabled modifiers and unknown kinds are dealt with.
// Tests that call a kernel directly skip that step.
Image applied(const Modifier& modifier, const VideoModifierKernelContext& context) {
  return VideoModifierKernelRegistry::apply(modifier, context);
}

TEST(VideoModifierKernelRegistryTest, ElevenKindsWithTheirCapabilities) {
  EXPECT_EQ(VideoModifierKernelRegistry::kindIDs().size(), 11);
  const QSet<QString> stills = VideoModifierKernelRegistry::stillKindIDs();
  const QSet<QString> live = VideoModifierKernelRegistry::livePlaybackKindIDs();
  // The eight are the eleven kinds less the three named below. Live playback has nine, because
  // handheld is allowed there although it is not a still kind.
  EXPECT_EQ(stills.size(), 8);
  for (const char* kind : {"image.croprotate", "transition.fade", "video.handheld"})
    EXPECT_FALSE(stills.contains(QLatin1String(kind))) << kind;
  EXPECT_EQ(live.size(), 9);
  EXPECT_TRUE(live.contains(QStringLiteral("video.handheld")));
  EXPECT_FALSE(live.contains(QStringLiteral("image.croprotate")));
  EXPECT_FALSE(live.contains(QStringLiteral("transition.fade")));
  EXPECT_EQ(VideoModifierKernelRegistry::kernel(QStringLiteral("audio.gain")), nullptr);
}

TEST(VideoModifierKernelRegistryTest, DisabledModifiersAndUnknownKindsLeaveThePicture) {
  const Image image = test::flatImage(4, 4, {0.5f, 0.5f, 0.5f, 1});
  Modifier opacity = modifierOf("video.opacity", {{"opacity", num(0.2)}});
  opacity.isEnabled = false;
  // An opacity of 0.2 would visibly change the picture, so an unchanged recipe shows that the
  // disabled flag was honoured.
  EXPECT_TRUE(applied(opacity, contextFor(image)).isSameRecipe(image));
  EXPECT_TRUE(applied(modifierOf("audio.gain", {{"gain", num(3)}}), contextFor(image)).isSameRecipe(image));
}

// Comparing recipes is stricter than comparing pixels: a kernel that added a step without visible
// effect would fail here.
TEST(VideoModifierKernelsTest, NeutralModifiersReturnTheVeryInput) {
  const Image image = test::flatImage(8, 6, {0.2f, 0.4f, 0.6f, 1});
  // One entry for each of the eleven kinds, neutral for different reasons. Some have no
  // parameters, some a zero strength, and grain at -1 and opacity at 1.5 lie beyond the neutral
  // end of their range. The rotation is an int and the orientation steps a double, the reverse of
  // what those kernels read, so both are ignored.
  const std::vector<Modifier> neutral = {
      modifierOf("image.brightnessContrast"),
      modifierOf("image.curves"),
      modifierOf("video.lut", {{"lutName", ModifierValue::makeString("Warm Shift")}, {"strength", num(0)}}),
      modifierOf("filter.blur", {{"radius", num(0)}}),
      modifierOf("filter.filmGrain", {{"amount", num(-1)}}),
      modifierOf("video.opacity", {{"opacity", num(1.5)}}),
      modifierOf("transform.2d", {{"rotation", ModifierValue::makeInt(30)}}),
      modifierOf("image.croprotate", {{"orientationSteps", num(1)}}),
      modifierOf("transition.fade"),
      modifierOf("video.handheld", {{"amount", num(0)}}),
      modifierOf("filter.chromaKey", {{"tolerance", num(0.9)}}),
  };
  for (const Modifier& m : neutral)
    EXPECT_TRUE(applied(m, contextFor(image)).isSameRecipe(image)) << qPrintable(m.kindID);
}

TEST(VideoModifierKernelsTest, TransformOffsetsAreFractionsOfTheRenderSize) {
  const Image image = test::flatImage(10, 10, {1, 1, 1, 1});
  VideoModifierKernelContext context = contextFor(image);
  // A frame larger than the picture and not square shows which size is used: 0.5 × 100 = 50 across
  // and -0.2 × 50 = -10 vertically. Scaling by the picture's own size would give 5 and -2.
  context.renderSize = QSizeF(100, 50);
  const Image moved = applied(modifierOf("transform.2d", {{"offsetX", num(0.5)}, {"offsetY", num(-0.2)}}), context);
  EXPECT_EQ(moved.extent(), (ImageRect{50, -10, 10, 10}));
  // A half turn about the frame centre (50, 25).
  const Image turned = applied(modifierOf("transform.2d", {{"rotation", num(180)}}), context);
  // The picture covered 0 to 10 on both axes, so turning it about (50, 25) puts it at 90 to 100
  // across and 40 to 50 vertically. The tolerance absorbs the rounding of sine and cosine.
  EXPECT_NEAR(turned.extent().x, 90, 1e-9);
  EXPECT_NEAR(turned.extent().y, 40, 1e-9);
}

TEST(VideoModifierKernelsTest, CropRotateCropsInFractionsAndTurnsClockwise) {
  const Image frame = test::flatImage(1920, 1080, {0, 0, 0, 1});
  const Image cropped =
      applied(modifierOf("image.croprotate", {{"cropRect", ModifierValue::makeRect({0.25, 0.25, 0.5, 0.5})}}),
              contextFor(frame));
  // 0.25 × 1920 = 480 and 0.25 × 1080 = 270. The cropped picture keeps its place in the frame
  // instead of moving to the origin.
  EXPECT_EQ(cropped.extent(), (ImageRect{480, 270, 960, 540}));

  // Left column red, rest blue; a clockwise quarter turn puts red along the top.
  const Image square = test::makeImage(4, 4, [](int x, int) { return x == 0 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1}; });
  const PixelBuffer turned = test::renderPixels(
      applied(modifierOf("image.croprotate", {{"orientationSteps", ModifierValue::makeInt(1)}}), contextFor(square)));
  // Image y grows upwards, so row 3 is the top. An anticlockwise turn would put the red in row 0
  // and fail both checks.
  for (int x = 0; x < 4; ++x) {
    EXPECT_NEAR(test::pixel(turned, x, 3)[0], 1, 1e-5);
    EXPECT_NEAR(test::pixel(turned, x, 0)[2], 1, 1e-5);
  }
}

TEST(VideoModifierKernelsTest, FadeOpacityCases) {
  struct Case {
    const char* name;
    double fadeIn, fadeOut, duration, time;
    const char* curve;
    bool suppressIn, suppressOut;
    double expected;
  };
  // Fades of 3 s and 3 s in a 4 s clip are both scaled by 4/6 to 2 s, so 1 s in gives 1/2 and 0.5
  // s before the end gives 0.25. With a fade-in of -1 the sum fits, the fade-out stays 3 s long,
  // and 2.5 s gives 1.5/3 = 0.5. The easeInOut row is cubic: 4 × 0.25³ = 0.0625.
  const Case cases[] = {
      {"overlapping fades shrink to fill the clip", 3, 3, 4, 1, "linear", false, false, 0.5},
      {"fade-out shrunk alike", 3, 3, 4, 3.5, "linear", false, false, 0.25},
      {"negative fade-in counts as none", -1, 3, 4, 0.1, "linear", false, false, 1},
      {"fade-out keeps its length", -1, 3, 4, 2.5, "linear", false, false, 0.5},
      {"easeInOut at a quarter", 4, 0, 10, 1, "easeInOut", false, false, 0.0625},
      {"unknown curve is linear", 4, 0, 10, 1, "bounce", false, false, 0.25},
      {"suppressed fade-in", 2, 2, 10, 0.5, "linear", true, false, 1},
      {"suppressed fade-in keeps fade-out", 2, 2, 10, 9.5, "linear", true, false, 0.25},
      {"no duration, no fade", 2, 2, 0, 0.5, "linear", false, false, 1},
  };
  const Image image = test::flatImage(2, 2, {1, 1, 1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Modifier fade = modifierOf(
        "transition.fade",
        {{"fadeIn", num(c.fadeIn)}, {"fadeOut", num(c.fadeOut)}, {"fadeCurve", ModifierValue::makeString(c.curve)}});
    // The clip starts at 10 s rather than 0, so a fade measured from the composition's time
    // instead of the clip's start would give the wrong value.
    VideoModifierKernelContext context = contextFor(image, 10 + c.time);
    context.clipStartTime = 10;
    context.clipDuration = c.duration;
    context.suppressFadeIn = c.suppressIn;
    context.suppressFadeOut = c.suppressOut;
    EXPECT_NEAR(FadeInOutKernel::opacity(fade, context), c.expected, 1e-9);
    // The same opacity is checked again as drawn. The image is opaque white, so the alpha that
    // comes out is the opacity itself, now in float precision.
    const PixelBuffer out = test::renderPixels(applied(fade, context));
    EXPECT_NEAR(test::pixel(out, 0, 0)[3], c.expected, 1e-6);
  }
}

TEST(VideoModifierKernelsTest, HandheldStaysInTheFrameAndRepeatsPerTime) {
  // Only extents are computed here; no 1080p pixels are drawn.
  const Image frame = test::flatImage(1920, 1080, {1, 1, 1, 1});
  for (double drift : {0.0, 50.0, 100.0}) {
    for (double seconds : {0.0, 1.3, 7.9}) {
      const Image shaken =
          applied(modifierOf("video.handheld", {{"amount", num(100)}, {"speed", num(3)}, {"drift", num(drift)}}),
                  contextFor(frame, seconds));
      // The zoom keeps the frame covered, so the cropped result is the whole frame.
      EXPECT_EQ(shaken.extent(), frame.extent()) << drift << " " << seconds;
    }
  }
  // Red follows x and green follows y, so a shift in either direction changes the pixel values.
  const Image small = test::makeImage(100, 100, [](int x, int y) { return Rgba{x / 100.0f, y / 100.0f, 0.25f, 1}; });
  // Draws only a 20 by 20 window in the middle of the picture, using the kernel's default
  // strength.
  const auto render = [&](double seconds) {
    return test::renderPixels(applied(modifierOf("video.handheld"), contextFor(small, seconds)),
                              ImageRect{40, 40, 20, 20});
  };
  // Each call builds a modifier with a new random id, so equality also shows that the shake
  // follows from parameters and time and not from the id.
  EXPECT_EQ(test::pixel(render(2.5), 50, 50), test::pixel(render(2.5), 50, 50));
  EXPECT_NE(test::pixel(render(2.5), 45, 45), test::pixel(render(0.3), 45, 45));
}

TEST(VideoModifierKernelsTest, OpacityScalesAlphaAndKeepsTheExtent) {
  const Image image = test::flatImage(3, 3, {0.8f, 0.6f, 0.4f, 1});
  const PixelBuffer half =
      test::renderPixels(OpacityKernel::render(modifierOf("video.opacity", {{"opacity", num(0.5)}}), image));
  EXPECT_NEAR(test::pixel(half, 1, 1)[3], 0.5, 1e-6);
  // Stored colour is scaled along with alpha. With that factor taken out, red is still 0.8, so
  // opacity has not darkened the picture.
  EXPECT_NEAR(test::straightPixel(half, 1, 1)[0], 0.8, 1e-6);
  // A negative opacity counts as 0. The result is fully transparent but keeps its extent and does
  // not become an empty image.
  const Image none = OpacityKernel::render(modifierOf("video.opacity", {{"opacity", num(-0.2)}}), image);
  EXPECT_EQ(none.extent(), image.extent());
  EXPECT_EQ(test::pixel(test::renderPixels(none), 2, 2)[3], 0);
}

TEST(VideoModifierKernelsTest, CurvesInvertOnlyTheRedChannel) {
  CurveData curves = CurveData::identity();
  // The points run from (0, 1) to (1, 0), so red becomes one minus its value: 0.2 turns into 0.8.
  // The other channels and the master curve stay as they were.
  curves.red = {{0, 1}, {1, 0}};
  const Image image = test::flatImage(2, 2, {0.2f, 0.4f, 0.6f, 1});
  const Rgba p =
      test::pixel(test::renderPixels(applied(modifierOf("image.curves", {{"curves", ModifierValue::makeCurve(curves)}}),
                                             contextFor(image))),
                  0, 0);
  EXPECT_NEAR(p[0], 0.8, 1e-5);
  EXPECT_NEAR(p[1], 0.4, 1e-5);
  EXPECT_NEAR(p[2], 0.6, 1e-5);
  // Transparent pixels stay transparent through the cube.
  const Image clear = test::flatImage(1, 1, {0, 0, 0, 0});
  // The inverted red curve maps 0 to 1, so a clear pixel would gain red if the curve were applied
  // without regard to alpha.
  EXPECT_EQ(
      test::pixel(test::renderPixels(CurvesKernel::render(clear, curves.master, curves.red, curves.green, curves.blue)),
                  0, 0),
      (Rgba{0, 0, 0, 0}));
}

TEST(VideoModifierKernelsTest, BlurKeepsTheExtentAndOpaqueEdges) {
  const Image image = test::makeImage(16, 12, [](int x, int) { return x < 8 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1}; });
  // The capitalised entry checks that the type name may differ in case.
  for (const char* type : {"gaussian", "box", "motion", "zoom", "Zoom"}) {
    SCOPED_TRACE(type);
    const Image blurred = BlurKernel::render(
        image,
        modifierOf("filter.blur", {{"type", ModifierValue::makeString(type)}, {"radius", num(4)}, {"angle", num(30)}}));
    ASSERT_EQ(blurred.extent(), image.extent());
    const PixelBuffer out = test::renderPixels(blurred);
    // Near a corner the blur reaches past the picture. If the outside counted as transparent, the
    // corner's alpha would drop below 1 and a dark or see-through border would appear.
    EXPECT_NEAR(test::pixel(out, 0, 0)[3], 1, 1e-5);
    EXPECT_NEAR(test::pixel(out, 15, 11)[3], 1, 1e-5);
  }
  const Image empty = Image::empty();
  EXPECT_TRUE(BlurKernel::render(empty, modifierOf("filter.blur", {{"type", ModifierValue::makeString("zoom")}}))
                  .isSameRecipe(empty));
}

TEST(VideoModifierKernelsTest, FilmGrainKeepsAlphaSparesTransparencyAndRepeatsPerFrame) {
  const Image image = test::makeImage(32, 16, [](int x, int) { return Rgba{0.5f, 0.5f, 0.5f, x < 16 ? 1.0f : 0.0f}; });
  const Modifier grain = modifierOf("filter.filmGrain", {{"amount", num(1)}});
  // Grain holds still for a short step of time and then changes: 0 and 0.04 s must give identical
  // pixels, while 0.05 s must already belong to another step.
  const PixelBuffer a = test::renderPixels(FilmGrainKernel::render(image, grain, MediaTime::fromSeconds(0)));
  const PixelBuffer b = test::renderPixels(FilmGrainKernel::render(image, grain, MediaTime::fromSeconds(0.04)));
  const PixelBuffer c = test::renderPixels(FilmGrainKernel::render(image, grain, MediaTime::fromSeconds(0.05)));
  // Both flags collect over the whole opaque half, because at a single pixel the grain may be zero
  // or happen to match in two patterns.
  bool changed = false, differsNextFrame = false;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Rgba p = test::pixel(a, x, y);
      ASSERT_EQ(p, test::pixel(b, x, y));
      if (x >= 16) {
        ASSERT_EQ(p, (Rgba{0, 0, 0, 0}));
        continue;
      }
      ASSERT_FLOAT_EQ(p[3], 1.0f);
      // Monochrome grain: equal channels, at most 0.175 from the source at full strength.
      ASSERT_FLOAT_EQ(p[0], p[1]);
      ASSERT_LE(std::abs(p[0] - 0.5f), 0.175f + 1e-6f);
      changed |= p[0] != 0.5f;
      differsNextFrame |= p != test::pixel(c, x, y);
    }
  }
  EXPECT_TRUE(changed);
  EXPECT_TRUE(differsNextFrame);
}

TEST(VideoModifierKernelsTest, FilmGrainOnTranslucentPixelsKeepsTheirAlpha) {
  const Image image = test::flatImage(8, 8, {0.5f, 0.5f, 0.5f, 0.5f});
  // Without the monochrome setting the channels can move separately, and the missing time must be
  // accepted too. Only alpha is checked, as the grain values themselves are not fixed here.
  const PixelBuffer out = test::renderPixels(FilmGrainKernel::render(
      image, modifierOf("filter.filmGrain", {{"amount", num(1)}, {"monochrome", ModifierValue::makeBool(false)}}),
      std::nullopt));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_FLOAT_EQ(test::pixel(out, x, y)[3], 0.5f);
}

TEST(VideoModifierKernelsTest, LookStrengthMixesLinearly) {
  const Image image = test::flatImage(2, 2, {0.3f, 0.5f, 0.7f, 1});
  const PixelBuffer in = test::renderPixels(image);
  const PixelBuffer full = test::renderPixels(BuiltInLooks::render(QStringLiteral("Bleach Bypass"), 1, image));
  const PixelBuffer half = test::renderPixels(BuiltInLooks::render(QStringLiteral("Bleach Bypass"), 0.5, image));
  for (int c = 0; c < 3; ++c) {
    // Half strength must be the plain average of the untouched picture and the full look, channel
    // by channel.
    EXPECT_NEAR(test::pixel(half, 0, 0)[c], 0.5 * (test::pixel(in, 0, 0)[c] + test::pixel(full, 0, 0)[c]), 1e-6);
  }
  EXPECT_NEAR(test::pixel(half, 0, 0)[3], 1, 1e-6);
  // A name that stands for no look returns the input itself, even at full strength.
  EXPECT_TRUE(BuiltInLooks::render(QStringLiteral("Sepia"), 1, image).isSameRecipe(image));
  EXPECT_TRUE(BuiltInLooks::render(QStringLiteral("None"), 1, image).isSameRecipe(image));
}

TEST(ColorAdjustKernelTest, GradeValuesAndTransparentPixels) {
  const Image image = test::makeImage(3, 1, [](int x, int) {
    return x == 0 ? Rgba{0, 0, 0, 1} : x == 1 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
  });
  const PixelBuffer lifted = test::renderPixels(
      ColorAdjustKernel::adjust(modifierOf("image.brightnessContrast", {{"shadows", num(100)}}), image));
  // Shadows at 100 raise black by 0.2, while white must stay at 1.
  EXPECT_NEAR(test::pixel(lifted, 0, 0)[0], 0.2, 1e-6);
  EXPECT_NEAR(test::pixel(lifted, 1, 0)[0], 1.0, 1e-6);
  // Lift must not give a transparent pixel colour.
  EXPECT_EQ(test::pixel(lifted, 2, 0), (Rgba{0, 0, 0, 0}));

  const Image mid = test::flatImage(1, 1, {0.5f, 0.5f, 0.5f, 1});
  // Grades mid grey with a single parameter set, so the result can be traced to that parameter
  // alone.
  auto gradedRed = [&](const char* key, double value) {
    return test::pixel(
        test::renderPixels(ColorAdjustKernel::adjust(modifierOf("image.brightnessContrast", {{key, num(value)}}), mid)),
        0, 0)[0];
  };
  // Midtones set a gamma of 1 + value/100 × 0.6, and the exponent is its inverse: -100 gives 1/0.4
  // = 2.5 and 100 gives 1/1.6 = 0.625. Highlights at -100 give a gain of 0.7, and 0.5 × 0.7 =
  // 0.35.
  EXPECT_NEAR(gradedRed("midtones", -100), std::pow(0.5, 2.5), 1e-5);
  EXPECT_NEAR(gradedRed("midtones", 100), std::pow(0.5, 0.625), 1e-5);
  EXPECT_NEAR(gradedRed("highlights", -100), 0.35, 1e-6);
  // A negative input with a gamma of zero would mean a power with a negative base and an infinite
  // exponent. The result has to be plain 0.
  EXPECT_FLOAT_EQ(ColorAdjustKernel::gradeChannel(-0.5f, {0, 0, 1}), 0.0f);
}

TEST(ColorAdjustKernelTest, TabledPowerMatchesTheExactGrade) {
  // 300 levels from black to slightly above white, through both ends of the midtones range.
  const Image ramp = test::makeImage(300, 1, [](int x, int) {
    // The last pixel is 299/280, about 1.07. Blue runs the other way and ends at about -0.07, so
    // values below black are tried as well.
    const float v = x / 280.0f;
    return Rgba{v, v * 0.5f, 1 - v, 1};
  });
  for (double midtones : {-100.0, -37.0, 45.0, 100.0}) {
    const Modifier m = modifierOf("image.brightnessContrast",
                                  {{"midtones", num(midtones)}, {"shadows", num(-20)}, {"highlights", num(10)}});
    // The same three numbers the kernel derives from its parameters, in the order lift, gamma,
    // gain: here -0.04, between 0.4 and 1.6, and 1.03. If the kernel's scaling factors change,
    // these must change with them.
    const ColorAdjustKernel::Grade grade{float(-20.0 / 100 * 0.2), float(1 + midtones / 100 * 0.6),
                                         float(1 + 10.0 / 100 * 0.3)};
    const PixelBuffer out = test::renderPixels(ColorAdjustKernel::adjust(m, ramp));
    // The expected values start from the drawn input rather than from the formula above, so
    // rounding in the drawing does not count as an error of the grade.
    const PixelBuffer in = test::renderPixels(ramp);
    for (int x = 0; x < 300; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(test::pixel(out, x, 0)[c], ColorAdjustKernel::gradeChannel(test::pixel(in, x, 0)[c], grade), 1e-5)
            << midtones << " " << x;
  }
}

TEST(ColorAdjustKernelTest, DefaultsIntsAndSaturation) {
  const Image image = test::makeImage(3, 2, [](int x, int y) { return Rgba{0.1f * x, 0.3f * y, 0.7f, 1}; });
  // Contrast is read as a double, so an int of 2 is ignored and the picture comes back untouched.
  EXPECT_TRUE(ColorAdjustKernel::adjust(
                  modifierOf("image.brightnessContrast", {{"contrast", ModifierValue::makeInt(2)}}), image)
                  .isSameRecipe(image));
  // Saturation at -1 takes out all colour, so the three channels must agree at each pixel,
  // although the source colours differ.
  const PixelBuffer grey = test::renderPixels(
      ColorAdjustKernel::adjust(modifierOf("image.brightnessContrast", {{"saturation", num(-1)}}), image));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const Rgba p = test::pixel(grey, x, y);
      EXPECT_FLOAT_EQ(p[0], p[1]);
      EXPECT_FLOAT_EQ(p[1], p[2]);
    }
  // Values very close to zero count as no grade, which spares the work for a slider that is
  // practically at rest. The size decides and not the sign: 0.00005 is ignored, -0.001 is not.
  EXPECT_FALSE(ColorAdjustKernel::hasGrade(modifierOf("image.brightnessContrast", {{"temperature", num(0.00005)}})));
  EXPECT_TRUE(ColorAdjustKernel::hasGrade(modifierOf("image.brightnessContrast", {{"tint", num(-0.001)}})));
  // Non-finite values count as neutral rather than fill the picture with NaN.
  EXPECT_TRUE(
      ColorAdjustKernel::adjust(modifierOf("image.brightnessContrast", {{"brightness", num(std::nan(""))}}), image)
          .isSameRecipe(image));
}

}  // namespace
}  // namespace vorn
