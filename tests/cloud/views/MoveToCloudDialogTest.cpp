/*
 * Runs a MoveToCloudDialog in a window and checks its labels, footer buttons, storage projection
 * and outcome. The fixture replaces the account list, the size measurement and the timer with
 * values the test holds, and counts the dialog's callbacks instead of acting on them. A dialog
 * test first fills the account with givenAccount, sets measuredSize if the size matters, then
 * calls open and finds widgets by object name. Delayed work stays in a list until the test runs
 * it, so no test waits on the clock.
 */
#include "../../design/OverlayTestSupport.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectListState.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "cloud/views/QuotaMeterBar.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "platform/SharedFlight.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using VornFoundation::ActionButton;

// Decimal gigabytes, so whole multiples read as whole figures in the labels: 3 * kMoveGB is
// expected as "3 GB". The LL suffix keeps the product in 64 bits.
constexpr qint64 kMoveGB = 1000LL * 1000 * 1000;
// Shared by stub() and by the row that stands for the same project in the account, which is how
// the two can be matched.
const QUuid kProject = QUuid::fromString(QStringLiteral("5a5a5a5a-1111-4111-8111-111111111111"));

// With uploaded false the row keeps its bytes but has no head revision, which is how a reservation
// without a finished upload looks here.
CloudProjectDTO cloudRow(const QUuid& id, qint64 bytes, bool uploaded = true) {
  CloudProjectDTO dto;
  dto.id = id;
  dto.name = QStringLiteral("Cloud project");
  dto.bytesUsed = bytes;
  if (uploaded) dto.headRevisionId = QUuid::createUuid();
  return dto;
}

// A cloud projects service whose list is the test's and whose every server call is refused, a project list state
// that counts its reloads, and a dialog over a window with interaction routing, so backdrop clicks reach it.
class MoveToCloudDialogWindow : public VornFoundation::OverlayWindowFixture {
 protected:
  test::TempDir dir;
  // Read when the list exchange runs, so a change shows in the service only after the next
  // refresh.
  QList<CloudProjectDTO> listed;
  std::unique_ptr<CloudProjectsService> service;
  std::unique_ptr<ProjectListState> listState;
  int reloads = 0;
  int dismissals = 0, plansOpened = 0, storageOpened = 0;
  QList<MoveToCloudOutcome> outcomes;
  // Actions the dialog asked to run later, in step with delays. They run only when a test calls
  // them.
  QList<std::function<void()>> scheduled;
  QList<std::chrono::milliseconds> delays;
  std::optional<std::int64_t> measuredSize = 0;  // none: the measurement never ends
  std::shared_ptr<SharedFlight> heldMeasurement = std::make_shared<SharedFlight>();
  // Also a child of the window, but TearDown deletes it earlier. Stays null in tests that never
  // call open.
  MoveToCloudDialog* dialog = nullptr;

  void SetUp() override {
    OverlayWindowFixture::SetUp();
    window.resize(800, 600);
    base->setGeometry(window.rect());
    CloudProjectsService::Exchanges exchanges = CloudProjectsService::Exchanges::unavailable();
    exchanges.list = [this]() -> QCoro::Task<QList<CloudProjectDTO>> { co_return listed; };
    service = std::make_unique<CloudProjectsService>(exchanges,
                                                     CloudLinkageRepairJournal(dir.path(QStringLiteral("j.json"))));
    ProjectListState::Actions actions;
    // Both seeding steps report done at once, so a reload has nothing to wait for before it lists
    // projects.
    actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.listProjects = [this](ProjectListState::Listed listedStubs) {
      ++reloads;
      listedStubs({});
    };
    listState = std::make_unique<ProjectListState>(actions, nullptr);
  }
  void TearDown() override {
    // Finished while the dialog still exists, so a measurement held by an empty measuredSize is
    // released before the object that asked for it goes.
    heldMeasurement->finish();
    // The dialog was given raw pointers to the service and the list state, so it has to go before
    // those members are destroyed. Deleting null is fine when no dialog was opened.
    delete dialog;
    OverlayWindowFixture::TearDown();
  }

