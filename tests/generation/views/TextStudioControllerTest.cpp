// The Text Studio's runs against the fake back end and the panel's actions on the card, without widgets.

#include "editor/EditorGenerationFixture.h"
#include "generation/TextRewriteJob.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/textstudio/TextStudioController.h"
#include "support/NetworkSettled.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vorn::test {
namespace {

using Kind = TextStudioPhase::Kind;

// "rose slowly" starts after the eight characters of "The sun " and is 11 long, which gives the
// range (8, 11) used by most tests.
constexpr char kText[] = "The sun rose slowly over the quiet harbour.";

// The reader's text view as the studio sees it: what it was asked to select and scroll to.
struct RecordingReader : TextStudioReaderView {
  // Not tied to the card's text: a test that changes the text sets the new length itself.
  qint64 length = 0;
  QList<TextStudioRange> selected;
  QList<TextStudioRange> scrolled;
  qint64 textLength() const override { return length; }
  void selectRange(const TextStudioRange& range) override { selected.append(range); }
  void scrollRangeToVisible(const TextStudioRange& range) override { scrolled.append(range); }
};

// Keeps the job alive for as long as its run lasts.
QCoro::Task<TextRewriteJob::Result> runJob(TextRewriteJob::Dependencies dependencies, GenerationRequest request,
                                           std::optional<ModelDescriptor> descriptor, GenerationService* service,
                                           CancellationToken cancel) {
  // The job is a local of this coroutine, so it lives until the co_await below has ended. A plain
  // function that returned the task would destroy the job while the task still uses it. The
  // parameters are taken by value for the same reason.
  const TextRewriteJob job(std::move(dependencies));
  QCoro::Task<TextRewriteJob::Result> running = job.run(std::move(request), std::move(descriptor), service, cancel);
  co_return co_await running;
}

// A run that waits for the test to let it finish and then answers, whether or not it was cancelled meanwhile: the
// late answer a cancelled run must not write.
QCoro::Task<TextRewriteJob::Result> lateAnswer(QTimer* gate, bool* finished) {
  // Both pointers lead to locals of the calling test, so that test must see finished become true
  // before it leaves their scope.
  co_await gate;
  *finished = true;
  co_return TextRewriteJob::Result{QStringLiteral("A late answer"), QStringLiteral("job_x"), 1};
}

// Sets up a text card with a bound studio and a controller on top. Rewrites go through a function
// that records each request and then uses either a test's own runner or a real TextRewriteJob,
// which talks to the fake back end while its clock and pauses are simulated.
class TextStudioControllerTest : public EditorGenerationFixture {
 protected:
  void SetUp() override {
    EditorGenerationFixture::SetUp();
    // Added before the editor opens. The last test adds a model later and calls refreshCatalog()
    // after it.
    models.append(descriptor(QStringLiteral("openai:txt-a"), BackendModelKind::text));
    openGenerating(sampleProject());
    CanvasCard card;
    card.id = uuid(60);
    card.assetID = uuid(560);
    card.kind = CardKind::text;
    card.label = QStringLiteral("Script");
    card.worldPosition = {0, 600};
    card.worldSize = {400, 300};
    card.metadata.scriptText = QString::fromUtf8(kText);
    place(card);
    // The card has to be placed first, since the studio is bound by the card's id.
    studio = editor->bindTextStudio(card.id);
    // Ends SetUp() early when there is no studio, before the lines below would use a null pointer.
    ASSERT_NE(studio, nullptr);
    reader.length = QString::fromUtf8(kText).size();
    studio->reader().attach(&reader);
    controller = std::make_unique<TextStudioController>(*editor, *studio, controllerDependencies());
  }
  void TearDown() override {
    // The controller was built on references to the editor and the studio, so it goes first. The
    // checks below cover a SetUp() that stopped before either existed.
    controller.reset();
    // The studio was given the address of a member of this object, so it is detached before that
    // member is destroyed.
    if (editor && editor->textStudio()) editor->textStudio()->reader().detach(&reader);
  }

