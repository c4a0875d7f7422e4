/*
 * These tests drive cancellation and resumption of generation jobs against the fake back end and
 * check the card, the requests sent and the service's `pollers()` map. A job is registered with
 * `addJob`, a card that names it is placed with `addCard`, and the service is then asked to follow
 * it. The cancel tests wait for the event stream to open first, so that there is a live follow to
 * stop. The `signedIn` flag decides whether the service can get a client, and so whether the back
 * end hears of anything.
 */
#include "GenerationServiceFixture.h"

#include "support/LogCapture.h"

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

class GenerationServiceCancelResumeTest : public GenerationServiceFixture {
 protected:
  GenerationServiceCancelResumeTest() { countCreditRefreshes(); }
  // Polls because the phase may change only after `cancel` has returned; gives false if the card
  // has not failed by the default limit of 5 s.
  bool cardFailed(const QUuid& cardID) {
    return waitUntil([&] {
      const auto& phase = host->cardOrEmpty(cardID).metadata.generationPhase;
      return phase && phase->kind == Phase::Kind::failed;
    });
  }
};

TEST_F(GenerationServiceCancelResumeTest, CancellingAnAcceptedJobStopsItsFollowTellsTheBackEndAndFailsTheCard) {
  // The job's status on the back end selects the answer to the cancel request and so the log line;
  // the card must end up the same in both cases.
  const struct {
    QString jobStatus;
    const char* logLine;
  } cases[] = {
      {QStringLiteral("running"), "Generation cancel ack — jobId: job_c"},
      {QStringLiteral("succeeded"), "Generation cancel not allowed — jobId: job_c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobStatus.toStdString());
    LogCapture log;
    backend.generationJobs().clear();
    // Left at 1 by the first pass, the counter would satisfy the `== 1` wait below before the
    // second refresh had happened.
    creditRefreshes = 0;
    const GenerationRequest made = request(GenerationRequest::Kind::image);
    addJob(QStringLiteral("job_c"), {FakeBackend::jobEvent(1, QStringLiteral("running"))});
    const CanvasCard card = addCard(made, Phase::generating(0.4), QStringLiteral("job_c"));
    service->resumeJob(card.id, QStringLiteral("job_c"));
    ASSERT_TRUE(backend.waitForOpenStreams(1));
    // Changed only once the stream is open, so the service has read nothing but a running job when
    // it asks to cancel.
    backend.generationJobs()[QStringLiteral("job_c")].status = c.jobStatus;
    // The back end's request list spans both passes, so the count is compared with its value
    // before the cancel: 0 to 1, then 1 to 2.
    const qsizetype cancelsBefore = requestsTo("POST", QStringLiteral("/v1/jobs/job_c/cancel")).size();

    service->cancel(card.id);

    // Checked before the event loop runs again: the entry goes during `cancel` itself, not when
    // the back end answers.
    EXPECT_FALSE(service->pollers().contains(card.id));
    ASSERT_TRUE(cardFailed(card.id));
    const CanvasCard now = host->cardOrEmpty(card.id);
    EXPECT_EQ(now.metadata.generationPhase, Phase::failed(QStringLiteral("Generation cancelled")));
    EXPECT_EQ(now.metadata.generationFailureCode, std::nullopt);
    EXPECT_EQ(now.metadata.jobID, std::nullopt);
    // The request outlives the cancellation while the job id is cleared, so the card no longer
    // points at the cancelled job.
    EXPECT_EQ(now.metadata.pendingRequest, made);
    EXPECT_EQ(requestsTo("POST", QStringLiteral("/v1/jobs/job_c/cancel")).size(), cancelsBefore + 1);
    ASSERT_TRUE(waitUntil([&] { return creditRefreshes == 1; }));
    EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.generation")).contains(QString::fromUtf8(c.logLine)));
    ASSERT_TRUE(waitUntil([&] { return backend.openStreamCount() == 0; })) << "the follow stopped";
    const auto& crumbs = CrashReporter::shared().breadcrumbs();
    ASSERT_FALSE(crumbs.isEmpty());
    EXPECT_TRUE(std::any_of(crumbs.begin(), crumbs.end(), [](const CrashReporter::Breadcrumb& crumb) {
      return crumb.message == QLatin1String("generation_cancel_requested");
    }));
  }
}

TEST_F(GenerationServiceCancelResumeTest, CancellingWithoutASessionOnlyStopsTheLocalTask) {
  addJob(QStringLiteral("job_s"), {FakeBackend::jobEvent(1, QStringLiteral("running"))});
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(0.4), QStringLiteral("job_s"));
  service->resumeJob(card.id, QStringLiteral("job_s"));
  ASSERT_TRUE(backend.waitForOpenStreams(1));
  // `authorizedClient` reads this flag when it is called, so the open stream goes on but a new
  // client is refused.
  signedIn = false;

  service->cancel(card.id);
  // A request that must not happen cannot be waited for; the condition is never true, so this just
  // runs the event loop for 50 ms.
  waitUntil([] { return false; }, 50);

  EXPECT_TRUE(service->pollers().isEmpty());
  EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::generating(0.4));
  EXPECT_TRUE(requestsTo("POST", QStringLiteral("/v1/jobs/job_s/cancel")).isEmpty());
  EXPECT_EQ(creditRefreshes, 0);
}

