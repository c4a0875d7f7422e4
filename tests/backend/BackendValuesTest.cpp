/*
 * Pins how JSON text becomes values and when it is refused. Two helpers turn text into a
 * BackendJSONValue and back into compact bytes, and the tests on that type use them for decoding,
 * equality and the round trip. The error body and date tests call their own functions, which
 * answer bad input with an empty optional where the JSON decoder throws. No state is shared, so
 * the tests can run in any order.
 */
#include "backend/BackendDecoder.h"
#include "backend/BackendJSONValue.h"
#include "backend/ErrorResponseBody.h"
#include "backend/VornError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Array = BackendJSONValue::Array;
using Object = BackendJSONValue::Object;

// The text must end in a zero byte, because QByteArray measures it that way; an empty string gives
// the decoder zero bytes, which it has to refuse.
BackendJSONValue decoded(const char* text) { return decodeBackendJson<BackendJSONValue>(QByteArray(text)); }

// QJsonDocument takes an object or an array at its root, so those are written directly and a
// scalar travels inside a one-element array. A NaN or an infinity makes toJson() throw before any
// text exists.
QByteArray encoded(const BackendJSONValue& value) {
  const QJsonValue json = value.toJson();
  if (json.isObject()) return QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
  if (json.isArray()) return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
  const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
  // Cuts the array's brackets off again: for the string x the document is ["x"], five bytes, and
  // mid(1, 3) leaves "x" with its quotes.
  return wrapped.mid(1, wrapped.size() - 2);
}

