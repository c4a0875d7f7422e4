#include "bridge/BridgeProcess.h"
#include "bridge/FakeEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

const QString kBuiltInInstructions = QStringLiteral(
    "Vorn Studio is a macOS video editor driven through MCP tools. The app does not appear to be running: tools/list "
    "is empty until the user opens Vorn Studio and enables Settings > General > Agent Access, at which point the "
    "tools appear automatically. Once connected, call observe first, and the help tool (topics: canvas, boards, "
    "timeline, generation, workflow) for how to use the app well.");

QJsonObject parseErrorAnswer() {
  return QJsonObject{{"jsonrpc", "2.0"},
                     {"id", QJsonValue::Null},
                     {"error", QJsonObject{{"code", -32700}, {"message", "Parse error"}}}};
}

QJsonObject listChanged() { return QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}}; }

// Lines that are not requests are answered with the parse error or not at all, and nothing but the
// final request ever reaches the application; a line ended by CR LF loses both bytes.
TEST(BridgeMessages, MalformedLinesAndMessagesWithoutAnswer) {
  FakeEndpoint endpoint;
  endpoint.setHandler([](const FakeEndpoint::Request&) { return FakeEndpoint::Response{200, R"({"sentinel":1})"}; });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());

  const struct {
    QByteArray line;
    bool parseError;
  } cases[] = {
      {"", false},
      {"   ", true},
      {"[1,2]", true},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", true},
      {R"({"jsonrpc":"2.0","id":1,"result":{}})", true},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", true},
      {R"("ping")", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping")", true},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", false},
      {R"({"jsonrpc":"2.0","id":7,"method":"notifications/cancelled","params":{}})", false},
      {R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})", false},
      {R"({"jsonrpc":"2.0","method":"tools/list"})", false},
  };
  int expectedErrors = 0;
  for (const auto& c : cases) {
    bridge.sendLine(c.line);
    expectedErrors += c.parseError ? 1 : 0;
  }
  const QByteArray sentinel = R"({"jsonrpc":"2.0","id":"last","method":"ping"})";
  bridge.send(sentinel + "\r\n");

  for (int i = 0; i < expectedErrors; ++i) {
    const std::optional<QJsonObject> answer = bridge.readObject();
    ASSERT_TRUE(answer) << "answer " << i;
    EXPECT_EQ(*answer, parseErrorAnswer()) << "answer " << i;
  }
  EXPECT_EQ(bridge.readLine(), QByteArray(R"({"sentinel":1})"));
  ASSERT_EQ(endpoint.requests().size(), 1);
  EXPECT_EQ(endpoint.requests()[0].body, sentinel);
  EXPECT_EQ(bridge.closeInput(), 0);
}

// With no application the bridge answers by itself and echoes each id in the type it came in.
TEST(BridgeMessages, FallbackAnswersWhileTheApplicationIsAbsent) {
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  const QJsonObject notRunning{{"code", -32603}, {"message", "Vorn Studio is not running"}};
  const QJsonObject toolCallResult{
      {"content",
       QJsonArray{QJsonObject{{"type", "text"},
                              {"text",
                               "Vorn Studio isn't running, or Agent Access is turned off. Open the app and enable "
                               "Settings > General > Agent Access, then try again."}}}},
      {"isError", true}};
  const struct {
    QByteArray line;
    QJsonObject answer;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
       {{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonObject{{"tools", QJsonArray()}}}}},
      {R"({"jsonrpc":"2.0","id":"abc","method":"tools/call","params":{"name":"observe"}})",
       {{"jsonrpc", "2.0"}, {"id", "abc"}, {"result", toolCallResult}}},
      {R"({"jsonrpc":"2.0","id":3,"method":"ping"})", {{"jsonrpc", "2.0"}, {"id", 3}, {"error", notRunning}}},
      {R"({"jsonrpc":"2.0","id":4.5,"method":"resources/list"})",
       {{"jsonrpc", "2.0"}, {"id", 4.5}, {"error", notRunning}}},
      {R"({"jsonrpc":"2.0","id":{"k":[1]},"method":"ping"})",
       {{"jsonrpc", "2.0"}, {"id", QJsonObject{{"k", QJsonArray{1}}}}, {"error", notRunning}}},
  };
  for (const auto& c : cases) {
    bridge.sendLine(c.line);
    const std::optional<QByteArray> line = bridge.readLine();
    ASSERT_TRUE(line) << c.line.constData();
    const QJsonObject object = QJsonDocument::fromJson(*line).object();
    EXPECT_EQ(object, c.answer) << line->constData();
    EXPECT_EQ(*line, QJsonDocument(object).toJson(QJsonDocument::Compact)) << "compact form expected";
  }
  EXPECT_EQ(bridge.closeInput(), 0);
  EXPECT_EQ(bridge.standardError(), QByteArray()) << "nothing on standard error without the debug switch";
}

