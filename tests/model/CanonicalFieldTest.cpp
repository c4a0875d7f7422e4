/*
 * Exercises a form field from its JSON to its use: decoding, with the path and kind reported on
 * failure, the label and icon derived from its key, and the filtering of a value map against a
 * list of fields. Decoding tests start from literal JSON, while the label, icon and filtering
 * tests work on plain keys or on fields built in code. A small catalog type nests fields inside
 * two arrays, so that a failure deep inside can be checked for its full path. Each test builds its
 * own values and depends on no other.
 */
#include "model/CanonicalField.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using V = GenerationPropertyValue;

CanonicalField decodeField(const char* json) { return decodeJsonText<CanonicalField>(QByteArray(json)); }

// Stands in for a catalog entry: the field list is read the way the back-end records read it, so that one bad field
// fails the whole response.
struct FieldCatalog {
  // One inner list per model, in array order. A model without fields still takes its place with an
  // empty list, so indexes match the JSON.
  QList<QList<CanonicalField>> models;

  static FieldCatalog fromJson(const JsonObjectReader& reader) {
    FieldCatalog catalog;
    // Kept in a named variable because the path node of each element points at this reader's node,
    // which therefore has to outlive the loop.
    const JsonReader modelsReader = reader.at("models");
    const QJsonArray models = modelsReader.readArray();
    for (qsizetype i = 0; i < models.size(); ++i) {
      // Linking the index to the parent node is what lets an error further down report a path such
      // as models[1].fields[1].type.
      const JsonObjectReader model = JsonReader(models.at(i), JsonPathNode(&modelsReader.node(), i)).readObject();
      // The empty list stands in only for a missing or null member. A list that is present but
      // holds a bad field throws, and nothing here catches it, so the whole catalog fails.
      catalog.models.append(model.getOr<QList<CanonicalField>>("fields", {}));
    }
    return catalog;
  }
  void toJson(JsonObjectWriter&) const {}  // read only, like the catalog
};

TEST(CanonicalFieldDecoding, ReadsEveryMemberAndDefaultsTheOptionalOnes) {
  // The JSON name of the default is "default". The extra member "defaultValue" matches the C++
  // name only and must not reach it, just as "placeholder" is ignored.
  const CanonicalField full = decodeField(R"({"key": "duration", "label": "Duration", "type": "number",
      "required": true, "default": 5, "unit": "seconds", "min": 1, "max": 10, "step": 0.5,
      "options": ["a", "b"], "placeholder": "ignored", "defaultValue": "ignored too"})");
  EXPECT_EQ(full.key, "duration");
  EXPECT_EQ(full.id(), "duration");
  EXPECT_EQ(full.label, "Duration");
  EXPECT_EQ(full.type, CanonicalFieldType::number);
  EXPECT_TRUE(full.required);
  // The next lines dereference the optional, so the test has to stop here if it is empty.
  ASSERT_TRUE(full.defaultValue);
  EXPECT_EQ(*full.defaultValue, V::number(5.0));  // a whole JSON number is still a double
  EXPECT_NE(*full.defaultValue, V::integer(5));
  EXPECT_EQ(full.unit, QStringLiteral("seconds"));
  EXPECT_EQ(full.min, 1.0);
  EXPECT_EQ(full.max, 10.0);
  EXPECT_EQ(full.step, 0.5);
  EXPECT_EQ(full.options, (QList<QString>{"a", "b"}));

  // Only key, label and type are needed, and an empty label is accepted.
  const CanonicalField bare = decodeField(R"({"key": "k", "label": "", "type": "enum"})");
  EXPECT_FALSE(bare.required);
  EXPECT_FALSE(bare.defaultValue || bare.unit || bare.min || bare.max || bare.step || bare.options);
  const CanonicalField nulls = decodeField(
      R"({"key": "k", "label": "", "type": "enum", "required": null, "unit": null, "min": null, "options": null})");
  // An explicit null on an optional member gives the same field as leaving the member out.
  EXPECT_EQ(nulls, bare);
}

