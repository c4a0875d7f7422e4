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

// The agent's line goes to the application unchanged, even through a proxy named in the
// environment, and the application's answer comes back as it was written, less the white space
// between its tokens.
TEST(BridgeForward, MessagesPassByteForByteAndAnswersComeBackCompact) {
  const QByteArray answer = "{\"jsonrpc\":\"2.0\",  \"id\":12,\"result\":{\"z\":1,\"a\":\"\xe2\x9c\x93 \\n\"}}";
  FakeEndpoint endpoint;
  endpoint.setHandler([&](const FakeEndpoint::Request&) { return FakeEndpoint::Response{200, answer}; });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok-1"));
  ASSERT_TRUE(bridge.start());

  const QByteArray line =
      "{ \"id\" : 12 ,\"method\":\"tools/call\",\"jsonrpc\":\"2.0\",\"params\":{\"name\":\"observe\","
      "\"arguments\":{\"\xc3\xa9\":\"\\u00e9 \xe2\x9c\x93\",\"n\":1.50}}}";
  bridge.sendLine(line);
  EXPECT_EQ(bridge.readLine(), QByteArray(answer).replace("  ", ""));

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

// Only a notification may go unanswered, and none is ever forwarded: a request the application
// answers with 202 gets the fallback, as it does on the retry after a rejected token.
TEST(BridgeForward, AcceptedRequestsGetTheFallback) {
  FakeEndpoint accepting;
  accepting.setHandler([](const FakeEndpoint::Request&) { return FakeEndpoint::Response{202, R"({"ignored":true})"}; });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(accepting.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})");
  bridge.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  const QJsonObject toolCall = parse(bridge.readLine());
  EXPECT_EQ(toolCall.value("id"), QJsonValue(1));
  EXPECT_TRUE(toolCall.value("result").toObject().value("isError").toBool());
  EXPECT_EQ(parse(bridge.readLine()), emptyToolList(2));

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
  EXPECT_EQ(accepting.requests().size(), 3);
  EXPECT_EQ(bridge.closeInput(), 0);
}

