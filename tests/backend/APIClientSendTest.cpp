/*
 * Runs APIClient::send against queued outcomes and checks how many requests go out, how long the
 * pauses between them are, what is logged and which error finally gets out. SendFixture puts a
 * recorder in place of the client's sleep, so pauses of several seconds become numbers to compare
 * and cost no time. Outcomes must be queued before the send, since the fake transport uses them up
 * in order. The later tests leave the table behind and cover cancelling, encoding on another
 * thread and the real sleeper.
 */
#include "backend/APIClient.h"
#include "backend/BackendJSONValue.h"
#include "backend/CaughtErrors.h"
#include "backend/VornError.h"
#include "support/AwaitTask.h"
#include "support/FakeAPITransport.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace vorn {
namespace {

using test::Awaited;
using test::FakeAPITransport;
using Outcome = FakeAPITransport::Outcome;

const QString kNetworkCategory = QStringLiteral("studio.vorn.editor.network");

// The code is inserted as it stands, so it must not need JSON escaping.
QByteArray envelope(const char* code) { return QByteArray(R"({"error":{"code":")") + code + R"(","message":"m"}})"; }

// Without a code the body is HTML, so the client finds no error envelope in it. The wait is passed
// as text to allow values that do not fit a number type.
Outcome refused(int status, const char* code = nullptr, const char* retryAfter = nullptr) {
  HTTPHeaderFields headers;
  if (retryAfter) headers.set("Retry-After", retryAfter);
  return FakeAPITransport::answer(status, code ? envelope(code) : QByteArray("<html>busy</html>"), headers);
}

Outcome ok() { return FakeAPITransport::answer(200, R"({"ok":true})"); }

Outcome transport(URLErrorCode code) { return FakeAPITransport::failure(code); }

// A client of a fixed https origin over a scripted transport, its waits recorded instead of slept.
struct SendFixture {
  // Must stay above the client, because members are initialised in the order of their declaration
  // and the client's initialiser uses this pointer.
  std::shared_ptr<FakeAPITransport> transport = std::make_shared<FakeAPITransport>();
  test::RecordedWaits waits;
  APIClient client{APIEnvironment::fixed(QUrl(QStringLiteral("https://api.test"))),
                   QStringLiteral("tok"),
                   transport,
                   {},
                   std::make_shared<EntitlementsChangeMonitor>()};

  // Replaces the real pause before any send can start. A test that wants to wait for real sets
  // sleep again.
  SendFixture() { client.sleep = waits.sleeper(); }

  Awaited<QByteArray> send() {
    return test::awaitTask(APIClient::send(client, {"GET", QStringLiteral("/v1/me"), std::nullopt, {}, client.token}));
  }
};

// Bounds for one recorded pause. Computed delays are random within a range; a wait named by the
// server is exact and written with equal bounds, such as {7, 7}.
struct WaitRange {
  double low;
  double high;
};

// Each row scripts the outcomes of up to three attempts and states which of them are retried,
// after what pause, and what the caller gets in the end.
TEST(APIClientSend, RetriesAndWhatFinallyEscapes) {
  // Each range is a middle value plus or minus a quarter. The middle doubles with the attempt,
  // from 0.5 s to 1 s after transport failures and from 1 s to 2 s after refusals, which is why
  // transport2 and http1 are equal.
  const WaitRange transport1{0.375, 0.625}, transport2{0.75, 1.25}, http1{0.75, 1.25}, http2{1.5, 2.5};
  // The number in the line is that of the attempt that has just failed, out of three.
  const QString retry1 = QStringLiteral("Transport failure, retrying GET /v1/me — attempt 1/3");
  const QString retry2 = QStringLiteral("Transport failure, retrying GET /v1/me — attempt 2/3");
  struct Case {
    const char* name;
    QList<Outcome> script;
    // Absent: the send returns the body.
    std::optional<VornError::Kind> kind;
    int status;
    // Absent when the wrapped error is not a URL-loading error, as in the DecodingFailure row.
    std::optional<URLErrorCode> networkCode;
    int requests;
    // One entry for each pause between two requests. There is none after the last attempt, so
    // three failures give two waits.
    QList<WaitRange> waits;
    QStringList logLines;
    std::optional<qint64> rateLimitedAfter = std::nullopt;
    std::optional<QString> code = std::nullopt;
  };
  // A 429 waits as long as it asks if the number is positive and at most a minute: "7" gives 7 s,
  // "0" and "-3" fall back to the computed delay, and "61" ends the send at once. The number
  // counts only with a readable error body, so HTML with "7" waits about 1 s. Both kinds of
  // failure share one attempt counter: after a transport failure, a 429 is attempt 2 and waits in
  // http2, not http1.
  const QList<Case> cases = {
      {"success at once", {ok()}, std::nullopt, 0, std::nullopt, 1, {}, {}},
      {"three time-outs",
       {transport(URLErrorCode::timedOut), transport(URLErrorCode::timedOut), transport(URLErrorCode::timedOut)},
       VornError::Kind::network,
       0,
       URLErrorCode::timedOut,
       3,
       {transport1, transport2},
       {retry1, retry2}},
      {"a cancelled exchange is not retried",
       {transport(URLErrorCode::cancelled)},
       VornError::Kind::network,
       0,
       URLErrorCode::cancelled,
       1,
       {},
       {}},
      {"a bad server answer is not retried",
       {transport(URLErrorCode::badServerResponse)},
       VornError::Kind::network,
       0,
       URLErrorCode::badServerResponse,
       1,
       {},
       {}},
      {"an error that is no URL-loading error",
       {FakeAPITransport::thrown(std::make_exception_ptr(DecodingFailure(QStringLiteral("x"))))},
       VornError::Kind::network,
       0,
       std::nullopt,
       1,
       {},
       {}},
      {"an answer that is not HTTP",
       {FakeAPITransport::notHTTP()},
       VornError::Kind::network,
       0,
       URLErrorCode::badServerResponse,
       1,
       {},
       {}},
      {"429 asking for 7 s", {refused(429, "RATE_LIMITED", "7"), ok()}, std::nullopt, 0, std::nullopt, 2, {{7, 7}}, {}},
      {"429 asking for 0 s", {refused(429, "RATE_LIMITED", "0"), ok()}, std::nullopt, 0, std::nullopt, 2, {http1}, {}},
      {"429 asking for -3 s",
       {refused(429, "RATE_LIMITED", "-3"), ok()},
       std::nullopt,
       0,
       std::nullopt,
       2,
       {http1},
       {}},
      {"429 without a body",
       {refused(429, nullptr, "7"), refused(429), ok()},
       std::nullopt,
       0,
       std::nullopt,
       3,
       {http1, http2},
       {}},
      {"429 three times",
       {refused(429, "RATE_LIMITED", "1"), refused(429, "RATE_LIMITED", "2"), refused(429, "RATE_LIMITED", "3")},
       VornError::Kind::rateLimited,
       0,
       std::nullopt,
       3,
       {{1, 1}, {2, 2}},
       {},
       3,
       QStringLiteral("RATE_LIMITED")},
      {"429 three times, the last without a body",
       {refused(429, "RATE_LIMITED", "1"), refused(429, "RATE_LIMITED", "2"), refused(429, nullptr, "3")},
       VornError::Kind::rateLimited,
       0,
       std::nullopt,
       3,
       {{1, 1}, {2, 2}},
       {}},
      {"429 asking for more than a minute ends at once",
       {refused(429, "RATE_LIMITED", "61")},
       VornError::Kind::rateLimited,
       0,
       std::nullopt,
       1,
       {},
       {},
       61,
       QStringLiteral("RATE_LIMITED")},
      {"429 asking for the largest 64-bit wait",
       {refused(429, "RATE_LIMITED", "9223372036854775807")},
       VornError::Kind::rateLimited,
       0,
       std::nullopt,
       1,
       {},
       {},
       std::numeric_limits<qint64>::max(),
       QStringLiteral("RATE_LIMITED")},
      {"429 asking for a 25-digit wait counts as no wait",
       {refused(429, "RATE_LIMITED", "1234567890123456789012345"), ok()},
       std::nullopt,
       0,
       std::nullopt,
       2,
       {http1},
       {}},
      {"502 PROVIDER_5XX three times",
       {refused(502, "PROVIDER_5XX"), refused(502, "PROVIDER_5XX"), refused(502, "PROVIDER_5XX")},
       VornError::Kind::http,
       502,
       std::nullopt,
       3,
       {http1, http2},
       {},
       std::nullopt,
       QStringLiteral("PROVIDER_5XX")},
      {"500 INTERNAL_ERROR ignores its Retry-After",
       {refused(500, "INTERNAL_ERROR", "30"), ok()},
       std::nullopt,
       0,
       std::nullopt,
       2,
       {http1},
       {}},
      {"504 PROVIDER_TIMEOUT then success",
       {refused(504, "PROVIDER_TIMEOUT"), ok()},
       std::nullopt,
       0,
       std::nullopt,
       2,
       {http1},
       {}},
      {"another code is not retried",
       {refused(500, "SOMETHING_ELSE")},
       VornError::Kind::http,
       500,
       std::nullopt,
       1,
       {},
       {},
       std::nullopt,
       QStringLiteral("SOMETHING_ELSE")},
      {"an error status without a body is not retried",
       {refused(503)},
       VornError::Kind::http,
       503,
       std::nullopt,
       1,
       {},
       {}},
      {"transport, 429, transport",
       {transport(URLErrorCode::networkConnectionLost), refused(429, "RATE_LIMITED"),
        transport(URLErrorCode::networkConnectionLost)},
       VornError::Kind::network,
       0,
       URLErrorCode::networkConnectionLost,
       3,
       {transport1, http2},
       {QStringLiteral("Transport failure, retrying GET /v1/me — attempt 1/3")}},
      {"429, then a transport failure waits by the attempt number",
       {refused(429, "RATE_LIMITED"), transport(URLErrorCode::cannotConnectToHost), ok()},
       std::nullopt,
       0,
       std::nullopt,
       3,
       {http1, transport2},
       {retry2}},
      {"success on the third attempt",
       {transport(URLErrorCode::notConnectedToInternet), transport(URLErrorCode::dnsLookupFailed), ok()},
       std::nullopt,
       0,
       std::nullopt,
       3,
       {transport1, transport2},
       {retry1, retry2}},
  };
  for (const Case& c : cases) {
    SendFixture fixture;
    for (const Outcome& outcome : c.script) fixture.transport->enqueue(outcome);
    test::LogCapture log;
    const Awaited<QByteArray> outcome = fixture.send();
    ASSERT_TRUE(outcome.finished) << c.name;
    if (!c.kind) {
      EXPECT_TRUE(outcome.succeeded()) << c.name;
      EXPECT_EQ(outcome.value.value_or(QByteArray()), QByteArray(R"({"ok":true})")) << c.name;
    } else {
      const std::optional<VornError> error = outcome.errorAs<VornError>();
      ASSERT_TRUE(error.has_value()) << c.name;
      EXPECT_EQ(error->kind(), *c.kind) << c.name;
      // Zero for each kind but http; an exhausted 429 becomes rateLimited and no longer reports
      // its status.
      EXPECT_EQ(error->statusCode(), c.status) << c.name;
      if (*c.kind == VornError::Kind::network) {
        EXPECT_EQ(test::networkCodeOf(error), c.networkCode) << c.name;
      }
      if (*c.kind == VornError::Kind::rateLimited) {
        EXPECT_EQ(error->retryAfterSeconds(), c.rateLimitedAfter) << c.name;
      }
      // The body comes from the last answer, so three 429s of which the last is HTML end without a
      // code.
      EXPECT_EQ(error->body() ? std::optional<QString>(error->body()->error.code) : std::nullopt, c.code) << c.name;
    }
    EXPECT_EQ(fixture.transport->requests.size(), c.requests) << c.name;
    // Stops the test on a wrong count, because the loop below reads both lists by the same index.
    ASSERT_EQ(fixture.waits.seconds->size(), c.waits.size()) << c.name;
    for (qsizetype i = 0; i < c.waits.size(); ++i) {
      EXPECT_GE(fixture.waits.seconds->at(i), c.waits.at(i).low) << c.name << " wait " << i;
      EXPECT_LE(fixture.waits.seconds->at(i), c.waits.at(i).high) << c.name << " wait " << i;
    }
    // Refusals with a readable body log to this category too, so only the retry lines are kept for
    // the comparison.
    const QStringList retries = log.texts(kNetworkCategory).filter(QStringLiteral("Transport failure"));
    EXPECT_EQ(retries, c.logLines) << c.name;
  }
}

// Goes through a transport failure, a refusal and a success, so both reasons for a retry are
// covered. The idempotency key must be the same each time, or the server could not recognise the
// repeated POST.
TEST(APIClientSend, EveryAttemptSendsTheSameRequest) {
  SendFixture fixture;
  fixture.transport->enqueue(transport(URLErrorCode::timedOut));
  fixture.transport->enqueue(refused(429, "RATE_LIMITED", "1"));
  fixture.transport->enqueue(ok());
  const Awaited<QByteArray> outcome = test::awaitTask(
      APIClient::send(fixture.client, {"POST", QStringLiteral("/v1/jobs"), QByteArray(R"({"a":1})"),
                                       HTTPHeaderFields{{"Idempotency-Key", "key-1"}}, fixture.client.token}));
  ASSERT_TRUE(outcome.succeeded());
  ASSERT_EQ(fixture.transport->requests.size(), 3);
  EXPECT_EQ(fixture.transport->requests.at(0), fixture.transport->requests.at(1));
  EXPECT_EQ(fixture.transport->requests.at(0), fixture.transport->requests.at(2));
  EXPECT_EQ(fixture.transport->requests.at(0).headers.value("idempotency-key"), QByteArray("key-1"));
}

TEST(APIClientSend, CancellingDuringAWaitEndsTheSendAtOnce) {
  SendFixture fixture;
  fixture.client.sleep = &APIClient::retrySleep;  // the real pause, 7 s long
  fixture.transport->enqueue(refused(429, "RATE_LIMITED", "7"));
  // Never to be used: if the send went on after the cancelled wait, this answer would make it
  // succeed and the checks below would fail.
  fixture.transport->enqueue(ok());
  // A token of its own: the default one is shared with every client in flight.
  const CancellationToken cancel;
  fixture.client.cancellation = cancel;
  // Fires while the send is in its 7 s pause. The lambda holds a copy of the token, and cancelling
  // the copy has to reach the client's.
  QTimer::singleShot(20, [cancel] { cancel.cancel(); });
  // How soon the send ends is measured by bench_backend_waits (BM_CancellingDuringARetryWaitEndsTheSend).
  const Awaited<QByteArray> outcome = fixture.send();
  ASSERT_TRUE(outcome.finished);
  // Cancelling surfaces as OperationCancelled itself, not wrapped in a VornError.
  EXPECT_TRUE(outcome.errorAs<OperationCancelled>().has_value());
  EXPECT_EQ(fixture.transport->requests.size(), 1) << "no request after the cancelled wait";
}

TEST(APIClientSend, CancellingADefaultTokenLeavesClientsMadeLaterUncancelled) {
  SendFixture first;
  // Cancels the token the client got by default, not one set by the test. The fixture made
  // afterwards must start with a token that is still live.
  first.client.cancellation.cancel();
  SendFixture later;
  EXPECT_FALSE(later.client.cancellation.isCancelled());
  later.transport->enqueue(ok());
  EXPECT_TRUE(later.send().succeeded());
  ASSERT_EQ(later.transport->requests.size(), 1);
}

// A body too long to encode on the main thread, which notes where it was encoded.
struct LongBody {
  // Asks the client to encode this type on another thread.
  static constexpr bool kEncodedInBackground = true;
  QList<double> values;
  // Shared, so that copies of the body write to the same place, since toJson may run on a copy.
  // Atomic, because it is written on one thread and read on another. Null means that toJson has
  // not run.
  std::shared_ptr<std::atomic<QThread*>> encodedOn = std::make_shared<std::atomic<QThread*>>(nullptr);

  void toJson(JsonObjectWriter& writer) const {
    encodedOn->store(QThread::currentThread());
    writer.put("values", values);
  }
};

TEST(APIClientSend, ALongBodyIsEncodedOffTheMainThreadAndItsFailureSendsNothing) {
  SendFixture fixture;
  // One answer for two posts: the second fails while encoding and must not ask for one.
  fixture.transport->enqueue(ok());
  LongBody body;
  body.values = {1.5, -2, 1e300};
  const Awaited<BackendJSONValue> answer =
      test::awaitTask(fixture.client.post<BackendJSONValue>(QStringLiteral("/v1/long"), body));
  ASSERT_TRUE(answer.succeeded());
  ASSERT_EQ(fixture.transport->requests.size(), 1);
  EXPECT_EQ(fixture.transport->requests.at(0).body, QByteArray(R"({"values":[1.5,-2,1e+300]})"));
  // Needed before the next check, which a null pointer would pass without any encoding having
  // taken place.
  ASSERT_NE(body.encodedOn->load(), nullptr);
  EXPECT_NE(body.encodedOn->load(), QCoreApplication::instance()->thread());

  // A value with no JSON form fails the request with the encoder's own error, and nothing goes out.
  LongBody broken;
  broken.values = {1, std::nan("")};
  const Awaited<BackendJSONValue> refused =
      test::awaitTask(fixture.client.post<BackendJSONValue>(QStringLiteral("/v1/long"), broken));
  ASSERT_TRUE(refused.finished);
  EXPECT_TRUE(refused.errorAs<JsonEncodingError>().has_value());
  // Still the one request from the first post.
  EXPECT_EQ(fixture.transport->requests.size(), 1);
}

TEST(APIClientSend, TheRealSleeperWaitsAboutAsLongAsAsked) {
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(test::awaitTask(APIClient::retrySleep(0.06, CancellationToken())).succeeded());
  // A little below the 60 ms asked for, as timers may fire slightly early.
  EXPECT_GE(elapsed.elapsed(), 55);
  // Negative, NaN and already-cancelled waits end at once (how soon: bench_backend_waits,
  // BM_TheRealSleeperEndsAtOnceWhenNoWaitIsDue).
  EXPECT_TRUE(test::awaitTask(APIClient::retrySleep(-5, CancellationToken())).succeeded());
  // NaN compares false with any number, so a check such as "not above zero" has to be written with
  // it in mind.
  EXPECT_TRUE(test::awaitTask(APIClient::retrySleep(std::nan(""), CancellationToken())).succeeded());
  CancellationToken cancelled;
  cancelled.cancel();
  QCoro::Task<void> refused = APIClient::retrySleep(5, cancelled);
  // Checked before the event loop gets to run, so the task must have ended within the call itself.
  EXPECT_TRUE(refused.isReady()) << "a cancelled wait does not start";
  // A task cannot be copied, so it is moved into awaitTask and not used afterwards.
  EXPECT_TRUE(test::awaitTask(std::move(refused)).errorAs<OperationCancelled>().has_value());
}

}  // namespace
}  // namespace vorn
