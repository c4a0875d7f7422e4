/*
 * Checks how the API client builds requests, retries them, decodes answers and turns failures into
 * VornError, and how the base address of the service is chosen. The fixture tests send real HTTP
 * to a fake back end on loopback: a test first sets the server's answer for a path, then awaits a
 * client call, then inspects both the result and the requests the server recorded. Clients in one
 * test share that server, the network manager, the entitlements monitor and the record of waits,
 * so counts add up across them. The remaining tests need no server: they inspect built requests,
 * use a fake transport, or call the address rules directly.
 */
#include "backend/APIClient.h"
#include "backend/APIEnvironment.h"
#include "backend/BackendJSONValue.h"
#include "backend/CaughtErrors.h"
#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "backend/records/AccountRecords.h"
#include "backend/records/LegalRecords.h"
#include "support/AwaitTask.h"
#include "support/FakeAPITransport.h"
#include "support/FakeBackend.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

using test::Awaited;
using test::FakeBackend;
using test::FakeHttpServer;

// Stands in for the token store: the token given at construction is returned on every call, and
// nullopt plays the part of a user who has none stored.
class FixedTokens final : public AccessTokenProvider {
 public:
  explicit FixedTokens(std::optional<QString> token) : m_token(std::move(token)) {}
  std::optional<QString> accessToken() const override { return m_token; }

 private:
  std::optional<QString> m_token;
};

// The URL session with every exchange's idle time-out cut short, so a stalled answer fails in a moment.
class ShortTimeoutTransport final : public APIClientTransport {
 public:
  explicit ShortTimeoutTransport(QNetworkAccessManager* network) : m_session(network) {}
  QCoro::Task<URLDataResult> data(URLRequest request, CancellationToken cancel) override {
    // The request is a by-value copy, so the caller's own time-out stays as it was. Every attempt
    // passes through here again and gets its own 150 ms, which keeps three stalled attempts to
    // about half a second.
    request.timeout = std::chrono::milliseconds(150);
    return m_session.data(std::move(request), std::move(cancel));
  }

 private:
  URLSession m_session;
};

// Clients of the fake back end over a real URL session on loopback; waits between attempts are recorded.
class APIClientTest : public ::testing::Test {
 protected:
  // An empty origin means the fake server's own address; a test passes another one to add a base
  // path or to aim at a closed port. The empty fourth argument is the token renewal callback, so
  // these clients have no way to renew a token.
  APIClient clientOf(std::optional<QString> token, QUrl origin = {}) {
    APIClient client(APIEnvironment::fixed(origin.isEmpty() ? server.url() : origin), std::move(token),
                     std::make_shared<URLSessionTransport>(URLSession(&network)), {}, monitor);
    // Has to be replaced before the first request, or a retry would really wait. Each client's
    // sleeper writes to the same record, so a test that runs several cases must clear it before
    // counting.
    client.sleep = waits.sleeper();
    return client;
  }

  // GoogleTest builds a new fixture for each test, so routes, recorded requests and waits never
  // carry over from one test to the next.
  FakeBackend server;
  QNetworkAccessManager network;
  // A monitor of the test's own, not EntitlementsChangeMonitor::shared(), so that a handler or a
  // version seen in one test cannot affect another.
  std::shared_ptr<EntitlementsChangeMonitor> monitor = std::make_shared<EntitlementsChangeMonitor>();
  test::RecordedWaits waits;
};

