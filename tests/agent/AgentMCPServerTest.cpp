#include "agent/AgentMCPServer.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolRegistry.h"
#include "agent/DiscoveryFile.h"
#include "platform/MainThread.h"

#include "AgentToolTesting.h"
#include "FakeAgentHost.h"
#include "support/HttpAnswer.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Sends `pieces` one after another on a fresh connection and returns everything the server sent
// before it closed the connection.
QByteArray roundTrip(quint16 port, const QList<QByteArray>& pieces) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, test::kHangMilliseconds))
    return "<no connection>";
  for (const QByteArray& piece : pieces) {
    socket.write(piece);
    socket.flush();
    QCoreApplication::processEvents();
  }
  QByteArray received;
  const bool closed = QTest::qWaitFor(
      [&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      5000);
  received += socket.readAll();
  return closed ? received : received + "<still open>";
}

QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& headers,
                   const QByteArray& body) {
  return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + body;
}

QByteArray plainResponse(const QByteArray& statusLine, const QByteArray& reason) {
  return "HTTP/1.1 " + statusLine +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(reason.size()) +
         "\r\nConnection: close\r\n\r\n" + reason;
}

QJsonObject jsonBody(const QByteArray& response) {
  EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "))
      << response.left(80).constData();
  const qsizetype split = response.indexOf("\r\n\r\n");
  return QJsonDocument::fromJson(response.mid(split + 4)).object();
}

struct EndpointFixture : ::testing::Test {
  test::TempDir temp;
  test::FakeAgentHost host;
  int whereCalls = 0;
  AgentToolReply slowReply;
  std::unique_ptr<AgentToolRegistry> registry;
  std::unique_ptr<AgentMCPServer> server;

  void SetUp() override { startServer(AgentMCPServer::kIdleTimeout); }

  void startServer(std::chrono::milliseconds idleTimeout,
                   std::chrono::milliseconds keepAlive = AgentMCPServer::kKeepAliveInterval,
                   std::chrono::milliseconds requestDeadline = AgentMCPServer::kRequestDeadline,
                   std::chrono::milliseconds firstBytesGrace = AgentMCPServer::kFirstBytesGrace,
                   std::chrono::milliseconds restOfRequestWait = AgentMCPServer::kRestOfRequestWait) {
    test::ListProvider provider(
        {test::makeTool("where", true,
                        AgentTool::synchronous([this](const AgentToolContext&, const QJsonValue& arguments) {
                          ++whereCalls;
                          return AgentToolOutput{QJsonObject{{"mainThread", isMainThread()}, {"echo", arguments}}, {}};
                        })),
         test::makeTool("slow", false,
                        [this](const AgentToolContext&, const QJsonValue&, AgentToolReply reply) {
                          slowReply = std::move(reply);
                        }),
         test::makeTool("fail", false,
                        AgentTool::synchronous([](const AgentToolContext& c, const QJsonValue&) -> AgentToolOutput {
                          if (!c.appState->activeEditor()) throw AgentToolError::noProjectOpen();
                          return {};
                        }))});
    server.reset();
    registry = std::make_unique<AgentToolRegistry>(QList<const AgentToolProvider*>{&provider});
    server =
        std::make_unique<AgentMCPServer>(&host, registry.get(),
                                         AgentMCPServer::Options{idleTimeout, discoveryPath(), keepAlive,
                                                                 requestDeadline, firstBytesGrace, restOfRequestWait});
    server->start();
    ASSERT_TRUE(server->port());
  }