  TextStudioController::Dependencies controllerDependencies() {
    TextStudioController::Dependencies deps;
    deps.runRewrite = [this](GenerationRequest request, std::optional<ModelDescriptor> descriptor,
                             GenerationService* service, CancellationToken cancel) {
      // Recorded before the runner is chosen, so requests are kept whichever way the run goes.
      requests.append(request);
      // Looked up on each call, so a test may set the runner after the controller has been built.
      if (runner) return runner(request, descriptor, service, cancel);
      return runJob(jobDependencies(), std::move(request), std::move(descriptor), service, cancel);
    };
    deps.refreshCredits = [this]() -> QCoro::Task<void> {
      ++creditRefreshes;
      co_return;
    };
    return deps;
  }
  // Every poll pause moves the job's clock on by its length at once: three minutes of polling take no time.
  TextRewriteJob::Dependencies jobDependencies() {
    TextRewriteJob::Dependencies deps;
    // The same client that the editor's generation uses, which leads the job to the fake back end.
    deps.authorizedClient = dependencies().authorizedClient;
    deps.sleep = [this](double seconds, CancellationToken cancel) -> QCoro::Task<void> {
      // Leaves the polling loop by an exception when the run was cancelled, before the pause is
      // counted or the clock moves.
      cancel.throwIfCancelled();
      ++pauses;
      jobClock += std::chrono::duration_cast<ContinuousClock::duration>(std::chrono::duration<double>(seconds));
      co_return;
    };
    // Reads the member that sleep advances, so job time passes only through pauses and never
    // through real waiting.
    deps.clock = [this] { return jobClock; };
    deps.downloadSession = [] { return URLSession::shared(); };
    return deps;
  }

  // Selects "rose slowly" (8, 11) and composes a rewrite of it with the instruction.
  void compose(const QString& instruction) {
    studio->setSelection(TextStudioSelection{{8, 11}, QStringLiteral("rose slowly"), {}});
    controller->beginRewrite();
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on in the
    // wrong phase.
    ASSERT_EQ(studio->phase().kind, Kind::composing);
    studio->setInstruction(instruction);
  }
  void submitAndSettle() {
    // The scope exists only once a rewrite has been composed, so compose() must come before this
    // call.
    controller->submitRewrite(*studio->phase().scope);
    // The phase changes within the submitRewrite() call itself, before the event loop runs again.
    ASSERT_EQ(studio->phase().kind, Kind::running);
    // Watches the run and not the phase, because a run may end in a proposal or in a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isRewriteRunning(); }, test::kHangMilliseconds))
        << "the run never ended";
  }
  QJsonObject status(const QString& jobID, const QString& text, std::optional<qint64> settled = std::nullopt,
                     bool withOutput = false) const {
    // The output id is "out_" followed by the job id. A test must store the text under that same
    // id with putGenerationOutput().
    QJsonObject made = FakeBackend::jobStatus(
        jobID, text,
        withOutput ? QList<std::pair<QString, QString>>{{QStringLiteral("out_") + jobID, QStringLiteral("text/plain")}}
                   : QList<std::pair<QString, QString>>{});
    // Left out when no amount is given, so a status can lack the field altogether as well as carry
    // a 0.
    if (settled) made.insert(QStringLiteral("settledCredits"), *settled);
    return made;
  }
  qsizetype estimateRequests() const {
    qsizetype count = 0;
    for (const FakeHttpServer::Request& request : backend.requests())
      count += request.method == "POST" && request.path == QStringLiteral("/v1/jobs/estimate");
    return count;
  }
  QString cardText() const { return cardOn(uuid(60))->metadata.scriptText.value_or(QString()); }
  void setCardText(const QString& text) {
    // Changes the card without an undo step, as if the text had been different from the start.
    editor->canvasState().updateCardWithoutHistory(uuid(60),
                                                   [&](CanvasCard& card) { card.metadata.scriptText = text; });
  }