TEST(CanonicalFieldDecoding, TheDefaultIsAPlainValueThatNeverFails) {
  struct Case {
    const char* json;
    std::optional<V> expected;
  };
  // Bare numbers, strings and booleans become a value; null, arrays and objects give no default
  // instead of an error. That includes the tagged form {"int": {"_0": 3}}, which
  // GenerationPropertyValue reads when decoded directly.
  const Case cases[] = {
      {"5", V::number(5)},        {"2.5", V::number(2.5)},
      {R"("5")", V::string("5")}, {"true", V::boolean(true)},
      {"null", std::nullopt},     {"[1]", std::nullopt},
      {"{}", std::nullopt},       {R"({"int": {"_0": 3}})", std::nullopt},
  };
  for (const Case& c : cases) {
    // The case text is pasted in as raw JSON, so a string case must bring its own quotes.
    const QByteArray json = QByteArray(R"({"key": "k", "label": "K", "type": "text", "default": )") + c.json + "}";
    EXPECT_EQ(decodeJsonText<CanonicalField>(json).defaultValue, c.expected) << c.json;
  }
}

TEST(CanonicalFieldDecoding, ABadFieldFailsWithThePathOfItsMember) {
  // A missing member is reported at its object, with the key in the description.
  struct Case {
    const char* json;
    const char* path;
    JsonCodingError::Kind kind;
  };
  using K = JsonCodingError::Kind;
  // The kinds tell the failures apart. A missing key gives keyNotFound, a null in a required
  // member valueNotFound, a value of the wrong JSON type typeMismatch, and a string that names no
  // field type dataCorrupted. Array positions count from zero, so the 1 in ["a", 1] is options[1].
  const Case cases[] = {
      {R"({"label": "L", "type": "text"})", "", K::keyNotFound},
      {R"({"key": "k", "label": null, "type": "text"})", "label", K::valueNotFound},
      {R"({"key": "k", "label": "L"})", "", K::keyNotFound},
      {R"({"key": "k", "label": "L", "type": "slider"})", "type", K::dataCorrupted},
      {R"({"key": "k", "label": "L", "type": "Text"})", "type", K::dataCorrupted},
      {R"({"key": "k", "label": "L", "type": "number", "min": "1"})", "min", K::typeMismatch},
      {R"({"key": "k", "label": "L", "type": "text", "required": "yes"})", "required", K::typeMismatch},
      {R"({"key": "k", "label": "L", "type": "enum", "options": ["a", 1]})", "options[1]", K::typeMismatch},
      {R"({"key": 7, "label": "L", "type": "text"})", "key", K::typeMismatch},
  };
  for (const Case& c : cases) {
    // A try block is used because the path and kind of the caught error are compared as well.
    try {
      decodeField(c.json);
      // Reached only when decoding did not throw. It records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "decoded " << c.json;
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(error.pathText(), QString::fromLatin1(c.path)) << c.json;
      EXPECT_EQ(error.kind(), c.kind) << c.json;
    }
  }
}

TEST(CanonicalFieldDecoding, OneBadFieldFailsTheWholeCatalog) {
  const FieldCatalog good = decodeJsonText<FieldCatalog>(R"({"models": [
      {"fields": [{"key": "a", "label": "A", "type": "boolean"}]}, {"fields": null}, {}]})");
  // Null fields and missing fields both yield an empty list, but neither model is skipped, hence
  // three entries.
  ASSERT_EQ(good.models.size(), 3);
  EXPECT_EQ(good.models.at(0).size(), 1);
  EXPECT_TRUE(good.models.at(1).isEmpty() && good.models.at(2).isEmpty());
  try {
    // The first model is valid, and so is the first field of the second. The failure sits in the
    // second field of the second model, and the path must carry both indexes.
    decodeJsonText<FieldCatalog>(R"({"models": [{"fields": [{"key": "a", "label": "A", "type": "boolean"}]},
        {"fields": [{"key": "b", "label": "B", "type": "text"}, {"key": "c", "label": "C", "type": "slider"}]}]})");
    ADD_FAILURE() << "the catalog decoded";
  } catch (const JsonDecodingError& error) {
    EXPECT_EQ(error.pathText(), "models[1].fields[1].type");
    EXPECT_TRUE(error.description().contains("slider")) << error.description().toStdString();
  }
}

