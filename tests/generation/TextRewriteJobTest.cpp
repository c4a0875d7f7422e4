/*
 * Runs TextRewriteJob against the fake back end of GenerationServiceFixture: it submits a job,
 * polls its status and downloads the first output as text. Tests script the responses and job
 * statuses first, then call run() and look at the outcome, the recorded requests, the pauses and
 * the log. An outcome holds either a Result or an exception, and failure() separates the job's own
 * Failure from other errors such as a missing sign-in or a cancellation.
 */
#include "GenerationServiceFixture.h"

#include "generation/TextRewriteJob.h"
#include "support/LogCapture.h"

#include <QJsonObject>

#include <chrono>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using FailureKind = TextRewriteJob::Failure::Kind;

constexpr char kLogCategory[] = "studio.vorn.editor.generation";

// Runs rewrites against the fake back end; every pause moves the injected clock on by its length, so a poll loop of
// three minutes takes no time.
class TextRewriteJobTest : public GenerationServiceFixture {
 protected:
  // The lambdas capture the fixture and read signedIn, accessToken, now and onPause when they are
  // called, so a test can change these between runs or in the middle of one.
  TextRewriteJob rewrite() {
    TextRewriteJob::Dependencies deps;
    deps.authorizedClient = [this] {
      if (!signedIn) throw VornError::notAuthenticated();
      return client(accessToken);
    };
    deps.sleep = [this](double seconds, CancellationToken cancel) -> QCoro::Task<void> {
      // Checked before the pause is recorded: a token that is already cancelled ends the run here
      // without adding to pauses or moving the clock.
      cancel.throwIfCancelled();
      pauses.append(seconds);
      // The seconds arrive as a double and the clock counts in its own unit, so the cast is
      // needed; it drops any fraction finer than that unit.
      now += std::chrono::duration_cast<ContinuousClock::duration>(std::chrono::duration<double>(seconds));
      // Comes last and passes a count that includes this pause, so 3 means the third pause has
      // been recorded and its time has gone by.
      if (onPause) onPause(pauses.size());
      co_return;
    };
    deps.clock = [this] { return now; };
    deps.downloadSession = [] { return URLSession::shared(); };
    return TextRewriteJob(deps);
  }
  // Each call builds a new TextRewriteJob for the same request, so two runs share only what the
  // fixture holds.
  Awaited<TextRewriteJob::Result> run(CancellationToken cancel = {}) {
    return awaitTask(rewrite().run(request(GenerationRequest::Kind::text, QStringLiteral("txt-fast")), std::nullopt,
                                   service.get(), cancel));
  }
  // Rethrows the stored exception to sort it by type. Success and any other kind of exception both
  // give nullopt, so a test that must tell those two apart looks at outcome.error as well.
  static std::optional<TextRewriteJob::Failure> failure(const Awaited<TextRewriteJob::Result>& outcome) {
    try {
      if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const TextRewriteJob::Failure& failure) {
      return failure;
    } catch (...) {
    }
    return std::nullopt;
  }
  QList<FakeHttpServer::Request> polls() const { return requestsTo("GET", QStringLiteral("/v1/jobs/job_1")); }
  QJsonObject status(const QString& text, const QList<std::pair<QString, QString>>& outputs = {}) const {
    return FakeBackend::jobStatus(QStringLiteral("job_1"), text, outputs);
  }

  // Lengths in seconds, in order. Nothing clears the list, so a second run in the same test
  // appends to it.
  QList<double> pauses;
  std::function<void(qsizetype)> onPause;
};

