#include "agent/AgentMCPServer.h"
#include "bridge/BridgeProcess.h"
#include "bridge/FakeEndpoint.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

const QString kBuiltInInstructions = QStringLiteral(
    "Vorn Studio is a desktop video editor driven through MCP tools. The app does not appear to be running: tools/list "
    "is empty until the user opens Vorn Studio and enables Settings > General > Agent Access, at which point the "
    "tools appear automatically. Once connected, call observe first, and the help tool (topics: canvas, boards, "
    "timeline, generation, workflow) for how to use the app well.");

QJsonObject parseErrorAnswer() {
  return QJsonObject{{"jsonrpc", "2.0"},
                     {"id", QJsonValue::Null},
                     {"error", QJsonObject{{"code", -32700}, {"message", "Parse error"}}}};
}

// The largest amount of memory the process has held at once, in KiB; 0 when it cannot be read.
qint64 peakMemoryKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// An endpoint that answers every request with an empty result under the request's id.
void answerEveryRequest(FakeEndpoint& endpoint) {
  endpoint.setHandler([](const FakeEndpoint::Request& request) {
    const QJsonValue id = QJsonDocument::fromJson(request.body).object().value("id");
    const QJsonObject answer{{"jsonrpc", "2.0"}, {"id", id}, {"result", QJsonObject()}};
    return FakeEndpoint::Response{200, QJsonDocument(answer).toJson(QJsonDocument::Compact)};
  });
}

// A ping request of exactly `size` bytes, padded with a parameter.
QByteArray paddedPing(int id, qsizetype size) {
  const QByteArray head = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"ping","params":{"p":")";
  const QByteArray tail = "\"}}";
  return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

QJsonObject listChanged() { return QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}}; }

// Lines that are not requests are answered with the parse error or not at all, and nothing but the
// final request ever reaches the application; a line ended by CR LF loses both bytes. JSON that
// only a lenient reader takes is no request either.
TEST(BridgeMessages, MalformedLinesAndMessagesWithoutAnswer) {
  const QByteArray answer = R"({"jsonrpc":"2.0","id":"last","result":{}})";
  FakeEndpoint endpoint;
  endpoint.setHandler([&](const FakeEndpoint::Request&) { return FakeEndpoint::Response{200, answer}; });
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
      {QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"a)"
                  "\0"
                  R"(b"}})",
                  70),
       true},
      {"\xef\xbb\xbf"
       R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
       true},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"a\":\"tab\there\"}}", true},
      {R"({"jsonrpc":"2.0","id":1.,"method":"ping"})", true},
      {R"({"jsonrpc":"2.0","id":01,"method":"ping"})", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":"\x"}})", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)", true},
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
  EXPECT_EQ(bridge.readLine(), answer);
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
  EXPECT_EQ(kBuiltInInstructions.size(), 389);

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

// A line longer than the application takes is refused with one parse error as it streams in, and
// is not held meanwhile; the lines after it are read as usual. A line at the limit is kept, but it no
// longer fits in one request to the application with its HTTP head, and is refused with its size.
TEST(BridgeMessages, OverlongLinesAreRefusedWithoutBeingHeld) {
  constexpr qsizetype kLimit = 1048576;
  FakeEndpoint endpoint;
  answerEveryRequest(endpoint);
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  const auto answered = [&](int id) {
    const std::optional<QJsonObject> answer = bridge.readObject();
    return answer && answer->value("id") == QJsonValue(id) && answer->contains("result");
  };

  bridge.sendLine(paddedPing(1, kLimit + 1));
  bridge.send(paddedPing(2, kLimit) + "\r\n");
  bridge.send(paddedPing(3, kLimit + 1) + "\r\n");
  for (const int id : {1, 2, 3}) {
    // Each is answered under its own id with the limit: the one that fit the line is refused by its size.
    const std::optional<QJsonObject> refused = bridge.readObject();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("id"), QJsonValue(id));
    EXPECT_TRUE(refused->value("error")["message"].toString().contains("1048576 bytes"))
        << QJsonDocument(*refused).toJson().constData();
  }

  // A 32 MiB line in pieces, each taken in before the next is sent.
  const qint64 peakBefore = peakMemoryKiB(bridge.processId());
  const QByteArray piece(1 << 20, 'y');
  for (int i = 0; i < 32; ++i) {
    bridge.send(piece);
    ASSERT_TRUE(bridge.flushInput());
  }
  bridge.sendLine("");
  bridge.sendLine(paddedPing(4, 100));
  EXPECT_EQ(bridge.readObject(), parseErrorAnswer());
  EXPECT_TRUE(answered(4));
  EXPECT_TRUE(bridge.staysSilent(0)) << "one parse error for each overlong line";
  EXPECT_LT(peakMemoryKiB(bridge.processId()) - peakBefore, 8 * 1024);

  ASSERT_EQ(endpoint.requests().size(), 1);
  EXPECT_EQ(bridge.closeInput(), 0);
}

