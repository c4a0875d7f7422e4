#include "FakeScheduler.h"
#include "app/QuitUploadCoordinator.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "platform/AwaitLatch.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Reply = VornAppDelegate::TerminateReply;
using Stage = QuitUploadCoordinator::Stage;

class CountingLeaseClient : public EditLeaseClient {
 public:
  QCoro::Task<void> releaseLease() override {
    ++releases;
    co_return;
  }
  int releases = 0;
};

// Collects the messages of the "library" log category while it lives.
class LibraryLog {
 public:
  LibraryLog() {
    s_lines.clear();
    m_previous = qInstallMessageHandler(&LibraryLog::handle);
  }
  ~LibraryLog() { qInstallMessageHandler(m_previous); }
  const QStringList& lines() const { return s_lines; }

 private:
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QLatin1String(context.category) == QLatin1String("studio.vorn.editor.library")) s_lines.append(message);
  }
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// Hands the coordinator's countdowns to a clock the test keeps, so that what the coordinator leaves on it can be
// seen once the coordinator has gone.
class ClockOfTheTest : public DismissalScheduler {
 public:
  explicit ClockOfTheTest(test::FakeScheduler& clock) : m_clock(clock) {}
  std::unique_ptr<DismissalCountdown> schedule(double seconds, std::function<void()> fire) override {
    return m_clock.schedule(seconds, std::move(fire));
  }

 private:
  test::FakeScheduler& m_clock;
};

// A coordinator over its own registry of fake uploading engines, a save the test completes by hand
// and a hand-driven clock.
struct QuitFixture {
  QuitFixture() {
    auto owned = std::make_unique<ClockOfTheTest>(keptClock);
    registry.registerLeaseClient(&lease);
    coordinator = std::make_unique<QuitUploadCoordinator>(
        &registry,
        [this]() -> std::optional<QFuture<void>> {
          ++flushes;
          if (!save) return std::nullopt;
          return save->future();
        },
        [this](bool terminate) {
          replies.push_back(terminate);
          leasesHeldAtReply.push_back(registry.leaseClientCount());
        },
        std::move(owned));
  }

  ProjectSyncEngine* addUpload(const QString& name, std::int64_t uploaded, std::int64_t inFlight, std::int64_t total) {
    auto engine = std::make_unique<ProjectSyncEngine>();
    engine->setState(ProjectSyncEngine::SyncState::syncing);
    engine->setUploadProgress(uploaded, inFlight, total);
    const QUuid id = test::uuid(int(engines.size()) + 1);
    registry.registerEngine(id, engine.get(), [name] { return name; });
    engines.push_back(std::move(engine));
    return engines.back().get();
  }
  // A save still being written; completed by `save->finish()`.
  void holdSave() {
    save = std::make_unique<QPromise<void>>();
    save->start();
  }
  void advance(double seconds) {
    clock->advance(seconds);
    settle();
  }
  // Delivers what the clock or a finished save set going (a save's end reaches the closing work in two steps).
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  ProjectSyncEngineRegistry registry;
  CountingLeaseClient lease;
  std::vector<std::unique_ptr<ProjectSyncEngine>> engines;
  std::unique_ptr<QPromise<void>> save;
  int flushes = 0;
  std::vector<bool> replies;
  std::vector<qsizetype> leasesHeldAtReply;
  test::FakeScheduler keptClock;
  test::FakeScheduler* clock = &keptClock;
  std::unique_ptr<QuitUploadCoordinator> coordinator;
};

