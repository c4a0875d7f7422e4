#include "bridge/BridgeProcess.h"
#include "bridge/FakeEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

QJsonObject emptyToolList(int id) {
  return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", QJsonObject{{"tools", QJsonArray()}}}};
}

QJsonObject parse(const std::optional<QByteArray>& line) {
  return line ? QJsonDocument::fromJson(*line).object() : QJsonObject();
}

// The agent's line goes to the application unchanged, and the application's answer comes back
// unchanged, even through a proxy named in the environment.
TEST(BridgeForward, MessagesAndAnswersPassByteForByte) {
  const QByteArray answer = "{\"jsonrpc\":\"2.0\",  \"id\":12,\"result\":{\"z\":1,\"a\":\"\xe2\x9c\x93\"}}";
  FakeEndpoint endpoint;
  endpoint.setHandler([&](const FakeEndpoint::Request&) { return FakeEndpoint::Response{200, answer}; });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok-1"));
  ASSERT_TRUE(bridge.start());

  const QByteArray line =
      "{ \"id\" : 12 ,\"method\":\"tools/call\",\"jsonrpc\":\"2.0\",\"params\":{\"name\":\"observe\","
      "\"arguments\":{\"\xc3\xa9\":\"\\u00e9 \xe2\x9c\x93\",\"n\":1.50}}}";
  bridge.sendLine(line);
  EXPECT_EQ(bridge.readLine(), answer);

  ASSERT_EQ(endpoint.requests().size(), 1);
  const FakeEndpoint::Request& request = endpoint.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/mcp");
  EXPECT_EQ(request.body, line);
  EXPECT_EQ(request.headers.value("authorization"), "Bearer tok-1");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  EXPECT_EQ(request.headers.value("accept"), "application/json");
  EXPECT_EQ(bridge.closeInput(), 0);
}

// A rejected token means the application restarted: the file is read again and the request sent
// once more to wherever it now points; a second rejection gives the fallback.
TEST(BridgeForward, RejectedTokenRereadsTheFileAndRetriesOnce) {
  BridgeProcess bridge;
  bridge.environment().insert("VORN_MCP_DEBUG", "");
  FakeEndpoint restarted;
  FakeEndpoint stale;
  stale.setHandler([&](const FakeEndpoint::Request&) {
    bridge.writeDiscovery(discoveryJson(restarted.port(), "new"));
    return FakeEndpoint::Response{401, {}};
  });
  restarted.setHandler([](const FakeEndpoint::Request& request) {
    if (request.headers.value("authorization") != "Bearer new") return FakeEndpoint::Response{401, {}};
    return FakeEndpoint::Response{200, R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"observe"}]}})"};
  });
  bridge.writeDiscovery(discoveryJson(stale.port(), "old"));
  ASSERT_TRUE(bridge.start());

  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_EQ(bridge.readLine(), QByteArray(R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"observe"}]}})"));
  ASSERT_EQ(stale.requests().size(), 1);
  EXPECT_EQ(stale.requests()[0].headers.value("authorization"), "Bearer old");
  ASSERT_EQ(restarted.requests().size(), 1);

  // The file still names a token the endpoint refuses: one retry, then the fallback.
  bridge.writeDiscovery(discoveryJson(restarted.port(), "wrong"));
  bridge.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_EQ(parse(bridge.readLine()), emptyToolList(2));
  EXPECT_EQ(restarted.requests().size(), 3);

  // The application went away between the rejection and the re-read.
  FakeEndpoint leaving;
  leaving.setHandler([&](const FakeEndpoint::Request&) {
    bridge.removeDiscovery();
    return FakeEndpoint::Response{401, {}};
  });
  bridge.writeDiscovery(discoveryJson(leaving.port(), "tok"));
  bridge.sendLine(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
  EXPECT_EQ(parse(bridge.readLine()), emptyToolList(3));

  EXPECT_EQ(bridge.closeInput(), 0);
  EXPECT_EQ(bridge.standardError(), QByteArray("[vorn-mcp] token rejected, re-reading handshake\n"
                                               "[vorn-mcp] token rejected, re-reading handshake\n"
                                               "[vorn-mcp] token rejected, re-reading handshake\n"));
}

