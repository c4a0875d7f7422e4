/*
 * Checks the JSON-RPC side of the MCP server in two halves: request bodies parsed into routes, and
 * replies built as bytes. The routing test feeds raw text to parseRoute and compares whole
 * MCPRoute values, so kind, id, error code and message are pinned together. The reply tests go the
 * other way, calling a builder and parsing its bytes back before comparing, which makes key order
 * and whitespace in the envelope irrelevant. The tests share no mutable state and can run in any
 * order.
 */
#include "agent/AgentToolError.h"
#include "agent/MCPMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Input that is not a JSON object gives an empty object, whose lookups yield undefined values, so
// a broken reply shows up as a failed comparison rather than a crash.
QJsonObject decode(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

// The rows fix the precedence of the checks. Text must parse (-32700), be an object and hold a
// string method (-32600) before a missing or null id turns it into a notification; that is why {}
// is an error without an id, while an id-less tools/call is silent even though its name is never
// looked up among the tools.
TEST(MCPRoute, ParsesEnvelopesIntoRoutes) {
  struct Case {
    // Also printed when a row fails, since the loop carries on through the remaining rows.
    const char* body;
    MCPRoute expected;
  };
  const QJsonValue one(1);
  // Some near-identical rows differ on purpose. A null cursor counts as absent, but an empty
  // string is rejected as unknown. A notifications/ method stays a notification even with id 3.
  // Ids may be strings or objects and come back with their type intact, and tool arguments may be
  // an array, passed on as given or as an empty object when omitted.
  const Case cases[] = {
      {"", MCPRoute::protocolError(std::nullopt, -32700, "Parse error")},
      {"{nope", MCPRoute::protocolError(std::nullopt, -32700, "Parse error")},
      {"[{\"id\":1,\"method\":\"initialize\"}]", MCPRoute::protocolError(std::nullopt, -32600, "Invalid Request")},
      {"42", MCPRoute::protocolError(std::nullopt, -32600, "Invalid Request")},
      {"{}", MCPRoute::protocolError(std::nullopt, -32600, "Invalid Request: missing 'method'")},
      {R"({"id":"a","method":7})",
       MCPRoute::protocolError(QJsonValue("a"), -32600, "Invalid Request: missing 'method'")},
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})", MCPRoute::initialize(one)},
      {R"({"id":{"k":[1]},"method":"tools/list"})", MCPRoute::toolsList(QJsonObject{{"k", QJsonArray{1}}})},
      {R"({"method":"tools/call","params":{"name":"x"}})", MCPRoute::notification()},
      {R"({"id":null,"method":"tools/list"})", MCPRoute::notification()},
      {R"({"id":1,"method":"tools/list","params":{"cursor":null}})", MCPRoute::toolsList(one)},
      {R"({"id":1,"method":"tools/list","params":{"cursor":"bogus"}})",
       MCPRoute::protocolError(one, -32602, "Invalid params: unknown cursor")},
      {R"({"id":1,"method":"tools/list","params":{"cursor":""}})",
       MCPRoute::protocolError(one, -32602, "Invalid params: unknown cursor")},
      {R"({"id":3,"method":"notifications/initialized"})", MCPRoute::notification()},
      {R"({"id":1,"method":"ping"})", MCPRoute::ping(one)},
      {R"({"id":"p","method":"ping","params":{"_meta":{}}})", MCPRoute::ping(QJsonValue("p"))},
      {R"({"method":"ping"})", MCPRoute::notification()},
      {R"({"id":1,"method":"Ping"})", MCPRoute::protocolError(one, -32601, "Method not found: Ping")},
      {R"({"id":1,"method":"resources/list"})",
       MCPRoute::protocolError(one, -32601, "Method not found: resources/list")},
      {R"({"id":1,"method":"tools/call","params":{"arguments":{}}})",
       MCPRoute::protocolError(one, -32602, "Invalid params: missing 'name'")},
      {R"({"id":1,"method":"tools/call","params":[]})",
       MCPRoute::protocolError(one, -32602, "Invalid params: missing 'name'")},
      {R"({"id":1,"method":"tools/call","params":{"name":"t"}})", MCPRoute::toolCall(one, "t", QJsonObject())},
      {R"({"id":1,"method":"tools/call","params":{"name":"t","arguments":[1,"x"]}})",
       MCPRoute::toolCall(one, "t", QJsonArray{1, "x"})},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRoute(c.body), c.expected) << c.body;
}