  TextStudioState* studio = nullptr;
  RecordingReader reader;
  std::unique_ptr<TextStudioController> controller;
  TextStudioController::RewriteRunner runner;
  QList<GenerationRequest> requests;
  int creditRefreshes = 0;
  int pauses = 0;
  ContinuousClock::time_point jobClock{};
};

TEST_F(TextStudioControllerTest, ARunEndsInAProposalOrAFailureWithItsChargeKnown) {
  struct Row {
    const char* name;
    QJsonObject ending;
    QByteArray output;
    std::optional<QString> replacement;  // else a failure with:
    QString message;
    bool uncharged = false;
  };
  const QString generic = QStringLiteral("Generation failed. Please try again.");
  // Each run is the back end's next job: job_1, job_2, ...
  const QList<Row> rows = {
      {"fenced with a language tag", status("job_1", "succeeded", 2, true), "```text\nclimbed gently\n```",
       QStringLiteral("climbed gently"), {}, false},
      {"quoted", status("job_2", "succeeded", 2, true), "\"climbed gently\"", QStringLiteral("climbed gently"), {},
       false},
      {"quoted with quotes inside", status("job_3", "succeeded", 2, true), "\"climbed \"very\" gently\"",
       QStringLiteral("\"climbed \"very\" gently\""), {}, false},
      {"empty answer", status("job_4", "succeeded", std::nullopt, true), "  \n ", std::nullopt,
       TextStudioController::kEmptyResultMessage, true},
      {"failed, settled 0", status("job_5", "failed", 0), {}, std::nullopt, generic, true},
      {"failed, settled 3", status("job_6", "failed", 3), {}, std::nullopt, generic, false},
  };
  int jobNumber = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString jobID = QStringLiteral("job_%1").arg(++jobNumber);
    // Reports "running" first, so the run has to poll again before it sees its ending.
    backend.setJobStatuses(jobID, {status(jobID, "running"), row.ending});
    // The failed rows leave the output null, and nothing is stored for them.
    if (!row.output.isNull()) backend.putGenerationOutput(QStringLiteral("out_") + jobID, row.output);
    const int refreshesBefore = creditRefreshes;
    // The outer spaces are deliberate. The studio keeps the instruction as typed, while the
    // summary and the prompt use the trimmed "warmer".
    compose(QStringLiteral("  warmer "));
    submitAndSettle();
    const TextStudioScope scope = *TextStudioScope::cut({8, 11}, QString::fromUtf8(kText));
    if (row.replacement) {
      // The final 2 is the settled amount from the job's last status.
      EXPECT_EQ(studio->phase(), TextStudioPhase::proposing({scope, *row.replacement, QStringLiteral("openai:txt-a"),
                                                             QStringLiteral("Rewrite — warmer"), 2}));
      EXPECT_EQ(creditRefreshes, refreshesBefore + 1) << "the balance is refreshed after a proposal";
    } else {
      EXPECT_EQ(studio->phase(), TextStudioPhase::failed({scope, row.message, row.uncharged}));
      // A failure leaves the balance alone, even in the row where 3 credits were settled.
      EXPECT_EQ(creditRefreshes, refreshesBefore);
    }
    // Leaves the proposal or failure, so that the next round can compose from the reading state.
    controller->dismissResult();
    EXPECT_EQ(studio->instruction(), QStringLiteral("  warmer ")) << "leaving a result keeps the instruction";
  }
  ASSERT_FALSE(requests.isEmpty());
  // The passage stands on lines of its own inside its tag, and the instruction closes the prompt.
  EXPECT_TRUE(requests.first().prompt.contains(QStringLiteral("<passage_to_rewrite>\nrose slowly\n")));
  EXPECT_TRUE(requests.first().prompt.endsWith(QStringLiteral("Instruction: warmer")));
  EXPECT_EQ(reader.selected.first(), (TextStudioRange{8, 11})) << "a run selects its passage in the reader";
}

TEST_F(TextStudioControllerTest, AJobThatNeverEndsFailsAfterThreeMinutesAsPossiblyCharged) {
  // The only status the job has is "running", so polling can end only through the time limit.
  backend.setJobStatuses(QStringLiteral("job_1"), {status("job_1", "running")});
  compose(QStringLiteral("warmer"));
  submitAndSettle();
  ASSERT_EQ(studio->phase().kind, Kind::failed);
  EXPECT_EQ(studio->phase().failure->message, TextStudioController::kTimedOutMessage);
  // False says only that a charge could not be ruled out, not that one was made.
  EXPECT_FALSE(studio->phase().failure->isKnownUncharged);
  EXPECT_EQ(pauses, 150) << "180 s of 1.2 s pauses";
}

