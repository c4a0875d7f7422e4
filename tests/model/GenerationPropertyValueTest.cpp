/*
 * Pins the behaviour of a tagged value that holds a text, a number, an integer or a boolean: how
 * it compares, hashes, turns into JSON and back, and reads as one line of text. A last test covers
 * the readable name derived from a model ID. The tests share no state, and most run a table of
 * inputs against exact expected results.
 */
#include "model/GenerationPropertyValue.h"
#include "model/ModelDisplayName.h"

#include "support/QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using V = GenerationPropertyValue;

TEST(GenerationPropertyValueEquality, CasesTextsAndNumbersCompareAsValues) {
  const V composed = V::string(QString::fromUtf8("caf\u00e9"));
  const V decomposed = V::string(QString::fromUtf8("cafe\u0301"));
  // Guards the premise: the two stored texts really differ, so the equality below comes from the
  // comparison of values and not from identical input.
  ASSERT_NE(std::get<QString>(composed.value), std::get<QString>(decomposed.value));
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(qHash(composed), qHash(decomposed));
  EXPECT_NE(composed, V::string(QStringLiteral("cafe")));

  EXPECT_EQ(V::number(0.0), V::number(-0.0));
  // Equal values must hash alike, or the set below would keep both zeros.
  EXPECT_EQ(qHash(V::number(0.0)), qHash(V::number(-0.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(V::number(nan), V::number(nan));
  EXPECT_NE(V::number(1), V::integer(1));
  EXPECT_NE(V::string(QStringLiteral("1")), V::integer(1));
  EXPECT_NE(V::boolean(true), V::integer(1));

  // One entry per canonically distinct value in a hashed set.
  const QSet<V> set{composed, decomposed, V::number(0.0), V::number(-0.0), V::integer(0), V::boolean(false)};
  // Six entries fold to four: one for both spellings of the accented word, one for both zeros,
  // then integer 0 and false, which stay apart from the double 0.
  EXPECT_EQ(set.size(), 4);
}

TEST(GenerationPropertyValueCoding, TheJsonFormIsUnchanged) {
  EXPECT_EQ(encodeJsonText(V::string(QString::fromUtf8("cafe\u0301")), false),
            QByteArray("{\"string\":{\"_0\":\"cafe\xcc\x81\"}}"));  // written as given, not normalised
  EXPECT_EQ(encodeJsonText(V::number(2.5), false), "{\"double\":{\"_0\":2.5}}");
  EXPECT_EQ(encodeJsonText(V::boolean(true), false), "{\"bool\":{\"_0\":true}}");
  EXPECT_EQ(encodeJsonText(V::integer(7), false), "{\"int\":{\"_0\":7}}");
  EXPECT_EQ(decodeJsonText<V>(encodeJsonText(V::integer(7))), V::integer(7));
  // A member that names no case is ignored rather than counted. That is why {"foo": 1} below fails
  // with zero keys, while this text has exactly one.
  EXPECT_EQ(decodeJsonText<V>(R"({"string": {"_0": "a"}, "foo": 1})"), V::string(QStringLiteral("a")));
  for (const char* bad : {"{}", R"({"foo": 1})", R"({"string": {"_0": "a"}, "int": {"_0": 1}})"}) {
    try {
      decodeJsonText<V>(bad);
      ADD_FAILURE() << bad;
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.") << bad;
    }
  }
  // With the case known, the payload is still checked: missing, a number for a boolean, and a
  // fraction for an integer.
  EXPECT_THROW(decodeJsonText<V>(R"({"bool": {}})"), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<V>(R"({"bool": {"_0": 1}})"), JsonDecodingError);
  EXPECT_THROW(decodeJsonText<V>(R"({"int": {"_0": 1.5}})"), JsonDecodingError);
}

TEST(GenerationPropertyValueText, OneLineTextOfEachCase) {
  const double inf = std::numeric_limits<double>::infinity();
  // Whole doubles lose their decimals and others get two. The limits are uneven: 2^63 is one past
  // the largest 64-bit integer and takes the exponent form, while -2^63 is exactly the smallest
  // and prints in full.
  const std::pair<V, const char*> cases[] = {
      {V::number(3.0), "3"},
      {V::number(2.5), "2.50"},
      {V::number(0.333), "0.33"},
      {V::number(-1.0), "-1"},
      {V::number(-0.0), "0"},
      {V::integer(42), "42"},
      {V::integer(-7), "-7"},
      {V::boolean(false), "Off"},
      {V::boolean(true), "On"},
      {V::string(QString()), ""},
      {V::string(QStringLiteral(" as stored ")), " as stored "},
      {V::number(std::numeric_limits<double>::quiet_NaN()), "nan"},
      // Whole numbers that no 64-bit integer holds are never converted.
      {V::number(inf), "inf"},
      {V::number(-inf), "-inf"},
      {V::number(1e300), "1e+300"},
      {V::number(9223372036854775808.0), "9.22337e+18"},
      {V::number(-9223372036854775808.0), "-9223372036854775808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.displayText(), QString::fromUtf8(text)) << text;
}

TEST(ModelDisplayName, FallbackNameOfAModelID) {
  // For the first row, the text up to the colon and the path before the last slash go, leaving
  // "fast-draft_v2"; dashes and underscores become spaces and each word is capitalised. A trailing
  // slash does not count as a separator, and "abc:", with nothing after its colon, comes back
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"studio:video/fast-draft_v2", "Fast Draft V2"},
      {"model", "Model"},
      {"MODEL_X", "Model X"},
      {"a/b/", "B"},
      {"abc:", "abc:"},
      {"", ""},
      {"x:y:z", "Y:z"},
      {"vendor/", "Vendor"},
      {":/", "/"},
  };
  for (const auto& [id, name] : cases) {
    EXPECT_EQ(fallbackModelDisplayName(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;
  }
}

}  // namespace
}  // namespace vorn
