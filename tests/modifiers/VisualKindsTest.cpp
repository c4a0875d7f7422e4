/*
 * Exercises the visual kinds at three levels: the summary text shown for a modifier, the yes-or-no
 * tests such as isIdentity and isCustomized, and the values handed to rendering. Tables of
 * parameters and expected text run through expectSummaries, which builds each modifier without
 * defaults, so every row also tests the fallback for the keys it omits. The levels need not agree:
 * a summary rounds and hides small changes that an identity test still reports, and render values
 * are limited where a summary shows the stored number.
 */
#include "ModifierTestSupport.h"
#include "modifiers/visual/BlurModifier.h"
#include "modifiers/visual/ColorAdjustModifier.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CurvesModifier.h"
#include "modifiers/visual/FilmGrainModifier.h"
#include "modifiers/visual/SpatialConformModifier.h"
#include "modifiers/visual/TransformModifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vorn {
namespace {

using namespace vorn::test;
using Values = std::initializer_list<std::pair<const char*, ModifierValue>>;

// The initializer_list doesn't own its elements, so a case is usable only within the call that
// spells it out and must not be stored.
struct SummaryCase {
  Values values;
  const char* expected;
};

// All rows of a table fail at the same source line, so the kind and the expected text are added to
// tell them apart.
void expectSummaries(const ModifierDescriptor& descriptor, std::initializer_list<SummaryCase> cases) {
  for (const SummaryCase& c : cases)
    EXPECT_EQ(summaryText(descriptor, modifierWith(descriptor, c.values)), QString::fromUtf8(c.expected))
        << descriptor.kindID().toStdString() << " expecting " << c.expected;
}

TEST(BlurModifier, SummariesAndReading) {
  // A blur has an effect by default, so an empty bag already reports 5 px, and only a radius of
  // about zero silences it. The integer 10 is ignored, leaving 5. Radii are rounded to whole
  // pixels, 12.5 to 13. The gaussian type is not named, and the unknown text "Zoom" is read as
  // gaussian.
  expectSummaries(BlurModifier::shared(),
                  {{{}, "5 px"},
                   {{{"radius", d(0)}}, "<none>"},
                   {{{"radius", d(0.0005)}}, "<none>"},
                   {{{"radius", i(10)}}, "5 px"},
                   {{{"type", s("box")}, {"radius", d(12.5)}}, "Box \u00B7 13 px"},
                   {{{"type", s("motion")}, {"radius", d(2.4)}}, "Motion \u00B7 2 px"},
                   {{{"type", s("Zoom")}, {"radius", d(30)}}, "30 px"}});
  const auto& blur = BlurModifier::shared();
  EXPECT_EQ(BlurModifier::read(modifierWith(blur, {{"type", s("Zoom")}})).type, BlurModifier::BlurType::gaussian);
  // Radii written by agents can be huge; the kernel gets the slider's bound so a frame can't stall.
  EXPECT_EQ(BlurModifier::renderParameters(modifierWith(blur, {{"radius", d(1e7)}})).radius, 50);
  // A negative radius and NaN both become 0, so a bad value means no blur instead of the default
  // one.
  EXPECT_EQ(BlurModifier::renderParameters(modifierWith(blur, {{"radius", d(-3)}})).radius, 0);
  EXPECT_EQ(BlurModifier::renderParameters(modifierWith(blur, {{"radius", d(std::nan(""))}})).radius, 0);
}

TEST(ColorAdjustModifier, SummariesAndGradeTest) {
  // Brightness and contrast appear as a pair once either has changed. Saturation brings up the
  // same pair without showing its own number, while temperature and tint only add "Graded". A
  // brightness of 0.004 stays silent, 0.006 rounds to +1%, and integers are ignored.
  expectSummaries(ColorAdjustModifier::shared(),
                  {{{}, "<none>"},
                   {{{"brightness", d(0.12)}, {"contrast", d(1)}}, "+12% \u00B7 1.0\u00D7"},
                   {{{"contrast", d(1.5)}}, "0% \u00B7 1.5\u00D7"},
                   {{{"saturation", d(0.5)}}, "0% \u00B7 1.0\u00D7"},
                   {{{"brightness", d(-0.3)}, {"temperature", d(20)}}, "-30% \u00B7 1.0\u00D7 \u00B7 Graded"},
                   {{{"tint", d(5)}}, "Graded"},
                   {{{"brightness", d(0.004)}}, "<none>"},
                   {{{"brightness", d(0.006)}}, "+1% \u00B7 1.0\u00D7"},
                   {{{"tint", d(0.00005)}}, "<none>"},
                   {{{"brightness", i(1)}, {"contrast", i(3)}}, "<none>"},
                   {{{"contrast", d(3)}}, "0% \u00B7 3.0\u00D7"}});
  // Grading has a small tolerance: 0.0002 counts as a grade here, whereas the tint of 0.00005
  // above does not.
  EXPECT_TRUE(ColorAdjustModifier::hasGrade(modifierWith(ColorAdjustModifier::shared(), {{"highlights", d(0.0002)}})));
}

TEST(CropRotateModifier, SummaryAndIdentity) {
  const auto& crop = CropRotateModifier::shared();
  // The aspect and angle are shown even for an untouched crop; zoom and flip only when changed. A
  // zoom of 1.005 is hidden and 1.01 is shown. Each orientation step adds 90 degrees to the free
  // rotation: 90 - 0.4 = 89.6 shows as 90, and five steps show as 450, not wrapped to 90.
  expectSummaries(crop, {{{}, "Free crop \u00B7 0\u00B0"},
                         {{{"aspectPreset", s("wide")}}, "Free crop \u00B7 0\u00B0"},
                         {{{"aspectPreset", i(2)}}, "Free crop \u00B7 0\u00B0"},
                         {{{"zoom", d(1.005)}}, "Free crop \u00B7 0\u00B0"},
                         {{{"zoom", d(1.01)}}, "Free crop \u00B7 0\u00B0 \u00B7 1.01x"},
                         {{{"zoom", d(0.5)}}, "Free crop \u00B7 0\u00B0 \u00B7 0.50x"},
                         {{{"rotationDegrees", d(-0.4)}, {"orientationSteps", i(1)}}, "Free crop \u00B7 90\u00B0"},
                         {{{"orientationSteps", i(5)}}, "Free crop \u00B7 450\u00B0"},
                         {{{"aspectPreset", s("square")},
                           {"orientationSteps", i(1)},
                           {"zoom", d(1.5)},
                           {"flipHorizontal", b(true)}},
                          "1:1 \u00B7 90\u00B0 \u00B7 1.50x \u00B7 Flip"}});
  EXPECT_TRUE(CropRotateModifier::isIdentity(modifierWith(crop, {})));
  // Choosing an aspect alone changes no pixels, so it remains an identity. The crop rectangle is
  // what counts, and a width short of 1 by only 0.000001 already does.
  EXPECT_TRUE(CropRotateModifier::isIdentity(modifierWith(crop, {{"aspectPreset", s("square")}})));
  EXPECT_FALSE(CropRotateModifier::isIdentity(modifierWith(crop, {{"flipVertical", b(true)}})));
  EXPECT_FALSE(CropRotateModifier::isIdentity(
      modifierWith(crop, {{"cropRect", ModifierValue::makeRect({0, 0, 0.999999, 1})}})));
  // Eight values are stored but only four have specs, so code that walks parameterSpecs doesn't
  // reach the other half.
  EXPECT_EQ(crop.defaultParameters().values.size(), 8);
  EXPECT_EQ(crop.parameterSpecs().size(), 4);
}

TEST(CurvesModifier, EvaluationRules) {
  using C = CurvesModifier;
  // A single point makes a flat curve, giving its own y on both sides.
  EXPECT_EQ(C::evaluate({{0.5, 0.8}}, 0.1), 0.8);
  EXPECT_EQ(C::evaluate({{0.5, 0.8}}, 0.9), 0.8);
  EXPECT_EQ(C::evaluate({{1, 1}, {0, 0}}, 0.25), 0.25);  // stored out of order
  EXPECT_EQ(C::evaluate({{-0.2, 1.4}, {1, 0}}, 0), 1);    // (-0.2, 1.4) acts as (0, 1)
  const QList<CurvePoint> step = {{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}};
  // Two points at the same x form a step. At 0.5 exactly the earlier one decides (0.2), and just
  // beyond it the later one (0.8). Sorting must therefore keep points of equal x in their stored
  // order.
  EXPECT_DOUBLE_EQ(C::evaluate(step, 0.5), 0.2);
  EXPECT_NEAR(C::evaluate(step, 0.5001), 0.8, 0.001);
  // Without points the curve returns its input, limited to 1; a NaN input is read as 0.
  EXPECT_EQ(C::evaluate({}, 1.7), 1);
  EXPECT_EQ(C::evaluate({{0, 0}, {1, 1}}, std::nan("")), 0);
}

TEST(CurvesModifier, CubeLayoutAndSummary) {
  const CurveData identity = CurveData::identity();
  const QByteArray cube = CurvesModifier::makeCubeData(identity.master, identity.red, identity.green, identity.blue);
  // 16 * 16 * 16 entries of four floats at four bytes each make 65536 bytes.
  ASSERT_EQ(cube.size(), 65536);
  const auto* f = reinterpret_cast<const float*>(cube.constData());
  // Entry 0 is black with alpha 1. Red varies fastest, so the next entry, four floats on, is one
  // step up in red; green steps every 16 entries and blue every 256. With 16 levels from 0 to 1,
  // one step is 1/15.
  EXPECT_FLOAT_EQ(f[0], 0);
  EXPECT_FLOAT_EQ(f[3], 1);
  EXPECT_FLOAT_EQ(f[4], 1.0f / 15);  // second entry: red index 1
  EXPECT_FLOAT_EQ(f[4 * 16 + 1], 1.0f / 15);   // green index 1
  EXPECT_FLOAT_EQ(f[4 * 256 + 2], 1.0f / 15);  // blue index 1

  CurveData invertedRed = identity;
  invertedRed.red = {{0, 1}, {1, 0}};
  const QByteArray inverted = CurvesModifier::makeCubeData(invertedRed.master, invertedRed.red, invertedRed.green,
                                                           invertedRed.blue);
  // With red inverted, the black entry must come out with full red.
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(inverted.constData())[0], 1);

