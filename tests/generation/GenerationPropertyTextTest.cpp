/*
 * Checks the conversions between numbers and the text shown for a property. Reading goes through
 * parseNumber, which takes the whole text or nothing. Writing goes through numberText,
 * groupedIntegerText and seedText, which differ in when they group digits, and displayText picks
 * the wording from the value together with its shape. Most tests are tables whose rows are
 * independent. One test changes the locale of the whole process and has to put it back.
 */
#include "generation/GenerationPropertyText.h"

#include "GenerationTestFields.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace vorn {
namespace {

namespace Text = GenerationPropertyText;
using Shape = GenerationPropertyShape;
using V = GenerationPropertyValue;

const double kInf = std::numeric_limits<double>::infinity();
// NaN equals nothing, itself included, so it is checked through std::isnan or through its text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// "10 000" with a thin space where the space is.
QString thin(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(Text::kThinSpace)); }

// No character may be left over and no white space is skipped, not even in front. Hexadecimal
// floats are read as well: "-0x1p-2" is -1 times 2 to the power of -2, which is -0.25.
TEST(GenerationPropertyTextParse, StrictCLocaleReading) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"2.5", 2.5},
      {" 2.5", std::nullopt},
      {"2.5 ", std::nullopt},
      {"\t2.5", std::nullopt},
      {"1e3", 1000},
      {"0x10", 16},
      {"-0x1p-2", -0.25},
      {"+7", 7},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"2,5", std::nullopt},
      {"1\u2009000", std::nullopt},
      {"inf", kInf},
      {"-INFINITY", -kInf},
      {".5", 0.5},
      {"5.", 5},
      // Beyond the double range, either way: nothing rather than an infinity or a zero.
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"1e-999", std::nullopt},
      {"4.9e-324", 4.9e-324},  // the smallest subnormal still reads
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text::parseNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
  // Kept out of the table, since comparing two NaN values with EXPECT_EQ would fail even for a
  // correct reading.
  const std::optional<double> nan = Text::parseNumber(u"nan");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

