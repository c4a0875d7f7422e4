/*
 * Drives the fake HTTP server and the fake back end built on it through real loopback sockets,
 * checking the bytes that come back as well as the state the fakes report. One helper sends raw
 * requests on a fresh connection and gathers the answers; a small struct keeps a connection open
 * for event streams and held requests. The waits turn Qt's event loop besides reading the client
 * socket, because the server answers from that loop. Within a test the steps build on each other:
 * scripted answers, revisions, leases and codes used up or changed by one request decide what the
 * next one gets.
 */
#include "support/FakeBackend.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using test::FakeBackend;
using test::FakeHttpServer;
using Response = FakeHttpServer::Response;

// Writes raw bytes to the server (in pieces, as a slow client would) and collects what comes back until the
// connection closes or `answers` answers have arrived.
QByteArray exchangeRaw(const FakeHttpServer& server, const QList<QByteArray>& pieces, int answers = 1) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server.port());
  // This text has no status line, so a check for a status fails with a readable answer. It is not
  // empty either, so a connection that was never made can't pass for one the server dropped
  // without a word.
  if (!socket.waitForConnected(2000)) return "not connected";
  QByteArray received;
  // The three seconds start before the first piece is sent, so sending and reading share them.
  const QDeadlineTimer deadline(3000);
  for (const QByteArray& piece : pieces) {
    socket.write(piece);
    socket.flush();
    // Turning the loop after each piece lets the server read it before the next one is written.
    // Without this the pieces could reach its parser joined together, and the split would test
    // nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Answers are counted by their status lines. Two requests sent on one connection need `answers`
  // = 2, otherwise the loop may leave with the first answer alone.
  while (received.count("HTTP/1.1 ") < answers && socket.state() == QAbstractSocket::ConnectedState &&
         !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Waiting on the socket serves this client only; the event loop turn before it is what lets
    // the server accept, read and reply. Both are needed for the exchange to move on.
    socket.waitForReadyRead(10);
    received += socket.readAll();
  }
  // A refusal may arrive and the connection close while the pieces are still going out, and then
  // the loop above doesn't run at all. What the socket has buffered can still be read after the
  // close, so it is fetched here.
  received += socket.readAll();
  return received;
}

TEST(FakeHttpServer, MalformedRequestsAreRefusedAndTheServerGoesOn) {
  FakeHttpServer server;
  // Nearly every row below names this route, so a malformed request let through by mistake would
  // show up as a 200 and not be hidden behind a 404.
  server.route(QStringLiteral("/ok"), Response::json(200, "{}"));
  // The lengths cover different ways to fail: below zero, "1e3", which a floating-point parser
  // would take as 1000, and twenty nines, which exceed 64 bits. The last row sends 71,680 bytes of
  // one header value and no blank line, so the server has to answer before the head is complete.
  const struct {
    const char* name;
    QByteArray request;
    QByteArray status;
  } cases[] = {
      {"no target", "GET\r\n\r\n", "400"},
      {"a target without a slash", "GET ok HTTP/1.1\r\n\r\n", "400"},
      {"not HTTP", "GET /ok SPDY/3\r\n\r\n", "400"},
      {"a method with a space in it", "G T /ok HTTP/1.1\r\n\r\n", "400"},
      {"a header line without a colon", "GET /ok HTTP/1.1\r\nHost\r\n\r\n", "400"},
      {"a negative length", "POST /ok HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "400"},
      {"a length that is no number", "POST /ok HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", "400"},
      {"a huge length", "POST /ok HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", "400"},
      {"a chunked body", "POST /ok HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "501"},
      {"a head without end", "GET /ok HTTP/1.1\r\nX: " + QByteArray(70 * 1024, 'a'), "431"},
  };
  for (const auto& c : cases) {
    const QByteArray answer = exchangeRaw(server, {c.request});
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status)) << c.name << ": " << answer.left(40).constData();
  }
  // Refused requests are not recorded. This has to be checked before the good request below, which
  // also shows that the ten refusals left the server working.
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_TRUE(exchangeRaw(server, {"GET /ok HTTP/1.1\r\n\r\n"}).startsWith("HTTP/1.1 200"));
}

