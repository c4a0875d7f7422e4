/*
 * Feeds APIClient hand-made or queued answers and checks what comes out: a body, a decoded value
 * or a typed error, together with the log lines, the requests that were sent and the notices the
 * entitlements monitor gave. Most tests are tables whose rows hold the input and the expected
 * results, while the loop below applies the same checks to each row. Where a whole call is tested,
 * answers are queued in a FakeAPITransport first, awaitTask runs the returned task to its end, and
 * only then is transport->requests read. The last tests call the static helpers for paths, delays
 * and error classes directly.
 */
#include "backend/APIClient.h"
#include "backend/BackendJSONValue.h"
#include "backend/CaughtErrors.h"
#include "backend/ProjectsAPIPath.h"
#include "backend/VornError.h"
#include "support/AwaitTask.h"
#include "support/FakeAPITransport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace vorn {
namespace {

using test::Awaited;
using test::FakeAPITransport;

// Captured log lines of other categories are skipped by this name, so logging from elsewhere
// cannot disturb the expected lists.
const QString kNetworkLogCategory = QStringLiteral("studio.vorn.editor.network");
// The address is part of the expected log texts in the first table, so a change here has to be
// repeated there.
const QUrl kURL(QStringLiteral("https://api.test/v1/x"));

// A response record with a date and a UUID, read by the back-end decoder.
struct DatedRecord {
  QString id;
  QDateTime at;
  // Both a null and a missing "owner" are accepted: one row in the decoding table sends null,
  // others leave the key out.
  std::optional<QUuid> owner;

