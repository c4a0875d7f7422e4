// The project list as the application builds it, signed in against the fake back end: what a person sees when
// removing a project from the cloud, moving one there, opening the account menu, reading the account strip and
// sending feedback from the list.
#include "CloudProjectListFixture.h"
#include "app/ApplicationCreditBalance.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/CreditBalanceService.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/ManualAnimationClock.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/inputs/MultilineEditor.h"
#include "design/shared/Avatar.h"
#include "editor/view/feedback/FeedbackDialog.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ProjectAccountHeader.h"
#include "projects/ProjectAccountStrip.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ScopedEnvironmentVariable.h"

#include "support/QtPrinters.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// Drives the project list through button clicks and through the callbacks its cards hold, then
// checks the view, the shared application state and the requests that a local fake server
// recorded. Tests on the fixture below sign in first and show the list afterwards, and those that
// need a card wait for it with settle. The last three tests put the list together by hand from
// stubbed loading actions and their own AppState, and take the view down before the state it
// points to. The two fade tests run on a manual clock, so they can stop an animation partway.
const QUuid kInCloud = QUuid::fromString(QStringLiteral("5d5d5d5d-3333-4333-8333-333333333333"));

// The shared cloud list, with local bundles to write and an account on a plan.
struct AccountListFixture : test::CloudListFixture {
  // The project gets a fresh random id on each call, while the file name comes from the project
  // name alone, so bundles in one test need different names. The tests write their bundles before
  // signing in, so the files are on disk when the list is first shown.
  void writeBundle(const QString& name) {
    ProjectDocumentIO::writeNewBundle(project(QUuid::createUuid(), name),
                                      QDir(libraryRoot).filePath(name + QStringLiteral(".vornproj")));
  }
  // Signed in on `plan` (a paid "pro" or a free "free"), the tiers loaded.
  void signInOn(const char* plan, bool mayFeedback = false) {
    make();
    const QList<BillingTier> tiers{test::tier("free", 0, true), test::tier("pro", 2000)};
    // The same tiers are given as those available now and as those for a later load, so the two
    // cannot disagree when the list asks for the plans again.
    billing->setAvailableTiers(tiers);
    billing->tiersOnLoad = tiers;
    // This id has to match the account made two lines below, since the choice is recorded per user
    // id.
    freePlan->chosen.insert(QStringLiteral("usr_list"));
    storeSession();
    UserDTO user = test::account("usr_list", true, plan);
    user.displayName = QStringLiteral("Ada Lovelace");
    // Wrapping "pro" in a QByteArray compares the text; two plain char pointers would compare
    // addresses. Any plan other than "pro" is labelled Free. The tier is dereferenced without a
    // check, so the account made above must carry one.
    user.tier->displayName = plan == QByteArray("pro") ? QStringLiteral("Pro") : QStringLiteral("Free");
    user.canSubmitFeedback = mayFeedback;
    // Signing in comes last because the name, the plan label and the feedback permission must
    // already be on the record that is handed over.
    signInAs(user);
  }
  // Signed in on the free plan, the list shown with "Only in the cloud", a project the cloud alone holds.
  void showListWithACloudOnlyProject() {
    // The project is put on the server before signing in, so the first listing can already contain
    // it. Its record and its encoded head document use the same id and name. The id is written
    // without braces, the form in which the request paths carry it.
    backend.addProjectWithHead(kInCloud.toString(QUuid::WithoutBraces), QStringLiteral("Only in the cloud"),
                               QJsonArray{},
                               HeadDocument::encode(ProjectDocumentIO::projectEncoder(
                                   test::CloudListFixture::project(kInCloud, QStringLiteral("Only in the cloud")))));
    signInOn("free");
    showList();
    ASSERT_TRUE(settle([&] { return card(QStringLiteral("Only in the cloud")); }));
  }
  // Looks through all the cards under the view and returns the first whose name matches exactly,
  // or null, so it can also serve as a wait condition. Testing visibility relative to the view
  // skips cards that are hidden inside it without depending on whether the window itself is on
  // screen.
  ProjectCard* card(const QString& name) const {
    for (ProjectCard* found : view->findChildren<ProjectCard*>()) {
      if (found->isVisibleTo(view.get()) && found->inputs().project.name == name) return found;
    }
    return nullptr;
  }
};