  const auto& curves = CurvesModifier::shared();
  auto withCurves = [&](const CurveData& data) { return modifierWith(curves, {{"curves", ModifierValue::makeCurve(data)}}); };
  CurveData threeAndBlue = identity;
  threeAndBlue.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
  threeAndBlue.blue = {{0, 0.1}, {1, 1}};
  CurveData redGreen = identity;
  redGreen.red = {{0, 1}, {1, 0}};
  redGreen.green = {{0, 0}, {1, 0.5}};
  CurveData onePoint = identity;
  onePoint.master = {{0.5, 0.5}};
  // The master curve is reported by its number of points, the color channels by the letters of
  // those that changed. Here the middle point makes three, and the raised start of blue adds B.
  EXPECT_EQ(summaryText(curves, withCurves(threeAndBlue)), QStringLiteral("3 pts \u00B7 B"));
  EXPECT_EQ(summaryText(curves, withCurves(redGreen)), QStringLiteral("RG"));
  EXPECT_EQ(summaryText(curves, withCurves(onePoint)), QStringLiteral("1 pt"));
  EXPECT_EQ(summaryText(curves, withCurves(identity)), QStringLiteral("<none>"));
  // A number stored under the curves key is not a curve and is read as unchanged.
  EXPECT_EQ(summaryText(curves, modifierWith(curves, {{"curves", d(3)}})), QStringLiteral("<none>"));
}

