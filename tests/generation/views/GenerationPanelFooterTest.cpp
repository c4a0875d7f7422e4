/*
 * Checks how a generation panel prices its draft and when its Generate button may be pressed, at
 * three depths. The panel tests type into a shown panel, push a manual scheduler past the settle
 * and retry waits, and let a fake HTTP server answer, so a prompt travels from key press to
 * request to estimate state to button and message. The task tests drive the estimate run alone,
 * with its wishes and its snapshot held in fixture fields that a test can change. The readiness
 * tests call plain functions on hand-built inputs, with no panel or server. Time moves when a test
 * advances the scheduler or the animation clock, while network answers need the event loop, so the
 * tests alternate between the two.
 */
#include "GenerationPanelFixture.h"
#include "backend/VornError.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "editor/EditorGeneration.h"
#include "generation/views/GenerationEstimateTask.h"
#include "generation/views/GenerationFooterViews.h"
#include "generation/views/GenerationReadiness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using State = GenerationDraftEstimateState;

// Shared by the scripted answers and the request counters, so that a test counts the same endpoint
// it scripts.
const QString kEstimatePath = QStringLiteral("/v1/jobs/estimate");

// A shown panel on a paid plan (unless the test says otherwise) pricing its draft against the fake back end.
class GenerationPanelFooterTest : public GenerationPanelTest {
 protected:
  // Counts from the server's own record of requests, so repeats made by the client inside one
  // fetch are counted as well.
  int estimateRequests() const {
    int count = 0;
    for (const FakeHttpServer::Request& request : backend.requests()) {
      if (request.method == "POST" && request.path == kEstimatePath) ++count;
    }
    return count;
  }
  QString lastEstimatePrompt() const {
    // Walks from the newest request back to the first estimate it meets. The index is signed, so
    // with no requests it starts at -1 and the loop is skipped; the result is then a null string.
    for (qsizetype i = backend.requests().size() - 1; i >= 0; --i) {
      const FakeHttpServer::Request& request = backend.requests()[i];
      if (request.path != kEstimatePath) continue;
      return QJsonDocument::fromJson(request.body).object()[QStringLiteral("params")].toObject()
          [QStringLiteral("prompt")].toString();
    }
    return {};
  }
  // An image draft with a title, shown; the prompt is typed by the test.
  GenerationPanel* showTitled(CardKind kind = CardKind::image) {
    // The title is set here so that a missing prompt is what still keeps the draft from being
    // ready. Tests rely on this: the readiness row shows until they type.
    const PromptDraft draft = openDraft(kind);
    GenerationPanel* panel = show(draft.id, true);
    panel->setTitle(QStringLiteral("Harbour"));
    settle();
    return panel;
  }
  // Sends real key events to the prompt field, so the text is added to what is there: "f" typed
  // after "abcde" makes a new draft text and thereby outdates the quote. Settling afterwards lets
  // the panel react before the test looks at it.
  void type(GenerationPanel* panel, const QString& text) {
    QTest::keyClicks(panel->promptField(), text);
    settle();
  }
  // Lets the settle wait pass and waits for the answer of the request it sends.
  bool sendAndAnswer(GenerationPanel* panel, int requestCount) {
    // Without this advance no request would leave, since the scheduler stands still by itself.
    scheduler->advance(GenerationEstimateTask::kSettleDelay);
    // The request must have reached the server before the task is looked at. The run then counts
    // as answered in two cases: it has ended, with a quote or a refusal, or it is waiting to try
    // again. The request count is a running total for the test, not a number of new requests.
    return backend.waitForRequests(requestCount) && QTest::qWaitFor([&] { return !panel->estimateTask()->isRunning() ||
                                                                             panel->estimateTask()->isWaiting(); });
  }
};

TEST_F(GenerationPanelFooterTest, AFreePlanShowsThePlansNoticeAndAsksNoPrice) {
  // Set before the panel is shown, so that the typing below already happens on the free plan.
  plan.setPaid(false);
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a harbour at dawn"));
  // Well past the settle wait, so a request that was going to be sent would have been sent by now.
  scheduler->advance(5s);
  settle();
  EXPECT_EQ(panel->estimateState(), State::idle());
  EXPECT_EQ(estimateRequests(), 0);
  EXPECT_TRUE(panel->plansNotice()->isVisible());
  EXPECT_FALSE(panel->generateButton()->isVisible());
  EXPECT_EQ(GenerationReadiness::generateAccessibilityValue(panel->readinessInputs()),
            QStringLiteral("Choose a plan to generate"));

  // Choosing a plan: the button turns into "Loading plans…" and takes no second press meanwhile.
  QAbstractButton* choose = panel->plansNotice()->planButton();
  EXPECT_EQ(choose->objectName(), QStringLiteral("generation-upgrade-plan"));
  clickOn(choose);
  EXPECT_EQ(plan.openCount, 1);
  EXPECT_FALSE(choose->isEnabled());
  EXPECT_EQ(choose->accessibleName(), QStringLiteral("Loading generation plans"));
  // A second click on the disabled button; the count staying at 1 shows that it opened nothing.
  clickOn(choose);
  EXPECT_EQ(plan.openCount, 1);

  // A purchase: the notice gives way to the button, and the draft is priced.
  plan.setLoading(false);
  plan.setPaid(true);
  settle();
  EXPECT_FALSE(panel->plansNotice()->isVisible());
  EXPECT_TRUE(panel->generateButton()->isVisible());
  // Nothing was asked while the plan was free, so the first request of the test is the one the
  // purchase brings about. The prompt is not typed again: the change of plan alone starts the run.
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  settle();
  EXPECT_EQ(panel->estimateState().kind, State::Kind::quoted);
}

