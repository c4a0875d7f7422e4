/*
 * Checks how JSON tool arguments are read and refused, along with the errors, schemas and JPEG
 * images used around them. The single-value readers and the whole-object schema check both report
 * bad input by throwing, and the exact text is part of each expectation. For these, failureOf
 * turns a throw into a string, so a refusal and a success are compared in the same way. The
 * thumbnail test catches for itself, because its errors are internal ones and not invalidParams.
 */
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolJpeg.h"
#include "agent/AgentToolSchema.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vorn {
namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object. A
// typo in a literal therefore shows up as a missing key and not as a parse error.
QJsonValue args(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Runs `read` and returns the invalidParams text it threw, or "<no error>".
QString failureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const AgentToolError& e) {
    // A wrong kind is recorded without ending the test, so the text is still returned and
    // compared.
    EXPECT_EQ(e.kind(), AgentToolError::Kind::invalidParams);
    return e.text();
  }
  return QStringLiteral("<no error>");
}

TEST(AgentToolArguments, AbsentKeysGiveTheMissingTextsAndOptionalsReturnNothing) {
  // Three ways to have no value: no such key, arguments that are not an object, and a key holding
  // null. The readers treat them alike.
  for (const QJsonValue& arguments : {QJsonValue(QJsonObject()), QJsonValue(QJsonArray{1, 2}), args(R"({"k":null})")}) {
    EXPECT_EQ(failureOf([&] { requiredString("k", arguments); }), "missing string 'k'");
    EXPECT_EQ(failureOf([&] { requiredNumber("k", arguments); }), "missing number 'k'");
    EXPECT_EQ(failureOf([&] { requiredInt("k", arguments); }), "missing number 'k'");
    EXPECT_EQ(failureOf([&] { requiredUUID("k", arguments); }), "missing string 'k'");
    EXPECT_EQ(failureOf([&] { requiredUUIDArray("k", arguments); }), "missing array 'k'");
    EXPECT_FALSE(optionalString("k", arguments));
    EXPECT_FALSE(optionalNumber("k", arguments));
    EXPECT_FALSE(optionalInt("k", arguments));
    EXPECT_FALSE(optionalBool("k", arguments));
    EXPECT_FALSE(optionalUUID("k", arguments));
  }
}

TEST(AgentToolArguments, NoReaderConvertsBetweenTypes) {
  EXPECT_EQ(failureOf([] { requiredString("k", args(R"({"k":4})")); }), "'k' must be a string");
  EXPECT_EQ(failureOf([] { requiredNumber("k", args(R"({"k":"4"})")); }), "'k' must be a number");
  // Being optional excuses only an absent or null value; one of the wrong type still throws.
  EXPECT_EQ(failureOf([] { optionalInt("k", args(R"({"k":"4"})")); }), "'k' must be a number");
  EXPECT_EQ(failureOf([] { optionalBool("k", args(R"({"k":1})")); }), "'k' must be a boolean");
  EXPECT_EQ(failureOf([] { requiredUUID("k", args(R"({"k":7})")); }), "'k' must be a string");
  // A value that is not an array gets the same text as an absent one, unlike the other readers.
  // The schema check words this case differently: 'ids' must be an array.
  EXPECT_EQ(failureOf([] { requiredUUIDArray("k", args(R"({"k":"x"})")); }), "missing array 'k'");
  EXPECT_EQ(requiredString("k", args(R"({"k":"  padded "})")), "  padded ");
  EXPECT_EQ(optionalBool("k", args(R"({"k":false})")), false);
}

