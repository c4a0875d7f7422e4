/*
 * Tests how the service follows a job's server-sent event stream: reading lines, noticing silence,
 * reconnecting, renewing a token and stopping. `follow` starts a job's stream, scripted responses
 * stand in front of the job's own events, and the follow's end shows as the card leaving
 * `pollers()`. Time is never really waited for: tests move `now` by hand and read the back-off
 * from `waits`. The last test checks the delay calculation directly.
 */
#include "GenerationServiceFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using Phase = CanvasCardMetadata::GenerationPhase;

// Ends the line only once; a caller that wants the blank line that closes an event adds a second
// `ending`.
QByteArray dataLine(const QJsonObject& event, const QByteArray& ending = "\n") {
  return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + ending;
}

class GenerationServiceEventsTest : public GenerationServiceFixture {
 protected:
  static constexpr char kJob[] = "job_ev";
  const QString eventsPath = QStringLiteral("/v1/jobs/job_ev/events");

  // A generating card that follows the job `kJob`.
  CanvasCard follow(QList<QJsonObject> events) {
    // The job must be known to the back end, and the card must carry its id, before the service is
    // told to resume.
    addJob(QString::fromLatin1(kJob), std::move(events));
    const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(0.2),
                                    QString::fromLatin1(kJob));
    service->resumeJob(card.id, QString::fromLatin1(kJob));
    return card;
  }
  QList<FakeHttpServer::Request> connections() const { return requestsTo("GET", eventsPath); }
  // Lets the service read what was written.
  static void settle() { waitUntil([] { return false; }, 60); }
  // Adds to the job's stored events, from which a later connection can be answered; the id should
  // be higher than those already sent.
  void endJob(qint64 id) {
    backend.generationJobs()[QString::fromLatin1(kJob)].events.append(FakeBackend::jobEvent(id, QStringLiteral("succeeded")));
  }
};

// Silence is measured from the last real event on the fake clock: 30 s, then 40 s, then 46 s,
// which passes the limit of 45 s.
TEST_F(GenerationServiceEventsTest, HeartbeatsAloneForMoreThan45SecondsReconnectFromTheLastEvent) {
  const CanvasCard card = follow({FakeBackend::jobEvent(17, QStringLiteral("running"))});
  ASSERT_TRUE(backend.waitForOpenStreams(1));
  // Event 17 has to be read before the clock moves, as it sets both the start of the silence and
  // the id to resume from.
  settle();
  ASSERT_EQ(connections().size(), 1);
  EXPECT_FALSE(connections().first().headers.contains("last-event-id")) << "a first connection starts at the top";

  now += 30s;
  backend.writeToStreams(": keep-alive\n\n");
  now += 10s;
  backend.writeToStreams("data:    \n");
  settle();
  EXPECT_EQ(connections().size(), 1) << "heartbeats within 45 s keep the connection";

  // Had the first comment counted, the silence would be only 16 s, and with the blank data line
  // only 6 s, so no reconnection would follow.
  now += 6s;  // 46 s after the event: the blank data line did not count as activity
  endJob(18);
  // The fake clock wakes nobody; this line gives the service something to read, and with it a
  // reason to compare the times.
  backend.writeToStreams(": keep-alive\n\n");
  ASSERT_TRUE(waitUntil([&] { return !service->pollers().contains(card.id); }));
  ASSERT_EQ(connections().size(), 2);
  // Resuming after 17 brings event 18, which ends the job on the second connection.
  EXPECT_EQ(connections().last().headers.value("last-event-id"), "17");
  ASSERT_EQ(waits.size(), 1);
  EXPECT_DOUBLE_EQ(waits.first(), 2.0) << "a clean end waits the base of no failures";
}