  // Usage comes from the bytes of the rows, the limit is set apart. A limit of nullopt means none
  // is known, while 0 means a plan without storage; the dialog treats the two differently. The
  // ASSERT leaves only this helper, so the calling test runs on after a failure.
  void givenAccount(QList<CloudProjectDTO> projects, std::optional<std::int64_t> limit) {
    listed = std::move(projects);
    service->setStorageLimitBytes(limit);
    ASSERT_TRUE(test::awaitTask(service->refresh()).succeeded());
  }
  // The bundle path is made up, because the size comes from measuredSize. Without a bundle the url
  // stays empty, which makes the move fail early.
  static ProjectStub stub(bool withBundle = true) {
    ProjectStub made;
    made.id = kProject;
    made.libraryID.projectID = kProject;
    made.name = QStringLiteral("Harbour");
    if (withBundle) made.url = QUrl::fromLocalFile(QStringLiteral("/nowhere/Harbour.vornproj"));
    return made;
  }
  void open(ProjectStub project, bool withListState) {
    MoveToCloudDialogOptions options;
    options.stub = std::move(project);
    options.cloudProjects = service.get();
    options.listState = withListState ? listState.get() : nullptr;
    options.onDismiss = [this] { ++dismissals; };
    options.onOpenPlans = [this] { ++plansOpened; };
    options.onManageStorage = [this] { ++storageOpened; };
    options.onFinished = [this](MoveToCloudOutcome outcome) { outcomes.append(std::move(outcome)); };
    options.measureProject = [this](ProjectStub) -> QCoro::Task<std::int64_t> {
      // An empty measuredSize parks the coroutine on the shared flight, so the dialog stays in its
      // measuring state until TearDown.
      if (!measuredSize) {
        SharedFlightAwaiter held{heldMeasurement};
        co_await held;
        co_return 0;
      }
      co_return *measuredSize;
    };
    options.schedule = [this](std::chrono::milliseconds delay, std::function<void()> action) {
      delays.append(delay);
      scheduled.append(std::move(action));
    };
    dialog = new MoveToCloudDialog(std::move(options), &window);
    dialog->show();
    showWindow();
  }
  // Returns null when no such button exists. Look it up again after a change of state, since the
  // dialog can replace its footer buttons.
  ActionButton* button(const char* name) const {
    return dialog->findChild<ActionButton*>(QString::fromLatin1(name));
  }
  QLabel* label(const char* name) const { return dialog->findChild<QLabel*>(QString::fromLatin1(name)); }
  // Collects each ActionButton under the dialog, not just those in the footer, so one added
  // elsewhere in it would change the lists the tests expect.
  QStringList footer() const {
    QStringList names;
    for (auto* found : dialog->findChildren<ActionButton*>()) names.append(found->objectName());
    return names;
  }
  // Clicks at the button's centre in window coordinates, so the press goes through the window's
  // routing and a disabled button is tried as a user would try it.
  void press(const char* name) {
    ActionButton* target = button(name);
    ASSERT_NE(target, nullptr) << name;
    click(target->mapTo(&window, target->rect().center()));
  }
  // Several rounds, because handling one event can post the next. It does not wait for real time
  // to pass.
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
};

// The boundary case: 7 GB used plus 3 GB incoming is exactly the 10 GB limit, and equal counts as
// fitting.
TEST_F(MoveToCloudDialogWindow, AMoveThatFitsExactlyCanBeConfirmed) {
  givenAccount({cloudRow(QUuid::createUuid(), 7 * kMoveGB)}, 10 * kMoveGB);
  measuredSize = 3 * kMoveGB;
  open(stub(), false);
  EXPECT_EQ(dialog->objectName(), QStringLiteral("move-to-cloud-dialog"));
  EXPECT_EQ(dialog->shell()->options().title, QStringLiteral("Move \u201CHarbour\u201D to cloud?"));
  EXPECT_EQ(dialog->shell()->options().subtitle,
            QStringLiteral("Its bundle uploads in the background. You can keep editing while it runs, and the first "
                           "push is the only slow one."));
  EXPECT_EQ(label("move-to-cloud-project-size")->text(), QStringLiteral("3 GB"));
  EXPECT_EQ(label("move-to-cloud-after-upload")->text(), QStringLiteral("10 GB of 10 GB"));
  EXPECT_EQ(label("move-to-cloud-after-upload")->palette().color(QPalette::WindowText), Palette::textPrimary());
  auto* meter = dialog->findChild<QuotaMeterBar*>();
  ASSERT_TRUE(meter && meter->isVisibleTo(dialog));
  // 7 of 10 GB used and 3 of 10 GB incoming: the two segments fill the bar exactly without marking
  // it over.
  EXPECT_DOUBLE_EQ(meter->options().usedFraction, 0.7);
  EXPECT_DOUBLE_EQ(meter->options().incomingFraction, 0.3);
  EXPECT_FALSE(meter->options().isOver);
  EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("move-to-cloud-warning"))->isVisibleTo(dialog));
  EXPECT_EQ(footer(), (QStringList{QStringLiteral("move-to-cloud-cancel-button"),
                                   QStringLiteral("move-to-cloud-confirm-button")}));
  EXPECT_TRUE(button("move-to-cloud-confirm-button")->isEnabled());
}

