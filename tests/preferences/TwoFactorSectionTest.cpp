/*
 * Tests two-factor sign-in settings, first as plain rules and then through the section inside the
 * Account pane. The rules decide when a code can be confirmed, which proofs are sent to turn the
 * feature off, and what the recovery file says. The fixture tests follow one path: a press or a
 * direct call sends a request to the fake account, its answer changes which panels show, and the
 * outcome appears in the pane's message line. Answers for the fake must be set before the action
 * that asks for them, since it replies at once unless holdAnswers is set.
 */
#include "backend/UserFacingErrorMessage.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Modals.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesFakes.h"
#include "preferences/TwoFactorSection.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::ActionButton;

// The text the pane is expected to show when the fake refuses a request. It is built with the
// app's own error mapping, so the tests do not depend on its wording.
QString refusedText() {
  return userFacingMessage(std::make_exception_ptr(std::runtime_error("refused")), ErrorMessageContext::account);
}

// The flag has three states: on, off, and absent when the account does not say.
UserDTO twoFactorUser(std::optional<bool> mfaEnabled) {
  UserDTO user;
  user.id = QStringLiteral("u1");
  user.email = QStringLiteral("ada@example.com");
  user.displayName = QStringLiteral("Ada");
  user.mfaEnabled = mfaEnabled;
  return user;
}

TEST(TwoFactorRules, ConfirmNeedsSixNumericCharactersOfAnyScript) {
  // Spaces, tabs and line feeds are trimmed from both ends before the six characters are counted.
  // A space inside is kept, so 123 456 counts as seven and is refused.
  const struct {
    const char* typed;
    bool enabled;
  } cases[] = {
      {"123456", true},
      {"  123456\n", true},
      {"\t123456 ", true},
      {"\u0661\u0662\u0663\u0664\u0665\u0666", true},  // Arabic-Indic digits
      {"\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6", true},  // Extended Arabic-Indic digits
      {"12345", false},
      {"1234567", false},
      {"12345a", false},
      {"123 456", false},
      {"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed);
    // The conversion must be UTF-8: each Arabic-Indic digit takes two bytes, so six digits arrive
    // as twelve bytes and have to be counted as characters.
    EXPECT_EQ(TwoFactorSection::canConfirmEnrollment(QString::fromUtf8(row.typed)), row.enabled);
  }
}

TEST(TwoFactorRules, TurningOffSendsTheProofsTheFieldsHold) {
  // Six digits go out as the code, and other text that is not blank goes out as a recovery code in
  // lower case, so the five digits of 12345 are sent as a recovery code. A password can go along
  // with either or alone. Both fields are trimmed, and a field with nothing left is sent as
  // absent, not as an empty string.
  const struct {
    const char* code;
    const char* password;
    bool canDisable;
    std::optional<QString> sentCode;
    std::optional<QString> sentRecoveryCode;
    std::optional<QString> sentPassword;
  } cases[] = {
      {" 123456 ", "", true, QStringLiteral("123456"), std::nullopt, std::nullopt},
      {"K7F2-9XQ4", "", true, std::nullopt, QStringLiteral("k7f2-9xq4"), std::nullopt},
      {"12345", "", true, std::nullopt, QStringLiteral("12345"), std::nullopt},
      {"", " hunter2 ", true, std::nullopt, std::nullopt, QStringLiteral("hunter2")},
      {"123456", "hunter2", true, QStringLiteral("123456"), std::nullopt, QStringLiteral("hunter2")},
      {"abcd-efgh", "hunter2", true, std::nullopt, QStringLiteral("abcd-efgh"), QStringLiteral("hunter2")},
      // A password of spaces enables the button, as typed, but nothing is left of it to send.
      {"", "   ", true, std::nullopt, std::nullopt, std::nullopt},
      {"  ", "", false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.code) + "/" + row.password);
    const QString code = QString::fromUtf8(row.code);
    const QString password = QString::fromUtf8(row.password);
    EXPECT_EQ(TwoFactorSection::canDisableMFA(code, password), row.canDisable);
    const MFADisableBody body = TwoFactorSection::disableBody(code, password);
    EXPECT_EQ(body.code, row.sentCode);
    EXPECT_EQ(body.recoveryCode, row.sentRecoveryCode);
    EXPECT_EQ(body.password, row.sentPassword);
  }
}

