/*
 * Checks the JSON form, equality and hashing of modifier values, and of the parameter bags and
 * modifiers that hold them, along with the reading of hex colours. A value is written as an object
 * whose one case name leads to a payload under "_0", for example {"int":{"_0":3}}. Failures are
 * compared by the path to the offending place, which grows from the outermost object inwards, so a
 * change in nesting shows up here as a changed path. Each test builds its own data, and they share
 * only readValue().
 */
#include "model/Modifier.h"
#include "model/ModifierValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using Kind = JsonCodingError::Kind;

// Wraps the text in an array of one element, which is why the paths expected from it start with
// [0]. A decoding error leaves as an exception before first() is reached.
ModifierValue readValue(const char* json) {
  return decodeJsonText<QList<ModifierValue>>(QByteArray("[") + json + "]").first();
}

struct ValueRejectCase {
  const char* json;
  Kind kind;
  // A missing key is reported at the object that lacks it, so {"double": {}} gives [0].double. A
  // key that is present with a bad or null value is reported at the value itself, as in
  // [0].string._0.
  const char* path;
  const char* description;  // checked when not null
};

TEST(ModifierValueTest, RejectsMalformedValuesWithTheirPath) {
  // Unknown names don't count as keys, so {"float": ...} finds none and fails with the same
  // message as {}. Numbers aren't bent to fit: 1.5 is refused as an int instead of being rounded,
  // and 1 isn't taken for a bool.
  const ValueRejectCase cases[] = {
      {R"({})", Kind::typeMismatch, "[0]", "Invalid number of keys found, expected one."},
      {R"({"double": {"_0": 1}, "int": {"_0": 1}})", Kind::typeMismatch, "[0]",
       "Invalid number of keys found, expected one."},
      {R"({"float": {"_0": 1}})", Kind::typeMismatch, "[0]", "Invalid number of keys found, expected one."},
      {R"({"double": {}})", Kind::keyNotFound, "[0].double", nullptr},
      {R"({"double": 1.5})", Kind::typeMismatch, "[0].double", nullptr},
      {R"(1.5)", Kind::typeMismatch, "[0]", nullptr},
      {R"({"int": {"_0": 1.5}})", Kind::dataCorrupted, "[0].int._0", nullptr},
      {R"({"bool": {"_0": 1}})", Kind::typeMismatch, "[0].bool._0", nullptr},
      {R"({"string": {"_0": null}})", Kind::valueNotFound, "[0].string._0", nullptr},
      {R"({"color": {"_0": {"red": 1, "green": 0, "blue": 0}}})", Kind::keyNotFound, "[0].color._0", nullptr},
      {R"({"curve": {"_0": {"master": [], "red": [], "green": [], "blue": [{"x": 1}]}}})", Kind::keyNotFound,
       "[0].curve._0.blue[0]", nullptr},
      {R"({"url": {"_0": ""}})", Kind::dataCorrupted, "[0].url._0", nullptr},
      {R"({"url": {"_0": "http://exa mple.com/"}})", Kind::dataCorrupted, "[0].url._0", nullptr},
      {R"({"rect": {"_0": {"x": 0, "y": 0, "width": 1}}})", Kind::keyNotFound, "[0].rect._0", nullptr},
      {R"({"point": {"_0": {"x": "0", "y": 0}}})", Kind::typeMismatch, "[0].point._0.x", nullptr},
  };
  for (const ValueRejectCase& c : cases) {
    SCOPED_TRACE(c.json);
    // Caught by hand because the kind, path and description of the exception are compared;
    // reaching the line after the call means that the text was accepted.
    try {
      readValue(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
      EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path)) << error.what();
      if (c.description) {
        EXPECT_EQ(error.description(), QString::fromLatin1(c.description));
      }
    }
  }
}