TEST(QuitUploadCoordinator, WithNothingUploadingItFlushesAndRepliesOnce) {
  QuitFixture fx;
  EXPECT_EQ(fx.coordinator->handleTerminateRequest(), Reply::terminateLater);
  EXPECT_EQ(fx.coordinator->handleTerminateRequest(), Reply::terminateLater);  // while deciding: nothing more
  EXPECT_FALSE(fx.coordinator->stage());
  EXPECT_TRUE(fx.replies.empty());  // never inside the request itself
  fx.advance(0);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(fx.leasesHeldAtReply, std::vector<qsizetype>{0});
  EXPECT_EQ(fx.lease.releases, 1);
  EXPECT_EQ(fx.flushes, 1);
  EXPECT_FALSE(fx.coordinator->isDeciding());
  fx.coordinator->flushBeforeExit();  // already flushed
  EXPECT_EQ(fx.flushes, 1);
}

// A sign-out's closing work (here waiting for the open project's save) answers the sign-out exactly once however it
// ends: done, cancelled by the person, or cut short by the end of the event loop; a quit asked for meanwhile is
// decided after it and answered once too.
TEST(QuitUploadCoordinator, ASignOutsClosingWorkAnswersOnceHoweverItEnds) {
  enum class End { saved, cancelled, loopEnded, quitMeanwhile };
  for (const End end : {End::saved, End::cancelled, End::loopEnded, End::quitMeanwhile}) {
    SCOPED_TRACE(int(end));
    QuitFixture fx;
    fx.addUpload(QStringLiteral("Harbour"), 0, 0, 10);
    fx.holdSave();
    std::vector<bool> answers;
    fx.coordinator->closeSession([&](bool proceed, const QStringList&) { answers.push_back(proceed); });
    EXPECT_TRUE(fx.coordinator->isClosingSession());
    fx.settle();
    EXPECT_TRUE(answers.empty()) << "the save is still being written";
    switch (end) {
      case End::saved:
        fx.save->finish();
        fx.advance(0);
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_EQ(fx.lease.releases, 1) << "the lease went back before the sign-out went on";
        break;
      case End::cancelled:
        fx.coordinator->cancelQuit();
        EXPECT_EQ(answers, std::vector<bool>{false});
        fx.save->finish();
        fx.advance(QuitUploadCoordinator::kFlushDeadlineSeconds);
        EXPECT_EQ(fx.lease.releases, 0) << "the person stays signed in, with the lease";
        break;
      case End::loopEnded:
        fx.coordinator->flushBeforeExit(std::chrono::milliseconds(100));
        EXPECT_EQ(answers, std::vector<bool>{true});
        fx.save->finish();
        fx.advance(QuitUploadCoordinator::kFlushDeadlineSeconds);
        break;
      case End::quitMeanwhile:
        EXPECT_EQ(fx.coordinator->handleTerminateRequest(), Reply::terminateLater);
        fx.advance(0);
        EXPECT_TRUE(fx.replies.empty()) << "the quit waits for the sign-out";
        fx.save->finish();
        fx.advance(0);
        EXPECT_EQ(answers, std::vector<bool>{true});
        // The upload still shows: the quit asks its question, then quits anyway.
        ASSERT_TRUE(fx.coordinator->stage());
        fx.coordinator->quitAnyway();
        fx.advance(0);
        EXPECT_EQ(fx.replies, std::vector<bool>{true});
        break;
    }
    EXPECT_FALSE(fx.coordinator->isClosingSession());
    fx.advance(QuitUploadCoordinator::kLeaseReleaseSeconds);
    EXPECT_LE(answers.size(), 1u);
    EXPECT_LE(fx.replies.size(), 1u);
  }
}