TEST_F(TextStudioControllerTest, RetryReusesAProposalsSummaryButRetitlesAFailure) {
  // This status has no settled amount and no output; the retry below is the next job, job_2.
  backend.setJobStatuses(QStringLiteral("job_1"), {status("job_1", "failed")});
  backend.setJobStatuses(QStringLiteral("job_2"), {status("job_2", "succeeded", 1, true)});
  backend.putGenerationOutput(QStringLiteral("out_job_2"), "rose brightly");
  backend.setJobStatuses(QStringLiteral("job_3"), {status("job_3", "succeeded", 1, true)});
  backend.putGenerationOutput(QStringLiteral("out_job_3"), "rose at once");
  compose(QStringLiteral("first"));
  submitAndSettle();
  ASSERT_EQ(studio->phase().kind, Kind::failed);

  // A failure has no summary to carry over, so the retry builds its title from the instruction
  // that stands now.
  studio->setInstruction(QStringLiteral("second"));
  controller->retryRewrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isRewriteRunning(); }, test::kHangMilliseconds));
  ASSERT_EQ(studio->phase().kind, Kind::proposing);
  EXPECT_EQ(studio->phase().proposal->summary, QStringLiteral("Rewrite — second"));

  // This time a proposal is showing. The retry brings the text of job_3 but keeps the title made
  // from "second", although the instruction now says "third".
  studio->setInstruction(QStringLiteral("third"));
  controller->retryRewrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isRewriteRunning(); }, test::kHangMilliseconds));
  ASSERT_EQ(studio->phase().kind, Kind::proposing);
  EXPECT_EQ(studio->phase().proposal->replacement, QStringLiteral("rose at once"));
  EXPECT_EQ(studio->phase().proposal->summary, QStringLiteral("Rewrite — second"));
  // Both retries work on the passage that was first composed, without a new selection.
  EXPECT_EQ(studio->phase().proposal->scope.range, (TextStudioRange{8, 11}));
}

TEST_F(TextStudioControllerTest, ACancelledRunWritesNothingAndNeverLeavesTheStudioRunning) {
  struct Row {
    const char* name;
    std::function<void(TextStudioController&)> cancel;
  };
  const QList<Row> rows = {
      {"Escape", [](TextStudioController& c) { c.escape(); }},
      {"the panel goes away", [](TextStudioController& c) { c.panelDidDisappear(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTimer gate;
    gate.setSingleShot(true);
    // An hour is far beyond the length of the test, so the gate opens only when the test restarts
    // it.
    gate.start(std::chrono::hours(1));
    bool answered = false;
    runner = [&](GenerationRequest, std::optional<ModelDescriptor>, GenerationService*, CancellationToken) {
      // The cancellation token is not passed on, so the run answers even though it was cancelled.
      return lateAnswer(&gate, &answered);
    };
    compose(QStringLiteral("warmer"));
    controller->submitRewrite(*studio->phase().scope);
    ASSERT_EQ(studio->phase().kind, Kind::running);
    row.cancel(*controller);
    // Checked before the event loop runs: cancelling returns the studio to reading at once,
    // without waiting for the run to end.
    EXPECT_EQ(studio->phase(), TextStudioPhase::reading());
    EXPECT_EQ(studio->instruction(), QStringLiteral("warmer")) << "the instruction is kept";
    // Restarting the timer with 0 opens the gate on the next turn of the event loop, after the
    // cancellation.
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, test::kHangMilliseconds));
    // The answered flag is set just before the result is returned. One more turn lets the result
    // reach the controller, so a wrongly accepted answer would show in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(studio->phase(), TextStudioPhase::reading()) << "the late answer is dropped";
    EXPECT_EQ(creditRefreshes, 0);
    controller->panelDidAppear();
  }
}

TEST_F(TextStudioControllerTest, TheApplicationsRewriteAsksWithTheEditorsGenerationClient) {
  // The job the application runs when none is injected: it signs in as the editor's generation client does (here
  // the fake back end's account), not through whatever the process's own session holds.
  controller.reset();
  // runRewrite is left unset on purpose, which makes the controller run its own job.
  TextStudioController::Dependencies deps;
  deps.refreshCredits = [this]() -> QCoro::Task<void> {
    ++creditRefreshes;
    co_return;
  };
  controller = std::make_unique<TextStudioController>(*editor, *studio, deps);
  const auto jobSubmissions = [&] {
    qsizetype count = 0;
    for (const FakeHttpServer::Request& request : backend.requests())
      count += request.method == "POST" && request.path == QStringLiteral("/v1/jobs");
    return count;
  };
  compose(QStringLiteral("warmer"));
  controller->submitRewrite(*studio->phase().scope);
  // Also stops when the run ends early, so a run that fails before submitting is reported at once
  // and not after the full time limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobSubmissions() > 0 || !controller->isRewriteRunning(); },
                              test::kHangMilliseconds));
  EXPECT_EQ(jobSubmissions(), 1) << "the rewrite reached the back end with the editor's client";
  EXPECT_EQ(studio->phase().kind, Kind::running);
  // Ends the run that is still going, so the test does not leave it behind.
  controller->escape();
  EXPECT_EQ(studio->phase(), TextStudioPhase::reading());
}