TEST_F(GenerationPanelFooterTest, ABurstOfTypingAsksOnceForTheLastTextAndEnablesGenerate) {
  // Four digits, so that the label also shows the thousands separator: 1250 becomes "1,250
  // credits".
  backend.setEstimateCredits(1250);
  GenerationPanel* panel = showTitled();
  EXPECT_EQ(panel->estimateState(), State::idle());
  for (const QChar letter : QStringLiteral("abcde")) {
    // One key at a time, with 100 ms between keys. The state turns to loading at the first letter,
    // before a request is out, because the settle wait already belongs to the run.
    type(panel, QString(letter));
    EXPECT_EQ(panel->estimateState().kind, State::Kind::loading);
    scheduler->advance(100ms);
  }
  // The five letters took 500 ms of scheduler time and still nothing was sent. After the full
  // settle wait that follows, one request carries "abcde" and none was spent on "a" or "ab".
  EXPECT_EQ(estimateRequests(), 0);
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  settle();
  EXPECT_EQ(estimateRequests(), 1);
  EXPECT_EQ(lastEstimatePrompt(), QStringLiteral("abcde"));
  EXPECT_EQ(panel->estimateState().kind, State::Kind::quoted);

  const GenerateDraftSubmitFields& fields = panel->generateButton()->fields();
  EXPECT_EQ(fields.title, QStringLiteral("Generate Image"));
  EXPECT_EQ(fields.estimateLabel, QStringLiteral("1,250 credits"));
  EXPECT_TRUE(fields.isEnabled);
  EXPECT_FALSE(fields.isLoading);
  EXPECT_EQ(panel->generateButton()->accessibilityValue(), QStringLiteral("1,250 credits"));
  EXPECT_FALSE(panel->readinessRow()->isVisible());

  // Another letter: the old quote no longer prices the draft, so the button waits again.
  type(panel, QStringLiteral("f"));
  EXPECT_FALSE(panel->generateButton()->fields().isEnabled);
  EXPECT_EQ(panel->generateButton()->fields().estimateLabel, QStringLiteral("Estimating"));
  EXPECT_TRUE(panel->generateButton()->fields().isLoading);
}

TEST_F(GenerationPanelFooterTest, PressingGenerateHandsTheDraftToTheEditorWithItsPrice) {
  backend.setEstimateCredits(3);
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a lighthouse"));
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  settle();
  ASSERT_TRUE(panel->generateButton()->isEnabled());
  // Read before the press, because the press closes the draft and the card is looked up by this id
  // afterwards.
  const QUuid draftID = panel->draftID();
  clickOn(panel->generateButton());
  // The editor took the draft: it is no longer open and a card stands in its place.
  EXPECT_FALSE(editor->generation().activeGenerationDraft());
  const CanvasCard* card = cardOn(draftID);
  // An assertion rather than an expectation, since the next line reads through the pointer.
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->metadata.estimatedGenerationCredits, 3);
}

TEST_F(GenerationPanelFooterTest, ARejectedDraftShowsTheMessageUnderTheButtonAndLogsTheModel) {
  backend.script("POST", kEstimatePath,
                 FakeHttpServer::Response::errorEnvelope(402, QStringLiteral("INSUFFICIENT_CREDITS"),
                                                         QStringLiteral("Not enough credits for this model.")));
  // Captures from before the typing, so that the line logged on the refusal falls within it.
  LogCapture log;
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  settle();
  ASSERT_EQ(panel->estimateState().kind, State::Kind::failed);
  EXPECT_FALSE(panel->generateButton()->isEnabled());
  // A refusal leaves no price and no "Estimating" either: the label is absent, and the reason
  // stands in the row below.
  EXPECT_EQ(panel->generateButton()->fields().estimateLabel, std::nullopt);
  EXPECT_FALSE(panel->generateButton()->fields().isLoading);
  EXPECT_TRUE(panel->readinessRow()->isVisible());
  EXPECT_EQ(panel->readinessRow()->message(), panel->estimateState().message);
  EXPECT_FALSE(panel->estimateState().message.isEmpty());
  // The filtered list is compared whole, which pins two things: the refusal is logged once, and
  // the line ends with the model id, without the server's message or the prompt.
  EXPECT_EQ(log.messages().filter(QStringLiteral("Estimate rejected")),
            QStringList{QStringLiteral("Estimate rejected \u2014 model: img-a")});
  // No retry follows a refusal.
  scheduler->advance(60s);
  settle();
  EXPECT_EQ(estimateRequests(), 1);
}

