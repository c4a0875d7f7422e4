/*
 * Exercises the notifications pane over a fake account that records each consent request and can
 * answer, refuse or hold it. A test opens the pane with a user or signed out, works the two
 * switches and compares them with the recorded requests. Held answers let it look at the pane
 * while a save is under way. Loading a record must never send one, which several tests check
 * through an empty request list.
 */
#include "design/controls/Switch.h"
#include "preferences/NotificationsPreferencesView.h"
#include "preferences/PreferencesFakes.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::Input::Switch;

// Passing nullopt gives a signed-in user whose record holds no consents.
UserDTO userWithConsents(std::optional<NotificationConsentDTO> consents) {
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("ada@example.com");
  user.notifications = consents;
  return user;
}

class NotificationsPaneFixture : public ::testing::Test {
 protected:
  void open(std::optional<UserDTO> user) {
    // Assigned directly, without the change signal, because the pane does not exist yet and reads
    // the user when it opens.
    account().user = std::move(user);
    pane = std::make_unique<NotificationsPreferencesView>(account());
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  test::FakePreferencesAccount& account() { return services.signedIn; }
  // The name is the last part of the object name; a name that matches nothing gives null.
  Switch* toggle(const char* name) const {
    return pane->findChild<Switch*>(QStringLiteral("preferences.notifications.") + QLatin1String(name));
  }
  void click(Switch* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, control->trackRect().center().toPoint());
  }
  QLabel* message() const { return pane->findChild<QLabel*>(QStringLiteral("preferences.notifications.message")); }

  test::FakePreferencesServices services;
  std::unique_ptr<NotificationsPreferencesView> pane;
};

TEST_F(NotificationsPaneFixture, SignedOutTheSwitchesAreDisabledUnderTheHintAndNothingIsSent) {
  open(std::nullopt);
  EXPECT_FALSE(toggle("transactional")->isEnabled());
  EXPECT_FALSE(toggle("marketing")->isEnabled());
  // Without a record the pane shows its defaults: transactional on, marketing off.
  EXPECT_TRUE(toggle("transactional")->isOn());
  EXPECT_FALSE(toggle("marketing")->isOn());
  EXPECT_FALSE(message()->isHidden());
  EXPECT_EQ(message()->text(), QStringLiteral("Sign in to manage notification preferences."));
  click(toggle("marketing"));
  EXPECT_TRUE(account().consentRequests.isEmpty());
}

TEST_F(NotificationsPaneFixture, LoadsTheRecordsConsentsWithoutARequest) {
  // The values are in the order transactional, marketing, and both are the reverse of the
  // defaults, so they can only come from the record.
  open(userWithConsents(NotificationConsentDTO{false, true}));
  EXPECT_TRUE(pane->isLoaded());
  EXPECT_FALSE(toggle("transactional")->isOn());
  EXPECT_TRUE(toggle("marketing")->isOn());
  EXPECT_TRUE(toggle("marketing")->isEnabled());
  EXPECT_TRUE(message()->isHidden());
  EXPECT_TRUE(account().consentRequests.isEmpty());
}

// Turning marketing on sends both values with the form disabled until the answer; a second toggle meanwhile sends
// nothing, and the answer is what the switches then show.
TEST_F(NotificationsPaneFixture, AChangeSendsBothValuesOnceAndAdoptsTheAnswer) {
  open(userWithConsents(std::nullopt));
  // Holding must begin before the click; otherwise the answer would already be in and the saving
  // state could not be seen.
  account().holdAnswers = true;
  click(toggle("marketing"));
  ASSERT_EQ(account().consentRequests.size(), 1);
  // Transactional was not touched, so it goes out with its default of true beside the new
  // marketing value.
  EXPECT_EQ(account().consentRequests[0], (NotificationConsentDTO{true, true}));
  EXPECT_TRUE(pane->isSaving());
  EXPECT_FALSE(toggle("marketing")->isEnabled());
  // The setters are called directly since disabled switches ignore clicks; the pane itself has to
  // refuse changes while it saves.
  pane->setTransactional(false);
  pane->setMarketing(false);
  pane->setMarketing(true);
  EXPECT_EQ(account().consentRequests.size(), 1);

  // The answer differs from what was asked, which shows that the pane takes over the reply and not
  // its own value. The fake reads it on resuming, so it is set before release().
  account().consentAnswer = NotificationConsentDTO{true, false};
  account().release();
  EXPECT_FALSE(pane->isSaving());
  EXPECT_TRUE(pane->transactional());
  EXPECT_FALSE(pane->marketing());
  EXPECT_FALSE(toggle("marketing")->isOn());
  EXPECT_TRUE(toggle("marketing")->isEnabled());
  // Moving the switches to the answer must not count as a new change and send another request.
  EXPECT_EQ(account().consentRequests.size(), 1);
}

TEST_F(NotificationsPaneFixture, AFailureRollsBackWithTheMessageUntilALaterSuccess) {
  open(userWithConsents(NotificationConsentDTO{true, false}));
  // Nothing is held here, so the refusal is handled and the switch is back at off by the time
  // click() returns.
  account().consentFails = true;
  click(toggle("marketing"));
  EXPECT_FALSE(toggle("marketing")->isOn());
  EXPECT_FALSE(message()->isHidden());
  EXPECT_EQ(message()->text(), QStringLiteral("Could not update notification preferences."));
  EXPECT_EQ(account().consentRequests.size(), 1);

  account().consentFails = false;
  // After the rollback the switch is off, so this click asks for on again, and the success also
  // hides the message.
  click(toggle("marketing"));
  EXPECT_TRUE(toggle("marketing")->isOn());
  EXPECT_TRUE(message()->isHidden());
  EXPECT_EQ(account().consentRequests.size(), 2);
}

TEST_F(NotificationsPaneFixture, SigningInLaterEnablesTheFormAndTheNextAppearanceLoadsTheRecord) {
  open(std::nullopt);
  // setUser() emits the change signal, which is enough to enable the form; the record's values are
  // checked only after the next appearance.
  account().setUser(userWithConsents(NotificationConsentDTO{false, false}));
  EXPECT_TRUE(toggle("transactional")->isEnabled());
  EXPECT_TRUE(message()->isHidden());
  pane->hide();
  pane->show();
  EXPECT_FALSE(toggle("transactional")->isOn());
  EXPECT_TRUE(account().consentRequests.isEmpty());
}

}  // namespace
}  // namespace vorn