TEST_F(GenerationServiceEventsTest, FailuresBackOffAndReportAnUnhealthyStreamOncePerThree) {
  jitter = 1.0;
  const FakeHttpServer::Response serverError = FakeHttpServer::Response::html(502);
  // Scripted responses are used up in order before the job's own events are served: three errors,
  // one short stream, three errors, then success, so 3 + 1 + 3 + 1 = 8 connections.
  backend.script("GET", QStringLiteral("/v1/jobs/{id}/events"), serverError, 3);
  // A stream that opens and ends cleanly resets the failure count although it carried only a
  // comment: the next wait is 2, and the errors after it start again at 3.
  backend.script("GET", QStringLiteral("/v1/jobs/{id}/events"), FakeHttpServer::Response{200, "text/event-stream", ": hi\n"});
  backend.script("GET", QStringLiteral("/v1/jobs/{id}/events"), serverError, 3);
  const CanvasCard card = follow({FakeBackend::jobEvent(1, QStringLiteral("succeeded"))});

  ASSERT_TRUE(waitUntil([&] { return !service->pollers().contains(card.id); }));

  EXPECT_EQ(connections().size(), 8);
  EXPECT_EQ(waits, (QList<double>{3, 5, 7, 2, 3, 5, 7}));
  // Each run of three failures reports once, at its third failure; the six errors therefore give
  // two events.
  EXPECT_EQ(capturedEvents(QStringLiteral("generation_sse_stream_unhealthy")), 2);
  EXPECT_EQ(CrashReporter::shared().events().last().tags.value(QStringLiteral("job_id")), QString::fromLatin1(kJob));
  EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::failed(QStringLiteral("Image output missing")))
      << "only the job's own ending (a success without an image) reaches the card, no failure of the stream";
}

TEST_F(GenerationServiceEventsTest, RateLimitingWaitsExactlyWhatTheServerAsks) {
  // Away from 1, the jitter tells an exact wait from a spread one: 3.0 against 3.0 × 1.2 = 3.6.
  jitter = 1.2;
  // A positive Retry-After is used as it is. Zero falls back to the base for one failure without
  // jitter, while a missing or unreadable value gets the base with jitter.
  const struct {
    std::optional<QByteArray> retryAfter;
    double wait;
  } cases[] = {
      {QByteArray("120"), 120.0},
      {std::nullopt, 3.0 * 1.2},
      {QByteArray("0"), 3.0},
      {QByteArray("soon"), 3.0 * 1.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retryAfter.value_or("none").toStdString());
    // The list is shared by the passes, and the check below expects the single wait of this one.
    waits.clear();
    FakeHttpServer::Response limited = FakeHttpServer::Response::errorEnvelope(429, QStringLiteral("RATE_LIMITED"));
    if (c.retryAfter) limited.withHeader("Retry-After", *c.retryAfter);
    backend.script("GET", QStringLiteral("/v1/jobs/{id}/events"), limited);
    const CanvasCard card = follow({FakeBackend::jobEvent(1, QStringLiteral("succeeded"))});
    ASSERT_TRUE(waitUntil([&] { return !service->pollers().contains(card.id); }));
    ASSERT_EQ(waits.size(), 1);
    EXPECT_DOUBLE_EQ(waits.first(), c.wait);
  }
}