TEST_F(APIClientTest, PostsJsonWithTheBearerTokenAndDecodesTheAnswer) {
  // Status 201 rather than 200 shows that a success status other than 200 is decoded too.
  server.route("POST", QStringLiteral("/v1/things"), FakeHttpServer::Response::json(201, R"({"id":"t-1","count":2})"));
  // The base's own path plays no part.
  const APIClient client = clientOf(QStringLiteral("tok-123"), server.url(QStringLiteral("/ignored/base/")));

  const Awaited<BackendJSONValue> answer = test::awaitTask(client.post<BackendJSONValue>(
      QStringLiteral("/v1/things"), QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}}));

  ASSERT_TRUE(answer.succeeded());
  EXPECT_EQ(*answer.value,
            BackendJSONValue(BackendJSONValue::Object{{QStringLiteral("id"), "t-1"}, {QStringLiteral("count"), 2}}));
  // ASSERT, not EXPECT: the next line takes the first element, which must exist.
  ASSERT_EQ(server.requests().size(), 1);
  const FakeHttpServer::Request& request = server.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, QStringLiteral("/v1/things"));
  // The server's recorded header names are looked up in lower case, whatever case the client wrote
  // them in.
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  EXPECT_EQ(request.headers.value("accept"), "application/json");
  EXPECT_EQ(request.headers.value("authorization"), "Bearer tok-123");
  EXPECT_EQ(request.headers.value("user-agent"), APIClient::userAgent());
  EXPECT_TRUE(request.headers.value("user-agent").startsWith("RazoVadodo-macOS/"));
  // Both sides are compared as parsed objects, so key order and spacing in the sent body do not
  // matter.
  EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
            QJsonObject({{QStringLiteral("name"), QStringLiteral("A")}}));
}

// Each row is one GET without a body, and the columns give the path, extra headers and token to
// send and the headers that must arrive.
TEST_F(APIClientTest, TheRequestRulesOnTheWire) {
  const struct {
    const char* name;
    std::optional<QString> token;
    QString path;
    HTTPHeaderFields extra;
    QByteArray authorization;  // empty: none
    QByteArray accept;
  } cases[] = {
      {"a GET with a token", QStringLiteral("t"), QStringLiteral("/v1/legal"), {}, "Bearer t", "application/json"},
      {"no token, no Authorization", std::nullopt, QStringLiteral("/v1/legal"), {}, {}, "application/json"},
      {"an extra accept replaces Accept",
       std::nullopt,
       QStringLiteral("/v1/legal"),
       {{"accept", "text/plain"}},
       {},
       "text/plain"},
      {"the query is kept", std::nullopt, QStringLiteral("/v1/legal?lang=en&v=2"), {}, {}, "application/json"},
  };
  for (const auto& c : cases) {
    // The server is shared by all rows and keeps earlier requests, so each row checks for one more
    // than before instead of a fixed total.
    const qsizetype before = server.requests().size();
    const APIClient client = clientOf(c.token);
    // requestBody hands back the raw bytes, so the rows test the request alone and no answer has
    // to fit a record.
    const Awaited<QByteArray> answer =
        test::awaitTask(APIClient::requestBody(client, {"GET", c.path, std::nullopt, c.extra, c.token}));
    ASSERT_TRUE(answer.succeeded()) << c.name;
    ASSERT_EQ(server.requests().size(), before + 1) << c.name;
    const FakeHttpServer::Request& request = server.requests().last();
    EXPECT_EQ(request.path, c.path) << c.name;
    EXPECT_EQ(request.headers.value("content-type"), "application/json") << c.name << ": also without a body";
    EXPECT_TRUE(request.body.isEmpty()) << c.name;
    EXPECT_EQ(request.headers.value("authorization"), c.authorization) << c.name;
    // A missing header also reads as an empty value, so the comparison above cannot tell "absent"
    // from "present but empty"; this check can.
    EXPECT_EQ(request.headers.contains("authorization"), !c.authorization.isEmpty()) << c.name;
    EXPECT_EQ(request.headers.value("accept"), c.accept) << c.name;
    EXPECT_EQ(request.headers.value("user-agent"), APIClient::userAgent()) << c.name;
  }
}

TEST_F(APIClientTest, ARetriedRequestGoesOutByteForByteTheSame) {
  // One scripted failure: the first attempt gets the 500, the client waits once, and the second
  // attempt gets the server's usual answer.
  server.script("POST", QStringLiteral("/v1/feedback"),
                FakeHttpServer::Response::errorEnvelope(500, QStringLiteral("INTERNAL_ERROR")));
  const APIClient client = clientOf(QStringLiteral("tok"));
  const QJsonObject body{{QStringLiteral("type"), QStringLiteral("bug")},
                         {QStringLiteral("subject"), QStringLiteral("S")},
                         {QStringLiteral("description"), QStringLiteral("D")}};
  const auto answer = test::awaitTask(
      client.post<BackendJSONValue>(QStringLiteral("/v1/feedback"), body, {{"Idempotency-Key", "idem-1"}}));
  ASSERT_TRUE(answer.succeeded());
  ASSERT_EQ(server.requests().size(), 2);
  const FakeHttpServer::Request& first = server.requests().at(0);
  const FakeHttpServer::Request& second = server.requests().at(1);
  EXPECT_EQ(first.method, second.method);
  EXPECT_EQ(first.path, second.path);
  // The whole header set is compared, so a header that was rebuilt with another value for the
  // retry would show up here, the idempotency key included. A back end can recognise a repeat only
  // if that key stays the same.
  EXPECT_EQ(first.headers, second.headers);
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(second.headers.value("idempotency-key"), "idem-1");
  EXPECT_EQ(waits.seconds->size(), 1);
}