// 9 GB used plus 3 GB incoming projects 12 GB against 10 GB, so the excess is 2 GB, the figure the
// warning text repeats.
TEST_F(MoveToCloudDialogWindow, AMoveOverThePlanIsRefusedWithAWayToManageStorage) {
  givenAccount({cloudRow(QUuid::createUuid(), 9 * kMoveGB)}, 10 * kMoveGB);
  measuredSize = 3 * kMoveGB;
  open(stub(), true);
  ASSERT_TRUE(dialog->projection());
  EXPECT_EQ(dialog->projection()->excess, 2 * kMoveGB);
  EXPECT_EQ(dialog->shell()->options().subtitle,
            QStringLiteral("Its bundle uploads in the background. You can keep editing while it runs."));
  EXPECT_EQ(label("move-to-cloud-after-upload")->text(), QStringLiteral("12 GB of 10 GB"));
  EXPECT_EQ(label("move-to-cloud-after-upload")->palette().color(QPalette::WindowText), Palette::warning());
  EXPECT_TRUE(dialog->findChild<QuotaMeterBar*>()->options().isOver);
  EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("move-to-cloud-warning"))->isVisibleTo(dialog));
  EXPECT_EQ(label("move-to-cloud-warning-text")->text(),
            QStringLiteral("2 GB over your plan's storage. Free space by making a cloud project local, or move to a "
                           "larger plan."));
  EXPECT_EQ(footer(), (QStringList{QStringLiteral("move-to-cloud-manage-storage-button"),
                                   QStringLiteral("move-to-cloud-cancel-button"),
                                   QStringLiteral("move-to-cloud-confirm-button")}));
  EXPECT_FALSE(button("move-to-cloud-confirm-button")->isEnabled());
  // Even asked directly, the dialog starts nothing.
  dialog->confirm();
  EXPECT_FALSE(dialog->isCommitting());
  EXPECT_TRUE(scheduled.isEmpty());

  press("move-to-cloud-manage-storage-button");
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(storageOpened, 1);
}

TEST_F(MoveToCloudDialogWindow, SpaceTheAccountAlreadyHoldsForTheProjectIsNotCountedTwice) {
  // 9 GB used, 3 GB of them a reservation of this very project whose upload never finished.
  givenAccount({cloudRow(QUuid::createUuid(), 6 * kMoveGB), cloudRow(kProject, 3 * kMoveGB, false)}, 10 * kMoveGB);
  measuredSize = 3 * kMoveGB;
  open(stub(), false);
  ASSERT_TRUE(dialog->projection());
  EXPECT_FALSE(dialog->projection()->isOver());
  // 9 GB used, less the 3 GB held, plus the 3 GB measured gives 9 GB. Counting the reservation
  // twice would give 12 GB and refuse the move.
  EXPECT_EQ(dialog->projection()->projectedBytes, 9 * kMoveGB);
  EXPECT_EQ(label("move-to-cloud-after-upload")->text(), QStringLiteral("9 GB of 10 GB"));
  // The meter starts from the usage without the reservation, so its segments add up to the figure.
  EXPECT_DOUBLE_EQ(dialog->findChild<QuotaMeterBar*>()->options().usedFraction, 0.6);
  EXPECT_TRUE(button("move-to-cloud-confirm-button")->isEnabled());
}

