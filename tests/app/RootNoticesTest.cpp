// The main window's notices: what each of the four slots shows for the state it mirrors, how it goes away, and
// the sentences of the authentication and billing outcomes.

#include "FakeEditor.h"
#include "FakeScheduler.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/BillingNotice.h"
#include "app/shell/RootNotices.h"
#include "app/shell/RootView.h"
#include "billing/BillingService.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "support/AssetPackFixtures.h"
#include "support/Waits.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = AppNotification::Kind;
using Status = NetworkConnectivityStatus;
using PackPhase = AssetPackService::Phase;

// The using-declaration repeats an inherited setter in the public section, so a test can put the
// billing service into an error state directly and no real billing call has to fail first.
class ErrorReportingBilling final : public BillingService {
 public:
  using BillingService::setErrorMessage;
};

// The notices over a root state with a billing service whose error the test sets, a notification centre on a
// hand-driven clock, a starter pack answered from memory, and a connection and network work the test sets.
class RootNoticesFixture : public ::testing::Test {
 protected:
  // Builds the chain that the tests drive: the state and the asset pack service feed RootNotices,
  // which posts into the centre. The billing service and the scheduler are handed over by
  // unique_ptr, so their raw pointers are taken before the move, when the local owners still hold
  // the objects. The final syncAll brings the slots in line with the starting state before a test
  // changes anything.
  RootNoticesFixture() {
    AppState::Services services;
    auto ownedBilling = std::make_unique<ErrorReportingBilling>();
    billing = ownedBilling.get();
    services.billing = std::move(ownedBilling);
    state = std::make_unique<AppState>(AppLaunchConfiguration{}, 0, std::move(services));
    auto ownedClock = std::make_unique<test::FakeScheduler>();
    clock = ownedClock.get();
    center = std::make_unique<AppNotificationCenter>(std::move(ownedClock));
    packs.offer(test::starterZip(1));
    packs.make();
    RootNotices::Sources sources;
    sources.assetPacks = packs.service.get();
    // Both callbacks read the fixture's members at the moment they are called. Assigning to status
    // or impact therefore tells RootNotices nothing by itself; a test has to call
    // syncConnectivityNotice or networkActivityMayHaveChanged afterwards to see an effect.
    sources.connectivityStatus = [this] { return status; };
    sources.networkActivity = [this] { return impact; };
    notices = std::make_unique<RootNotices>(state.get(), center.get(), std::move(sources));
    notices->syncAll();
  }

  // Looks a slot up by its id and gives null when nothing is stored under it, which is how the
  // tests check that a notice has gone. The pointer leads into the centre's own storage, so ask
  // again after a step that may post, replace or withdraw a notice, as the tests below do.
  const AppNotification* shown(const char* id) const {
    for (const auto& stored : center->storedNotifications()) {
      if (stored.notification.id() == QString::fromLatin1(id)) return &stored.notification;
    }
    return nullptr;
  }
  // An absent notice and a notice without actions both give an empty list. A test that expects no
  // actions therefore first asserts that the notice exists.
  QStringList actionTitles(const char* id) const {
    QStringList titles;
    if (const AppNotification* notice = shown(id)) {
      for (const auto& action : notice->actions()) titles << action.title;
    }
    return titles;
  }
  // The wait runs the event loop, which the pack service needs to move on, and gives up after the
  // shared hang limit. It returns at once if the phase already matches, so a wait for idle proves
  // something only after the service has left idle. A failed ASSERT here leaves this helper and
  // not the calling test.
  void waitForPhase(PackPhase phase) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return packs.service->phase() == phase; }, test::kHangMilliseconds));
  }

  // Borrowed from the state, which owns the service, so it is valid only as long as state is.
  ErrorReportingBilling* billing = nullptr;
  std::unique_ptr<AppState> state;
  // Borrowed from the centre. Time for automatic dismissals passes only through advance, so
  // however long a test waits for a phase, no notice expires meanwhile.
  test::FakeScheduler* clock = nullptr;
  std::unique_ptr<AppNotificationCenter> center;
  test::InMemoryAssetPacks packs;
  Status status = Status::online;
  NetworkActivityImpact impact;
  // Declared last and so destroyed first, while the state, the centre, the pack service and the
  // two values its callbacks read are still alive.
  std::unique_ptr<RootNotices> notices;
};