TEST(ModifierValueTest, ReadsEveryCaseAndWritesItBack) {
  // The order matters: the position of each text is compared with the number of its case, from 0
  // for double to 8 for point. The spelling matters too, since the output is compared byte for
  // byte: keys sorted, no spaces, whole numbers without a fraction.
  const char* cases[] = {
      R"({"double":{"_0":1.5}})",
      R"({"int":{"_0":3}})",
      R"({"bool":{"_0":true}})",
      R"({"string":{"_0":"fill"}})",
      R"({"color":{"_0":{"alpha":1,"blue":0,"green":0,"red":1}}})",
      R"({"curve":{"_0":{"blue":[],"green":[],"master":[{"x":0,"y":0},{"x":1,"y":1}],"red":[]}}})",
      R"({"url":{"_0":"file:///tmp/look.cube"}})",
      R"({"rect":{"_0":{"height":4,"width":3,"x":1,"y":2}}})",
      R"({"point":{"_0":{"x":1,"y":2}}})",
  };
  int index = 0;
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    const ModifierValue value = decodeJsonText<ModifierValue>(QByteArray(json));
    EXPECT_EQ(static_cast<int>(value.valueCase()), index++);
    EXPECT_EQ(jsonText(encodeJson(value), false), QByteArray(json));
  }
  // Members that are not case names are ignored.
  EXPECT_EQ(decodeJsonText<ModifierValue>(QByteArray(R"({"double": {"_0": 1}, "note": 5})")),
            ModifierValue::makeDouble(1.0));
}

TEST(ModifierValueTest, EqualityKeepsCasesApartAndHashesAgree) {
  // The same number under two cases gives two different values, and asking an int for its double
  // yields nothing instead of converting it.
  const ModifierValue intThree = readValue(R"({"int": {"_0": 3}})");
  const ModifierValue doubleThree = readValue(R"({"double": {"_0": 3}})");
  EXPECT_EQ(intThree.intValue(), 3);
  EXPECT_FALSE(intThree.doubleValue().has_value());
  EXPECT_NE(intThree, doubleThree);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN differs from itself, so a value holding it never equals another one, not even one made the
  // same way.
  EXPECT_NE(ModifierValue::makeDouble(nan), ModifierValue::makeDouble(nan));
  EXPECT_EQ(ModifierValue::makeDouble(-0.0), ModifierValue::makeDouble(0.0));
  // The two zeros compare equal although their bits differ, so the hash can't be taken from the
  // raw bits: equal values must hash alike to work as keys.
  EXPECT_EQ(qHash(ModifierValue::makeDouble(-0.0)), qHash(ModifierValue::makeDouble(0.0)));

  // Texts under canonical equivalence: a precomposed and a decomposed e-acute.
  const ModifierValue composed = ModifierValue::makeString(QString::fromUtf8("caf\u00e9"));
  // Plain QString comparison goes by code units and would see four against five here, so neither
  // equality nor the hash can rest on it.
  const ModifierValue decomposed = ModifierValue::makeString(QString::fromUtf8("cafe\u0301"));
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(qHash(composed), qHash(decomposed));

  CurveData a = CurveData::identity();
  CurveData b = a;
  // The same points in another order make another curve.
  std::swap(b.master[0], b.master[1]);
  EXPECT_NE(ModifierValue::makeCurve(a), ModifierValue::makeCurve(b));
  EXPECT_EQ(CurveData::identity().red, (QList<CurvePoint>{{0, 0}, {1, 1}}));
}