// Whatever the application does with a request, the request reaches it once and the agent gets one
// line: the answer when it is a JSON-RPC response to that request, the fallback when the exchange
// failed, an error naming what went wrong otherwise. The application may have run a request whose
// connection then broke, so it is never sent again.
TEST(BridgeForward, EveryRequestIsSentOnceAndAnsweredWithOneLine) {
  using Response = FakeEndpoint::Response;
  const QByteArray unavailable =
      R"({"error":{"code":-32603,"message":"Vorn Studio is not running"},"id":7,"jsonrpc":"2.0"})";
  const QByteArray malformed =
      R"({"error":{"code":-32603,"message":"Vorn Studio sent a malformed answer"},"id":7,"jsonrpc":"2.0"})";
  // The application took the connection and closed it without a whole answer: it is there, and did not answer.
  const QByteArray dropped =
      R"({"error":{"code":-32603,"message":"Vorn Studio refused the connection or closed it without answering"},)"
      R"("id":7,"jsonrpc":"2.0"})";
  const struct {
    const char* name;
    Response response;
    QByteArray line;
  } cases[] = {
      {"connection dropped after the request was read", Response::dropConnection(), dropped},
      {"an answer that is not HTTP", Response::sendRaw("SSH-2.0-OpenSSH_9.2\r\n"), unavailable},
      {"a short answer that is not HTTP", Response::sendRaw("garbage"), unavailable},
      {"a body cut short", Response::sendRaw("HTTP/1.1 200 OK\r\nContent-Length: 90\r\n\r\n{\"jsonrpc\""), dropped},
      {"bad request", Response{400, "Bad Request"},
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":7,"jsonrpc":"2.0"})"},
      {"accepted", Response{202, {}}, unavailable},
      {"a body that is not JSON", Response{200, "Internal failure"}, malformed},
      {"an answer to another request", Response{200, R"({"jsonrpc":"2.0","id":8,"result":{}})"}, malformed},
      {"an answer without an id", Response{200, R"({"jsonrpc":"2.0","result":{}})"}, malformed},
      {"an answer with a null id",
       Response{200, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"x"}})"}, malformed},
      {"two answers",
       Response{200, "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}"},
       malformed},
      {"neither result nor error", Response{200, R"({"jsonrpc":"2.0","id":7})"}, malformed},
      {"both result and error",
       Response{200, R"({"jsonrpc":"2.0","id":7,"result":{},"error":{"code":1,"message":"x"}})"}, malformed},
      {"an error without a code", Response{200, R"({"jsonrpc":"2.0","id":7,"error":{"message":"x"}})"}, malformed},
      {"another protocol version", Response{200, R"({"jsonrpc":"1.0","id":7,"result":{}})"}, malformed},
      {"a request instead of an answer", Response{200, R"({"jsonrpc":"2.0","id":7,"method":"ping"})"}, malformed},
      {"a raw control character", Response{200, "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"a\x01\"}"}, malformed},
      {"an answer over several lines",
       Response{200,
                "{\n  \"jsonrpc\": \"2.0\",\r\n  \"id\": 7,\n  \"result\": {\"text\": \"a b\\n\", \"n\": [1, 2]}\n}\n"},
       R"({"jsonrpc":"2.0","id":7,"result":{"text":"a b\n","n":[1,2]}})"},
      {"an error answer", Response{200, R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Unknown tool"}})"},
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Unknown tool"}})"},
      {"an answer in chunks",
       Response::sendRaw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "11\r\n{\"jsonrpc\":\"2.0\",\r\n15; ext=1\r\n\"id\":7,\"result\":true}\r\n0\r\n\r\n"),
       R"({"jsonrpc":"2.0","id":7,"result":true})"},
      {"an answer that ends with the connection",
       Response::sendRaw("HTTP/1.0 200 OK\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}"),
       R"({"jsonrpc":"2.0","id":7,"result":1})"},
  };
  FakeEndpoint endpoint;
  const Response* current = nullptr;
  endpoint.setHandler([&](const FakeEndpoint::Request&) { return *current; });
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  qsizetype sent = 0;
  for (const auto& c : cases) {
    ++sent;
    current = &c.response;
    bridge.sendLine(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
    EXPECT_EQ(bridge.readLine(), c.line) << c.name;
    EXPECT_TRUE(bridge.staysSilent(0)) << c.name;
    ASSERT_EQ(endpoint.requests().size(), sent) << c.name;
  }
  EXPECT_EQ(bridge.closeInput(), 0);
}