TEST(QuitUploadCoordinator, ThePromptNamesTheUploadsAndTheirProgress) {
  const QString one = QStringLiteral("“One” (0 KB of 0 KB)");
  const QString two = QStringLiteral("“Two” (1 KB of 2 MB)");
  const struct {
    int count;
    QString title;
    QString first;
    QString second;
  } cases[] = {
      {1, QStringLiteral("Quit while “One” is uploading?"),
       QStringLiteral("0 KB of 0 KB has gone up so far. Quitting stops the upload, and it starts again from the "
                      "beginning the next time you open the project — an interrupted upload isn't resumed."),
       QStringLiteral("Nothing is lost either way. The whole project is on this computer; only the cloud copy would "
                      "be behind.")},
      {2, QStringLiteral("Quit while 2 projects are uploading?"),
       one + QStringLiteral(" and ") + two +
           QStringLiteral(" are still going up. Quitting stops them, and each starts over next time you open it."),
       QStringLiteral("Nothing is lost either way. Both projects are on this computer; only their cloud copies would "
                      "be behind.")},
      {3, QStringLiteral("Quit while 3 projects are uploading?"),
       one + QStringLiteral(", ") + two +
           QStringLiteral(" and 1 other are still going up. Quitting stops them, and each starts over next time you "
                          "open it."),
       QStringLiteral("Nothing is lost either way. All of these projects are on this computer; only their cloud "
                      "copies would be behind.")},
      {5, QStringLiteral("Quit while 5 projects are uploading?"),
       one + QStringLiteral(", ") + two +
           QStringLiteral(" and 3 others are still going up. Quitting stops them, and each starts over next time you "
                          "open it."),
       QStringLiteral("Nothing is lost either way. All of these projects are on this computer; only their cloud "
                      "copies would be behind.")},
  };
  for (const auto& c : cases) {
    QuitFixture fx;
    fx.addUpload(QStringLiteral("One"), 0, 0, 0);
    for (int i = 1; i < c.count; ++i)
      fx.addUpload(i == 1 ? QStringLiteral("Two") : QStringLiteral("More"), 600, 400, 2'000'000);
    // An engine that is not uploading is not asked about.
    fx.addUpload(QStringLiteral("Idle"), 0, 0, 10)->setState(ProjectSyncEngine::SyncState::idle);
    fx.coordinator->handleTerminateRequest();
    ASSERT_TRUE(fx.coordinator->stage()) << c.count;
    EXPECT_EQ(*fx.coordinator->stage(), Stage::confirm({c.title, {c.first, c.second}})) << c.count;
    EXPECT_EQ(fx.coordinator->uploads().size(), c.count);
  }
}

TEST(QuitUploadCoordinator, FinishingWaitsForTheUploadsThenQuitsByItself) {
  QuitFixture fx;
  ProjectSyncEngine* a = fx.addUpload(QStringLiteral("A"), 0, 0, 100);
  ProjectSyncEngine* b = fx.addUpload(QStringLiteral("B"), 0, 0, 100);
  fx.coordinator->handleTerminateRequest();
  const auto question = fx.coordinator->stage();
  // While the question is shown, it keeps the state of the moment of the request.
  a->setUploadProgress(50, 0, 100);
  fx.advance(1);
  EXPECT_EQ(fx.coordinator->stage(), question);
  EXPECT_EQ(fx.coordinator->uploads().first().sentBytes, 0);

  fx.coordinator->finishUploading();
  fx.coordinator->finishUploading();  // a second press keeps the running loop
  EXPECT_EQ(fx.coordinator->stage(), Stage::finishing());
  EXPECT_EQ(fx.clock->pendingCount(), 1);
  fx.advance(0);
  EXPECT_EQ(fx.coordinator->uploads().first().sentBytes, 50);
  b->setState(ProjectSyncEngine::SyncState::idle);
  fx.advance(0.2);
  EXPECT_EQ(fx.coordinator->uploads().size(), 1);
  fx.coordinator->finishUploading();
  EXPECT_EQ(fx.clock->pendingCount(), 1);
  a->setState(ProjectSyncEngine::SyncState::idle);
  fx.advance(0.19);
  EXPECT_TRUE(fx.replies.empty());
  fx.advance(0.01);
  EXPECT_FALSE(fx.coordinator->stage());
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(fx.leasesHeldAtReply, std::vector<qsizetype>{0});
  fx.advance(10);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
}