// The table covers the outcomes that belong in the main window; the two that the sign-in screen
// shows itself are in the next test. No sync is called after setAuthNotice, so the loop also
// proves that RootNotices follows the state on its own.
TEST_F(RootNoticesFixture, EachAuthenticationOutcomeIsAPersistentNoticeInItsTone) {
  const struct {
    AuthNotice notice;
    Kind kind;
  } cases[] = {
      {AuthNotice::verificationEmailResent(QStringLiteral("a@b.co")), Kind::info},
      {AuthNotice::of(AuthNotice::Kind::emailVerified), Kind::success},
      {AuthNotice::of(AuthNotice::Kind::emailStillUnverified), Kind::warning},
      {AuthNotice::of(AuthNotice::Kind::emailVerifiedSignInRequired), Kind::success},
      {AuthNotice::of(AuthNotice::Kind::passwordResetReady), Kind::info},
      {AuthNotice::of(AuthNotice::Kind::passwordResetComplete), Kind::success},
      {AuthNotice::of(AuthNotice::Kind::mfaRequired), Kind::info},
      {AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired), Kind::info},
  };
  // The slot is not emptied between rounds, so from the second case on the new outcome has to
  // replace the one before it. For example, the resent email's info notice must turn into the
  // success notice for a verified email, under the same id.
  for (const auto& c : cases) {
    state->setAuthNotice(c.notice);
    const AppNotification* notice = shown(RootNotices::kAuthNoticeID);
    ASSERT_NE(notice, nullptr) << c.notice.message().toStdString();
    EXPECT_EQ(notice->kind, c.kind) << c.notice.message().toStdString();
    EXPECT_EQ(notice->message, c.notice.message());
    EXPECT_FALSE(notice->title);
    EXPECT_EQ(notice->priority, AppNotification::Priority::high);
    EXPECT_FALSE(notice->dismissal.isAutomatic);
    EXPECT_TRUE(notice->isUserDismissible());
    EXPECT_TRUE(notice->actions().isEmpty());
  }
  // Closing it clears the outcome, so the next sync does not bring it back.
  center->dismiss(QString::fromLatin1(RootNotices::kAuthNoticeID), AppNotification::DismissReason::user());
  EXPECT_FALSE(state->authNotice());
  notices->syncAuthNotice();
  EXPECT_EQ(shown(RootNotices::kAuthNoticeID), nullptr);
}

// Two starting points give two results, because withdrawing a visible notice runs its dismissal,
// and the dismissal clears the outcome held by the state. Whether a notice was showing therefore
// decides whether the sign-in screen's outcome survives.
TEST_F(RootNoticesFixture, TheSignInScreensOwnOutcomesWithdrawTheNotice) {
  // Showing: the withdrawal's dismissal clears the outcome too.
  state->setAuthNotice(AuthNotice::of(AuthNotice::Kind::emailVerified));
  ASSERT_NE(shown(RootNotices::kAuthNoticeID), nullptr);
  // The new outcome is already in the state when the old notice is withdrawn, so the dismissal
  // clears the new one. That is why authNotice is empty two lines down although it has just been
  // set.
  state->setAuthNotice(AuthNotice::checkEmailVerification(QStringLiteral("a@b.co")));
  EXPECT_EQ(shown(RootNotices::kAuthNoticeID), nullptr);
  EXPECT_FALSE(state->authNotice());

  // Nothing showing: the outcome stays for the sign-in screen's banner.
  for (const AuthNotice& own : {AuthNotice::checkEmailVerification(QStringLiteral("a@b.co")),
                                AuthNotice::passwordResetEmailSent(QStringLiteral("a@b.co"))}) {
    // In the second round the state still holds the first round's outcome, but that one put
    // nothing in the slot. With no notice to withdraw, no dismissal runs and the value stays.
    state->setAuthNotice(own);
    EXPECT_EQ(shown(RootNotices::kAuthNoticeID), nullptr);
    EXPECT_EQ(state->authNotice(), own);
  }
}