TEST(CanonicalFieldDecoding, FieldsDifferingOnlyInOptionOrderAreNotEqual) {
  const CanonicalField ab = decodeField(R"({"key": "k", "label": "K", "type": "enum", "options": ["a", "b"]})");
  const CanonicalField ba = decodeField(R"({"key": "k", "label": "K", "type": "enum", "options": ["b", "a"]})");
  EXPECT_NE(ab, ba);
  // The copy differs from the original in its default alone, which must be enough to make them
  // unequal.
  CanonicalField withDefault = ab;
  withDefault.defaultValue = V::number(1);
  EXPECT_NE(withDefault, ab);
}

TEST(CanonicalFieldLabels, TableLabelsThenTheKeySplitBeforeCapitals) {
  // thinkingLevel, customImageSize and cfgScale need the table, since splitting would give
  // Thinking Level, Custom Image Size and Cfg Scale. Splitting puts a space before every capital
  // after the first character and raises the first one: imageURL becomes Image U R L. Digits and
  // underscores do not split.
  const std::pair<const char*, const char*> cases[] = {
      {"thinkingLevel", "Thinking"},
      {"customImageSize", "Image Size"},
      {"maxOutputTokens", "Max Output Tokens"},
      {"cfgScale", "CFG Scale"},
      {"", ""},
      {"aspectRatio", "Aspect Ratio"},
      {"generateAudio", "Generate Audio"},
      {"fps", "Fps"},
      {"seed2", "Seed2"},
      {"num_frames", "Num_frames"},
      {"Resolution", "Resolution"},
      {"imageURL", "Image U R L"},
      {"CFG", "C F G"},
      {"a b", "A b"},
      {"ßize", "SSize"},                    // the first character takes its full upper-case form
      {"étéRoute", "Été Route"},            // letters beyond ASCII split and capitalise the same way
      {"e\u0301clairX", "E\u0301clair X"},  // a base letter with its combining mark stays one character
  };
  for (const auto& [key, label] : cases) {
    EXPECT_EQ(canonicalFieldDisplayLabel(QString::fromUtf8(key)), QString::fromUtf8(label)) << key;
  }
}

// Builds a field without going through the decoder; the caller adds bounds or options afterwards
// where a test needs them.
CanonicalField field(const char* key, CanonicalFieldType type) {
  CanonicalField made;
  made.key = QString::fromLatin1(key);
  made.label = made.key;
  made.type = type;
  return made;
}

TEST(CanonicalFieldIcons, KeyTableFirstThenTheType) {
  EXPECT_EQ(canonicalFieldIconSymbol(QStringLiteral("seed")), "die.face.5");
  // With only a key to go by, one that is not in the table falls back to the slider symbol. The
  // lookup is case-sensitive, so Seed falls back too.
  EXPECT_EQ(canonicalFieldIconSymbol(QStringLiteral("style")), "slider.horizontal.3");
  EXPECT_EQ(canonicalFieldIconSymbol(QStringLiteral("Seed")), "slider.horizontal.3");
  // Given the whole field, an unlisted key takes the symbol of its type, while a listed one such
  // as aspectRatio keeps its table symbol even on an enum.
  EXPECT_EQ(canonicalFieldIconSymbol(field("style", CanonicalFieldType::enum_)), "list.bullet");
  EXPECT_EQ(canonicalFieldIconSymbol(field("aspectRatio", CanonicalFieldType::enum_)), "aspectratio");
  const std::pair<CanonicalFieldType, const char*> byType[] = {{CanonicalFieldType::text, "textformat"},
                                                               {CanonicalFieldType::number, "slider.horizontal.3"},
                                                               {CanonicalFieldType::boolean, "switch.2"}};
  for (const auto& [type, symbol] : byType) {
    EXPECT_EQ(canonicalFieldIconSymbol(field("other", type)), symbol);
  }
}