  QString discoveryPath() const { return temp.path("data/Vorn Studio/agent/mcp.json"); }
  quint16 port() const { return *server->port(); }
  QByteArray auth() const { return "Authorization: Bearer " + server->token().toUtf8() + "\r\n"; }
  QByteArray post(const QByteArray& body) const {
    return request("POST", "/mcp", auth() + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
  }
};

TEST_F(EndpointFixture, InitializeToolsListAndACallThatRunsOnTheMainThread) {
  const QJsonObject init = jsonBody(roundTrip(port(), {post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")}));
  EXPECT_EQ(init.value("id"), 1);
  EXPECT_EQ(init.value("result").toObject().value("protocolVersion"), "2025-06-18");

  const QJsonObject list = jsonBody(roundTrip(port(), {post(R"({"jsonrpc":"2.0","id":"l","method":"tools/list"})")}));
  const QJsonArray tools = list.value("result").toObject().value("tools").toArray();
  ASSERT_EQ(tools.size(), 3);
  EXPECT_EQ(tools[0].toObject().value("name"), "where");
  EXPECT_EQ(tools[1].toObject().value("name"), "slow");
  EXPECT_EQ(tools[2].toObject().value("name"), "fail");

  const QJsonObject call = jsonBody(roundTrip(
      port(),
      {post(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"where","arguments":{"a":[1]}}})")}));
  EXPECT_EQ(call.value("id"), 9);
  const QJsonObject result = call.value("result").toObject();
  EXPECT_EQ(result.value("isError"), false);
  EXPECT_EQ(result.value("structuredContent"),
            (QJsonObject{{"mainThread", true}, {"echo", QJsonObject{{"a", QJsonArray{1}}}}}));

  // Failures and unknown tools are tool results with status 200, not JSON-RPC errors.
  const QJsonObject failed =
      jsonBody(roundTrip(port(), {post(R"({"id":10,"method":"tools/call","params":{"name":"fail"}})")}));
  EXPECT_EQ(failed.value("result").toObject().value("isError"), true);
  EXPECT_EQ(failed.value("result").toObject().value("content")[0].toObject().value("text"),
            R"({"code":"no_project_open","message":"No project is open in the editor."})");
  const QJsonObject unknown =
      jsonBody(roundTrip(port(), {post(R"({"id":11,"method":"tools/call","params":{"name":"nope"}})")}));
  EXPECT_TRUE(unknown.value("result").toObject().value("content")[0].toObject().value("text").toString().contains(
      "tool_not_found"));
}

// A client's liveness check: an empty result under the request's own id, whatever its type; a ping
// without an id is a notification like any other.
TEST_F(EndpointFixture, PingIsAnsweredWithAnEmptyResult) {
  const struct {
    QByteArray body;
    QJsonValue id;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", 7},
      {R"({"jsonrpc":"2.0","id":"p-1","method":"ping","params":{}})", "p-1"},
      {R"({"jsonrpc":"2.0","id":{"k":[1]},"method":"ping"})", QJsonObject{{"k", QJsonArray{1}}}},
  };
  for (const auto& c : cases) {
    const QJsonObject answer = jsonBody(roundTrip(port(), {post(c.body)}));
    EXPECT_EQ(answer, (QJsonObject{{"jsonrpc", "2.0"}, {"id", c.id}, {"result", QJsonObject()}})) << c.body.constData();
  }
  EXPECT_EQ(roundTrip(port(), {post(R"({"jsonrpc":"2.0","method":"ping"})")}),
            plainResponse("202 Accepted", "Accepted"));
}

TEST_F(EndpointFixture, NotificationsAreAcceptedAndNeverRun) {
  for (const QByteArray& body :
       {QByteArray(R"({"method":"tools/call","params":{"name":"where"}})"),
        QByteArray(R"({"id":null,"method":"tools/call","params":{"name":"where"}})"),
        QByteArray(R"({"id":1,"method":"notifications/tools/call","params":{"name":"where"}})")}) {
    EXPECT_EQ(roundTrip(port(), {post(body)}), plainResponse("202 Accepted", "Accepted")) << body.constData();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(whereCalls, 0);
}

TEST_F(EndpointFixture, RejectionsInTheirOrderWithExactResponses) {
  const QByteArray token = server->token().toUtf8();
  const QByteArray body = R"({"id":1,"method":"initialize"})";
  const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  struct Case {
    const char* what;
    QByteArray request;
    QByteArray statusLine;
    QByteArray reason;
  };
  const Case cases[] = {
      {"no token, wrong path", request("POST", "/other", length, body), "401 Unauthorized", "Unauthorized"},
      {"right token, wrong path", request("POST", "/mcp/", auth() + length, body), "404 Not Found", "Not Found"},
      {"upper-case path", request("POST", "/MCP", auth() + length, body), "404 Not Found", "Not Found"},
      {"GET", request("GET", "/mcp", auth(), ""), "405 Method Not Allowed", "Method Not Allowed"},
      {"lower-case scheme", request("POST", "/mcp", "Authorization: bearer " + token + "\r\n" + length, body),
       "401 Unauthorized", "Unauthorized"},
      {"two spaces after Bearer", request("POST", "/mcp", "Authorization: Bearer  " + token + "\r\n" + length, body),
       "401 Unauthorized", "Unauthorized"},
      {"token one short", request("POST", "/mcp", "Authorization: Bearer " + token.chopped(1) + "\r\n" + length, body),
       "401 Unauthorized", "Unauthorized"},
      {"one wrong character",
       request("POST", "/mcp",
               "Authorization: Bearer " + token.chopped(1) + (token.endsWith('0') ? "1" : "0") + "\r\n" + length, body),
       "401 Unauthorized", "Unauthorized"},
      {"negative length", request("POST", "/mcp", auth() + "Content-Length: -1\r\n", body), "400 Bad Request",
       "Bad Request"},
      {"letters as length", request("POST", "/mcp", auth() + "Content-Length: ten\r\n", body), "400 Bad Request",
       "Bad Request"},
      {"overflowing length", request("POST", "/mcp", auth() + "Content-Length: 99999999999999999999\r\n", body),
       "400 Bad Request", "Bad Request"},
      {"empty length", request("POST", "/mcp", auth() + "Content-Length:\r\n", body), "400 Bad Request", "Bad Request"},
      {"bad length comes before the token", request("POST", "/elsewhere", "Content-Length: x\r\n", body),
       "400 Bad Request", "Bad Request"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundTrip(port(), {c.request}), plainResponse(c.statusLine, c.reason)) << c.what;
  }
  // Exactly as sent, byte for byte.
  EXPECT_EQ(roundTrip(port(), {request("GET", "/mcp", "", "")}),
            QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                       "12\r\nConnection: close\r\n\r\nUnauthorized"));
}

TEST_F(EndpointFixture, LenientInputThatIsStillServed) {
  const QByteArray body = R"({"id":2,"method":"initialize"})";
  // Spaces around the header value, a query string, a "+" length, a body split over several sends and
  // bytes beyond the declared length.
  const QByteArray head = "POST /mcp?x=1 HTTP/1.1\r\nauthorization:    Bearer " + server->token().toUtf8() +
                          "\r\nContent-Length: +" + QByteArray::number(body.size()) + "\r\n\r\n";
  const QJsonObject answer = jsonBody(roundTrip(port(), {head, body.left(5), body.mid(5) + "trailing junk"}));
  EXPECT_EQ(answer.value("id"), 2);
  // Without a length the body is empty: a JSON-RPC parse error, still status 200.
  const QJsonObject parseError = jsonBody(roundTrip(port(), {request("POST", "/mcp", auth(), "")}));
  EXPECT_EQ(parseError.value("error").toObject().value("code"), -32700);
  EXPECT_EQ(parseError.value("id"), QJsonValue::Null);
}

TEST_F(EndpointFixture, SizeCapCountsHeadAndBodyAndComesBeforeTheToken) {
  const QByteArray json = R"({"id":3,"method":"initialize"})";
  auto sized = [&](qsizetype total, bool withToken) {
    // Pads the body with spaces until head and body together are `total` bytes.
    QByteArray headers = withToken ? auth() : QByteArray();
    for (int attempt = 0; attempt < 3; ++attempt) {
      const qsizetype headSize = request("POST", "/mcp", headers + "Content-Length: 0000000\r\n", "").size();
      const qsizetype bodySize = total - headSize;
      QByteArray lengthText = QByteArray::number(bodySize).rightJustified(7, '0');
      const QByteArray whole = request("POST", "/mcp", headers + "Content-Length: " + lengthText + "\r\n",
                                       json + QByteArray(bodySize - json.size(), ' '));
      if (whole.size() == total) return whole;
    }
    ADD_FAILURE() << "could not size the request";
    return QByteArray();
  };
  const QByteArray atCap = sized(AgentMCPServer::kMaxRequestBytes, true);
  EXPECT_EQ(jsonBody(roundTrip(port(), {atCap})).value("id"), 3);
  const QByteArray overCap = sized(AgentMCPServer::kMaxRequestBytes + 1, false);
  EXPECT_EQ(roundTrip(port(), {overCap}), plainResponse("413 Payload Too Large", "Payload Too Large"));
}

// A plain blocking connection to the endpoint, as an HTTP client library has it: it tells whether a send failed
// (the server reset the connection under it) and reads until the server's end or `waitMs` of silence.
class RawClient {
 public:
  explicit RawClient(quint16 port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool connected() const { return m_connected; }
  // False once a send fails.
  bool send(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
      pollfd ready{m_fd, POLLOUT, 0};
      if (::poll(&ready, 1, 20000) <= 0) return false;
      const ssize_t sent = ::send(m_fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += sent;
      left -= sent;
    }
    return true;
  }
  void endSending() { ::shutdown(m_fd, SHUT_WR); }
  struct Received {
    QByteArray bytes;
    bool ended = false;  // the server closed its side in order
    bool reset = false;
  };
  // Reads until the server's end, a reset, `enough` bytes or `waitMs` of silence.
  Received receive(int waitMs, qsizetype enough = -1) {
    Received received;
    char chunk[65536];
    while (enough < 0 || received.bytes.size() < enough) {
      pollfd ready{m_fd, POLLIN, 0};
      if (::poll(&ready, 1, waitMs) <= 0) break;
      const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        received.reset = true;
        break;
      }
      if (got == 0) {
        received.ended = true;
        break;
      }
      received.bytes.append(chunk, got);
    }
    return received;
  }

 private:
  int m_fd = -1;
  bool m_connected = false;
};

// A request announced larger than the endpoint takes is refused as soon as its head says so (a client announcing
// 16 GiB waits for no idle close), and a client still sending its body reads the refusal instead of a reset
// connection: the rest of what it sends is read and dropped, and the server ends its side in order.
TEST_F(EndpointFixture, ATooLargeRequestIsRefusedAtOnceAndTheClientCanReadWhy) {
  // No idle close nor deadline within the test: an answer that waited for one would never come.
  startServer(std::chrono::hours(1), AgentMCPServer::kKeepAliveInterval, std::chrono::hours(1));
  const QByteArray refusal = plainResponse("413 Payload Too Large", "Payload Too Large");
  const auto head = [&](qint64 length) {
    return request("POST", "/mcp", auth() + "Content-Length: " + QByteArray::number(length) + "\r\n", "");
  };
  {
    SCOPED_TRACE("16 GiB announced, a little sent");
    RawClient client(port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(head(qint64(16) << 30) + R"({"id":1,"method":"ping")"));
    const RawClient::Received received = client.receive(20000, refusal.size());
    EXPECT_EQ(received.bytes, refusal);
  }
  {
    SCOPED_TRACE("12 MiB announced and sent");
    RawClient client(port());
    ASSERT_TRUE(client.connected());
    const qint64 length = 12 << 20;
    bool sent = client.send(head(length));
    const QByteArray piece(1 << 20, ' ');
    for (qint64 done = 0; sent && done < length; done += piece.size()) sent = client.send(piece);
    EXPECT_TRUE(sent) << "the server reset the connection while the body was being sent";
    client.endSending();
    const RawClient::Received received = client.receive(20000);
    EXPECT_EQ(received.bytes, refusal);
    EXPECT_TRUE(received.ended);
    EXPECT_FALSE(received.reset);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, 20000));
}

// A connection beyond those served waits, unread, until one of them ends, and is then answered: it is never
// dropped unanswered. Served requests that are whole keep their places however long their answers take.
TEST_F(EndpointFixture, AConnectionBeyondTheLimitWaitsUntilOneCloses) {
  // Neither the idle time nor the deadline ends the served ones within the test.
  startServer(std::chrono::hours(1), AgentMCPServer::kKeepAliveInterval, std::chrono::hours(1));
  std::vector<std::unique_ptr<QTcpSocket>> open;
  for (int i = 0; i < AgentMCPServer::kMaxConnections; ++i) {
    open.push_back(std::make_unique<QTcpSocket>());
    open.back()->connectToHost(QHostAddress::LocalHost, port());
    open.back()->write(post(R"({"id":1,"method":"tools/call","params":{"name":"slow"}})"));
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return server->connectionCount() == AgentMCPServer::kMaxConnections; },
      test::kHangMilliseconds));

  QTcpSocket extra;
  extra.connectToHost(QHostAddress::LocalHost, port());
  extra.write(post(R"({"id":1,"method":"initialize"})"));
  // A refused connection is closed at once; one that waits stays open and unanswered. (A slow machine may take
  // longer to refuse: then this look proves less, but never fails a sound endpoint.)
  QByteArray received;
  QTest::qWait(300);
  received += extra.readAll();
  EXPECT_EQ(extra.state(), QAbstractSocket::ConnectedState);
  EXPECT_TRUE(received.isEmpty());
  EXPECT_EQ(server->connectionCount(), AgentMCPServer::kMaxConnections);

  open.front()->abort();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += extra.readAll();
        return test::httpAnswerBody(received) || extra.state() == QAbstractSocket::UnconnectedState;
      },
      20000));
  received += extra.readAll();
  EXPECT_EQ(jsonBody(received).value("id"), 1);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return server->connectionCount() == AgentMCPServer::kMaxConnections - 1; },
      test::kHangMilliseconds));
}