// The footer eases its changes over the effects-scaled 0.15 s: the message under the button fades out in place and
// a refusal's message fades in, and the button eases into its waiting and its disabled look.
TEST_F(GenerationPanelFooterTest, TheMessageFadesAndTheButtonEasesBetweenItsLooks) {
  backend.script("POST", kEstimatePath,
                 FakeHttpServer::Response::errorEnvelope(402, QStringLiteral("INSUFFICIENT_CREDITS"),
                                                         QStringLiteral("Not enough credits for this model.")));
  GenerationPanel* panel = showTitled();
  GenerationReadinessRow* row = panel->readinessRow();
  GenerateDraftSubmitButton* button = panel->generateButton();
  ASSERT_TRUE(row->isVisible()) << "the prompt is missing";
  // A row without an effect counts as fully shown, hence 1.0. The effect is there while the row
  // fades and is taken off when it has fully arrived, which a later check on the null effect
  // confirms.
  const auto opacity = [&] {
    const auto* effect = qobject_cast<const VornFoundation::PresenceEffect*>(row->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  };
  // Takes over animation time, which is separate from the scheduler: the fades move when this
  // clock is advanced, and the settle wait does not.
  VornFoundation::ManualAnimationClock clock;
  // Set before the first fade starts. The checks below count on 60 ms falling inside a 150 ms fade
  // and on 60 + 200 = 260 ms falling past its end.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);

  type(panel, QStringLiteral("a fox"));
  ASSERT_TRUE(button->fields().isLoading);
  EXPECT_TRUE(row->isVisible()) << "the message fades out where it was";
  clock.advanceBy(60);
  EXPECT_GT(opacity(), 0.0);
  EXPECT_LT(opacity(), 1.0);
  EXPECT_GT(button->loadingProgress(), 0.0);
  EXPECT_LT(button->loadingProgress(), 1.0);
  EXPECT_TRUE(button->isSpinning()) << "the spinner turns while it fades in";
  clock.advanceBy(200);
  // The row is hidden when its fade ends, not when the message goes, so it stayed visible through
  // the steps above.
  EXPECT_FALSE(row->isVisible());
  EXPECT_EQ(button->loadingProgress(), 1.0);

  ASSERT_TRUE(sendAndAnswer(panel, 1));
  settle();
  ASSERT_EQ(panel->estimateState().kind, State::Kind::failed);
  EXPECT_TRUE(row->isVisible());
  // The clock has not moved since the answer came, so this is the very start of the fade in: the
  // row is already visible but still fully transparent.
  EXPECT_EQ(opacity(), 0.0) << "the refusal's message starts absent";
  clock.advanceBy(60);
  EXPECT_GT(opacity(), 0.0);
  EXPECT_LT(opacity(), 1.0);
  EXPECT_GT(button->loadingProgress(), 0.0) << "the spinner fades out";
  EXPECT_LT(button->loadingProgress(), 1.0);
  clock.advanceBy(200);
  EXPECT_EQ(row->graphicsEffect(), nullptr);
  EXPECT_EQ(button->loadingProgress(), 0.0);
  EXPECT_FALSE(button->isSpinning()) << "the spinner stops once it has faded";
  // No quote has arrived in this test, so the button has had no reason to ease towards its enabled
  // look.
  EXPECT_EQ(button->enabledProgress(), 0.0);

  // With less motion asked for the message goes at once; the button's colours still ease.
  VornFoundation::setReduceMotionProvider([] { return true; });
  type(panel, QStringLiteral("!"));
  EXPECT_FALSE(row->isVisible());
  // The provider is set through a free function and outlives the panel, so an empty one takes its
  // place before the next test runs.
  VornFoundation::setReduceMotionProvider({});
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
}

TEST_F(GenerationPanelFooterTest, ASignInTheBackEndRefusesIsNotRetried) {
  // Five scripted answers, so that the client meets a refusal again if it repeats the request
  // within one fetch.
  backend.script("POST", kEstimatePath, FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED")),
                 5);
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  settle();
  EXPECT_EQ(panel->estimateState(), State::authenticationRequired());
  // Compared with a count taken here rather than with 1, so that repeats by the client itself do
  // not matter. What must not grow is the number after the run has ended.
  const int asked = estimateRequests();
  scheduler->advance(60s);
  settle();
  EXPECT_EQ(estimateRequests(), asked);
  // Neither price nor spinner; the button waits for an estimate that is not coming.
  EXPECT_FALSE(panel->generateButton()->fields().isLoading);
  EXPECT_EQ(panel->generateButton()->fields().estimateLabel, std::nullopt);
  EXPECT_EQ(panel->generateButton()->accessibilityValue(), QStringLiteral("Waiting for credit estimate"));
}

TEST_F(GenerationPanelFooterTest, ServerErrorsAreRetriedEveryTwoSecondsThenEveryThirty) {
  // Far more answers than the test uses, so that no request in the long series below happens to
  // succeed.
  backend.script("POST", kEstimatePath, FakeHttpServer::Response::errorEnvelope(500, QStringLiteral("INTERNAL")), 100);
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  const int first = estimateRequests();
  // A server error is not shown as a failure: the panel stays in loading for as long as the run
  // keeps trying.
  EXPECT_EQ(panel->estimateState().kind, State::Kind::loading);
  EXPECT_TRUE(panel->estimateTask()->isWaiting());
  // One millisecond short of the 2 s wait, which fixes its length from below; the first pass of
  // the loop adds the missing millisecond.
  scheduler->advance(1999ms);
  settle();
  EXPECT_EQ(estimateRequests(), first);
  // Every 2 s while failures have lasted less than 30 s: at 2, 4, ... 30 s after the first.
  double waited = 0;
  // The first pass advances 1 ms, completing 1999 + 1 = 2000, and the others 2000 ms. With a limit
  // of 30 the loop runs for waited = 0, 2, ... 28, which makes 15 retries and leaves waited at 30.
  while (waited < GenerationEstimateTask::kLongRetryAfter) {
    scheduler->advance(waited == 0 ? 1ms : 2000ms);
    waited += 2;
    ASSERT_TRUE(backend.waitForRequests(estimateRequests() + 1));
    // The next wait must have begun before the scheduler moves again. A step taken while the
    // answer is still on its way would not count towards it, and the following request would come
    // late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->estimateTask()->isWaiting(); }));
  }
  EXPECT_EQ(panel->estimateState().kind, State::Kind::loading);
  // From then on every 30 s.
  const int before = estimateRequests();
  // 29999 ms bring nothing and one more brings the request, so the wait is 30 s. It also shows
  // that the 2 s rhythm has stopped, which would have sent 14 requests in that time.
  scheduler->advance(29999ms);
  settle();
  EXPECT_EQ(estimateRequests(), before);
  scheduler->advance(1ms);
  EXPECT_TRUE(backend.waitForRequests(before + 1));
}

TEST_F(GenerationPanelFooterTest, RateLimitingIsRetriedLikeAServerError) {
  // The client's own attempts give up on the 429s; the panel tries again 2 s later and gets its price.
  backend.script("POST", kEstimatePath,
                 FakeHttpServer::Response::errorEnvelope(429, QStringLiteral("RATE_LIMITED")).withHeader("Retry-After",
                                                                                                       "1"),
                 3);
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  // The helper also returns when a run has ended, so this line makes certain that the run is still
  // alive and waiting to retry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->estimateTask()->isWaiting(); }));
  EXPECT_EQ(panel->estimateState().kind, State::Kind::loading);
  // The retry needs no new settle wait, as the draft has not changed. The three scripted answers
  // are used up by then, so the fake server prices this request.
  scheduler->advance(GenerationEstimateTask::kRetryWait);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->estimateState().kind == State::Kind::quoted; }));
}