  static DatedRecord fromJson(const JsonObjectReader& reader) {
    // A braced list is evaluated from left to right, so the keys are read in the order id, at,
    // owner, and a body without "id" fails before its date is looked at.
    return {reader.get<QString>("id"), reader.get<QDateTime>("at"), reader.getOptional<QUuid>("owner")};
  }
};

// Builds the result a transport would deliver, so handleResponse can be tested without a client.
// It fills in a status code each time; an answer that is not HTTP has to be built by hand without
// one, as the monitor test does.
URLDataResult answerOf(int status, const QByteArray& body, HTTPHeaderFields headers = {}) {
  URLDataResult result;
  result.data = body;
  result.response.statusCode = status;
  result.response.headers = std::move(headers);
  return result;
}

// A monitor whose handler counts what it was called with.
struct CountingMonitor {
  std::shared_ptr<EntitlementsChangeMonitor> monitor = std::make_shared<EntitlementsChangeMonitor>();
  // Held by a shared pointer so that the handler and the test look at the same list.
  std::shared_ptr<QList<EntitlementsRefreshReason>> reasons = std::make_shared<QList<EntitlementsRefreshReason>>();
  CountingMonitor() {
    // The handler captures the pointer to the list, not this object. It therefore stays valid if a
    // CountingMonitor is copied or ends before its monitor does.
    monitor->setHandler([reasons = reasons](EntitlementsRefreshReason reason) { reasons->append(reason); });
  }
};

// Calls handleResponse directly, which either returns the body or throws. The table fixes where
// the line between the two runs, what the error carries and what is logged on the way.
TEST(APIClientResponse, AnswersBecomeABodyOrOneError) {
  // A replay notice comes with a 2xx status, so the status alone does not make an answer a
  // success: the body is inspected as well.
  const QByteArray replay = R"({"error":{"code":"IDEMPOTENT_REPLAY","message":"already done"}})";
  struct Case {
    const char* name;
    URLDataResult answer;
    std::optional<VornError::Kind> kind;  // absent: the body is handed on to decoding
    // Absent where the error has no parsed body. That holds for the HTML answer, for a code
    // outside "error", and also for replay notices, which keep the raw bytes instead.
    std::optional<QString> code;
    // Compared with the value in the error's parsed body. The 503 row sends "30" but expects
    // nothing, because its HTML gives no body that could hold the number.
    std::optional<qint64> retryAfter;
    // Lines logged as QtCriticalMsg; those of other severities go to defaultLines. In this table
    // an http error logs a line only if its error envelope could be read, while a replay notice
    // logs at the lower severity.
    QStringList errorLines;
    QStringList defaultLines;
  };
  // The status rows sit on both edges of the success range: 200 and 299 hand the body on, 199 and
  // 300 throw. A replay needs the exact upper-case code and a message; without either of them a
  // 200 answer is an ordinary body. Retry-After may have blanks around it or be negative, so " 12
  // " gives 12 and "-5" gives -5, but an HTTP date gives no number.
  const QList<Case> cases = {
      {"200", answerOf(200, "{}"), std::nullopt, std::nullopt, std::nullopt, {}, {}},
      {"299", answerOf(299, "{}"), std::nullopt, std::nullopt, std::nullopt, {}, {}},
      {"199", answerOf(199, "{}"), VornError::Kind::http, std::nullopt, std::nullopt, {}, {}},
      {"300", answerOf(300, "{}"), VornError::Kind::http, std::nullopt, std::nullopt, {}, {}},
      {"304", answerOf(304, ""), VornError::Kind::http, std::nullopt, std::nullopt, {}, {}},
      {"a replay notice",
       answerOf(200, replay),
       VornError::Kind::idempotentReplay,
       std::nullopt,
       std::nullopt,
       {},
       {QStringLiteral("IDEMPOTENT_REPLAY GET https://api.test/v1/x")}},
      {"a replay notice with a request id",
       answerOf(201, R"({"error":{"code":"IDEMPOTENT_REPLAY","message":"m","requestId":"r-7"}})"),
       VornError::Kind::idempotentReplay,
       std::nullopt,
       std::nullopt,
       {},
       {QStringLiteral("IDEMPOTENT_REPLAY GET https://api.test/v1/x requestId=r-7")}},
      {"a replay code in lower case is no replay",
       answerOf(200, R"({"error":{"code":"idempotent_replay","message":"m"}})"),
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"an error member without a message is no envelope",
       answerOf(200, R"({"error":{"code":"IDEMPOTENT_REPLAY"}})"),
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"503 HTML with Retry-After",
       answerOf(503, "<html>down</html>", {{"Retry-After", "30"}}),
       VornError::Kind::http,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"429 with blanks around its Retry-After",
       answerOf(429, R"({"error":{"code":"RATE_LIMITED","message":"m"}})", {{"retry-after", " 12 "}}),
       VornError::Kind::http,
       QStringLiteral("RATE_LIMITED"),
       12,
       {QStringLiteral("429 GET https://api.test/v1/x code=RATE_LIMITED")},
       {}},
      {"429 with a negative Retry-After",
       answerOf(429, R"({"error":{"code":"RATE_LIMITED","message":"m","requestId":"r-1"}})", {{"Retry-After", "-5"}}),
       VornError::Kind::http,
       QStringLiteral("RATE_LIMITED"),
       -5,
       {QStringLiteral("429 GET https://api.test/v1/x requestId=r-1 code=RATE_LIMITED")},
       {}},
      {"429 with an HTTP-date Retry-After",
       answerOf(429, R"({"error":{"code":"RATE_LIMITED","message":"m"}})",
                {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}),
       VornError::Kind::http,
       QStringLiteral("RATE_LIMITED"),
       std::nullopt,
       {QStringLiteral("429 GET https://api.test/v1/x code=RATE_LIMITED")},
       {}},
      {"a body whose code and message are not inside \"error\"",
       answerOf(400, R"({"code":"X","message":"m"})"),
       VornError::Kind::http,
       std::nullopt,
       std::nullopt,
       {},
       {}},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so that lines logged by an earlier row are not counted again.
    test::LogCapture log;
    EntitlementsChangeMonitor monitor;
    std::optional<VornError> error;
    QByteArray body;
    try {
      // Leaves error empty if the answer is accepted. Only VornError is caught; another exception
      // type would escape and fail the test.
      body = APIClient::handleResponse(c.answer, "GET", kURL, monitor);
    } catch (const VornError& thrown) {
      error = thrown;
    }
    if (!c.kind) {
      EXPECT_FALSE(error.has_value()) << c.name;
      // An accepted body is returned byte for byte, before any decoding.
      EXPECT_EQ(body, c.answer.data) << c.name;
    } else {
      // ASSERT and not EXPECT, because the checks below dereference the optional.
      ASSERT_TRUE(error.has_value()) << c.name;
      EXPECT_EQ(error->kind(), *c.kind) << c.name;
      if (*c.kind == VornError::Kind::http) {
        EXPECT_EQ(error->statusCode(), *c.answer.response.statusCode) << c.name;
      }
      if (*c.kind == VornError::Kind::idempotentReplay) {
        // The error has to carry the complete answer, not only the code that made it a replay.
        EXPECT_EQ(error->originalBody(), c.answer.data) << c.name;
      }
      EXPECT_EQ(error->body() ? std::optional<QString>(error->body()->error.code) : std::nullopt, c.code) << c.name;
      EXPECT_EQ(error->body() ? error->body()->retryAfterSeconds : std::nullopt, c.retryAfter) << c.name;
    }
    QStringList errorLines, defaultLines;
    for (const test::CapturedLine& line : log.lines()) {
      if (line.category != kNetworkLogCategory) continue;
      (line.type == QtCriticalMsg ? errorLines : defaultLines).append(line.text);
    }
    // Whole lists are compared, so an empty expected list also proves that the row logged nothing
    // in this category.
    EXPECT_EQ(errorLines, c.errorLines) << c.name;
    EXPECT_EQ(defaultLines, c.defaultLines) << c.name;
  }
}

// Decodes each body into a DatedRecord. Failures must arrive as a VornError of kind decoding that
// still holds the decoder's own exception inside.
TEST(APIClientResponse, DecodingFollowsTheBackEndRules) {
  struct Case {
    const char* name;
    QByteArray body;
    bool decodes;
    // Empty means that only the kind of the error is checked. The default lets rows leave it out.
    QString description = {};
  };
  // A date needs a time and a zone: "2024-05-01" and "2024-05-01T12:00:00" are refused, and so is
  // a number of seconds. Unknown keys such as "extra" are ignored. The last rows are bodies that
  // fail as JSON or as UTF-8 before any key can be read.
  const QList<Case> cases = {
      {"whole seconds", R"({"id":"a","at":"2024-05-01T12:00:00Z"})", true},
      {"a fraction", R"({"id":"a","at":"2024-05-01T12:00:00.250Z","extra":[1,2]})", true},
      {"an offset", R"({"id":"a","at":"2024-05-01T14:00:00+02:00"})", true},
      {"an upper-case UUID", R"({"id":"a","at":"2024-05-01T12:00:00Z","owner":"9F1B6D3E-57C2-4F71-9A5E-2B7C1D0E8A44"})",
       true},
      {"a null optional", R"({"id":"a","at":"2024-05-01T12:00:00Z","owner":null})", true},
      {"a date without time", R"({"id":"a","at":"2024-05-01"})", false,
       QStringLiteral("Invalid backend ISO-8601 date: 2024-05-01")},
      {"a date without zone", R"({"id":"a","at":"2024-05-01T12:00:00"})", false,
       QStringLiteral("Invalid backend ISO-8601 date: 2024-05-01T12:00:00")},
      {"a date as a number", R"({"id":"a","at":1714564800})", false},
      {"a missing key", R"({"at":"2024-05-01T12:00:00Z"})", false},
      {"an empty body", "", false},
      {"HTML", "<html></html>", false},
      {"truncated JSON", R"({"id":"a","at":"2024-0)", false},
      {"invalid UTF-8", "{\"id\":\"\xff\xfe\",\"at\":\"2024-05-01T12:00:00Z\"}", false},
  };
  for (const Case& c : cases) {
    try {
      const DatedRecord record = APIClient::decodeResponse<DatedRecord>(c.body);
      // Reached only when nothing was thrown, so for a row that should fail this reports the
      // missing exception.
      EXPECT_TRUE(c.decodes) << c.name;
      // The good rows all name one moment, since 14:00 at +02:00 is 12:00 UTC, and QDateTime
      // compares moments rather than spellings. The 250 ms are added by looking at the row's name,
      // so renaming "a fraction" would break the check.
      EXPECT_EQ(record.at,
                QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, QString(c.name) == "a fraction" ? 250 : 0), Qt::UTC))
          << c.name;
    } catch (const VornError& error) {
      EXPECT_FALSE(c.decodes) << c.name;
      EXPECT_EQ(error.kind(), VornError::Kind::decoding) << c.name;
      if (!c.description.isEmpty()) {
        try {
          // The decoder's error is kept as an exception_ptr; rethrowing it is the way to get back
          // at its type and its fields.
          std::rethrow_exception(error.underlying());
        } catch (const JsonDecodingError& decoding) {
          EXPECT_EQ(decoding.description(), c.description) << c.name;
          // The path is fixed because both rows with a description fail at the date. A described
          // failure at another key would need its own expected path.
          EXPECT_EQ(decoding.pathText(), QStringLiteral("at")) << c.name;
        } catch (...) {
          ADD_FAILURE() << c.name << ": not the decoder's error";
        }
      }
    }
  }
  // EmptyResponse accepts every well-formed answer and an empty one; nothing else.
  for (const char* body : {"", "{}", "[1,2]", "true", " \"text\" ", "null"})
    EXPECT_NO_THROW(APIClient::decodeResponse<EmptyResponse>(body)) << body;
  // None of these is one complete JSON value: a bare word, an object that is not closed, and "1
  // 2", where a second value follows a valid first one.
  for (const char* body : {"OK", "{", "1 2"}) {
    EXPECT_THROW(APIClient::decodeResponse<EmptyResponse>(body), VornError) << body;
  }
}