// Clients that send their request heads a byte at a time, often enough to keep renewing the idle time, take every
// place; a call made meanwhile is still answered, since a slow head gives its place up to it, and each slow head is
// told why and closed by its own deadline at the latest, however steadily its bytes come.
TEST_F(EndpointFixture, SlowRequestHeadsHoldingEveryPlaceAreClosedAtTheirDeadline) {
  startServer(AgentMCPServer::kIdleTimeout, AgentMCPServer::kKeepAliveInterval, 300ms);
  const QByteArray endless = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(100000, 'a');
  struct Slow {
    std::unique_ptr<RawClient> client;
    qsizetype sent = 0;
    bool refused = false;  // a send failed: the server has closed
  };
  std::vector<Slow> slow(AgentMCPServer::kMaxConnections);
  for (Slow& one : slow) {
    one.client = std::make_unique<RawClient>(port());
    ASSERT_TRUE(one.client->connected());
  }
  QTimer drip;
  QObject::connect(&drip, &QTimer::timeout, [&] {
    for (Slow& one : slow) {
      if (one.refused || one.sent >= endless.size()) continue;
      one.refused = !one.client->send(endless.mid(one.sent++, 1));
    }
  });
  drip.start(20);
  // Every place is taken; on a slow machine the first may already have reached its deadline meanwhile.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return server->connectionCount() == AgentMCPServer::kMaxConnections ||
               std::any_of(slow.begin(), slow.end(), [](const Slow& one) { return one.refused; });
      },
      20000));

  QTcpSocket caller;
  caller.connectToHost(QHostAddress::LocalHost, port());
  caller.write(post(R"({"id":7,"method":"tools/call","params":{"name":"where"}})"));
  QByteArray answer;
  // Generous: the wait is for the deadline of a slow head, never for the idle time, which the drip keeps renewing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        answer += caller.readAll();
        return test::httpAnswerBody(answer) || caller.state() == QAbstractSocket::UnconnectedState;
      },
      20000));
  answer += caller.readAll();
  EXPECT_EQ(jsonBody(answer).value("id"), 7);
  EXPECT_EQ(whereCalls, 1);

  // Every slow one was closed though its bytes kept coming, and was told why first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, 20000));
  drip.stop();
  const QByteArray timedOut = plainResponse("408 Request Timeout", "Request Timeout");
  for (Slow& one : slow) {
    EXPECT_EQ(one.client->receive(5000, timedOut.size()).bytes, timedOut);
    EXPECT_LT(one.sent, endless.size()) << "the head ran out before the deadline";
  }
}