TEST_F(GenerationPanelFooterTest, HidingDuringARetryWaitEndsTheRunQuietly) {
  backend.script("POST", kEstimatePath, FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("UNAVAILABLE")),
                 100);
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  ASSERT_TRUE(sendAndAnswer(panel, 1));
  ASSERT_TRUE(panel->estimateTask()->isWaiting());
  // Kept as a whole, so that the comparison after hiding covers the fingerprint as well as the
  // kind.
  const State before = panel->estimateState();
  const int asked = estimateRequests();
  panel->hide();
  EXPECT_FALSE(panel->estimateTask()->isRunning());
  // Covers several short and long retry waits; a timer left over from the run would have fired in
  // this time.
  scheduler->advance(120s);
  settle();
  EXPECT_EQ(estimateRequests(), asked);
  EXPECT_EQ(panel->estimateState(), before);
}

TEST_F(GenerationPanelFooterTest, HidingWhileTheRequestIsOutAbortsItAndItsAnswerChangesNothing) {
  backend.script("POST", kEstimatePath, FakeHttpServer::Response::stalled());
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  scheduler->advance(GenerationEstimateTask::kSettleDelay);
  ASSERT_TRUE(backend.waitForRequests(1));
  // The request must be held open at the server before the panel hides, or the test would not be
  // about a request that is out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }));
  panel->hide();
  EXPECT_FALSE(panel->estimateTask()->isRunning());
  // The client let go of the request: the late answer reaches nobody.
  EXPECT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 0; }));
  // The return value is the number of held requests that got the answer. It is 0 here because the
  // client has already closed its connection.
  EXPECT_EQ(backend.answerStalled(FakeHttpServer::Response::json(200, R"({"credits":9})")), 0);
  settle();
  // Hiding stops the run but does not reset the state, so loading stays rather than idle or a
  // quote of 9.
  EXPECT_EQ(panel->estimateState().kind, State::Kind::loading);
}

TEST_F(GenerationPanelFooterTest, ClosingThePanelWhileTheRequestIsOutLeavesNothingBehind) {
  backend.script("POST", kEstimatePath, FakeHttpServer::Response::stalled());
  GenerationPanel* panel = showTitled();
  type(panel, QStringLiteral("a fox"));
  scheduler->advance(GenerationEstimateTask::kSettleDelay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }));
  // Destroys the panel along with the window. The panel pointer is dangling from here on, so the
  // checks below look at the server alone.
  window.reset();
  // The request went with the panel; a late answer finds nobody to write to.
  EXPECT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 0; }));
  EXPECT_EQ(backend.answerStalled(FakeHttpServer::Response::json(200, R"({"credits":9})")), 0);
  scheduler->advance(60s);
  settle();
  EXPECT_EQ(estimateRequests(), 1);
}