TEST(ApplicationProjectListAccount, RemovingAProjectFromTheCloudAsksFirstThenDeletesItAndItsCardGoes) {
  AccountListFixture f;
  // A failed ASSERT inside the helper returns only from the helper. The wrapper ends this test as
  // well, which matters because the next line dereferences the card without a check.
  ASSERT_NO_FATAL_FAILURE(f.showListWithACloudOnlyProject());

  // The card's callback is called directly, so the test covers what follows from the choice and
  // not how the card offers it.
  f.card(QStringLiteral("Only in the cloud"))->inputs().onDeleteFromCloud();
  // The cast gives null both when no confirmation is up and when it is some other widget, so the
  // one assertion below covers both cases.
  auto* modal = dynamic_cast<DeleteFromCloudConfirmationModal*>(f.view->deleteFromCloudConfirmation());
  ASSERT_NE(modal, nullptr);
  EXPECT_TRUE(modal->isVisible());
  EXPECT_EQ(modal->objectName(), QStringLiteral("project-delete-from-cloud-confirmation-modal"));
  EXPECT_EQ(f.requestsTo(QStringLiteral("/v1/projects/") + kInCloud.toString(QUuid::WithoutBraces)), 0)
      << "nothing is deleted before the confirmation";

  modal->confirmButton()->click();
  // This is checked without waiting, because the confirmation closes within the click. The card is
  // waited for on the next line, since it goes only after the deletion has been dealt with.
  EXPECT_EQ(f.view->deleteFromCloudConfirmation(), nullptr) << "the confirmation closes at once";
  ASSERT_TRUE(f.settle([&] { return !f.card(QStringLiteral("Only in the cloud")); }));
  int deletes = 0;
  // The method is compared as well as the path, because reading the same project would use the
  // same address. A deletion sent twice would count 2 and fail.
  for (const auto& request : f.backend.requests()) {
    if (request.method == "DELETE" &&
        request.path == QStringLiteral("/v1/projects/") + kInCloud.toString(QUuid::WithoutBraces)) {
      ++deletes;
    }
  }
  EXPECT_EQ(deletes, 1);
}

TEST(ApplicationProjectListAccount, MoveToCloudOpensTheListsOwnDialogRatherThanTheShells) {
  AccountListFixture f;
  f.writeBundle(QStringLiteral("Local Cut"));
  f.signInOn("free");
  f.showList();
  ASSERT_TRUE(f.settle([&] { return f.card(QStringLiteral("Local Cut")); }));
  f.card(QStringLiteral("Local Cut"))->inputs().onMoveToCloud();
  EXPECT_FALSE(f.state->moveToCloudRequest()) << "the shell's dialog is not asked for";
  // The candidate is asserted before it is dereferenced on the next line, as it is empty when no
  // move has been asked for.
  ASSERT_TRUE(f.view->moveToCloudCandidate());
  EXPECT_EQ(f.view->moveToCloudCandidate()->name, QStringLiteral("Local Cut"));
  auto* dialog = qobject_cast<MoveToCloudDialog*>(f.view->moveToCloudDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Being last in the stack means that no other overlay was added after the dialog.
  EXPECT_EQ(f.view->overlayStack().last(), dialog);
}

TEST(ApplicationProjectListAccount, TheAccountMenuOpensFromTheHeaderAndAFreePlanSeesThePromptAndStorage) {
  AccountListFixture f;
  f.signInOn("free");
  f.showList();
  ProjectAccountTrigger* trigger = f.view->findChild<ProjectAccountTrigger*>(
      QStringLiteral("project-account-settings-button"));
  ASSERT_NE(trigger, nullptr);
  EXPECT_TRUE(trigger->isVisible());
  // The value joins the name, the plan and the state of the menu. "Free plan" comes from the tier
  // label set in signInOn, and the initials are the first letters of the two words of the display
  // name. After the click below only the last part changes, from Collapsed to Expanded.
  EXPECT_EQ(trigger->accessibilityValue(), QStringLiteral("Ada Lovelace, Free plan, Collapsed"));
  EXPECT_EQ(trigger->inputs().initials, QStringLiteral("AL"));
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_TRUE(f.view->isAccountPopoverPresented());
  EXPECT_EQ(trigger->accessibilityValue(), QStringLiteral("Ada Lovelace, Free plan, Expanded"));

  // View plans closes the menu and asks for the plans.
  const int loads = f.billing->count("loadTiers");
  f.view->accountHeader()->selectPlan();
  EXPECT_FALSE(f.view->isAccountPopoverPresented());
  // The count is compared with one taken just before the choice, because the list may have loaded
  // the tiers earlier. Either a further load or a context for the plans dialog satisfies the wait,
  // so the test does not fix which of them comes first.
  EXPECT_TRUE(f.settle([&] { return f.billing->count("loadTiers") > loads || f.state->plansDialogContext(); }));

  auto* prompt = f.view->findChild<ProjectGetPlanCTA*>(QStringLiteral("project-account-choose-plan-button"));
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(prompt->isVisible());
  ProjectAccountRow* strip = f.view->accountStatusStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->isVisible());
  // On a free plan the strip has no credits column at all and the accessor returns null, so code
  // that reads it must check first. The storage column is there on both plans.
  EXPECT_EQ(strip->credits(), nullptr);
  ASSERT_NE(strip->storage(), nullptr);
  EXPECT_EQ(strip->storage()->model().title, QStringLiteral("Cloud Storage"));
  EXPECT_EQ(f.credits->refreshes, 0) << "a free plan never refreshes the credits from the list";

  // Manage opens the account's storage panel, which the shell presents.
  strip->storage()->actionButton()->click();
  EXPECT_TRUE(f.state->isCloudStoragePanelPresented());
}