// A process without the token that keeps every place taken: each of its connections sends a request head a byte
// at a time (or nothing at all), and when the endpoint closes one it opens another at once.
class SlowSenders {
 public:
  SlowSenders(quint16 port, int count, bool silent) : m_port(port), m_silent(silent) {
    for (int i = 0; i < count; ++i) m_senders.push_back(Sender{std::make_unique<RawClient>(port), 0});
    QObject::connect(&m_drip, &QTimer::timeout, [this] { drip(); });
    m_drip.start(50);
  }
  // Every connection closes, as the process ends.
  void closeAll() {
    m_drip.stop();
    m_senders.clear();
  }
  int turnedAway() const { return m_turnedAway; }

 private:
  struct Sender {
    std::unique_ptr<RawClient> client;
    qsizetype sent = 0;
  };
  void drip() {
    static const QByteArray endless =
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + QByteArray(100000, 'a');
    for (Sender& one : m_senders) {
      const RawClient::Received received = one.client->receive(0);
      bool gone = received.ended || received.reset;
      if (!gone && !m_silent && one.sent < endless.size()) gone = !one.client->send(endless.mid(one.sent++, 1));
      if (!gone) continue;
      ++m_turnedAway;
      one.client = std::make_unique<RawClient>(m_port);
      one.sent = 0;
      if (!m_silent && one.client->send(endless.left(1))) one.sent = 1;
    }
  }

  quint16 m_port;
  bool m_silent;
  std::vector<Sender> m_senders;
  QTimer m_drip;
  int m_turnedAway = 0;
};

// However many connections without the token trickle their heads in, a call with the token is answered meanwhile
// (their places go to it before their deadline), and once they have all gone the endpoint holds none of them: later
// calls are answered and stopping finds nothing to close twice.
TEST_F(EndpointFixture, SlowSendersWithoutTheTokenNeitherHoldUpACallNorOutlastTheirConnections) {
  const struct {
    const char* name;
    std::chrono::milliseconds requestDeadline;
    bool silent;
  } cases[] = {
      {"heads a byte at a time, never timed out", std::chrono::hours(1), false},
      {"heads a byte at a time, timed out and sent again", 100ms, false},
      {"connections that send nothing", std::chrono::hours(1), true},
  };
  // Far beyond any answer's time: past it the call hangs.
  constexpr int kHangs = 30000;
  int id = 0;
  const auto callAnswers = [&] {
    ++id;
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, port());
    caller.write(post(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
                      R"(,"method":"tools/call","params":{"name":"where"}})"));
    QByteArray answer;
    const bool ended = QTest::qWaitFor(
        [&] {
          answer += caller.readAll();
          return test::httpAnswerBody(answer) || caller.state() == QAbstractSocket::UnconnectedState;
        },
        kHangs);
    answer += caller.readAll();
    if (!ended) return false;
    const std::optional<QByteArray> body = test::httpAnswerBody(answer);
    return body && QJsonDocument::fromJson(*body).object().value("id") == id;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startServer(std::chrono::hours(1), AgentMCPServer::kKeepAliveInterval, c.requestDeadline);
    SlowSenders senders(port(), 200, c.silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == AgentMCPServer::kMaxConnections; }, kHangs));
    for (int call = 0; call < 5; ++call) ASSERT_TRUE(callAnswers()) << "call " << call << " while they send";
    senders.closeAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, kHangs))
        << server->connectionCount() << " connections left";
    EXPECT_TRUE(callAnswers()) << "after they have gone";
    server->stop();
    EXPECT_EQ(server->connectionCount(), 0);
  }
}

// One client with 200 calls in flight at once over HTTP, more than the connections served at a time: every call is
// run once and answered under its own id, none dropped.
TEST_F(EndpointFixture, TwoHundredCallsInFlightAtOnceAreAllAnswered) {
  constexpr int kCalls = 200;
  struct Call {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;
  };
  std::vector<Call> calls(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    calls[i].socket->connectToHost(QHostAddress::LocalHost, port());
    calls[i].socket->write(post(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(i) +
                                R"(,"method":"tools/call","params":{"name":"where","arguments":{}}})"));
  }
  const bool ended = QTest::qWaitFor(
      [&] {
        bool all = true;
        for (Call& call : calls) {
          call.received += call.socket->readAll();
          all = all && (test::httpAnswerBody(call.received) || call.socket->state() == QAbstractSocket::UnconnectedState);
        }
        return all;
      },
      120000);
  ASSERT_TRUE(ended);
  int answered = 0;
  for (int i = 0; i < kCalls; ++i) {
    calls[i].received += calls[i].socket->readAll();
    const std::optional<QByteArray> body = test::httpAnswerBody(calls[i].received);
    if (!body) continue;
    const QJsonObject answer = QJsonDocument::fromJson(*body).object();
    EXPECT_EQ(answer.value("id"), i);
    EXPECT_EQ(answer.value("result").toObject().value("isError"), false) << "call " << i;
    ++answered;
  }
  EXPECT_EQ(answered, kCalls);
  EXPECT_EQ(whereCalls, kCalls);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, 20000));
}

TEST_F(EndpointFixture, IncompleteRequestsAreClosedSilentlyWhenIdle) {
  startServer(100ms);
  for (const QByteArray& partial : {QByteArray("POST /mcp HTTP/1.1\r\nHost: x"), QByteArray("HELLO\r\n\r\n")}) {
    EXPECT_EQ(roundTrip(port(), {partial}), QByteArray()) << partial.constData();
  }
  EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(EndpointFixture, StopClosesConnectionsAndRemovesTheDiscoveryFile) {
  ASSERT_TRUE(QFileInfo::exists(discoveryPath()));
  bool failureReported = false;
  server->setOnUnexpectedFailure([&] { failureReported = true; });
  QTcpSocket waiting;
  waiting.connectToHost(QHostAddress::LocalHost, port());
  waiting.write("POST /mcp HTTP/1.1\r\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 1; }, test::kHangMilliseconds));

  server->stop();
  EXPECT_EQ(server->connectionCount(), 0);
  EXPECT_FALSE(server->isRunning());
  EXPECT_FALSE(server->port());
  EXPECT_FALSE(QFileInfo::exists(discoveryPath()));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return waiting.state() == QAbstractSocket::UnconnectedState; },
      test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_FALSE(failureReported);
}

// A tool still running when the endpoint stops (one the registry did not cancel) finishes on its own; its answer has
// nowhere to go. Its caller was told at the stop that the call was not served.
TEST_F(EndpointFixture, StopDuringAToolCallDropsTheAnswer) {
  QTcpSocket caller;
  caller.connectToHost(QHostAddress::LocalHost, port());
  caller.write(post(R"({"id":1,"method":"tools/call","params":{"name":"slow"}})"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(slowReply); }, test::kHangMilliseconds));
  server->stop();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return caller.state() == QAbstractSocket::UnconnectedState; },
      test::kHangMilliseconds));
  slowReply(AgentToolOutcome::success({QJsonObject(), {}}));
  QCoreApplication::processEvents();
  // The caller hears that the call was not served, never a reset or the tool's late answer.
  const QByteArray received = caller.readAll();
  EXPECT_TRUE(received.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << received.toStdString();
  EXPECT_EQ(test::httpAnswerBody(received), QByteArray("Service Unavailable"));
}