TEST(FakeHttpServer, RequestsArriveInPiecesOrSeveralAtOnce) {
  FakeHttpServer server;
  server.route("POST", QStringLiteral("/echo"),
               [](const FakeHttpServer::Request& request) { return Response::json(200, request.body); });
  // The cuts fall inside a header name and inside the first body, and the third piece holds the
  // end of one request and the start of the next. The first body is 4 + 3 = 7 bytes, matching its
  // Content-Length, so the parser must stop exactly there and keep the rest for the second
  // request.
  const QByteArray answer = exchangeRaw(server,
                                        {"POST /echo HTTP/1.1\r\nContent-Le", "ngth: 7\r\n\r\n{\"a\"",
                                         ":1}POST /echo HTTP/1.1\r\n", "Content-Length: 2\r\n\r\n[]"},
                                        2);
  EXPECT_EQ(answer.count("HTTP/1.1 200"), 2) << answer.constData();
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests().at(0).body, QByteArray(R"({"a":1})"));
  EXPECT_EQ(server.requests().at(1).body, QByteArray("[]"));
}

TEST(FakeHttpServer, RoutesMatchByMethodPathAndSegmentAndScriptsComeFirst) {
  FakeHttpServer server;
  server.route("DELETE", QStringLiteral("/v1/devices/{id}"), [](const FakeHttpServer::Request& request) {
    return Response::json(200, request.parameters.value(QStringLiteral("id")).toUtf8());
  });
  server.route("GET", QStringLiteral("/v1/devices/{id}"), Response::json(200, "get"));
  // The script is good for two answers and goes before the route of the same method and path. The
  // order of the rows matters: d-1 and d-2 use up the two 409s, and d-3 is the first to reach the
  // handler.
  server.script("DELETE", QStringLiteral("/v1/devices/{id}"), Response::errorEnvelope(409, QStringLiteral("BUSY")), 2);
  // `{id}` stands for exactly one non-empty segment, so "/v1/devices/" and "/v1/devices/a/b" both
  // give 404. The query is not part of it: "d-3?x=1" yields "d-3". PUT gives 404 because a path
  // matches only together with its method.
  const struct {
    QByteArray request;
    QByteArray answer;
  } cases[] = {
      {"DELETE /v1/devices/d-1 HTTP/1.1\r\n\r\n", "409"},     {"DELETE /v1/devices/d-2 HTTP/1.1\r\n\r\n", "409"},
      {"DELETE /v1/devices/d-3?x=1 HTTP/1.1\r\n\r\n", "d-3"}, {"GET /v1/devices/d-4 HTTP/1.1\r\n\r\n", "get"},
      {"PUT /v1/devices/d-5 HTTP/1.1\r\n\r\n", "404"},        {"DELETE /v1/devices/ HTTP/1.1\r\n\r\n", "404"},
      {"DELETE /v1/devices/a/b HTTP/1.1\r\n\r\n", "404"},
  };
  for (const auto& c : cases) {
    const QByteArray answer = exchangeRaw(server, {c.request});
    // A row expects either a status or a piece of the body, so the whole answer is searched.
    EXPECT_TRUE(answer.contains(c.answer)) << c.request.constData() << " -> " << answer.constData();
  }
}

// One request as its raw text, with a JSON body and the bearer token when given.
QByteArray rawRequest(const QByteArray& method, const QString& path, const QByteArray& body = {},
                      const QByteArray& token = {}) {
  QByteArray text = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.isEmpty()) text += "Authorization: Bearer " + token + "\r\n";
  // The length counts the bytes of the encoded body. Without a body neither header is sent, and
  // the blank line added below ends the request.
  if (!body.isEmpty()) text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

