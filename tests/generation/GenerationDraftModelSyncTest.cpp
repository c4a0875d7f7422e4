/*
 * Checks how a draft is kept in step with the models on offer: repairing single values, moving to
 * another model, reading a model's defaults and recognising backend codes that mean the model
 * cannot be used. The sync cases build on the other two parts, since a move begins with the new
 * model's defaults and a kept or carried value may still need repair. Every function is called
 * directly with plain values, so the tests share no state. The helpers build only the parts of a
 * field or descriptor that the checks read.
 */
#include "generation/GenerationDraftModelSync.h"

#include "GenerationTestFields.h"
#include "backend/VornError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn {
namespace {

namespace Sync = GenerationDraftModelSync;
using Value = GenerationPropertyValue;
using Values = QMap<QString, GenerationPropertyValue>;
using Object = BackendJSONValue::Object;

// The field is taken by value and the changed copy returned, so a shared constant such as bounded
// keeps having no default for the other rows.
CanonicalField withDefault(CanonicalField field, std::optional<Value> value) {
  field.defaultValue = std::move(value);
  return field;
}

ModelDescriptor model(QString id, QList<CanonicalField> fields = {}, std::optional<Object> defaults = std::nullopt,
                      QStringList schemaKeys = {}) {
  ModelDescriptor descriptor;
  descriptor.publicId = std::move(id);
  descriptor.fields = std::move(fields);
  descriptor.defaultParams = std::move(defaults);
  Object properties;
  // The property schemas are empty because the default lookup needs just the presence of a key
  // here.
  for (const QString& key : schemaKeys) properties.insert(key, Object{});
  descriptor.paramSchema = Object{{"properties", properties}};
  return descriptor;
}

// An empty result means the value is fine as it stands, which is different from a repair that
// yields an empty string, zero or false.
TEST(GenerationDraftModelSync, RepairedValuesByFieldType) {
  const CanonicalField bounded = numberField("n", 1, 10);
  // Clamping the integer 3 to 1.5 cannot give an integer, so the repaired value changes to a
  // number. With the whole bounds of the first field, 12 becomes the integer 10.
  const CanonicalField half = numberField("n", 0.5, 1.5);
  const CanonicalField unbounded = numberField("n", std::nullopt, std::nullopt);
  const QList<QString> xy{"x", "y"};
  const struct {
    const char* name;
    CanonicalField field;
    Value value;
    // A value of the wrong type gives way to the field's default, then to a fallback: the minimum
    // or 0 for numbers, "" for text, false for booleans. An enum uses its default only if it is
    // offered, so with options x and y a default of "z" leads to "x". Missing or empty options
    // accept anything, even an integer.
    std::optional<Value> expected;
  } cases[] = {
      {"integer above max", bounded, Value::integer(12), Value::integer(10)},
      {"double below min", bounded, Value::number(0.5), Value::number(1.0)},
      {"integer inside", bounded, Value::integer(5), std::nullopt},
      {"double on a bound", bounded, Value::number(10), std::nullopt},
      {"string without default", bounded, Value::string("a"), Value::number(1.0)},
      {"bool with a default", withDefault(bounded, Value::integer(3)), Value::boolean(true), Value::integer(3)},
      {"string and no min", unbounded, Value::string("a"), Value::number(0)},
      {"unbounded number", unbounded, Value::number(-1e300), std::nullopt},
      {"integer clamped to a fractional bound", half, Value::integer(3), Value::number(1.5)},
      {"enum value not offered", withDefault(enumField("e", xy), Value::string("z")), Value::string("w"),
       Value::string("x")},
      {"enum default that is offered", withDefault(enumField("e", xy), Value::string("y")), Value::string("w"),
       Value::string("y")},
      {"enum bool replaced the same way", enumField("e", xy), Value::boolean(true), Value::string("x")},
      {"enum offered value", enumField("e", xy), Value::string("y"), std::nullopt},
      {"enum without options accepts anything", enumField("e", std::nullopt), Value::integer(1), std::nullopt},
      {"enum with empty options accepts anything", enumField("e", QList<QString>{}), Value::string("w"), std::nullopt},
      {"text given a number", testField("t", CanonicalFieldType::text), Value::integer(1), Value::string("")},
      {"text default", withDefault(testField("t", CanonicalFieldType::text), Value::string("d")), Value::boolean(false),
       Value::string("d")},
      {"boolean given text", testField("b", CanonicalFieldType::boolean), Value::string("yes"), Value::boolean(false)},
      {"boolean kept", testField("b", CanonicalFieldType::boolean), Value::boolean(true), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sync::repairedValue(c.value, c.field), c.expected);
  }
}

TEST(GenerationDraftModelSync, KeepsRepairsOrMovesTheDraft) {
  const QList<QString> xy{"x", "y"};
  const ModelDescriptor current = model("cur", {numberField("steps", 1, 10), enumField("style", xy)});
  // The key seed is in the schema and the defaults but has no field, and loose is an enum without
  // options. These two gaps drive the move cases below.
  const ModelDescriptor next =
      model("next", {withDefault(enumField("style", xy), Value::string("y")), enumField("loose", QList<QString>{})},
            Object{{"style", "y"}, {"seed", 42}}, {"style", "seed"});
  // No field of the current model describes "extra", so there is no rule to repair it by and it
  // stays as it is.
  const Values valid{{"steps", Value::integer(5)}, {"style", Value::string("x")}, {"extra", Value::string("kept")}};

  const struct {
    const char* name;
    std::optional<QString> model;
    Values properties;
    // Order matters only when the draft's model is absent: "cur" is kept although "next" comes
    // first, while a draft with no model or a retired one moves to the first entry. An empty list
    // leaves even the model id alone.
    QList<ModelDescriptor> models;
    // After the model and the properties come the id of the model that was left, the keys that
    // were repaired, and whether the draft changed. Moving from no model leaves the third empty
    // but still counts as a change.
    Sync::Result expected;
  } cases[] = {
      {"no models leaves the draft", QString("cur"), valid, {}, {QString("cur"), valid, std::nullopt, {}, false}},
      {"no models and no model", std::nullopt, valid, {}, {std::nullopt, valid, std::nullopt, {}, false}},
      {"model kept, all valid",
       QString("cur"),
       valid,
       {next, current},
       {QString("cur"), valid, std::nullopt, {}, false}},
      {"model kept, values repaired",
       QString("cur"),
       {{"steps", Value::integer(12)}, {"style", Value::string("w")}, {"extra", Value::integer(1)}},
       {current},
       {QString("cur"),
        {{"steps", Value::integer(10)}, {"style", Value::string("x")}, {"extra", Value::integer(1)}},
        std::nullopt,
        {"steps", "style"},
        true}},
      {"no model moves to the first",
       std::nullopt,
       {},
       {next, current},
       {QString("next"), {{"style", Value::string("y")}, {"seed", Value::integer(42)}}, std::nullopt, {}, true}},
      {"a retired model moves and carries what it can",
       QString("gone"),
       {{"style", Value::string("x")}, {"unknownKey", Value::number(2.5)}, {"loose", Value::string("w")}},
       {next},
       {QString("next"),
        {{"style", Value::string("x")}, {"seed", Value::integer(42)}, {"unknownKey", Value::number(2.5)}},
        QString("gone"),
        {},
        true}},
      {"an option the new model lacks gives way to its default",
       QString("gone"),
       {{"style", Value::string("w")}, {"seed", Value::integer(7)}},
       {next},
       {QString("next"), {{"style", Value::string("y")}, {"seed", Value::integer(7)}}, QString("gone"), {}, true}},
      {"a non-string option value is carried, then repaired",
       QString("gone"),
       {{"style", Value::boolean(true)}},
       {next},
       {QString("next"),
        {{"style", Value::string("y")}, {"seed", Value::integer(42)}},
        QString("gone"),
        {"style"},
        true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A move lays the old values over the new defaults. Style "x" is offered and replaces "y";
    // style "w" is not, so the default stays and no repair is reported. The string for loose is
    // dropped since its field offers no options. A boolean style passes that filter, is then
    // repaired to "y" and is listed.
    EXPECT_EQ(Sync::sync(c.model, c.properties, c.models), c.expected);
  }
}

TEST(GenerationDraftModelSync, DefaultPropertiesFollowTheSchema) {
  // Five entries survive. The file key, the array, the null and the key missing from the schema
  // are left out. A whole number becomes an integer, as with 42, but 1e19 is beyond 64 bits and
  // stays a number.
  const Object defaults{
      {"seed", 42},   {"aspect", "16:9"}, {"imageFileId", "f"}, {"refs", BackendJSONValue::Array{}}, {"cfg", 7.5},
      {"loud", true}, {"unlisted", "x"},  {"big", 1e19},        {"none", BackendJSONValue()}};
  const QStringList schemaKeys{"seed", "aspect", "imageFileId", "refs", "cfg", "loud", "big", "none"};
  EXPECT_EQ(Sync::defaultProperties(model("m", {}, defaults, schemaKeys)), (Values{{"seed", Value::integer(42)},
                                                                                   {"aspect", Value::string("16:9")},
                                                                                   {"cfg", Value::number(7.5)},
                                                                                   {"loud", Value::boolean(true)},
                                                                                   {"big", Value::number(1e19)}}));
  ModelDescriptor noProperties = model("m", {}, defaults, schemaKeys);
  // The defaults are still there, but without a properties object no key counts as listed, so
  // nothing is taken over.
  noProperties.paramSchema = Object{{"type", "object"}};
  EXPECT_TRUE(Sync::defaultProperties(noProperties).isEmpty());
  EXPECT_TRUE(Sync::defaultProperties(model("m", {}, std::nullopt, schemaKeys)).isEmpty());
}

// Codes match whatever their case, with spaces or hyphens in place of underscores and with blanks
// around them. The whole code has to match, so a longer one that merely starts the same way does
// not count, and a blank code equals a missing one.
TEST(GenerationDraftModelSync, UnavailableCodesAndBackendCodes) {
  const struct {
    std::optional<QString> code;
    bool unavailable;
  } codes[] = {
      {QString("MODEL_UNAVAILABLE"), true},
      {QString("model-unavailable"), true},
      {QString("Model Unavailable\n"), true},
      {QString("  invalid input "), true},
      {QString("MODEL_UNAVAILABLE_SOON"), false},
      {QString(""), false},
      {QString(" \n"), false},
      {std::nullopt, false},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(c.code.value_or("<none>").toStdString());
    EXPECT_EQ(Sync::isModelUnavailableCode(c.code), c.unavailable);
  }

  const auto body = ErrorResponseBody::decode(R"({"error":{"code":"MODEL_UNAVAILABLE","message":"gone"}})");
  // The errors below carry this body, so a failed decode must end the test here rather than show
  // up as a missing code later.
  ASSERT_TRUE(body);
  EXPECT_EQ(Sync::backendErrorCode(std::make_exception_ptr(VornError::http(410, body))),
            QStringLiteral("MODEL_UNAVAILABLE"));
  EXPECT_EQ(Sync::backendErrorCode(std::make_exception_ptr(VornError::rateLimited(3, body))),
            QStringLiteral("MODEL_UNAVAILABLE"));
  EXPECT_EQ(Sync::backendErrorCode(std::make_exception_ptr(VornError::http(500))), std::nullopt);
  // The body is the same as above, yet this kind of error yields no code: only the http and rate
  // limit errors are read for one.
  EXPECT_EQ(Sync::backendErrorCode(std::make_exception_ptr(VornError::mfaRequired(body))), std::nullopt);
  EXPECT_EQ(Sync::backendErrorCode(std::make_exception_ptr(VornError::network(nullptr))), std::nullopt);
  EXPECT_EQ(Sync::backendErrorCode(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
  // Rethrowing a null exception_ptr is undefined, so the function has to test for null before it
  // looks inside.
  EXPECT_EQ(Sync::backendErrorCode(nullptr), std::nullopt);
}

}  // namespace
}  // namespace vorn