TEST_F(RootNoticesFixture, ASecondFactorOutcomeReplacesTheFirstInPlace) {
  state->setAuthNotice(AuthNotice::of(AuthNotice::Kind::mfaRequired));
  // An unrelated notice is posted between the two outcomes. The count of two afterwards shows that
  // the second outcome took over the first one's entry: an extra entry would give three, and
  // clearing the centre would give one.
  center->post(AppNotification(QStringLiteral("other")));
  state->setAuthNotice(AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired));
  ASSERT_EQ(center->storedNotifications().size(), 2u);
  const AppNotification* notice = shown(RootNotices::kAuthNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind, Kind::info);
  EXPECT_EQ(notice->message, QStringLiteral("That sign-in request expired. Sign in again to get a new code prompt."));
  // Replacing did not run the old notice's dismissal.
  EXPECT_EQ(state->authNotice(), AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired));
}

// The text of a failed refresh has two sources: the error message of the billing service if it has
// one, otherwise the fixed sentence of the outcome. The test takes them in that order and sets the
// service's error before the outcome, so that it is there when the notice is made.
TEST_F(RootNoticesFixture, AFailedBillingRefreshPrefersTheServicesMessage) {
  billing->setErrorMessage(QStringLiteral("Your card was declined."));
  state->setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
  const AppNotification* notice = shown(RootNotices::kBillingNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->message, QStringLiteral("Your card was declined."));
  EXPECT_EQ(notice->kind, Kind::error);
  EXPECT_EQ(notice->priority, AppNotification::Priority::high);

  billing->setErrorMessage(std::nullopt);
  // Going through no outcome empties the slot, so the second failure is posted from scratch and
  // its text cannot be left over from the declined card.
  state->setBillingNotice(std::nullopt);
  EXPECT_EQ(shown(RootNotices::kBillingNoticeID), nullptr);
  state->setBillingNotice(BillingNotice::of(BillingNotice::Kind::failed));
  ASSERT_NE(shown(RootNotices::kBillingNoticeID), nullptr);
  EXPECT_EQ(shown(RootNotices::kBillingNoticeID)->message, QStringLiteral("Billing status could not be refreshed."));
}

// Closing has to clear the state as well as the slot. If the confirmed outcome stayed in the
// state, a later sync would find it there and could post the closed notice again.
TEST_F(RootNoticesFixture, ClosingTheBillingNoticeClearsItAndALaterOutcomePostsAnew) {
  state->setBillingNotice(BillingNotice::confirmed(QStringLiteral("cs_1")));
  center->dismiss(QString::fromLatin1(RootNotices::kBillingNoticeID), AppNotification::DismissReason::user());
  EXPECT_FALSE(state->billingNotice());
  EXPECT_EQ(shown(RootNotices::kBillingNoticeID), nullptr);

  state->setBillingNotice(BillingNotice::of(BillingNotice::Kind::processing));
  const AppNotification* notice = shown(RootNotices::kBillingNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind, Kind::info);
  EXPECT_EQ(notice->message, QStringLiteral("Payment is still processing. We'll refresh billing shortly."));
  EXPECT_TRUE(notice->isUserDismissible());
}

