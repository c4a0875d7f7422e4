/*
 * These tests drive submission and failure handling of a generation service against a fake HTTP
 * backend and a host that keeps the cards. A typical test adds a card, submits a request for it,
 * and turns the event loop until the card's task is gone or its phase is failed. Results are then
 * read from three places: the card fetched again from the host, the requests the backend recorded,
 * and the events held by the shared crash reporter. A card held in a local variable is a snapshot
 * from before the submission, so it serves only for its ID or for comparison.
 */
#include "GenerationServiceFixture.h"

#include "backend/UserFacingErrorMessage.h"
#include "generation/catalog/ModelCatalogService.h"
#include "platform/UserFacingMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// Adds the two ways of waiting the tests need. They are not interchangeable: one watches the
// service's task table, the other the card's phase, and a failed card may still have an entry in
// that table.
class GenerationServiceSubmitTest : public GenerationServiceFixture {
 protected:
  // A terminal event removed the card's task.
  bool settled(const QUuid& cardID) {
    // A card that never had a task passes at once, so this tells something only after submit has
    // registered one.
    return waitUntil([&] { return !service->pollers().contains(cardID); });
  }
  // The card left the generating phase (a failed task keeps its entry until the card's next task replaces it).
  bool failed(const QUuid& cardID) {
    // The card is looked up again at each poll, because the submission changes the host's copy and
    // not one the test holds. A card without a phase counts as not failed.
    return waitUntil([&] {
      const auto& phase = host->cardOrEmpty(cardID).metadata.generationPhase;
      return phase && phase->kind == Phase::Kind::failed;
    });
  }
};

TEST_F(GenerationServiceSubmitTest, OfflineChangesNothing) {
  // The provider is swapped before the submission, so submit finds the network down when it asks.
  service->setNetworkAvailableProvider([] { return false; });
  // The card starts without a phase, so a generating or failed mark left by submit would show in
  // the comparison of whole cards below.
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image), std::nullopt);
  QSignalSpy pollers(service.get(), &GenerationService::pollersChanged);

  service->submit(request(GenerationRequest::Kind::image), card.id);
  // One turn of the event loop gives queued work a chance to run, so that the checks for nothing
  // having happened don't pass merely because they came too early.
  QCoreApplication::processEvents();

  EXPECT_EQ(host->cardOrEmpty(card.id), card);
  EXPECT_TRUE(service->pollers().isEmpty());
  EXPECT_EQ(pollers.count(), 0);
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(GenerationServiceSubmitTest, LowSpaceWarnsForTimeBasedMediaOnlyAndNeverBlocks) {
  // The limit is strict and lies at 2 * 1024 * 1024 * 1024 = 2147483648 bytes: one byte less
  // warns, exactly that many does not. Image and text stay silent even with 0 bytes available.
  const struct {
    GenerationRequest::Kind kind;
    qint64 available;
    bool warns;
  } cases[] = {
      {GenerationRequest::Kind::image, 0, false},
      {GenerationRequest::Kind::text, 0, false},
      {GenerationRequest::Kind::video, 2147483647, true},
      {GenerationRequest::Kind::video, 2147483648, false},
      {GenerationRequest::Kind::audio, 1, true},
      {GenerationRequest::Kind::music, 1, true},
  };
  host->project = folder.path();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << GenerationService::kindName(c.kind).toStdString() << " " << c.available);
    // Toasts pile up in the host, so they are cleared to let the count below speak for this case
    // alone.
    host->toasts.clear();
    capacity = c.available;
    const GenerationRequest made = request(c.kind);
    const CanvasCard card = addCard(made);
    // The backend keeps the requests of the earlier cases too, hence a count from before the
    // submission to compare with.
    const qsizetype posts = requestsTo("POST", QStringLiteral("/v1/jobs")).size();

    service->submit(made, card.id);
    // Waiting for the task to end also keeps its requests from being counted in the next case.
    ASSERT_TRUE(settled(card.id));

    // This has to stop the test on a mismatch, because first() below needs a toast to be there.
    ASSERT_EQ(host->toasts.size(), c.warns ? 1 : 0);
    if (c.warns) {
      EXPECT_EQ(host->toasts.first().first,
                QStringLiteral("Less than 2 GB free on this volume — generation may fail to save."));
      EXPECT_EQ(host->toasts.first().second, GenerationHost::ToastKind::warning);
    }
    EXPECT_EQ(requestsTo("POST", QStringLiteral("/v1/jobs")).size(), posts + 1) << "submitted all the same";
  }
  EXPECT_TRUE(capacityPaths.contains(folder.path())) << "the project's volume is the one tested";
}