TEST_F(TextRewriteJobTest, ASucceededJobReturnsItsFirstOutputAfterPollingEvery1_2Seconds) {
  QJsonObject done = status(QStringLiteral("succeeded"), {{QStringLiteral("out_a"), QStringLiteral("text/plain")},
                                                          {QStringLiteral("out_b"), QStringLiteral("text/plain")}});
  done.insert(QStringLiteral("settledCredits"), 2);
  // The statuses are handed out in order, one for each poll: queued, running, then succeeded,
  // which gives three polls.
  backend.setJobStatuses(QStringLiteral("job_1"),
                         {status(QStringLiteral("queued")), status(QStringLiteral("running")), done});
  backend.putGenerationOutput(QStringLiteral("out_a"), "Shorter, brighter.");
  backend.putGenerationOutput(QStringLiteral("out_b"), "not this one");
  const auto outcome = run();
  ASSERT_TRUE(outcome.succeeded()) << describeError(outcome.error).toStdString();
  EXPECT_EQ(*outcome.value, (TextRewriteJob::Result{QStringLiteral("Shorter, brighter."), QStringLiteral("job_1"), 2}));
  EXPECT_EQ(pauses, (QList<double>{1.2, 1.2, 1.2})) << "a pause before every poll";
  EXPECT_EQ(polls().size(), 3);
}

TEST_F(TextRewriteJobTest, EachRunSendsAFreshIdempotencyKey) {
  backend.putGenerationOutput(QStringLiteral("out"), "");
  backend.setJobStatuses(QStringLiteral("job_1"), {status(QStringLiteral("succeeded"), {{QStringLiteral("out"), QStringLiteral("text/plain")}})});
  // status() is tied to job_1, so the status for the second run's job is built directly.
  backend.setJobStatuses(QStringLiteral("job_2"), {FakeBackend::jobStatus(QStringLiteral("job_2"), QStringLiteral("succeeded"),
                                                                          {{QStringLiteral("out"), QStringLiteral("text/plain")}})});
  const auto first = run();
  const auto second = run();
  ASSERT_TRUE(first.succeeded() && second.succeeded());
  EXPECT_EQ(first.value->text, QString()) << "an empty output is an empty text";
  const QList<FakeHttpServer::Request> posts = requestsTo("POST", QStringLiteral("/v1/jobs"));
  ASSERT_EQ(posts.size(), 2);
  const QByteArray key = posts.first().headers.value("idempotency-key");
  // 36 characters is the length of a UUID written with hyphens and no braces.
  EXPECT_EQ(key.size(), 36);
  EXPECT_EQ(key, key.toUpper());
  EXPECT_NE(key, posts.last().headers.value("idempotency-key"));
}