TEST_F(MoveToCloudDialogWindow, ProjectionCases) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> limit;
    std::int64_t used, size, held;
    std::optional<StorageProjection> expected;
  };
  using K = StorageProjection::Kind;
  // Expected values read kind, limit, excess, projected bytes. The projection is used minus held
  // plus size, with held kept between 0 and used: used 2, size 3, held 5 gives 2 - 2 + 3 = 3. A
  // limit of 0 is over even with nothing to store, and a sum past the 64-bit range stops at the
  // maximum, so the excess there is the maximum minus 10.
  const QList<Case> cases = {
      {"no limit", std::nullopt, 5, 5, 0, std::nullopt},
      {"fits exactly", 10, 7, 3, 0, StorageProjection{K::fits, 10, 0, 10}},
      {"over", 10, 9, 3, 0, StorageProjection{K::over, 10, 2, 12}},
      {"no storage is always over", 0, 0, 0, 0, StorageProjection{K::over, 0, 0, 0}},
      {"negative limit counts as 0", -4, 1, 0, 0, StorageProjection{K::over, 0, 1, 1}},
      {"held bytes replaced", 10, 9, 3, 3, StorageProjection{K::fits, 10, 0, 9}},
      {"held more than the usage", 10, 2, 3, 5, StorageProjection{K::fits, 10, 0, 3}},
      {"negative held ignored", 10, 9, 3, -8, StorageProjection{K::over, 10, 2, 12}},
      {"huge size saturates", 10, 9, std::numeric_limits<std::int64_t>::max(), 0,
       StorageProjection{K::over, 10, std::numeric_limits<std::int64_t>::max() - 10,
                         std::numeric_limits<std::int64_t>::max()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StorageProjection::make(c.limit, c.used, c.size, c.held), c.expected);
  }
}

// A limit of 0 replaces the whole move offer, where a missing limit would allow the move.
TEST_F(MoveToCloudDialogWindow, APlanWithoutCloudStorageOffersThePlans) {
  givenAccount({cloudRow(QUuid::createUuid(), 2 * kMoveGB)}, 0);
  open(stub(), false);
  EXPECT_TRUE(dialog->showsNoStorageVariant());
  EXPECT_EQ(dialog->shell()->options().title, QStringLiteral("Your plan reports no cloud storage"));
  EXPECT_TRUE(dialog->shell()->options().subtitle->startsWith(QStringLiteral("\u201CHarbour\u201D stays exactly")));
  EXPECT_EQ(footer(), (QStringList{QStringLiteral("move-to-cloud-not-now-button"),
                                   QStringLiteral("move-to-cloud-view-plans-button")}));
  EXPECT_EQ(button("move-to-cloud-view-plans-button")->options().minimumWidth, 120);
  dialog->setPlansLoading(true);
  EXPECT_TRUE(button("move-to-cloud-view-plans-button")->options().isLoading);
  // The loading state does not block this button: the press still dismisses and opens the plans.
  press("move-to-cloud-view-plans-button");
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(plansOpened, 1);

  // A limit arriving while the dialog is open switches it to the move.
  service->setStorageLimitBytes(10 * kMoveGB);
  // No events are processed after the new limit, so the dialog has to switch within the setter's
  // own notification.
  EXPECT_FALSE(dialog->showsNoStorageVariant());
  EXPECT_NE(button("move-to-cloud-confirm-button"), nullptr);
  // The old button must be out of the dialog at once; one still parented and merely queued for
  // deletion would be found here.
  EXPECT_EQ(button("move-to-cloud-view-plans-button"), nullptr);
}

// Neither an unknown limit nor an unfinished measurement holds the move back. The figure after
// upload then shows the 4 GB in use alone.
TEST_F(MoveToCloudDialogWindow, WithoutALimitThereIsNoMeterAndTheMoveIsAllowed) {
  givenAccount({cloudRow(QUuid::createUuid(), 4 * kMoveGB)}, std::nullopt);
  measuredSize.reset();
  open(stub(), false);
  EXPECT_EQ(label("move-to-cloud-project-size")->text(), QStringLiteral("Measuring\u2026"));
  EXPECT_FALSE(dialog->findChild<QuotaMeterBar*>()->isVisibleTo(dialog));
  EXPECT_EQ(label("move-to-cloud-after-upload")->text(), QStringLiteral("4 GB"));
  EXPECT_TRUE(button("move-to-cloud-confirm-button")->isEnabled());
}