TEST_F(RootNoticesFixture, AStalledDownloadShowsAnIndeterminateBarWithCancelAndNoClose) {
  packs.downloadStalls = true;
  // The phase is checked straight after this call with no wait between, so startDownload must have
  // entered downloading, and RootNotices must have posted, before it returns.
  packs.service->startDownload(false);
  ASSERT_EQ(packs.service->phase(), PackPhase::downloading);
  // A precondition for the bar: with no progress value to show, the notice must be indeterminate
  // and not stand at zero.
  ASSERT_FALSE(packs.service->downloadProgress());
  const AppNotification* notice = shown(RootNotices::kAssetPackNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, QStringLiteral("Vorn Assets"));
  EXPECT_EQ(notice->progress, AppNotification::Progress::indeterminate());
  EXPECT_FALSE(notice->isUserDismissible());
  EXPECT_FALSE(notice->dismissal.isAutomatic);
  EXPECT_EQ(notice->priority, AppNotification::Priority::normal);
  EXPECT_EQ(actionTitles(RootNotices::kAssetPackNoticeID), QStringList{QStringLiteral("Cancel")});

  // Cancel leaves the notice to the service: it is not the action that closes it.
  EXPECT_FALSE(notice->actions().front().dismissesNotification);
  EXPECT_EQ(notice->actions().front().role, AppNotification::Action::Role::secondary);
  // Actions are looked up by their id, "cancel", and not by the title "Cancel" on the button. The
  // same holds for "retry" and "open-library" in the tests below.
  center->performAction(QString::fromLatin1(RootNotices::kAssetPackNoticeID), QStringLiteral("cancel"));
  waitForPhase(PackPhase::idle);
  // The cancelled download leaves no word behind, and the slot follows.
  EXPECT_FALSE(packs.service->notice());
  EXPECT_EQ(shown(RootNotices::kAssetPackNoticeID), nullptr);
}

TEST_F(RootNoticesFixture, ImportingShowsAnIndeterminateBarThenSuccessOffersTheLibraryForFiveSeconds) {
  // Makes the sink stop in the middle of the import. Without the hold the importing phase could be
  // over before the test looked at its notice.
  packs.sink.holdNext = true;
  packs.service->startDownload(false);
  waitForPhase(PackPhase::importing);
  const AppNotification* notice = shown(RootNotices::kAssetPackNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, QStringLiteral("Vorn Assets"));
  EXPECT_EQ(notice->progress, AppNotification::Progress::indeterminate());
  EXPECT_TRUE(notice->actions().isEmpty());
  EXPECT_FALSE(notice->isUserDismissible());

  // The phase can read importing before the sink has stored the held import, so the pointer is
  // waited for separately. Calling finish without this wait could dereference null.
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.sink.held != nullptr; }, test::kHangMilliseconds));
  packs.sink.held->finish();
  waitForPhase(PackPhase::idle);
  // Fetched again because the importing notice has been replaced by the success notice, so the
  // earlier pointer must not be used any more.
  notice = shown(RootNotices::kAssetPackNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind, Kind::success);
  EXPECT_FALSE(notice->title);
  EXPECT_FALSE(notice->progress);
  EXPECT_TRUE(notice->isUserDismissible());
  EXPECT_EQ(notice->dismissal, AppNotification::Dismissal::automatic(5));
  EXPECT_EQ(actionTitles(RootNotices::kAssetPackNoticeID), QStringList{QStringLiteral("Open Library")});

  // The two steps bracket the five seconds: at 4.9 the notice still shows, and at 4.9 + 0.2 = 5.1
  // it has expired. The expiry must clear the service's notice too, or the next sync would find it
  // and post it again.
  clock->advance(4.9);
  EXPECT_NE(shown(RootNotices::kAssetPackNoticeID), nullptr);
  clock->advance(0.2);
  EXPECT_EQ(shown(RootNotices::kAssetPackNoticeID), nullptr);
  EXPECT_FALSE(packs.service->notice());
}

