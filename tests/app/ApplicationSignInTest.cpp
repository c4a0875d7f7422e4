/*
 * Starts the whole application against a fake HTTP back end and works its sign-in and waitlist
 * screens through clicks and key strokes, then checks the route, the user, the messages and the
 * requests sent. The fixture points the application at the fake through an environment variable
 * and keeps its settings in a temporary folder. A test prepares scripted answers or stored tokens
 * first, then builds its Application, launches it and finds the screen through the RootView. What
 * the application does in its own time is polled with a time limit, while a check without a wait
 * demands that the change has already happened when the click or key returns.
 */
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "backend/EntitlementsEventStream.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/views/SignInView.h"
#include "backend/views/WaitlistView.h"
#include "design/inputs/TextField.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The application as it launches, signed out, against the fake back end: what a person sees and does on the sign-in
// and waitlist screens.
class ApplicationSignInTest : public ::testing::Test {
 protected:
  // The session coordinator is shared by the whole process, so tokens left by one test would sign
  // the next one in at launch. Members are set up before this body and torn down after the
  // destructor's, so both clearings run while the fake back end is alive and the variable points
  // to it.
  ApplicationSignInTest() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationSignInTest() override { AuthSessionCoordinator::shared().clearSession(); }

  // The settings file lies in the fixture's folder, so applications built one after another in the
  // same test share it.
  Application::LaunchInputs inputs() {
    return {QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))};
  }
  // Runs the event loop while it polls, so timers and network replies get their turn. Returns
  // false once the time limit passes, which callers turn into a failure.
  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::kHangMilliseconds); }

  // Launches, shows the window and waits for the stored-session check, which finds no session.
  RootView* launch(Application& app) {
    app.mainWindow()->show();
    // A null result means that the check never completed or that the window holds no RootView;
    // callers must assert on it before using the pointer.
    if (!settle([&app] { return app.appState()->hasCompletedInitialSessionValidation(); })) return nullptr;
    return app.mainWindow()->findChild<RootView*>();
  }
  // Null both when there is no auth layer and when the layer shows something other than the
  // sign-in view.
  static SignInView* signInScreen(RootView* root) {
    return root->authLayer() ? qobject_cast<SignInView*>(root->authLayer()->content()) : nullptr;
  }
  // Keys go straight to the line edit and add to what it holds: "wrong" followed by "!" leaves
  // "wrong!". A failed ASSERT here leaves only this helper; the calling test records the failure
  // and carries on.
  static void type(QWidget* screen, const char* identifier, const QString& text) {
    auto* field = screen->findChild<VornFoundation::TextField*>(QString::fromLatin1(identifier));
    ASSERT_NE(field, nullptr) << identifier;
    QTest::keyClicks(field->lineEdit(), text);
  }
  static void click(QWidget* screen, const char* identifier) {
    auto* button = screen->findChild<QAbstractButton*>(QString::fromLatin1(identifier));
    ASSERT_NE(button, nullptr) << identifier;
    // Qt does not deliver a click to a disabled button, so without this check the test would fail
    // only later, at some wait that times out.
    ASSERT_TRUE(button->isEnabled()) << identifier;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  test::TempDir home;
  // Must be declared before apiBase, whose initialiser asks it for its address. Being destroyed in
  // reverse order, the variable goes before the server it names.
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
};

TEST_F(ApplicationSignInTest, ASignedOutPersonSignsInWithAddressAndPasswordAndReachesTheProjectList) {
  Application app(inputs());
  AppState* state = app.appState();
  RootView* root = launch(app);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(state->route(), AppRoute::signIn());
  SignInView* screen = signInScreen(root);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->objectName(), QStringLiteral("auth-sign-in-root"));
  EXPECT_EQ(screen->presentation(), SignInPresentation::entryCanvas);
  // The restoring status fades out and the form in.
  EXPECT_TRUE(settle([screen] { return !screen->loadingStatus()->isVisible() && screen->formOpacity() == 1; }));
  EXPECT_TRUE(screen->formCard()->isVisible());

  type(screen, "auth-email-field", QStringLiteral("ada@example.com"));
  type(screen, "auth-password-field", QStringLiteral("correct horse"));
  click(screen, "auth-submit-button");
  // The route can change before the sign-in has wound up, which is why isAuthenticating is waited
  // for separately below.
  ASSERT_TRUE(settle([state] { return state->route() == AppRoute::projectList(); }));
  ASSERT_TRUE(state->currentUser());
  EXPECT_EQ(state->authError(), std::nullopt);
  // The sign-in layer makes way for the project list.
  EXPECT_TRUE(settle([root] { return !root->showsAuthLayer(); }));
  EXPECT_TRUE(root->showsProjectListLayer());
  ASSERT_TRUE(settle([state] { return !state->isAuthenticating(); }));
  // The stream may not exist, hence the null check. Waiting for the back end to count no open
  // streams lets the connection close before the application and the server are destroyed.
  if (state->entitlementsStream()) state->entitlementsStream()->stop();
  EXPECT_TRUE(settle([this] { return backend.openStreamCount() == 0; }));
}

