/*
 * Exercises the editable crop state: reading it from a modifier, changing it through setters and
 * actions, and writing it back as a parameter bag. Values are kept as stored, even outside the
 * usual range, until an action rewrites them. Property signals fire only for real changes, which
 * StateSpies records by name and count. The source size sits beside the bag values, feeds the
 * aspect calculations and survives a reset.
 */
#include "ModifierTestSupport.h"
#include "modifiers/visual/CropRotateModifier.h"
#include "modifiers/visual/CropRotateState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace vorn {
namespace {

using AspectPreset = CropRotateGeometry::AspectPreset;
using test::b;
using test::d;
using test::i;
using test::s;

// The bag holds just the given values and no defaults, so the state's own fallbacks are what gets
// tested.
Modifier cropModifier(std::initializer_list<std::pair<const char*, ModifierValue>> values = {}) {
  return test::modifierWith(CropRotateModifier::shared(), values);
}

// Fitted fractions can carry floating-point error, so rectangles are compared side by side with a
// small tolerance.
void expectRect(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-12);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-12);
}

// One spy per observed property, so a test can tell exactly which ones notified.
struct StateSpies {
  // A spy counts from its construction onwards, so create this after the state is set up and use a
  // fresh one for each phase.
  explicit StateSpies(CropRotateState& state)
      : crop(&state, &CropRotateState::cropRectChanged),
        rotation(&state, &CropRotateState::rotationDegreesChanged),
        orientation(&state, &CropRotateState::orientationStepsChanged),
        zoom(&state, &CropRotateState::zoomChanged),
        offset(&state, &CropRotateState::offsetChanged),
        preset(&state, &CropRotateState::aspectPresetChanged),
        flipH(&state, &CropRotateState::flipHorizontalChanged),
        flipV(&state, &CropRotateState::flipVerticalChanged) {}
  // The properties that notified, in declaration order.
  QStringList notified() const {
    // Each entry is the property name, an x and the count, as in zoomx1. A property that notified
    // twice would read x2 and fail the comparison, and silent ones are left out.
    QStringList names;
    const std::pair<const char*, const QSignalSpy*> all[] = {{"cropRect", &crop},
                                                             {"rotationDegrees", &rotation},
                                                             {"orientationSteps", &orientation},
                                                             {"zoom", &zoom},
                                                             {"offset", &offset},
                                                             {"aspectPreset", &preset},
                                                             {"flipHorizontal", &flipH},
                                                             {"flipVertical", &flipV}};
    for (const auto& [name, spy] : all)
      if (spy->count() > 0) names.append(QString::fromLatin1(name) + QLatin1Char('x') + QString::number(spy->count()));
    return names;
  }
  QSignalSpy crop, rotation, orientation, zoom, offset, preset, flipH, flipV;
};