// The id comes back as the agent wrote it, also where a double cannot hold it and where the
// application, which reads it through a double, spells it otherwise.
TEST(BridgeForward, IdsAreEchoedAsWritten) {
  FakeEndpoint endpoint;
  endpoint.setHandler([](const FakeEndpoint::Request& request) {
    const QJsonValue id = QJsonDocument::fromJson(request.body).object().value("id");
    const QJsonObject answer{{"jsonrpc", "2.0"}, {"id", id}, {"result", QJsonObject()}};
    return FakeEndpoint::Response{200, QJsonDocument(answer).toJson()};
  });
  const QByteArray ids[] = {"18446744073709551617",
                            "-18446744073709551617",
                            "123456789012345678901234567890",
                            "9007199254740993",
                            "1.0",
                            "25E-1",
                            R"("\u0041b")",
                            R"({"k":[1]})"};
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  for (const bool running : {false, true}) {
    if (running) bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
    for (const QByteArray& id : ids) {
      bridge.sendLine(R"({"jsonrpc":"2.0","method":"tools/list","id":)" + id + "}");
      const std::optional<QByteArray> line = bridge.readLine();
      ASSERT_TRUE(line) << id.constData();
      EXPECT_TRUE(line->contains(R"("id":)" + id + ',')) << line->constData();
    }
  }
  EXPECT_EQ(endpoint.requests().size(), qsizetype(std::size(ids)));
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

// The application takes the connection and then refuses the message or closes the connection without an answer
// (busy with a flood of calls, or quitting): the agent hears that it refused, not that it is not running, and the
// reason goes to the debug log. Nobody listening at the port is still the application being away.
TEST(BridgeForward, ARefusedOrDroppedConnectionIsToldAsRefusedNotAsAway) {
  FakeEndpoint endpoint;
  endpoint.setHandler([](const FakeEndpoint::Request& request) {
    if (request.body.contains("\"id\":2,")) return FakeEndpoint::Response{503, "Service Unavailable"};
    return FakeEndpoint::Response::dropConnection();
  });
  FakeEndpoint gone;
  const std::uint16_t closedPort = gone.port();
  gone.close();
  BridgeProcess bridge;
  bridge.environment().insert("VORN_MCP_DEBUG", "1");
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  const auto callText = [&](int id) {
    bridge.sendLine(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
                    R"(,"method":"tools/call","params":{"name":"observe"}})");
    const QJsonObject answer = parse(bridge.readLine());
    EXPECT_EQ(answer.value("id").toInt(), id);
    const QJsonObject result = answer.value("result").toObject();
    EXPECT_TRUE(result.value("isError").toBool());
    return result.value("content").toArray().at(0).toObject().value("text").toString();
  };
  const QString refused = QStringLiteral(
      "Vorn Studio is running but refused the connection or closed it without answering; it may be busy with other "
      "calls. Try again in a moment. If the call changes the project, check the project (for example with observe) "
      "before trying it again.");
  EXPECT_EQ(callText(1), refused) << "dropped after the message was read";
  EXPECT_EQ(callText(2), refused) << "answered 503";
  bridge.sendLine(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  EXPECT_EQ(parse(bridge.readLine()),
            (QJsonObject{{"jsonrpc", "2.0"},
                         {"id", 3},
                         {"error", QJsonObject{{"code", -32603},
                                               {"message", "Vorn Studio refused the connection or closed it without "
                                                           "answering"}}}}));
  // A refused tools/list lists nothing until the application answers again.
  bridge.sendLine(R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})");
  EXPECT_EQ(parse(bridge.readLine()), emptyToolList(4));
  EXPECT_EQ(endpoint.requests().size(), 4);

  bridge.writeDiscovery(discoveryJson(closedPort, "tok"));
  EXPECT_TRUE(callText(5).startsWith("Vorn Studio isn't running, or Agent Access is turned off."));
  EXPECT_EQ(bridge.closeInput(), 0);
  const QList<QByteArray> log = bridge.standardError().split('\n');
  ASSERT_EQ(log.size(), 6) << log.join('|').constData();
  EXPECT_EQ(log[1], "[vorn-mcp] request failed: http 503");
}

// A call the application runs for longer than the request time-out still gets its answer while the
// application keeps the line alive, also past the whole-exchange limit; a silent one is reported as a
// time-out that may still complete, never as the application being away.
TEST(BridgeForward, LongCallsKeptAliveAreAnsweredAndSilentOnesTimeOut) {
  FakeEndpoint endpoint;
  const QByteArray answer = R"({"jsonrpc":"2.0","id":1,"result":{"content":[],"isError":false}})";
  endpoint.setHandler([&](const FakeEndpoint::Request& request) {
    if (request.body.contains(R"("id":2)")) return FakeEndpoint::Response::stall();
    QList<QByteArray> pieces{
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n"};
    for (int i = 0; i < 8; ++i) pieces.append("1\r\n\n\r\n");
    pieces.append(QByteArray::number(answer.size(), 16) + "\r\n" + answer + "\r\n0\r\n\r\n");
    return FakeEndpoint::Response::trickle(pieces, 150);
  });
  BridgeProcess bridge;
  bridge.environment().insert("VORN_MCP_REQUEST_TIMEOUT_MS", "500");
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());

  // About 1.4 s of keep-alive: past the 0.5 s request time-out and the 1 s whole-exchange limit.
  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"captions_generate"}})");
  EXPECT_EQ(bridge.readLine(5000), answer);

  bridge.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"captions_generate"}})");
  const QJsonObject timedOut = parse(bridge.readLine(5000));
  const QJsonObject result = timedOut.value("result").toObject();
  EXPECT_EQ(timedOut.value("id").toInt(), 2);
  EXPECT_TRUE(result.value("isError").toBool());
  const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
  EXPECT_TRUE(text.contains("did not answer in time")) << text.toStdString();
  EXPECT_TRUE(text.contains("may still complete")) << text.toStdString();
  EXPECT_FALSE(text.contains("isn't running")) << text.toStdString();
  EXPECT_EQ(bridge.closeInput(), 0);
}

}  // namespace
}  // namespace vorn::test