TEST_F(APIClientTest, FailuresBecomeVornErrors) {
  using R = FakeHttpServer::Response;
  const struct {
    const char* name;
    R response;
    VornError::Kind kind;
    // A decoding failure reports 0 here even though the answer arrived with a success status; the
    // status is kept for the http kind.
    int status;
    std::optional<QString> code;
  } cases[] = {
      {"error status with the back end's body",
       R::errorEnvelope(403, QStringLiteral("FORBIDDEN"), QStringLiteral("No"), std::nullopt, QStringLiteral("r-9")),
       VornError::Kind::http, 403, QStringLiteral("FORBIDDEN")},
      {"error status with a body that does not decode", R::html(500), VornError::Kind::http, 500, std::nullopt},
      {"a redirect is not followed", R{302, "text/plain", "moved"}.withHeader("Location", "/v1/elsewhere"),
       VornError::Kind::http, 302, std::nullopt},
      {"success with HTML", R::html(200), VornError::Kind::decoding, 0, std::nullopt},
      {"success with truncated JSON", R::truncatedJSON(), VornError::Kind::decoding, 0, std::nullopt},
      {"success with invalid UTF-8", R::invalidUTF8(), VornError::Kind::decoding, 0, std::nullopt},
      {"success with an empty answer", R::json(200, ""), VornError::Kind::decoding, 0, std::nullopt},
  };
  // The redirect's target would answer with success, so a client that followed it would fail the
  // row's error check and also leave this path in the recorded requests.
  server.route("GET", QStringLiteral("/v1/elsewhere"), R::json(200, "{}"));
  for (const auto& c : cases) {
    // Every row reuses the same path, and the new route takes the place of the previous row's
    // answer.
    server.route("GET", QStringLiteral("/v1/fail"), c.response);
    const auto answer =
        test::awaitTask(clientOf(QStringLiteral("tok")).get<BackendJSONValue>(QStringLiteral("/v1/fail")));
    const std::optional<VornError> error = answer.errorAs<VornError>();
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->kind(), c.kind) << c.name;
    EXPECT_EQ(error->statusCode(), c.status) << c.name;
    // The error has a body only if the answer decoded as the back end's envelope. Comparing
    // optionals keeps "no envelope" (nullopt) apart from an envelope whose code is empty.
    EXPECT_EQ(error->body() ? std::optional<QString>(error->body()->error.code) : std::nullopt, c.code) << c.name;
  }
  for (const FakeHttpServer::Request& request : server.requests())
    EXPECT_EQ(request.path, QStringLiteral("/v1/fail")) << "the redirect was followed";
}