// A request too long for a line is dropped as it arrives, yet answered at once under its own id, wherever the
// id stands in it, with the limit and its length: an agent waiting for that id learns why instead of waiting out
// its own time-out. A line that is no message still gets the parse error.
TEST(BridgeMessages, AnOverlongRequestIsAnsweredUnderItsOwnIdWithTheLimit) {
  const QByteArray padding(1200000, 'x');
  struct Case {
    const char* name;
    QByteArray line;
    QJsonValue id;
    bool parseError;
  };
  const Case cases[] = {
      {"id first", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"text":")" + padding + R"("}})", 7,
       false},
      {"id last, after nested params",
       R"({"jsonrpc":"2.0","method":"tools/call","params":{"a":[{"id":1}],"text":")" + padding + R"("},"id":"late"})",
       QJsonValue("late"), false},
      {"id of quotes and escapes", R"({"id":"a\"b\\","params":{"text":")" + padding + R"("},"method":"tools/call"})",
       QJsonValue("a\"b\\"), false},
      {"no id", R"({"jsonrpc":"2.0","method":"tools/call","params":{"text":")" + padding + R"("}})", QJsonValue::Null,
       false},
      {"an object as id", R"({"id":{"n":1},"method":"x","params":")" + padding + R"("})", QJsonValue::Null, false},
      {"no message", QByteArray(1200000, 'y'), QJsonValue::Null, true},
  };
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.sendLine(c.line);
    const std::optional<QJsonObject> answer = bridge.readObject();
    ASSERT_TRUE(answer);
    if (c.parseError) {
      EXPECT_EQ(*answer, parseErrorAnswer());
      continue;
    }
    EXPECT_EQ(answer->value("id"), c.id) << QJsonDocument(*answer).toJson().constData();
    const QJsonObject error = answer->value("error").toObject();
    EXPECT_EQ(error.value("code").toInt(), -32600);
    EXPECT_EQ(error.value("message").toString(),
              QStringLiteral("Request too large: the message is %1 bytes, and Vorn Studio accepts messages of less "
                             "than 1048576 bytes (1 MiB)")
                  .arg(c.line.size()));
  }
  EXPECT_TRUE(bridge.staysSilent(0));
  EXPECT_EQ(bridge.closeInput(), 0);
}

