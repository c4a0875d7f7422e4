/*
 * Feeds single job events to the generation service and checks what each does to the card, the
 * credit balance, the log and the reported events. Every test puts a card on the fixture's host,
 * applies an event by card id and reads the card back from the host. The answer of apply tells
 * whether the job has ended: progress events give false, while failure, cancellation and success
 * give true and refresh the credits. The last test covers the timestamp parser on its own.
 */
#include "GenerationServiceFixture.h"

#include "support/LogCapture.h"

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;
using Type = GenerationJobEventType::Case;

class GenerationJobEventApplyTest : public GenerationServiceFixture {
 protected:
  GenerationJobEventApplyTest() {
    // GoogleTest constructs the fixture anew for each test, so counting is in place before any
    // test body applies an event.
    countCreditRefreshes();
  }

  // Leaving out the status makes the service derive it from the type; passing one lets a row set
  // the two against each other.
  static GenerationJobEvent event(GenerationJobEventType type, std::optional<QString> status = std::nullopt) {
    GenerationJobEvent made;
    made.ts = QStringLiteral("2024-05-01T10:00:00Z");
    made.type = type;
    made.status = std::move(status);
    return made;
  }
  bool apply(const GenerationJobEvent& event, const QUuid& cardID) {
    return apply(event, cardID, request(GenerationRequest::Kind::image));
  }
  // Waits for the task and unwraps its answer. A failed task is reported and returns false without
  // touching the missing value, so a test that expects false still fails through the check inside.
  bool apply(const GenerationJobEvent& event, const QUuid& cardID, std::optional<GenerationRequest> cardRequest) {
    auto applied =
        awaitTask(service->applyJobEvent(event, QStringLiteral("job_1"), cardID, cardRequest, client(accessToken)));
    EXPECT_TRUE(applied.succeeded());
    return applied.succeeded() && *applied.value;
  }

};

TEST_F(GenerationJobEventApplyTest, NonTerminalEventsRaiseProgressByEffectiveStatusAndNeverLowerIt) {
  struct Row {
    const char* name;
    GenerationJobEvent event;
    // The levels seen here are 0.05 for queued, 0.2 for running and 0.45 for awaiting the
    // provider, and a card keeps the higher of its own and the new one. A queued event on a card
    // at 0.45 therefore changes nothing. Status "expired" leaves 0.1 as it is, although the type
    // alone would have raised it to 0.2.
    double startProgress;
    double expectedProgress;
  };
  const QList<Row> rows = {
      {"progress without status is running", event(Type::progress), 0, 0.2},
      {"created without status is queued", event(Type::created), 0, 0.05},
      {"shutdown is running, not an ending", event(Type::shutdown), 0, 0.2},
      {"awaiting provider", event(Type::awaitingProvider), 0.2, 0.45},
      {"queued after awaiting provider stays", event(Type::queued, QStringLiteral("queued")), 0.45, 0.45},
      {"a succeeded type with status running is running", event(Type::succeeded, QStringLiteral("running")), 0, 0.2},
      {"expired is not a status this build acts on", event(Type::running, QStringLiteral("expired")), 0.1, 0.1},
      {"an unknown type without status is running", event(GenerationJobEventType::unknown(QStringLiteral("warming"))), 0,
       0.2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own card, because progress only rises and a shared card would carry the
    // level of the row before.
    const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(row.startProgress));
    EXPECT_FALSE(apply(row.event, card.id));
    EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::generating(row.expectedProgress));
  }
  EXPECT_EQ(creditRefreshes, 0) << "only endings refresh the balance";
}

// Storing the estimate must not depend on progress moving. Returning early because queued ranks
// below 0.45 would lose the 12 credits.
TEST_F(GenerationJobEventApplyTest, AQueuedEventAfterAwaitingProviderStoresItsEstimate) {
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(0.45));
  GenerationJobEvent queued = event(Type::queued);
  queued.estimateCredits = 12;
  EXPECT_FALSE(apply(queued, card.id));
  EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::generating(0.45));
  EXPECT_EQ(host->cardOrEmpty(card.id).metadata.estimatedGenerationCredits, 12);
}

TEST_F(GenerationJobEventApplyTest, TheApplyLineNamesTheEffectiveStatusAndTheTypeText) {
  // The capture has to exist before the event is applied, or the line would be written unseen.
  LogCapture logs;
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image));
  GenerationJobEvent unknown = event(GenerationJobEventType::unknown(QStringLiteral("warming")));
  // The event is not an ending, so the output is only counted in the log line. An unknown type
  // keeps its own text there and takes the status running.
  unknown.outputs = {output(QStringLiteral("file_1"), QStringLiteral("image/png"))};
  apply(unknown, card.id);
  EXPECT_TRUE(logs.texts(QStringLiteral("studio.vorn.editor.generation"))
                  .contains(QStringLiteral(
                      "Generation apply event — jobId: job_1, status: running, type: unknown(warming), outputs: 1")))
      << logs.texts(QStringLiteral("studio.vorn.editor.generation")).join(u'\n').toStdString();
}