TEST_F(GenerationServiceSubmitTest, ResubmittingSendsTheSameKeyAndReplacesTheTask) {
  // New jobs report only that they are queued. Without a terminal event the stream stays open and
  // the task stays in the table, which the checks on the second token and on the table's size rely
  // on.
  backend.setNewJobEvents({FakeBackend::jobEvent(1, QStringLiteral("queued"))});
  const GenerationRequest made = request(GenerationRequest::Kind::image);
  const CanvasCard card = addCard(made);

  service->submit(made, card.id);
  // The token is a copy taken out of the table. It still sees the cancellation made by the second
  // submit, so it can be checked after its entry has been replaced.
  const CancellationToken first = service->pollers().value(card.id);
  // No event loop turn lies between the two calls, so the first submission is replaced while it is
  // still under way.
  service->submit(made, card.id);
  const CancellationToken second = service->pollers().value(card.id);

  EXPECT_TRUE(first.isCancelled());
  EXPECT_FALSE(second.isCancelled());
  EXPECT_FALSE(first == second);
  ASSERT_TRUE(waitUntil([&] { return backend.openStreamCount() == 1; }));
  // QUuid prints lower-case hex digits while the key is sent in upper case, so the expected text
  // is converted. It comes from the card's ID alone, which is why a second attempt carries the
  // same key.
  const QString key = card.id.toString(QUuid::WithoutBraces).toUpper();
  // The check holds for however many posts arrived, since the first submission may have been
  // stopped before its request went out.
  for (const FakeHttpServer::Request& post : requestsTo("POST", QStringLiteral("/v1/jobs"))) {
    EXPECT_EQ(post.headers.value("idempotency-key"), key.toUtf8());
  }
  const CanvasCard now = host->cardOrEmpty(card.id);
  ASSERT_TRUE(now.metadata.generationPhase);
  EXPECT_EQ(now.metadata.generationPhase->kind, Phase::Kind::generating)
      << "the stopped task leaves the card to the new one";
  EXPECT_EQ(now.metadata.jobID, QStringLiteral("job_1"));
  EXPECT_EQ(now.metadata.estimatedGenerationCredits, 12);
  // The second task took over the card's entry instead of adding another.
  EXPECT_EQ(service->pollers().size(), 1);
}

TEST_F(GenerationServiceSubmitTest, AReplayFollowsTheKnownJobOrFailsTheCard) {
  // In both passes the backend already has a job under the card's key, so the post is answered as
  // a replay. What differs is whether the card carries that job's ID by the time the answer is
  // handled.
  for (const bool knowsJob : {true, false}) {
    SCOPED_TRACE(knowsJob);
    const GenerationRequest made = request(GenerationRequest::Kind::image);
    const CanvasCard card = addCard(made);
    const QString key = card.id.toString(QUuid::WithoutBraces).toUpper();
    // The flag becomes a digit, giving job_known_1 and then job_known_0, so the passes don't share
    // a job.
    const QString jobID = QStringLiteral("job_known_%1").arg(knowsJob);
    addJob(jobID, {FakeBackend::jobEvent(1, QStringLiteral("succeeded"))});
    // The key is what ties the prepared job to the coming submission. Without it the post would
    // start a new job and no replay would occur.
    backend.generationJobs()[jobID].idempotencyKey = key;

    service->submit(made, card.id);
    // The job was recorded on the card while this submission was on its way.
    if (knowsJob) host->setGenerationJob(card.id, jobID, 7);
    // The followed job ends with a terminal event, which removes the task. The unknown one has no
    // events to follow, so the failed phase is the sign to wait for.
    ASSERT_TRUE(knowsJob ? settled(card.id) : failed(card.id));

    const CanvasCard now = host->cardOrEmpty(card.id);
    if (knowsJob) {
      EXPECT_EQ(requestsTo("GET", QStringLiteral("/v1/jobs/") + jobID + QStringLiteral("/events")).size(), 1);
      // The known job's ending, a success without an image, is what reached the card.
      EXPECT_EQ(now.metadata.generationPhase, Phase::failed(QStringLiteral("Image output missing")));
    } else {
      EXPECT_EQ(now.metadata.generationPhase,
                Phase::failed(QStringLiteral("Submission was deduplicated. Retry to start a new job.")));
      EXPECT_EQ(now.metadata.generationFailureCode, std::nullopt);
      // The request stays on the card, so a retry has something to send.
      EXPECT_EQ(now.metadata.pendingRequest, made);
    }
  }
  EXPECT_EQ(capturedEvents(QStringLiteral("generation_submit_failed")), 0) << "a replay is no failure";
}