TEST_F(TextStudioControllerTest, TypingAsksForOneEstimate0_32SecondsAfterTheLastKey) {
  backend.setEstimateCredits(7);
  controller->panelDidAppear();
  studio->setSelection(TextStudioSelection{{8, 11}, QStringLiteral("rose slowly"), {}});
  controller->beginRewrite();
  EXPECT_EQ(studio->estimate(), TextStudioEstimate::idle()) << "nothing to price without an instruction";
  // Each key restarts the wait of 320 ms. The keys come 200 ms apart, so none of the first three
  // waits runs out.
  for (const QString& typed : {QStringLiteral("w"), QStringLiteral("wa"), QStringLiteral("war"), QStringLiteral("warm")}) {
    studio->setInstruction(typed);
    // The estimate shows as loading from the first key on, although no request has been sent yet.
    EXPECT_EQ(studio->estimate().kind, TextStudioEstimate::Kind::loading);
    scheduler->advance(200ms);
  }
  // 200 ms have passed since the last key, so this makes 319, one short of the limit; the next
  // advance reaches 320.
  scheduler->advance(119ms);
  // Requests leave from the event loop, so one that was sent too early would become visible here.
  QCoreApplication::processEvents();
  EXPECT_EQ(estimateRequests(), 0) << "still typing";
  scheduler->advance(1ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio->quotedCredits().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(studio->quotedCredits(), 7);
  EXPECT_EQ(estimateRequests(), 1);

  // White space alone counts as no instruction. The price and the fingerprint of the request it
  // belonged to are both dropped.
  studio->setInstruction(QStringLiteral(" \n"));
  EXPECT_EQ(studio->estimate(), TextStudioEstimate::idle()) << "a blank instruction cannot be priced";
  EXPECT_EQ(studio->estimateFingerprint(), std::nullopt);
}

TEST_F(TextStudioControllerTest, AQuoteForAnEarlierRequestIsDropped) {
  QList<TextStudioEstimate> shown;
  // Keeps every estimate that was announced, because an old quote shown only briefly would be gone
  // by the end.
  QObject::connect(studio, &TextStudioState::estimateChanged, [&] { shown.append(studio->estimate()); });
  controller->panelDidAppear();
  compose(QStringLiteral("warmer"));
  backend.setEstimateCredits(5);
  // The wait has run out and the first quote is due, but it is sent only once the event loop
  // turns.
  scheduler->advance(320ms);
  ASSERT_EQ(estimateRequests(), 0) << "sent from the event loop";
  // The inputs change while the first quote is on its way.
  TextStudioRewriteInputs inputs = studio->inputs();
  // A different property value makes a different request, so the quote already on its way no
  // longer fits.
  inputs.setProperty(QStringLiteral("tone"), GenerationPropertyValue::string(QStringLiteral("calm")));
  studio->setInputs(inputs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return estimateRequests() == 1; }, test::kHangMilliseconds));
  // The first quote comes back before the second is asked for: its request ends with the back end's answer.
  ASSERT_TRUE(QTest::qWaitFor([] { return noRequestRunning(); }, test::kHangMilliseconds));
  // Changed only after the first request was answered, so 5 always marks the old quote and 9 the
  // new one.
  backend.setEstimateCredits(9);
  // The changed inputs started a wait of their own, which has to run out before the second quote
  // is requested.
  scheduler->advance(320ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio->quotedCredits().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(studio->quotedCredits(), 9);
  for (const TextStudioEstimate& estimate : shown) EXPECT_NE(estimate.credits, 5) << "the old quote was shown";
}