TEST_F(GenerationServiceEventsTest, AnExpiredTokenIsRenewedOrTheOldClientTriedAgain) {
  for (const bool renewalWorks : {true, false}) {
    SCOPED_TRACE(renewalWorks);
    // Set before `follow`, because `client()` passes the current `refresh` to the clients it
    // makes. The flag is captured by value, as the function stays in the fixture after the loop
    // variable is gone.
    refresh = [renewalWorks]() -> QCoro::Task<QString> {
      if (!renewalWorks) throw VornError::notAuthenticated();
      co_return QStringLiteral("access-renewed");
    };
    backend.script("GET", QStringLiteral("/v1/jobs/{id}/events"),
                   FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED")));
    const qsizetype before = connections().size();
    const CanvasCard card = follow({FakeBackend::jobEvent(1, QStringLiteral("succeeded"))});
    ASSERT_TRUE(waitUntil([&] { return !service->pollers().contains(card.id); }));
    // One connection got the 401 and one came after it; the failed renewal does not end the follow
    // but leads to another try with the old token.
    ASSERT_EQ(connections().size(), before + 2);
    EXPECT_EQ(connections().last().headers.value("authorization"),
              renewalWorks ? "Bearer access-renewed" : "Bearer access-1");
  }
}

TEST_F(GenerationServiceEventsTest, AnyLineEndingCarriesEventsAndBadLinesAreSkipped) {
  for (const QByteArray& ending : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
    SCOPED_TRACE(ending.toHex().toStdString());
    QByteArray body = "event: progress" + ending + "id: 99" + ending;
    // Broken JSON must cost only its own line: the events after it still have to be read.
    body += "data: {not json" + ending;
    body += dataLine(FakeBackend::jobEvent(4, QStringLiteral("progress")), ending) + ending;
    // No blank line follows this last event, yet it must end the job.
    body += dataLine(FakeBackend::jobEvent(5, QStringLiteral("cancelled")), ending);
    backend.script("GET", QStringLiteral("/v1/jobs/{id}/events"), FakeHttpServer::Response{200, "text/event-stream", body});
    const qsizetype before = connections().size();
    // The job itself has no events, so only the scripted body can end the follow.
    const CanvasCard card = follow({});
    ASSERT_TRUE(waitUntil([&] { return !service->pollers().contains(card.id); }));
    EXPECT_EQ(connections().size(), before + 1) << "the cancelled event ended the job on the first connection";
  }
}

TEST_F(GenerationServiceEventsTest, ATerminalEventRemovesTheTaskAndCancellingLeavesIt) {
  // The second event is named running but carries failed, and that is enough to end the follow.
  const CanvasCard ended = follow({FakeBackend::jobEvent(1, QStringLiteral("created")),
                                   FakeBackend::jobEvent(2, QStringLiteral("running"), QStringLiteral("failed"))});
  ASSERT_TRUE(waitUntil([&] { return !service->pollers().contains(ended.id); }));

  backend.generationJobs().clear();
  const CanvasCard running = follow({FakeBackend::jobEvent(1, QStringLiteral("running"))});
  ASSERT_TRUE(backend.waitForOpenStreams(1));
  // The copied token shares its state with the running follow, so cancelling it here stops the
  // stream without going through `service->cancel`, which would remove the entry.
  const CancellationToken task = service->pollers().value(running.id);
  task.cancel();
  ASSERT_TRUE(waitUntil([&] { return backend.openStreamCount() == 0; }));
  settle();
  EXPECT_TRUE(service->pollers().contains(running.id)) << "the entry is left to whoever cancelled";
  // One connection for each of the two follows in this test; a reconnection after the cancel would
  // make three.
  EXPECT_EQ(connections().size(), 2);
  EXPECT_TRUE(waits.isEmpty()) << "no back-off after a cancellation";
}

TEST_F(GenerationServiceEventsTest, ClosingTheEditorsServiceStopsItsFollows) {
  const CanvasCard card = follow({FakeBackend::jobEvent(1, QStringLiteral("running"))});
  ASSERT_TRUE(backend.waitForOpenStreams(1));
  // The fixture still holds the host, so the card can be read after the service is gone; it must
  // keep its phase and not be marked failed.
  service.reset();
  ASSERT_TRUE(waitUntil([&] { return backend.openStreamCount() == 0; }));
  settle();
  EXPECT_EQ(connections().size(), 1) << "no reconnection";
  EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::generating(0.2));
}

TEST(GenerationReconnectDelayTest, TheBaseGrowsWithFailuresUpTo30Seconds) {
  // The table fits 1 + 2 × failures, held between 2 and 30: none gives 2 instead of 1, 14 gives
  // 29, and 15 would give 31 but stops at 30.
  const struct {
    qint64 failures;
    double base;
  } cases[] = {{0, 2}, {1, 3}, {2, 5}, {3, 7}, {10, 21}, {14, 29}, {15, 30}, {40, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    EXPECT_DOUBLE_EQ(GenerationService::reconnectDelay(c.failures, std::nullopt, false, 1.0), c.base);
    EXPECT_DOUBLE_EQ(GenerationService::reconnectDelay(c.failures, std::nullopt, false, 0.75), c.base * 0.75);
    EXPECT_DOUBLE_EQ(GenerationService::reconnectDelay(c.failures, std::nullopt, false, 1.25), c.base * 1.25);
  }
  // With the third argument true, 120 is returned untouched by the jitter of 1.25; a negative
  // value falls back to the bare base of 3 for one failure.
  EXPECT_DOUBLE_EQ(GenerationService::reconnectDelay(1, 120, true, 1.25), 120.0);
  EXPECT_DOUBLE_EQ(GenerationService::reconnectDelay(1, -5, true, 1.25), 3.0);
  // A jitter of 0 would turn the base into no pause at all, so the floor keeps reconnections from
  // following each other without a gap.
  EXPECT_DOUBLE_EQ(GenerationService::reconnectDelay(0, 0, false, 0.0), 0.05) << "never below 0.05 s";
}

}  // namespace
}  // namespace vorn::test