TEST(FilmGrainModifier, PresetsSummaryAndEditorTests) {
  const auto& grain = FilmGrainModifier::shared();
  using P = FilmGrainModifier::Preset;
  // An explicit amount is shown as a percentage, but a missing one says nothing. The cut-off is
  // below the rounding: 0.004 shows as 0%, while 0.001 is hidden. Large amounts are not limited
  // here.
  expectSummaries(grain, {{{}, "<none>"},
                          {{{"amount", d(0.24)}}, "24%"},
                          {{{"amount", d(0.004)}}, "0%"},
                          {{{"amount", d(0.001)}}, "<none>"},
                          {{{"amount", d(1.5)}}, "150%"}});
  ModifierParameterBag empty;
  EXPECT_EQ(FilmGrainModifier::currentPreset(empty), P::subtle35mm);
  EXPECT_FALSE(FilmGrainModifier::isCustomized(empty));
  EXPECT_FALSE(FilmGrainModifier::initialCharacterExpanded(empty));

  ModifierParameterBag nearDefault;
  // Presets are matched with a small tolerance: 0.24005 is still the preset, while 0.2402, off by
  // 0.0002, is custom.
  nearDefault.setValue(QStringLiteral("amount"), d(0.24005));
  EXPECT_EQ(FilmGrainModifier::currentPreset(nearDefault), P::subtle35mm);
  nearDefault.setValue(QStringLiteral("amount"), d(0.2402));
  EXPECT_EQ(FilmGrainModifier::currentPreset(nearDefault), P::custom);

  ModifierParameterBag character;
  character.setValue(QStringLiteral("monochrome"), b(false));
  character.setValue(QStringLiteral("redBalance"), d(1.2));
  character.setValue(QStringLiteral("seed"), d(77));
  // Applying a preset leaves the seed and the monochrome choice in place. Those keys don't take
  // part in recognising a preset either, so the bag reads as heavy and customized at once.
  FilmGrainModifier::apply(P::heavy, character);
  EXPECT_EQ(character.value(QStringLiteral("seed")), d(77));
  EXPECT_EQ(character.value(QStringLiteral("monochrome")), b(false));
  EXPECT_EQ(FilmGrainModifier::currentPreset(character), P::heavy);
  EXPECT_TRUE(FilmGrainModifier::isCustomized(character));
  EXPECT_TRUE(FilmGrainModifier::initialCharacterExpanded(character));

  ModifierParameterBag seedOnly;
  seedOnly.setValue(QStringLiteral("seed"), d(1249));
  seedOnly.setValue(QStringLiteral("size"), i(3));
  EXPECT_TRUE(FilmGrainModifier::isCustomized(seedOnly));
  // A seed doesn't open the character section, though the bag counts as customized. The integer
  // size is ignored for its type, so the preset is still recognised.
  EXPECT_FALSE(FilmGrainModifier::initialCharacterExpanded(seedOnly));
  EXPECT_EQ(FilmGrainModifier::currentPreset(seedOnly), P::subtle35mm);
}