// The estimate run alone, over the generation service and the fake back end, with a snapshot the test changes.
class GenerationEstimateTaskTest : public EditorGenerationFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first; the project is then opened before a task is made, because the
    // default fetch goes through the editor's generation service.
    EditorGenerationFixture::SetUp();
    openGenerating(sampleProject());
  }
  // Builds a task around the fixture. Both getters capture the fixture and read wanted and
  // snapshot at the moment the task asks, so a test can change them in the middle of a run. The
  // task must not outlive the fixture, which is why tests hold it in a local variable.
  std::unique_ptr<GenerationEstimateTask> makeTask(GenerationEstimateTask::Fetch fetch = {}) {
    GenerationEstimateTask::Environment environment;
    environment.scheduler = [this] { return scheduler.get(); };
    // Clock and scheduler share one source of time, so the length of a series of failures grows
    // with the same advances that fire the waits.
    environment.clock = [this] { return scheduler->seconds(); };
    // An empty fetch selects the real service and the fake server; a test passes its own fetch to
    // produce errors without any network.
    environment.fetch = fetch ? std::move(fetch) : [this](GenerationJobEstimateBody body, CancellationToken cancel) {
      return editor->generation().generationService().fetchEstimate(std::move(body), std::move(cancel));
    };
    return std::make_unique<GenerationEstimateTask>(
        std::move(environment), [this] { return wanted; }, [this] { return snapshot; });
  }
  static GenerationEstimateSnapshot snapshotFor(const QString& prompt) {
    GenerationJobEstimateBody body;
    body.modelId = QStringLiteral("img-a");
    body.params = BackendJSONValue::Object{{QStringLiteral("prompt"), prompt}};
    // The fingerprint is computed from the body, so a changed prompt gives a different one. That
    // is what lets the task tell an answer for "a fox" from one for "a fox at night".
    return {body, GenerationEstimateSnapshot::fingerprintOf(body)};
  }
  static QCoro::Task<JobEstimateResponse> failing(std::exception_ptr error) {
    // Thrown inside the coroutine, so the error is stored in the returned task and surfaces when
    // that is awaited, not at the call.
    std::rethrow_exception(error);
    // Not reached, but needed: without a co_return this would be an ordinary function and would
    // throw straight at its caller.
    co_return JobEstimateResponse{};
  }

  // A case in which an estimate is wanted: paid plan, prompt present, not too many references. The
  // table in the test of unwanted estimates flips one of these at a time.
  GenerationEstimateTask::Wanted wanted{true, true, false};
  std::optional<GenerationEstimateSnapshot> snapshot = snapshotFor(QStringLiteral("a fox"));
};

TEST_F(GenerationEstimateTaskTest, AnAnswerForAnOlderDraftIsDropped) {
  backend.script("POST", kEstimatePath, FakeHttpServer::Response::stalled());
  auto task = makeTask();
  task->start();
  const QString asked = snapshot->fingerprint;
  // Loading carries the fingerprint of the text that was asked about, and start() sets it at once,
  // before the settle wait is over.
  EXPECT_EQ(task->state(), State::loading(asked));
  scheduler->advance(GenerationEstimateTask::kSettleDelay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }));
  // The draft changes while the request is out; its answer then prices nothing.
  snapshot = snapshotFor(QStringLiteral("a fox at night"));
  // Here one held request does get its answer, as the run is still listening.
  EXPECT_EQ(backend.answerStalled(FakeHttpServer::Response::json(200, R"({"credits":9})")), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunning(); }));
  // The answer ended the run without a quote: 9 credits would belong to the older text. The state
  // keeps its old fingerprint, since nothing in this test starts a run for the new snapshot.
  EXPECT_EQ(task->state(), State::loading(asked));
}