TEST_F(TextStudioControllerTest, ShowingThePanelPricesRegeneratingATextRequestOnce) {
  controller->panelDidAppear();
  QCoreApplication::processEvents();
  EXPECT_EQ(estimateRequests(), 0) << "a card without a request has nothing to regenerate";

  GenerationRequest request;
  request.kind = GenerationRequest::Kind::text;
  request.model = QStringLiteral("openai:txt-a");
  request.prompt = QStringLiteral("a harbour at dawn");
  // Gives the card a request to regenerate, which the first showing of the panel did not find.
  editor->canvasState().updateCardWithoutHistory(uuid(60),
                                                 [&](CanvasCard& card) { card.metadata.pendingRequest = request; });
  backend.setEstimateCredits(6);
  controller->panelDidAppear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio->regenerateCredits().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(studio->regenerateCredits(), 6);
  // The price is already known, so showing the panel again must leave the count at the one request
  // made above.
  controller->panelDidAppear();
  QCoreApplication::processEvents();
  EXPECT_EQ(estimateRequests(), 1) << "a known price is not asked for again";
}

TEST_F(TextStudioControllerTest, KeepSplicesTheReplacementAsANewVersionAndSelectsIt) {
  // 17 units; the passage (6, 5) becomes 4 units.
  setCardText(QStringLiteral("Quiet haven today"));
  // Puts the present text into the history first, so that keeping the proposal makes two versions.
  editor->canvasState().seedOriginalTextVersion(uuid(60));
  const TextStudioScope scope = *TextStudioScope::cut({6, 5}, QStringLiteral("Quiet haven today"));
  studio->setInstruction(QStringLiteral("shorter"));
  // Sets the proposal directly, so no job runs in this test.
  studio->setPhase(TextStudioPhase::proposing(
      {scope, QStringLiteral("port"), QStringLiteral("openai:txt-a"), QStringLiteral("Rewrite — shorter"), 3}));
  // 17 - 5 + 4 = 16, the length after the splice. It is set beforehand because keepProposal()
  // selects the new passage during its own call.
  reader.length = 16;
  controller->keepProposal();

  EXPECT_EQ(cardText(), QStringLiteral("Quiet port today"));
  const QList<TextCardVersion> versions = cardOn(uuid(60))->metadata.textVersions.value();
  ASSERT_EQ(versions.size(), 2);
  EXPECT_EQ(versions.last().origin, TextCardVersion::Origin::rewrite);
  EXPECT_EQ(versions.last().text, cardText());
  EXPECT_EQ(versions.last().summary, QStringLiteral("Rewrite — shorter"));
  EXPECT_EQ(versions.last().modelID, QStringLiteral("openai:txt-a"));
  EXPECT_EQ(versions.last().credits, 3);
  // The start stays at 6, and the length becomes that of "port", not that of the replaced word.
  EXPECT_EQ(reader.selected, QList<TextStudioRange>{(TextStudioRange{6, 4})});
  EXPECT_EQ(reader.scrolled, QList<TextStudioRange>{(TextStudioRange{6, 4})});
  EXPECT_EQ(studio->phase(), TextStudioPhase::reading());
  EXPECT_EQ(studio->instruction(), QString());
  EXPECT_FALSE(editor->transientMessage());
  EXPECT_TRUE(editor->historyStore().canUndo()) << "one undoable edit";
}