TEST(BackendJSONValue, DecodesEveryKindOfJSONValue) {
  const struct {
    const char* text;
    BackendJSONValue expected;
  } cases[] = {
      {"true", true},
      {"false", false},
      {"1", 1.0},
      {"1.0", 1.0},
      {"-0.5e3", -500.0},
      {"\"true\"", "true"},
      {"null", BackendJSONValue()},
      {"[]", Array{}},
      {"{}", Object{}},
      {R"([1,"a",null,[true]])", Array{1, "a", BackendJSONValue(), Array{true}}},
      {R"({"k":null,"n":{"x":2}})",
       Object{{QStringLiteral("k"), BackendJSONValue()}, {QStringLiteral("n"), Object{{QStringLiteral("x"), 2}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.expected) << c.text;
  EXPECT_TRUE(decoded("true").boolean()) << "booleans never become numbers";
  EXPECT_TRUE(decoded("1").number()) << "numbers never become booleans";
  EXPECT_TRUE(decoded(R"({"k":null})").object()->contains(QStringLiteral("k"))) << "a null member is kept";
  // Broken text must throw and not pass for null: no input, an array cut short, a key without a
  // value, a cut keyword.
  for (const char* bad : {"", "[1,", "{\"a\"}", "nul"}) EXPECT_THROW(decoded(bad), JsonDecodingError) << bad;
}

TEST(BackendJSONValue, EqualityIsByCaseAndPayload) {
  // NaN differs from itself under IEEE rules, so a value that holds it is unequal even to its own
  // copy, while 0.0 and -0.0 are equal.
  const double nan = std::nan("");
  const struct {
    const char* name;
    BackendJSONValue a;
    BackendJSONValue b;
    bool equal;
  } cases[] = {
      {"number and bool", 1, true, false},
      {"string and number", "1", 1, false},
      {"NaN", nan, nan, false},
      {"zero and negative zero", 0.0, -0.0, true},
      {"null and null", BackendJSONValue(), BackendJSONValue(), true},
      {"member order", decoded(R"({"a":1,"b":[2]})"), decoded(R"({"b":[2],"a":1})"), true},
      {"one member more", decoded(R"({"a":1})"), decoded(R"({"a":1,"b":1})"), false},
      {"array order", Array{1, 2}, Array{2, 1}, false},
      {"array length", Array{1}, Array{1, 1}, false},
      {"nested difference", decoded(R"({"a":{"b":[1,{"c":true}]}})"), decoded(R"({"a":{"b":[1,{"c":false}]}})"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    // Compared both ways round because a lopsided check could miss an extra member: everything in
    // {"a":1} is also in {"a":1,"b":1}, yet the two differ.
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
  }
}

TEST(BackendJSONValue, EncodingThenDecodingGivesTheSameValue) {
  for (const char* text : {"[]", "{}", R"({"a":[1,2.5,"x",null,false,{"b":{}}]})", "[\"é\",-1e-7]"}) {
    const BackendJSONValue value = decoded(text);
    // Values are compared, not texts, since the writer may spell a number such as -1e-7 in another
    // way.
    EXPECT_EQ(decoded(encoded(value).constData()), value) << text;
  }
  EXPECT_EQ(encoded(Array{}), QByteArray("[]"));
  EXPECT_EQ(encoded("x"), QByteArray("\"x\""));
  EXPECT_EQ(encoded(Object{}), QByteArray("{}"));
  for (const double notFinite : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    // The bad number sits in an array inside an object, so the error's path needs both a key and a
    // zero-based index: x[1] is the element after the 1.
    const BackendJSONValue value(Object{{QStringLiteral("x"), Array{1, notFinite}}});
    try {
      value.toJson();
      ADD_FAILURE() << "a number JSON cannot carry was written";
    } catch (const JsonEncodingError& error) {
      EXPECT_EQ(error.pathText(), QStringLiteral("x[1]"));
    }
  }
}

// A body decodes when its error member is an object with a string code and a string message.
// Unknown members are ignored and null details read like absent ones, but a known member of the
// wrong kind, such as 7 for requestId, refuses the whole body.
TEST(ErrorResponseBody, DecodesOnlyTheBackEndsErrorObject) {
  const struct {
    const char* name;
    const char* body;
    bool decodes;
    std::optional<BackendJSONValue> details = std::nullopt;
    std::optional<QString> requestId = std::nullopt;
  } cases[] = {
      {"code and message only", R"({"error":{"code":"X","message":"m"}})", true},
      {"details null", R"({"error":{"code":"X","message":"m","details":null}})", true},
      {"details of any kind", R"({"error":{"code":"X","message":"m","details":{"head":"r2","n":[1]}},"extra":1})", true,
       decoded(R"({"head":"r2","n":[1]})")},
      {"a request id", R"({"error":{"code":"X","message":"m","requestId":"req_9","more":true}})", true, std::nullopt,
       QStringLiteral("req_9")},
      {"retryAfterSeconds beside error is not read", R"({"error":{"code":"X","message":"m"},"retryAfterSeconds":5})",
       true},
      {"an escaped key", R"({"\u0065rror":{"code":"X","message":"m"}})", true},
      {"code and message at the top", R"({"code":"X","message":"m"})", false},
      {"no message", R"({"error":{"code":"X"}})", false},
      {"a number as code", R"({"error":{"code":7,"message":"m"}})", false},
      {"a number as request id", R"({"error":{"code":"X","message":"m","requestId":7}})", false},
      {"error is a string", R"({"error":"X"})", false},
      {"an array", R"([{"error":{"code":"X","message":"m"}}])", false},
      {"HTML", "<html>error</html>", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const std::optional<ErrorResponseBody> body = ErrorResponseBody::decode(QByteArray(c.body));
    ASSERT_EQ(body.has_value(), c.decodes) << c.name;
    if (!body) continue;
    EXPECT_EQ(body->error.code, QStringLiteral("X")) << c.name;
    EXPECT_EQ(body->error.details, c.details) << c.name;
    EXPECT_EQ(body->error.requestId, c.requestId) << c.name;
    EXPECT_EQ(body->retryAfterSeconds, std::nullopt) << c.name;
  }
  // Valid values with nothing in them.
  EXPECT_EQ(VornError::http(402).body(), std::nullopt);
  EXPECT_EQ(VornError::rateLimited(std::nullopt, std::nullopt).retryAfterSeconds(), std::nullopt);
}

// Seconds, a zone and the colon in a numeric offset are required. Offsets are applied, so 13:30 at
// +01:30 and 07:00 at -05:00 are both noon UTC. Impossible dates and times, such as 30 February or
// hour 24, give nothing, and so does a trailing space. Nine fraction digits come down to 123
// milliseconds.
TEST(BackendDecoder, DatesAreRFC3339WithOrWithoutAFraction) {
  const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
  const struct {
    const char* text;
    std::optional<QDateTime> expected;
  } cases[] = {
      {"2024-05-01T12:00:00Z", noon},
      {"2024-05-01T12:00:00.250Z", noon.addMSecs(250)},
      {"2024-05-01T12:00:00.123456789Z", noon.addMSecs(123)},
      {"2024-05-01T13:30:00+01:30", noon},
      {"2024-05-01T07:00:00-05:00", noon},
      {"2024-05-01t12:00:00z", noon},
      {"2024-05-01", std::nullopt},
      {"2024-05-01T12:00:00", std::nullopt},
      {"2024-05-01T12:00Z", std::nullopt},
      {"2024-05-01T12:00:00.Z", std::nullopt},
      {"2024-05-01T12:00:00+0100", std::nullopt},
      {"2024-05-01T12:00:00+24:00", std::nullopt},
      {"2024-02-30T12:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T12:00:00Z ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseBackendDate(QString::fromUtf8(c.text)), c.expected) << c.text;
}

}  // namespace
}  // namespace vorn