TEST_F(TextRewriteJobTest, EndingsWithoutTextAreTheirFailures) {
  QJsonObject failedWithCredits = status(QStringLiteral("failed"));
  failedWithCredits.insert(QStringLiteral("errorCode"), QStringLiteral("INVALID_INPUT"));
  // Zero is a settled amount of its own, so the failure has to carry 0 and not nullopt, which the
  // rows without this member expect.
  failedWithCredits.insert(QStringLiteral("settledCredits"), 0);
  struct Row {
    const char* name;
    QJsonObject ending;
    FailureKind kind;
    QString message;
    std::optional<QString> code;
    std::optional<qint64> settled;
    // The complete log line expected for the row; nullptr skips that check.
    const char* log;
  };
  const QList<Row> rows = {
      {"succeeded without outputs", status(QStringLiteral("succeeded")), FailureKind::noOutput, {}, {}, {}, nullptr},
      {"an output that never downloads", status(QStringLiteral("succeeded"), {{QStringLiteral("nowhere"), QStringLiteral("text/plain")}}),
       FailureKind::noOutput, {}, {}, {}, nullptr},
      {"failed without code", status(QStringLiteral("failed")), FailureKind::job,
       QStringLiteral("Generation failed. Please try again."), std::nullopt, std::nullopt,
       "Text rewrite failed — jobId: job_1, status: failed, code: nil"},
      {"failed with a code", failedWithCredits, FailureKind::job,
       QStringLiteral("The model couldn't use this prompt. Adjust the prompt and try again — your credits were refunded."),
       QStringLiteral("INVALID_INPUT"), 0, "Text rewrite failed — jobId: job_1, status: failed, code: INVALID_INPUT"},
      {"cancelled", status(QStringLiteral("cancelled")), FailureKind::job, QStringLiteral("Generation failed. Please try again."),
       std::nullopt, std::nullopt, "Text rewrite failed — jobId: job_1, status: cancelled, code: nil"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the next submission would not be job_1 again, the id that the statuses and the
    // expected log lines use.
    backend.generationJobs().clear();
    LogCapture logs;
    backend.setJobStatuses(QStringLiteral("job_1"), {row.ending});
    // Requests of earlier rows are still in the record, so the downloads of this row are counted
    // as a difference.
    const qsizetype downloadsBefore = requestsTo("GET", QStringLiteral("/v1/files/")).size();
    const auto outcome = run();
    const std::optional<TextRewriteJob::Failure> failed = failure(outcome);
    ASSERT_TRUE(failed) << describeError(outcome.error).toStdString();
    EXPECT_EQ(failed->kind(), row.kind);
    EXPECT_EQ(failed->message(), row.message);
    EXPECT_EQ(failed->code(), row.code);
    EXPECT_EQ(failed->settledCredits(), row.settled);
    const QStringList lines = logs.texts(QString::fromLatin1(kLogCategory));
    if (row.log) {
      EXPECT_TRUE(lines.contains(QString::fromUtf8(row.log))) << lines.join(u'\n').toStdString();
    }
    const qsizetype downloads = requestsTo("GET", QStringLiteral("/v1/files/")).size() - downloadsBefore;
    if (row.ending.value(QStringLiteral("outputs")).toArray().isEmpty()) {
      EXPECT_EQ(downloads, 0) << "no download without an output";
    } else {
      // An output that cannot be fetched is tried three times, with a log line for each attempt,
      // and then ends as noOutput with an empty message.
      EXPECT_EQ(downloads, 3);
      EXPECT_EQ(lines.filter(QStringLiteral("Text rewrite output download attempt ")).size(), 3);
    }
  }
}

TEST_F(TextRewriteJobTest, PollErrorsAreToleratedFourInARowAndASuccessResetsTheCount) {
  const FakeHttpServer::Response broken = FakeHttpServer::Response::html(502);
  // Scripted responses are used up before the job's own statuses: four errors, one "running", four
  // errors, and then the tenth poll gets "succeeded". Without the reset the second group would
  // bring the count to eight, well past the limit.
  backend.script("GET", QStringLiteral("/v1/jobs/{id}"), broken, 4);
  backend.script("GET", QStringLiteral("/v1/jobs/{id}"), FakeHttpServer::Response::json(200, QJsonDocument(status(QStringLiteral("running"))).toJson()));
  backend.script("GET", QStringLiteral("/v1/jobs/{id}"), broken, 4);
  backend.putGenerationOutput(QStringLiteral("out"), "ok");
  backend.setJobStatuses(QStringLiteral("job_1"), {status(QStringLiteral("succeeded"), {{QStringLiteral("out"), QStringLiteral("text/plain")}})});
  const auto recovered = run();
  ASSERT_TRUE(recovered.succeeded()) << describeError(recovered.error).toStdString();
  EXPECT_EQ(polls().size(), 10);

  // One error more than is tolerated in a row. The {id} pattern also covers the new job that this
  // second run creates.
  backend.script("GET", QStringLiteral("/v1/jobs/{id}"), broken, 5);
  const auto outcome = run();
  const std::optional<TextRewriteJob::Failure> failed = failure(outcome);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind(), FailureKind::job);
  // The wording is left open and only has to be there. A failed poll brings no error code and no
  // credits, so both stay unset.
  EXPECT_FALSE(failed->message().isEmpty());
  EXPECT_EQ(failed->code(), std::nullopt);
  EXPECT_EQ(failed->settledCredits(), std::nullopt);
}