TEST(CropRotateStateTest, ReadsTheEightKeysByValueCaseWithDefaults) {
  const struct {
    const char* name;
    Modifier modifier;
    QRectF crop;
    double zoom;
    qint64 steps;
    AspectPreset preset;
  } cases[] = {
      {"empty bag", cropModifier(), {0, 0, 1, 1}, 1, 0, AspectPreset::free},
      {"zoom as int", cropModifier({{"zoom", i(2)}}), {0, 0, 1, 1}, 1, 0, AspectPreset::free},
      {"orientation as double", cropModifier({{"orientationSteps", d(1)}}), {0, 0, 1, 1}, 1, 0, AspectPreset::free},
      {"unknown preset", cropModifier({{"aspectPreset", s("wide")}}), {0, 0, 1, 1}, 1, 0, AspectPreset::free},
      {"preset in another case of letters",
       cropModifier({{"aspectPreset", s("Square")}}),
       {0, 0, 1, 1},
       1,
       0,
       AspectPreset::free},
      {"crop as point",
       cropModifier({{"cropRect", ModifierValue::makePoint({0.3, 0.3})}}),
       {0, 0, 1, 1},
       1,
       0,
       AspectPreset::free},
      {"out of range values kept",
       cropModifier({{"cropRect", ModifierValue::makeRect({-0.2, 0, 1.5, 1})},
                     {"orientationSteps", i(7)},
                     {"zoom", d(0.5)},
                     {"aspectPreset", s("portrait3x4")}}),
       {-0.2, 0, 1.5, 1},
       0.5,
       7,
       AspectPreset::portrait3x4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CropRotateState state(c.modifier, QSizeF(1920, 1080));
    expectRect(state.cropRect(), c.crop);
    EXPECT_EQ(state.zoom(), c.zoom);
    EXPECT_EQ(state.orientationSteps(), c.steps);
    EXPECT_EQ(state.aspectPreset(), c.preset);
  }
}

TEST(CropRotateStateTest, BagHoldsExactlyTheEightKeysAsStored) {
  Modifier modifier = cropModifier({{"cropRect", ModifierValue::makeRect({-0.2, 0, 1.5, 1})},
                                    {"orientationSteps", i(7)},
                                    {"flipVertical", b(true)},
                                    {"legacyKey", d(3)}});
  CropRotateState state(modifier, QSizeF(1920, 1080));
  const ModifierParameterBag bag = state.parameterBag();
  // The state writes all eight of its keys, including those the modifier never had, and drops
  // legacyKey because it does not know it.
  EXPECT_EQ(bag.values.keys(), (QStringList{"aspectPreset", "cropRect", "flipHorizontal", "flipVertical", "offset",
                                            "orientationSteps", "rotationDegrees", "zoom"}));
  EXPECT_EQ(bag.value("cropRect"), ModifierValue::makeRect({-0.2, 0, 1.5, 1}));
  EXPECT_EQ(bag.value("orientationSteps"), ModifierValue::makeInt(7));
  EXPECT_EQ(bag.value("flipVertical"), ModifierValue::makeBool(true));
  // What a host stores keeps the other keys and takes the eight from the edit.
  state.setZoom(3);
  const ModifierParameterBag merged = state.mergedInto(modifier.parameters);
  EXPECT_EQ(merged.value("legacyKey"), ModifierValue::makeDouble(3));
  EXPECT_EQ(merged.value("zoom"), ModifierValue::makeDouble(3));
  // Eight keys from the state plus the untouched legacyKey make nine.
  EXPECT_EQ(merged.values.size(), 9);

  // An empty bag and a reset both give the modifier's default bag.
  EXPECT_EQ(CropRotateState(cropModifier(), QSizeF(10, 10)).parameterBag(),
            CropRotateModifier::shared().defaultParameters());
  state.reset();
  EXPECT_EQ(state.parameterBag(), CropRotateModifier::shared().defaultParameters());
}

TEST(CropRotateStateTest, AspectPresetsFitInSourcePixels) {
  // Ratios apply to pixels while crops are fractions of the source. For 9:16 on 1920 × 1080 the
  // width is 1080 × 9 / 16 = 607.5 pixels, or 607.5 / 1920 = 0.31640625, centred at x =
  // 0.341796875. Without a known source size the fractions themselves are fitted.
  const struct {
    const char* name;
    QSizeF source;
    QRectF start;
    AspectPreset preset;
    QRectF expected;
  } cases[] = {
      {"square", {1920, 1080}, {0, 0, 1, 1}, AspectPreset::square, {0.21875, 0, 0.5625, 1}},
      {"16:9 already fits", {1920, 1080}, {0, 0, 1, 1}, AspectPreset::landscape16x9, {0, 0, 1, 1}},
      {"9:16", {1920, 1080}, {0, 0, 1, 1}, AspectPreset::portrait9x16, {0.341796875, 0, 0.31640625, 1}},
      {"4:3", {1920, 1080}, {0, 0, 1, 1}, AspectPreset::landscape4x3, {0.125, 0, 0.75, 1}},
      {"3:4", {1920, 1080}, {0, 0, 1, 1}, AspectPreset::portrait3x4, {0.2890625, 0, 0.421875, 1}},
      {"16:9 on a square source", {1000, 1000}, {0, 0, 1, 1}, AspectPreset::landscape16x9, {0, 0.21875, 1, 0.5625}},
      {"unknown source size uses the plain ratio", {0, 1080}, {0, 0, 1, 1}, AspectPreset::square, {0, 0, 1, 1}},
      {"free leaves the crop", {1920, 1080}, {0.1, 0.2, 0.3, 0.4}, AspectPreset::free, {0.1, 0.2, 0.3, 0.4}},
      {"zero width left alone", {1920, 1080}, {0.5, 0, 0, 1}, AspectPreset::square, {0.5, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CropRotateState state(
        cropModifier(
            {{"cropRect", ModifierValue::makeRect({c.start.x(), c.start.y(), c.start.width(), c.start.height()})}}),
        c.source);
    state.applyAspectPreset(c.preset);
    // The preset is recorded even when the crop cannot be fitted, as with a zero width.
    EXPECT_EQ(state.aspectPreset(), c.preset);
    expectRect(state.cropRect(), c.expected);
    // Applying it again does not shrink the crop further.
    state.applyAspectPreset(c.preset);
    expectRect(state.cropRect(), c.expected);
  }
}

TEST(CropRotateStateTest, PresetNotifiesOnlyWhatChanged) {
  CropRotateState state(cropModifier(), QSizeF(1920, 1080));
  {
    StateSpies spies(state);
    // The full 1920 × 1080 picture is already 16:9, so the crop keeps its value and only the
    // preset notifies.
    state.applyAspectPreset(AspectPreset::landscape16x9);
    EXPECT_EQ(spies.notified(), QStringList{"aspectPresetx1"});
  }
  {
    StateSpies spies(state);
    // Repeating the current preset is silent. Switching to free then gives the one notification,
    // because free leaves the crop alone.
    state.applyAspectPreset(AspectPreset::landscape16x9);
    state.applyAspectPreset(AspectPreset::free);
    EXPECT_EQ(spies.notified(), QStringList{"aspectPresetx1"});
  }
}

TEST(CropRotateStateTest, QuarterTurnsWrapByTheirOwnRules) {
  // The extreme values check that a turn cannot overflow: stepping left from the lowest or right
  // from the highest value would leave the qint64 range if the count were not reduced first.
  const qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
  const struct {
    qint64 start;
    qint64 left;
    // A left turn always lands in 0 through 3, so -1 gives 2. A right turn keeps the sign of the
    // C++ remainder: -3 gives -2, which is the same orientation as 2.
    qint64 right;
  } cases[] = {
      {0, 3, 1},       {1, 0, 2},   {2, 1, 3},   {3, 2, 0},       {5, 0, 2},
      {-1, 2, 0},      {-3, 0, -2}, {-4, 3, -3}, {lowest, 3, -3},  // lowest % 4 == 0; lowest + 1 leaves -3
      {highest, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    // Each direction gets its own state, so the second turn does not start from the result of the
    // first.
    CropRotateState left(cropModifier({{"orientationSteps", i(c.start)}}), QSizeF(1, 1));
    left.rotateLeft();
    EXPECT_EQ(left.orientationSteps(), c.left);
    CropRotateState right(cropModifier({{"orientationSteps", i(c.start)}}), QSizeF(1, 1));
    right.rotateRight();
    EXPECT_EQ(right.orientationSteps(), c.right);
  }

  // Four turns either way visit every quarter and come back.
  CropRotateState state(cropModifier(), QSizeF(1, 1));
  QList<qint64> visited;
  for (int k = 0; k < 4; ++k) {
    state.rotateLeft();
    visited.append(state.orientationSteps());
  }
  for (int k = 0; k < 4; ++k) {
    state.rotateRight();
    visited.append(state.orientationSteps());
  }
  // Left turns from 0 go through 3, 2, 1 and back to 0; right turns then go through 1, 2, 3 and
  // back to 0.
  EXPECT_EQ(visited, (QList<qint64>{3, 2, 1, 0, 1, 2, 3, 0}));
}

TEST(CropRotateStateTest, OutputAspectRatioFollowsCropAndOddTurns) {
  // The ratio is that of the cropped pixels, and an odd number of quarter turns swaps the sides:
  // 1080 / 1920 = 0.5625, for -1 as well. A negative height counts by its size. When no ratio can
  // be formed, from an empty crop or an unknown source, the result is 1.
  const struct {
    QSizeF source;
    QRectF crop;
    qint64 steps;
    double expected;
  } cases[] = {
      {{1920, 1080}, {0, 0, 1, 1}, 0, 1920.0 / 1080},
      {{1920, 1080}, {0, 0, 1, 1}, 2, 1920.0 / 1080},
      {{1920, 1080}, {0, 0, 1, 1}, 1, 0.5625},
      {{1920, 1080}, {0, 0, 1, 1}, 3, 0.5625},
      {{1920, 1080}, {0, 0, 1, 1}, -1, 0.5625},
      {{1920, 1080}, {0, 0, 0.5, -1}, 0, 960.0 / 1080},
      {{1920, 1080}, {0, 0, 1, 0}, 0, 1},
      {{0, 0}, {0, 0, 1, 1}, 1, 1},
  };
  for (const auto& c : cases) {
    CropRotateState state(
        cropModifier({{"cropRect", ModifierValue::makeRect({c.crop.x(), c.crop.y(), c.crop.width(), c.crop.height()})},
                      {"orientationSteps", i(c.steps)}}),
        c.source);
    EXPECT_NEAR(state.outputAspectRatio(), c.expected, 1e-12) << c.steps << " " << c.crop.height();
  }
}

TEST(CropRotateStateTest, WritesNotifyOnlyChangedPropertiesAndResetKeepsTheSource) {
  CropRotateState state(
      cropModifier(
          {{"zoom", d(2)}, {"flipHorizontal", b(true)}, {"cropRect", ModifierValue::makeRect({0.25, 0.25, 0.5, 0.5})}}),
      QSizeF(640, 480));
  {
    StateSpies spies(state);
    state.setZoom(2);
    state.setFlipHorizontal(true);
    // From 0.75 with sides of -0.5 this spans 0.25 to 0.75, the stored crop, so the setter must
    // compare normalised rectangles to stay silent.
    state.setCropRect(QRectF(0.75, 0.75, -0.5, -0.5));  // the same rectangle stored the other way round
    state.setOffset(QPointF(0, 0));
    state.setRotationDegrees(0);
    EXPECT_EQ(spies.notified(), QStringList{});
  }
  StateSpies spies(state);
  state.reset();
  // Only the three values that differ from their defaults notify, once each; rotation, offset and
  // the others were already neutral.
  EXPECT_EQ(spies.notified(), (QStringList{"cropRectx1", "zoomx1", "flipHorizontalx1"}));
  // The source size describes the picture and not the edit, so later aspect fits still have it
  // after a reset.
  EXPECT_EQ(state.sourceSize(), QSizeF(640, 480));
}

}  // namespace
}  // namespace vorn