TEST_F(GenerationEstimateTaskTest, NothingIsAskedUnlessAnEstimateIsWanted) {
  const struct {
    const char* name;
    GenerationEstimateTask::Wanted wanted;
    bool hasSnapshot;
  } cases[] = {
      {"free plan", {false, true, false}, true},
      {"no prompt", {true, false, false}, true},
      {"too many references", {true, true, true}, true},
      {"no snapshot", {true, true, false}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    wanted = test.wanted;
    snapshot = test.hasSnapshot ? std::optional(snapshotFor(QStringLiteral("x"))) : std::nullopt;
    // A fresh task for each case, so that idle is what this start() leaves and not a remainder of
    // the case before.
    auto task = makeTask();
    task->start();
    // No time is advanced and no events are processed: the decision not to ask is taken within
    // start().
    EXPECT_EQ(task->state(), State::idle());
    EXPECT_FALSE(task->isRunning());
  }
}

// Pins the sorting of errors. Anything that calls for a sign-in ends the run with its own state,
// and client errors end it as failed, with 499 as the upper edge. 408 and 429 are the 4xx statuses
// that are retried, along with 500, 300, network errors and exceptions that are not a VornError.
TEST_F(GenerationEstimateTaskTest, FailuresAreSortedIntoSignInRefusalAndRetry) {
  const auto http = [](int status) { return std::make_exception_ptr(VornError::http(status)); };
  const struct {
    const char* name;
    std::exception_ptr error;
    State::Kind kind;
    bool retries;
  } cases[] = {
      {"401", http(401), State::Kind::authenticationRequired, false},
      {"no stored token", std::make_exception_ptr(VornError::notAuthenticated()),
       State::Kind::authenticationRequired, false},
      {"session ended", std::make_exception_ptr(VornError::sessionInvalidated(QStringLiteral("revoked"))),
       State::Kind::authenticationRequired, false},
      {"second factor", std::make_exception_ptr(VornError::mfaRequired()), State::Kind::authenticationRequired, false},
      {"400", http(400), State::Kind::failed, false},
      {"402", http(402), State::Kind::failed, false},
      {"409", http(409), State::Kind::failed, false},
      {"499", http(499), State::Kind::failed, false},
      {"legal", std::make_exception_ptr(VornError::legalAcceptanceRequired()), State::Kind::failed, false},
      {"408", http(408), State::Kind::loading, true},
      {"429", http(429), State::Kind::loading, true},
      {"rate limited", std::make_exception_ptr(VornError::rateLimited(5, std::nullopt)), State::Kind::loading, true},
      {"500", http(500), State::Kind::loading, true},
      {"300", http(300), State::Kind::loading, true},
      {"network", std::make_exception_ptr(VornError::network(std::make_exception_ptr(std::runtime_error("down")))),
       State::Kind::loading, true},
      {"not a back-end error", std::make_exception_ptr(std::runtime_error("odd")), State::Kind::loading, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::exception_ptr error = test.error;
    // The error is copied into the lambda and again into the coroutine's parameter, so it stays
    // valid however long the task holds on to the fetch.
    auto task = makeTask([error](GenerationJobEstimateBody, CancellationToken) { return failing(error); });
    task->start();
    scheduler->advance(GenerationEstimateTask::kSettleDelay);
    // The fetch fails without touching the network, so one pass over pending events is enough for
    // the result to reach the task.
    QCoreApplication::processEvents();
    EXPECT_EQ(task->state().kind, test.kind);
    // The kind alone would not do for the retried cases, because a request still under way is
    // loading too. Waiting shows that the failure has arrived and a retry is planned.
    EXPECT_EQ(task->isWaiting(), test.retries);
    if (test.kind == State::Kind::failed) {
      EXPECT_EQ(task->state().fingerprint, snapshot->fingerprint);
      EXPECT_FALSE(task->state().message.isEmpty());
    }
  }
}

// ---- Readiness rules --------------------------------------------------------------------------------------------

class GenerationReadinessTest : public ::testing::Test {
 protected:
  static PromptDraft draftOf(CardKind kind, const QString& title, const QString& prompt) {
    PromptDraft draft;
    // A fixed id, so that the selection modes built in the test below can name this same draft.
    draft.id = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000d001}"));
    draft.kind = kind;
    draft.title = title;
    draft.prompt = prompt;
    // Matches the value of the single model option in inputs(); a different value makes the model
    // count as not listed.
    draft.selectedModel = QStringLiteral("m");
    return draft;
  }
  // A paid plan, a model that takes `limit` references (none: states no limit), `images` image attachments and a
  // quote for the current snapshot.
  static GenerationReadinessInputs inputs(std::optional<PromptDraft> draft, std::optional<qint64> limit = -1,
                                          int images = 0) {
    GenerationReadinessInputs made;
    ModelOption option;
    option.label = QStringLiteral("M");
    option.value = QStringLiteral("m");
    option.capabilities = ModelCapabilities{};
    // The default of -1 acts as no limit, as the case with three images shows, while 0 means that
    // the model takes no references at all.
    option.capabilities->maxReferenceImages = limit;
    made.sources.modelOptions = {option};
    // The draft is checked in the loop condition because it may be empty, and attaching to it
    // would then read an empty optional.
    for (int i = 0; i < images && draft; ++i) draft->attachedCardIDs.append(QUuid::createUuid());
    made.sources.draft = draft;
    // Reports an image for any card id, so the random ids attached above count as image
    // references.
    made.sources.cardKind = [](const QUuid&) { return std::optional(CardKind::image); };
    made.draftID = draft ? draft->id : QUuid();
    made.hasPaidPlan = true;
    made.snapshotFingerprint = QStringLiteral("current");
    // Carries the same fingerprint as the snapshot, which makes the quote a current one. Cases
    // turn it stale by changing this side to "older".
    made.estimate = State::quoted(QStringLiteral("current"), 1);
    return made;
  }
};

TEST_F(GenerationReadinessTest, MessagesButtonAndAccessibilityFollowTheDraft) {
  // Builds a selection in progress. With a frame target it stands for picking a frame, without one
  // for picking a clip; the flag decides whether it belongs to the draft of draftOf() or to some
  // other draft.
  const auto picking = [](std::optional<InputSelectionMode::VideoFrameTarget> frame, bool forThisDraft) {
    InputSelectionMode mode;
    mode.videoFrameTarget = frame;
    mode.sourceDraftID = forThisDraft ? QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000d001}"))
                                      : QUuid::createUuid();
    return mode;
  };
  // The rows are filled by position: message is the text of the row under the button, badge the
  // price label, and accessibility what the button reports as its value. An empty message or badge
  // means that nothing is shown.
  struct Case {
    const char* name;
    GenerationReadinessInputs inputs;
    std::optional<QString> message;
    std::optional<QString> badge;
    bool enabled;
    QString accessibility;
  };
  const PromptDraft ready = draftOf(CardKind::image, QStringLiteral("T"), QStringLiteral("p"));
  // Without prompt input nothing is priced.
  const auto unpriced = [](GenerationReadinessInputs made) {
    made.estimate = State::idle();
    return made;
  };
  std::vector<Case> cases;
  cases.push_back({"quoted", inputs(ready), std::nullopt, QStringLiteral("1 credit"), true, QStringLiteral("1 credit")});
  {
    GenerationReadinessInputs older = inputs(ready);
    older.estimate = State::quoted(QStringLiteral("older"), 1);
    cases.push_back({"quote for an older draft", older, std::nullopt, QStringLiteral("Estimating"), false,
                     QStringLiteral("Loading credit estimate")});
  }
  {
    GenerationReadinessInputs zero = inputs(ready);
    // Zero is a price like any other: the button is enabled and the label takes the plural.
    zero.estimate = State::quoted(QStringLiteral("current"), 0);
    cases.push_back({"zero credits", zero, std::nullopt, QStringLiteral("0 credits"), true, QStringLiteral("0 credits")});
  }
  // The title is present, so the message asks for the brief alone, in the wording for music. With
  // nothing priced and no prompt there is no badge, and the button reports the message instead.
  cases.push_back({"music without a brief", unpriced(inputs(draftOf(CardKind::music, QStringLiteral("T"), QString()))),
                   QStringLiteral("Add a music brief to generate"), std::nullopt, false,
                   QStringLiteral("Add a music brief to generate")});
  cases.push_back({"empty audio", unpriced(inputs(draftOf(CardKind::audio, QString(), QString()))),
                   QStringLiteral("Add a title and a script to generate"), std::nullopt, false,
                   QStringLiteral("Add a title and a script to generate")});
  // A prompt of blanks and a line break counts as empty.
  cases.push_back({"empty video", unpriced(inputs(draftOf(CardKind::video, QString(), QStringLiteral(" \n ")))),
                   QStringLiteral("Add a title and a shot description to generate"), std::nullopt, false,
                   QStringLiteral("Add a title and a shot description to generate")});
  // Pricing needs a prompt but no title, so the price shows while the button stays disabled. The
  // button then reports the price and leaves the missing title to the message.
  cases.push_back({"prompt without title", inputs(draftOf(CardKind::audio, QString(), QStringLiteral("p"))),
                   QStringLiteral("Add a title to generate"), QStringLiteral("1 credit"), false,
                   QStringLiteral("1 credit")});
  // Without a draft the wording asks for a title and a prompt.
  cases.push_back({"no draft", unpriced(inputs(std::nullopt)), QStringLiteral("Add a title and a prompt to generate"),
                   std::nullopt, false, QStringLiteral("Add a title and a prompt to generate")});
  // The number to remove is images minus limit: 3 - 1 = 2 here and 3 - 2 = 1 in the next case. The
  // noun follows the limit, so it is "1 reference" but "2 references".
  cases.push_back({"limit 1, three images", inputs(ready, 1, 3),
                   QStringLiteral("This model takes 1 reference \u2014 remove 2 to generate"), QStringLiteral("1 credit"),
                   false, QStringLiteral("1 credit")});
  cases.push_back({"limit 2, three images", inputs(ready, 2, 3),
                   QStringLiteral("This model takes 2 references \u2014 remove 1 to generate"),
                   QStringLiteral("1 credit"), false, QStringLiteral("1 credit")});
  cases.push_back({"limit 0", inputs(ready, 0, 3),
                   QStringLiteral("This model takes no references \u2014 remove them to generate"),
                   QStringLiteral("1 credit"), false, QStringLiteral("1 credit")});
  cases.push_back({"no limit", inputs(ready, -1, 3), std::nullopt, QStringLiteral("1 credit"), true,
                   QStringLiteral("1 credit")});
  {
    GenerationReadinessInputs frame = inputs(ready);
    // An unfinished pick blocks the button although the quote is current, and here the message
    // takes the place of the price in the accessibility value, unlike the messages about
    // references.
    frame.inputSelection = picking(InputSelectionMode::VideoFrameTarget::startFrame, true);
    cases.push_back({"picking a frame", frame, QStringLiteral("Finish picking a frame to generate"),
                     QStringLiteral("1 credit"), false, QStringLiteral("Finish picking a frame to generate")});
    GenerationReadinessInputs clip = inputs(draftOf(CardKind::audio, QStringLiteral("T"), QStringLiteral("p")));
    clip.inputSelection = picking(std::nullopt, true);
    cases.push_back({"picking a clip", clip, QStringLiteral("Finish picking a clip to generate"),
                     QStringLiteral("1 credit"), false, QStringLiteral("Finish picking a clip to generate")});
    GenerationReadinessInputs other = inputs(ready);
    other.inputSelection = picking(std::nullopt, false);
    cases.push_back({"picking for another draft", other, std::nullopt, QStringLiteral("1 credit"), true,
                     QStringLiteral("1 credit")});
  }
  {
    GenerationReadinessInputs note = inputs(draftOf(CardKind::stickyNote, QStringLiteral("T"), QStringLiteral("p")));
    // The quote still says "current" but there is no fingerprint to match it with, so it does not
    // count as a price for this draft.
    note.snapshotFingerprint.reset();
    cases.push_back({"sticky note without a snapshot", note, std::nullopt, QStringLiteral("Estimating"), false,
                     QStringLiteral("Loading credit estimate")});
  }
  {
    GenerationReadinessInputs failed = inputs(ready);
    failed.estimate = State::failed(QStringLiteral("current"), QStringLiteral("Not enough credits."));
    cases.push_back({"failed", failed, QStringLiteral("Not enough credits."), std::nullopt, false,
                     QStringLiteral("Not enough credits.")});
    GenerationReadinessInputs stale = inputs(ready);
    // A refusal of an older text is treated like an old quote: its message is withheld and the
    // draft shows as being estimated.
    stale.estimate = State::failed(QStringLiteral("older"), QStringLiteral("Not enough credits."));
    cases.push_back({"failed for an older draft", stale, std::nullopt, QStringLiteral("Estimating"), false,
                     QStringLiteral("Loading credit estimate")});
    GenerationReadinessInputs signIn = inputs(ready);
    // The one case with neither message nor badge; the accessibility value alone tells that a
    // price is missing.
    signIn.estimate = State::authenticationRequired();
    cases.push_back({"sign-in required", signIn, std::nullopt, std::nullopt, false,
                     QStringLiteral("Waiting for credit estimate")});
  }
  {
    GenerationReadinessInputs free = inputs(ready);
    // The price stays on the badge, but the plan goes before it in the accessibility value and
    // keeps the button disabled.
    free.hasPaidPlan = false;
    cases.push_back({"free plan", free, std::nullopt, QStringLiteral("1 credit"), false,
                     QStringLiteral("Choose a plan to generate")});
  }
  {
    GenerationReadinessInputs unlisted = inputs(ready);
    unlisted.sources.draft->selectedModel = QStringLiteral("gone");
    // Idle gives "Estimating" here, whereas the idle cases above have no badge. The difference is
    // the prompt, which this draft has and those lack.
    unlisted.estimate = State::idle();
    cases.push_back({"a model the catalog does not list", unlisted, QStringLiteral("Pick a model to generate"),
                     QStringLiteral("Estimating"), false, QStringLiteral("Loading credit estimate")});
  }
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(GenerationReadiness::readinessMessage(test.inputs), test.message);
    EXPECT_EQ(GenerationReadiness::estimateLabel(test.inputs), test.badge);
    EXPECT_EQ(GenerationReadiness::canGenerate(test.inputs), test.enabled);
    EXPECT_EQ(GenerationReadiness::generateAccessibilityValue(test.inputs), test.accessibility);
  }
}