TEST(ApplicationProjectListAccount, APaidPlanShowsBothColumnsAndRefreshesTheCreditsOnce) {
  AccountListFixture f;
  f.signInOn("pro");
  ASSERT_TRUE(f.state->hasPaidPlan());
  // Taken before the list is shown, so that refreshes caused by signing in are not counted against
  // the list. If there was 1 by now, the wait below ends at 2.
  const int before = f.credits->refreshes;
  f.showList();
  ProjectAccountRow* strip = f.view->accountStatusStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(strip->credits(), nullptr);
  ASSERT_NE(strip->storage(), nullptr);
  // Dashes stand in the place of the number while no balance has been read. The test further down
  // that reads one from the fake server finds "2,345 available" in this same field.
  EXPECT_EQ(strip->credits()->model().detail, QStringLiteral("-- available"));
  EXPECT_EQ(f.view->getPlanCallToAction(), nullptr);
  EXPECT_TRUE(f.settle([&] { return f.credits->refreshes == before + 1; }));
  EXPECT_TRUE(f.view->didRequestCreditRefresh());
}

TEST(ApplicationProjectListAccount, FeedbackFromTheListSendsTheListsContext) {
  AccountListFixture f;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", f.backend.url().toString());
  // The coordinator is shared by the whole process, so the tokens stored here would outlast the
  // fixture. The call to clearSession at the end of the test removes them again.
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-list"), QStringLiteral("refresh-list"));
  // Seven projects, of which three begin with "Harbour", keep the two counts apart: the search
  // leaves 3 while the context sent with the feedback must still say 7. With equal counts the test
  // could not tell which one was sent.
  for (const char* name : {"Harbour One", "Harbour Two", "Harbour Three", "Desert", "Forest", "Valley", "Coast"}) {
    f.writeBundle(QString::fromLatin1(name));
  }
  f.signInOn("free", true);
  f.showList();
  ASSERT_TRUE(f.settle([&] { return f.view->listedProjects().size() == 7; }));
  f.view->setSearchText(QStringLiteral("Harbour"));
  // No wait is needed here, since the filter is applied as soon as the search text is set.
  ASSERT_EQ(f.view->filteredProjects().size(), 3);

  auto* button = f.view->findChild<VornFoundation::ActionButton*>(QStringLiteral("project-account-feedback-button"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Send Feedback"));
  button->click();
  auto* dialog = f.view->findChild<FeedbackDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Send Feedback"));
  EXPECT_TRUE(f.view->isFeedbackPresented());
  EXPECT_EQ(f.view->overlayStack().last(), dialog);

  // Set explicitly so that the checks on the context below do not depend on the form's default.
  dialog->setIncludeAppContext(true);
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("feedback-subject-field")), QStringLiteral("Idea"));
  QTest::keyClicks(
      dialog->findChild<VornFoundation::MultilineEditor*>(QStringLiteral("feedback-description-field"))->editor(),
      QStringLiteral("Folders for projects"));
  ASSERT_TRUE(dialog->canSubmit());
  dialog->submit();
  // The wait ends on a response or on an error, so a refused submission shows at once with its
  // message instead of running into the time limit. The next line then tells the two apart.
  ASSERT_TRUE(f.settle([&] { return dialog->submittedResponse().has_value() || dialog->errorMessage(); }));
  EXPECT_EQ(dialog->errorMessage(), std::nullopt);
  QJsonObject context;
  // If several requests went to this path the last one counts. If there was none, the context
  // stays empty and the check on "surface" fails.
  for (const auto& request : f.backend.requests()) {
    if (request.path == QStringLiteral("/v1/feedback")) {
      context = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("context")).toObject();
    }
  }
  EXPECT_EQ(context.value(QStringLiteral("surface")).toString(), QStringLiteral("projects"));
  EXPECT_EQ(context.value(QStringLiteral("projectCount")).toDouble(), 7);
  EXPECT_EQ(context.value(QStringLiteral("selectedProjectCount")).toDouble(), 0);
  EXPECT_TRUE(context.value(QStringLiteral("searchActive")).toBool());
  EXPECT_EQ(context.value(QStringLiteral("viewMode")).toString(), QStringLiteral("grid"));

  dialog->dismiss();
  EXPECT_FALSE(f.view->isFeedbackPresented());
  AuthSessionCoordinator::shared().clearSession();
}