// An answer handed to the endpoint just before it stops (a call answered as cancelled because the application quits)
// reaches its caller: the stop comes to the server thread right behind the answer, before the socket has written it.
// Repeated, as the two meet differently each time.
TEST_F(EndpointFixture, AnAnswerHandedOverJustBeforeTheStopReachesItsCaller) {
  constexpr int kRounds = 40;
  int answered = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (round > 0) startServer(AgentMCPServer::kIdleTimeout);
    slowReply = {};
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, port());
    caller.write(post(R"({"id":7,"method":"tools/call","params":{"name":"slow"}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(slowReply); }, test::kHangMilliseconds)) << "round " << round;
    slowReply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::cancelled("the program quit"))));
    server->stop();
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
          received += caller.readAll();
          return test::httpAnswerBody(received).has_value() || caller.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    received += caller.readAll();
    const std::optional<QByteArray> body = test::httpAnswerBody(received);
    if (!body) continue;
    const QJsonObject result = QJsonDocument::fromJson(*body).object().value("result").toObject();
    const QJsonObject error =
        QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
            .object();
    if (result.value("isError").toBool() && error.value("message").toString() == "Cancelled: the program quit")
      ++answered;
  }
  EXPECT_EQ(answered, kRounds);
}

// A call whose request reached the endpoint just before it stops (sent as the application quits, before the endpoint
// has even taken the connection up or read it) is answered as cancelled, not closed unanswered. Repeated, with the
// call sent in one piece or in two.
TEST_F(EndpointFixture, ACallSentJustBeforeTheStopIsAnsweredAsCancelled) {
  constexpr int kRounds = 40;
  int answered = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (round > 0) startServer(AgentMCPServer::kIdleTimeout);
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(caller.waitForConnected(test::kHangMilliseconds));
    const QByteArray call = post(R"({"id":9,"method":"tools/call","params":{"name":"where"}})");
    if (round % 2 == 0) {
      caller.write(call);
    } else {
      caller.write(call.left(call.size() / 2));
      caller.flush();
      caller.write(call.mid(call.size() / 2));
    }
    caller.flush();
    registry->cancelAll(QStringLiteral("the program quit"));
    server->stop();
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
          received += caller.readAll();
          return test::httpAnswerBody(received).has_value() || caller.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    received += caller.readAll();
    const std::optional<QByteArray> body = test::httpAnswerBody(received);
    if (!body) continue;
    const QJsonObject result = QJsonDocument::fromJson(*body).object().value("result").toObject();
    const QJsonObject error =
        QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
            .object();
    if (result.value("isError").toBool() && error.value("message").toString() == "Cancelled: the program quit")
      ++answered;
  }
  EXPECT_EQ(answered, kRounds);
  EXPECT_EQ(whereCalls, 0) << "a call read as the endpoint stopped ran its tool";
}

// Whether `received` holds a JSON-RPC answer of a tool call cancelled with `message`.
bool answeredCancelled(const QByteArray& received, const QString& message) {
  const std::optional<QByteArray> body = test::httpAnswerBody(received);
  if (!body) return false;
  const QJsonObject result = QJsonDocument::fromJson(*body).object().value("result").toObject();
  const QJsonObject error =
      QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
          .object();
  return result.value("isError").toBool() && error.value("message").toString() == message;
}

// A request whose last bytes reach the endpoint just after the stop's round read it (its head, then its body a few
// milliseconds later; or no bytes yet) is answered as cancelled with its own id once the rest has come, as a call
// read whole is: it heard a bare 503. Each split is sent before the stop and its rest just after the round has read
// what there was (the wait for it as long as a hang here, so that a loaded machine's slow loopback is waited for).
// Then, at the endpoint's own bound, a request whose rest never comes hears 503, and the stop waits for it only a
// moment.
TEST_F(EndpointFixture, ARequestWhoseRestComesJustAfterTheStopReadItIsAnsweredAsCancelledWithItsId) {
  struct Split {
    const char* name;
    // Where the request is cut: before the stop, what there is up to here; after the round has read it, the rest.
    std::function<qsizetype(const QByteArray& whole, const QByteArray& body)> cut;
    bool restComes = true;
  };
  const auto headOnly = [](const QByteArray& whole, const QByteArray& body) { return whole.size() - body.size(); };
  // Sends the first parts, stops the endpoint with the rests sent once its first round has read, and checks what
  // each caller heard; how long the stop took.
  const auto stopAmong = [&](const std::vector<Split>& splits) {
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<QByteArray> rests;
    for (size_t i = 0; i < splits.size(); ++i) {
      const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(100 + i) +
                              R"(,"method":"tools/call","params":{"name":"where"}})";
      const QByteArray whole = post(body);
      const qsizetype cut = splits[i].cut(whole, body);
      clients.push_back(std::make_unique<RawClient>(port()));
      EXPECT_TRUE(clients.back()->connected());
      if (cut > 0) {
        EXPECT_TRUE(clients.back()->send(whole.left(cut)));
      }
      rests.push_back(whole.mid(cut));
    }
    bool restSent = false;
    server->setAfterStopRound([&] {
      if (std::exchange(restSent, true)) return;
      for (size_t i = 0; i < splits.size(); ++i) {
        if (splits[i].restComes) {
          EXPECT_TRUE(clients[i]->send(rests[i])) << splits[i].name;
        }
      }
    });
    registry->cancelAll(QStringLiteral("the program quit"));
    const auto stopStarted = std::chrono::steady_clock::now();
    server->stop();
    const auto stopTook = std::chrono::steady_clock::now() - stopStarted;
    server->setAfterStopRound({});
    EXPECT_TRUE(restSent);
    for (size_t i = 0; i < splits.size(); ++i) {
      const RawClient::Received received = clients[i]->receive(5000);
      EXPECT_FALSE(received.reset) << splits[i].name;
      if (!splits[i].restComes) {
        EXPECT_TRUE(received.bytes.startsWith("HTTP/1.1 503 Service Unavailable\r\n"))
            << splits[i].name << ": " << received.bytes.left(80).constData();
        continue;
      }
      EXPECT_TRUE(answeredCancelled(received.bytes, QStringLiteral("Cancelled: the program quit")))
          << splits[i].name << ": " << received.bytes.left(80).constData();
      const std::optional<QByteArray> answer = test::httpAnswerBody(received.bytes);
      EXPECT_EQ(QJsonDocument::fromJson(answer.value_or(QByteArray())).object().value("id"), int(100 + i))
          << splits[i].name;
    }
    return stopTook;
  };

  startServer(AgentMCPServer::kIdleTimeout, AgentMCPServer::kKeepAliveInterval, AgentMCPServer::kRequestDeadline,
              AgentMCPServer::kFirstBytesGrace, std::chrono::milliseconds(test::kHangMilliseconds));
  stopAmong({
      {"head, then the body", headOnly},
      {"part of the head, then the rest", [](const QByteArray&, const QByteArray&) { return qsizetype(20); }},
      {"the head and part of the body, then the rest",
       [](const QByteArray& whole, const QByteArray& body) { return whole.size() - body.size() / 2; }},
      {"nothing, then the whole request", [](const QByteArray&, const QByteArray&) { return qsizetype(0); }},
  });
  EXPECT_EQ(whereCalls, 0) << "a call read as the endpoint stopped ran its tool";

  startServer(AgentMCPServer::kIdleTimeout);
  const auto stopTook = stopAmong({{"the head, and a body that never comes", headOnly, false}});
  // It held the stop for a moment, not for its deadline or the idle close.
  EXPECT_LT(stopTook, AgentMCPServer::kRequestDeadline);
}