TEST(TwoFactorRules, TheRecoveryFileHasOneCodeALineAndOneFinalLineFeed) {
  const QStringList codes{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6")};
  EXPECT_EQ(TwoFactorSection::recoveryCodesFileText(QStringLiteral("ada@example.com"), codes),
            QStringLiteral("Vorn Studio two-factor recovery codes\nada@example.com\n\nEach code signs you in once. Keep "
                           "this file somewhere only you can reach.\n\nk7f2-9xq4\np3m8-2vd6\n"));
  const QStringList lines = TwoFactorSection::recoveryCodesFileText(QString(), codes).split(QLatin1Char('\n'));
  // The eight parts are the title, the account line, a blank, the instruction, a blank, two codes,
  // and the empty part after the final line feed. An empty account name keeps its line, so the
  // later lines do not move up.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines.at(1), QString());
  EXPECT_EQ(lines.last(), QString());
}

// The section inside the Account pane, whose message line it shares; the desktop's clipboard, link opener and save
// panel are recorded.
class TwoFactorFixture : public ::testing::Test {
 protected:
  void open(std::optional<bool> mfaEnabled) {
    // The user is set before the pane is built, so the pane starts from this state. A test may
    // call open() again: the new pane replaces the old one, while the recorded lists and the
    // fake's counters carry on.
    account().user = twoFactorUser(mfaEnabled);
    pane = std::make_unique<AccountPreferencesView>(account());
    TwoFactorDesktop desktop;
    desktop.copyText = [this](const QString& text) { copied.append(text); };
    desktop.openURL = [this](const QUrl& url) { opened.append(url); };
    desktop.chooseSaveFile = [this](QWidget*, const QString& proposed) {
      proposedNames.append(proposed);
      return saveTarget;
    };
    // Set before the pane is shown and used, so no test reaches the real clipboard, browser or
    // file dialog.
    section()->setDesktop(std::move(desktop));
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  test::FakePreferencesAccount& account() { return services.signedIn; }
  TwoFactorSection* section() const { return pane->twoFactor(); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return pane->findChild<T*>(name);
  }
  ActionButton* button(const char* name) const { return find<ActionButton>(QString::fromLatin1(name)); }
  bool shows(const char* name) const {
    // A missing widget counts as not shown, and isVisible is also false when a parent is hidden,
    // so a true result means the whole panel is up.
    QWidget* widget = find(QString::fromLatin1(name));
    return widget && widget->isVisible();
  }
  void click(const char* name) {
    ActionButton* target = button(name);
    // A failed assertion here ends this helper alone; the calling test goes on to its next line.
    ASSERT_TRUE(target) << name;
    ASSERT_TRUE(target->isVisible()) << name;
    QTest::mouseClick(target, Qt::LeftButton);
  }
  QStringList codesShown() const {
    QStringList codes;
    // The code labels share one object name, so they are collected together and their number shows
    // how many codes the panel holds.
    for (auto* label : pane->findChildren<QLabel*>(QStringLiteral("preferences.account.mfa.recovery.code"))) {
      codes << label->text();
    }
    return codes;
  }
  // The first step's detail line while it shows.
  QString savedAsLine() const {
    // The line is found by how its text starts. An empty result means that it is not showing.
    for (auto* label : pane->findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().startsWith(QStringLiteral("It will be saved as "))) return label->text();
    }
    return {};
  }
  QString recoveryTitle() const { return find<QLabel>(QStringLiteral("preferences.account.mfa.recovery.title"))->text(); }
  void confirmModal() {
    // The modal exists only after a confirmation was requested, by a button or by
    // requestConfirmation, so that has to come first.
    ASSERT_TRUE(section()->confirmationModal());
    QTest::mouseClick(section()->confirmationModal()->confirmButton(), Qt::LeftButton);
  }

  // Declared before pane, so the pane is destroyed while the fake account it uses still exists.
  test::FakePreferencesServices services;
  std::unique_ptr<AccountPreferencesView> pane;
  QStringList copied;
  QList<QUrl> opened;
  QStringList proposedNames;
  // What the recorded save panel returns; without a value it acts as a cancelled panel.
  std::optional<QString> saveTarget;
};

TEST_F(TwoFactorFixture, EnrolmentShowsTheCodeAndKeyThenConfirmsByReturnAndShowsRecoveryCodes) {
  open(false);
  EXPECT_TRUE(shows("preferences.account.mfa.setup"));
  EXPECT_FALSE(shows("preferences.account.mfa.enrollment"));
  click("preferences.account.mfa.setup");
  EXPECT_EQ(account().setups, 1);
  ASSERT_TRUE(shows("preferences.account.mfa.enrollment"));
  EXPECT_FALSE(shows("preferences.account.mfa.setup"));
  ASSERT_TRUE(shows("preferences.account.mfa.qr"));
  EXPECT_FALSE(shows("preferences.account.mfa.qr.unavailable"));
  EXPECT_EQ(find(QStringLiteral("preferences.account.mfa.qr"))->accessibleName(), QStringLiteral("Two-factor setup QR code"));
  // The key is shown in groups of four characters to make it easier to type; copying it is checked
  // separately.
  EXPECT_EQ(find<QLabel>(QStringLiteral("preferences.account.mfa.secret"))->text(), QStringLiteral("JBSW Y3DP EHPK 3PXP"));
  EXPECT_EQ(savedAsLine(), QStringLiteral("It will be saved as Vorn:ada@example.com."));

  auto* code = find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"));
  ASSERT_TRUE(code);
  QTest::keyClicks(code, QStringLiteral("12345"));
  EXPECT_FALSE(button("preferences.account.mfa.confirm")->isEnabled());
  // Return obeys the same rule as the button: with five digits nothing is sent.
  QTest::keyClick(code, Qt::Key_Return);
  EXPECT_TRUE(account().confirmedCodes.isEmpty());
  code->setText(QStringLiteral(" 123456 "));
  EXPECT_TRUE(button("preferences.account.mfa.confirm")->isEnabled());

  // Confirming reloads the account within the same key press, so the reloaded user has to be ready
  // beforehand.
  account().userAfterRefresh = twoFactorUser(true);
  QTest::keyClick(code, Qt::Key_Return);
  // The field holds spaces around the digits, but the request carries the trimmed code.
  EXPECT_EQ(account().confirmedCodes, QStringList{QStringLiteral("123456")});
  EXPECT_EQ(account().userRefreshes, 1);
  EXPECT_FALSE(section()->isConfirmingEnrollment());
  // Success drops the setup data, which closes the enrollment panel, while the recovery codes stay
  // until they are acknowledged.
  EXPECT_EQ(section()->enrollment(), std::nullopt);
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Two-factor authentication is on.")));
  EXPECT_FALSE(pane->accountMessageIsError());
  EXPECT_TRUE(shows("preferences.account.mfa.status"));
  EXPECT_FALSE(shows("preferences.account.mfa.enrollment"));
  ASSERT_TRUE(shows("preferences.account.mfa.recovery"));
  EXPECT_EQ(recoveryTitle(), QStringLiteral("Your recovery codes"));
  EXPECT_EQ(codesShown(),
            (QStringList{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6"), QStringLiteral("w5h1-8nc3")}));

  click("preferences.account.mfa.recovery.acknowledge");
  EXPECT_FALSE(shows("preferences.account.mfa.recovery"));
  // Acknowledging empties the list as well as hiding the panel, so the section no longer holds the
  // codes.
  EXPECT_TRUE(section()->recoveryCodes().isEmpty());
}

// When the reload brings no new account the section shows off, with the new codes, until the account next loads.
TEST_F(TwoFactorFixture, AConfirmWhoseReloadBringsNothingNewShowsOffWithTheCodes) {
  open(false);
  // Called directly instead of through the button. The fake answers at once, so the code field is
  // there on the next line.
  section()->beginEnrollment();
  find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"))->setText(QStringLiteral("123456"));
  click("preferences.account.mfa.confirm");
  // No userAfterRefresh was set, so the account still says off and the setup button returns
  // although the confirm succeeded.
  EXPECT_TRUE(shows("preferences.account.mfa.setup"));
  EXPECT_TRUE(shows("preferences.account.mfa.recovery"));
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Two-factor authentication is on.")));
}

TEST_F(TwoFactorFixture, AFailedConfirmKeepsTheSetupAndTheTypedCode) {
  open(false);
  section()->beginEnrollment();
  auto* code = find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"));
  code->setText(QStringLiteral("654321"));
  // Without an answer to give, the fake fails the request.
  account().codesAnswer.reset();
  click("preferences.account.mfa.confirm");
  EXPECT_TRUE(shows("preferences.account.mfa.enrollment"));
  EXPECT_EQ(code->text(), QStringLiteral("654321"));
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(refusedText()));
  EXPECT_TRUE(pane->accountMessageIsError());
  // The button is usable again after the failure, so the same code can be sent once more without
  // typing it.
  EXPECT_TRUE(button("preferences.account.mfa.confirm")->isEnabled());
  // The account is reloaded only after a confirm that worked.
  EXPECT_EQ(account().userRefreshes, 0);

  click("preferences.account.mfa.cancel");
  EXPECT_FALSE(shows("preferences.account.mfa.enrollment"));
  EXPECT_TRUE(shows("preferences.account.mfa.setup"));
  // Cancelling also removes the error message left by the failed confirm.
  EXPECT_EQ(pane->accountMessage(), std::nullopt);
}

// What the panel offers follows the provisioning URI: no QR code falls back to the key, no otpauth link hides the
// button that would open one and the account line.
TEST_F(TwoFactorFixture, ThePanelFollowsWhatTheProvisioningURIAllows) {
  // A QR code needs only some text to encode, so even the https address gets one. The open button
  // needs an otpauth link, and the account line also needs a name in its path: the second row has
  // the link but no name, so it shows the button without the line.
  const struct {
    const char* uri;
    bool qr;
    bool openButton;
    bool label;
  } cases[] = {
      {"otpauth://totp/Vorn:ada?secret=JBFHX9CSUMMI2IFV", true, true, true},
      {"otpauth://totp/?secret=JBFHX9CSUMMI2IFV", true, true, false},
      {"https://example.com/totp", true, false, false},
      {"", false, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.uri);
    account().setupAnswer = MFATOTPSetupResponse{QString::fromUtf8(row.uri), QStringLiteral("JBFHX9CSUMMI2IFV")};
    // Each row gets a fresh pane, so a panel left open by the row before cannot affect the result.
    open(false);
    click("preferences.account.mfa.setup");
    EXPECT_EQ(shows("preferences.account.mfa.qr"), row.qr);
    // Exactly one of the code and its replacement text shows.
    EXPECT_EQ(shows("preferences.account.mfa.qr.unavailable"), !row.qr);
    EXPECT_EQ(shows("preferences.account.mfa.open"), row.openButton);
    EXPECT_EQ(!savedAsLine().isEmpty(), row.label);
    // The key and the confirmation work in every case.
    EXPECT_TRUE(shows("preferences.account.mfa.secret"));
    EXPECT_TRUE(shows("preferences.account.mfa.confirm.code"));
  }
}

TEST_F(TwoFactorFixture, CopyingAndOpeningUseTheSecretAsIssuedAndTheOtpauthLink) {
  // The key is issued in lower case and with spaces, so a copy of a tidied or regrouped key would
  // not match.
  account().setupAnswer = MFATOTPSetupResponse{QStringLiteral("otpauth://totp/Vorn:ada?secret=jbakq3syrdoz7pza"),
                                               QStringLiteral("jbsw y3dp ehpk 3pxp")};
  open(false);
  click("preferences.account.mfa.setup");
  click("preferences.account.mfa.secret.copy");
  EXPECT_EQ(copied, QStringList{QStringLiteral("jbsw y3dp ehpk 3pxp")});
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Setup key copied.")));
  EXPECT_FALSE(pane->accountMessageIsError());
  click("preferences.account.mfa.open");
  // The link is opened as it was issued, with the lower-case key still in it.
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("otpauth://totp/Vorn:ada?secret=jbakq3syrdoz7pza"))});

  find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"))->setText(QStringLiteral("123456"));
  click("preferences.account.mfa.confirm");
  click("preferences.account.mfa.recovery.copy");
  // The clipboard gets just the codes, joined by line feeds with none at the end, unlike the saved
  // file with its heading and final line feed.
  EXPECT_EQ(copied.last(), QStringLiteral("k7f2-9xq4\np3m8-2vd6\nw5h1-8nc3"));
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Recovery codes copied.")));
}