// 202 means the application took a message that needs no answer; only after a retry is it a failure.
TEST(BridgeForward, AcceptedGivesNoOutputUnlessItFollowsARejection) {
  FakeEndpoint endpoint;
  endpoint.setHandler([](const FakeEndpoint::Request& request) {
    if (request.body.contains("\"id\":1,")) return FakeEndpoint::Response{202, R"({"ignored":true})"};
    return FakeEndpoint::Response{200, R"({"second":true})"};
  });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})");
  bridge.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})");
  EXPECT_EQ(bridge.readLine(), QByteArray(R"({"second":true})"));

  FakeEndpoint accepting;
  accepting.setHandler([](const FakeEndpoint::Request&) { return FakeEndpoint::Response{202, {}}; });
  FakeEndpoint rejecting;
  rejecting.setHandler([&](const FakeEndpoint::Request&) {
    bridge.writeDiscovery(discoveryJson(accepting.port(), "tok"));
    return FakeEndpoint::Response{401, {}};
  });
  bridge.writeDiscovery(discoveryJson(rejecting.port(), "tok"));
  bridge.sendLine(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  const QJsonObject notRunning{{"jsonrpc", "2.0"},
                               {"id", 3},
                               {"error", QJsonObject{{"code", -32603}, {"message", "Vorn Studio is not running"}}}};
  EXPECT_EQ(parse(bridge.readLine()), notRunning);
  EXPECT_EQ(accepting.requests().size(), 1);
  EXPECT_EQ(bridge.closeInput(), 0);
}

// A ping is the agent's liveness check: forwarded like any request, so the running application's empty
// result reaches the agent, and with the application gone the agent hears it is not running.
TEST(BridgeForward, PingReachesTheApplicationAndFallsBackWhenItIsGone) {
  FakeEndpoint endpoint;
  endpoint.setHandler([](const FakeEndpoint::Request&) {
    return FakeEndpoint::Response{200, R"({"jsonrpc":"2.0","id":"p1","result":{}})"};
  });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());

  const QByteArray ping = R"({"jsonrpc":"2.0","id":"p1","method":"ping"})";
  bridge.sendLine(ping);
  EXPECT_EQ(bridge.readLine(), QByteArray(R"({"jsonrpc":"2.0","id":"p1","result":{}})"));
  ASSERT_EQ(endpoint.requests().size(), 1);
  EXPECT_EQ(endpoint.requests()[0].body, ping);

  bridge.removeDiscovery();
  bridge.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(parse(bridge.readLine()),
            (QJsonObject{{"jsonrpc", "2.0"},
                         {"id", 2},
                         {"error", QJsonObject{{"code", -32603}, {"message", "Vorn Studio is not running"}}}}));
  EXPECT_EQ(endpoint.requests().size(), 1);
  EXPECT_EQ(bridge.closeInput(), 0);
}

// Any other answer, or none, gives the fallback; the reason goes only to the debug log.
TEST(BridgeForward, FailedExchangesGiveTheFallbackAndALogLine) {
  FakeEndpoint endpoint;
  endpoint.setHandler([](const FakeEndpoint::Request& request) {
    if (request.body.contains("\"id\":1,")) return FakeEndpoint::Response{404, "Not Found"};
    if (request.body.contains("\"id\":2,")) return FakeEndpoint::Response{200, {}};
    return FakeEndpoint::Response{500, R"({"error":"x"})"};
  });
  FakeEndpoint gone;
  const std::uint16_t closedPort = gone.port();
  gone.close();

  BridgeProcess bridge;
  bridge.environment().insert("VORN_MCP_DEBUG", "1");
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  for (int id = 1; id <= 3; ++id) {
    bridge.sendLine(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"tools/list"})");
    EXPECT_EQ(parse(bridge.readLine()), emptyToolList(id)) << "id " << id;
  }
  bridge.writeDiscovery(discoveryJson(closedPort, "tok"));
  bridge.sendLine(R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})");
  EXPECT_EQ(parse(bridge.readLine()), emptyToolList(4));

  EXPECT_EQ(bridge.closeInput(), 0);
  const QList<QByteArray> log = bridge.standardError().split('\n');
  ASSERT_EQ(log.size(), 5) << log.join('|').constData();
  EXPECT_EQ(log[0], "[vorn-mcp] request failed: http 404");
  EXPECT_EQ(log[1], "[vorn-mcp] request failed: empty 200 body");
  EXPECT_EQ(log[2], "[vorn-mcp] request failed: http 500");
  EXPECT_TRUE(log[3].startsWith("[vorn-mcp] request failed: ")) << log[3].constData();
  EXPECT_GT(log[3].size(), qsizetype(strlen("[vorn-mcp] request failed: ")));
  EXPECT_EQ(log[4], "");
}

}  // namespace
}  // namespace vorn::test