// A connection that sent its request and is read on demand: an event stream, or a request the fake holds.
struct OpenConnection {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray received;
  // A failed connection is not reported here: nothing is written, and the first waitFor runs into
  // its deadline and returns false. The request is only queued by write and goes out once the
  // socket is waited on or the event loop turns.
  OpenConnection(const FakeHttpServer& server, const QByteArray& request) {
    socket->connectToHost(QHostAddress::LocalHost, server.port());
    if (socket->waitForConnected(2000)) socket->write(request);
  }
  // Spins until what arrived holds `text`, or about three seconds pass.
  bool waitFor(const QByteArray& text) {
    // `received` keeps everything since the connection opened, so text from an earlier frame
    // satisfies a later wait at once. To wait for a new event, look for something only that event
    // holds, such as its revision id.
    const QDeadlineTimer deadline(3000);
    while (!received.contains(text) && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      socket->waitForReadyRead(10);
      received += socket->readAll();
    }
    return received.contains(text);
  }
  // Whether `text` is among what has arrived by now. The server writes and flushes a frame to every stream it is for
  // in one pass: once another stream has read it, this one has it already or never will.
  bool hasReceived(const QByteArray& text) {
    socket->waitForReadyRead(0);
    received += socket->readAll();
    return received.contains(text);
  }
};

// "HTTP/1.1 " is nine characters long, so "HTTP/1.1 204 ..." gives "204". An empty answer gives an
// empty status.
QByteArray statusOf(const QByteArray& answer) { return answer.mid(9, 3); }