TEST_F(GenerationServiceSubmitTest, AFailureTextIsShownOnlyWhenFitAndKeptAsDetail) {
  // A text is trimmed before it is shown, and a blank or technical one gives way to the general
  // sentence. The raw text is kept as detail only if it differs from what is shown: with two
  // spaces at each end it is kept whole, while the already trimmed sentence leaves the detail
  // unset.
  const struct {
    QString message;
    QString shown;
    std::optional<QString> detail;
  } cases[] = {
      {QStringLiteral("   \n"), QStringLiteral("Generation failed. Please try again."), QStringLiteral("   \n")},
      {QStringLiteral("NSURLErrorDomain -1001"), QStringLiteral("Generation failed. Please try again."),
       QStringLiteral("NSURLErrorDomain -1001")},
      {QStringLiteral("  The prompt was too long.  "), QStringLiteral("The prompt was too long."),
       QStringLiteral("  The prompt was too long.  ")},
      {QStringLiteral("The prompt was too long."), QStringLiteral("The prompt was too long."), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // The card begins in mid-generation with a job ID, so that the clearing of the ID by
    // markFailed can be seen.
    const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(0.5), QStringLiteral("job_9"));
    service->markFailed(card.id, c.message, QStringLiteral("PROVIDER_ERROR"));
    const CanvasCard now = host->cardOrEmpty(card.id);
    EXPECT_EQ(now.metadata.generationPhase, Phase::failed(c.shown));
    EXPECT_EQ(now.metadata.generationFailureDetail, c.detail);
    EXPECT_EQ(now.metadata.generationFailureCode, QStringLiteral("PROVIDER_ERROR"));
    EXPECT_EQ(now.metadata.jobID, std::nullopt);
    EXPECT_TRUE(now.metadata.pendingRequest) << "Retry can resubmit it";
  }
}

TEST_F(GenerationServiceSubmitTest, OnlyTheModelUnavailableCodeRefreshesTheCatalog) {
  ModelCatalogService catalog(ModelCatalogService::fetchFromBackend([this] { return client(accessToken); }));
  service->setModelCatalog(&catalog);
  // The code is compared without regard to case or surrounding whitespace, and a hyphen or a space
  // counts as an underscore. The whole code must match: the one ending in _FOR_TIER only begins
  // the same way and refreshes nothing.
  const struct {
    const char* code;
    bool refreshes;
  } cases[] = {
      {"MODEL_UNAVAILABLE", true},     {"model_unavailable", true},       {"Model-Unavailable", true},
      {"MODEL UNAVAILABLE", true},     {" \tMODEL_UNAVAILABLE\n", true},  {"MODEL_UNAVAILABLE_FOR_TIER", false},
      {"INVALID_INPUT", false},        {"", false},
  };
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Fetches from earlier cases stay recorded, so each case is measured against the count before
    // it.
    const qsizetype before = requestsTo("GET", QStringLiteral("/v1/models")).size();
    service->markFailed(card.id, QStringLiteral("Unavailable"), QString::fromLatin1(c.code));
    // This passes at once if no refresh has begun, so it can't prove that none will. The extra
    // loop turns give a late one time to start, and the second wait then lets it finish before the
    // requests are counted.
    ASSERT_TRUE(waitUntil([&] { return !catalog.isLoading() && !catalog.hasRefreshTask(); }));
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return !catalog.hasRefreshTask(); }));
    EXPECT_EQ(requestsTo("GET", QStringLiteral("/v1/models")).size(), before + (c.refreshes ? 1 : 0));
  }
}