// The list's feedback form fades in over the list with its 0.22 s ease and out again, taking no clicks as it goes.
TEST(ApplicationProjectListAccount, TheFeedbackFormFadesInAndOutOverTheList) {
  // Created before the fixture, so it is in place when the view starts its first animation and
  // outlives the view. Animations move only when advanceBy is called.
  VornFoundation::ManualAnimationClock clock;
  AccountListFixture f;
  f.signInOn("free", true);
  f.showList();
  f.view->presentFeedback();
  // A QPointer turns null when the dialog is deleted, which is how the end of the test can tell
  // that it has gone.
  QPointer<FeedbackDialog> dialog = f.view->findChild<FeedbackDialog*>();
  ASSERT_TRUE(dialog);
  // 110 ms is half of the 220 ms fade, so the opacity must lie strictly between 0 and 1 whatever
  // the curve. The 300 ms added below make 410, well past the end, where the effect must have been
  // taken off the dialog.
  clock.advanceBy(110);
  const VornFoundation::PresenceEffect* entering = VornFoundation::presenceEffect(dialog);
  ASSERT_NE(entering, nullptr);
  EXPECT_GT(entering->opacity(), 0.0);
  EXPECT_LT(entering->opacity(), 1.0);
  clock.advanceBy(300);
  EXPECT_EQ(dialog->graphicsEffect(), nullptr);

  dialog->dismiss();
  // The view stops reporting the form at once, although the widget lives on until its fade is
  // over.
  EXPECT_FALSE(f.view->isFeedbackPresented());
  clock.advanceBy(110);
  ASSERT_TRUE(dialog) << "kept while it fades";
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_TransparentForMouseEvents));
  const VornFoundation::PresenceEffect* leaving = VornFoundation::presenceEffect(dialog);
  ASSERT_NE(leaving, nullptr);
  EXPECT_GT(leaving->opacity(), 0.0);
  EXPECT_LT(leaving->opacity(), 1.0);
  clock.advanceBy(300);
  // Deletion through deleteLater waits for an event loop, and advancing the clock does not run
  // one. Delivering the pending deletions here, for all objects, makes the pointer null before it
  // is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

// The remove-from-cloud confirmation grows from 98.5 % as it fades in over the list and shrinks as it fades out:
// halfway through it is partly faded and scaled, at the end drawn as it is, and once it has left it is gone.
TEST(ApplicationProjectListAccount, TheRemoveFromCloudConfirmationGrowsAsItFadesInAndShrinksAsItGoes) {
  VornFoundation::ManualAnimationClock clock;
  AccountListFixture f;
  ASSERT_NO_FATAL_FAILURE(f.showListWithACloudOnlyProject());

  f.card(QStringLiteral("Only in the cloud"))->inputs().onDeleteFromCloud();
  // 75 ms catches the confirmation partway in, and the later 150 ms bring it to 225, past the end.
  // The way out is stepped with the same two numbers.
  clock.advanceBy(75);
  auto* modal = dynamic_cast<DeleteFromCloudConfirmationModal*>(f.view->deleteFromCloudConfirmation());
  ASSERT_NE(modal, nullptr);
  QPointer<QWidget> shown = modal;
  const VornFoundation::PresenceEffect* entering = VornFoundation::presenceEffect(shown);
  ASSERT_NE(entering, nullptr);
  EXPECT_GT(entering->opacity(), 0.0);
  EXPECT_LT(entering->opacity(), 1.0) << "it fades in";
  // m11 is the horizontal scale of the transform. At an even pace it would be 0.9925 halfway from
  // 0.985 to 1, but the test checks only the bounds, so it does not depend on the easing curve.
  const double growing = entering->transform(QRectF(shown->rect())).m11();
  EXPECT_GT(growing, 0.985);
  EXPECT_LT(growing, 1.0) << "it grows";
  clock.advanceBy(150);
  EXPECT_EQ(shown->graphicsEffect(), nullptr) << "in place it is drawn as it is";

  modal->cancelButton()->click();
  // From here the view no longer gives access to the confirmation, so the remaining checks go
  // through the guarded pointer taken earlier.
  EXPECT_EQ(f.view->deleteFromCloudConfirmation(), nullptr);
  clock.advanceBy(75);
  ASSERT_TRUE(shown) << "kept while it leaves";
  EXPECT_TRUE(shown->isVisible());
  EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes no clicks on its way out";
  const VornFoundation::PresenceEffect* leaving = VornFoundation::presenceEffect(shown);
  ASSERT_NE(leaving, nullptr);
  EXPECT_GT(leaving->opacity(), 0.0);
  EXPECT_LT(leaving->opacity(), 1.0) << "it fades out";
  EXPECT_LT(leaving->transform(QRectF(shown->rect())).m11(), 1.0) << "it shrinks";
  clock.advanceBy(150);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull()) << "gone once it has left";
}