TEST(QuitUploadCoordinator, QuitAnywayStopsTheWaitAndRepliesOnceAfterTheFlush) {
  QuitFixture fx;
  fx.addUpload(QStringLiteral("A"), 1, 0, 100);
  fx.coordinator->handleTerminateRequest();
  fx.coordinator->finishUploading();
  fx.advance(0.5);
  fx.coordinator->quitAnyway();
  EXPECT_FALSE(fx.coordinator->stage());
  EXPECT_FALSE(fx.coordinator->isDraining());
  EXPECT_TRUE(fx.replies.empty());
  fx.advance(0);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(fx.leasesHeldAtReply, std::vector<qsizetype>{0});
  fx.advance(10);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(fx.flushes, 1);
}

TEST(QuitUploadCoordinator, CancellingInEitherStageKeepsRunningAndTheNextRequestAsksAfresh) {
  for (const bool finishing : {false, true}) {
    QuitFixture fx;
    ProjectSyncEngine* a = fx.addUpload(QStringLiteral("A"), 0, 0, 100);
    fx.coordinator->handleTerminateRequest();
    if (finishing) fx.coordinator->finishUploading();
    fx.coordinator->cancelQuit();
    EXPECT_EQ(fx.replies, std::vector<bool>{false}) << finishing;
    EXPECT_FALSE(fx.coordinator->stage());
    EXPECT_EQ(fx.lease.releases, 0);
    EXPECT_EQ(fx.clock->pendingCount(), 0);
    EXPECT_EQ(fx.flushes, 0);

    a->setUploadProgress(2000, 0, 4000);
    EXPECT_EQ(fx.coordinator->handleTerminateRequest(), Reply::terminateLater);
    ASSERT_TRUE(fx.coordinator->stage());
    EXPECT_TRUE(fx.coordinator->stage()->prompt.paragraphs.first().startsWith(QStringLiteral("2 KB of 4 KB")));
  }
}

TEST(QuitUploadCoordinator, ASlowFlushIsAnsweredAtTheDeadlineAndNothingLater) {
  QuitFixture fx;
  LibraryLog log;
  fx.holdSave();
  fx.coordinator->handleTerminateRequest();
  fx.advance(0);
  fx.advance(4.999);
  EXPECT_TRUE(fx.replies.empty());
  fx.advance(0.001);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(
      log.lines(),
      QStringList{QStringLiteral("Quit flush passed its deadline; quitting without waiting for the write.")});
  fx.advance(1);
  fx.save->finish();
  fx.settle();
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(log.lines().size(), 1);
}

TEST(QuitUploadCoordinator, AFlushWithinTheDeadlineIsAnsweredWhenWrittenWithoutLogging) {
  QuitFixture fx;
  LibraryLog log;
  fx.holdSave();
  fx.coordinator->handleTerminateRequest();
  fx.advance(0);
  fx.advance(1);
  EXPECT_TRUE(fx.replies.empty());
  fx.save->finish();
  fx.settle();
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_EQ(fx.clock->pendingCount(), 0);
  fx.advance(10);
  EXPECT_EQ(fx.replies, std::vector<bool>{true});
  EXPECT_TRUE(log.lines().isEmpty());
}

// A lease client whose release the back end answers when the test says so, or when the client goes, as the
// application's own requests all end by the time it does.
class AnsweredLeaseClient : public EditLeaseClient {
 public:
  ~AnsweredLeaseClient() override { answer.open(); }
  QCoro::Task<void> releaseLease() override {
    ++releases;
    co_await answer;
  }
  AwaitLatch answer;
  int releases = 0;
};

