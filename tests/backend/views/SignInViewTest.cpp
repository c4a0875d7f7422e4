/*
 * Drives SignInView through its real widgets, by typing, clicking and pressing Return, against a
 * scripted host. The host records each call as text, such as "verifyMFA:123456", and the tests
 * compare those records with what was typed. Host fields are written directly before build(),
 * while its setters change the state under a view already on screen, which must follow.
 * SignInViewTest holds the helpers, and SignInLegalLinksTest adds a fake back end for the legal
 * documents.
 */
#include "backend/views/AuthLegalLink.h"
#include "backend/views/SignInView.h"
#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/inputs/TextField.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/shared/LegalDocumentViewer.h"
#include "support/FakeBackend.h"
#include "support/LogCapture.h"
#include "support/ScriptedSignInHost.h"
#include "support/Waits.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using Mode = SignInView::AuthMode;
using Step = SignInView::Step;
using VornFoundation::ActionButton;
using VornFoundation::TextField;

// The screen shown at 960 × 860 over a scripted host, with effects off so every change lands at once.
class SignInViewTest : public ::testing::Test {
 protected:
  // May be called again within a test, as the table loops do. The new view is constructed before
  // the assignment destroys the old one, so for a moment both exist over the same host.
  void build(Mode mode = Mode::signIn, bool forgot = false, bool animates = false) {
    view = std::make_unique<SignInView>(&host, SignInPresentation::entryCanvas, animates, mode, forgot);
    view->resize(960, 860);
    view->show();
    // A failed ASSERT returns from this helper alone, and the calling test goes on. The same holds
    // for the other helpers that use ASSERT.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  // Searches all descendants by object name and type. The result is null when the name is missing
  // or belongs to a widget of another type.
  template <typename T = QWidget>
  T* find(const QString& identifier) const {
    return view->findChild<T*>(identifier);
  }
  // False for a widget that does not exist as well as for one that is hidden, so a negative check
  // passes either way. isVisibleTo also takes hidden parents below the view into account.
  bool shows(const QString& identifier) const {
    QWidget* widget = find(identifier);
    return widget && widget->isVisibleTo(view.get());
  }
  // The identifier belongs to the TextField, while key events and text belong to the QLineEdit
  // inside it.
  QLineEdit* edit(const QString& identifier) const {
    auto* field = find<TextField>(identifier);
    return field ? field->lineEdit() : nullptr;
  }
  // Adds to what the field already holds and does not clear it first: typing "secret" and later
  // "!" leaves "secret!".
  void type(const QString& identifier, const QString& text) {
    QLineEdit* line = edit(identifier);
    ASSERT_NE(line, nullptr) << identifier.toStdString();
    bool ascii = true;
    // One character beyond ASCII sends the whole text down the single-event path, so a letter and
    // its combining mark arrive together.
    for (const QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii) {
      QTest::keyClicks(line, text);
      return;
    }
    // Text that no key of a keyboard layout gives (combining marks) arrives as one input event, as from an input
    // method.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack.
    QApplication::sendEvent(line, &press);
  }
  // Sends the key to the named field directly, whether or not that field has the focus.
  void pressReturn(const QString& identifier) {
    QLineEdit* line = edit(identifier);
    ASSERT_NE(line, nullptr) << identifier.toStdString();
    QTest::keyClick(line, Qt::Key_Return);
  }
  // Requires the button to exist and be visible, but not to be enabled; a test that depends on
  // that checks it separately.
  void click(const QString& identifier) {
    auto* button = find<QAbstractButton>(identifier);
    ASSERT_NE(button, nullptr) << identifier.toStdString();
    ASSERT_TRUE(button->isVisibleTo(view.get())) << identifier.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  // The reset identifier is tried first because the button carries it for as long as a reset token
  // is pending.
  ActionButton* submitButton() const {
    if (auto* button = find<ActionButton>(QStringLiteral("auth-password-reset-submit-button"))) return button;
    return find<ActionButton>(QStringLiteral("auth-submit-button"));
  }
  // Clicks the segment itself, so the mode changes by the same path as for a user. Segment 0 is
  // sign in and segment 1 is create account.
  void chooseMode(Mode mode) {
    auto* picker = find<VornFoundation::SegmentedControl>(QStringLiteral("auth-mode-picker"));
    ASSERT_NE(picker, nullptr);
    QAbstractButton* segment = picker->segmentButtons().at(mode == Mode::signIn ? 0 : 1);
    QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
  }
  // Returns an empty string for a missing or hidden label, which lets a test compare it with an
  // absent validation message.
  QString hint() const {
    auto* label = find<QLabel>(QStringLiteral("auth-validation-hint"));
    return label && label->isVisibleTo(view.get()) ? label->text() : QString();
  }

  test::ScriptedSignInHost host;
  // Declared after the host, which the view points to, so that it is destroyed before it.
  std::unique_ptr<SignInView> view;

  void SetUp() override {
    // With intensity 0 changes land without a visible animation, and a check can follow an action
    // directly. Tests about fading set another value before build().
    host.intensity = 0;
    host.legalAnswer = LegalDocumentsResponse{};
  }
  // Destroys the view before any fixture member goes. In the derived fixture this matters because
  // its back end would otherwise be destroyed while the view still exists.
  void TearDown() override { view.reset(); }
};

// The order of precedence is challenge, then reset link, then forgotten password, then the plain
// credentials form. A row with several things pending shows which one wins.
TEST_F(SignInViewTest, TheFirstPendingThingChoosesTheStepAndSecondaryStepsHideTheAccountPieces) {
  struct Case {
    const char* name;
    bool mfa;
    bool reset;
    bool forgot;
    Step step;
    const char* title;
    // The identifier follows the pending reset token and not the step: in the last row the step is
    // the challenge, yet the button keeps the reset name.
    const char* submitIdentifier;
    const char* field;
  };
  const Case cases[] = {
      {"nothing pending", false, false, false, Step::credentials, "Create account", "auth-submit-button",
       "auth-name-field"},
      {"forgot", false, false, true, Step::forgotPassword, "Send Reset Email", "auth-submit-button",
       "auth-email-field"},
      {"reset link", false, true, false, Step::newPassword, "Reset Password", "auth-password-reset-submit-button",
       "auth-new-password-field"},
      {"reset link and forgot", false, true, true, Step::newPassword, "Reset Password",
       "auth-password-reset-submit-button", "auth-confirm-password-field"},
      {"challenge", true, false, false, Step::mfa, "Verify Code", "auth-submit-button", "auth-mfa-code-field"},
      {"everything", true, true, true, Step::mfa, "Verify Code", "auth-password-reset-submit-button",
       "auth-mfa-code-field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host outlives the rows, so both tokens are written each time; otherwise a token from one
    // row would decide the step of the next.
    host.mfaToken = c.mfa ? std::optional(QStringLiteral("challenge")) : std::nullopt;
    host.resetToken = c.reset ? std::optional(QStringLiteral("reset")) : std::nullopt;
    build(Mode::register_, c.forgot);
    EXPECT_EQ(view->step(), c.step);
    EXPECT_EQ(view->isSecondaryStep(), c.step != Step::credentials);
    // Looked up by the row's own identifier rather than through submitButton(), which would accept
    // either name.
    ActionButton* submit = find<ActionButton>(QString::fromLatin1(c.submitIdentifier));
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(submit->options().title, QString::fromLatin1(c.title));
    // The accessible name has to change along with the visible title, or a screen reader would
    // announce the wrong action.
    EXPECT_EQ(submit->accessibleName(), QString::fromLatin1(c.title));
    EXPECT_TRUE(shows(QString::fromLatin1(c.field)));
    const bool primary = c.step == Step::credentials;
    EXPECT_EQ(shows(QStringLiteral("auth-mode-picker")), primary);
    EXPECT_EQ(shows(QStringLiteral("auth-google-button")), primary);
    EXPECT_EQ(shows(QStringLiteral("auth-legal-consent")), primary);
    // This value tells the chosen mode and not the step. Each row is built in register mode, so it
    // stays the same even behind a challenge.
    EXPECT_EQ(view->accessibilityValue(), QStringLiteral("Create account"));
  }

  // A challenge takes precedence when the code is sent, too.
  EXPECT_TRUE(view->canSubmit() == false);
  // The view is still the one from the last row, with a challenge and a reset link both pending.
  type(QStringLiteral("auth-mfa-code-field"), QStringLiteral("123456"));
  click(QStringLiteral("auth-password-reset-submit-button"));
  EXPECT_EQ(host.callsTo(QStringLiteral("verifyMFA")), QStringList{QStringLiteral("verifyMFA:123456")});
  EXPECT_TRUE(host.callsTo(QStringLiteral("resetPassword")).isEmpty());
}

TEST_F(SignInViewTest, AResetLinkOpenedWhileTheFormShowsTurnsItIntoTheNewPasswordStep) {
  build();
  type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
  // The setter notifies the view, which changes step before the call returns; no waiting is needed
  // before the next check.
  host.setResetToken(QStringLiteral("from-link"));
  EXPECT_EQ(view->step(), Step::newPassword);
  ASSERT_TRUE(shows(QStringLiteral("auth-new-password-field")));
  type(QStringLiteral("auth-new-password-field"), QStringLiteral("new secret"));
  type(QStringLiteral("auth-confirm-password-field"), QStringLiteral("new secret"));
  click(QStringLiteral("auth-password-reset-submit-button"));
  EXPECT_EQ(host.callsTo(QStringLiteral("resetPassword")), QStringList{QStringLiteral("resetPassword:new secret")});
}

TEST_F(SignInViewTest, EachStepSubmitsOnlyWhatItAcceptsAndSaysWhatIsMissing) {
  // Each row names the state to start from, the text to type and the two results. The results are
  // independent: an address without "@" cannot be submitted, yet no message explains it.
  struct Case {
    const char* name;
    Mode mode;
    bool forgot;
    bool mfa;
    bool reset;
    // Chooses the rule for the code field. Without it the field wants six digits; with it, the
    // twelve letters of "abcd-efgh-ijkl" pass and the eleven of "abcd-efgh-ijk" do not, although
    // the hyphens bring those to thirteen characters.
    bool recovery;
    // Typed in the order given, one field after another. A field left out stays empty, as the
    // password does in the "no password" row.
    QList<std::pair<const char*, QString>> typed;
    bool canSubmit;
    std::optional<QString> message;
  };
  // Seven letters, each an "e" followed by a combining accent, make 14 UTF-16 units. Counted in
  // units they would pass the minimum of eight; counted as characters they are one short.
  const QString decomposedSeven = QString(QStringLiteral("e\u0301")).repeated(7);
  const Case cases[] = {
      {"three-character address and one-letter password",
       Mode::signIn,
       false,
       false,
       false,
       false,
       {{"auth-email-field", "a@b"}, {"auth-password-field", "x"}},
       true,
       std::nullopt},
      {"address without @",
       Mode::signIn,
       false,
       false,
       false,
       false,
       {{"auth-email-field", "abc"}, {"auth-password-field", "x"}},
       false,
       std::nullopt},
      {"no password",
       Mode::signIn,
       false,
       false,
       false,
       false,
       {{"auth-email-field", "a@b"}},
       false,
       QStringLiteral("Enter your email and password")},
      {"name of spaces",
       Mode::register_,
       false,
       false,
       false,
       false,
       {{"auth-name-field", "   "}, {"auth-email-field", "ada@example.com"}, {"auth-password-field", "0123456789"}},
       false,
       std::nullopt},
      {"seven-character password",
       Mode::register_,
       false,
       false,
       false,
       false,
       {{"auth-name-field", "Ada"}, {"auth-email-field", "ada@example.com"}, {"auth-password-field", "1234567"}},
       false,
       QStringLiteral("Password must be 8+ characters")},
      {"complete registration",
       Mode::register_,
       false,
       false,
       false,
       false,
       {{"auth-name-field", "Ada"}, {"auth-email-field", "ada@example.com"}, {"auth-password-field", "12345678"}},
       true,
       std::nullopt},
      {"forgot, empty", Mode::signIn, true, false, false, false, {}, false, QStringLiteral("Enter your email")},
      {"forgot, no @", Mode::signIn, true, false, false, false, {{"auth-email-field", "ada"}}, false, std::nullopt},
      {"forgot, address", Mode::signIn, true, false, false, false, {{"auth-email-field", "a@b"}}, true, std::nullopt},
      {"confirmation with a trailing space",
       Mode::signIn,
       false,
       false,
       true,
       false,
       {{"auth-new-password-field", "abcdefgh"}, {"auth-confirm-password-field", "abcdefgh "}},
       false,
       QStringLiteral("Passwords must match")},
      {"seven accented letters typed as fourteen code points",
       Mode::signIn,
       false,
       false,
       true,
       false,
       {{"auth-new-password-field", decomposedSeven}, {"auth-confirm-password-field", decomposedSeven}},
       false,
       QStringLiteral("Password must be 8+ characters")},
      {"six digits between spaces",
       Mode::signIn,
       false,
       true,
       false,
       false,
       {{"auth-mfa-code-field", " 123456 "}},
       true,
       std::nullopt},
      {"five digits and a letter",
       Mode::signIn,
       false,
       true,
       false,
       false,
       {{"auth-mfa-code-field", "12345a"}},
       false,
       QStringLiteral("Enter your 6-digit authentication code")},
      {"seven digits",
       Mode::signIn,
       false,
       true,
       false,
       false,
       {{"auth-mfa-code-field", "1234567"}},
       false,
       QStringLiteral("Enter your 6-digit authentication code")},
      {"recovery code of twelve",
       Mode::signIn,
       false,
       true,
       false,
       true,
       {{"auth-mfa-code-field", "abcd-efgh-ijkl"}},
       true,
       std::nullopt},
      {"recovery code of eleven",
       Mode::signIn,
       false,
       true,
       false,
       true,
       {{"auth-mfa-code-field", "abcd-efgh-ijk"}},
       false,
       QStringLiteral("Enter one of your recovery codes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before build() and in both directions, so that a row without a challenge does not
    // inherit one.
    host.mfaToken = c.mfa ? std::optional(QStringLiteral("challenge")) : std::nullopt;
    host.resetToken = c.reset ? std::optional(QStringLiteral("reset")) : std::nullopt;
    build(c.mode, c.forgot);
    // The toggle is clicked before typing, so the text is judged by the recovery rule when it
    // arrives.
    if (c.recovery) click(QStringLiteral("auth-mfa-recovery-toggle"));
    for (const auto& [field, text] : c.typed) type(QString::fromLatin1(field), text);
    EXPECT_EQ(view->canSubmit(), c.canSubmit);
    // The message is checked in three places, which must agree: the view's own answer, the visible
    // hint and the submit button's accessible description.
    EXPECT_EQ(view->validationMessage(), c.message);
    EXPECT_EQ(hint(), c.message.value_or(QString()));
    ASSERT_NE(submitButton(), nullptr);
    EXPECT_EQ(submitButton()->isEnabled(), c.canSubmit);
    // With no message the description falls back to the general sentence, also in rows where the
    // button is disabled.
    EXPECT_EQ(submitButton()->accessibleDescription(),
              c.message.value_or(QStringLiteral("Submits the current authentication form")));
  }
}

// An address pasted with white space around it (a line break copied with it, a leading space) is sent trimmed
// wherever an address is typed: signing in, creating an account and asking for a reset e-mail. The password keeps
// its spaces.
TEST_F(SignInViewTest, AnAddressIsSentWithoutTheWhiteSpaceAroundItAndAPasswordAsTyped) {
  const struct {
    const char* name;
    Mode mode;
    bool forgot;
    // The whole record expected from the host. The part before the first colon is the name of the
    // call, and the spaces around the password are part of the check.
    QString sent;
  } cases[] = {
      {"signing in", Mode::signIn, false, QStringLiteral("signIn:ada@example.com: pass word ")},
      {"creating an account", Mode::register_, false, QStringLiteral("register:ada@example.com: pass word :Ada")},
      {"asking for a reset e-mail", Mode::signIn, true, QStringLiteral("requestPasswordReset:ada@example.com")},
  };
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Records pile up in the host, and two of the rows would otherwise see what an earlier row
    // sent.
    host.calls.clear();
    // A submission leaves the host authenticating until it is told otherwise. Left that way, the
    // next row's inputs would start disabled.
    host.setAuthenticating(false);
    build(c.mode, c.forgot);
    QLineEdit* email = edit(QStringLiteral("auth-email-field"));
    ASSERT_NE(email, nullptr);
    // The clipboard belongs to the whole application, which is why the test empties it at the end.
    clipboard->setText(QStringLiteral(" \tada@example.com\r\n"));
    email->setFocus();
    QTest::keyClick(email, Qt::Key_V, Qt::ControlModifier);
    // The field must still show the leading space. If the paste itself removed it, the check below
    // would say nothing about trimming at the time of sending.
    ASSERT_TRUE(email->text().startsWith(QLatin1Char(' '))) << "pasted as it was";
    if (!c.forgot) type(QStringLiteral("auth-password-field"), QStringLiteral(" pass word "));
    if (c.mode == Mode::register_) type(QStringLiteral("auth-name-field"), QStringLiteral("Ada"));
    // The untrimmed address must not block the submission.
    ASSERT_TRUE(view->canSubmit());
    click(QStringLiteral("auth-submit-button"));
    EXPECT_EQ(host.callsTo(c.sent.section(QLatin1Char(':'), 0, 0)), QStringList{c.sent});
  }
  clipboard->clear();
}

TEST_F(SignInViewTest, TheValidationHintFadesOutWithItsLastWords) {
  // At full intensity the fade takes time, which gives the test a moment in which the label is on
  // its way out.
  host.intensity = 1;
  build();
  type(QStringLiteral("auth-email-field"), QStringLiteral("a@b"));
  type(QStringLiteral("auth-password-field"), QStringLiteral("x"));
  // The message is gone as soon as the form is complete, while the label still shows the old one.
  EXPECT_EQ(view->validationMessage(), std::nullopt);
  auto* label = find<QLabel>(QStringLiteral("auth-validation-hint"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisibleTo(view.get()));
  // The old words have to stay during the fade; cleared at once, the label would fade out empty.
  EXPECT_EQ(label->text(), QStringLiteral("Enter your email and password"));
  // The label is hidden at the end and not merely transparent. The wait has a limit, so a fade
  // that does not finish fails the test.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !label->isVisibleTo(view.get()); }, test::kHangMilliseconds));
}

TEST_F(SignInViewTest, OnlyTheButtonOfTheRunningFlowIsBusyAndEveryInputWaits) {
  build();
  type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
  type(QStringLiteral("auth-password-field"), QStringLiteral("secret"));
  // This pointer is used until the end of the test, so the view has to update the button in place
  // and not replace it.
  auto* google = find<ActionButton>(QStringLiteral("auth-google-button"));
  ASSERT_NE(google, nullptr);
  EXPECT_EQ(google->accessibleDescription(), QStringLiteral("Authenticates with Google"));

  // The scripted host starts the flow and leaves it running, which holds the busy state still for
  // the checks that follow.
  click(QStringLiteral("auth-google-button"));
  EXPECT_EQ(host.callsTo(QStringLiteral("google")).size(), 1);
  EXPECT_TRUE(google->options().isLoading);
  EXPECT_EQ(google->options().title, QStringLiteral("Connecting to Google…"));
  EXPECT_EQ(google->accessibleDescription(), QStringLiteral("Connecting to Google…"));
  // The submit button is disabled but not busy. It keeps its usual title, so that just one button
  // claims to be working.
  EXPECT_FALSE(submitButton()->options().isLoading);
  EXPECT_EQ(submitButton()->options().title, QStringLiteral("Sign in"));
  EXPECT_FALSE(submitButton()->isEnabled());
  EXPECT_FALSE(google->isEnabled());
  EXPECT_FALSE(find(QStringLiteral("auth-mode-picker"))->isEnabled());
  EXPECT_FALSE(find(QStringLiteral("auth-email-field"))->isEnabled());
  EXPECT_FALSE(find(QStringLiteral("auth-password-field"))->isEnabled());
  EXPECT_FALSE(find(QStringLiteral("auth-forgot-password-button"))->isEnabled());
  // While a flow runs nothing is asked of the user, so there is no validation message.
  EXPECT_EQ(view->validationMessage(), std::nullopt);

  // The flow ends; an e-mail sign-in is busy on the submit button instead.
  host.setAuthenticating(false);
  // Inputs come back when the flow ends, with their text intact: the sign-in below sends what was
  // typed before the first flow.
  EXPECT_TRUE(find(QStringLiteral("auth-email-field"))->isEnabled());
  click(QStringLiteral("auth-submit-button"));
  EXPECT_EQ(host.callsTo(QStringLiteral("signIn")), QStringList{QStringLiteral("signIn:ada@example.com:secret")});
  EXPECT_TRUE(submitButton()->options().isLoading);
  EXPECT_EQ(submitButton()->options().title, QStringLiteral("Signing in…"));
  EXPECT_EQ(submitButton()->accessibleDescription(), QStringLiteral("Signing in…"));
  EXPECT_FALSE(google->options().isLoading);
  // The roles are now swapped: this button is disabled by the other flow but shows its normal
  // title.
  EXPECT_FALSE(google->isEnabled());
  EXPECT_EQ(google->options().title, QStringLiteral("Continue with Google"));
}

TEST_F(SignInViewTest, EditingClearsTheErrorAndChangingModeClearsErrorAndNoticeButKeepsWhatWasTyped) {
  build();
  type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
  type(QStringLiteral("auth-password-field"), QStringLiteral("secret"));
  // An error set on the host appears in the banner at once; the view keeps no separate copy to be
  // updated by the test.
  host.setError(QStringLiteral("Email or password is incorrect. Please try again."));
  ASSERT_TRUE(shows(QStringLiteral("auth-error-banner")));
  auto* banner = find(QStringLiteral("auth-error-banner"));
  EXPECT_EQ(banner->accessibleName(), QStringLiteral("Authentication error"));
  // The message is exposed as a dynamic property, apart from the accessible name, which stays the
  // same for each error.
  EXPECT_EQ(banner->property("accessibilityValue").toString(),
            QStringLiteral("Email or password is incorrect. Please try again."));
  type(QStringLiteral("auth-password-field"), QStringLiteral("!"));
  // An edit clears the error in the shared host state, not just the banner, so it does not come
  // back on the next redraw.
  EXPECT_EQ(host.error, std::nullopt);
  EXPECT_FALSE(shows(QStringLiteral("auth-error-banner")));

  // An error and a notice are both set here, because changing the mode has to clear the two
  // together.
  host.setError(QStringLiteral("Something failed"));
  host.setNotice(AuthNotice::passwordResetEmailSent(QStringLiteral("ada@example.com")));
  chooseMode(Mode::register_);
  EXPECT_EQ(view->mode(), Mode::register_);
  EXPECT_EQ(host.error, std::nullopt);
  EXPECT_EQ(host.notice, std::nullopt);
  EXPECT_EQ(edit(QStringLiteral("auth-email-field"))->text(), QStringLiteral("ada@example.com"));
  // The view's stored value and the text in the field are checked separately, since a rebuilt form
  // could lose one and keep the other.
  EXPECT_EQ(view->password(), QStringLiteral("secret!"));
  EXPECT_EQ(edit(QStringLiteral("auth-password-field"))->text(), QStringLiteral("secret!"));
  EXPECT_EQ(view->accessibilityValue(), QStringLiteral("Create account"));
  EXPECT_TRUE(shows(QStringLiteral("auth-name-field")));
  // The link for a forgotten password belongs to signing in, just as the name field belongs to
  // registering.
  EXPECT_FALSE(shows(QStringLiteral("auth-forgot-password-button")));
}

TEST_F(SignInViewTest, AVerificationNoticeTakesARegistrationBackToSignInWithoutThePasswords) {
  // The second pass is the counterpart: the same notice during a sign-in changes neither the mode
  // nor the password.
  for (const Mode mode : {Mode::register_, Mode::signIn}) {
    SCOPED_TRACE(mode == Mode::register_ ? "registering" : "signing in");
    // The notice from the first pass is still in the host. Without the reset the second view would
    // be built with it already present, and the test would not see it arrive.
    host.notice.reset();
    build(mode);
    type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
    type(QStringLiteral("auth-password-field"), QStringLiteral("long enough"));
    host.setNotice(AuthNotice::checkEmailVerification(QStringLiteral("ada@example.com")));
    EXPECT_EQ(view->mode(), Mode::signIn);
    EXPECT_EQ(view->email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(edit(QStringLiteral("auth-email-field"))->text(), QStringLiteral("ada@example.com"));
    // After a registration the password is dropped, as the user must verify the address before
    // signing in; during a sign-in it stays.
    const QString expected = mode == Mode::register_ ? QString() : QStringLiteral("long enough");
    EXPECT_EQ(view->password(), expected);
    EXPECT_EQ(edit(QStringLiteral("auth-password-field"))->text(), expected);
  }
}

TEST_F(SignInViewTest, LeavingTheChallengeClearsItsCodeAndOnlyAPendingChallengeClearsTheSharedState) {
  // Both fields are set before build(), so the view opens directly on the challenge.
  host.mfaToken = QStringLiteral("challenge");
  host.notice = AuthNotice::of(AuthNotice::Kind::mfaRequired);
  build();
  click(QStringLiteral("auth-mfa-recovery-toggle"));
  EXPECT_TRUE(view->usesRecoveryCode());
  // The placeholder shows the shape of a recovery code, which tells the user that the field now
  // expects something other than six digits.
  EXPECT_EQ(find<TextField>(QStringLiteral("auth-mfa-code-field"))->options().placeholder,
            QStringLiteral("abcd-efgh-ijkl"));
  type(QStringLiteral("auth-mfa-code-field"), QStringLiteral("abcd"));
  host.setError(QStringLiteral("That code didn't work. Check it and try again."));
  click(QStringLiteral("auth-mfa-cancel-button"));
  // Cancelling removes the token from the host, and that is what brings the view back to the
  // credentials step.
  EXPECT_EQ(host.mfaToken, std::nullopt);
  EXPECT_EQ(host.error, std::nullopt);
  EXPECT_EQ(host.notice, std::nullopt);
  EXPECT_EQ(view->mfaCode(), QString());
  // The toggle goes back as well, so that the next challenge starts by asking for six digits.
  EXPECT_FALSE(view->usesRecoveryCode());
  EXPECT_EQ(view->step(), Step::credentials);

  // Without a pending challenge only the code goes; the shared error and notice stay.
  host.setError(QStringLiteral("Kept"));
  host.setNotice(AuthNotice::of(AuthNotice::Kind::emailVerified));
  // Called directly, since the view is on the credentials step here. The error and the notice then
  // belong to something else and must survive.
  view->cancelMFAChallenge();
  EXPECT_EQ(host.error, std::optional(QStringLiteral("Kept")));
  EXPECT_EQ(host.notice, std::optional(AuthNotice::of(AuthNotice::Kind::emailVerified)));

  // A challenge that ends elsewhere (expired) takes the half-typed code with it.
  host.setMFAToken(QStringLiteral("second"));
  click(QStringLiteral("auth-mfa-recovery-toggle"));
  type(QStringLiteral("auth-mfa-code-field"), QStringLiteral("abcd-efgh"));
  // Removing the token through the host stands for a challenge that ends without the cancel
  // button. The code and the toggle must be cleared on this path too.
  host.setMFAToken(std::nullopt);
  EXPECT_EQ(view->mfaCode(), QString());
  EXPECT_FALSE(view->usesRecoveryCode());
}

TEST_F(SignInViewTest, ANewResetEmailFromTheResetStepLandsInTheForgotStepWithTheAddressKept) {
  build();
  type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
  // The reset step covers the form, but the address typed before stays in the view and is needed
  // again below.
  host.setResetToken(QStringLiteral("expired"));
  type(QStringLiteral("auth-new-password-field"), QStringLiteral("new secret"));
  type(QStringLiteral("auth-confirm-password-field"), QStringLiteral("new secret"));
  host.setError(
      QStringLiteral("Password reset link is invalid or has expired. Request a new reset email to continue."));
  click(QStringLiteral("auth-new-reset-email-button"));
  EXPECT_EQ(view->step(), Step::forgotPassword);
  // The token has to go, because a reset link takes precedence over the forgotten-password step
  // and would keep the view where it was.
  EXPECT_EQ(host.resetToken, std::nullopt);
  EXPECT_EQ(host.error, std::nullopt);
  // Both new passwords are cleared, so they do not reappear if another reset link is opened.
  EXPECT_EQ(view->newPassword(), QString());
  EXPECT_EQ(view->confirmPassword(), QString());
  EXPECT_EQ(edit(QStringLiteral("auth-email-field"))->text(), QStringLiteral("ada@example.com"));
  // With no token left the button has its ordinary identifier again, which the next click relies
  // on.
  EXPECT_EQ(submitButton()->objectName(), QStringLiteral("auth-submit-button"));
  click(QStringLiteral("auth-submit-button"));
  // The address is sent without being typed a second time.
  EXPECT_EQ(host.callsTo(QStringLiteral("requestPasswordReset")),
            QStringList{QStringLiteral("requestPasswordReset:ada@example.com")});

  // Back to sign in keeps the mode and the address.
  host.setAuthenticating(false);
  // The request leaves the host busy, so the flow is ended first; the button then leaves the
  // forgotten-password step.
  click(QStringLiteral("auth-back-to-sign-in-button"));
  EXPECT_EQ(view->step(), Step::credentials);
  EXPECT_EQ(edit(QStringLiteral("auth-email-field"))->text(), QStringLiteral("ada@example.com"));
}

TEST_F(SignInViewTest, ReturnWalksTheFieldsAndSubmitsOnlyACompleteStep) {
  build(Mode::register_);
  // A mouse click gives the field real keyboard focus, which the rest of the test follows from
  // field to field.
  QTest::mouseClick(edit(QStringLiteral("auth-name-field")), Qt::LeftButton);
  type(QStringLiteral("auth-name-field"), QStringLiteral("Ada"));
  // Every keystroke redraws the form; the field being typed in keeps the focus.
  EXPECT_TRUE(edit(QStringLiteral("auth-name-field"))->hasFocus());
  // The view's own record of the focus and Qt's focus are both checked, since Return moves on from
  // one field to the next by way of that record.
  EXPECT_EQ(view->focusedField(), SignInView::Field::name);
  pressReturn(QStringLiteral("auth-name-field"));
  EXPECT_EQ(view->focusedField(), SignInView::Field::email);
  EXPECT_TRUE(edit(QStringLiteral("auth-email-field"))->hasFocus());
  type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
  pressReturn(QStringLiteral("auth-email-field"));
  EXPECT_EQ(view->focusedField(), SignInView::Field::password);
  EXPECT_TRUE(edit(QStringLiteral("auth-password-field"))->hasFocus());
  type(QStringLiteral("auth-password-field"), QStringLiteral("short"));
  pressReturn(QStringLiteral("auth-password-field"));
  // "short" has five characters and the minimum is eight, so Return in the last field sends
  // nothing.
  EXPECT_TRUE(host.callsTo(QStringLiteral("register")).isEmpty());
  // Added to the five characters already there, this gives "short-but-now-long", and the same key
  // now submits.
  type(QStringLiteral("auth-password-field"), QStringLiteral("-but-now-long"));
  pressReturn(QStringLiteral("auth-password-field"));
  EXPECT_EQ(host.callsTo(QStringLiteral("register")),
            QStringList{QStringLiteral("register:ada@example.com:short-but-now-long:Ada")});

  // The new password's own field has no Return action; the confirmation submits once both match.
  host.setAuthenticating(false);
  host.setResetToken(QStringLiteral("reset"));
  type(QStringLiteral("auth-new-password-field"), QStringLiteral("abcdefgh"));
  pressReturn(QStringLiteral("auth-new-password-field"));
  type(QStringLiteral("auth-confirm-password-field"), QStringLiteral("abcdefgh"));
  // Checked after both passwords match, which shows that neither Return in the first field nor
  // typing alone submits the step.
  EXPECT_TRUE(host.callsTo(QStringLiteral("resetPassword")).isEmpty());
  pressReturn(QStringLiteral("auth-confirm-password-field"));
  EXPECT_EQ(host.callsTo(QStringLiteral("resetPassword")), QStringList{QStringLiteral("resetPassword:abcdefgh")});
}

TEST_F(SignInViewTest, SecureFieldsExposeNoValueToAssistiveTechnology) {
  build();
  type(QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
  type(QStringLiteral("auth-password-field"), QStringLiteral("secret"));
  // The interface is asked for the TextField, the widget with the identifier, and not for the line
  // edit inside it.
  QAccessibleInterface* email = QAccessible::queryAccessibleInterface(find(QStringLiteral("auth-email-field")));
  QAccessibleInterface* password = QAccessible::queryAccessibleInterface(find(QStringLiteral("auth-password-field")));
  ASSERT_NE(email, nullptr);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(email->text(QAccessible::Name), QStringLiteral("Email"));
  EXPECT_EQ(email->text(QAccessible::Value), QStringLiteral("ada@example.com"));
  EXPECT_EQ(password->text(QAccessible::Name), QStringLiteral("Password"));
  // The field holds "secret", yet its value is reported as empty. The e-mail field above shows
  // that an ordinary field does report its text.
  EXPECT_EQ(password->text(QAccessible::Value), QString());
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(view.get());
  EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Authentication"));
}

TEST_F(SignInViewTest, TheNoticeBannerAndTheResendButtonFollowTheNotice) {
  using Kind = AuthNotice::Kind;
  // The first two rows have the same notice and differ in whether an address awaits verification;
  // the resend button needs that address, while the banner does not.
  struct Case {
    AuthNotice notice;
    bool verificationPending;
    // A notice can have a message and still show no banner, as four of the seven rows do. The
    // message is checked in each row regardless.
    bool banner;
    bool resend;
    const char* text;
  };
  const QString address = QStringLiteral("ada@example.com");
  const Case cases[] = {
      {AuthNotice::checkEmailVerification(address), true, true, true,
       "Check ada@example.com for your verification link."},
      {AuthNotice::checkEmailVerification(address), false, true, false,
       "Check ada@example.com for your verification link."},
      {AuthNotice::verificationEmailResent(address), true, false, true,
       "New verification email sent to ada@example.com."},
      {AuthNotice::of(Kind::emailStillUnverified), true, false, true,
       "That link did not verify your email yet. Open the newest verification email and try the link again."},
      {AuthNotice::passwordResetEmailSent(address), true, true, false, "Password reset email sent to ada@example.com."},
      {AuthNotice::of(Kind::passwordResetComplete), true, false, false,
       "Password reset complete. Sign in with your new password."},
      {AuthNotice::of(Kind::mfaChallengeExpired), true, false, false,
       "That sign-in request expired. Sign in again to get a new code prompt."},
  };
  // One view serves the whole table, so each row also checks the change from the notice before it.
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.notice.message(), QString::fromUtf8(c.text));
    // The address is set or removed in each row, because the host would otherwise keep the one
    // from the row before.
    host.setVerificationEmail(c.verificationPending ? std::optional(address) : std::nullopt);
    host.setNotice(c.notice);
    EXPECT_EQ(shows(QStringLiteral("auth-notice-banner")), c.banner);
    EXPECT_EQ(shows(QStringLiteral("auth-resend-verification-button")), c.resend);
    if (c.banner) {
      auto* banner = find(QStringLiteral("auth-notice-banner"));
      EXPECT_EQ(banner->accessibleName(), QStringLiteral("Authentication status"));
      EXPECT_EQ(banner->property("accessibilityValue").toString(), c.notice.message());
    }
  }

  // The last row left no address awaiting verification, so it has to be restored before the resend
  // button can be clicked.
  host.setVerificationEmail(address);
  host.setNotice(AuthNotice::checkEmailVerification(address));
  click(QStringLiteral("auth-resend-verification-button"));
  EXPECT_EQ(host.callsTo(QStringLiteral("resend")).size(), 1);
  // The host does not report the sending state by itself here; the test sets it to see the button
  // turn busy and refuse a second click.
  host.setResending(true);
  auto* resend = find<ActionButton>(QStringLiteral("auth-resend-verification-button"));
  EXPECT_EQ(resend->options().title, QStringLiteral("Sending…"));
  EXPECT_TRUE(resend->options().isLoading);
  EXPECT_FALSE(resend->isEnabled());
}

TEST_F(SignInViewTest, UntilTheStoredSessionIsCheckedOnlyTheRestoringStatusShowsAndTakesTheClicks) {
  // Set before build(), so the view starts out with the session still unchecked.
  host.validated = false;
  build();
  EXPECT_TRUE(shows(QStringLiteral("auth-loading-status")));
  EXPECT_EQ(find(QStringLiteral("auth-loading-status"))->accessibleName(), QStringLiteral("Restoring your session"));
  EXPECT_FALSE(view->formCard()->isVisibleTo(view.get()));
  // The attribute makes mouse events pass the column by as if it were not there, so the hidden
  // form cannot catch a click meant for the status.
  EXPECT_TRUE(view->contentColumn()->testAttribute(Qt::WA_TransparentForMouseEvents));
  host.setValidated(true);
  EXPECT_FALSE(shows(QStringLiteral("auth-loading-status")));
  // The two layers swap roles: the status now lets clicks through, and the column takes them
  // again.
  EXPECT_TRUE(view->loadingStatus()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(view->contentColumn()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(view->formCard()->isVisibleTo(view.get()));
  // No wait is needed because the effects are off; with a fade the opacity could still be below 1.
  EXPECT_EQ(view->formOpacity(), 1.0);
}

TEST_F(SignInViewTest, AnAnimatedRevealShowsTheHeroAtOnceAndTheFormAfterAPause) {
  // The last argument asks for the entry animation, which the other tests leave out to have the
  // form there at once.
  build(Mode::signIn, false, true);
  EXPECT_TRUE(view->brandAppeared());
  // By the time build() returns the window is exposed, and the form is still held back by its
  // pause.
  EXPECT_FALSE(view->formAppeared());
  EXPECT_TRUE(QTest::qWaitFor([this] { return view->formAppeared(); }, test::kHangMilliseconds));
  EXPECT_EQ(view->formOpacity(), 1.0);

  // Without the animation both are there from the start.
  build(Mode::signIn, false, false);
  EXPECT_TRUE(view->brandAppeared());
  // Checked without any waiting, which is the difference from the first half.
  EXPECT_TRUE(view->formAppeared());
}

// The lengths are 0.32 and 0.15 seconds times the intensity, with a floor of 0.05: at 0.1 the
// products 0.032 and 0.015 are both raised to it. An intensity of 0 is a case of its own and gives
// 0.0001.
TEST_F(SignInViewTest, AnimationLengthsFollowTheEffectsIntensity) {
  struct Case {
    double intensity;
    double form;
    double step;
  };
  for (const Case& c : {Case{1, 0.32, 0.15}, Case{0.7, 0.224, 0.105}, Case{0.35, 0.112, 0.0525}, Case{0.1, 0.05, 0.05},
                        Case{0, 0.0001, 0.0001}}) {
    // The lengths are products of floating-point numbers, so they are compared with a small
    // tolerance and not for equality.
    EXPECT_NEAR(SignInView::formAnimationSeconds(c.intensity), c.form, 1e-9) << c.intensity;
    EXPECT_NEAR(SignInView::stepAnimationSeconds(c.intensity), c.step, 1e-9) << c.intensity;
  }
}

// The consent's links over the fake back end's legal documents.
class SignInLegalLinksTest : public SignInViewTest {
 protected:
  // The base set-up runs first and turns the effects off; after that the host is pointed at the
  // fake back end and at a web host for the documents.
  void SetUp() override {
    SignInViewTest::SetUp();
    host.backendOrigin = backend.url();
    host.web = QUrl(QStringLiteral("https://web.vorn.invalid/"));
  }
  // Counts the requests that reached the back end, as distinct from the calls recorded by the
  // host. The tests compare both.
  int legalRequests() const {
    int found = 0;
    for (const auto& request : backend.requests()) found += request.path == QStringLiteral("/v1/legal") ? 1 : 0;
    return found;
  }
  // The plain string lets the tests name a link briefly. As with find(), the result is null when
  // there is no such link.
  AuthLegalLink* link(const char* identifier) const { return find<AuthLegalLink>(QString::fromLatin1(identifier)); }

  test::FakeBackend backend;
};

TEST_F(SignInLegalLinksTest, TheDocumentsAreAskedForOnceOnTheFirstSwitchToCreateAccountAndAgainOnlyAfterAFailure) {
  test::LogCapture log;
  // One failure is scripted, for the first request. The second request gets the fake's ordinary
  // answer, which holds usable documents.
  backend.script(
      "GET", QStringLiteral("/v1/legal"),
      test::FakeHttpServer::Response::errorEnvelope(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("no")));
  build();
  // The view asks its host for the documents when it decides to: a load it has not begun never reaches the back end.
  QCoreApplication::processEvents();
  // Built in sign-in mode, the view has no consent to show and so asks for nothing.
  EXPECT_EQ(host.callsTo(QStringLiteral("fetchLegalDocuments")).size(), 0);
  EXPECT_EQ(legalRequests(), 0);

  chooseMode(Mode::register_);
  // The request goes out asynchronously, so the test waits for its arrival and does not check the
  // count straight away.
  ASSERT_TRUE(QTest::qWaitFor([this] { return legalRequests() == 1; }, test::kHangMilliseconds));
  ASSERT_NE(link("auth-terms-link"), nullptr);
  // The failure is logged and leaves both links inert.
  ASSERT_TRUE(QTest::qWaitFor(
      [&log] {
        for (const auto& line : log.lines()) {
          // The log line is what shows that the failure has been handled; the request is counted
          // earlier than that, when the links would be inert in any case.
          if (line.text.contains(QStringLiteral("Could not load signup legal links"))) return true;
        }
        return false;
      },
      test::kHangMilliseconds));
  EXPECT_FALSE(view->legalDocuments());
  EXPECT_FALSE(link("auth-terms-link")->isEnabled());
  EXPECT_FALSE(link("auth-privacy-link")->isEnabled());

  // Loading is tied to the switch into create account, so the test leaves that mode and enters it
  // again to bring about the retry.
  chooseMode(Mode::signIn);
  chooseMode(Mode::register_);
  ASSERT_TRUE(QTest::qWaitFor([this] { return view->legalDocuments().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(legalRequests(), 2);
  EXPECT_TRUE(link("auth-terms-link")->isEnabled());
  EXPECT_TRUE(link("auth-privacy-link")->isEnabled());
  // The answer holds three documents although the consent has two links, so pages are made for
  // documents without a link as well.
  EXPECT_EQ(view->legalDocumentPages().size(), 3u);

  chooseMode(Mode::signIn);
  chooseMode(Mode::register_);
  // Lets pending events run, so that a load begun by mistake has the chance to show up in the
  // counts.
  QCoreApplication::processEvents();
  // After the successful load the third switch adds nothing; the two calls are the failed one and
  // the one that succeeded.
  EXPECT_EQ(host.callsTo(QStringLiteral("fetchLegalDocuments")).size(), 2);
  EXPECT_EQ(legalRequests(), 2);
}

TEST_F(SignInLegalLinksTest, ALinkOpensItsDocumentInTheViewerAtItsAddressOnTheWebHost) {
  // Starting in register mode loads the documents without any switch of mode.
  build(Mode::register_);
  ASSERT_TRUE(QTest::qWaitFor([this] { return view->legalDocuments().has_value(); }, test::kHangMilliseconds));
  AuthLegalLink* terms = link("auth-terms-link");
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(terms->accessibleDescription(), QStringLiteral("Opens Terms of Service in Vorn Studio"));
  // The link's address combines the path of the document, /legal/terms, with the web host set in
  // SetUp, and not with the back end that supplied it.
  EXPECT_EQ(terms->documentURL(), QUrl(QStringLiteral("https://web.vorn.invalid/legal/terms")));
  click(QStringLiteral("auth-terms-link"));
  ASSERT_NE(view->presentedLegalDocument(), nullptr);
  EXPECT_EQ(view->presentedLegalDocument()->document().kind, QStringLiteral("terms"));
  // The viewer opens the same address that the link announces.
  EXPECT_EQ(view->presentedLegalDocument()->documentURL(), terms->documentURL());
  ASSERT_NE(view->legalViewer(), nullptr);
  EXPECT_TRUE(view->legalViewer()->isVisible());
  // Closing goes through the accessibility action, the path of someone without a mouse.
  view->legalViewer()->performAccessibilityAction(QStringLiteral("Escape"));
  EXPECT_EQ(view->presentedLegalDocument(), nullptr);
  // Once closed, the viewer and the presented document are both null, so a pointer taken earlier
  // must not be used again.
  EXPECT_EQ(view->legalViewer(), nullptr);
}

TEST_F(SignInLegalLinksTest, ALinkWithoutAUsableDocumentIsInert) {
  struct Case {
    const char* name;
    QByteArray body;
    bool terms;
    bool privacy;
  };
  // The first row leaves out the terms altogether. In the second the terms are listed, but their
  // address lacks the closing bracket of an IPv6 host and is invalid. In both rows the privacy
  // link has to work on its own.
  const Case cases[] = {
      {"only a privacy document", R"([{"kind":"privacy","version":"1","url":"/legal/privacy"}])", false, true},
      {"an address that does not parse",
       R"([{"kind":"terms","version":"1","url":"http://[::1"},)"
       R"({"kind":"privacy","version":"1","url":"https://elsewhere.invalid/p"}])",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted before build(), because a view built in register mode sends its request without
    // further prompting.
    backend.script("GET", QStringLiteral("/v1/legal"), test::FakeHttpServer::Response::json(200, c.body));
    build(Mode::register_);
    // The load counts as successful even when one document is unusable, so the wait ends in both
    // rows.
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->legalDocuments().has_value(); }, test::kHangMilliseconds));
    AuthLegalLink* terms = link("auth-terms-link");
    EXPECT_EQ(terms->isEnabled(), c.terms);
    EXPECT_EQ(link("auth-privacy-link")->isEnabled(), c.privacy);
    // An inert link neither lights up nor opens anything.
    terms->handleHover(true);
    EXPECT_FALSE(terms->isHovered());
    // Called directly, since a disabled button would swallow a click before it got this far; the
    // link has to refuse by itself.
    terms->open();
    EXPECT_EQ(view->presentedLegalDocument(), nullptr);
  }
  // The view is the one from the last row. A complete address is used as it is and not moved to
  // the web host.
  EXPECT_EQ(link("auth-privacy-link")->documentURL(), QUrl(QStringLiteral("https://elsewhere.invalid/p")));
}

}  // namespace
}  // namespace vorn