// The program's control calls, as a person (or a test) driving vorn-fake-backend plays another computer: pushes,
// lease take-overs and deletions reach the project's event streams; answers can be stalled or dropped, also after a
// finalisation has moved the head; every finalisation tells the project's streams, and only that project's, of its
// new head.
TEST(FakeBackend, ControlCallsPlayAnotherComputerAndBreakAnswers) {
  FakeBackend backend;
  const QString project = QStringLiteral("0b7c9a52-3c1e-4a8f-9d6e-2f4b5a6c7d8e");
  const QString elsewhere = QStringLiteral("1c8dab63-4d2f-4b9f-8e7f-3a5c6b7d8e9f");
  const QString first = backend.addProjectWithHead(project, QStringLiteral("Harbour"), {}, QStringLiteral("H4sIAAAA"));
  backend.addProjectWithHead(elsewhere, QStringLiteral("Other"), {}, QStringLiteral("H4sIAAAA"));
  OpenConnection stream(backend, rawRequest("GET", QStringLiteral("/v1/projects/%1/events").arg(project), {}, "t-1"));
  OpenConnection otherStream(backend,
                             rawRequest("GET", QStringLiteral("/v1/projects/%1/events").arg(elsewhere), {}, "t-1"));
  // Both streams must have their opening frame before the first control call. Otherwise the push
  // could happen before a stream is registered, and its event would be missed.
  ASSERT_TRUE(stream.waitFor("\"type\":\"sync\""));
  ASSERT_TRUE(otherStream.waitFor("\"type\":\"sync\""));

  // Another computer's revision: the head moves and the stream hears it, with that computer's name.
  QByteArray answer = exchangeRaw(backend, {rawRequest("POST", QStringLiteral("/control/projects/%1/push").arg(project),
                                                       R"({"deviceName":"Studio B"})")});
  ASSERT_EQ(statusOf(answer), "200") << answer.constData();
  const QString pushed = backend.projects().value(project).value(QStringLiteral("headRevisionId")).toString();
  EXPECT_NE(pushed, first);
  EXPECT_TRUE(answer.contains(pushed.toUtf8()));
  // The push builds on the head it found: its parent is the first revision. The request named no
  // document, and the new revision holds the same one as that head.
  EXPECT_EQ(backend.revisions(project).last().value(QStringLiteral("parentRevisionId")).toString(), first);
  EXPECT_EQ(backend.revisions(project).last().value(QStringLiteral("documentGzipBase64")).toString(),
            QStringLiteral("H4sIAAAA"));
  ASSERT_TRUE(stream.waitFor("\"headRevisionId\":\"" + pushed.toUtf8() + "\""));
  EXPECT_TRUE(stream.received.contains("\"type\":\"head-moved\""));
  EXPECT_TRUE(stream.received.contains("\"deviceName\":\"Studio B\""));

  // Another computer takes the lease.
  answer = exchangeRaw(backend, {rawRequest("POST", QStringLiteral("/control/projects/%1/lease").arg(project),
                                            R"({"deviceId":"desk-b","deviceName":"Studio B"})")});
  ASSERT_EQ(statusOf(answer), "200") << answer.constData();
  EXPECT_EQ(backend.leases().value(project).deviceId, QStringLiteral("desk-b"));
  ASSERT_TRUE(stream.waitFor("\"type\":\"lease-taken\""));

  // Unknown projects, bodies and routes are refused and change nothing.
  const QString unknown = QStringLiteral("/control/projects/2d9ebc74-5e3a-4ca0-9f80-4b6d7c8e9fa0/push");
  // The refusals cover an unknown project, JSON that is no object, an unknown route, an unknown
  // fault and a count of zero. The last shows that the release call can't be given a fault itself.
  const QList<std::pair<QByteArray, QByteArray>> refusals = {
      {rawRequest("POST", unknown), "404"},
      {rawRequest("POST", QStringLiteral("/control/projects/%1/push").arg(project), "[1]"), "400"},
      {rawRequest("POST", QStringLiteral("/control/answers"), R"({"route":"GET /nowhere","fault":"stall"})"), "400"},
      {rawRequest("POST", QStringLiteral("/control/answers"), R"({"route":"GET /v1/me","fault":"slow"})"), "400"},
      {rawRequest("POST", QStringLiteral("/control/answers"), R"({"route":"GET /v1/me","fault":"drop","count":0})"),
       "400"},
      {rawRequest("POST", QStringLiteral("/control/answers"),
                  R"({"route":"POST /control/answers/release","fault":"drop"})"),
       "400"},
  };
  for (const auto& [request, status] : refusals) {
    answer = exchangeRaw(backend, {request});
    EXPECT_EQ(statusOf(answer), status) << request.constData() << " -> " << answer.left(80).constData();
  }

  // A stalled route holds its next request; release drops it.
  answer = exchangeRaw(backend, {rawRequest("POST", QStringLiteral("/control/answers"),
                                            R"({"route":"GET /v1/me","fault":"stall"})")});
  ASSERT_EQ(statusOf(answer), "204") << answer.constData();
  OpenConnection held(backend, rawRequest("GET", QStringLiteral("/v1/me"), {}, "t-1"));
  // The held request travels on its own connection, so it must be counted as stalled before the
  // release is sent; a release that overtook it would find nothing to let go.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }, test::kHangMilliseconds));
  answer = exchangeRaw(backend, {rawRequest("POST", QStringLiteral("/control/answers/release"))});
  EXPECT_TRUE(answer.contains("\"released\":1")) << answer.constData();
  EXPECT_TRUE(QTest::qWaitFor([&] { return held.socket->state() != QAbstractSocket::ConnectedState; },
                              test::kHangMilliseconds));
  // The fault was set without a count and is used up by one request, so the route answers normally
  // again.
  EXPECT_EQ(statusOf(exchangeRaw(backend, {rawRequest("GET", QStringLiteral("/v1/me"), {}, "t-1")})), "200")
      << "one request only";

  // A dropped route closes its next request's connection without a word.
  exchangeRaw(backend, {rawRequest("POST", QStringLiteral("/control/answers"),
                                   R"({"route":"GET /v1/me","fault":"drop"})")});
  EXPECT_TRUE(exchangeRaw(backend, {rawRequest("GET", QStringLiteral("/v1/me"), {}, "t-1")}).isEmpty());

  // A finalisation whose answer is lost after it committed: the head has moved, and every stream of the project
  // hears of it; the other project's stream does not.
  const QString leaseToken = QString::fromLatin1(backend.leases().value(project).token);
  exchangeRaw(backend, {rawRequest("POST", QStringLiteral("/control/answers"),
                                   R"({"route":"finalize-after-commit","fault":"drop"})")});
  const QString revision = QStringLiteral("3eafcd85-6f4b-4db1-8a91-5c7e8d9fab01");
  const QByteArray finalize = QJsonDocument(QJsonObject{{"parentRevisionId", pushed},
                                                        {"manifest", QJsonArray()},
                                                        {"documentGzipBase64", "H4sIAAAA"},
                                                        {"deviceName", "Studio B"}})
                                  .toJson(QJsonDocument::Compact);
  // The finalisation carries the lease's token in place of the "t-1" used elsewhere, and its
  // parent is the pushed revision, the current head. The lease belongs to desk-b since the
  // take-over above, which is why the event names that device.
  answer = exchangeRaw(backend, {rawRequest("PUT", QStringLiteral("/v1/projects/%1/revisions/%2").arg(project, revision),
                                            finalize, leaseToken.toUtf8())});
  EXPECT_TRUE(answer.isEmpty()) << answer.constData();
  // With no answer to read, the commit can only be seen in the back end's own state and on the
  // stream.
  EXPECT_EQ(backend.projects().value(project).value(QStringLiteral("headRevisionId")).toString(), revision);
  ASSERT_TRUE(stream.waitFor("\"headRevisionId\":\"" + revision.toUtf8() + "\""));
  EXPECT_TRUE(stream.received.contains("\"deviceId\":\"desk-b\"")) << "sent by the lease's holder";
  // This check relies on the wait above: only after the project's own stream has read the frame
  // does its absence here mean anything.
  EXPECT_FALSE(otherStream.hasReceived(revision.toUtf8()));

  // Another computer deletes the project.
  answer = exchangeRaw(backend, {rawRequest("DELETE", QStringLiteral("/control/projects/%1").arg(project))});
  EXPECT_EQ(statusOf(answer), "204") << answer.constData();
  // Deletion marks the project and keeps its entry, so it can still be looked up afterwards.
  EXPECT_TRUE(backend.projects().value(project).contains(QStringLiteral("deletedAt")));
  EXPECT_TRUE(stream.waitFor("\"type\":\"deleted\""));
  backend.closeStreams();
}