// The answer to the quit waits for the lease releases to be answered, for at most their bound: an answer after a
// second lets the application quit then, none lets it quit at the bound, and says so in the log.
TEST(QuitUploadCoordinator, TheAnswerWaitsForTheLeaseReleasesAtMostTheirBound) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered);
    QuitFixture fx;
    AnsweredLeaseClient slow;
    fx.registry.registerLeaseClient(&slow);
    fx.coordinator->handleTerminateRequest();
    fx.advance(0);
    EXPECT_EQ(slow.releases, 1);
    EXPECT_EQ(fx.lease.releases, 1);
    fx.advance(1);
    EXPECT_TRUE(fx.replies.empty()) << "the release is still in flight";
    if (answered) {
      slow.answer.open();
      fx.settle();
      EXPECT_EQ(fx.replies, std::vector<bool>{true});
    } else {
      fx.advance(QuitUploadCoordinator::kLeaseReleaseSeconds - 1 - 0.01);
      EXPECT_TRUE(fx.replies.empty());
      fx.advance(0.01);
      EXPECT_EQ(fx.replies, std::vector<bool>{true});
    }
    fx.advance(10);
    EXPECT_EQ(fx.replies, std::vector<bool>{true});
  }
}

TEST(QuitUploadCoordinator, FlushBeforeExitWaitsAtMostTheDeadline) {
  QuitFixture fx;
  fx.holdSave();
  fx.coordinator->flushBeforeExit(std::chrono::milliseconds(5));
  fx.coordinator->flushBeforeExit(std::chrono::milliseconds(5));
  EXPECT_EQ(fx.flushes, 1);
  EXPECT_TRUE(fx.replies.empty());
  fx.save->finish();
}

// Closing work still waiting when the coordinator goes (the save not yet written, a loop's flush past its deadline,
// the lease releases not yet answered, a sign-out's save) ends with it: nothing it started stays on the clock, no
// answer is sent to a caller that may have gone too, and the late end of what it waited for finds nothing to go on
// with.
TEST(QuitUploadCoordinator, ClosingWorkStillWaitingWhenTheCoordinatorGoesEndsWithIt) {
  enum class Waiting { onTheSave, onTheSaveAfterTheLoop, onTheLeaseReleases, onASignOutsSave };
  for (const Waiting waiting :
       {Waiting::onTheSave, Waiting::onTheSaveAfterTheLoop, Waiting::onTheLeaseReleases, Waiting::onASignOutsSave}) {
    SCOPED_TRACE(static_cast<int>(waiting));
    QuitFixture fx;
    AnsweredLeaseClient slow;
    fx.registry.registerLeaseClient(&slow);
    std::vector<bool> signOutAnswers;
    if (waiting != Waiting::onTheLeaseReleases) fx.holdSave();
    if (waiting == Waiting::onTheSaveAfterTheLoop) {
      fx.coordinator->flushBeforeExit(std::chrono::milliseconds(5));
    } else if (waiting == Waiting::onASignOutsSave) {
      fx.addUpload(QStringLiteral("Harbour"), 0, 0, 10);
      fx.coordinator->closeSession([&](bool proceed, const QStringList&) { signOutAnswers.push_back(proceed); });
      fx.settle();
    } else {
      fx.coordinator->handleTerminateRequest();
      fx.advance(0);
    }
    EXPECT_EQ(slow.releases, waiting == Waiting::onTheLeaseReleases ? 1 : 0);
    ASSERT_GT(fx.clock->pendingCount(), 0) << "the wait has its bound";
    EXPECT_TRUE(fx.coordinator->isClosing());

    fx.coordinator.reset();
    EXPECT_EQ(fx.clock->pendingCount(), 0) << "a bound left running after the coordinator went";
    if (fx.save) fx.save->finish();
    slow.answer.open();
    fx.advance(10);
    EXPECT_TRUE(fx.replies.empty());
    EXPECT_TRUE(signOutAnswers.empty());
  }
}