// An address pasted from an e-mail with the line break after it, and a space before: the person is signed in, the
// back end got the address without them, and the password as it was typed.
TEST_F(ApplicationSignInTest, AnAddressPastedWithWhiteSpaceAroundItSignsIn) {
  Application app(inputs());
  AppState* state = app.appState();
  RootView* root = launch(app);
  ASSERT_NE(root, nullptr);
  SignInView* screen = signInScreen(root);
  ASSERT_NE(screen, nullptr);
  auto* email = screen->findChild<VornFoundation::TextField*>(QStringLiteral("auth-email-field"));
  ASSERT_NE(email, nullptr);
  // The pasted text has 17 characters, of which the 15 of the address itself should reach the back
  // end. The clipboard is emptied right after the paste, so that the text does not linger for
  // later tests.
  QGuiApplication::clipboard()->setText(QStringLiteral(" ada@example.com\n"));
  email->lineEdit()->setFocus();
  QTest::keyClick(email->lineEdit(), Qt::Key_V, Qt::ControlModifier);
  QGuiApplication::clipboard()->clear();
  type(screen, "auth-password-field", QStringLiteral("correct horse "));
  click(screen, "auth-submit-button");
  ASSERT_TRUE(settle([state] { return state->route() == AppRoute::projectList(); }));
  EXPECT_EQ(state->authError(), std::nullopt);
  // The last login request wins if there are several. If there is none the object stays empty, and
  // both comparisons below fail on an empty string.
  QJsonObject sent;
  for (const auto& request : backend.requests()) {
    if (request.path == QStringLiteral("/v1/auth/login")) sent = QJsonDocument::fromJson(request.body).object();
  }
  EXPECT_EQ(sent.value("email").toString(), QStringLiteral("ada@example.com"));
  EXPECT_EQ(sent.value("password").toString(), QStringLiteral("correct horse "));
  ASSERT_TRUE(settle([state] { return !state->isAuthenticating(); }));
  if (state->entitlementsStream()) state->entitlementsStream()->stop();
  EXPECT_TRUE(settle([this] { return backend.openStreamCount() == 0; }));
}

TEST_F(ApplicationSignInTest, AWrongPasswordIsSaidOnTheFormAndTheScreenStays) {
  backend.script("POST", QStringLiteral("/v1/auth/login"),
                 test::FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("AUTH_INVALID_CREDENTIALS"),
                                                               QStringLiteral("Invalid credentials")));
  Application app(inputs());
  AppState* state = app.appState();
  RootView* root = launch(app);
  ASSERT_NE(root, nullptr);
  SignInView* screen = signInScreen(root);
  ASSERT_NE(screen, nullptr);
  type(screen, "auth-email-field", QStringLiteral("ada@example.com"));
  type(screen, "auth-password-field", QStringLiteral("wrong"));
  click(screen, "auth-submit-button");
  // Looked up again on each poll, since the banner may not exist yet when the click returns; the
  // last one found is used after the wait.
  QWidget* banner = nullptr;
  ASSERT_TRUE(settle([&] {
    banner = screen->findChild<QWidget*>(QStringLiteral("auth-error-banner"));
    return banner && banner->isVisible();
  }));
  EXPECT_EQ(banner->property("accessibilityValue").toString(),
            QStringLiteral("Email or password is incorrect. Please try again."));
  EXPECT_EQ(state->route(), AppRoute::signIn());
  // Compares the pointers: a newly built sign-in view would fail here even if it looked the same.
  EXPECT_EQ(signInScreen(root), screen);
  EXPECT_FALSE(state->currentUser());
  // Typing again takes the error away.
  type(screen, "auth-password-field", QStringLiteral("!"));
  // No wait here: the key press itself has to clear the error, and the banner must be gone from
  // the widget tree, not just hidden.
  EXPECT_EQ(state->authError(), std::nullopt);
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("auth-error-banner")), nullptr);
}