TEST_F(TextStudioControllerTest, KeepRefusesAPassageThatChangedDuringTheRun) {
  struct Row {
    const char* name;
    QString editedText;
    const char* logLine;
  };
  // In the first row the passage ends at 11, beyond the 5 characters that are left. In the second
  // it still fits, so only a comparison of the words, with upper and lower case told apart,
  // reveals the change.
  const QList<Row> rows = {
      {"shortened", QStringLiteral("Quiet"), "Text rewrite refused — stale range 6+5 against 5 chars"},
      {"same length, other words", QStringLiteral("Quiet HAVEN today"),
       "Text rewrite refused — stale range 6+5 against 17 chars"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TextStudioScope scope = *TextStudioScope::cut({6, 5}, QStringLiteral("Quiet haven today"));
    setCardText(row.editedText);
    studio->setInstruction(QStringLiteral("shorter"));
    studio->setPhase(TextStudioPhase::proposing(
        {scope, QStringLiteral("port"), QStringLiteral("openai:txt-a"), QStringLiteral("Rewrite — shorter"), 3}));
    // The list lasts for the whole test; clearing it limits the check below to this row.
    reader.selected.clear();
    // Created inside the loop, so each row captures only its own log lines.
    LogCapture logs;
    controller->keepProposal();
    EXPECT_EQ(cardText(), row.editedText) << "nothing is spliced";
    EXPECT_TRUE(logs.contains(QString::fromUtf8(row.logLine))) << logs.messages().join(u'\n').toStdString();
    EXPECT_TRUE(reader.selected.isEmpty());
    EXPECT_EQ(studio->phase(), TextStudioPhase::reading());
    // The refusal also discards the instruction; the user starts again from the reading state.
    EXPECT_EQ(studio->instruction(), QString());
    ASSERT_TRUE(editor->transientMessage());
    EXPECT_EQ(editor->transientMessage()->text, TextStudioController::kNotAppliedMessage);
    EXPECT_EQ(editor->transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
    // One millisecond before the limit the message is still there, and the next step removes it at
    // exactly 5000.
    scheduler->advance(4999ms);
    EXPECT_TRUE(editor->transientMessage());
    scheduler->advance(1ms);
    EXPECT_FALSE(editor->transientMessage()) << "shown for 5 s";
  }
}

TEST_F(TextStudioControllerTest, KeepingIntoAFullHistoryKeepsTheFirstGeneratedVersion) {
  QList<TextCardVersion> versions;
  // 24 versions fill the history: one more does not make it longer, as the size check below shows.
  for (int index = 0; index < 24; ++index) {
    TextCardVersion version;
    version.id = uuid(700 + index);
    version.text = QStringLiteral("Version %1").arg(index);
    version.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, index), Qt::UTC);
    // Only the oldest version is a generated one, which makes it the one to protect.
    version.origin = index == 0 ? TextCardVersion::Origin::generated : TextCardVersion::Origin::rewrite;
    version.summary = QStringLiteral("v%1").arg(index);
    versions.append(version);
  }
  editor->canvasState().updateCardWithoutHistory(uuid(60), [&](CanvasCard& card) {
    card.metadata.scriptText = QStringLiteral("Quiet haven today");
    card.metadata.textVersions = versions;
  });
  const TextStudioScope scope = *TextStudioScope::cut({6, 5}, QStringLiteral("Quiet haven today"));
  studio->setPhase(TextStudioPhase::proposing(
      {scope, QStringLiteral("port"), QStringLiteral("openai:txt-a"), QStringLiteral("Rewrite — shorter"), {}}));
  controller->keepProposal();
  const QList<TextCardVersion> kept = cardOn(uuid(60))->metadata.textVersions.value();
  ASSERT_EQ(kept.size(), 24);
  EXPECT_EQ(kept.first().id, uuid(700)) << "the generated version stays pinned in front";
  // The new version would make 25. The first, 700, is pinned, so 701 is dropped and 702 moves up
  // to second place.
  EXPECT_EQ(kept.at(1).id, uuid(702)) << "the second-oldest went";
  EXPECT_EQ(kept.last().text, QStringLiteral("Quiet port today"));
}