TEST_F(GenerationServiceCancelResumeTest, OpeningAProjectFollowsKnownJobsAndResubmitsTheRestUnderNewKeys) {
  // A job created by resubmission only gets a queued event, which keeps its stream open to be
  // counted beside that of `job_r`.
  backend.setNewJobEvents({FakeBackend::jobEvent(1, QStringLiteral("queued"))});
  addJob(QStringLiteral("job_r"), {FakeBackend::jobEvent(1, QStringLiteral("running"))});
  const GenerationRequest made = request(GenerationRequest::Kind::image);
  const CanvasCard following = addCard(made, Phase::generating(0.3), QStringLiteral("job_r"));
  const CanvasCard pending = addCard(made, Phase::generating(0));
  const CanvasCard failed = addCard(made, Phase::failed(QStringLiteral("Earlier")));
  const CanvasCard complete = addCard(made, Phase::complete());
  const CanvasCard noPhase = addCard(made, std::nullopt);
  const QUuid emptyID = addCard(made, Phase::generating(0)).id;
  // `addCard` always stores a request, so it is removed afterwards; the card is then read again
  // because the copy `addCard` returned would still hold it.
  host->updateCard(emptyID, [](CanvasCard card) {
    card.metadata.pendingRequest = std::nullopt;
    return card;
  });
  const CanvasCard empty = host->cardOrEmpty(emptyID);

  service->resumeGenerations(host->cards());

  // Two of the six cards qualify: one generating with a job id, one generating with a request but
  // no id.
  EXPECT_EQ(QSet<QUuid>(service->pollers().keyBegin(), service->pollers().keyEnd()),
            (QSet<QUuid>{following.id, pending.id}));
  ASSERT_TRUE(waitUntil([&] { return backend.openStreamCount() == 2; }));
  const QList<FakeHttpServer::Request> follows = requestsTo("GET", QStringLiteral("/v1/jobs/job_r/events"));
  ASSERT_EQ(follows.size(), 1);
  EXPECT_FALSE(follows.first().headers.contains("last-event-id")) << "from the start of the stream";
  // The path is matched as a prefix, so a single hit also rules out a POST to a path below
  // `/v1/jobs`, such as a cancel.
  const QList<FakeHttpServer::Request> posts = requestsTo("POST", QStringLiteral("/v1/jobs"));
  ASSERT_EQ(posts.size(), 1);
  const QByteArray key = posts.first().headers.value("idempotency-key");
  EXPECT_FALSE(key.isEmpty());
  EXPECT_NE(key, pending.id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
  const std::optional<QString> resubmitted = host->cardOrEmpty(pending.id).metadata.jobID;
  ASSERT_TRUE(resubmitted);
  // The job id now on the card belongs to the job that was created under the key of this very
  // POST.
  EXPECT_EQ(backend.generationJobs().value(*resubmitted).idempotencyKey.toUtf8(), key);
  for (const CanvasCard& untouched : {failed, complete, noPhase, empty}) {
    EXPECT_EQ(host->cardOrEmpty(untouched.id), untouched);
  }
}

TEST_F(GenerationServiceCancelResumeTest, ResumingWithoutASessionLeavesCardsForTheNextResumption) {
  signedIn = false;
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(0.3), QStringLiteral("job_x"));
  service->resumeGenerations(host->cards());
  EXPECT_TRUE(service->pollers().isEmpty());
  // Being signed out is not a failure of the job: the card still equals the copy taken before the
  // call.
  EXPECT_EQ(host->cardOrEmpty(card.id), card);
}

}  // namespace
}  // namespace vorn::test