TEST_F(TextRewriteJobTest, AJobThatNeverEndsTimesOutAfterThreeMinutes) {
  // The last status repeats for every further poll, so a single entry is enough to keep the job
  // unfinished.
  backend.setJobStatuses(QStringLiteral("job_1"), {status(QStringLiteral("awaiting_provider"))});
  const auto outcome = run();
  const std::optional<TextRewriteJob::Failure> failed = failure(outcome);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind(), FailureKind::timedOut);
  // 180 / 1.2 = 150. The clock moves only through pauses, so the count is exact, and the poll
  // after the last pause is still made before the run gives up.
  EXPECT_EQ(pauses.size(), 150) << "180 s of 1.2 s pauses";
  EXPECT_EQ(polls().size(), 150);
}

TEST_F(TextRewriteJobTest, ADownloadAddressThatFailsTwiceIsAskedForAThirdTime) {
  LogCapture logs;
  // Two errors use up the first two attempts; the third finds the script empty and gets the real
  // address.
  backend.script("GET", QStringLiteral("/v1/files/{id}/download-url"), FakeHttpServer::Response::html(503), 2);
  backend.putGenerationOutput(QStringLiteral("out"), "third time");
  backend.setJobStatuses(QStringLiteral("job_1"), {status(QStringLiteral("succeeded"), {{QStringLiteral("out"), QStringLiteral("text/plain")}})});
  const auto outcome = run();
  ASSERT_TRUE(outcome.succeeded()) << describeError(outcome.error).toStdString();
  EXPECT_EQ(outcome.value->text, QStringLiteral("third time"));
  // Only failed attempts are logged, so the third leaves no line.
  EXPECT_EQ(logs.texts(QString::fromLatin1(kLogCategory)).filter(QStringLiteral("Text rewrite output download attempt")),
            (QStringList{QStringLiteral("Text rewrite output download attempt 1/3 failed — fileId: out"),
                         QStringLiteral("Text rewrite output download attempt 2/3 failed — fileId: out")}));
}

TEST_F(TextRewriteJobTest, SubmissionFailuresAndSignOutAndCancellation) {
  signedIn = false;
  auto signedOut = run();
  ASSERT_TRUE(signedOut.error);
  EXPECT_FALSE(failure(signedOut)) << "not signed in is the client's error, not a rewrite failure";
  // The client is obtained before anything is sent, so a signed-out run creates no job.
  EXPECT_TRUE(requestsTo("POST", QStringLiteral("/v1/jobs")).isEmpty());
  signedIn = true;

  // A refusal of the submission itself is a submit failure. Its message is chosen for the error
  // code; the server's own "No credits" is not shown.
  backend.script("POST", QStringLiteral("/v1/jobs"),
                 FakeHttpServer::Response::errorEnvelope(402, QStringLiteral("INSUFFICIENT_CREDITS"), QStringLiteral("No credits")));
  const std::optional<TextRewriteJob::Failure> refused = failure(run());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind(), FailureKind::submit);
  EXPECT_EQ(refused->message(), QStringLiteral("Not enough credits to run this generation. Upgrade your plan or buy more credits."));

  backend.setJobStatuses(QStringLiteral("job_1"), {status(QStringLiteral("running"))});
  // run() takes the token by value, yet cancelling this one stops the run, because copies share
  // their state.
  CancellationToken cancel;
  // Cancels from inside the third pause, after that pause has passed its own check. The run then
  // ends with OperationCancelled and not with a Failure. The lambda refers to a local token, so no
  // run may use it after this test body ends.
  onPause = [&](qsizetype count) {
    if (count == 3) cancel.cancel();
  };
  const auto cancelled = run(cancel);
  ASSERT_TRUE(cancelled.error);
  EXPECT_THROW(std::rethrow_exception(cancelled.error), OperationCancelled);
  EXPECT_EQ(requestsTo("POST", QStringLiteral("/v1/jobs/job_1/cancel")).size(), 0) << "the back-end job is left running";
}

}  // namespace
}  // namespace vorn::test