// Fills every place of the fixture's endpoint with `slow` calls (one runs, the rest wait for it in the registry) and
// sends `beyond` more calls behind them, which wait unread; `clients` holds them all in that order.
void holdEveryPlaceAndQueue(EndpointFixture& fixture, int beyond, std::vector<std::unique_ptr<RawClient>>& clients) {
  for (int i = 0; i < AgentMCPServer::kMaxConnections; ++i) {
    clients.push_back(std::make_unique<RawClient>(fixture.port()));
    ASSERT_TRUE(clients.back()->connected());
    const QByteArray call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})";
    ASSERT_TRUE(clients.back()->send(fixture.post(call)));
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return bool(fixture.slowReply) && fixture.server->connectionCount() == AgentMCPServer::kMaxConnections; },
      20000));
  for (int i = 0; i < beyond; ++i) {
    clients.push_back(std::make_unique<RawClient>(fixture.port()));
    ASSERT_TRUE(clients.back()->connected());
    const QByteArray call = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"where"}})";
    ASSERT_TRUE(clients.back()->send(fixture.post(call)));
  }
  QTest::qWait(50);
  ASSERT_EQ(fixture.server->connectionCount(), AgentMCPServer::kMaxConnections) << "the calls beyond do not wait";
}

// Calls waiting, unread, beyond the connections served at a time when the endpoint stops are answered as cancelled
// too: the stop used to take them up only while the table had room, and closed the listener with the rest still in
// the system's queue, which reset them unanswered.
TEST_F(EndpointFixture, EveryCallWaitingWhenTheEndpointStopsIsAnsweredHoweverManyWait) {
  constexpr int kBeyond = 100;
  std::vector<std::unique_ptr<RawClient>> clients;
  ASSERT_NO_FATAL_FAILURE(holdEveryPlaceAndQueue(*this, kBeyond, clients));

  registry->cancelAll(QStringLiteral("the program quit"));
  server->stop();
  int answered = 0;
  int reset = 0;
  for (const std::unique_ptr<RawClient>& client : clients) {
    const RawClient::Received received = client->receive(5000);
    reset += received.reset ? 1 : 0;
    answered += answeredCancelled(received.bytes, QStringLiteral("Cancelled: the program quit")) ? 1 : 0;
  }
  EXPECT_EQ(answered, AgentMCPServer::kMaxConnections + kBeyond);
  EXPECT_EQ(reset, 0);
  EXPECT_EQ(whereCalls, 0) << "a call taken in as the endpoint stopped ran its tool";
  slowReply = {};
}

// A place that frees while the endpoint stops waits for the stop's next round. It went to a waiting connection at
// once, whose call then reached the main thread only after the round had closed the connection unanswered. Here the
// calls held in the first round are cancelled while it answers them, and the main thread lets no call through until
// every connection of the round has closed.
TEST_F(EndpointFixture, APlaceThatFreesWhileTheEndpointStopsWaitsForTheStopsNextRound) {
  constexpr int kBeyond = 100;
  std::vector<std::unique_ptr<RawClient>> clients;
  ASSERT_NO_FATAL_FAILURE(holdEveryPlaceAndQueue(*this, kBeyond, clients));

  bool looked = false;
  server->setAfterStopRound([&] {
    if (std::exchange(looked, true)) return;
    registry->cancelAll(QStringLiteral("the program quit"));
    const QDeadlineTimer hang(test::kHangMilliseconds);
    while (server->connectionCount() > 0 && !hang.hasExpired()) QThread::msleep(1);
    EXPECT_EQ(server->connectionCount(), 0) << "waiting connections were taken up between the stop's rounds";
  });
  server->stop();
  server->setAfterStopRound({});
  EXPECT_TRUE(looked);
  int answered = 0;
  for (const std::unique_ptr<RawClient>& client : clients) {
    answered += answeredCancelled(client->receive(5000).bytes, QStringLiteral("Cancelled: the program quit")) ? 1 : 0;
  }
  EXPECT_EQ(answered, AgentMCPServer::kMaxConnections + kBeyond);
  EXPECT_EQ(whereCalls, 0);
  slowReply = {};
}