// The application's own credit balance service against the fake back end: the strip shows the balance it reads
// and the scheduled end of the subscription.
TEST(ApplicationProjectListAccount, TheCreditsColumnShowsTheBalanceReadForThePaidAccountAndItsCancellation) {
  test::FakeBackend backend;
  // The address is set before the service and the state are made, so whatever reads it from here
  // on finds the fake server. The server is declared first and therefore outlives everything that
  // talks to it.
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-strip"), QStringLiteral("refresh-strip"));
  backend.setCreditBalance(2345);
  AppState::Services services;
  auto billing = std::make_unique<test::ScriptedBillingService>();
  billing->setAvailableTiers({test::tier("pro", 1200, true)});
  BillingSubscription subscription;
  subscription.tierKey = QStringLiteral("pro");
  subscription.cancelAtPeriodEnd = true;
  // Noon keeps the date twelve hours away from midnight on either side. The strip and the header
  // both show this date as "Mar 5", without the year.
  subscription.currentPeriodEnd = QDateTime(QDate(2027, 3, 5), QTime(12, 0));
  billing->setSubscription(subscription);
  // The pointer is empty after this move, so the tiers and the subscription have to be set on the
  // service beforehand.
  services.billing = std::move(billing);
  services.creditBalance = makeApplicationCreditBalanceService();
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  auto state = std::make_unique<AppState>(configuration, 0, std::move(services));
  UserDTO user = test::account("user-strip", true, "pro");
  user.displayName = QStringLiteral("Grace Hopper");
  user.tier->displayName = QStringLiteral("Pro");
  state->setCurrentUser(user);

  ApplicationProjectListParts parts;
  ProjectListState::Actions actions;
  // Each stub reports back at once and the listing returns no projects, so loading finishes
  // without touching the disk and the list stays empty. The thumbnail loader below can therefore
  // ignore its callback.
  actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.listProjects = [](ProjectListState::Listed done) { done({}); };
  parts.listState = new ProjectListState(std::move(actions), nullptr, {});
  parts.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  std::unique_ptr<ProjectListView> view(makeApplicationProjectList(state.get(), nullptr, std::move(parts)));
  view->resize(1200, 800);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

  ASSERT_NE(view->accountStatusStrip(), nullptr);
  ASSERT_NE(view->accountStatusStrip()->credits(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // The strip is fetched again on each try, so the wait does not hold on to a pointer from
        // before the account changed.
        return view->accountStatusStrip()->credits()->model().detail == QStringLiteral("2,345 available");
      },
      test::kHangMilliseconds))
      << view->accountStatusStrip()->credits()->model().detail.toStdString();
  EXPECT_EQ(view->accountStatusStrip()->credits()->model().aux, QStringLiteral("Cancels Mar 5"));
  EXPECT_EQ(view->accountHeader()->trigger()->accessibilityValue(),
            QStringLiteral("Grace Hopper, Pro plan \u00B7 Cancels Mar 5, Collapsed"));
  // The view was given a plain pointer to the state, so it has to go first. Both are gone before
  // the shared session is cleared.
  view.reset();
  state.reset();
  AuthSessionCoordinator::shared().clearSession();
}