// Counts the notices given by the monitor when handleResponse runs, whether the answer is accepted
// or thrown as an error. A second part checks that results without an HTTP answer give none.
TEST(APIClientResponse, TheMonitorSeesEveryHTTPAnswerAndEveryRefusal) {
  const struct {
    const char* name;
    int status;
    QByteArray body;
    // The order matters: the changed version is reported before the refusal. Status 402 counts as
    // a refusal even with an empty body, as does the 403 with INSUFFICIENT_CREDITS, while the 400
    // conflict brings only the version notice.
    QList<EntitlementsRefreshReason> reasons;
  } cases[] = {
      {"200 with a new version", 200, "{}", {EntitlementsRefreshReason::versionChanged}},
      {"500 with a new version", 500, "{}", {EntitlementsRefreshReason::versionChanged}},
      {"402 without a body",
       402,
       "",
       {EntitlementsRefreshReason::versionChanged, EntitlementsRefreshReason::serverRejection}},
      {"403 INSUFFICIENT_CREDITS",
       403,
       R"({"error":{"code":"INSUFFICIENT_CREDITS","message":"m"}})",
       {EntitlementsRefreshReason::versionChanged, EntitlementsRefreshReason::serverRejection}},
      {"400 PROJECT_HEAD_CONFLICT",
       400,
       R"({"error":{"code":"PROJECT_HEAD_CONFLICT","message":"m"}})",
       {EntitlementsRefreshReason::versionChanged}},
  };
  for (const auto& c : cases) {
    CountingMonitor counting;
    // Gives the monitor "v1" as its starting version. This first sighting adds no notice, so the
    // versionChanged in each row comes from the "v2" that follows.
    counting.monitor->observeResponse(answerOf(200, "{}", {{"x-vorn-entitlements", "v1"}}).response);
    try {
      // Whether the answer throws is of no interest here, so the error is dropped; the notices
      // have to be there either way.
      APIClient::handleResponse(answerOf(c.status, c.body, {{"x-vorn-entitlements", "v2"}}), "GET", kURL,
                                *counting.monitor);
    } catch (const VornError&) {
    }
    EXPECT_EQ(*counting.reasons, c.reasons) << c.name;
  }
  // Neither a transport failure nor an answer that is not HTTP reaches the monitor.
  CountingMonitor counting;
  auto transport = std::make_shared<FakeAPITransport>();
  transport->enqueue(FakeAPITransport::failure(URLErrorCode::cancelled));
  // No status code is set, and that is what marks the answer as not being HTTP.
  URLDataResult notHTTP;
  // Differs from the "v1" observed below, so a monitor that saw this answer would report a change
  // and the final check would fail.
  notHTTP.response.headers.set("x-vorn-entitlements", "v9");
  transport->enqueue({notHTTP, {}});
  APIClient client(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))), std::nullopt, transport, {},
                   counting.monitor);
  // Without this starting version "v9" would be a first sighting, which gives no notice, and the
  // test would pass even if the monitor had been called.
  counting.monitor->observeResponse(answerOf(200, "{}", {{"x-vorn-entitlements", "v1"}}).response);
  // One call for each queued outcome: first the cancelled exchange, then the answer that is not
  // HTTP. Both reach the caller as network errors.
  for (int i = 0; i < 2; ++i) {
    const auto outcome = test::awaitTask(client.get<EmptyResponse>(QStringLiteral("/v1/me")));
    ASSERT_TRUE(outcome.errorAs<VornError>().has_value());
    EXPECT_EQ(outcome.errorAs<VornError>()->kind(), VornError::Kind::network);
  }
  EXPECT_TRUE(counting.reasons->isEmpty());
}