TEST(FakeBackend, SeedsReplaceRoutesAndBadSeedsAreNamed) {
  FakeBackend backend;
  // An empty result means the seed was accepted; a rejected one returns a value.
  EXPECT_EQ(backend.seed(R"({"GET /v1/me": {"status": 503, "body": "down", "headers": {"Retry-After": "3"}}})"),
            std::nullopt);
  const QByteArray answer = exchangeRaw(backend, {"GET /v1/me HTTP/1.1\r\nAuthorization: Bearer t\r\n\r\n"});
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 503")) << answer.constData();
  EXPECT_TRUE(answer.contains("Retry-After: 3"));
  // The seed didn't list this header: a seeded answer still gets the back end's own headers along
  // with those it names.
  EXPECT_TRUE(answer.contains("x-vorn-entitlements: ent-1"));
  EXPECT_TRUE(answer.endsWith("down"));
  // In order: not an object, JSON cut short, a key without a method, a path without its leading
  // slash, and an answer that is no object.
  for (const char* bad : {"[]", "{", R"({"/v1/me": {}})", R"({"GET v1/me": {}})", R"({"GET /v1/me": 5})"})
    EXPECT_TRUE(backend.seed(bad).has_value()) << bad;
}

TEST(FakeBackend, FeedbackIsStoredOnlyWithATokenAndTheThreeTexts) {
  FakeBackend backend;
  // `authorization` is a complete header line with its line end, or empty to send none.
  auto post = [&backend](const QByteArray& authorization, const QByteArray& body) {
    return exchangeRaw(backend, {"POST /v1/feedback HTTP/1.1\r\n" + authorization +
                                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body});
  };
  EXPECT_TRUE(post({}, R"({"type":"bug","subject":"s","description":"d"})").startsWith("HTTP/1.1 401"));
  EXPECT_TRUE(post("Authorization: Bearer t\r\n", R"({"type":"bug","subject":"s"})").startsWith("HTTP/1.1 400"));
  const QByteArray stored = post("Authorization: Bearer t\r\n", R"({"type":"bug","subject":"s","description":"d"})");
  ASSERT_TRUE(stored.startsWith("HTTP/1.1 201")) << stored.constData();
  const QJsonObject answer = QJsonDocument::fromJson(stored.mid(stored.indexOf("\r\n\r\n") + 4)).object();
  // The first number is still free here, so the two refused posts before it stored nothing and
  // used up no id.
  EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), QStringLiteral("fb_0001"));
  EXPECT_EQ(answer.value(QStringLiteral("type")).toString(), QStringLiteral("bug"));
  EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("received"));
}