// What the person is asked on closing the open project, by the purpose the coordinator names: a close's own
// question, or a quit's, while the project's save `fails`.
struct CloseFixture : QuitFixture {
  CloseFixture() {
    coordinator->setUnsavedChanges(
        [this](QuitUploadCoordinator::Purpose purpose, const QString&) -> std::optional<QuitUploadPromptModel> {
          if (!fails) return std::nullopt;
          QuitUploadPromptModel question;
          question.title =
              purpose == QuitUploadCoordinator::Purpose::close ? QStringLiteral("close") : QStringLiteral("quit");
          return question;
        });
  }
  void close() {
    coordinator->closeProject([this] { ++closes; });
  }
  bool asksToClose() const {
    const auto& stage = coordinator->stage();
    return stage && stage->kind == Stage::Kind::unsaved && stage->purpose == QuitUploadCoordinator::Purpose::close &&
           stage->prompt.title == QStringLiteral("close");
  }

  bool fails = false;
  int closes = 0;
};

// A close waits for the project's save (at most its bound), and asks only when that save left changes unwritten:
// keeping the project closes nothing, Close Anyway closes once; nothing later closes it again.
TEST(QuitUploadCoordinator, ACloseWaitsForTheSaveAndAsksOnlyWhenItCouldNotWriteEverything) {
  enum class Save { nothingToWrite, written, failedThenKept, failedThenClosedAnyway, pastItsBound };
  for (const Save save :
       {Save::nothingToWrite, Save::written, Save::failedThenKept, Save::failedThenClosedAnyway, Save::pastItsBound}) {
    SCOPED_TRACE(int(save));
    CloseFixture fx;
    LibraryLog log;
    if (save != Save::nothingToWrite) fx.holdSave();
    fx.close();
    if (save == Save::nothingToWrite) {
      EXPECT_EQ(fx.closes, 1) << "nothing to wait for: the project closes at once";
      EXPECT_FALSE(fx.coordinator->stage());
      continue;
    }
    fx.settle();
    EXPECT_EQ(fx.closes, 0) << "closed before its save ended";
    EXPECT_FALSE(fx.coordinator->stage());
    if (save == Save::pastItsBound) {
      fx.advance(QuitUploadCoordinator::kFlushDeadlineSeconds);
      EXPECT_EQ(fx.closes, 1);
      EXPECT_EQ(log.lines(),
                QStringList{QStringLiteral("Close flush passed its deadline; closing without waiting for the write.")});
      fx.save->finish();
      fx.settle();
      EXPECT_EQ(fx.closes, 1);
      continue;
    }
    fx.fails = save != Save::written;
    fx.save->finish();
    fx.settle();
    if (save == Save::written) {
      EXPECT_EQ(fx.closes, 1);
      EXPECT_FALSE(fx.coordinator->stage());
    } else {
      EXPECT_EQ(fx.closes, 0) << "closed without asking";
      EXPECT_TRUE(fx.asksToClose());
      fx.close();  // Ctrl+W again while asked: the same close
      if (save == Save::failedThenKept) {
        fx.coordinator->cancelQuit();
      } else {
        fx.coordinator->quitAnyway();
      }
      EXPECT_EQ(fx.closes, save == Save::failedThenKept ? 0 : 1);
      EXPECT_FALSE(fx.coordinator->stage());
    }
    fx.advance(10);
    EXPECT_EQ(fx.closes, save == Save::failedThenKept ? 0 : 1);
    EXPECT_EQ(fx.clock->pendingCount(), 0);
    EXPECT_TRUE(fx.replies.empty()) << "a close answered a quit";
    EXPECT_TRUE(log.lines().isEmpty());
  }
}

// A close kept open asks again the next time; once the save goes through, the next close goes without a question.
TEST(QuitUploadCoordinator, AKeptProjectIsAskedAboutAgainUntilItsSaveGoesThrough) {
  CloseFixture fx;
  fx.fails = true;
  fx.close();
  ASSERT_TRUE(fx.asksToClose());
  fx.coordinator->cancelQuit();
  fx.close();
  EXPECT_TRUE(fx.asksToClose()) << "the second close went without asking";
  fx.coordinator->cancelQuit();
  fx.fails = false;
  fx.close();
  EXPECT_EQ(fx.closes, 1);
  EXPECT_FALSE(fx.coordinator->stage());
}