TEST(CanonicalFieldSanitising, KeepsWhatEachFieldAcceptsAndClampsNumbers) {
  CanonicalField duration = field("duration", CanonicalFieldType::number);
  duration.min = 1;
  duration.max = 10;
  // The lower bound exceeds the upper one to fix the clamping order. Raising 0 to 5 and then
  // capping at 2 gives 2; capping first and raising last would give 5.
  CanonicalField inverted = field("inverted", CanonicalFieldType::number);
  inverted.min = 5;
  inverted.max = 2;
  CanonicalField style = field("style", CanonicalFieldType::enum_);
  style.options = QList<QString>{"vivid", "calm"};
  const QList<CanonicalField> fields{duration,
                                     inverted,
                                     style,
                                     field("noOptions", CanonicalFieldType::enum_),
                                     field("prompt", CanonicalFieldType::text),
                                     field("negativePrompt", CanonicalFieldType::text),
                                     field("loop", CanonicalFieldType::boolean),
                                     field("audio", CanonicalFieldType::boolean),
                                     field("free", CanonicalFieldType::number)};
  // An integer is accepted by a number field and comes out as a double: 20 becomes 10.0. Types are
  // not converted otherwise, so the string "5" for a number and the integer 1 for a boolean are
  // dropped, as are the enum without options and the unknown key.
  const QMap<QString, V> values{{"duration", V::integer(20)}, {"inverted", V::number(0)},
                                {"style", V::string("calm")}, {"noOptions", V::string("x")},
                                {"prompt", V::string("")},    {"negativePrompt", V::string(" ")},
                                {"loop", V::boolean(false)},  {"audio", V::integer(1)},
                                {"free", V::string("5")},     {"unknown", V::string("kept?")}};
  // Empty text is dropped, but a single space is kept, so text is not trimmed first. A false
  // boolean counts as a value and stays.
  const QMap<QString, V> expected{{"duration", V::number(10)},
                                  {"inverted", V::number(2)},
                                  {"style", V::string("calm")},
                                  {"negativePrompt", V::string(" ")},
                                  {"loop", V::boolean(false)}};
  EXPECT_EQ(canonicalFieldSanitizedValues(fields, values), expected);
  EXPECT_EQ(canonicalFieldSanitizedValues(fields, {{"duration", V::number(-3)}}),
            (QMap<QString, V>{{"duration", V::number(1)}}));
  // An enum value outside the options is removed, not replaced by one of them.
  EXPECT_EQ(canonicalFieldSanitizedValues(fields, {{"style", V::string("loud")}}), (QMap<QString, V>{}));
  EXPECT_TRUE(canonicalFieldSanitizedValues({}, values).isEmpty());
  EXPECT_TRUE(canonicalFieldSanitizedValues(fields, {}).isEmpty());
}

TEST(CanonicalFieldSanitising, ALaterFieldWithTheSameKeyReplacesTheEntry) {
  CanonicalField narrow = field("k", CanonicalFieldType::number);
  narrow.max = 3;
  CanonicalField wide = field("k", CanonicalFieldType::number);
  wide.max = 7;
  // Each field works on the original 9, so the later one gives min(9, 7) = 7. If it took the
  // earlier result instead, the answer would be 3.
  EXPECT_EQ(canonicalFieldSanitizedValues({narrow, wide}, {{"k", V::number(9)}}),
            (QMap<QString, V>{{"k", V::number(7)}}));
  // A later field that drops the value leaves the earlier entry alone.
  EXPECT_EQ(canonicalFieldSanitizedValues({narrow, field("k", CanonicalFieldType::text)}, {{"k", V::number(9)}}),
            (QMap<QString, V>{{"k", V::number(3)}}));
}

}  // namespace
}  // namespace vorn