// --- The 401 rule, for every wrapper form ----------------------------------------------------------------------

struct WrapperForm {
  const char* name;
  QByteArray method;
  QByteArray contentType;
  // Absent means that the request has no body at all, which is not the same as an empty one.
  std::optional<QByteArray> body;
  // The wrappers return tasks of different types. Reducing them to a task without a value lets
  // them share one list.
  std::function<QCoro::Task<void>(const APIClient&)> call;
};

QList<WrapperForm> wrapperForms() {
  const QJsonObject body{{QStringLiteral("name"), QStringLiteral("A")}};
  // Has to remain the encoded form of the object above, since the sent bytes are compared with it.
  const QByteArray json = R"({"name":"A"})";
  const HTTPHeaderFields key{{"Idempotency-Key", "k-1"}};
  // The task is passed by value, so the coroutine's own frame keeps it alive until it has
  // finished. The lambda captures nothing, so its coroutine does not depend on the lambda object
  // still existing.
  auto discard = [](auto task) -> QCoro::Task<void> { co_await task; };
  const QString path = QStringLiteral("/v1/things");
  // The calls capture by value because the list outlives this function's locals. The bytes PUT and
  // the body-less DELETE already return a task without a value and need no discard. Forms without
  // a body still announce application/json.
  return {
      {"GET", "GET", "application/json", std::nullopt,
       [=](const APIClient& c) { return discard(c.get<BackendJSONValue>(path)); }},
      {"POST", "POST", "application/json", json,
       [=](const APIClient& c) { return discard(c.post<BackendJSONValue>(path, body, key)); }},
      {"PATCH", "PATCH", "application/json", json,
       [=](const APIClient& c) { return discard(c.patch<BackendJSONValue>(path, body, key)); }},
      {"JSON PUT", "PUT", "application/json", json,
       [=](const APIClient& c) { return discard(c.put<EmptyResponse>(path, body, key)); }},
      {"bytes PUT", "PUT", "image/jpeg", QByteArray("\xff\xd8jpeg"),
       [=](const APIClient& c) { return c.put(path, QByteArray("\xff\xd8jpeg"), "image/jpeg"); }},
      {"JSON DELETE", "DELETE", "application/json", json,
       [=](const APIClient& c) { return discard(c.deleteResource<EmptyResponse>(path, body, key)); }},
      {"body-less DELETE", "DELETE", "application/json", std::nullopt,
       [=](const APIClient& c) { return c.deleteResource(path); }},
  };
}