// While a quit asks about changes that could not be saved, a close does not go behind its question; once the person
// keeps the application open, the close asks its own.
TEST(QuitUploadCoordinator, ACloseWaitsForTheQuitsQuestionToBeAnswered) {
  CloseFixture fx;
  fx.fails = true;
  fx.coordinator->handleTerminateRequest();
  fx.advance(0);
  ASSERT_TRUE(fx.coordinator->stage());
  ASSERT_EQ(fx.coordinator->stage()->purpose, QuitUploadCoordinator::Purpose::quit);
  fx.close();
  EXPECT_EQ(fx.closes, 0) << "closed behind the quit's question";
  EXPECT_EQ(fx.coordinator->stage()->purpose, QuitUploadCoordinator::Purpose::quit);
  fx.coordinator->cancelQuit();
  EXPECT_EQ(fx.replies, std::vector<bool>{false});
  fx.close();
  EXPECT_TRUE(fx.asksToClose());
  EXPECT_EQ(fx.closes, 0);
}

// A quit, a termination signal, a sign-out or the coordinator's end while a close is decided take over from it: the
// close never runs afterwards, and a quit asks its own question.
TEST(QuitUploadCoordinator, AQuitOrSignOutWhileACloseIsDecidedTakesOver) {
  enum class Over { quitAtTheQuestion, quitDuringTheSave, signalDuringTheSave, signOutAtTheQuestion, coordinatorGoes };
  for (const Over over : {Over::quitAtTheQuestion, Over::quitDuringTheSave, Over::signalDuringTheSave,
                          Over::signOutAtTheQuestion, Over::coordinatorGoes}) {
    SCOPED_TRACE(int(over));
    CloseFixture fx;
    fx.fails = true;
    const bool atTheQuestion = over == Over::quitAtTheQuestion || over == Over::signOutAtTheQuestion;
    if (!atTheQuestion) fx.holdSave();
    fx.close();
    fx.settle();
    ASSERT_EQ(fx.asksToClose(), atTheQuestion);
    std::vector<bool> signOutAnswers;
    switch (over) {
      case Over::quitAtTheQuestion:
      case Over::quitDuringTheSave:
        fx.coordinator->handleTerminateRequest();
        if (fx.save) fx.save->finish();
        fx.advance(0);
        fx.settle();
        ASSERT_TRUE(fx.coordinator->stage());
        EXPECT_EQ(fx.coordinator->stage()->purpose, QuitUploadCoordinator::Purpose::quit);
        EXPECT_EQ(fx.coordinator->stage()->prompt.title, QStringLiteral("quit"));
        fx.coordinator->quitAnyway();
        fx.advance(0);
        EXPECT_EQ(fx.replies, std::vector<bool>{true});
        break;
      case Over::signalDuringTheSave:
        fx.coordinator->handleTerminationSignal();
        fx.save->finish();
        fx.advance(0);
        EXPECT_EQ(fx.replies, std::vector<bool>{true});
        break;
      case Over::signOutAtTheQuestion:
        fx.coordinator->closeSession([&](bool proceed, const QStringList&) { signOutAnswers.push_back(proceed); });
        EXPECT_EQ(signOutAnswers, std::vector<bool>{true}) << "a sign-out does not ask";
        EXPECT_FALSE(fx.coordinator->stage());
        break;
      case Over::coordinatorGoes:
        // A save that went through would close the project, were the close still there to decide.
        fx.fails = false;
        fx.coordinator.reset();
        EXPECT_EQ(fx.clock->pendingCount(), 0) << "the save's bound outlived the coordinator";
        fx.save->finish();
        break;
    }
    fx.advance(10);
    EXPECT_EQ(fx.closes, 0) << "the close ran after something else took over";
  }
}

}  // namespace
}  // namespace vorn