TEST_F(TextStudioControllerTest, OffersOtherCardsAndTheModelsParametersAsInputs) {
  // A copy of the studio's card with its text, so the cards below differ only in what each of them
  // changes.
  CanvasCard other = *cardOn(uuid(60));
  other.id = uuid(61);
  other.label = QStringLiteral("Other");
  CanvasCard twin = other;
  twin.id = uuid(62);
  CanvasCard empty = other;
  empty.id = uuid(63);
  // A text card without text has nothing to refer to.
  empty.metadata.scriptText = QString();
  CanvasCard noFile = other;
  noFile.id = uuid(64);
  noFile.kind = CardKind::image;
  // No file exists for this asset, so the card gives no candidate, yet its label is still found
  // further down.
  noFile.assetID = uuid(999);
  place(other);
  place(twin);
  place(empty);
  place(noFile);
  QStringList ids;
  for (const TextStudioReferenceCandidate& candidate : controller->referenceCandidates()) ids << candidate.id;
  // The studio's own card, the empty text, the video of the sample project and the image without a file give none.
  EXPECT_EQ(ids, (QStringList{QStringLiteral("text:00000000-0000-4000-8000-000000000061"),
                              QStringLiteral("text:00000000-0000-4000-8000-000000000062")}));
  const QList<TextStudioReferenceCandidate> candidates = controller->referenceCandidates();
  // Candidate ids come from the cards and differ, while the reference id is the same for the two
  // cards with equal text.
  EXPECT_EQ(candidates.first().reference.id, candidates.last().reference.id) << "one text, one reference id";
  // An asset is named after the card that shows it. No card holds 998, so it gets the general
  // label.
  EXPECT_EQ(controller->referenceImageLabel(uuid(kAssetID)), QStringLiteral("clip"));
  EXPECT_EQ(controller->referenceImageLabel(uuid(999)), QStringLiteral("Other"));
  EXPECT_EQ(controller->referenceImageLabel(uuid(998)), QStringLiteral("Reference image"));

  CanonicalField prompt;
  prompt.key = QStringLiteral("prompt");
  CanonicalField count;
  count.key = QStringLiteral("maxTokens");
  count.type = CanonicalFieldType::number;
  // No default is set, so the lowest allowed value, 16, is offered as the starting value.
  count.min = 16;
  CanonicalField tone = optionField(QStringLiteral("tone"), {QStringLiteral("calm"), QStringLiteral("bold")});
  // An enum without options, to see what is offered when there is no first option to fall back on.
  CanonicalField bare;
  bare.key = QStringLiteral("style");
  bare.type = CanonicalFieldType::enum_;
  models.append(descriptor(QStringLiteral("txt-b"), BackendModelKind::text, {}, {prompt, count, tone, bare}));
  // Brings the model just added into the editor's catalogue, before the studio selects it.
  refreshCatalog();
  studio->setModelID(QStringLiteral("txt-b"));
  const QList<TextStudioPropertyCandidate> properties = controller->propertyCandidates();
  ASSERT_EQ(properties.size(), 3) << "the prompt is not offered";
  // The field has no label, so one is made from its key: "maxTokens" becomes "Max Tokens".
  EXPECT_EQ(properties.at(0).label, QStringLiteral("Max Tokens"));
  EXPECT_EQ(properties.at(0).defaultValue, GenerationPropertyValue::number(16));
  EXPECT_EQ(properties.at(1).options, (QList<QString>{QStringLiteral("calm"), QStringLiteral("bold")}));
  // For a field with options, the first of them serves as the default.
  EXPECT_EQ(properties.at(1).defaultValue, GenerationPropertyValue::string(QStringLiteral("calm")));
  EXPECT_EQ(properties.at(2).defaultValue, GenerationPropertyValue::string(QString()));
  // A model that is not in the catalogue gives an empty list and no error.
  studio->setModelID(QStringLiteral("unknown"));
  EXPECT_TRUE(controller->propertyCandidates().isEmpty());
}

}  // namespace
}  // namespace vorn::test