// Queues a 401 and then a 200 for each form, and expects one refresh and two requests.
TEST(APIClientSessionRetry, EveryFormRenewsOnceAfterA401) {
  for (const WrapperForm& form : wrapperForms()) {
    auto transport = std::make_shared<FakeAPITransport>();
    transport->enqueue(FakeAPITransport::answer(401, R"({"error":{"code":"TOKEN_EXPIRED","message":"m"}})"));
    transport->enqueue(FakeAPITransport::answer(200, "{}"));
    // Declared before the client whose refresh action refers to it, so that it is destroyed after
    // the client.
    int refreshes = 0;
    APIClient client(
        APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))), QStringLiteral("old"), transport,
        [&refreshes]() -> QCoro::Task<QString> {
          ++refreshes;
          co_return QStringLiteral("new");
        },
        std::make_shared<EntitlementsChangeMonitor>());
    EXPECT_TRUE(test::awaitTask(form.call(client)).succeeded()) << form.name;
    EXPECT_EQ(refreshes, 1) << form.name;
    // Stops here if a request is missing, as the next lines index both of them.
    ASSERT_EQ(transport->requests.size(), 2) << form.name;
    const URLRequest& first = transport->requests.at(0);
    const URLRequest& second = transport->requests.at(1);
    EXPECT_EQ(first.method, form.method) << form.name;
    EXPECT_EQ(first.url, QUrl(QStringLiteral("https://api.test/v1/things"))) << form.name;
    EXPECT_EQ(first.headers.value("content-type"), form.contentType) << form.name;
    EXPECT_EQ(first.body, form.body) << form.name;
    EXPECT_EQ(first.headers.value("authorization"), QByteArray("Bearer old")) << form.name;
    EXPECT_EQ(second.headers.value("authorization"), QByteArray("Bearer new")) << form.name;
    // Everything but the token goes out again as it was.
    URLRequest withOldToken = second;
    // Only the token may differ. Once "Bearer new" is set back to "Bearer old", the repeated
    // request has to equal the first as a whole, idempotency key and body included.
    withOldToken.headers.set("Authorization", "Bearer old");
    EXPECT_EQ(withOldToken, first) << form.name;
  }
}

// Fixes when a refused call is renewed. It takes a 401, a refresh action and a code other than
// MFA_REQUIRED, and it happens once per call.
TEST(APIClientSessionRetry, TheOneRuleFor401) {
  const QByteArray mfa = R"({"error":{"code":"MFA_REQUIRED","message":"m"}})";
  const QByteArray expired = R"({"error":{"code":"TOKEN_EXPIRED","message":"m"}})";
  using Outcome = FakeAPITransport::Outcome;
  struct Case {
    const char* name;
    // False leaves the refresh action an empty function, which is how a client without one is
    // made.
    bool canRefresh;
    bool refreshFails;
    // Absent means that the first request goes out with no Authorization header.
    std::optional<QString> token;
    QList<Outcome> script;
    std::optional<VornError::Kind> kind;  // absent: success
    // Zero for errors that are not of kind http; not looked at when the call succeeds.
    int status;
    int refreshes;
    int requests;
  };
  // In the first row the 401 leads to one refresh, the repeat gets the 200, and the counts are 1
  // and 2. With two 401s the counts are the same and the second 401 is thrown, so renewal cannot
  // loop. The 403 row carries the same TOKEN_EXPIRED code and is not renewed: the status decides.
  // MFA_REQUIRED becomes its own kind only where a refresh action exists, and then no refresh is
  // made.
  const QList<Case> cases = {
      {"renewed and repeated",
       true,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, expired), FakeAPITransport::answer(200, "{}")},
       std::nullopt,
       0,
       1,
       2},
      {"a 401 without a readable body is renewed too",
       true,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, "<html/>"), FakeAPITransport::answer(200, "{}")},
       std::nullopt,
       0,
       1,
       2},
      {"a second 401 comes back as it is",
       true,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, expired), FakeAPITransport::answer(401, expired)},
       VornError::Kind::http,
       401,
       1,
       2},
      {"MFA_REQUIRED is its own error",
       true,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, mfa)},
       VornError::Kind::mfaRequired,
       0,
       0,
       1},
      {"MFA_REQUIRED without a refresh action stays a 401",
       false,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, mfa)},
       VornError::Kind::http,
       401,
       0,
       1},
      {"no refresh action",
       false,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, expired)},
       VornError::Kind::http,
       401,
       0,
       1},
      {"403 is not renewed",
       true,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(403, expired)},
       VornError::Kind::http,
       403,
       0,
       1},
      {"500 is not renewed",
       true,
       false,
       QStringLiteral("old"),
       {FakeAPITransport::answer(500, "")},
       VornError::Kind::http,
       500,
       0,
       1},
      {"a failed renewal is what the caller hears",
       true,
       true,
       QStringLiteral("old"),
       {FakeAPITransport::answer(401, expired)},
       VornError::Kind::sessionInvalidated,
       0,
       1,
       1},
      {"no token at first, the renewed one on the repeat",
       true,
       false,
       std::nullopt,
       {FakeAPITransport::answer(401, expired), FakeAPITransport::answer(200, "{}")},
       std::nullopt,
       0,
       1,
       2},
  };
  for (const Case& c : cases) {
    auto transport = std::make_shared<FakeAPITransport>();
    for (const Outcome& outcome : c.script) transport->enqueue(outcome);
    int refreshes = 0;
    APIClient::RefreshAccessToken refresh;
    if (c.canRefresh) {
      refresh = [&refreshes, fails = c.refreshFails]() -> QCoro::Task<QString> {
        // Counted before the possible throw, so a failed renewal still shows as one refresh.
        ++refreshes;
        if (fails) throw VornError::sessionInvalidated(QStringLiteral("AUTH_REFRESH_INVALID"));
        co_return QStringLiteral("new");
      };
    }
    APIClient client(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))), c.token, transport, refresh,
                     std::make_shared<EntitlementsChangeMonitor>());
    const Awaited<BackendJSONValue> outcome = test::awaitTask(client.get<BackendJSONValue>(QStringLiteral("/v1/me")));
    ASSERT_TRUE(outcome.finished) << c.name;
    if (!c.kind) {
      EXPECT_TRUE(outcome.succeeded()) << c.name;
    } else {
      const std::optional<VornError> error = outcome.errorAs<VornError>();
      ASSERT_TRUE(error.has_value()) << c.name;
      EXPECT_EQ(error->kind(), *c.kind) << c.name;
      // Compared for each kind of error, which also checks that kinds other than http report 0.
      EXPECT_EQ(error->statusCode(), c.status) << c.name;
      if (*c.kind == VornError::Kind::mfaRequired) {
        EXPECT_EQ(error->body()->error.code, QStringLiteral("MFA_REQUIRED"));
      }
    }
    EXPECT_EQ(refreshes, c.refreshes) << c.name;
    ASSERT_EQ(transport->requests.size(), c.requests) << c.name;
    // Compares optionals, so a client without a token must send no header at all rather than an
    // empty one.
    EXPECT_EQ(transport->requests.first().headers.value("authorization"),
              c.token ? std::optional<QByteArray>("Bearer " + c.token->toUtf8()) : std::nullopt)
        << c.name;
    if (c.requests == 2) {
      EXPECT_EQ(transport->requests.at(1).headers.value("authorization"), QByteArray("Bearer new")) << c.name;
    }
  }
}