TEST_F(RootNoticesFixture, OpenLibraryGoesToTheLibraryAndClosesTheNotice) {
  // Gives the state a known route to leave, so that previousRoute can be checked after the action
  // has moved to the library.
  state->navigate(AppRoute::projectList());
  packs.service->startDownload(false);
  waitForPhase(PackPhase::idle);
  ASSERT_EQ(actionTitles(RootNotices::kAssetPackNoticeID), QStringList{QStringLiteral("Open Library")});
  // One action has three effects here: it changes the route, closes the notice, and through the
  // closing clears the service's notice. Cancel in the stalled download differs, because there the
  // notice stays until the service itself changes.
  center->performAction(QString::fromLatin1(RootNotices::kAssetPackNoticeID), QStringLiteral("open-library"));
  EXPECT_EQ(state->route(), AppRoute::library());
  EXPECT_EQ(state->previousRoute(), AppRoute::projectList());
  EXPECT_EQ(shown(RootNotices::kAssetPackNoticeID), nullptr);
  EXPECT_FALSE(packs.service->notice());
}

TEST_F(RootNoticesFixture, AFailedInstallOffersRetryAndCanBeClosed) {
  // Makes the sink refuse the import, so the download works and the install fails. The failure is
  // taken away again before Retry, otherwise the second attempt would end in the same phase.
  packs.sink.failWith = QStringLiteral("disk full");
  packs.service->startDownload(false);
  waitForPhase(PackPhase::failed);
  const AppNotification* notice = shown(RootNotices::kAssetPackNoticeID);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind, Kind::error);
  EXPECT_FALSE(notice->dismissal.isAutomatic);
  EXPECT_TRUE(notice->isUserDismissible());
  EXPECT_EQ(actionTitles(RootNotices::kAssetPackNoticeID), QStringList{QStringLiteral("Retry")});

  packs.sink.failWith.reset();
  center->performAction(QString::fromLatin1(RootNotices::kAssetPackNoticeID), QStringLiteral("retry"));
  // Retry must leave the failed phase before performAction returns, which shows that the action
  // reached the service.
  EXPECT_NE(packs.service->phase(), PackPhase::failed);
  waitForPhase(PackPhase::idle);
  EXPECT_EQ(shown(RootNotices::kAssetPackNoticeID)->kind, Kind::success);
}