TEST(FilmGrainModifier, GrainPatternFollowsSeedAndFrameIndex) {
  using G = FilmGrainModifier;
  // These values fit 24 steps a second: 0.04 * 24 = 0.96 is still frame 0, and 0.0417 * 24 =
  // 1.0008 is frame 1. Negative times round down, so -0.01 gives -1 instead of sharing frame 0. A
  // missing time or NaN counts as 0.
  EXPECT_EQ(G::frameIndex(0.0), 0);
  EXPECT_EQ(G::frameIndex(0.04), 0);
  EXPECT_EQ(G::frameIndex(0.0417), 1);
  EXPECT_EQ(G::frameIndex(-0.01), -1);
  EXPECT_EQ(G::frameIndex(std::nullopt), 0);
  EXPECT_EQ(G::frameIndex(std::nan("")), 0);

  const QPointF zeroSeed = G::grainOffset(5, 0);
  // Seeds are cleaned before use: negative and infinite ones act as 0, those above 9999 as 9999,
  // and fractions are rounded, so 1248.5 gives the pattern of 1249.
  EXPECT_EQ(G::grainOffset(5, -5), zeroSeed);
  EXPECT_EQ(G::grainOffset(5, INFINITY), zeroSeed);
  EXPECT_EQ(G::grainOffset(5, 12000), G::grainOffset(5, 9999));
  EXPECT_EQ(G::grainOffset(5, 1248.4), G::grainOffset(5, 1248));
  EXPECT_EQ(G::grainOffset(5, 1248.5), G::grainOffset(5, 1249));
  EXPECT_NE(G::grainOffset(5, 1248), G::grainOffset(6, 1248));
  // SplitMix64 over h = 0 (seed 0, frame 0): its first two outputs masked to 13 bits.
  const QPointF origin = G::grainOffset(0, 0);
  // The masked values are 3503 and 1524. Fixing them exactly means that a change to the mixing,
  // which would alter the grain for existing seeds, fails here.
  EXPECT_EQ(origin, QPointF(0xE220A8397B1DCDAFull & 0x1FFF, 0x6E789E6AA1B965F4ull & 0x1FFF));
  // A negative and a very large frame index must still land within the 13-bit range of 0 to 8191.
  for (qint64 frame : {qint64(-1), qint64(1) << 62, qint64(7)}) {
    const QPointF p = G::grainOffset(frame, 1248);
    EXPECT_TRUE(p.x() >= 0 && p.x() <= 8191 && p.y() >= 0 && p.y() <= 8191);
  }

  const auto render = G::renderParameters(modifierWith(G::shared(), {{"size", d(0.2)}, {"redBalance", d(0.1)}}).parameters);
  // Rendering holds the size to 0.5 through 4, so 0.2 is raised here and 10 is lowered below.
  EXPECT_EQ(render.size, 0.5);
  EXPECT_DOUBLE_EQ(render.redGain, 0.175);
  EXPECT_DOUBLE_EQ(G::renderParameters(modifierWith(G::shared(), {{"size", d(10)}}).parameters).size, 4);
}