// "Forgot password?" on an address: the reset email the back end sends is told as sent; one it refuses, or a request
// that never reaches it, says what failed, in the back end's words when it gives them, and never as a failed
// sign-in.
TEST_F(ApplicationSignInTest, AForgotPasswordRequestSaysWhatBecameOfIt) {
  using Response = test::FakeHttpServer::Response;
  // Each row pairs an answer with the full text expected in the banner. Where the back end sends a
  // message it is quoted with a full stop added: "No account uses this email address" ends in
  // "address." inside the quotes. With an empty message the text follows from the status, 404 or
  // 500.
  const struct {
    const char* name;
    std::optional<Response> answer;
    QString said;
  } rows[] = {
      {"the request never reaches the back end", Response::dropped(),
       QStringLiteral("The reset email wasn't sent: Vorn Studio couldn't reach the server. Check your internet "
                      "connection and try again.")},
      {"the address is not known, as the back end says",
       Response::errorEnvelope(404, QStringLiteral("AUTH_USER_NOT_FOUND"),
                               QStringLiteral("No account uses this email address")),
       QStringLiteral("The reset email wasn't sent: the server said \u201cNo account uses this email address.\u201d")},
      {"the address is not known, without a word", Response::errorEnvelope(404, QStringLiteral("NOT_FOUND"), QString()),
       QStringLiteral("The reset email wasn't sent: no account uses that email address. Check it and try again.")},
      {"the back end fails", Response::errorEnvelope(500, QStringLiteral("INTERNAL"), QString()),
       QStringLiteral("The reset email wasn't sent: the server couldn't send it right now. Please try again later.")},
  };
  // Each row gets its own Application, so no error, notice or form step carries over, while the
  // fake back end serves them all.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.answer) {
      backend.script("POST", QStringLiteral("/v1/auth/password/forgot"), *row.answer, 2 * 3);
    }
    Application app(inputs());
    AppState* state = app.appState();
    RootView* root = launch(app);
    ASSERT_NE(root, nullptr);
    SignInView* screen = signInScreen(root);
    ASSERT_NE(screen, nullptr);
    click(screen, "auth-forgot-password-button");
    type(screen, "auth-email-field", QStringLiteral("ada@example.com"));
    click(screen, "auth-submit-button");
    QWidget* banner = nullptr;
    ASSERT_TRUE(settle([&] {
      banner = screen->findChild<QWidget*>(QStringLiteral("auth-error-banner"));
      return banner && banner->isVisible();
    }));
    EXPECT_EQ(banner->property("accessibilityValue").toString(), row.said);
    EXPECT_FALSE(state->authNotice()) << "no mail is said to be on its way";
    EXPECT_TRUE(settle([state] { return !state->isAuthenticating(); }));
    // Only the dropped row counts its requests. It comes first in the table, so no earlier row's
    // requests can be in the count; moving it down could add theirs to the expected 3.
    if (row.answer && row.answer->fault == Response::Fault::dropConnection) {
      int sent = 0;
      for (const auto& request : backend.requests())
        sent += request.path == QStringLiteral("/v1/auth/password/forgot") ? 1 : 0;
      EXPECT_EQ(sent, 3) << "three attempts, each sent once, though each connection dropped";
    }
    // The back end outlives this row's application, so any answers left over are removed before
    // the next row scripts its own for the same path.
    backend.unscript("POST", QStringLiteral("/v1/auth/password/forgot"));
  }
}