// The account header and its popover show the account's picture, as Settings > Account does.
TEST(ApplicationProjectListAccount, TheAccountHeaderAndPopoverLoadTheAvatarPicture) {
  test::FakeBackend backend;
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // The picture is served from memory, and its route is in place before the user is set, so the
  // first request for it already succeeds.
  backend.route("GET", QStringLiteral("/avatars/ada.png"), test::FakeHttpServer::Response{200, "image/png", png});
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  auto state = std::make_unique<AppState>(configuration, 0);
  UserDTO user = test::account("user-avatar", true, "free");
  user.displayName = QStringLiteral("Ada Lovelace");
  user.avatarURL = backend.url(QStringLiteral("/avatars/ada.png"));
  state->setCurrentUser(user);

  ApplicationProjectListParts parts;
  ProjectListState::Actions actions;
  actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.listProjects = [](ProjectListState::Listed done) { done({}); };
  parts.listState = new ProjectListState(std::move(actions), nullptr, {});
  parts.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  std::unique_ptr<ProjectListView> view(makeApplicationProjectList(state.get(), nullptr, std::move(parts)));
  view->resize(1200, 800);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  ASSERT_NE(view->accountHeader(), nullptr);
  VornFoundation::Avatar* header = view->accountHeader()->trigger()->avatar();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->options().imageURL, *user.avatarURL);
  EXPECT_TRUE(QTest::qWaitFor([header] { return !header->remoteImage().isNull(); }, test::kHangMilliseconds));
  // The content is built directly, without opening the popover, and belongs to this test, which
  // destroys it before the view. Its avatar is a separate widget from the one in the header, so
  // its picture is waited for separately.
  std::unique_ptr<QWidget> popover(view->accountHeader()->makePopoverContent());
  ASSERT_NE(popover, nullptr);
  auto* inPopover = popover->findChild<VornFoundation::Avatar*>();
  ASSERT_NE(inPopover, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([inPopover] { return !inPopover->remoteImage().isNull(); }, test::kHangMilliseconds));
  popover.reset();
  view.reset();
  state.reset();
}

// The account's picture changes behind the same address: once the account record is read again (as the account's
// events have it read), the header shows the new picture.
TEST(ApplicationProjectListAccount, TheAccountHeaderShowsANewPictureBehindTheSameAddressOnceTheAccountIsReadAgain) {
  test::FakeBackend backend;
  // Makes a PNG of a single colour in memory. PNG keeps colours without loss, so the pixel read
  // back later can be compared exactly, with no tolerance.
  const auto pictureOf = [](Qt::GlobalColor color) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
  };
  const QString path = QStringLiteral("/avatars/changing.png");
  backend.route("GET", path, test::FakeHttpServer::Response{200, "image/png", pictureOf(Qt::red)});
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  auto state = std::make_unique<AppState>(configuration, 0);
  UserDTO user = test::account("user-avatar-changes", true, "free");
  user.avatarURL = backend.url(path);
  state->setCurrentUser(user);
  ApplicationProjectListParts parts;
  ProjectListState::Actions actions;
  actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.listProjects = [](ProjectListState::Listed done) { done({}); };
  parts.listState = new ProjectListState(std::move(actions), nullptr, {});
  parts.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  std::unique_ptr<ProjectListView> view(makeApplicationProjectList(state.get(), nullptr, std::move(parts)));
  view->resize(1200, 800);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  ASSERT_NE(view->accountHeader(), nullptr);
  VornFoundation::Avatar* header = view->accountHeader()->trigger()->avatar();
  const auto shows = [header](Qt::GlobalColor color) {
    // An image that has not arrived has no pixels to read, so that is ruled out first. The point
    // (4, 4) lies well inside the 8 by 8 picture.
    return !header->remoteImage().isNull() && header->remoteImage().pixelColor(4, 4) == QColor(color);
  };
  // The first picture must have arrived before the route changes. Otherwise the header might load
  // only the blue one and the test would prove nothing about replacing a picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shows(Qt::red); }, test::kHangMilliseconds));

  backend.route("GET", path, test::FakeHttpServer::Response{200, "image/png", pictureOf(Qt::blue)});
  // The record is the same as before, address included, so no difference in its fields can prompt
  // the reload. Setting it again must be enough; a header that compared only addresses would stay
  // red.
  state->setCurrentUser(user);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shows(Qt::blue); }, test::kHangMilliseconds))
      << "the header still shows the old picture";
  view.reset();
  state.reset();
}

}  // namespace
}  // namespace vorn