TEST_F(GenerationJobEventApplyTest, FailedAndCancelledEndTheJobWithTheirMessagesAndRefreshCredits) {
  struct Row {
    const char* name;
    GenerationJobEvent event;
    QString message;
    std::optional<QString> code;
    // A failure is reported once, while a cancellation is an ordinary ending and reports nothing.
    qsizetype jobFailedEvents;
  };
  GenerationJobEvent modelGone = event(Type::failed);
  modelGone.errorCode = QStringLiteral("MODEL_UNAVAILABLE");
  // The status decides when both are present: this cancelled type ends with the failure message
  // and is reported as a failure.
  GenerationJobEvent failedCancelledType = event(Type::cancelled, QStringLiteral("failed"));
  const QList<Row> rows = {
      {"failed without code", event(Type::failed), QStringLiteral("Generation failed. Please try again."),
       std::nullopt, 1},
      {"failed with a known code", modelGone,
       QStringLiteral("This model is no longer available. Use Refine to pick a current model."),
       QStringLiteral("MODEL_UNAVAILABLE"), 1},
      {"the status field wins over the type", failedCancelledType,
       QStringLiteral("Generation failed. Please try again."), std::nullopt, 1},
      {"cancelled", event(Type::cancelled), QStringLiteral("Generation cancelled"), std::nullopt, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Resetting for each row makes the captured count belong to that row alone, so it can be
    // compared with 0 or 1 directly.
    CrashReporter::shared().resetForTesting();
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
    // The refresh counter runs on through all the rows, so each row checks the difference.
    const int refreshesBefore = creditRefreshes;
    const CanvasCard card = addCard(request(GenerationRequest::Kind::video), Phase::generating(0.2),
                                    QStringLiteral("job_1"));
    EXPECT_TRUE(apply(row.event, card.id, request(GenerationRequest::Kind::video)));
    // The card returned by addCard is a snapshot from before the event; the changed one has to be
    // fetched from the host.
    const CanvasCard after = host->cardOrEmpty(card.id);
    EXPECT_EQ(after.metadata.generationPhase, Phase::failed(row.message));
    EXPECT_EQ(after.metadata.generationFailureCode, row.code);
    EXPECT_EQ(after.metadata.jobID, std::nullopt);
    EXPECT_EQ(capturedEvents(QStringLiteral("generation_job_failed")), row.jobFailedEvents);
    EXPECT_EQ(creditRefreshes, refreshesBefore + 1);
  }
}

TEST_F(GenerationJobEventApplyTest, EndingsAnswerTrueWithoutACreditService) {
  // Removes the balance that the other tests count on. An ending must still answer true, here also
  // for a success without a request.
  service->setCreditBalance({});
  const CanvasCard card = addCard(request(GenerationRequest::Kind::image));
  EXPECT_TRUE(apply(event(Type::cancelled), card.id));
  EXPECT_TRUE(apply(event(Type::succeeded), card.id, std::nullopt));
}

// Success alone does not complete a card: an output matching the request's kind must be there as
// well. Otherwise the card fails, with a message of its own for images.
TEST_F(GenerationJobEventApplyTest, ASucceededJobWithNothingOfItsKindFailsTheCard) {
  struct Row {
    const char* name;
    // This request and not the card's own decides which output is looked for, since every card
    // below is added with an image request.
    std::optional<GenerationRequest> request;
    QList<JobOutput> outputs;
    QString message;
  };
  const JobOutput video = output(QStringLiteral("file_v"), QStringLiteral("video/mp4"));
  const JobOutput text = output(QStringLiteral("file_t"), QStringLiteral("text/plain"));
  const QList<Row> rows = {
      {"no request", std::nullopt, {video}, QStringLiteral("Generation output missing")},
      {"a text job without outputs", request(GenerationRequest::Kind::text), {}, QStringLiteral("Generation output missing")},
      {"music answered with video", request(GenerationRequest::Kind::music), {video},
       QStringLiteral("Generation output missing")},
      {"an image job without an image", request(GenerationRequest::Kind::image), {text, video},
       QStringLiteral("Image output missing")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int refreshesBefore = creditRefreshes;
    // The reporter is not reset in this loop, so earlier rows' events remain and the check is
    // again a difference of one.
    const qsizetype importFailuresBefore = capturedEvents(QStringLiteral("generation_output_import_failed"));
    const CanvasCard card = addCard(request(GenerationRequest::Kind::image), Phase::generating(0.45),
                                    QStringLiteral("job_1"));
    GenerationJobEvent succeeded = event(Type::succeeded);
    succeeded.outputs = row.outputs;
    // The answer stays true although the card fails, because the job itself is over, and the
    // balance is refreshed as for other endings.
    EXPECT_TRUE(apply(succeeded, card.id, row.request));
    EXPECT_EQ(host->cardOrEmpty(card.id).metadata.generationPhase, Phase::failed(row.message));
    EXPECT_EQ(capturedEvents(QStringLiteral("generation_output_import_failed")), importFailuresBefore + 1);
    EXPECT_EQ(creditRefreshes, refreshesBefore + 1);
  }
}

TEST_F(GenerationJobEventApplyTest, JobTimestampsReadInternetDateTimesWithAndWithoutFractions) {
  const QDateTime second(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
  struct Row {
    // Blanks around the text are ignored and an offset is converted, so 12:00 at +02:00 equals
    // 10:00 UTC. A date without a time, or a time without a zone, gives nothing rather than a
    // guess at local time.
    std::optional<QString> text;
    std::optional<QDateTime> expected;
  };
  const QList<Row> rows = {
      {QStringLiteral("2024-05-01T10:00:00.123Z"), second.addMSecs(123)},
      {QStringLiteral("2024-05-01T10:00:00Z"), second},
      {QStringLiteral("  2024-05-01T12:00:00+02:00\n"), second},
      {QStringLiteral(""), std::nullopt},
      {QStringLiteral(" \n"), std::nullopt},
      {std::nullopt, std::nullopt},
      {QStringLiteral("2024-05-01"), std::nullopt},
      {QStringLiteral("2024-05-01T10:00:00"), std::nullopt},
      {QStringLiteral("yesterday"), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.value_or(QStringLiteral("<none>")).toStdString());
    EXPECT_EQ(GenerationService::parseJobTimestamp(row.text), row.expected);
  }
}

}  // namespace
}  // namespace vorn::test