// Through a password reset by the keyboard: after Send Reset Email the focus is back in the address, "Back to sign
// in" puts it in the password beside the address already typed, and once the reset from the e-mail's link is done
// the card shows the sign-in step the notice asks for, the focus in it.
TEST_F(ApplicationSignInTest, ThePasswordResetStepsLeaveTheFocusWhereAPersonGoesOn) {
  Application app(inputs());
  AppState* state = app.appState();
  RootView* root = launch(app);
  ASSERT_NE(root, nullptr);
  app.mainWindow()->activateWindow();
  // QApplication::focusWidget() is null unless a window of the application is active, so the focus
  // checks below depend on this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.mainWindow()));
  SignInView* screen = signInScreen(root);
  ASSERT_NE(screen, nullptr);
  // Gives null for a field that is missing or hidden. focusIn tests for that first, as otherwise a
  // null field would equal a null focus widget and pass.
  const auto fieldEdit = [screen](const char* identifier) -> QWidget* {
    auto* field = screen->findChild<VornFoundation::TextField*>(QString::fromLatin1(identifier));
    return field && field->isVisible() ? field->lineEdit() : nullptr;
  };
  const auto focusIn = [&](const char* identifier) {
    return settle([&] { return fieldEdit(identifier) && QApplication::focusWidget() == fieldEdit(identifier); });
  };
  click(screen, "auth-forgot-password-button");
  type(screen, "auth-email-field", QStringLiteral("ada@example.com"));
  click(screen, "auth-submit-button");
  ASSERT_TRUE(settle([state] { return state->authNotice() && !state->isAuthenticating(); }));
  EXPECT_EQ(state->authNotice()->kind, AuthNotice::Kind::passwordResetEmailSent);
  EXPECT_TRUE(focusIn("auth-email-field")) << "after Send Reset Email the focus is back in the address";

  click(screen, "auth-back-to-sign-in-button");
  EXPECT_TRUE(focusIn("auth-password-field")) << "back on sign in, the password follows the address";
  EXPECT_EQ(screen->step(), SignInView::Step::credentials);

  // The e-mail's link arrives while the card shows the reset request again.
  click(screen, "auth-forgot-password-button");
  // Makes sure the card is on the reset request, so that the token alone has to bring it to the
  // new password step.
  ASSERT_EQ(screen->step(), SignInView::Step::forgotPassword);
  state->setPendingPasswordResetToken(QStringLiteral("reset-token"));
  ASSERT_TRUE(settle([screen] { return screen->step() == SignInView::Step::newPassword; }));
  type(screen, "auth-new-password-field", QStringLiteral("new horse battery"));
  type(screen, "auth-confirm-password-field", QStringLiteral("new horse battery"));
  click(screen, "auth-password-reset-submit-button");
  // The kind is part of the condition because the notice about the sent email may still be set,
  // and a check for just any notice could then pass too early.
  ASSERT_TRUE(settle([state] {
    return state->authNotice() && state->authNotice()->kind == AuthNotice::Kind::passwordResetComplete &&
           !state->isAuthenticating();
  }));
  EXPECT_EQ(screen->step(), SignInView::Step::credentials) << "the sign-in step the notice asks for";
  EXPECT_TRUE(focusIn("auth-password-field"));
}

TEST_F(ApplicationSignInTest, AWaitlistedPersonSignsInWithADifferentAccount) {
  // The tokens must be stored after the fixture's constructor has cleared the session and before
  // the application is built, so that the check at launch finds a session and loads the user.
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  Application app(inputs());
  AppState* state = app.appState();
  RootView* root = launch(app);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(state->currentUser());
  state->navigate(AppRoute::waitlist());
  // Read without a wait: navigate() has to put the waitlist screen in place before it returns.
  auto* waitlist = qobject_cast<WaitlistView*>(root->replacementScreen());
  ASSERT_NE(waitlist, nullptr);
  EXPECT_EQ(waitlist->objectName(), QStringLiteral("waitlist-root"));
  click(waitlist, "waitlist-different-account-button");
  // The route, the user and the sign-in screen are all checked straight after the click, so
  // signing out may not wait for a reply from the back end.
  EXPECT_EQ(state->route(), AppRoute::signIn());
  EXPECT_FALSE(state->currentUser());
  ASSERT_NE(signInScreen(root), nullptr);
  // Unlike the sign-in tests, this one never stops the entitlements stream itself, so leaving the
  // account has to close any that is open.
  EXPECT_TRUE(settle([this] { return backend.openStreamCount() == 0; }));
}

}  // namespace
}  // namespace vorn
