/*
 * Checks how a field description is turned into the shape that presents it. The tests build fields
 * with small helpers, pass them to Shape::of and mostly compare the whole result, so the numbers
 * and options inside a shape are pinned along with its kind. Two related functions are tested
 * directly: one reads the two sides out of a ratio text, the other lists numbers from a minimum
 * upwards. The tests share no state and can run in any order.
 */
#include "generation/GenerationPropertyShape.h"

#include "GenerationTestFields.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Shape = GenerationPropertyShape;

TEST(GenerationPropertyShapeDerivation, TextBooleanAndSeedFields) {
  // The key decides before the bounds do: by its bounds alone this field, with 1000001 whole
  // values, would be a free number.
  EXPECT_EQ(Shape::of(numberField("seed", 0, 1000000)), Shape(Shape::Seed{}));
  EXPECT_EQ(Shape::of(testField("seed", CanonicalFieldType::text)), Shape(Shape::Seed{}));
  // Keys are matched with case, so "Seed" falls through to the number rules, where 0 to 3 gives
  // four values.
  EXPECT_EQ(Shape::of(numberField("Seed", 0, 3)).kind(), Shape::Kind::discreteNumbers);
  for (const char* key : {"languageCode", "language", "voiceName", "voice", "outputFormat", "format"}) {
    EXPECT_EQ(Shape::of(testField(key, CanonicalFieldType::text)), Shape(Shape::ShortText{})) << key;
  }
  // Text fields default to long text, and "Voice" lands here because only the lower-case key is on
  // the short list.
  for (const char* key : {"prompt", "Voice", "negativePrompt"}) {
    EXPECT_EQ(Shape::of(testField(key, CanonicalFieldType::text)), Shape(Shape::LongText{})) << key;
  }
  EXPECT_EQ(Shape::of(testField("loop", CanonicalFieldType::boolean)), Shape(Shape::Toggle{}));
}

TEST(GenerationPropertyShapeDerivation, EnumOptionsRatiosAndFixed) {
  // An enum without options leaves nothing to choose from, so it becomes a text entry whether the
  // list is absent or empty.
  EXPECT_EQ(Shape::of(enumField("style", std::nullopt)), Shape(Shape::ShortText{}));
  EXPECT_EQ(Shape::of(enumField("style", QList<QString>{})), Shape(Shape::ShortText{}));
  // A single option is fixed before ratios are considered, even when its text would parse as one.
  EXPECT_EQ(Shape::of(enumField("aspectRatio", QList<QString>{"16:9"})), Shape(Shape::Fixed{"16:9"}));
  // Ratios need every option to parse; one "auto" turns the whole list into plain options.
  EXPECT_EQ(Shape::of(enumField("style", QList<QString>{"16:9", "auto"})), Shape(Shape::Options{{"16:9", "auto"}}));
  EXPECT_EQ(Shape::of(enumField("style", QList<QString>{"0:1", "1:1"})), Shape(Shape::Options{{"0:1", "1:1"}}));
  EXPECT_EQ(Shape::of(enumField("aspectRatio", QList<QString>{"16:9", "9:16", "1:1"})),
            Shape(Shape::Ratios{{{"16:9", 16, 9}, {"9:16", 9, 16}, {"1:1", 1, 1}}}));
  // The option texts select the ratio shape, not the key: "size" gets it just as "aspectRatio"
  // does.
  EXPECT_EQ(Shape::of(enumField("size", QList<QString>{"1920x1080", "1080X1920"})),
            Shape(Shape::Ratios{{{"1920x1080", 1920, 1080}, {"1080X1920", 1080, 1920}}}));
  // The sides are read without the spaces, but the raw text keeps them.
  EXPECT_EQ(Shape::of(enumField("aspectRatio", QList<QString>{" 4 : 3", "3:4"})),
            Shape(Shape::Ratios{{{" 4 : 3", 4, 3}, {"3:4", 3, 4}}}));
}

TEST(GenerationPropertyShapeDerivation, RatioTexts) {
  struct Case {
    const char* text;
    // Empty when the text must be refused. Both sides have to be above zero, which shuts out 0 and
    // NaN but lets infinity through.
    std::optional<std::pair<double, double>> sides;
  };
  const Case cases[] = {
      {"16:9", std::pair(16.0, 9.0)},
      {"9 : 16", std::pair(9.0, 16.0)},
      {"1920x1080", std::pair(1920.0, 1080.0)},
      {"4\u00d73", std::pair(4.0, 3.0)},
      {"4X3", std::pair(4.0, 3.0)},
      {"2.39:1", std::pair(2.39, 1.0)},
      {"\u20094:3", std::pair(4.0, 3.0)},  // a thin space is horizontal white space
      {"1080p", std::nullopt},
      {"auto", std::nullopt},
      {"16:9:1", std::nullopt},
      {":9", std::nullopt},
      {"0:1", std::nullopt},
      {"-4:3", std::nullopt},
      {"4:3\n", std::nullopt},
      {"", std::nullopt},
      {"0x10:1", std::nullopt},
      {"nan:1", std::nullopt},
      {"inf:1", std::pair(std::numeric_limits<double>::infinity(), 1.0)},
  };
  for (const Case& c : cases) {
    const std::optional<GenerationRatioOption> ratio = GenerationRatioOption::parse(QString::fromUtf8(c.text));
    // Stops the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(ratio.has_value(), c.sides.has_value()) << c.text;
    if (!ratio) continue;
    EXPECT_EQ(ratio->raw, QString::fromUtf8(c.text));
    EXPECT_EQ(ratio->width, c.sides->first) << c.text;
    EXPECT_EQ(ratio->height, c.sides->second) << c.text;
  }
}