TEST_F(APIClientTest, AnUnreachableBackEndIsANetworkFailureAfterThreeAttempts) {
  QTcpServer closed;
  // Port 0 lets the system pick a free port. Closing the listener again leaves a port where
  // nothing answers, so a connection is refused at once instead of timing out.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // Must be read before close(), because a QTcpServer that is not listening reports port 0.
  const quint16 port = closed.serverPort();
  closed.close();
  const APIClient client = clientOf(QStringLiteral("tok"), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
  const std::optional<VornError> error =
      test::awaitTask(client.post<EmptyResponse>(QStringLiteral("/v1/x"), QJsonObject())).errorAs<VornError>();
  EXPECT_EQ(test::networkCodeOf(error), URLErrorCode::cannotConnectToHost);
  // Waits fall between attempts, so three attempts leave two entries.
  EXPECT_EQ(waits.seconds->size(), 2) << "three attempts";
  EXPECT_EQ(userFacingMessage(std::make_exception_ptr(*error), ErrorMessageContext::general),
            QStringLiteral("Check your internet connection and try again."));
}

// Answers were held whole whatever their length: one longer than the client takes fails at once, unretried.
TEST_F(APIClientTest, AnAnswerLongerThanTheClientTakesIsANetworkFailureThatIsNotRetried) {
  // The body is 8 + 4096 + 2 = 4106 bytes, well over the limit of 1024 set below, and it is valid
  // JSON, so size alone can make it fail.
  const QByteArray body = "{\"pad\":\"" + QByteArray(4096, 'p') + "\"}";
  server.route("GET", QStringLiteral("/v1/big"), FakeHttpServer::Response::json(200, body));
  APIClient client = clientOf(QStringLiteral("tok"));
  client.maxAnswerBytes = 1024;
  const std::optional<VornError> error =
      test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/big"))).errorAs<VornError>();
  EXPECT_EQ(test::networkCodeOf(error), URLErrorCode::dataLengthExceedsMaximum);
  EXPECT_TRUE(waits.seconds->empty()) << "no retry";
  // The limit is inclusive: with 4106 allowed, the 4106-byte answer is accepted. The same client
  // is used again, so a changed limit takes effect from the next request.
  client.maxAnswerBytes = body.size();
  EXPECT_TRUE(test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/big"))).succeeded());
  EXPECT_EQ(URLRequest::kDefaultMaxDataBytes, 64 * 1024 * 1024);
}

TEST_F(APIClientTest, StallsTimeOutAndBrokenAnswersFailInTransport) {
  using R = FakeHttpServer::Response;
  const struct {
    const char* name;
    R response;
    URLErrorCode code;
  } cases[] = {
      {"no answer", R::stalled(), URLErrorCode::timedOut},
      {"an answer that stops mid-body", R::stoppedMidBody(), URLErrorCode::timedOut},
      {"a dropped connection", R::dropped(), URLErrorCode::networkConnectionLost},
  };
  for (const auto& c : cases) {
    // Enough scripted failures for every attempt, and for Qt's own quiet resends of a dropped request.
    server.script("GET", QStringLiteral("/v1/me"), c.response, 9);
    *waits.seconds = {};
    // Built by hand because clientOf always uses the plain transport, so the recording sleeper has
    // to be attached here as well.
    APIClient client(APIEnvironment::fixed(server.url()), QStringLiteral("tok"),
                     std::make_shared<ShortTimeoutTransport>(&network), {}, monitor);
    client.sleep = waits.sleeper();
    const std::optional<VornError> error =
        test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/me"))).errorAs<VornError>();
    EXPECT_EQ(test::networkCodeOf(error), c.code) << c.name;
    EXPECT_EQ(waits.seconds->size(), 2) << c.name << ": three attempts";
    // The client's attempts may leave some of the nine scripted failures unused, so the path goes
    // back to a normal answer before the next row scripts its own kind of failure.
    server.route("GET", QStringLiteral("/v1/me"), R::json(200, FakeBackend::defaultUserJSON()));
  }
}

TEST_F(APIClientTest, TheFakeBackEndSpeaksTheContract) {
  int refreshes = 0;
  // The handler refers to a local counter, so no request may go through this monitor once the test
  // body has ended.
  monitor->setHandler([&refreshes](EntitlementsRefreshReason) { ++refreshes; });
  APIClient client = clientOf(std::nullopt);
  // GET /v1/me needs a token; the 401 carries the envelope and its request id.
  const std::optional<VornError> unauthorized =
      test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/me"))).errorAs<VornError>();
  ASSERT_TRUE(unauthorized.has_value());
  EXPECT_EQ(unauthorized->statusCode(), 401);
  EXPECT_EQ(unauthorized->body()->error.requestId, std::optional<QString>(QStringLiteral("req_fake_401")));

  // The token is read when a request is made, so setting it on the existing client is enough to
  // sign in the calls that follow.
  client.token = QStringLiteral("tok");
  const auto me = test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/me")));
  ASSERT_TRUE(me.succeeded());
  EXPECT_EQ(*me.value->object()->value(QStringLiteral("email")).string(), QStringLiteral("ada@example.com"));
  const auto legal = test::awaitTask(clientOf(std::nullopt).get<BackendJSONValue>(QStringLiteral("/v1/legal")));
  ASSERT_TRUE(legal.succeeded());
  EXPECT_EQ(legal.value->array()->size(), 3);
  EXPECT_TRUE(
      test::awaitTask(clientOf(std::nullopt).post<EmptyResponse>(QStringLiteral("/v1/auth/logout"), QJsonObject()))
          .succeeded())
      << "an empty success answer is an EmptyResponse";
  // The first version a monitor sees is its starting point and not a change, so the answers so far
  // have caused no refresh.
  EXPECT_EQ(refreshes, 0) << "one entitlements version so far";
  // The next answer carries the new version, and the change is noticed even though that request,
  // for the legal documents, has nothing to do with entitlements.
  server.setEntitlementsVersion("ent-2");
  EXPECT_TRUE(test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/legal"))).succeeded());
  EXPECT_EQ(refreshes, 1);
}

// Two views of the account answer: the account code's and the billing code's.
struct AccountView {
  QString id;
  QString email;
  QDateTime createdAt;
  // Called by the client's decoding when a caller asks for this record. It reads three keys and
  // passes over the rest of the answer, which is why two different views can share one endpoint.
  static AccountView fromJson(const JsonObjectReader& reader) {
    return {reader.get<QString>("id"), reader.get<QString>("email"), reader.get<QDateTime>("createdAt")};
  }
};
struct BillingView {
  QString tier;
  qint64 monthlyCreditGrant = 0;
  std::optional<QDateTime> nextGrantAt;
  static BillingView fromJson(const JsonObjectReader& reader) {
    // The plan's fields sit one level down in the answer, so a reader for the nested object is
    // taken first; its "key" becomes the tier here. The grant date is read from the outer object
    // and may be missing.
    const JsonObjectReader tier = reader.at("tier").readObject();
    return {tier.get<QString>("key"), tier.get<qint64>("monthlyCreditGrant"),
            reader.getOptional<QDateTime>("nextGrantAt")};
  }
};

TEST_F(APIClientTest, OneAnswerDecodesAsWhicheverRecordTheCallerNames) {
  const APIClient client = clientOf(QStringLiteral("tok"));
  const auto account = test::awaitTask(client.get<AccountView>(QStringLiteral("/v1/me")));
  ASSERT_TRUE(account.succeeded());
  EXPECT_EQ(account.value->id, QStringLiteral("usr_01"));
  // The expected time includes 250 ms, so a decoder that dropped fractions of a second would fail.
  EXPECT_EQ(account.value->createdAt, QDateTime(QDate(2025, 11, 2), QTime(8, 15, 30, 250), Qt::UTC));
  const auto billing = test::awaitTask(client.get<BillingView>(QStringLiteral("/v1/me")));
  ASSERT_TRUE(billing.succeeded());
  EXPECT_EQ(billing.value->tier, QStringLiteral("pro"));
  EXPECT_EQ(billing.value->monthlyCreditGrant, 2000);
  EXPECT_EQ(billing.value->nextGrantAt, QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC));
  // The project document's own strict date form is untouched by the back end's rule.
  EXPECT_THROW(decodeJson<AccountView>(parseJsonText(FakeBackend::defaultUserJSON())), JsonDecodingError);
}

// The fake back end's account and legal answers are the records the application reads; an answer that does not fit
// its record fails the request as `decoding`, naming where.
TEST_F(APIClientTest, TheAccountAndLegalAnswersDecodeAsTheirRecords) {
  const APIClient client = clientOf(QStringLiteral("tok"));
  const auto me = test::awaitTask(client.get<UserDTO>(QStringLiteral("/v1/me")));
  ASSERT_TRUE(me.succeeded());
  EXPECT_EQ(me.value->effectiveDisplayName(), QStringLiteral("Ada"));
  EXPECT_EQ(me.value->avatarURL, server.defaultAvatarURL());
  // 107374182400 is 100 × 1024³, too large for 32 bits, so the row also shows that the size is
  // held in a 64-bit integer.
  EXPECT_EQ(me.value->tier->storageBytes, 107374182400);
  EXPECT_EQ(me.value->notifications, (NotificationConsentDTO{true, false}));
  const auto legal = test::awaitTask(client.get<LegalDocumentsResponse>(QStringLiteral("/v1/legal")));
  ASSERT_TRUE(legal.succeeded());
  EXPECT_EQ(legal.value->acceptedLegal(), (AcceptedLegalDTO{QStringLiteral("2026-01"), QStringLiteral("2026-01")}));
  EXPECT_EQ(legal.value->document(u"subprocessors")->subtitle(), QStringLiteral("Version 3"));

  // seed() replaces the answer for the path and returns nullopt when it took the JSON. The new
  // answer has a tier object without its "key", so the failure lies inside a nested record.
  ASSERT_EQ(server.seed(R"({"GET /v1/me": {"body": {"id": "usr_01", "email": "a@b.c", "tier": {"storageBytes": 1}}}})"),
            std::nullopt);
  const std::optional<VornError> failure =
      test::awaitTask(client.get<UserDTO>(QStringLiteral("/v1/me"))).errorAs<VornError>();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind(), VornError::Kind::decoding);
  try {
    // The VornError keeps the original exception as its underlying cause; rethrowing it is how its
    // concrete type and details are reached.
    std::rethrow_exception(failure->underlying());
  } catch (const JsonDecodingError& error) {
    // The path names the object being read, "tier"; the missing key itself appears only in the
    // description.
    EXPECT_EQ(error.pathText(), QStringLiteral("tier"));
    EXPECT_EQ(error.description(), QStringLiteral("No value associated with key \"key\"."));
  }
}

TEST(APIClientAuthorization, NoStoredTokenIsAnExpiredSession) {
  const FixedTokens none(std::nullopt);
  try {
    // Without a token the call throws before there is a client, so no request can go out
    // unauthenticated by this route.
    APIClient::authorized(none, APIEnvironment::fixed(QUrl(QStringLiteral("https://api.example.com/"))));
    FAIL() << "expected no client without a token";
  } catch (const VornError& error) {
    EXPECT_EQ(error.kind(), VornError::Kind::notAuthenticated);
    // std::current_exception() yields the VornError only while its handler is running, so the
    // message must be asked for inside the catch block.
    EXPECT_EQ(userFacingMessage(std::current_exception(), ErrorMessageContext::general),
              QStringLiteral("Your session expired. Please sign in again."));
  }
  const FixedTokens stored(QStringLiteral("abc"));
  const APIClient client =
      APIClient::authorized(stored, APIEnvironment::fixed(QUrl(QStringLiteral("https://api.example.com/"))));
  EXPECT_EQ(client.token, std::optional<QString>(QStringLiteral("abc")));
  // A client made this way cannot renew its token by itself, and it reports to the process-wide
  // monitor, unlike the fixture's clients.
  EXPECT_FALSE(client.refreshAccessToken);
  EXPECT_EQ(client.entitlementsMonitor, EntitlementsChangeMonitor::shared());
}

TEST(APIClientEventStreams, TheStreamRequestCarriesOnlyTheHeadersItHasValuesFor) {
  const QUrl origin(QStringLiteral("https://api.example.com/base/"));
  const struct {
    const char* name;
    std::optional<QString> token;
    // Optional, so that event 0 is a real position and is sent as "0", while nullopt sends no
    // header. The large id is 2^53 + 1, which a double would round to 9007199254740992, so the id
    // must stay an integer all the way to the header.
    std::optional<qint64> lastEventID;
    std::optional<QByteArray> authorization;
    std::optional<QByteArray> lastEventHeader;
  } cases[] = {
      {"no token, no event", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"token and event 0", QStringLiteral("tok"), 0, QByteArray("Bearer tok"), QByteArray("0")},
      {"a large event id", QStringLiteral("tok"), 9007199254740993, QByteArray("Bearer tok"),
       QByteArray("9007199254740993")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The transport is needed only to construct the client: the test looks at the built request
    // and sends nothing.
    const APIClient client(APIEnvironment::fixed(origin), row.token, std::make_shared<test::FakeAPITransport>());
    const URLRequest request = client.eventStreamRequest(QStringLiteral("/v1/me/events"), row.lastEventID);
    // The "/base/" of the origin is dropped, just as it is for ordinary requests.
    EXPECT_EQ(request.url, QUrl(QStringLiteral("https://api.example.com/v1/me/events")));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    EXPECT_FALSE(request.body.has_value());
    EXPECT_EQ(request.headers.value("accept"), "text/event-stream");
    EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
    EXPECT_EQ(request.headers.value("user-agent"), APIClient::userAgent());
    // Differs from requestBody, which sends a content type even for a GET without a body.
    EXPECT_FALSE(request.headers.contains("content-type"));
    EXPECT_EQ(request.headers.contains("authorization"), row.authorization.has_value());
    if (row.authorization) {
      EXPECT_EQ(request.headers.value("authorization"), *row.authorization);
    }
    EXPECT_EQ(request.headers.contains("last-event-id"), row.lastEventHeader.has_value());
    if (row.lastEventHeader) {
      EXPECT_EQ(request.headers.value("last-event-id"), *row.lastEventHeader);
    }
  }
}

TEST(APIClientEventStreams, EachRenewalForAStreamIsItsOwnAndLeavesTheClientAsItWas) {
  int calls = 0;
  // The callback raises the counter before using it, so each call gives a different token:
  // "new-1", then "new-2". Its coroutine reads the capture through the stored callable, so the
  // client must live until the renewal has finished.
  const APIClient client(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.example.com/"))),
                         QStringLiteral("old"), std::make_shared<test::FakeAPITransport>(),
                         [&calls]() -> QCoro::Task<QString> { co_return QStringLiteral("new-%1").arg(++calls); });
  const auto first = test::awaitTask(client.refreshingToken());
  const auto second = test::awaitTask(client.refreshingToken());
  ASSERT_TRUE(first.succeeded() && second.succeeded());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(first.value->token, QStringLiteral("new-1"));
  EXPECT_EQ(second.value->token, QStringLiteral("new-2"));
  // refreshingToken() returns a new client and leaves this one alone, so streams renewing from the
  // same client do not change each other's token.
  EXPECT_EQ(client.token, QStringLiteral("old"));
  // The renewed client keeps the callback, so it can renew again when its new token runs out.
  EXPECT_TRUE(static_cast<bool>(first.value->refreshAccessToken));

  const APIClient withoutRenewal(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.example.com/"))),
                                 QStringLiteral("old"), std::make_shared<test::FakeAPITransport>());
  // With no callback there is nothing to renew with, and the caller gets the same error kind as
  // for a missing token.
  const auto refused = test::awaitTask(withoutRenewal.refreshingToken());
  ASSERT_TRUE(refused.errorAs<VornError>().has_value());
  EXPECT_EQ(refused.errorAs<VornError>()->kind(), VornError::Kind::notAuthenticated);
}

// The rows cover a base with and without a path, a path with no leading slash, a query whose %3D
// must stay encoded, and a space that must become %20.
TEST(APIClientURLs, PathsResolveAgainstTheOriginOfTheBase) {
  const struct {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"https://api.example.com/", "/v1/feedback", "https://api.example.com/v1/feedback"},
      {"https://api.example.com/deep/path/", "/v1/feedback", "https://api.example.com/v1/feedback"},
      {"https://api.example.com/base", "/v1/me/events", "https://api.example.com/v1/me/events"},
      {"http://127.0.0.1:8080", "v1/projects?limit=2", "http://127.0.0.1:8080/v1/projects?limit=2"},
      {"https://api.example.com", "/v1/credits/ledger?cursor=abc%3D&limit=5",
       "https://api.example.com/v1/credits/ledger?cursor=abc%3D&limit=5"},
      {"https://api.example.com", "/v1/a b", "https://api.example.com/v1/a%20b"},
  };
  for (const auto& c : cases) {
    // Compared fully encoded, since QUrl's default text form shows %20 as a plain space and would
    // hide the difference.
    EXPECT_EQ(
        APIClient::resolveURL(QString::fromUtf8(c.path), QUrl(QString::fromUtf8(c.base))).toString(QUrl::FullyEncoded),
        QString::fromUtf8(c.expected))
        << c.base << " " << c.path;
  }
}

// Surrounding spaces are trimmed, and the result must have an http or https scheme.
// "api.example.com" has no scheme at all, so it falls back just like the file address and the
// empty text.
TEST(APIEnvironment, AnOverrideCountsOnlyWhenItIsAWebAddress) {
  const QUrl fallback = builtInAPIBaseURL();
  EXPECT_TRUE(fallback.scheme() == QStringLiteral("https") || fallback.scheme() == QStringLiteral("http"));
  const struct {
    const char* given;
    QUrl expected;
  } cases[] = {
      {"", fallback},
      {" http://127.0.0.1:9000/ ", QUrl(QStringLiteral("http://127.0.0.1:9000/"))},
      {"https://staging.example.com", QUrl(QStringLiteral("https://staging.example.com"))},
      {"file:///etc/passwd", fallback},
      {"api.example.com", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(apiBaseURL(QString::fromUtf8(c.given), fallback), c.expected) << c.given;
}

TEST(APIEnvironment, TheOriginMustKeepTheTokenOffTheOpenNetwork) {
  const struct {
    const char* origin;
    std::optional<const char*> baseURL;  // none: VornError::configuration
  } cases[] = {
      {"https://api.example.com/some/path?q=1", "https://api.example.com"},
      {"https://api.example.com:8443", "https://api.example.com:8443"},
      {"HTTP://127.0.0.1:9000/", "http://127.0.0.1:9000"},
      {"http://localhost:9000", "http://localhost:9000"},
      {"http://api.example.com", std::nullopt},
      {"http://10.0.0.2:9000", std::nullopt},
      {"ftp://api.example.com", std::nullopt},
  };
  for (const auto& c : cases) {
    // fixed() takes any address without complaint; the check happens in baseURL(), so that is the
    // call that throws.
    const APIEnvironment env = APIEnvironment::fixed(QUrl(QString::fromUtf8(c.origin)));
    if (c.baseURL) {
      EXPECT_EQ(env.baseURL(), QUrl(QString::fromUtf8(*c.baseURL))) << c.origin;
      continue;
    }
    try {
      env.baseURL();
      // ADD_FAILURE records the failure and goes on, so one wrongly accepted origin does not keep
      // the later rows from running.
      ADD_FAILURE() << c.origin << " was accepted";
    } catch (const VornError& error) {
      EXPECT_EQ(error.kind(), VornError::Kind::configuration) << c.origin;
      EXPECT_TRUE(error.text().contains(QUrl(QString::fromUtf8(c.origin)).toString())) << c.origin;
    }
  }
  EXPECT_EQ(APIEnvironment::production(), APIEnvironment::production());
  EXPECT_NE(APIEnvironment::production(), APIEnvironment::development());
  // Two separately built but equal environments must hash alike, or lookups in a QHash or QSet
  // keyed by them would miss.
  EXPECT_EQ(qHash(APIEnvironment::fixed(QUrl(QStringLiteral("https://a.test")))),
            qHash(APIEnvironment::fixed(QUrl(QStringLiteral("https://a.test")))));
}

TEST(APIEnvironment, TheEnvironmentVariableWinsOverTheSetting) {
  QSettings().setValue(QLatin1String(kAPIBaseURLSettingsKey), QStringLiteral("http://127.0.0.1:7001"));
  // Environment variables belong to the whole process, so the value found here is kept and put
  // back at the end.
  const QByteArray previous = qgetenv(kAPIBaseURLEnvironmentVariable);
  // A value from the surrounding shell would win over the setting, so it has to be cleared before
  // the setting can be seen.
  qunsetenv(kAPIBaseURLEnvironmentVariable);
  EXPECT_EQ(APIEnvironment::production().baseURL(), QUrl(QStringLiteral("http://127.0.0.1:7001")));
  // The setting still holds port 7001 here, so getting 7002 proves which source wins. The closing
  // slash is dropped as for any origin.
  qputenv(kAPIBaseURLEnvironmentVariable, "http://127.0.0.1:7002/");
  EXPECT_EQ(APIEnvironment::production().baseURL(), QUrl(QStringLiteral("http://127.0.0.1:7002")));
  // QSettings outlives the process, so the value must be removed or later tests and runs would
  // pick it up. The checks above use EXPECT, which does not leave the function when a comparison
  // fails, so this cleanup is still reached.
  QSettings().remove(QLatin1String(kAPIBaseURLSettingsKey));
  // qgetenv returns an empty array for a variable that was not set, so empty is restored by
  // unsetting it.
  if (previous.isEmpty()) {
    qunsetenv(kAPIBaseURLEnvironmentVariable);
  } else {
    qputenv(kAPIBaseURLEnvironmentVariable, previous);
  }
}

}  // namespace
}  // namespace vorn