// Through the application's own endpoint, which takes at most 1 MiB per request with its head: a line
// that fits is answered, and one just too large is refused with its size and the size that fits, never
// mistaken for an application that is not running.
TEST(BridgeMessages, LinesNearTheEndpointsLimitAreAnsweredOrRefusedWithTheirSize) {
  BridgeProcess bridge;
  AgentMCPServer server(nullptr, nullptr,
                        AgentMCPServer::Options{AgentMCPServer::kIdleTimeout, bridge.discoveryPath()});
  server.start();
  ASSERT_TRUE(server.port());
  ASSERT_TRUE(bridge.start());
  bridge.sendLine(paddedPing(1, 1048576 - 4096));
  const std::optional<QJsonObject> answered = bridge.readObject(10000);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->value("id"), QJsonValue(1));
  EXPECT_TRUE(answered->contains("result")) << QJsonDocument(*answered).toJson().constData();

  bridge.sendLine(paddedPing(2, 1048576 - 100));
  const std::optional<QJsonObject> refused = bridge.readObject(10000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value("id"), QJsonValue(2));
  const QJsonObject error = refused->value("error").toObject();
  EXPECT_EQ(error.value("code").toInt(), -32600);
  const QString message = error.value("message").toString();
  EXPECT_TRUE(
      message.startsWith("Request too large: the message is 1048476 bytes, and Vorn Studio accepts messages "
                         "of at most "))
      << message.toStdString();
  EXPECT_EQ(bridge.closeInput(), 0);
  server.stop();
}

// Requests piped in all at once and followed by the end of input are each answered before the program
// ends, with status 0.
TEST(BridgeMessages, EndOfInputAnswersEveryRequestReadBeforeIt) {
  // Each exchange waits for this test's event loop, so answering them all takes seconds, far longer
  // than the input takes to end.
  constexpr int kRequests = 200;
  FakeEndpoint endpoint;
  answerEveryRequest(endpoint);
  BridgeProcess bridge;
  bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
  ASSERT_TRUE(bridge.start());
  QByteArray piped;
  for (int id = 1; id <= kRequests; ++id) {
    piped += R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"ping"})" + '\n';
  }
  bridge.send(piped);
  ASSERT_TRUE(bridge.flushInput());
  bridge.endInput();
  for (int id = 1; id <= kRequests; ++id) {
    const std::optional<QJsonObject> answer = bridge.readObject(10000);
    ASSERT_TRUE(answer) << "no answer to request " << id;
    ASSERT_EQ(answer->value("id"), QJsonValue(id));
    ASSERT_TRUE(answer->contains("result"));
  }
  EXPECT_EQ(bridge.closeInput(), 0);
  EXPECT_EQ(endpoint.requests().size(), kRequests);
}

// SIGTERM stops the program: an exchange with a hung application is abandoned after a short grace
// without an answer, the requests queued behind it are never sent, and the process ends with status 0,
// also while it is idle, or when the input had already ended before.
TEST(BridgeMessages, TerminationAbandonsWaitingExchanges) {
  const struct {
    const char* name;
    bool endInputFirst;
    bool applicationHangs;
  } cases[] = {
      {"SIGTERM while the application hangs", false, true},
      {"SIGTERM after the end of input while the application hangs", true, true},
      {"SIGTERM while waiting for input", false, false},
  };
  for (const auto& c : cases) {
    FakeEndpoint endpoint;
    endpoint.setHandler([](const FakeEndpoint::Request&) { return FakeEndpoint::Response::stall(); });
    BridgeProcess bridge;
    bridge.writeDiscovery(discoveryJson(endpoint.port(), "tok"));
    ASSERT_TRUE(bridge.start()) << c.name;
    if (c.applicationHangs) {
      for (int id = 1; id <= 3; ++id) {
        bridge.sendLine(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"tools/call"})");
      }
      ASSERT_TRUE(endpoint.waitForRequests(1)) << c.name;
    } else {
      bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
      ASSERT_TRUE(bridge.readObject()) << c.name;
    }

    if (c.endInputFirst) {
      bridge.endInput();
      EXPECT_TRUE(bridge.staysSilent(300)) << c.name << ": the queued requests still wait their turn";
    }
    // How soon it ends is measured by bench_bridge (BM_TerminationAbandonsAHungExchange).
    EXPECT_EQ(bridge.terminate(), 0) << c.name;
    // The pause lets any late connection from the bridge come in and be counted.
    EXPECT_TRUE(bridge.staysSilent(100)) << c.name;
    EXPECT_EQ(endpoint.requests().size(), c.applicationHangs ? 1 : 0) << c.name;
  }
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