// Connections made while the endpoint stops are answered or refused at connect, never accepted by the system and
// then reset: the system completed them into the listener's queue until the listener closed, and the close reset
// whatever had come since the stop last looked. Clients on threads of their own connect and call all through the
// stop, round after round.
TEST_F(EndpointFixture, ConnectionsMadeWhileTheEndpointStopsAreAnsweredOrRefusedNeverReset) {
  constexpr int kRounds = 4;
  constexpr int kClients = 8;
  std::atomic<int> refused = 0;
  std::atomic<int> answered = 0;
  std::atomic<int> unanswered = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (round > 0) startServer(AgentMCPServer::kIdleTimeout);
    const quint16 endpoint = port();
    const QByteArray call = post(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"where"}})");
    std::atomic<bool> stopped = false;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        // Until a connection is refused after the stop: the listener is gone.
        while (true) {
          RawClient client(endpoint);
          if (!client.connected()) {
            if (stopped) return;
            ++refused;
            continue;
          }
          const bool sent = client.send(call);
          const RawClient::Received received = client.receive(20000);
          if (sent && received.bytes.startsWith("HTTP/1.1 ") && !received.reset) {
            ++answered;
          } else {
            ++unanswered;
          }
        }
      });
    }
    // Served while the clients start, then stopped under them.
    QTest::qWait(30);
    registry->cancelAll(QStringLiteral("the program quit"));
    server->stop();
    stopped = true;
    for (std::thread& client : clients) client.join();
  }
  EXPECT_GT(answered, 0);
  EXPECT_EQ(unanswered, 0) << answered << " answered, " << refused << " refused";
}

// A call with the token whose body follows its head a moment later, while connections that send nothing hold every
// place, is answered: its head was taken for a slow sender's and its place went to the next connection that waited
// (408 two to twelve milliseconds after it was sent).
TEST_F(EndpointFixture, ACallWhoseBodyFollowsItsHeadKeepsItsPlaceAmongSilentSenders) {
  startServer(std::chrono::hours(1), AgentMCPServer::kKeepAliveInterval, std::chrono::hours(1), 20ms);
  SlowSenders senders(port(), 200, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == AgentMCPServer::kMaxConnections; }, 30000));
  for (int call = 0; call < 5; ++call) {
    const QByteArray body =
        R"({"jsonrpc":"2.0","id":)" + QByteArray::number(call) + R"(,"method":"tools/call","params":{"name":"where"}})";
    const QByteArray whole = post(body);
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(caller.waitForConnected(test::kHangMilliseconds));
    caller.write(whole.left(whole.size() - body.size()));
    caller.flush();
    // Long enough for the connection to be taken up, its head read, and others to wait behind it.
    QTest::qWait(150);
    caller.write(whole.right(body.size()));
    caller.flush();
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
          answer += caller.readAll();
          return test::httpAnswerBody(answer) || caller.state() == QAbstractSocket::UnconnectedState;
        },
        30000);
    answer += caller.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << "call " << call << ": " << answer.left(40).constData();
  }
  senders.closeAll();
}

// A call with the token does not wait for its turn behind connections without it that came first: the place that
// frees goes to it. (With a thousand slow senders at the endpoint a call took about a second, its turn coming only
// once every connection before it in the queue had had a place.)
TEST_F(EndpointFixture, APlaceThatFreesGoesToACallWithTheTokenBeforeSilentConnectionsThatCameFirst) {
  // Silent connections never give their places up here: only a closing one frees a place.
  startServer(std::chrono::hours(1), AgentMCPServer::kKeepAliveInterval, std::chrono::hours(1), std::chrono::hours(1));
  std::vector<std::unique_ptr<RawClient>> served;
  for (int i = 0; i < AgentMCPServer::kMaxConnections; ++i) {
    served.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(served.back()->connected());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == AgentMCPServer::kMaxConnections; }, 20000));
  std::vector<std::unique_ptr<RawClient>> before;
  for (int i = 0; i < 100; ++i) {
    before.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(before.back()->connected());
  }
  QTcpSocket caller;
  caller.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(caller.waitForConnected(test::kHangMilliseconds));
  caller.write(post(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"where"}})"));
  caller.flush();
  // The call waits in the lobby with its head read before the place frees: a place given before that would go to
  // the first of the silent ones by right.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server->waitingCallsWithToken() == 1; }, test::kHangMilliseconds));
  served.front().reset();
  QByteArray answer;
  // Far beyond any answer's time: past it the call waits for its turn.
  (void)QTest::qWaitFor(
      [&] {
        answer += caller.readAll();
        return test::httpAnswerBody(answer) || caller.state() == QAbstractSocket::UnconnectedState;
      },
      30000);
  answer += caller.readAll();
  const std::optional<QByteArray> body = test::httpAnswerBody(answer);
  ASSERT_TRUE(body) << answer.left(60).constData();
  EXPECT_EQ(QJsonDocument::fromJson(*body).object().value("id"), 5);
  EXPECT_EQ(whereCalls, 1);
}

// What the endpoint tests read answers with: whole by their length or their chunks, nothing while a part
// is still to come.
TEST(HttpAnswer, ReadsAWholeAnswerByItsLengthOrItsChunksAndNothingBefore) {
  const QByteArray lengthHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n";
  const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\nConnection: close\r\n\r\n";
  const struct {
    const char* name;
    QByteArray received;
    std::optional<QByteArray> body;
  } cases[] = {
      {"no head yet", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", std::nullopt},
      {"by length, whole", lengthHead + "{\"a\":1}", QByteArray("{\"a\":1}")},
      {"by length, a part", lengthHead + "{\"a\"", std::nullopt},
      {"by length, lower-case name", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}", QByteArray("{}")},
      {"no length and not chunked", "HTTP/1.1 200 OK\r\n\r\n{}", std::nullopt},
      {"chunked, kept alive, then the answer",
       chunkedHead + "1\r\n\n\r\n1\r\n\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n", QByteArray("\n\n{\"a\":1}")},
      {"chunked, only kept alive so far", chunkedHead + "1\r\n\n\r\n1\r\n\n\r\n", std::nullopt},
      {"chunked, a chunk cut short", chunkedHead + "1\r\n\n\r\nA\r\n{\"a\":", std::nullopt},
      {"chunked, the last chunk without its empty line", chunkedHead + "2\r\n{}\r\n0\r\n", std::nullopt},
      {"chunked, hexadecimal sizes and an extension", chunkedHead + "a;x=1\r\n0123456789\r\n0\r\n\r\n",
       QByteArray("0123456789")},
      {"chunked, a size that is not a number", chunkedHead + "zz\r\n{}\r\n0\r\n\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::httpAnswerBody(c.received), c.body);
  }
}

// A long call starts its answer early and keeps the line alive, so that neither the bridge nor any other
// client takes the silence for an application that has gone; a quick call is answered as before.
TEST_F(EndpointFixture, ALongToolCallKeepsTheConnectionAliveUntilItsAnswer) {
  startServer(AgentMCPServer::kIdleTimeout, 40ms);
  QTcpSocket caller;
  caller.connectToHost(QHostAddress::LocalHost, port());
  caller.write(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})"));
  QByteArray received;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += caller.readAll();
        return received.count("1\r\n\n\r\n") >= 3;
      },
      test::kHangMilliseconds));
  EXPECT_EQ(test::httpAnswerBody(received), std::nullopt) << "kept alive is not answered";
  EXPECT_TRUE(
      received.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"))
      << received.left(100).constData();
  ASSERT_TRUE(slowReply);
  slowReply(AgentToolOutcome::success({QJsonObject{{"done", true}}, {}}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += caller.readAll();
        return caller.state() == QAbstractSocket::UnconnectedState;
      },
      test::kHangMilliseconds));
  received += caller.readAll();
  const QJsonObject answer = QJsonDocument::fromJson(test::httpAnswerBody(received).value_or("<bad chunks>")).object();
  EXPECT_EQ(answer.value("id"), 1);
  EXPECT_EQ(answer.value("result").toObject().value("structuredContent"), (QJsonObject{{"done", true}}));

  startServer(AgentMCPServer::kIdleTimeout);
  const QByteArray quick = roundTrip(port(), {post(R"({"id":2,"method":"tools/call","params":{"name":"where"}})")});
  EXPECT_EQ(jsonBody(quick).value("id"), 2);
}