// Drives the offline and recovery slots through short histories, because what shows depends on the
// past as well as on the present. Online with two generations shows nothing after checking, while
// online with one generation shows the recovery when it directly follows an interruption.
TEST_F(RootNoticesFixture, ConnectivitySequences) {
  struct Step {
    Status status;
    int generations;
    // What shows afterwards: "offline", "recovery" or "" for neither.
    const char* shows;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"offline with nothing waiting", {{Status::offline, 0, ""}}},
      {"offline with two generations", {{Status::offline, 2, "offline"}}},
      {"back online with work still waiting", {{Status::offline, 2, "offline"}, {Status::online, 1, "recovery"}}},
      {"back online after the work ended", {{Status::offline, 2, "offline"}, {Status::online, 0, ""}}},
      {"the work ends while offline", {{Status::offline, 2, "offline"}, {Status::offline, 0, ""},
                                       {Status::online, 0, ""}}},
      {"checking forgets the interruption",
       {{Status::offline, 2, "offline"}, {Status::checking, 2, ""}, {Status::online, 2, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Returns to online with no work, which takes away an offline notice left by the previous
    // case. With nothing waiting, this sync cannot start a recovery of its own.
    status = Status::online;
    impact = {};
    notices->syncConnectivityNotice();
    // The clock does not move in this test, so the recovery notice left by "back online with work
    // still waiting" would never expire. It has to be closed by hand before the next case.
    center->dismiss(QString::fromLatin1(RootNotices::kRecoveryNoticeID), AppNotification::DismissReason::user());
    for (const Step& step : c.steps) {
      // Compared before status is overwritten on the next line; afterwards the two would be equal
      // at every step.
      const bool statusChanged = step.status != status;
      status = step.status;
      impact.activeGenerationCount = step.generations;
      // A change of connection and a change of work reach RootNotices by different calls. In this
      // table one step takes the second way: in "the work ends while offline" the status goes from
      // offline to offline as the count drops from 2 to 0, and the notice must go without a change
      // of status.
      if (statusChanged) {
        notices->syncConnectivityNotice();
      } else {
        notices->networkActivityMayHaveChanged();
      }
      const QString shows = QString::fromLatin1(step.shows);
      EXPECT_EQ(shown(RootNotices::kOfflineNoticeID) != nullptr, shows == QStringLiteral("offline"));
      EXPECT_EQ(shown(RootNotices::kRecoveryNoticeID) != nullptr, shows == QStringLiteral("recovery"));
    }
  }
}

// Follows one interruption from beginning to end. The expected texts come from the impact itself,
// so this test pins which impact the notices describe and leaves the wording alone.
TEST_F(RootNoticesFixture, TheOfflineNoticeFollowsTheWorkAndTheRecoveryNoticeLastsFourSeconds) {
  status = Status::offline;
  impact.activeGenerationCount = 2;
  notices->syncConnectivityNotice();
  const AppNotification* offline = shown(RootNotices::kOfflineNoticeID);
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(offline->kind, Kind::warning);
  EXPECT_EQ(offline->title, QStringLiteral("Connection lost"));
  EXPECT_EQ(offline->message, impact.offlineMessage());
  EXPECT_FALSE(offline->isUserDismissible());
  EXPECT_FALSE(offline->dismissal.isAutomatic);
  // The work at the moment of the interruption is remembered, and it is forgotten again once the
  // connection is back.
  EXPECT_EQ(notices->interruptedNetworkActivity(), impact);

  // The pack starts downloading too: the same notice now names both.
  impact.isAssetPackDownloading = true;
  notices->networkActivityMayHaveChanged();
  ASSERT_NE(shown(RootNotices::kOfflineNoticeID), nullptr);
  EXPECT_EQ(shown(RootNotices::kOfflineNoticeID)->message, impact.offlineMessage());
  // One entry in the centre means that the changed text replaced the notice in its slot and did
  // not add a second one.
  EXPECT_EQ(center->storedNotifications().size(), 1u);

  // Back online, the recovery names what waits now.
  impact.activeGenerationCount = 0;
  status = Status::online;
  // The count is now 0 and only the pack download waits, so the recovery must describe the pack
  // alone. A text built from the remembered impact would still mention the two generations.
  notices->syncConnectivityNotice();
  const AppNotification* recovery = shown(RootNotices::kRecoveryNoticeID);
  ASSERT_NE(recovery, nullptr);
  EXPECT_EQ(recovery->kind, Kind::success);
  EXPECT_EQ(recovery->message, impact.recoveryMessage());
  EXPECT_TRUE(recovery->isUserDismissible());
  EXPECT_FALSE(notices->interruptedNetworkActivity());
  // Brackets the four seconds: 3.9 is still inside, and 3.9 + 0.2 = 4.1 is past the end.
  clock->advance(3.9);
  EXPECT_NE(shown(RootNotices::kRecoveryNoticeID), nullptr);
  clock->advance(0.2);
  EXPECT_EQ(shown(RootNotices::kRecoveryNoticeID), nullptr);
}

// The impact is worked out when it is asked for, from the editor active in the state at that
// moment. The numbers go from 0 without an editor to 3 with one and back to 0 after deactivation.
// The editor is a local declared after the state, so it is destroyed first and has to be
// deactivated before the test ends.
TEST(RootViewNetworkActivity, CountsTheOpenEditorsGenerations) {
  AppState state(AppLaunchConfiguration{}, 0);
  RootView root(&state, {}, {});
  EXPECT_EQ(root.networkActivityImpact(), NetworkActivityImpact{});
  test::FakeEditor editor;
  editor.generations = 3;
  state.activateEditor(&editor);
  EXPECT_EQ(root.networkActivityImpact().activeGenerationCount, 3);
  EXPECT_FALSE(root.networkActivityImpact().isAssetPackDownloading);
  state.deactivateEditor(&editor);
  EXPECT_EQ(root.networkActivityImpact().activeGenerationCount, 0);
}

// Pins the exact sentences, including the two of the sign-in screen that never reach the notice
// slot. The message is made by the outcome alone, so neither a centre nor a state is needed.
TEST(RootNoticeTexts, AuthenticationOutcomes) {
  const QString address = QStringLiteral("ana@example.com");
  const struct {
    AuthNotice notice;
    const char* text;
  } cases[] = {
      {AuthNotice::checkEmailVerification(address), "Check ana@example.com for your verification link."},
      {AuthNotice::verificationEmailResent(address), "New verification email sent to ana@example.com."},
      {AuthNotice::passwordResetEmailSent(address), "Password reset email sent to ana@example.com."},
      {AuthNotice::of(AuthNotice::Kind::emailVerified), "Email verified."},
      {AuthNotice::of(AuthNotice::Kind::emailStillUnverified),
       "That link did not verify your email yet. Open the newest verification email and try the link again."},
      {AuthNotice::of(AuthNotice::Kind::emailVerifiedSignInRequired), "Email verified. Sign in to continue."},
      {AuthNotice::of(AuthNotice::Kind::passwordResetReady), "Enter a new password to finish resetting your account."},
      {AuthNotice::of(AuthNotice::Kind::passwordResetComplete),
       "Password reset complete. Sign in with your new password."},
      {AuthNotice::of(AuthNotice::Kind::mfaRequired), "Enter your authentication code to continue."},
      {AuthNotice::of(AuthNotice::Kind::mfaChallengeExpired),
       "That sign-in request expired. Sign in again to get a new code prompt."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.notice.message(), QString::fromUtf8(c.text));
}

// Dates inside these English sentences must stay English whatever the default locale is. A
// formatter that used the default would put a German date into the rows that expect "Mar 5, 2026".
TEST(RootNoticeTexts, BillingOutcomesWithEnglishDatesWhateverTheLocale) {
  // A default-constructed QLocale is a copy of the current default, so this has to stand before
  // setDefault or it would keep the German one.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Noon keeps the date stable: a shift of less than twelve hours in either direction still falls
  // on 5 March.
  const QDateTime fifthOfMarch(QDate(2026, 3, 5), QTime(12, 0));
  const QString pro = QStringLiteral("Pro");
  const struct {
    BillingNotice notice;
    const char* text;
    Kind kind;
  } cases[] = {
      {BillingNotice::confirmed(QStringLiteral("cs_1")), "Payment received.", Kind::success},
      {BillingNotice::confirmed(std::nullopt), "Billing status confirmed.", Kind::success},
      {BillingNotice::cancellationScheduled(fifthOfMarch),
       "Plan cancellation scheduled. Generation access stays available until Mar 5, 2026.", Kind::success},
      {BillingNotice::cancellationScheduled(std::nullopt),
       "Plan cancellation scheduled. Generation access stays available through the current billing period.",
       Kind::success},
      {BillingNotice::named(BillingNotice::Kind::planChanged, pro),
       "You're now on Pro. Your previous credits were kept and the new plan credits are being added.", Kind::success},
      {BillingNotice::planChangeScheduled(pro, fifthOfMarch), "Pro is scheduled for Mar 5, 2026.", Kind::success},
      {BillingNotice::planChangeScheduled(pro, std::nullopt),
       "Pro is scheduled for the end of the current billing period.", Kind::success},
      {BillingNotice::named(BillingNotice::Kind::subscriptionResumed, pro),
       "Your Pro plan is back on. It keeps renewing \u2014 no new charge, since the current period is already paid.",
       Kind::success},
      {BillingNotice::named(BillingNotice::Kind::planChangeProcessing, pro),
       "Your change to Pro is processing. We'll keep checking for confirmation.", Kind::info},
      {BillingNotice::of(BillingNotice::Kind::processing),
       "Payment is still processing. We'll refresh billing shortly.", Kind::info},
      {BillingNotice::of(BillingNotice::Kind::cancelled), "Billing checkout cancelled.", Kind::info},
      {BillingNotice::of(BillingNotice::Kind::planChangeReverted),
       "Scheduled plan change removed. Your current plan will continue.", Kind::success},
      {BillingNotice::of(BillingNotice::Kind::failed), "Billing status could not be refreshed.", Kind::error},
      // An empty plan name is inserted as it is.
      {BillingNotice::planChangeScheduled(QString(), std::nullopt),
       " is scheduled for the end of the current billing period.", Kind::success},
  };
  for (const auto& c : cases) {
    // One row contains a long dash, which takes several bytes in UTF-8, so the expected text has
    // to be read with fromUtf8; fromLatin1 would turn the dash into separate characters.
    EXPECT_EQ(c.notice.message(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.notice.notificationKind(), c.kind) << c.text;
  }
  // The default locale belongs to the whole process, so later tests would run in German without
  // this line. The loop uses EXPECT and not ASSERT, so a wrong sentence does not leave the test
  // before this point.
  QLocale::setDefault(previous);
}

// Both endings reach the caller through onFinished, but a failure is posted as a notice first. The
// callback notes how many notices are stored at the moment it runs, which makes the order visible.
TEST(RootNoticeTexts, AFailedMoveToTheCloudIsToldThenForwardedASuccessOnlyForwarded) {
  auto ownedClock = std::make_unique<test::FakeScheduler>();
  test::FakeScheduler* clock = ownedClock.get();
  AppNotificationCenter center(std::move(ownedClock));
  std::vector<MoveToCloudOutcome::Kind> forwarded;
  // No count can be -1, so the later value of 1 proves both that the callback ran and that the
  // notice was already stored by then.
  int storedWhenForwarded = -1;
  AppState::MoveToCloudRequest request;
  request.onFinished = [&](MoveToCloudOutcome outcome) {
    forwarded.push_back(outcome.kind);
    storedWhenForwarded = static_cast<int>(center.storedNotifications().size());
  };

  RootNotices::finishMoveToCloud(&center, MoveToCloudOutcome::failed(QString()), request);
  ASSERT_EQ(center.storedNotifications().size(), 1u);
  // A reference into the centre's storage, good until the clock advances below and the notice
  // expires.
  const AppNotification& notice = center.storedNotifications().front().notification;
  EXPECT_EQ(notice.id(), QStringLiteral("move-to-cloud-failed"));
  EXPECT_EQ(notice.kind, Kind::error);
  EXPECT_EQ(notice.message, QString());
  EXPECT_FALSE(notice.title);
  EXPECT_EQ(notice.priority, AppNotification::Priority::normal);
  EXPECT_EQ(notice.dismissal, AppNotification::Dismissal::automatic(12));
  EXPECT_TRUE(notice.isUserDismissible());
  EXPECT_EQ(storedWhenForwarded, 1);  // told first

  // Passes the twelve seconds, so the centre is empty before the success is handed over. If it is
  // still empty afterwards, the success posted nothing.
  clock->advance(12.1);
  EXPECT_TRUE(center.storedNotifications().empty());
  RootNotices::finishMoveToCloud(&center, MoveToCloudOutcome{}, request);
  EXPECT_TRUE(center.storedNotifications().empty());
  // The extra parentheses are needed because the preprocessor does not group by braces and would
  // split the macro's arguments at the comma inside the list. The second entry also shows that a
  // default-made outcome counts as succeeded.
  EXPECT_EQ(forwarded, (std::vector{MoveToCloudOutcome::Kind::failed, MoveToCloudOutcome::Kind::succeeded}));
}

}  // namespace
}  // namespace vorn
