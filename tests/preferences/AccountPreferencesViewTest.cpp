/*
 * Checks the account pane of the preferences against a fake account: first its static rules, then
 * the live widget, whose controls are found by object name. The fixture's open() gives the fake a
 * user, builds the pane on it and waits until it is on screen. Flags on the fake make a request
 * fail or hold its answer back until release(), and its counters and recorded arguments show what
 * the pane asked for.
 */
#include "backend/UserFacingErrorMessage.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/surfaces/Modals.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesFakes.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::ActionButton;

// What the pane shows for the fake's refusals.
QString refusedText() {
  // Built through the same mapping as a real error instead of a literal, so the failed save and
  // the failed revoke are compared with whatever wording the account context gives.
  return userFacingMessage(std::make_exception_ptr(std::runtime_error("refused")), ErrorMessageContext::account);
}

// The id and address are the same for each user, so tests differ only in the name and the
// two-factor state.
UserDTO accountUser(std::optional<QString> displayName, bool mfaEnabled = false) {
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("ada.lovelace@example.com");
  user.displayName = std::move(displayName);
  user.mfaEnabled = mfaEnabled;
  return user;
}

// The values are positional: id, label, network address, creation and last use. sessionSubtitle
// prints the last three in that order, so reordering the fields of the DTO would show up there.
AuthSessionDTO session(const QString& id, std::optional<QString> label = std::nullopt) {
  return {id, std::move(label), QStringLiteral("203.0.113.7"), QStringLiteral("2026-03-01"), QStringLiteral("2026-05-04")};
}