TEST_F(MoveToCloudDialogWindow, ConfirmingStartsOneMoveAndClosesAfterAFifthOfASecond) {
  givenAccount({}, 10 * kMoveGB);
  test::LogCapture log;
  open(stub(false), true);
  // No bundle measures nothing.
  EXPECT_EQ(dialog->projectSizeBytes(), 0);
  EXPECT_EQ(label("move-to-cloud-project-size")->text(), QStringLiteral("0 KB"));
  EXPECT_EQ(label("move-to-cloud-after-upload")->text(), QStringLiteral("0 KB of 10 GB"));
  // Taken after opening, so only reloads caused by the move are counted.
  const int reloadsBefore = reloads;
  press("move-to-cloud-confirm-button");
  press("move-to-cloud-confirm-button");
  dialog->confirm();
  EXPECT_TRUE(dialog->isCommitting());
  // Two presses and a direct confirm leave a single delay, so the later attempts started nothing.
  ASSERT_EQ(delays, QList<std::chrono::milliseconds>{MoveToCloudDialog::kDismissDelay});
  EXPECT_EQ(MoveToCloudDialog::kDismissDelay, std::chrono::milliseconds(220));
  ActionButton* confirm = button("move-to-cloud-confirm-button");
  EXPECT_EQ(confirm->options().title, QStringLiteral("Starting\u2026"));
  EXPECT_TRUE(confirm->options().isLoading);
  EXPECT_EQ(confirm->options().minimumWidth, 120);
  EXPECT_FALSE(confirm->isEnabled());
  // Neither Cancel nor the backdrop closes it while the move starts.
  EXPECT_FALSE(button("move-to-cloud-cancel-button")->isEnabled());
  press("move-to-cloud-cancel-button");
  click(QPoint(3, 3));
  EXPECT_EQ(dismissals, 0);
  // The dialog swallows the backdrop click instead of passing it to the widget beneath.
  EXPECT_EQ(base->presses, 0);

  settle();
  // A project without its bundle fails at once, with the service's sentence, recorded in the list.
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes.first(), MoveToCloudOutcome::failed(QStringLiteral("This project's files could not be found on "
                                                                        "disk.")));
  EXPECT_TRUE(listState->cloudPushFailureIDs().contains(kProject));
  EXPECT_EQ(reloads, reloadsBefore + 1);
  bool logged = false;
  for (const QString& line : log.texts(QStringLiteral("studio.vorn.editor.library")))
    logged = logged || line.startsWith(QStringLiteral("Move to Cloud failed for Harbour"));
  EXPECT_TRUE(logged);

  // Runs the held dismissal by hand. The count reaches just one, so the failure before it did not
  // close the dialog by itself.
  scheduled.first()();
  EXPECT_EQ(dismissals, 1);
}

TEST_F(MoveToCloudDialogWindow, AFailedMoveOpenedFromTheShellTouchesNoList) {
  givenAccount({}, 10 * kMoveGB);
  open(stub(false), false);
  // An unrelated failure is recorded first, so the comparison would also notice the set being
  // cleared, not only the project being added.
  listState->recordCloudPushFailure(QUuid::createUuid());
  const QSet<QUuid> before = listState->cloudPushFailureIDs();
  const int reloadsBefore = reloads;
  press("move-to-cloud-confirm-button");
  settle();
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes.first().kind, MoveToCloudOutcome::Kind::failed);
  EXPECT_EQ(listState->cloudPushFailureIDs(), before);
  EXPECT_EQ(reloads, reloadsBefore);
}

// The dialog only reports a dismissal and leaves closing to its owner, so it is still there for
// the backdrop click and the count reaches two.
TEST_F(MoveToCloudDialogWindow, CancelAndTheBackdropCloseBeforeConfirming) {
  givenAccount({}, 10 * kMoveGB);
  open(stub(), false);
  press("move-to-cloud-cancel-button");
  click(QPoint(3, 3));
  EXPECT_EQ(dismissals, 2);
  EXPECT_TRUE(outcomes.isEmpty());
}

// A missing bundle and one whose project.json does not parse both give 0 rather than an error.
TEST(MoveToCloudMeasure, ABundleThatCannotBeReadMeasuresNothing) {
  test::TempDir dir;
  EXPECT_EQ(MoveToCloudDialog::measureBundle(dir.path(QStringLiteral("Missing.vornproj"))), 0);
  dir.write(QStringLiteral("Broken.vornproj/project.json"), "{ not json");
  EXPECT_EQ(MoveToCloudDialog::measureBundle(dir.path(QStringLiteral("Broken.vornproj"))), 0);
}

}  // namespace
}  // namespace vorn