TEST(MCPMessages, InitializeAnswersWithTheFixedProtocolVersionAndEchoesTheId) {
  const QJsonObject answer = decode(initializeResult(QJsonValue("req-7"), "dev"));
  EXPECT_EQ(answer.value("jsonrpc"), "2.0");
  EXPECT_EQ(answer.value("id"), "req-7");
  const QJsonObject result = answer.value("result").toObject();
  EXPECT_EQ(result.value("protocolVersion"), "2025-06-18");
  EXPECT_EQ(result.value("capabilities"), QJsonObject({{"tools", QJsonObject()}}));
  EXPECT_EQ(result.value("serverInfo"), QJsonObject({{"name", "Vorn Studio"}, {"version", "dev"}}));
  // Shows only that the reply carries the shared text; the checks below pin the text itself.
  EXPECT_EQ(result.value("instructions").toString(), mcp::serverInstructions());
  EXPECT_TRUE(
      mcp::serverInstructions().startsWith("Vorn Studio is a desktop video editor you are driving through 67 "));
  // size() counts UTF-16 units and the next check counts UTF-8 bytes. The difference of 6 comes
  // from non-ASCII characters: one that takes three bytes but a single unit adds 2. Editing the
  // instructions usually means updating these totals together.
  EXPECT_EQ(mcp::serverInstructions().size(), 2111);
  EXPECT_EQ(mcp::serverInstructions().toUtf8().size(), 2117);
  EXPECT_EQ(mcp::serverInstructions().count('\n'), 21);
}

TEST(MCPMessages, ErrorEnvelopeCarriesNullIdWhenNone) {
  // The id key must be present and null, because a missing key would make the objects unequal. The
  // extra parentheses around the expected value keep its commas from splitting the macro
  // arguments.
  EXPECT_EQ(decode(errorEnvelope(std::nullopt, -32700, "Parse error")),
            (QJsonObject{{"jsonrpc", "2.0"},
                         {"id", QJsonValue::Null},
                         {"error", QJsonObject{{"code", -32700}, {"message", "Parse error"}}}}));
}

TEST(MCPMessages, ToolListPublishesAnnotations) {
  // The four positional flags come out as the read-only, destructive, idempotent and open-world
  // hints, in that order, and the title is published both on the tool and inside its annotations.
  MCPToolDescriptor d{"t", "T", "desc", QJsonObject{{"type", "object"}}, true, false, true, false};
  const QJsonArray tools = decode(toolsListResult(2, {d})).value("result").toObject().value("tools").toArray();
  // Stops the test on a wrong count, as the comparison that follows presumes a single entry.
  ASSERT_EQ(tools.size(), 1);
  EXPECT_EQ(tools[0].toObject(), (QJsonObject{{"name", "t"},
                                              {"title", "T"},
                                              {"description", "desc"},
                                              {"inputSchema", QJsonObject{{"type", "object"}}},
                                              {"annotations", QJsonObject{{"title", "T"},
                                                                          {"readOnlyHint", true},
                                                                          {"destructiveHint", false},
                                                                          {"idempotentHint", true},
                                                                          {"openWorldHint", false}}}}));
}

// The text block is the result serialized as compact JSON, so the string plain goes out as seven
// characters, quotes included. Image bytes become base64: the two bytes 01 02 need padding and
// give AQI=, while the three bytes of abc give YWJj without any.
TEST(MCPMessages, ToolResultsPutTextFirstThenImagesInOrder) {
  const AgentToolOutput output{QJsonObject{{"n", 1}}, {{"\x01\x02", "image/jpeg"}, {"abc", "image/png"}}};
  const QJsonObject result = decode(toolSuccessResult(5, output)).value("result").toObject();
  EXPECT_EQ(result.value("isError"), false);
  EXPECT_EQ(result.value("structuredContent"), QJsonObject({{"n", 1}}));
  EXPECT_EQ(result.value("content"),
            (QJsonArray{QJsonObject{{"type", "text"}, {"text", R"({"n":1})"}},
                        QJsonObject{{"type", "image"}, {"data", "AQI="}, {"mimeType", "image/jpeg"}},
                        QJsonObject{{"type", "image"}, {"data", "YWJj"}, {"mimeType", "image/png"}}}));
  // A scalar result goes out unchanged.
  EXPECT_EQ(decode(toolSuccessResult(5, {QJsonValue("plain"), {}}))
                .value("result")
                .toObject()
                .value("content")[0]
                .toObject()
                .value("text"),
            R"("plain")");
}

TEST(MCPMessages, ToolFailuresAreResultsWithCodeAndMessage) {
  // Decodes twice, because the error object travels as JSON text inside the first content block.
  // Expectations here must be the non-fatal EXPECT kind, since ASSERT macros cannot be used in a
  // function that returns a value.
  auto textOf = [](const QByteArray& body) {
    const QJsonObject result = decode(body).value("result").toObject();
    EXPECT_EQ(result.value("isError"), true);
    EXPECT_FALSE(result.contains("structuredContent"));
    return decode(result.value("content")[0].toObject().value("text").toString().toUtf8());
  };
  // An AgentToolError keeps its own code, whereas the plain runtime_error below is reported as
  // internal_error with its what() text as the message.
  EXPECT_EQ(textOf(toolFailureResult(1, std::make_exception_ptr(AgentToolError::toolNotFound("zap")))),
            (QJsonObject{{"code", "tool_not_found"}, {"message", "Unknown tool: zap"}}));
  EXPECT_EQ(textOf(toolFailureResult(1, std::make_exception_ptr(std::runtime_error("boom")))),
            (QJsonObject{{"code", "internal_error"}, {"message", "boom"}}));
}

}  // namespace
}  // namespace vorn