TEST(AgentToolArguments, WholeNumbersAcceptOnlyExactIntegersInRange) {
  EXPECT_EQ(requiredInt("n", args(R"({"n":4.0})")), 4);
  EXPECT_EQ(requiredInt("n", args(R"({"n":-3})")), -3);
  // -2^63 is exactly the lowest 64-bit integer and a double holds it without loss, so the lower
  // bound is inclusive.
  EXPECT_EQ(requiredInt("n", QJsonObject{{"n", -9223372036854775808.0}}), std::numeric_limits<std::int64_t>::min());
  // 2^63 is one above the highest 64-bit integer, and that highest value itself rounds to 2^63 as
  // a double, so a plain comparison with it would let 2^63 through. Infinity has no JSON spelling,
  // hence the object built directly.
  for (double bad : {4.5, 1e19, 9223372036854775808.0, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(failureOf([&] {
                requiredInt("n", QJsonObject{{"n", bad}});
              }),
              "'n' is not a whole number in range")
        << bad;
  }
}

TEST(AgentToolArguments, UuidsMustBeTheHyphenatedForm) {
  const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(requiredUUID("id", QJsonObject{{"id", id.toUpper()}}), QUuid::fromString(id));
  // QUuid::fromString takes the braced form too, so the reader has to be stricter than that call.
  // The other strings lack hyphens, contain g, which is no hex digit, or are empty.
  for (const char* bad : {"{0f8fad5b-d9cb-469f-a165-70867728950e}", "0f8fad5bd9cb469fa16570867728950e",
                          "0f8fad5b-d9cb-469f-a165-70867728950g", ""}) {
    EXPECT_EQ(failureOf([&] { requiredUUID("id", QJsonObject{{"id", bad}}); }), "'id' is not a UUID") << bad;
  }
  // An empty list is valid and a repeated id is kept, so the result has as many entries as the
  // input.
  EXPECT_TRUE(requiredUUIDArray("ids", args(R"({"ids":[]})")).isEmpty());
  EXPECT_EQ(requiredUUIDArray("ids", QJsonObject{{"ids", QJsonArray{id, id}}}).size(), 2);
  // One bad item refuses the whole list, whether it has the wrong type, like 3, or is a string
  // that is no UUID. The text names the list and not the position.
  EXPECT_EQ(failureOf([&] {
              requiredUUIDArray("ids", QJsonObject{{"ids", QJsonArray{id, 3}}});
            }),
            "'ids' items must be UUID strings");
  EXPECT_EQ(failureOf([&] {
              requiredUUIDArray("ids", QJsonObject{{"ids", QJsonArray{"nope"}}});
            }),
            "'ids' items must be UUID strings");
}

TEST(AgentToolArguments, IdListsAreBoundedBeforeTheirItemsAreRead) {
  const QString id = "00000000-0000-4000-8000-000000000001";
  QJsonArray atTheBound;
  for (qsizetype i = 0; i < kMaximumIDListLength; ++i) atTheBound.append(id);
  EXPECT_EQ(requiredUUIDArray("ids", QJsonObject{{"ids", atTheBound}}).size(), kMaximumIDListLength);
  QJsonArray past = atTheBound;
  // The extra item is both one too many and malformed. Getting the length text shows that the
  // count is checked first; reading the items first would give the text about UUID strings.
  past.append("not even a UUID");
  EXPECT_EQ(failureOf([&] {
              requiredUUIDArray("ids", QJsonObject{{"ids", past}});
            }),
            "'ids' may list at most 10000 ids");
  // The last argument replaces the default bound. Repeats count, so the same id three times
  // exceeds 2.
  EXPECT_EQ(failureOf([&] {
              requiredUUIDArray("ids", QJsonObject{{"ids", QJsonArray{id, id, id}}}, 2);
            }),
            "'ids' may list at most 2 ids");
}

TEST(AgentToolArguments, SchemaCheckRefusesWhatTheSchemaDoesNotDeclare) {
  // Only name and time are required. label takes a string or null, options takes any object, and
  // free declares no type, so even [null] fits it.
  const QJsonObject schema = objectSchema({{"name", QJsonObject{{"type", "string"}}},
                                           {"time", QJsonObject{{"type", "number"}}},
                                           {"count", QJsonObject{{"type", "integer"}}},
                                           {"loop", QJsonObject{{"type", "boolean"}}},
                                           {"ids", arrayProperty(uuidProperty("Card id"), "Cards")},
                                           {"options", openObjectProperty("Anything")},
                                           {"label", QJsonObject{{"type", QJsonArray{"string", "null"}}}},
                                           {"free", QJsonObject{{"description", "no type"}}}},
                                          {"name", "time"});
  struct Case {
    const char* arguments;
    const char* failure;  // null when the arguments fit
  };
  // Precedence shows where several things are wrong: {"tiem":1} also lacks name and time, yet the
  // unexpected key is what gets reported. Null depends on the key: for the required name it counts
  // as missing, for the optional loop it is a type error, although optionalBool reads it as
  // absent.
  const Case cases[] = {
      {R"({"name":"a","time":1})", nullptr},
      {R"({"name":"","time":-2.5,"count":3.0,"loop":false,"ids":[],"options":{"x":[1]},"label":null,"free":[null]})",
       nullptr},
      {R"({"name":"a","time":1,"label":"x"})", nullptr},
      {R"([])", "arguments must be an object"},
      {R"("x")", "arguments must be an object"},
      {R"(5)", "arguments must be an object"},
      {R"(null)", "arguments must be an object"},
      {R"({"time":1})", "missing string 'name'"},
      {R"({"name":null,"time":1})", "missing string 'name'"},
      {R"({"name":"a"})", "missing number 'time'"},
      {R"({"name":"a","time":1,"zzExtra":1})", "unexpected argument 'zzExtra'"},
      {R"({"tiem":1})", "unexpected argument 'tiem'"},
      {R"({"name":"a","time":"NaN"})", "'time' must be a number"},
      {R"({"name":5,"time":1})", "'name' must be a string"},
      {R"({"name":"a","time":1,"count":2.5})", "'count' is not a whole number in range"},
      {R"({"name":"a","time":1,"count":"2"})", "'count' must be a number"},
      {R"({"name":"a","time":1,"loop":1})", "'loop' must be a boolean"},
      {R"({"name":"a","time":1,"loop":null})", "'loop' must be a boolean"},
      {R"({"name":"a","time":1,"ids":"x"})", "'ids' must be an array"},
      {R"({"name":"a","time":1,"options":[]})", "'options' must be an object"},
      {R"({"name":"a","time":1,"label":4})", "'label' must be a string or null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A bare scalar or null is not a JSON document on its own; wrap and unwrap it.
    const QJsonValue arguments = QJsonDocument::fromJson(QByteArray("[") + c.arguments + "]").array().at(0);
    EXPECT_EQ(failureOf([&] { checkArgumentsAgainstSchema(schema, arguments); }),
              c.failure ? QString::fromUtf8(c.failure) : QStringLiteral("<no error>"));
  }
  // Absent arguments are an empty object; a schema that leaves other keys open lets them through.
  EXPECT_EQ(failureOf([] { checkArgumentsAgainstSchema(objectSchema({}, {}), QJsonValue(QJsonValue::Undefined)); }),
            "<no error>");
  // objectSchema writes additionalProperties as false; this schema is built by hand without that
  // member, so the unknown key passes.
  EXPECT_EQ(failureOf([] {
              checkArgumentsAgainstSchema(QJsonObject{{"type", "object"}}, QJsonObject{{"anything", 1}});
            }),
            "<no error>");
}

TEST(AgentToolError, MessagesCodesAndDetails) {
  const AgentToolError e = AgentToolError::invalidParams("T").appendingDetail("D");
  EXPECT_EQ(e.message(), QString::fromUtf8("Invalid parameters: T — D"));
  EXPECT_EQ(e.code(), "invalid_params");
  // This error has a fixed sentence, so a detail added to it is dropped and the result still
  // equals the plain one.
  EXPECT_EQ(AgentToolError::noProjectOpen().appendingDetail("D"), AgentToolError::noProjectOpen());
  EXPECT_EQ(AgentToolError::noProjectOpen().message(), "No project is open in the editor.");
  EXPECT_EQ(AgentToolError::toolNotFound("x").message(), "Unknown tool: x");
  EXPECT_EQ(AgentToolError::gated("g").code(), "gated");
  EXPECT_STREQ(AgentToolError::busy("b").what(), "Busy: b");
}

TEST(AgentToolSchema, BuildersEmitExactlyTheirMembers) {
  const QJsonObject schema = objectSchema({}, {});
  EXPECT_EQ(schema, (QJsonObject{{"type", "object"},
                                 {"properties", QJsonObject()},
                                 {"required", QJsonArray()},
                                 {"additionalProperties", false}}));
  EXPECT_EQ(arrayProperty(uuidProperty("one"), "many"),
            (QJsonObject{{"type", "array"},
                         {"items", QJsonObject{{"type", "string"}, {"format", "uuid"}, {"description", "one"}}},
                         {"description", "many"}}));
  // The order of object members does not affect the comparison but that of array items does, so
  // the choices must stay as given and not be sorted.
  EXPECT_EQ(enumProperty({"b", "a"}, "d"),
            (QJsonObject{{"type", "string"}, {"enum", QJsonArray{"b", "a"}}, {"description", "d"}}));
  EXPECT_EQ(openObjectProperty("d"),
            (QJsonObject{{"type", "object"}, {"description", "d"}, {"additionalProperties", true}}));
}

TEST(AgentToolJpeg, DownscalingRoundsAndNeverGoesBelowOnePixel) {
  struct Case {
    QSize size;
    int cap;
    QSize expected;
  };
  // 4000x10 capped at 100 scales by 0.025: the height becomes 0.25, rounds to 0 and is raised to
  // 1. For 301x3 the height is about 0.997, which rounds to 1. A cap of zero or below gives 1x1
  // and no error.
  for (const Case& c : {Case{{400, 200}, 400, {400, 200}}, Case{{4000, 10}, 100, {100, 1}}, Case{{300, 200}, 0, {1, 1}},
                        Case{{300, 200}, -5, {1, 1}}, Case{{301, 3}, 100, {100, 1}}}) {
    QImage image(c.size, QImage::Format_RGB32);
    image.fill(Qt::red);
    const AgentToolJpeg jpeg = downscaledJPEG(image, c.cap);
    EXPECT_EQ(QSize(jpeg.width, jpeg.height), c.expected) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(jpeg.image.mimeType, "image/jpeg");
    // Decoding the bytes again checks the real picture and not just the reported width and height.
    EXPECT_EQ(QImage::fromData(jpeg.image.data, "JPEG").size(), c.expected);
  }
}

// A thumbnail of a file that is not a picture it can read says why after the path: a file that is not there, a drawing
// nested deeper than it is drawn. The path alone was said.
TEST(AgentToolJpeg, ThumbnailsReportUnreadableFilesSayingWhy) {
  test::TempDir dir;
  // 600 nested groups pass the limit of 512. Each is closed again, so the drawing is well-formed
  // XML and its depth is what gets it refused.
  QByteArray nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">";
  for (int i = 0; i < 600; ++i) nested += "<g>";
  for (int i = 0; i < 600; ++i) nested += "</g>";
  const QString drawing = dir.write(QStringLiteral("nested.svg"), nested + "</svg>");
  const struct {
    QString path;
    QString refusal;
  } cases[] = {
      {QStringLiteral("/nonexistent/x.png"),
       QStringLiteral("could not read image at /nonexistent/x.png: the file is not there")},
      {drawing,
       QStringLiteral("could not decode image at %1: the drawing nests deeper than 512 elements").arg(drawing)},
  };
  for (const auto& c : cases) {
    try {
      jpegThumbnail(c.path, 64);
      ADD_FAILURE() << "no error for " << c.path.toStdString();
    } catch (const AgentToolError& e) {
      EXPECT_EQ(e, AgentToolError::internalError(c.refusal)) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorn
