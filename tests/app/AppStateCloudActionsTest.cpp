/*
 * Checks the cloud actions of the application state: deleting a project's cloud copy, opening the
 * storage panel and asking for a move to the cloud. The fake cloud operations and the fake editor
 * write into one shared journal, so a single list comparison fixes both which steps ran and their
 * order. Deletions are coroutines that the fixture runs to their end, except in one test that
 * suspends the removal halfway to close the editor meanwhile. Failures of a deletion are read from
 * the captured log.
 */
#include "AccountFlowFixture.h"
#include "FakeEditor.h"

#include "app/AppState.h"
#include "backend/VornError.h"
#include "platform/SharedFlight.h"
#include "support/Waits.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QUuid kOpenProject = QUuid::fromString(QStringLiteral("{6f1c2a7e-0b3d-4c55-9a10-3e2f8b7c9d01}"));
const QUuid kOtherProject = QUuid::fromString(QStringLiteral("{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}"));

// An open editor that notes what the cloud actions did to it, in order, into a shared journal.
class CloudEditor final : public test::FakeEditor {
 public:
  // The journal is borrowed and must outlive the editor. In the fixture it is declared before the
  // editor and is therefore destroyed after it.
  CloudEditor(QUuid id, QStringList* journal) : m_id(id), m_journal(journal) {}
  std::optional<QUuid> projectID() const override { return m_id; }
  void disconnectCloudSync() override { *m_journal << QStringLiteral("disconnect"); }
  void connectCloudSync(std::function<void()> done) override {
    *m_journal << QStringLiteral("connect");
    // Reports completion at once, so a caller that waits for the link goes on without an event
    // loop turn. An empty callback is allowed.
    if (done) done();
  }

 private:
  QUuid m_id;
  QStringList* m_journal;
};

// Every log line while it lives.
class LogCapture {
 public:
  // Qt takes a plain function pointer as message handler, so the lambda cannot capture anything
  // and finds the lines through a static pointer. That allows one live capture at a time: a second
  // would redirect the lines of the first.
  LogCapture() {
    s_lines = &m_lines;
    m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
      if (s_lines) *s_lines << message;
    });
  }
  ~LogCapture() {
    // The previous handler comes back before the pointer is cleared, and m_lines is destroyed
    // after both, so no message is written into a dead list.
    qInstallMessageHandler(m_previous);
    s_lines = nullptr;
  }
  QString text() const { return m_lines.join(QLatin1Char('\n')); }

 private:
  static inline QStringList* s_lines = nullptr;
  QStringList m_lines;
  QtMessageHandler m_previous = nullptr;
};

class AppStateCloudActions : public ::testing::Test {
 protected:
  // Builds a new state whose cloud operations write to the journal. They read the fixture's
  // members when they are called, so removalFails may be set after make().
  void make(bool signedIn = true) {
    AppState::Services services;
    services.bringMainWindowForward = [] {};
    services.cloudOperations.refresh = [this]() -> QCoro::Task<void> {
      journal << QStringLiteral("refresh");
      co_return;
    };
    services.cloudOperations.removeFromCloud = [this](QUuid id) -> QCoro::Task<void> {
      // Noted before the throw, so a removal that fails leaves its entry too.
      journal << QStringLiteral("remove:") + id.toString(QUuid::WithoutBraces);
      if (removalFails) throw VornError::configuration(QStringLiteral("offline"));
      co_return;
    };
    state = std::make_unique<AppState>(AppLaunchConfiguration{}, 0, std::move(services));
    if (signedIn) state->setCurrentUser(test::account("usr_01"));
  }
  void openEditor(QUuid id) {
    editor = std::make_unique<CloudEditor>(id, &journal);
    state->activateEditor(editor.get());
  }
  void deleteFromCloud(QUuid id) { test::AccountFlowFixture::runStatic(state->deleteFromCloud(id)); }

  QStringList journal;
  bool removalFails = false;
  std::unique_ptr<AppState> state;
  std::unique_ptr<CloudEditor> editor;
};

TEST_F(AppStateCloudActions, DeletingTheOpenProjectsCopyDetachesItsEditorFirstAndKeepsItDetached) {
  make();
  openEditor(kOpenProject);
  deleteFromCloud(kOpenProject);
  // The editor is detached before the removal starts. No "connect" follows, because the link comes
  // back only when the removal fails.
  EXPECT_EQ(journal, (QStringList{QStringLiteral("disconnect"),
                                  QStringLiteral("remove:") + kOpenProject.toString(QUuid::WithoutBraces),
                                  QStringLiteral("refresh")}));
  EXPECT_EQ(state->activeEditorState(), editor.get()) << "the editor stays open";
}

TEST_F(AppStateCloudActions, AFailedDeletionIsLoggedAndTheOpenEditorLinkedAgainBeforeTheRefresh) {
  LogCapture log;
  // Turns on the log categories that match this pattern, so the failure line reaches the capture
  // whatever their defaults are. The rules hold for the whole process and are cleared after the
  // deletion.
  QLoggingCategory::setFilterRules(QStringLiteral("studio.vorn.*=true"));
  make();
  removalFails = true;
  openEditor(kOpenProject);
  deleteFromCloud(kOpenProject);
  QLoggingCategory::setFilterRules(QString());
  EXPECT_EQ(journal, (QStringList{QStringLiteral("disconnect"),
                                  QStringLiteral("remove:") + kOpenProject.toString(QUuid::WithoutBraces),
                                  QStringLiteral("connect"), QStringLiteral("refresh")}));
  // The log spells the id in capitals, while the journal uses the lower-case form that QUuid
  // prints.
  EXPECT_TRUE(log.text().contains(QStringLiteral("Delete from cloud failed for ") +
                                  kOpenProject.toString(QUuid::WithoutBraces).toUpper()))
      << log.text().toStdString();
}

TEST_F(AppStateCloudActions, DeletingAnotherProjectsCopyLeavesTheOpenEditorAlone) {
  // Covers both outcomes, since a failure is what links an editor again; one that was never
  // detached must not be linked then either.
  for (const bool fails : {false, true}) {
    journal.clear();
    make();
    removalFails = fails;
    openEditor(kOpenProject);
    deleteFromCloud(kOtherProject);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("remove:") + kOtherProject.toString(QUuid::WithoutBraces),
                                    QStringLiteral("refresh")}))
        << "fails " << fails;
  }
}

TEST_F(AppStateCloudActions, AnEditorClosedDuringTheDeletionIsNotLinkedAgain) {
  make();
  // A latch for the removal: the coroutine below waits on it until finish() is called.
  auto hold = std::make_shared<SharedFlight>();
  removalFails = true;
  openEditor(kOpenProject);
  // The deletion waits until the editor has gone.
  state = nullptr;
  AppState::Services services;
  services.bringMainWindowForward = [] {};
  services.cloudOperations.refresh = [this]() -> QCoro::Task<void> {
    journal << QStringLiteral("refresh");
    co_return;
  };
  services.cloudOperations.removeFromCloud = [this, hold](QUuid) -> QCoro::Task<void> {
    journal << QStringLiteral("remove");
    SharedFlightAwaiter waiting{hold};
    co_await waiting;
    throw VornError::configuration(QStringLiteral("offline"));
  };
  state = std::make_unique<AppState>(AppLaunchConfiguration{}, 0, std::move(services));
  state->setCurrentUser(test::account("usr_01"));
  state->activateEditor(editor.get());
  // "disconnect" must be in the journal by the time start() returns, since the next line destroys
  // the editor that writes it. The removal is then suspended on the latch.
  const std::shared_ptr<bool> done = test::AccountFlowFixture::start(state->deleteFromCloud(kOpenProject));
  editor.reset();
  hold->finish();
  ASSERT_TRUE(QTest::qWaitFor([done] { return *done; }, test::kHangMilliseconds));
  // The removal has failed, which would normally link the editor again. It is gone by then, so the
  // journal moves from "remove" straight to "refresh", and the state must not touch the old
  // pointer.
  EXPECT_EQ(journal, (QStringList{QStringLiteral("disconnect"), QStringLiteral("remove"), QStringLiteral("refresh")}));
}

TEST_F(AppStateCloudActions, SignedOutThePanelAndTheMoveDoNothing) {
  make(false);
  QSignalSpy panel(state.get(), &AppState::isCloudStoragePanelPresentedChanged);
  QSignalSpy move(state.get(), &AppState::moveToCloudRequestChanged);
  bool finished = false;
  state->openCloudStoragePanel();
  state->requestMoveToCloud(ProjectStub{}, [&finished](AppState::MoveToCloudOutcome) { finished = true; });
  // Lets queued work run, so that a refresh or signal posted for later would show in the checks
  // below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->isCloudStoragePanelPresented());
  EXPECT_FALSE(state->moveToCloudRequest());
  EXPECT_EQ(panel.count() + move.count(), 0);
  EXPECT_TRUE(journal.isEmpty()) << "nothing is refreshed";
  EXPECT_FALSE(finished);
}

TEST_F(AppStateCloudActions, ThePanelShowsAtOnceAndRefreshesTheList) {
  make();
  QSignalSpy panel(state.get(), &AppState::isCloudStoragePanelPresentedChanged);
  state->openCloudStoragePanel();
  state->openCloudStoragePanel();
  EXPECT_TRUE(state->isCloudStoragePanelPresented());
  EXPECT_EQ(panel.count(), 1) << "an unchanged flag is stored silently";
  // The second call changes no flag and sends no signal, yet it refreshes the list again.
  EXPECT_EQ(journal, (QStringList{QStringLiteral("refresh"), QStringLiteral("refresh")}));
}

TEST_F(AppStateCloudActions, ASecondMoveRequestReplacesTheFirstAndEveryAssignmentSignals) {
  make();
  QSignalSpy move(state.get(), &AppState::moveToCloudRequestChanged);
  QStringList outcomes;
  ProjectStub first;
  first.name = QStringLiteral("First");
  ProjectStub second;
  second.name = QStringLiteral("Second");
  state->requestMoveToCloud(first, [&outcomes](AppState::MoveToCloudOutcome) { outcomes << QStringLiteral("first"); });
  state->requestMoveToCloud(second, [&outcomes](AppState::MoveToCloudOutcome outcome) {
    outcomes << QStringLiteral("second:") + outcome.message;
  });
  ASSERT_TRUE(state->moveToCloudRequest());
  EXPECT_EQ(state->moveToCloudRequest()->stub.name, QStringLiteral("Second"));
  EXPECT_EQ(move.count(), 2);
  EXPECT_EQ(journal, (QStringList{QStringLiteral("refresh"), QStringLiteral("refresh")}));
  // The shell hands the dialog's outcome to the request that is shown.
  state->moveToCloudRequest()->onFinished(AppState::MoveToCloudOutcome::failed(QStringLiteral("full")));
  // One entry shows that the replaced request's callback is dropped: it was called neither when
  // the second request came nor now.
  EXPECT_EQ(outcomes, (QStringList{QStringLiteral("second:full")}));

  // The other two requests signal on every assignment too, an equal-looking one included.
  QSignalSpy replace(state.get(), &AppState::replaceCloudCopyRequestChanged);
  QSignalSpy remove(state.get(), &AppState::deleteFromCloudRequestChanged);
  state->setReplaceCloudCopyRequest(std::nullopt);
  state->setReplaceCloudCopyRequest(std::nullopt);
  state->setDeleteFromCloudRequest(AppState::DeleteFromCloudRequest{});
  EXPECT_EQ(replace.count(), 2);
  EXPECT_EQ(remove.count(), 1);
}

// Uses no fixture, because the services must be left without cloud operations. The deletion still
// has to run to its end and report the failure in the log instead of throwing it at the caller.
TEST(AppStateCloudActionsInThisBuild, ADeletionWithoutACloudServiceFailsAndIsLogged) {
  LogCapture log;
  QLoggingCategory::setFilterRules(QStringLiteral("studio.vorn.*=true"));
  AppState::Services services;
  services.bringMainWindowForward = [] {};
  AppState state(AppLaunchConfiguration{}, 0, std::move(services));
  test::AccountFlowFixture::runStatic(state.deleteFromCloud(kOtherProject));
  QLoggingCategory::setFilterRules(QString());
  EXPECT_TRUE(log.text().contains(QStringLiteral("Delete from cloud failed for 0A9B8C7D-6E5F-4A3B-8C2D-1E0F9A8B7C6D")))
      << log.text().toStdString();
}

}  // namespace
}  // namespace vorn