TEST(SpatialConformModifier, ModeReadingAndWriting) {
  const auto& fit = SpatialConformModifier::shared();
  // A mode of the wrong type or with the wrong case ("Fill") is read as Fit.
  expectSummaries(fit, {{{}, "Fit"},
                        {{{"mode", d(2)}}, "Fit"},
                        {{{"mode", s("Fill")}}, "Fit"},
                        {{{"mode", s("fill")}}, "Fill"},
                        {{{"mode", s("stretch")}}, "Stretch"}});
  const Modifier chosen =
      SpatialConformModifier::settingMode(modifierWith(fit, {{"mode", s("stretch")}}), SpatialConformMode::fit);
  // Going back to fit writes "fit" explicitly over "stretch" instead of removing the key.
  EXPECT_EQ(chosen.parameters.value(QStringLiteral("mode")), s("fit"));
  EXPECT_EQ(fit.makeModifier().parameters.values.size(), 1);
}

TEST(TransformModifier, SummaryTable) {
  // Equal scales share one percentage, unequal ones show both. Changes that round away, such as
  // 1.0004 or 0.4 degrees, are hidden. "Moved" appears only when there is no scale or rotation to
  // report. The integer scale is ignored, and 600% shows that the summary sets no limit there.
  expectSummaries(TransformModifier::shared(),
                  {{{}, "<none>"},
                   {{{"scaleX", d(1.2)}, {"scaleY", d(1.2)}}, "120%"},
                   {{{"scaleX", d(1.5)}, {"scaleY", d(0.8)}}, "150\u00D780%"},
                   {{{"scaleX", d(1.0004)}}, "<none>"},
                   {{{"rotation", d(0.4)}}, "<none>"},
                   {{{"rotation", d(-90)}}, "-90\u00B0"},
                   {{{"rotation", d(30)}, {"scaleX", d(2)}, {"scaleY", d(2)}}, "200% \u00B7 +30\u00B0"},
                   {{{"offsetY", d(0.25)}}, "Moved"},
                   {{{"offsetX", d(0.5)}, {"rotation", d(10)}}, "+10\u00B0"},
                   {{{"scaleX", i(2)}}, "<none>"},
                   {{{"scaleX", d(6)}, {"scaleY", d(6)}}, "600%"}});
  const auto& transform = TransformModifier::shared();
  // The summary hides 0.4 degrees, yet this must not be an identity, or the rotation would be
  // skipped wherever identities are.
  EXPECT_FALSE(TransformModifier::isIdentity(modifierWith(transform, {{"rotation", d(0.4)}})));
  EXPECT_TRUE(TransformModifier::isIdentity(transform.makeModifier()));
  // A NaN scale falls back to 1, the neutral size, before it reaches rendering.
  EXPECT_EQ(TransformModifier::renderValues(modifierWith(transform, {{"scaleX", d(NAN)}})).scaleX, 1);
}

}  // namespace
}  // namespace vorn