TEST(GenerationPropertyShapeDerivation, NumberThresholds) {
  const double huge = std::numeric_limits<double>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    CanonicalField field;
    Shape expected;
  };
  // The number of values is (max - min) / step + 1. Up to 5 are listed one by one, 6 to 60 make a
  // range, and anything else is free: 0 to 10 by 2 gives 10 / 2 + 1 = 6, a range, while 0 to 60 by
  // 1 gives 61, a free number. Missing or reversed bounds and a step that is not positive are free
  // too, with the field's values kept as they are.
  const Case cases[] = {
      {"count 4", numberField("n", 1, 4), Shape::DiscreteNumbers{{1, 2, 3, 4}}},
      {"count 5", numberField("n", 0, 1, 0.25), Shape::DiscreteNumbers{{0, 0.25, 0.5, 0.75, 1}}},
      {"count 6", numberField("n", 0, 10, 2), Shape::RangedNumber{0, 10, 2}},
      {"count 60", numberField("n", 1, 60, 1), Shape::RangedNumber{1, 60, 1}},
      {"count 61", numberField("n", 0, 60, 1), Shape::FreeNumber{0, 60, 1}},
      {"min equals max", numberField("n", 5, 5), Shape::FreeNumber{5, 5, 1}},
      {"min above max", numberField("n", 10, 0), Shape::FreeNumber{10, 0, 1}},
      {"zero step", numberField("n", 0, 10, 0), Shape::FreeNumber{0, 10, 0}},
      {"negative step", numberField("n", 0, 10, -1), Shape::FreeNumber{0, 10, -1}},
      {"no min", numberField("n", std::nullopt, 100), Shape::FreeNumber{std::nullopt, 100, 1}},
      {"no max", numberField("n", 3, std::nullopt, 0.5), Shape::FreeNumber{3, std::nullopt, 0.5}},
      {"no bounds", numberField("n", std::nullopt, std::nullopt), Shape::FreeNumber{std::nullopt, std::nullopt, 1}},
      // Counts beyond any integer: the span overflows to infinity, or the step is tiny for the span.
      {"infinite span", numberField("n", -huge, huge, 1), Shape::FreeNumber{-huge, huge, 1}},
      {"tiny step", numberField("n", 0, 1e300, 1e-300), Shape::FreeNumber{0, 1e300, 1e-300}},
      {"count near 2^63", numberField("n", 0, 9.3e18, 1), Shape::FreeNumber{0, 9.3e18, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shape::of(c.field), c.expected) << c.name;
  // A NaN step makes every comparison false: a free number (which, holding the NaN, equals no shape).
  EXPECT_EQ(Shape::of(numberField("n", 0, 10, nan)).kind(), Shape::Kind::freeNumber);
}

TEST(GenerationPropertyShapeDerivation, SteppedValuesUseOneRoundingPerValue) {
  EXPECT_EQ(Shape::steppedValues(0, 1, 0.25), (QList<double>{0, 0.25, 0.5, 0.75, 1}));
  // The maximum is a limit and not a promised last value: a fifth entry would be 1.2, so the list
  // ends short of 1.
  EXPECT_EQ(Shape::steppedValues(0, 1, 0.3), (QList<double>{0, 0.3, 0.6, 3 * 0.3}));  // 0.8999999999999999
  // The fourth value computes slightly above 0.3, so 0.3 is not in the list.
  EXPECT_EQ(Shape::steppedValues(0, 0.3, 0.1), (QList<double>{0, 0.1, 0.2}));
  // Equal bounds and a zero step give an empty list rather than one value or an endless loop.
  EXPECT_TRUE(Shape::steppedValues(1, 1, 1).isEmpty());
  EXPECT_TRUE(Shape::steppedValues(0, 1, 0).isEmpty());
}

TEST(GenerationPropertyShapeDerivation, RatioOptionsEqualAndHashBySides) {
  const GenerationRatioOption a{"16:9", 16, 9};
  EXPECT_EQ(a, (GenerationRatioOption{"16:9", 16, 9}));
  // The raw text counts in equality as well, so two spellings of the same ratio differ.
  EXPECT_NE(a, (GenerationRatioOption{"16 : 9", 16, 9}));
  EXPECT_EQ((GenerationRatioOption{"z", 0.0, 1}), (GenerationRatioOption{"z", -0.0, 1}));
  // 0.0 and -0.0 compare equal, so they must hash alike or a hashed container could hold both.
  EXPECT_EQ(qHash(GenerationRatioOption{"z", 0.0, 1}), qHash(GenerationRatioOption{"z", -0.0, 1}));
  // A missing minimum is not the same as a minimum of 0.
  EXPECT_NE(Shape(Shape::FreeNumber{std::nullopt, 5, 1}), Shape(Shape::FreeNumber{0, 5, 1}));
}

}  // namespace
}  // namespace vorn