TEST_F(GenerationReadinessTest, TitlesAndCreditTexts) {
  // A sticky note gets the bare verb, and no draft at all gets the image title. Title and prompt
  // are left empty in the loop because the button title depends on the kind.
  const struct {
    std::optional<CardKind> kind;
    const char* title;
  } titles[] = {{CardKind::video, "Generate Video"}, {CardKind::image, "Generate Image"},
                {CardKind::audio, "Generate Audio"}, {CardKind::music, "Generate Music"},
                {CardKind::text, "Generate Text"},   {CardKind::stickyNote, "Generate"},
                {std::nullopt, "Generate Image"}};
  for (const auto& test : titles) {
    const std::optional<PromptDraft> draft =
        test.kind ? std::optional(draftOf(*test.kind, QString(), QString())) : std::nullopt;
    EXPECT_EQ(GenerationReadiness::generateButtonTitle(draft), QString::fromUtf8(test.title));
  }
  EXPECT_EQ(GenerationReadiness::creditsLabel(0), QStringLiteral("0 credits"));
  EXPECT_EQ(GenerationReadiness::creditsLabel(1), QStringLiteral("1 credit"));
  EXPECT_EQ(GenerationReadiness::creditsLabel(2), QStringLiteral("2 credits"));
  EXPECT_EQ(GenerationReadiness::creditsLabel(1234567), QStringLiteral("1,234,567 credits"));
  // The desktop's locale does not reach the price.
  const QLocale previous;
  // German groups digits with a dot, so a label that followed the default locale would read "1.250
  // credits".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(GenerationReadiness::creditsLabel(1250), QStringLiteral("1,250 credits"));
  // The default locale belongs to the whole process and would otherwise reach the tests that run
  // after this one.
  QLocale::setDefault(previous);
}

}  // namespace
}  // namespace vorn::test