// The handshake is never forwarded; its instructions come from the discovery file when it has them.
TEST(BridgeMessages, InitializeIsAnsweredByTheBridge) {
  FakeEndpoint endpoint;
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  const QByteArray initialize =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{}}})";

  bridge.sendLine(initialize);
  std::optional<QJsonObject> answer = bridge.readObject();
  ASSERT_TRUE(answer);
  const QJsonObject expected{
      {"protocolVersion", "2025-06-18"},
      {"capabilities", QJsonObject{{"tools", QJsonObject{{"listChanged", true}}}}},
      {"serverInfo", QJsonObject{{"name", "Vorn Studio"}, {"version", VORN_EXPECTED_BRIDGE_VERSION}}},
      {"instructions", kBuiltInInstructions}};
  EXPECT_EQ(answer->value("result").toObject(), expected);
  EXPECT_EQ(answer->value("id"), QJsonValue(1));
  EXPECT_EQ(kBuiltInInstructions.size(), 387);

  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok", "Call observe first."));
  bridge.sendLine(initialize);
  answer = bridge.readObject();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("result").toObject().value("instructions"), QJsonValue("Call observe first."));

  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  bridge.sendLine(initialize);
  answer = bridge.readObject();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("result").toObject().value("instructions"), QJsonValue(kBuiltInInstructions));

  EXPECT_TRUE(endpoint.requests().isEmpty());
  EXPECT_EQ(bridge.closeInput(), 0);
}

// The agent hears of new tools each time the application appears after the handshake, and only then.
TEST(BridgeMessages, ListChangedWhenTheApplicationAppearsAfterTheHandshake) {
  FakeEndpoint endpoint;
  BridgeProcess bridge;
  bridge.environment().insert("VORN_MCP_DEBUG", "yes");
  ASSERT_TRUE(bridge.start());
  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  ASSERT_TRUE(bridge.readObject());

  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  EXPECT_EQ(bridge.readObject(4000), listChanged());

  bridge.removeDiscovery();
  EXPECT_TRUE(bridge.staysSilent(2000)) << "going away is not announced";

  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  EXPECT_EQ(bridge.readObject(4000), listChanged());
  EXPECT_EQ(bridge.closeInput(), 0);
  EXPECT_EQ(bridge.standardError(), QByteArray("[vorn-mcp] app became available, notifying tools/list_changed\n"
                                               "[vorn-mcp] app became available, notifying tools/list_changed\n"));
}

TEST(BridgeMessages, NoListChangedBeforeTheHandshakeOrWhenAlreadyAvailable) {
  FakeEndpoint endpoint;
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok", "app text"));
  EXPECT_TRUE(bridge.staysSilent(1800));

  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  const std::optional<QJsonObject> answer = bridge.readObject();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("result").toObject().value("instructions"), QJsonValue("app text"));
  EXPECT_TRUE(bridge.staysSilent(1800)) << "the application was already there at the handshake";
  EXPECT_EQ(bridge.closeInput(), 0);
}

// End of input ends the process at once with status 0, also with the watch armed and a last line
// that has no terminator.
TEST(BridgeMessages, EndOfInputExitsWithStatusZero) {
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  bridge.send(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  EXPECT_EQ(bridge.closeInput(1000), 0);
  const std::optional<QJsonObject> answer = bridge.readObject(1000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("id"), QJsonValue(9));
}

}  // namespace
}  // namespace vorn::test