TEST(ModifierColorTest, ReadsHexText) {
  struct Case {
    const char* text;
    std::optional<ModifierColor> expected;
  };
  // Surrounding white space and a single # are dropped, and then three, six or eight digits must
  // remain. A short digit is doubled, so F0A reads as FF, 00, AA and its blue is 170 / 255. With
  // eight digits the last pair is alpha: 80 is 128, giving 128 / 255. Without it alpha is 1.
  const Case cases[] = {
      {"#FFF", ModifierColor{1, 1, 1, 1}},
      {"  fff\n", ModifierColor{1, 1, 1, 1}},
      {"F0A", ModifierColor{1, 0, 170 / 255.0, 1}},
      {"#ff000080", ModifierColor{1, 0, 0, 128 / 255.0}},
      {"#00ff00", ModifierColor{0, 1, 0, 1}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"##FFF", std::nullopt},
      {"0xFFF", std::nullopt},
      {"FFFF", std::nullopt},
      {"#12345", std::nullopt},
      {"GGG", std::nullopt},
      {"123456789", std::nullopt},
      {"000000000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ModifierColor::fromHex(QString::fromLatin1(c.text)), c.expected);
  }
}

TEST(ModifierTest, BagEntriesByNameAndCurveLookup) {
  ModifierParameterBag bag;
  // An entry of another case under the right name gives no curve, the same answer as for a name
  // that is absent.
  bag.setValue(QStringLiteral("curves"), ModifierValue::makeDouble(1));
  EXPECT_FALSE(bag.curve(QStringLiteral("curves")).has_value());
  EXPECT_FALSE(bag.curve(QStringLiteral("absent")).has_value());
  bag.setValue(QStringLiteral("curves"), ModifierValue::makeCurve(CurveData::identity()));
  EXPECT_EQ(bag.curve(QStringLiteral("curves")), CurveData::identity());

  const ModifierParameterBag before = bag;
  // Setting nullopt removes the entry instead of storing an empty one; for a name that isn't there
  // it changes nothing.
  bag.setValue(QStringLiteral("missing"), std::nullopt);
  EXPECT_EQ(bag, before);
  bag.setValue(QStringLiteral("curves"), std::nullopt);
  EXPECT_TRUE(bag.values.isEmpty());

  // The same entries set in opposite order must give equal bags and equal hashes, so the hash
  // can't depend on insertion order.
  ModifierParameterBag first, second;
  first.setValue(QStringLiteral("a"), ModifierValue::makeInt(1));
  first.setValue(QStringLiteral("b"), ModifierValue::makeBool(true));
  second.setValue(QStringLiteral("b"), ModifierValue::makeBool(true));
  second.setValue(QStringLiteral("a"), ModifierValue::makeInt(1));
  EXPECT_EQ(first, second);
  EXPECT_EQ(qHash(first), qHash(second));
  EXPECT_NE(qHash(first), qHash(ModifierParameterBag{}));
}

TEST(ModifierTest, JsonFormAndRoundTrip) {
  const QByteArray json = R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "kindID": "video.opacity",
      "isEnabled": true, "parameters": {"values": {"opacity": {"double": {"_0": 0.8}}}}})";
  const Modifier modifier = decodeJsonText<Modifier>(json);
  EXPECT_EQ(modifier.kindID, QStringLiteral("video.opacity"));
  EXPECT_EQ(modifier.parameters.value(QStringLiteral("opacity")), ModifierValue::makeDouble(0.8));
  EXPECT_EQ(decodeJsonText<Modifier>(encodeJsonText(modifier)), modifier);

  Modifier other = modifier;
  // The id takes part in equality: two modifiers that agree in all else still differ.
  other.id = QUuid::createUuid();
  EXPECT_NE(other, modifier);

  // An empty bag still writes its "values" key, which reading requires: the second rejected case
  // below lacks it.
  EXPECT_EQ(jsonText(encodeJson(ModifierParameterBag{}), false), QByteArray(R"({"values":{}})"));

  struct Case {
    const char* json;
    const char* path;
  };
  // The first case lacks isEnabled, a key of the outermost object, so its path is empty. In the
  // last one the path runs through the entry's name, "mix", down to the payload.
  const Case rejected[] = {
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "kindID": "k", "parameters": {"values": {}}})", ""},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "kindID": "k", "isEnabled": true, "parameters": {}})",
       "parameters"},
      {R"({"id": "8A2C5A4E-0000-4000-8000-000000000001", "kindID": "k", "isEnabled": true,
           "parameters": {"values": {"mix": {"int": {"_0": "x"}}}}})",
       "parameters.values.mix.int._0"},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.json);
    try {
      decodeJsonText<Modifier>(QByteArray(c.json));
      ADD_FAILURE();
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path)) << error.what();
    }
  }

  Modifier bad = modifier;
  // Infinity has no JSON form, so encoding must throw, and the path has to lead to the very entry,
  // here opacity, that can't be written.
  bad.parameters.setValue(QStringLiteral("opacity"),
                          ModifierValue::makeDouble(std::numeric_limits<double>::infinity()));
  try {
    encodeJsonText(bad);
    ADD_FAILURE();
  } catch (const JsonEncodingError& error) {
    EXPECT_EQ(error.pathText(), QStringLiteral("parameters.values.opacity.double._0"));
  }
}

}  // namespace
}  // namespace vorn