TEST_F(GenerationServiceSubmitTest, ABackEndRefusalFailsTheCardWithItsCodeAndReportsIt) {
  // A scripted answer is used for one matching request, after which the backend answers in its
  // usual way again.
  backend.script("POST", QStringLiteral("/v1/jobs"),
                 FakeHttpServer::Response::errorEnvelope(422, QStringLiteral("MODEL_UNAVAILABLE"),
                                                         QStringLiteral("That model is resting")));
  GenerationRequest made = request(GenerationRequest::Kind::image);
  // The length is given explicitly: eight signature bytes and four dots make 12. The reference is
  // uploaded before the job is posted, so the refusal comes after a successful upload.
  made.referenceImageAssetIDs = {addAsset(QStringLiteral("ref.png"), QByteArray("\x89PNG\r\n\x1a\n....", 12))};
  const CanvasCard card = addCard(made);

  service->submit(made, card.id);
  ASSERT_TRUE(failed(card.id));

  const CanvasCard now = host->cardOrEmpty(card.id);
  ASSERT_TRUE(now.metadata.generationPhase);
  EXPECT_EQ(now.metadata.generationPhase->kind, Phase::Kind::failed);
  // Only the presence of a message is checked here, so its wording may change without breaking
  // this test.
  EXPECT_FALSE(now.metadata.generationPhase->message.isEmpty());
  EXPECT_EQ(now.metadata.generationFailureCode, QStringLiteral("MODEL_UNAVAILABLE"));
  EXPECT_EQ(now.metadata.pendingRequest, made);
  ASSERT_EQ(capturedEvents(QStringLiteral("generation_submit_failed")), 1);
  const CrashReporter::Event& event = CrashReporter::shared().events().last();
  EXPECT_EQ(event.tags.value(QStringLiteral("kind")), QStringLiteral("image"));
  EXPECT_EQ(event.tags.value(QStringLiteral("model_id")), QStringLiteral("img-fast"));
}

TEST_F(GenerationServiceSubmitTest, SubmittingMarksTheCardAndKeepsAnEarlierSubmissionTime) {
  const QDateTime earlier(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
  const GenerationRequest made = request(GenerationRequest::Kind::image);
  // The first pass starts with a submission time on the card, which must survive. The second
  // starts with none, and must receive the time of the service's clock, noon UTC on 4 May 2026 in
  // this fixture.
  for (const std::optional<QDateTime>& submittedAt : {std::optional<QDateTime>(earlier), std::optional<QDateTime>()}) {
    // Request, phase and job ID all start with values that submit has to replace, so a field it
    // left alone would show.
    CanvasCard card = addCard(request(GenerationRequest::Kind::text), Phase::failed(QStringLiteral("Earlier")),
                              QStringLiteral("job_old"));
    host->updateCard(card.id, [&](CanvasCard c) {
      c.metadata.generationSubmittedAt = submittedAt;
      return c;
    });

    service->submit(made, card.id);
    // The card is read before the event loop turns, so these marks have to be set within the
    // submit call itself and not once the backend has answered.
    const CanvasCard now = host->cardOrEmpty(card.id);
    EXPECT_EQ(now.metadata.pendingRequest, made);
    EXPECT_EQ(now.metadata.generationPhase, Phase::generating(0));
    EXPECT_EQ(now.metadata.jobID, std::nullopt);
    EXPECT_EQ(now.metadata.generationSubmittedAt,
              submittedAt.value_or(QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC)));
    // The task is run to its end so that it does not reach into the next pass.
    ASSERT_TRUE(settled(card.id));
  }
  const auto& crumbs = CrashReporter::shared().breadcrumbs();
  ASSERT_FALSE(crumbs.isEmpty());
  EXPECT_EQ(crumbs.last().message, QStringLiteral("generation_started"));
}

TEST_F(GenerationServiceSubmitTest, WithoutASessionTheCardFailsInsteadOfSpinning) {
  signedIn = false;
  const GenerationRequest made = request(GenerationRequest::Kind::video);
  const CanvasCard card = addCard(made);

  service->submit(made, card.id);

  // There is no wait before this: without a session the failure is on the card when submit
  // returns.
  const CanvasCard now = host->cardOrEmpty(card.id);
  // The expected text goes through the same error mapping as the service's, so a new wording needs
  // no change here.
  const QString expected = userFacingMessage(std::make_exception_ptr(VornError::notAuthenticated()),
                                             ErrorMessageContext::generation);
  EXPECT_EQ(now.metadata.generationPhase, Phase::failed(expected));
  EXPECT_EQ(now.metadata.pendingRequest, made);
  EXPECT_EQ(service->activeGenerationCount(), 0);
  EXPECT_TRUE(service->pollers().isEmpty());
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(GenerationServiceSubmitTest, WithoutAnEditorNothingHappens) {
  const GenerationRequest made = request(GenerationRequest::Kind::image);
  const CanvasCard card = addCard(made);
  // The host goes away after the card was made, so submit has a valid-looking card ID but no host
  // to look it up in. It must return without registering a task.
  host.reset();
  service->submit(made, card.id);
  EXPECT_TRUE(service->pollers().isEmpty());
  EXPECT_EQ(service->activeGenerationCount(), 0);
}

}  // namespace
}  // namespace vorn::test