// German writes the decimal mark as a comma, and C functions such as strtod and printf follow
// LC_NUMERIC. Both directions must keep the point regardless.
TEST(GenerationPropertyTextParse, TheProcessLocaleDoesNotChangeTheReading) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the pointer
  // refers to.
  const std::string saved = previous ? previous : "C";
  // A refused setlocale changes nothing, so skipping here leaves no locale to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  EXPECT_EQ(Text::parseNumber(u"2.5"), 2.5);
  EXPECT_EQ(Text::parseNumber(u"2,5"), std::nullopt);
  EXPECT_EQ(Text::numberText(2.5, testField("n", CanonicalFieldType::number)), "2.5");
  // The checks above are EXPECT and not ASSERT, so a failure still reaches this line and later
  // tests do not inherit the German locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(GenerationPropertyTextNumbers, NumberTextForms) {
  CanonicalField plain = testField("n", CanonicalFieldType::number);
  // Minutes and seconds appear when the unit is exactly "seconds" and the maximum is large enough:
  // 120 qualifies, 90 does not. The two copies below each change one of these conditions.
  CanonicalField clock = numberField("duration", 0, 120);
  clock.unit = QStringLiteral("seconds");
  CanonicalField clockAt90 = clock;
  clockAt90.max = 90;
  CanonicalField capitalSeconds = clock;
  capitalSeconds.unit = QStringLiteral("Seconds");
  struct Case {
    double number;
    // Points at the locals above, which outlive the table.
    const CanonicalField* field;
    QString expected;
  };
  // Grouping starts at 10000 in magnitude, so 9999 stays whole. Fractions keep six significant
  // digits: 1234.5678 becomes 1234.57. Clock values are rounded before they are split, so 59.6
  // becomes 60 and then 1:00, never 0:60. There is no hour part, hence 60:00 for 3600.
  const Case cases[] = {
      {9999, &plain, "9999"},
      {10000, &plain, thin("10 000")},
      {-12345, &plain, thin("-12 345")},
      {-9999, &plain, "-9999"},
      {2.0, &plain, "2"},
      {-0.0, &plain, "0"},
      {0.1, &plain, "0.1"},
      {2.5, &plain, "2.5"},
      {1234.5678, &plain, "1234.57"},
      {0.00001, &plain, "1e-05"},
      {kNaN, &plain, "nan"},
      // Values no 64-bit integer holds are written with %g rather than converted.
      {kInf, &plain, "inf"},
      {-kInf, &plain, "-inf"},
      {1e300, &plain, "1e+300"},
      {9.3e18, &plain, "9.3e+18"},
      {-9223372036854775808.0, &plain, thin("-9 223 372 036 854 775 808")},
      {125, &clockAt90, "125"},
      {125, &capitalSeconds, "125"},
      {125, &clock, "2:05"},
      {60, &clock, "1:00"},
      {59.6, &clock, "1:00"},
      {30, &clock, "0:30"},
      {3600, &clock, "60:00"},
      {-65, &clock, "-1:-5"},
      {kInf, &clock, "inf"},
      {kNaN, &clock, "nan"},
      {1e300, &clock, "1e+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text::numberText(c.number, *c.field), c.expected) << c.number;
}

TEST(GenerationPropertyTextNumbers, GroupingSeedsAndUnits) {
  // Groups from four digits on, unlike numberText. The smallest qint64 is included because its
  // magnitude does not fit in a qint64, so simply negating it would overflow.
  const std::pair<qint64, const char*> grouped[] = {
      {1234, "1 234"},
      {12345, "12 345"},
      {1234567, "1 234 567"},
      {-20000, "-20 000"},
      {999, "999"},
      {0, "0"},
      {-1, "-1"},
      {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"},
  };
  for (const auto& [number, text] : grouped) EXPECT_EQ(Text::groupedIntegerText(number), thin(text)) << text;

  // A seed drops its fraction towards zero, 1234.9 to 1234 and -3.9 to -3, and is then grouped.
  // Values outside the 64-bit range keep their short floating-point form.
  const std::pair<double, const char*> seeds[] = {
      {1234.9, "1 234"}, {-3.9, "-3"}, {42, "42"}, {kInf, "inf"}, {kNaN, "nan"}, {1e300, "1e+300"}, {-1e19, "-1e+19"},
  };
  for (const auto& [seed, text] : seeds) EXPECT_EQ(Text::seedText(seed), thin(text)) << text;

  EXPECT_EQ(Text::unitSuffix(QStringLiteral("seconds")), QStringLiteral("s"));
  // An empty unit counts as no unit, so no suffix is offered.
  EXPECT_EQ(Text::unitSuffix(QString()), std::nullopt);
  EXPECT_EQ(Text::unitSuffix(std::nullopt), std::nullopt);
  // Only the exact lower-case word is shortened; other units pass through unchanged.
  EXPECT_EQ(Text::unitSuffix(QStringLiteral("Seconds")), QStringLiteral("Seconds"));
  EXPECT_EQ(Text::unitSuffix(QStringLiteral("fps")), QStringLiteral("fps"));
}

TEST(GenerationPropertyTextDisplay, DisplayTextByShape) {
  const CanonicalField field = testField("k", CanonicalFieldType::number);
  const Shape fixed = Shape::Fixed{"standard"};
  const Shape options = Shape::Options{{"a", "b"}};
  const Shape number = Shape::FreeNumber{std::nullopt, std::nullopt, 1};
  const Shape toggle = Shape::Toggle{};
  const Shape seed = Shape::Seed{};
  struct Case {
    const char* name;
    std::optional<V> value;
    const Shape* shape;
    QString expected;
  };
  // An absent value reads "Auto" under each shape tried here. A present value of the wrong type
  // depends on the shape: options, numbers and seeds fall back to "Auto", a toggle reads "Off",
  // and a fixed shape shows its own text. A fixed shape still prefers a text value, even an empty
  // one.
  const Case cases[] = {
      {"absent fixed", std::nullopt, &fixed, "Auto"},
      {"absent toggle", std::nullopt, &toggle, "Auto"},
      {"absent seed", std::nullopt, &seed, "Auto"},
      {"fixed int", V::integer(1), &fixed, "standard"},
      {"fixed empty text", V::string(QString()), &fixed, ""},
      {"options text", V::string("b"), &options, "b"},
      {"options empty", V::string(QString()), &options, "Auto"},
      {"options number", V::number(1), &options, "Auto"},
      {"number int", V::integer(20000), &number, thin("20 000")},
      {"number double", V::number(2.5), &number, "2.5"},
      {"number bool", V::boolean(true), &number, "Auto"},
      {"number text", V::string("5"), &number, "Auto"},
      {"toggle true", V::boolean(true), &toggle, "On"},
      {"toggle false", V::boolean(false), &toggle, "Off"},
      {"toggle text", V::string("true"), &toggle, "Off"},
      {"seed double", V::number(1234.9), &seed, thin("1 234")},
      {"seed int", V::integer(42), &seed, "42"},
      {"seed text", V::string("abc"), &seed, "abc"},
      {"seed empty text", V::string(QString()), &seed, "Auto"},
      {"seed bool", V::boolean(true), &seed, "Auto"},
      {"seed infinite", V::number(kInf), &seed, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text::displayText(c.value, field, *c.shape), c.expected) << c.name;
}

}  // namespace
}  // namespace vorn