// The line is kept alive for a tool that runs, not for a call the main thread has not taken up: while the main
// thread is held up the connection stays silent, so the caller's own time-out answers instead of a wait without
// end. Once the call is taken up, the keep-alive starts.
TEST_F(EndpointFixture, ACallTheMainThreadHasNotTakenUpIsNotKeptAlive) {
  startServer(AgentMCPServer::kIdleTimeout, 20ms);
  QTcpSocket caller;
  caller.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(caller.waitForConnected(test::kHangMilliseconds));
  caller.write(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})"));
  ASSERT_TRUE(caller.waitForBytesWritten(test::kHangMilliseconds));
  // Waiting on the socket alone holds the main thread up: the call stays queued for it.
  EXPECT_FALSE(caller.waitForReadyRead(400)) << caller.readAll().constData();
  EXPECT_FALSE(slowReply);
  QByteArray received;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += caller.readAll();
        return bool(slowReply) && received.count("1\r\n\n\r\n") >= 2;
      },
      test::kHangMilliseconds));
  slowReply(AgentToolOutcome::success({QJsonObject{{"done", true}}, {}}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        received += caller.readAll();
        return caller.state() == QAbstractSocket::UnconnectedState;
      },
      test::kHangMilliseconds));
  received += caller.readAll();
  const QJsonObject answer = QJsonDocument::fromJson(test::httpAnswerBody(received).value_or("<bad chunks>")).object();
  EXPECT_EQ(answer.value("result").toObject().value("structuredContent"), (QJsonObject{{"done", true}}));
}

// A browser page can reach a loopback port; it cannot hide its Origin or the name it connected to.
TEST_F(EndpointFixture, RequestsFromWebPagesAreRefusedWhateverTheirToken) {
  const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"where"}})";
  const QByteArray port = QByteArray::number(this->port());
  const auto withHeads = [&](const QByteArray& heads) {
    return "POST /mcp HTTP/1.1\r\n" + heads + auth() + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
  };
  const struct {
    QByteArray heads;
    bool served;
  } cases[] = {
      {"", true},
      {"Host: 127.0.0.1:" + port + "\r\n", true},
      {"Host: localhost:" + port + "\r\n", true},
      {"Host: 127.0.0.1\r\n", true},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n", true},
      {"Host: evil.example\r\n", false},
      {"Host: evil.example:" + port + "\r\n", false},
      {"Host: 127.0.0.1:1\r\n", false},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n", false},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n", false},
      {"Origin: https://127.0.0.1:" + port + "\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heads.toStdString());
    const QByteArray response = roundTrip(this->port(), {withHeads(c.heads)});
    if (c.served) {
      EXPECT_EQ(jsonBody(response).value("id"), 1);
    } else {
      EXPECT_EQ(response, plainResponse("403 Forbidden", "Forbidden"));
    }
  }
  EXPECT_EQ(whereCalls, 5);
}

TEST_F(EndpointFixture, SocketsLiveOnTheNamedServerThread) {
  // Linux keeps the first 15 bytes of a thread name.
  bool found = false;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + task + "/comm");
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "studio.vorn.age") found = true;
  }
  EXPECT_TRUE(found);
}

// The endpoint's thread has left the process once the endpoint is gone, its thread-local clean-ups (Qt's own data of
// the thread among them) done: the process's end goes on to clean up the libraries right after, and a thread still
// ending then races those clean-ups. Repeated, as the thread's last moments are short.
TEST_F(EndpointFixture, TheServerThreadHasLeftTheProcessOnceTheServerIsGone) {
  const auto serverThreads = [] {
    int count = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile comm("/proc/self/task/" + task + "/comm");
      if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "studio.vorn.age") ++count;
    }
    return count;
  };
  constexpr int kRounds = 200;
  int left = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (!server) startServer(AgentMCPServer::kIdleTimeout);
    ASSERT_EQ(serverThreads(), 1);
    server.reset();
    left += serverThreads();
  }
  EXPECT_EQ(left, 0) << "times a server's thread was still there after the server had gone, of " << kRounds;
}

TEST_F(EndpointFixture, DiscoveryFileNamesThisServerAndIsOwnerOnly) {
  QFile file(discoveryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QJsonObject object = QJsonDocument::fromJson(bytes).object();
  EXPECT_EQ(object.keys(), QStringList({"instructions", "path", "pid", "port", "token", "transport"}));
  EXPECT_EQ(object.value("port").toInt(), port());
  EXPECT_EQ(object.value("token").toString(), server->token());
  EXPECT_EQ(object.value("pid").toInteger(), QCoreApplication::applicationPid());
  EXPECT_TRUE(bytes.startsWith(R"({"instructions":"Vorn Studio is)"));
  EXPECT_TRUE(bytes.endsWith(R"(","transport":"http"})"));
  EXPECT_EQ(server->token().size(), 72);
  EXPECT_EQ(file.permissions() & 0x7777,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
  EXPECT_EQ(QFile(QFileInfo(discoveryPath()).absolutePath()).permissions() & 0x7777,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Another instance that took over the file keeps it when this one stops.
TEST_F(EndpointFixture, StopLeavesAFileThatNoLongerNamesThisServer) {
  QFile file(discoveryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  for (const auto& [key, value] : {std::pair<QString, QJsonValue>{"pid", 1}, {"token", QString(72, 'A')}}) {
    QJsonObject other = object;
    other.insert(key, value);
    QFile::remove(discoveryPath());
    QFile out(discoveryPath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(other).toJson(QJsonDocument::Compact));
    out.close();
    server->stop();
    EXPECT_TRUE(QFileInfo::exists(discoveryPath())) << key.toStdString();
  }
}

}  // namespace
}  // namespace vorn