// The fake Google hands a code only to a well-formed request and exchanges it once, only with the verifier of its
// challenge and for the client and redirect it was issued to: what the sign-in's end-to-end tests lean on.
TEST(FakeBackend, FakeGoogleChecksTheChallengeAndSpendsEachCodeOnce) {
  FakeBackend backend;
  // PKCE asks for at least 43 characters, so this is the shortest verifier allowed. Its SHA-256
  // digest is 32 bytes, which is also 43 characters in base64url once the padding is left off.
  const QByteArray verifier = QByteArray(43, 'v');
  const QByteArray challenge =
      QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(QByteArray::Base64UrlEncoding |
                                                                              QByteArray::OmitTrailingEquals);
  const QByteArray redirect = "http%3A%2F%2F127.0.0.1%3A4321%2Fcb";
  const QByteArray goodPage = "/google/auth?client_id=c&response_type=code&scope=openid%20email&state=s1"
                              "&code_challenge_method=S256&code_challenge=" + challenge + "&redirect_uri=" + redirect;
  const auto get = [&backend](const QByteArray& target) {
    return exchangeRaw(backend, {"GET " + target + " HTTP/1.1\r\n\r\n"});
  };
  // Each row spoils one thing in the good request: the challenge method, the loopback host, the
  // openid scope or the state, which is left empty.
  for (const QByteArray& bad : {QByteArray(goodPage).replace("S256", "plain"),
                                QByteArray(goodPage).replace("127.0.0.1", "example.com"),
                                QByteArray(goodPage).replace("openid%20", ""),
                                QByteArray(goodPage).replace("state=s1", "state=")}) {
    EXPECT_TRUE(get(bad).startsWith("HTTP/1.1 400")) << bad.constData();
  }
  const QByteArray approved = get(goodPage);
  ASSERT_TRUE(approved.startsWith("HTTP/1.1 302")) << approved.constData();
  // The code ends in 1, so the four refused pages issued none. Its slash is escaped as %2F in the
  // redirect, and the form below sends it back in the same escaped form.
  EXPECT_TRUE(approved.contains("Location: http://127.0.0.1:4321/cb?code=4%2Ffake-code-1&state=s1\r\n"))
      << approved.constData();

  const auto exchange = [&backend](const QByteArray& form) {
    return exchangeRaw(backend, {"POST /google/token HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form});
  };
  const QByteArray form = "grant_type=authorization_code&code=4%2Ffake-code-1&client_id=c&redirect_uri=" + redirect +
                          "&code_verifier=" + verifier;
  // The replacement changes every full group of four: ten of them in 43 characters, with the
  // length unchanged. The verifier is therefore still well formed and fails only because its hash
  // no longer fits the challenge.
  EXPECT_TRUE(exchange(QByteArray(form).replace("vvvv", "wvvv")).startsWith("HTTP/1.1 400"));
  EXPECT_TRUE(exchange(QByteArray(form).replace("client_id=c", "client_id=d")).startsWith("HTTP/1.1 400"));
  EXPECT_TRUE(exchange(QByteArray(form).replace("4321", "4322")).startsWith("HTTP/1.1 400"));
  // The right form comes after the three wrong ones on purpose: its success shows that a failed
  // exchange doesn't spend the code. Sending the same form once more then fails.
  const QByteArray issued = exchange(form);
  ASSERT_TRUE(issued.startsWith("HTTP/1.1 200")) << issued.constData();
  EXPECT_EQ(QJsonDocument::fromJson(issued.mid(issued.indexOf("\r\n\r\n") + 4)).object().value("id_token").toString(),
            QStringLiteral("fake-google-id-token-1"));
  EXPECT_TRUE(exchange(form).startsWith("HTTP/1.1 400")) << "a code is spent once";

  backend.setGoogleConsent(FakeBackend::GoogleConsent::refuse);
  // A refusal still goes back to the redirect address and returns the state, with an error in
  // place of the code.
  EXPECT_TRUE(get(goodPage).contains("Location: http://127.0.0.1:4321/cb?error=access_denied&state=s1\r\n"));
}

}  // namespace
}  // namespace vorn