// Encoding comes before sending: the error reaches the caller as JsonEncodingError, not wrapped in
// a VornError, with neither a request nor a refresh made. No answer is queued, because none should
// be asked for.
TEST(APIClientSessionRetry, ABodyThatCannotBeEncodedSendsNothing) {
  auto transport = std::make_shared<FakeAPITransport>();
  int refreshes = 0;
  APIClient client(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))), QStringLiteral("t"), transport,
                   [&refreshes]() -> QCoro::Task<QString> {
                     ++refreshes;
                     co_return QStringLiteral("n");
                   });
  // NaN has no JSON form, so encoding this object must fail.
  const BackendJSONValue notFinite(BackendJSONValue::Object{{QStringLiteral("x"), std::nan("")}});
  const auto outcome = test::awaitTask(client.post<EmptyResponse>(QStringLiteral("/v1/things"), notFinite));
  EXPECT_TRUE(outcome.errorAs<JsonEncodingError>().has_value());
  EXPECT_TRUE(transport->requests.isEmpty());
  EXPECT_EQ(refreshes, 0);
}

// --- Request construction and its safety ------------------------------------------------------------------------

TEST(APIClientRequest, HeadersFollowTheFixedOrderAndTheCallersExtrasWin) {
  APIClient client(APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))), QString(),
                   std::make_shared<FakeAPITransport>());
  // Builds the request without sending it. The extras replace a default header, "accept", and name
  // one header twice in different case, to show that names are matched without regard to case and
  // that the later entry wins.
  const URLRequest request = client.makeRequest(
      {"GET", QStringLiteral("/v1/credits/ledger?cursor=a%20b&limit=2"), std::nullopt,
       HTTPHeaderFields{{"accept", "text/plain"}, {"X-Device-Label", "Desk"}, {"x-device-label", "Laptop"}},
       QString()});
  // The query arrives already encoded and has to stay so: "a%20b" may become neither "a b" nor
  // "a%2520b".
  EXPECT_EQ(request.url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://api.test/v1/credits/ledger?cursor=a%20b&limit=2"));
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(60'000));
  EXPECT_FALSE(request.body.has_value());
  QList<QByteArray> names;
  for (const auto& [name, value] : request.headers.fields()) names.append(name);
  // A replaced header keeps its place in the order but takes the spelling of the replacement:
  // "accept" stands second, where the default was, and the two device labels leave one entry in
  // the later spelling.
  EXPECT_EQ(names, (QList<QByteArray>{"Content-Type", "accept", "User-Agent", "Authorization", "x-device-label"}));
  EXPECT_EQ(request.headers.value("Accept"), QByteArray("text/plain"));
  EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer ")) << "an empty token still is one";
  EXPECT_EQ(request.headers.value("X-Device-Label"), QByteArray("Laptop"));
}

// Pairs a configured origin with a path or a full address and counts the requests that go out. A
// refused pair must fail with a configuration error before the transport is called.
TEST(APIClientRequest, TheTokenNeverLeavesTheOrigin) {
  auto transport = std::make_shared<FakeAPITransport>();
  // A path may be a full address only if scheme, host and port match the origin.
  // "//evil.example/v1/me" looks like a path but names another host when resolved. Plain http is
  // accepted for the loopback hosts only, and ftp is refused even for a simple path.
  const struct {
    const char* origin;
    const char* path;
    bool sent;
  } cases[] = {
      {"https://api.test", "/v1/me", true},
      {"https://api.test", "https://api.test/v1/me", true},
      {"https://api.test", "//evil.example/v1/me", false},
      {"https://api.test", "https://evil.example/v1/me", false},
      {"https://api.test", "http://api.test/v1/me", false},
      {"https://api.test", "https://api.test:8443/v1/me", false},
      {"http://127.0.0.1:8080", "/v1/me", true},
      {"http://localhost:8080", "/v1/me", true},
      {"http://[::1]:8080", "/v1/me", true},
      {"http://api.example.com", "/v1/me", false},
      {"ftp://api.test", "/v1/me", false},
  };
  for (const auto& c : cases) {
    // Queued for refused rows too, so that a request sent by mistake would succeed and show up in
    // the count.
    transport->enqueue(FakeAPITransport::answer(200, "{}"));
    APIClient client(APIEnvironment::fixed(QUrl(QString::fromUtf8(c.origin))), QStringLiteral("secret"), transport, {},
                     std::make_shared<EntitlementsChangeMonitor>());
    // Rows that send share one transport, so the growth of the list is checked and not its length.
    const qsizetype before = transport->requests.size();
    const auto outcome = test::awaitTask(client.get<EmptyResponse>(QString::fromUtf8(c.path)));
    EXPECT_EQ(transport->requests.size() - before, c.sent ? 1 : 0) << c.origin << " " << c.path;
    if (!c.sent) {
      ASSERT_TRUE(outcome.errorAs<VornError>().has_value()) << c.path;
      EXPECT_EQ(outcome.errorAs<VornError>()->kind(), VornError::Kind::configuration) << c.path;
      // A refused row leaves its answer in the queue. The new transport drops it, so the next row
      // starts with its own answer only.
      transport = std::make_shared<FakeAPITransport>();
    }
  }
}

// An identifier put into a path must remain a single segment after the URL is resolved, whatever
// characters it holds.
TEST(APIClientRequest, IdentifiersStayOneSegment) {
  const struct {
    const char* id;
    const char* segment;
  } cases[] = {
      {"sess_01", "sess_01"}, {"../admin", "..%2Fadmin"}, {"a?b=c", "a%3Fb%3Dc"},
      {"x#frag", "x%23frag"}, {"a b", "a%20b"},           {"é", "%C3%A9"},
  };
  for (const auto& c : cases) {
    const QString segment = APIClient::pathSegment(QString::fromUtf8(c.id));
    EXPECT_EQ(segment, QString::fromUtf8(c.segment)) << c.id;
    const QUrl url =
        APIClient::resolveURL(QStringLiteral("/v1/auth/sessions/") + segment, QUrl(QStringLiteral("https://api.test")));
    // Read fully encoded to show that resolving kept the escapes. If "..%2Fadmin" were decoded on
    // the way, the path would lead out of /sessions/.
    EXPECT_EQ(url.path(QUrl::FullyEncoded), QStringLiteral("/v1/auth/sessions/") + segment) << c.id;
    EXPECT_FALSE(url.hasQuery()) << c.id;
    EXPECT_FALSE(url.hasFragment()) << c.id;
  }
  // Encoding cannot help here, because dots are left as they are: "." and ".." would be taken as
  // steps in the path, and an empty identifier would address the collection itself. They are
  // refused instead.
  for (const char* unusable : {"", ".", ".."}) {
    try {
      APIClient::pathSegment(QString::fromUtf8(unusable));
      ADD_FAILURE() << "\"" << unusable << "\" became a segment";
    } catch (const VornError& error) {
      EXPECT_EQ(error.kind(), VornError::Kind::configuration) << unusable;
    }
  }
  // The identifiers are given in upper case with braces, while the paths must have them in lower
  // case without.
  const QUuid project = QUuid::fromString(QStringLiteral("{9F1B6D3E-57C2-4F71-9A5E-2B7C1D0E8A44}"));
  const QUuid revision = QUuid::fromString(QStringLiteral("{0A1B2C3D-4E5F-4061-8728-394A5B6C7D8E}"));
  EXPECT_EQ(ProjectsAPIPath::assetDownloadURLs(project),
            QStringLiteral("/v1/projects/9f1b6d3e-57c2-4f71-9a5e-2b7c1d0e8a44/assets/download-urls"));
  EXPECT_EQ(ProjectsAPIPath::headRevision(project),
            QStringLiteral("/v1/projects/9f1b6d3e-57c2-4f71-9a5e-2b7c1d0e8a44/revisions/head"));
  EXPECT_EQ(ProjectsAPIPath::revision(project, revision),
            QStringLiteral(
                "/v1/projects/9f1b6d3e-57c2-4f71-9a5e-2b7c1d0e8a44/revisions/0a1b2c3d-4e5f-4061-8728-394a5b6c7d8e"));
}

// --- Utilities -----------------------------------------------------------------------------------------------------

TEST(APIClientUtilities, RetryAfterIsWholeSignedSeconds) {
  // Blanks around the number and a sign are accepted. The limits of qint64 are still read exactly,
  // but one above the maximum gives no value instead of a clamped one. Fractions, dates and two
  // numbers give none either.
  const struct {
    std::optional<const char*> header;
    std::optional<qint64> seconds;
  } cases[] = {
      {" 120 ", 120},
      {"\t30\r\n", 30},
      {"+5", 5},
      {"-3", -3},
      {"0", 0},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {"9223372036854775808", std::nullopt},
      {"1234567890123456789012345", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"1 2", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    URLResponse response;
    response.statusCode = 429;
    // Leaves the header out for the last row, which is a different case from the row with an empty
    // header.
    if (c.header) response.headers.set("Retry-After", *c.header);
    EXPECT_EQ(APIClient::retryAfterSeconds(response), c.seconds) << c.header.value_or("(none)");
  }
}

TEST(APIClientUtilities, RetryDelaysStayInTheirJitteredRanges) {
  // The delays are random, so one draw proves little; the ranges are checked on many draws.
  for (int i = 0; i < 500; ++i) {
    // Attempts 0 and 1 share a range, which is 0.5 s plus or minus a quarter: 0.375 to 0.625. For
    // attempt 3 the middle is 2 s, which gives 1.5 to 2.5.
    for (const qint64 attempt : {0, 1}) {
      EXPECT_GE(APIClient::transportRetryDelay(attempt), 0.375);
      EXPECT_LE(APIClient::transportRetryDelay(attempt), 0.625);
    }
    EXPECT_GE(APIClient::transportRetryDelay(3), 1.5);
    EXPECT_LE(APIClient::transportRetryDelay(3), 2.5);
    EXPECT_GE(APIClient::httpRetryDelay(2), 1.5);
    EXPECT_LE(APIClient::httpRetryDelay(2), 2.5);
    // A negative attempt number must still give a real pause, not zero or less.
    EXPECT_GE(APIClient::transportRetryDelay(-4), 0.05);
  }
}

TEST(APIClientUtilities, OnlySevenURLLoadingCodesAreTransient) {
  int transient = 0;
  for (const URLErrorCode code :
       {URLErrorCode::unknown, URLErrorCode::cancelled, URLErrorCode::badURL, URLErrorCode::timedOut,
        URLErrorCode::unsupportedURL, URLErrorCode::cannotFindHost, URLErrorCode::cannotConnectToHost,
        URLErrorCode::networkConnectionLost, URLErrorCode::dnsLookupFailed, URLErrorCode::httpTooManyRedirects,
        URLErrorCode::resourceUnavailable, URLErrorCode::notConnectedToInternet, URLErrorCode::badServerResponse,
        URLErrorCode::userAuthenticationRequired, URLErrorCode::secureConnectionFailed,
        URLErrorCode::serverCertificateUntrusted}) {
    // The bool result adds 0 or 1, so the sum is the number of codes regarded as worth a retry.
    transient += APIClient::isTransientTransportError(
        std::make_exception_ptr(NetworkFailure(code, QNetworkReply::UnknownNetworkError)));
  }
  EXPECT_EQ(transient, 7);
  EXPECT_FALSE(APIClient::isTransientTransportError(std::make_exception_ptr(DecodingFailure(QStringLiteral("x")))));
  EXPECT_FALSE(APIClient::isTransientTransportError(std::make_exception_ptr(OperationCancelled())));
  // An empty exception_ptr must not be rethrown, as that is undefined, so the function has to
  // recognise it beforehand.
  EXPECT_FALSE(APIClient::isTransientTransportError({}));
}

TEST(APIClientUtilities, TheUserAgentKeepsTheFormTheBackEndReads) {
  // The tests set no application version and the build no build number.
  const QString agent = QString::fromUtf8(APIClient::userAgent());
  // The expected text stops before the system version, which depends on the machine; the next
  // check covers only the closing bracket after it.
  EXPECT_TRUE(agent.startsWith(QStringLiteral("RazoVadodo-macOS/0.0 (0; macOS "))) << agent.toStdString();
  EXPECT_TRUE(agent.endsWith(QLatin1Char(')'))) << agent.toStdString();
  EXPECT_EQ(APIClient::userAgent(), APIClient::userAgent());
}

}  // namespace
}  // namespace vorn