TEST_F(TwoFactorFixture, SavingWritesTheCodesFileOrSaysItCouldNot) {
  test::TempDir folder;
  open(false);
  section()->beginEnrollment();
  find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"))->setText(QStringLiteral("123456"));
  section()->confirmEnrollment();

  // Cancelled: nothing written, the message stays.
  click("preferences.account.mfa.recovery.save");
  // The panel was asked once, with the proposed file name, even though it was then cancelled.
  EXPECT_EQ(proposedNames, QStringList{QStringLiteral("vorn-studio-recovery-codes.txt")});
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Two-factor authentication is on.")));

  saveTarget = folder.path(QStringLiteral("codes.txt"));
  click("preferences.account.mfa.recovery.save");
  QFile written(*saveTarget);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The expected text is built from the signed-in user's address and the codes the section still
  // holds, so saving must not clear them.
  EXPECT_EQ(QString::fromUtf8(written.readAll()),
            TwoFactorSection::recoveryCodesFileText(QStringLiteral("ada@example.com"), section()->recoveryCodes()));
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Recovery codes saved.")));
  EXPECT_FALSE(pane->accountMessageIsError());
  // Only the owner reads the codes, also when they replace a file anyone could read.
  const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther;
  // Qt can report the current user's rights next to the owner's. Those bits are masked out so that
  // only owner, group and others are compared.
  EXPECT_EQ(written.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
  written.close();
  // Writing into an existing file normally keeps its permissions, so the file is opened up to
  // everyone first to prove that saving narrows them again.
  ASSERT_TRUE(QFile::setPermissions(*saveTarget, everyone));
  click("preferences.account.mfa.recovery.save");
  EXPECT_EQ(QFile::permissions(*saveTarget) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);

  // The parent folder does not exist and saving does not create it, so the write fails and the
  // error is reported.
  saveTarget = folder.path(QStringLiteral("missing/folder/codes.txt"));
  click("preferences.account.mfa.recovery.save");
  EXPECT_FALSE(QFile::exists(*saveTarget));
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Could not write that file.")));
  EXPECT_TRUE(pane->accountMessageIsError());
}

TEST_F(TwoFactorFixture, TurningOffAsksFirstThenSendsTheProofsAndReloadsTheAccount) {
  open(true);
  EXPECT_TRUE(shows("preferences.account.mfa.status"));
  EXPECT_FALSE(shows("preferences.account.mfa.setup"));
  // With both fields empty there is no proof to send, so the button starts disabled.
  EXPECT_FALSE(button("preferences.account.mfa.disable")->isEnabled());
  auto* code = find<QLineEdit>(QStringLiteral("preferences.account.mfa.disable.code"));
  auto* password = find<QLineEdit>(QStringLiteral("preferences.account.mfa.disable.password"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // The capitals and the stray spaces here and in the password check that the fields keep the
  // typed text while the request gets a cleaned form.
  code->setText(QStringLiteral("K7F2-9XQ4 "));
  password->setText(QStringLiteral(" hunter2"));
  ASSERT_TRUE(button("preferences.account.mfa.disable")->isEnabled());

  click("preferences.account.mfa.disable");
  // The press only asks; the request waits for the modal's confirm button, and cancelling sends
  // nothing.
  ASSERT_EQ(section()->pendingConfirmation(), TwoFactorSection::Confirmation::disable);
  QTest::mouseClick(section()->confirmationModal()->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(section()->pendingConfirmation(), std::nullopt);
  EXPECT_TRUE(account().disables.isEmpty());

  account().disableFails = true;
  click("preferences.account.mfa.disable");
  confirmModal();
  ASSERT_EQ(account().disables.size(), 1);
  // After a refusal both fields keep their text exactly as typed, spaces included, so the user can
  // try again. The account is not reloaded either.
  EXPECT_EQ(code->text(), QStringLiteral("K7F2-9XQ4 "));
  EXPECT_EQ(password->text(), QStringLiteral(" hunter2"));
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(refusedText()));
  EXPECT_EQ(account().userRefreshes, 0);

  account().disableFails = false;
  // Gives the reload after a successful request a user with the feature off, which brings back the
  // setup button.
  account().userAfterRefresh = twoFactorUser(false);
  click("preferences.account.mfa.disable");
  confirmModal();
  ASSERT_EQ(account().disables.size(), 2);
  const MFADisableBody& sent = account().disables.last();
  // The text is not six digits, so it travels as the recovery code and the code itself stays
  // absent.
  EXPECT_EQ(sent.code, std::nullopt);
  EXPECT_EQ(sent.recoveryCode, std::optional<QString>(QStringLiteral("k7f2-9xq4")));
  EXPECT_EQ(sent.password, std::optional<QString>(QStringLiteral("hunter2")));
  // The proofs are cleared only once the request has succeeded.
  EXPECT_EQ(code->text(), QString());
  EXPECT_EQ(password->text(), QString());
  EXPECT_EQ(pane->accountMessage(), std::optional<QString>(QStringLiteral("Two-factor authentication is off.")));
  EXPECT_EQ(account().userRefreshes, 1);
  EXPECT_TRUE(shows("preferences.account.mfa.setup"));
  EXPECT_FALSE(shows("preferences.account.mfa.status"));
}

TEST_F(TwoFactorFixture, RegeneratingReplacesTheCodesUnderANewTitle) {
  open(true);
  click("preferences.account.mfa.recovery.regenerate");
  ASSERT_EQ(section()->pendingConfirmation(), TwoFactorSection::Confirmation::regenerateRecoveryCodes);
  EXPECT_EQ(section()->confirmationModal()->options().title, QStringLiteral("Regenerate recovery codes?"));
  confirmModal();
  EXPECT_EQ(account().regenerations, 1);
  ASSERT_TRUE(shows("preferences.account.mfa.recovery"));
  EXPECT_EQ(recoveryTitle(), QStringLiteral("Your new recovery codes"));
  EXPECT_EQ(codesShown().size(), 3);
  // New codes do not change whether the feature is on, and no reload of the account is made.
  EXPECT_EQ(account().userRefreshes, 0);

  // Two codes instead of three show that the new set replaces the old one; appending would leave
  // five on show.
  account().codesAnswer = MFARecoveryCodesResponse{{QStringLiteral("aaaa-1111"), QStringLiteral("bbbb-2222")}};
  // Opens the same modal as the button does, without a click.
  section()->requestConfirmation(TwoFactorSection::Confirmation::regenerateRecoveryCodes);
  confirmModal();
  EXPECT_EQ(codesShown(), (QStringList{QStringLiteral("aaaa-1111"), QStringLiteral("bbbb-2222")}));

  // A failure leaves the codes on show.
  account().codesAnswer.reset();
  section()->requestConfirmation(TwoFactorSection::Confirmation::regenerateRecoveryCodes);
  confirmModal();
  // The two codes from the last success are still there, next to the error message.
  EXPECT_EQ(codesShown().size(), 2);
  EXPECT_TRUE(pane->accountMessageIsError());
}

TEST_F(TwoFactorFixture, ANewSetupClosesTheRecoveryPanelAndAnAbsentFlagCountsAsOff) {
  open(std::nullopt);
  // An account that does not say whether the feature is on is offered the setup.
  EXPECT_TRUE(shows("preferences.account.mfa.setup"));
  section()->beginEnrollment();
  find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"))->setText(QStringLiteral("123456"));
  section()->confirmEnrollment();
  ASSERT_TRUE(shows("preferences.account.mfa.recovery"));
  // The reload brought nothing new, so the setup button is still there beside the recovery codes.
  // A new setup closes that panel and clears the message.
  click("preferences.account.mfa.setup");
  EXPECT_FALSE(shows("preferences.account.mfa.recovery"));
  EXPECT_TRUE(shows("preferences.account.mfa.enrollment"));
  EXPECT_EQ(pane->accountMessage(), std::nullopt);
}

// While a request runs its button is busy and a second press or Return sends nothing.
TEST_F(TwoFactorFixture, EachOperationSendsOnceWhileItRuns) {
  // Set before open(), because building the pane already asks for the session list. That answer is
  // released first, so that the next release belongs to the setup request.
  account().holdAnswers = true;
  open(false);
  account().release();  // the session list
  click("preferences.account.mfa.setup");
  EXPECT_TRUE(button("preferences.account.mfa.setup")->options().isLoading);
  EXPECT_FALSE(button("preferences.account.mfa.setup")->isEnabled());
  // A direct call goes past the disabled button, so the count staying at one shows that the
  // section itself ignores a second start.
  section()->beginEnrollment();
  EXPECT_EQ(account().setups, 1);
  account().release();
  ASSERT_TRUE(shows("preferences.account.mfa.enrollment"));

  auto* code = find<QLineEdit>(QStringLiteral("preferences.account.mfa.confirm.code"));
  code->setText(QStringLiteral("123456"));
  QTest::keyClick(code, Qt::Key_Return);
  EXPECT_TRUE(button("preferences.account.mfa.confirm")->options().isLoading);
  // Cancel is locked while the confirm runs, so the setup cannot be dropped under a request that
  // is still waiting.
  EXPECT_FALSE(button("preferences.account.mfa.cancel")->isEnabled());
  // Return comes from the text field and not from the disabled button, so it needs the section's
  // own check, as does the direct call after it.
  QTest::keyClick(code, Qt::Key_Return);
  section()->confirmEnrollment();
  EXPECT_EQ(account().confirmedCodes.size(), 1);
  account().release();
  // The busy state ends when the answer arrives, not when the request is sent.
  EXPECT_FALSE(section()->isConfirmingEnrollment());
}

}  // namespace
}  // namespace vorn