TEST(AccountPaneRules, DraftsSaveOnlyWhenTheyChangeTheNameApartFromSpaces) {
  struct Case {
    const char* draft;
    std::optional<QString> current;
    bool saves;
  };
  // The draft is trimmed and then compared with the current name, case included: " Ada " against
  // Ada is no change, "ada" is one. A blank draft with no current name counts as unchanged too.
  const Case cases[] = {{"", std::nullopt, false},          {"   ", std::nullopt, false},
                        {"Ada", std::nullopt, true},        {" Ada ", QStringLiteral("Ada"), false},
                        {"Ada L", QStringLiteral("Ada"), true}, {"\tAda\n", QStringLiteral("Ada"), false},
                        {"ada", QStringLiteral("Ada"), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(AccountPreferencesView::canSaveProfile(QString::fromUtf8(c.draft), c.current), c.saves) << c.draft;
  }
}

TEST(AccountPaneRules, DeletionNeedsAPasswordAndWithTwoFactorACode) {
  struct Case {
    const char* password;
    const char* code;
    bool mfa;
    bool complete;
  };
  // The password is not trimmed, so three spaces are enough, while a code of only spaces counts as
  // missing. The code's format is not checked here: "abcd-efgh" passes as well as six digits.
  // Without two-factor the code is ignored.
  const Case cases[] = {{"", "", false, false},      {"secret", "", false, true},     {"   ", "", false, true},
                        {"secret", "", true, false}, {"secret", "  ", true, false},   {"secret", "123456", true, true},
                        {"", "123456", true, false}, {"secret", "abcd-efgh", true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(AccountPreferencesView::canDeleteAccount(QString::fromUtf8(c.password), QString::fromUtf8(c.code), c.mfa),
              c.complete)
        << c.password << "/" << c.code << "/" << c.mfa;
  }
}

TEST(AccountPaneRules, SessionDetailsAndInitials) {
  EXPECT_EQ(AccountPreferencesView::sessionSubtitle(session(QStringLiteral("s1"))),
            QStringLiteral("203.0.113.7 / created 2026-03-01 / last used 2026-05-04"));
  // Parts that are missing drop out together with their separator, and a date is shown exactly as
  // it was received, time included.
  EXPECT_EQ(AccountPreferencesView::sessionSubtitle({QStringLiteral("s2"), std::nullopt, std::nullopt,
                                                     QStringLiteral("2026-03-01T09:00:00Z"), std::nullopt}),
            QStringLiteral("created 2026-03-01T09:00:00Z"));
  // The initials come from the first two words, not the first and last: this gives AB, not AL. The
  // double space does not produce an empty word.
  EXPECT_EQ(AccountPreferencesView::initials(accountUser(QStringLiteral("ada  byron lovelace"))), QStringLiteral("AB"));
  EXPECT_EQ(AccountPreferencesView::initials(accountUser(QStringLiteral("Ada"))), QStringLiteral("A"));
  EXPECT_EQ(AccountPreferencesView::initials(accountUser(std::nullopt)), QStringLiteral("A"));
}

class AccountPaneFixture : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE in here leaves only open(), not the test that called it. Waiting for
  // exposure matters because the tests go on to ask isVisible and to click.
  void open(std::optional<UserDTO> user) {
    account().user = std::move(user);
    pane = std::make_unique<AccountPreferencesView>(account());
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  test::FakePreferencesAccount& account() { return services.signedIn; }
  template <typename T>
  T* find(const QString& name) const {
    // Gives null when no child of that type has the name, which the tests also use to tell that a
    // label or row is not there.
    return pane->findChild<T*>(name);
  }
  // The error label wins over the empty one. The empty label carries the loading text as well as
  // the text for no sessions, and while rows show neither label is expected, so the result is an
  // empty string.
  QString sessionsText() const {
    if (auto* error = find<QLabel>(QStringLiteral("preferences.account.sessions.error"))) return error->text();
    if (auto* empty = find<QLabel>(QStringLiteral("preferences.account.sessions.empty"))) return empty->text();
    return {};
  }
  // The deletion form's password field, which has no identifier of its own.
  QLineEdit* deletionPassword() const {
    // Matches on the placeholder and on having no object name, so changing that text or giving the
    // field a name makes this return null.
    for (auto* field : pane->findChildren<QLineEdit*>()) {
      if (field->objectName().isEmpty() && field->placeholderText() == QStringLiteral("Account password")) return field;
    }
    return nullptr;
  }
  // Counts the children that exist right now. Tests call it without running the event loop first,
  // so rows that were only scheduled with deleteLater and still had their parent would be counted.
  int rowCount() const {
    int rows = 0;
    for (auto* widget : pane->findChildren<QWidget*>()) {
      if (widget->objectName().startsWith(QStringLiteral("preferences.account.session-row-"))) ++rows;
    }
    return rows;
  }

  // Declared before pane so that it is destroyed after it: the pane is built on the account in
  // here.
  test::FakePreferencesServices services;
  std::unique_ptr<AccountPreferencesView> pane;
};

TEST_F(AccountPaneFixture, SignedOutShowsOnlyThePlaceholderAndCallsNothing) {
  open(std::nullopt);
  // isHidden looks at the widget's own state, while isVisible below also depends on its ancestors,
  // so the name field may be hidden by itself or with a parent.
  EXPECT_FALSE(find<QWidget>(QStringLiteral("preferences.account.placeholder"))->isHidden());
  EXPECT_FALSE(find<QLineEdit>(QStringLiteral("preferences.account.displayName"))->isVisible());
  EXPECT_EQ(account().sessionFetches, 0);
}

TEST_F(AccountPaneFixture, SavingTrimsTheNameKeepsTheDraftAndRefreshesTheUser) {
  open(accountUser(std::nullopt));
  auto* field = find<QLineEdit>(QStringLiteral("preferences.account.displayName"));
  auto* save = find<ActionButton>(QStringLiteral("preferences.account.displayName.save"));
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(save->isEnabled());
  QTest::keyClicks(field, QStringLiteral("   "));
  EXPECT_FALSE(save->isEnabled());
  field->setText(QStringLiteral("  Ada Lovelace "));
  ASSERT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(account().savedNames, QStringList{QStringLiteral("Ada Lovelace")});
  EXPECT_EQ(account().userRefreshes, 1);
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Profile updated.")));
  EXPECT_FALSE(pane->accountMessageIsError());
  // The trimmed name was sent, but neither the save nor the user refresh rewrites what stands in
  // the field.
  EXPECT_EQ(field->text(), QStringLiteral("  Ada Lovelace "));

  account().saveFails = true;
  field->setText(QStringLiteral("Ada B"));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(pane->accountMessageIsError());
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(refusedText()));
  EXPECT_EQ(field->text(), QStringLiteral("Ada B"));
  // The busy state has to end on failure too, or the pane would go on reporting a save that is
  // over.
  EXPECT_FALSE(pane->isSavingProfile());
}

TEST_F(AccountPaneFixture, TheSessionListShowsLoadingEmptyRowsAndFailures) {
  // Has to be set before open(), because opening already fetches the sessions and the loading text
  // shows only while that answer is held back.
  account().holdAnswers = true;
  open(accountUser(QStringLiteral("Ada")));
  EXPECT_EQ(sessionsText(), QStringLiteral("Loading sessions..."));
  auto* refresh = find<VornFoundation::GlyphButton>(QStringLiteral("preferences.account.sessions.refresh"));
  ASSERT_TRUE(refresh);
  EXPECT_FALSE(refresh->isEnabled());
  account().release();
  EXPECT_EQ(sessionsText(), QStringLiteral("No active sessions returned by the backend."));
  EXPECT_TRUE(refresh->isEnabled());

  account().sessionsAnswer = AuthSessionsResponse{{session(QStringLiteral("s1"), QStringLiteral("Studio")),
                                                   session(QStringLiteral("s2"))}};
  QTest::mouseClick(refresh, Qt::LeftButton);
  // A refresh while rows show keeps them.
  account().release();
  EXPECT_EQ(rowCount(), 2);
  auto* unnamed = find<QWidget>(QStringLiteral("preferences.account.session-row-s2"));
  ASSERT_TRUE(unnamed);
  // A session without a label is named after its id.
  EXPECT_EQ(unnamed->accessibleName(), QStringLiteral("Session s2"));
  QTest::mouseClick(refresh, Qt::LeftButton);
  EXPECT_EQ(rowCount(), 2);
  // Cleared after the click but before the release, so the refresh that is already waiting is the
  // one that fails.
  account().sessionsAnswer.reset();
  account().release();
  EXPECT_EQ(rowCount(), 0);
  EXPECT_EQ(sessionsText(), QStringLiteral("Could not load active sessions."));
  // The failure replaces the rows with a message, yet the last list that loaded is kept.
  EXPECT_EQ(pane->sessions().size(), 2);
}

TEST_F(AccountPaneFixture, RevokeReloadsOrShowsItsFailureUntilTheNextLoad) {
  account().sessionsAnswer = AuthSessionsResponse{{session(QStringLiteral("s1")), session(QStringLiteral("s2"))}};
  open(accountUser(QStringLiteral("Ada")));
  ASSERT_EQ(rowCount(), 2);
  pane->revokeSession(QStringLiteral("s1"));
  EXPECT_EQ(account().revoked, QStringList{QStringLiteral("s1")});
  // One fetch came from opening the pane, the second from the revoke. The fake still answers with
  // both sessions, so the row count stays at 2.
  EXPECT_EQ(account().sessionFetches, 2);
  EXPECT_EQ(rowCount(), 2);

  account().revokeFails = true;
  pane->revokeSession(QStringLiteral("s2"));
  // A failed revoke puts its message in place of the rows, without a new fetch having failed; the
  // next successful load brings them back.
  EXPECT_EQ(rowCount(), 0);
  EXPECT_EQ(sessionsText(), refusedText());
  pane->loadSessions();
  EXPECT_EQ(rowCount(), 2);
}

TEST_F(AccountPaneFixture, DeletionFormFollowsTwoFactorAndAFailureKeepsItsFields) {
  open(accountUser(QStringLiteral("Ada"), true));
  QTest::mouseClick(find<ActionButton>(QStringLiteral("preferences.account.delete")), Qt::LeftButton);
  auto* confirm = find<ActionButton>(QStringLiteral("preferences.account.delete.confirm"));
  auto* code = find<QLineEdit>(QStringLiteral("preferences.account.delete.mfaCode"));
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(code);
  EXPECT_TRUE(code->isVisible());
  auto* password = deletionPassword();
  ASSERT_TRUE(password);
  ASSERT_EQ(password->echoMode(), QLineEdit::Password);
  password->setText(QStringLiteral("hunter2"));
  // With two-factor on, the password alone is not enough; the button waits for the code.
  EXPECT_FALSE(confirm->isEnabled());
  code->setText(QStringLiteral(" 123456 "));
  ASSERT_TRUE(confirm->isEnabled());

  account().deleteFails = true;
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_EQ(account().deletions.size(), 1);
  // Sent as typed; the service trims.
  EXPECT_EQ(account().deletions[0], std::make_pair(QStringLiteral("hunter2"), QStringLiteral(" 123456 ")));
  // The form stays open with its contents after a refusal, so the user can try again without
  // retyping, and a failed deletion must not sign out.
  EXPECT_TRUE(pane->showsDeleteFields());
  EXPECT_EQ(password->text(), QStringLiteral("hunter2"));
  EXPECT_TRUE(pane->accountMessageIsError());
  EXPECT_EQ(account().signOuts, 0);
}

TEST_F(AccountPaneFixture, WithoutTwoFactorThePasswordAloneDeletesAndSignsOut) {
  open(accountUser(QStringLiteral("Ada")));
  pane->showDeleteFields();
  // The code field exists either way and is only hidden, so it can be looked up without a null
  // check.
  EXPECT_FALSE(find<QLineEdit>(QStringLiteral("preferences.account.delete.mfaCode"))->isVisible());
  deletionPassword()->setText(QStringLiteral("pw"));
  auto* confirm = find<ActionButton>(QStringLiteral("preferences.account.delete.confirm"));
  ASSERT_TRUE(confirm->isEnabled());
  QTest::mouseClick(confirm, Qt::LeftButton);
  EXPECT_EQ(account().deletions.size(), 1);
  EXPECT_EQ(account().signOuts, 1);
  // The same pane turns to its signed-out state after the deletion; it is not built again.
  EXPECT_FALSE(find<QWidget>(QStringLiteral("preferences.account.placeholder"))->isHidden());
}

TEST_F(AccountPaneFixture, CancellingTheDeletionFormClearsIt) {
  open(accountUser(QStringLiteral("Ada")));
  pane->showDeleteFields();
  deletionPassword()->setText(QStringLiteral("pw"));
  pane->cancelAccountDeletion();
  EXPECT_FALSE(pane->showsDeleteFields());
  // The field outlives the cancelled form, so its text has to be emptied or the password would
  // still be there when the form is opened again.
  EXPECT_EQ(deletionPassword()->text(), QString());
}

// Confirming closes the window first, then signs out; cancelling leaves everything as it was.
TEST_F(AccountPaneFixture, SignOutAsksFirstThenClosesTheWindowBeforeSigningOut) {
  // The fixture's pane is a window of its own, so this test needs an outer one to see which window
  // is closed. The view is a child of it and is deleted with it.
  QWidget window;
  account().user = accountUser(QStringLiteral("Ada"));
  auto* owned = new AccountPreferencesView(account(), &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(owned->findChild<ActionButton*>(QStringLiteral("preferences.account.signOut")), Qt::LeftButton);
  ASSERT_TRUE(owned->signOutConfirmation());
  QTest::mouseClick(owned->signOutConfirmation()->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(owned->signOutConfirmation());
  EXPECT_EQ(account().signOuts, 0);
  EXPECT_TRUE(window.isVisible());

  // Starts as true so that the last check also fails if onSignOut never runs.
  bool windowOpenAtSignOut = true;
  account().onSignOut = [&] { windowOpenAtSignOut = window.isVisible(); };
  owned->requestSignOut();
  QTest::mouseClick(owned->signOutConfirmation()->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(account().signOuts, 1);
  EXPECT_FALSE(windowOpenAtSignOut);
}

}  // namespace
}  // namespace vorn
