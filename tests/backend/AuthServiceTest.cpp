/*
 * Drives the sign-in service over a fake back end and checks the result handed to the caller
 * together with its side effects: tokens stored, requests sent and failures reported. Tokens from
 * an e-mail sign-in are first tried on /v1/me; a 401 there renews that pair once, and a pair whose
 * check fails is not left in the store. Sign-in and registration turn failures into an AuthResult,
 * while the account operations and currentUser throw a VornError. The fake numbers its token pairs
 * from 1, so names like access-2 tell which pair was used. The Apple coordinator is tested apart,
 * by calling its completion methods directly.
 */
#include "backend/auth/AuthService.h"

#include "backend/auth/AccountEndpoints.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "platform/network/NetworkFailure.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::FakeBackend;
using Response = test::FakeHttpServer::Response;
using Kind = AuthResult::Kind;

// A window that hosts nothing: the fake Google provider only checks it was given one.
class ScriptedGoogleProvider final : public GoogleIdentityProviding {
 public:
  // Tests replace this to change the answer. It may throw, and the exception then reaches whoever
  // awaits signIn().
  std::function<QString()> answer = [] { return QStringLiteral("google-id-token"); };
  // Stays null until signIn() runs, so a test can tell whether the provider was asked at all and
  // with which window.
  QWindow* presentedOn = nullptr;
  QCoro::Task<QString> signIn(QWindow* presenting) override {
    presentedOn = presenting;
    co_return answer();
  }
};

// The service as the application makes it, over the fake back end and a session of its own.
struct ServiceFixture {
  // The order of the members matters: the address of this server goes into env, env and store go
  // into the session, and the service built in the constructor refers to them all.
  FakeBackend backend;
  APIEnvironment env = APIEnvironment::fixed(backend.url());
  // Shared with the session, so that tests can read directly what a sign-in has left stored.
  std::shared_ptr<EphemeralSessionTokenStore> store = std::make_shared<EphemeralSessionTokenStore>();
  AuthSessionCoordinator session{env, store, AuthSessionCoordinator::liveRefreshExchange(env, URLSessionTransport::shared()),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Test Mac"); },
                                 URLSessionTransport::shared()};
  std::shared_ptr<ScriptedGoogleProvider> google = std::make_shared<ScriptedGoogleProvider>();
  // Only its address matters: the Google test compares it with the window the provider was given.
  QWindow window;
  // Each entry pairs the reported exception with the name of the sign-in route, such as "email" or
  // "google", in the order of the calls.
  QList<std::pair<std::exception_ptr, QString>> reports;
  // Declared last and so destroyed first, while the session and the window that its dependencies
  // point to still exist.
  std::unique_ptr<AuthService> service;

  ServiceFixture() {
    // Starts from the default dependencies and replaces those that would need a real provider,
    // device or window. The callbacks capture this, so the fixture must not be moved.
    AuthService::Dependencies deps = AuthService::Dependencies::defaults(
        env, &session, std::make_shared<AccountEndpoints>(env, [this] { return session.authorizedClient(); }));
    deps.googleIdentityProvider = google;
    deps.appleIdentityProvider = std::make_shared<AppleSignInIdentityProvider>();
    // Blanks at both ends and a tab inside let the e-mail test see the label being tidied: it goes
    // out as "TestMac".
    deps.deviceLabelProvider = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral(" Test\tMac "); };
    deps.presentationWindowProvider = [this] { return &window; };
    deps.reportSignInFailure = [this](const std::exception_ptr& error, const QString& provider) {
      reports.append({error, provider});
    };
    // The service keeps its own dependencies, and dependencies() hands them out again. Tests that
    // need one of them changed build a second service from that, which still works on this
    // fixture's session, store and reports.
    service = std::make_unique<AuthService>(std::move(deps));
  }

  // Takes a pair straight from the fake without a request, so the recorded requests still begin
  // with the one under test. On a new fixture this is access-1 with refresh-1.
  void storeSession() {
    const auto [access, refresh] = backend.issueTokenPair();
    session.storeTokens(access, refresh);
  }
  // Compares the path alone, so requests of different methods to one path are counted together.
  int requestsTo(const QString& path) const {
    int count = 0;
    for (const auto& request : backend.requests()) count += request.path == path ? 1 : 0;
    return count;
  }
  VornError::Kind reportedKind(int index) const {
    try {
      // An exception_ptr cannot be looked into directly; rethrowing it is the way to reach the
      // VornError inside. An exception of another type is swallowed by the second handler and ends
      // in the failure below.
      std::rethrow_exception(reports.at(index).first);
    } catch (const VornError& error) {
      return error.kind();
    } catch (...) {
    }
    ADD_FAILURE() << "the report is not a VornError";
    // ADD_FAILURE does not leave the function, so some value has to be returned; the test has
    // already failed by then.
    return VornError::Kind::configuration;
  }
};

// Shared by the e-mail sign-in and the registration tables, where the code
// LEGAL_ACCEPTANCE_REQUIRED must give the same text.
const QString kLegalText = QStringLiteral(
    "Our Terms of Service or Privacy Policy have been updated. Please review and accept them to continue.");

Response jsonAnswer(int status, const char* json) { return Response::json(status, json); }

// What each answer of the login exchange and of the user check becomes, and what it leaves stored.
TEST(AuthService, EmailSignInOutcomesPerAnswer) {
  const struct {
    const char* name;
    // None leaves the fake's own answer in place, which is a fresh token pair.
    std::optional<Response> login;
    // Used up in order, one for each request to /v1/me; after that the fake answers with the user.
    // One 401 therefore tests the renewal, and two make the repeated check fail as well.
    QList<Response> me;
    Kind kind;
    // What the text holds depends on the kind: a message for a failure, the challenge token for a
    // second factor, or the address as typed for an unverified e-mail.
    QString text;
    // access-1 is the pair of the login itself and access-2 the one its renewal brought. The other
    // outcomes must leave nothing stored.
    std::optional<QString> storedAccess;
    // Refusals of the login exchange are reported, even the unverified e-mail, whose kind is not
    // failed. A failing user check is not reported.
    QList<std::pair<VornError::Kind, QString>> reports;
  } cases[] = {
      {"tokens and the user", std::nullopt, {}, Kind::authenticated, {}, QStringLiteral("access-1"), {}},
      {"second factor", jsonAnswer(200, R"({"mfaRequired":true,"mfaToken":"mfa-7"})"), {}, Kind::mfaRequired,
       QStringLiteral("mfa-7"), std::nullopt, {}},
      {"e-mail unverified", Response::errorEnvelope(403, QStringLiteral("AUTH_EMAIL_UNVERIFIED")), {},
       Kind::emailVerificationRequired, QStringLiteral(" Ada@Example.com"), std::nullopt,
       {{VornError::Kind::http, QStringLiteral("email")}}},
      {"403 without a code", Response{403, "text/plain", "Forbidden"}, {}, Kind::failed,
       QStringLiteral("You don't have access to this account yet."), std::nullopt,
       {{VornError::Kind::http, QStringLiteral("email")}}},
      {"legal acceptance", Response::errorEnvelope(400, QStringLiteral("LEGAL_ACCEPTANCE_REQUIRED")), {},
       Kind::failed, kLegalText,
       std::nullopt, {{VornError::Kind::legalAcceptanceRequired, QStringLiteral("email")}}},
      {"wrong password", Response::errorEnvelope(401, QStringLiteral("AUTH_INVALID_CREDENTIALS")), {}, Kind::failed,
       QStringLiteral("Email or password is incorrect. Please try again."), std::nullopt,
       {{VornError::Kind::http, QStringLiteral("email")}}},
      {"a proxy's page with 200", Response::html(200), {}, Kind::failed,
       QStringLiteral("Authentication failed. Please try again."), std::nullopt,
       {{VornError::Kind::decoding, QStringLiteral("email")}}},
      // The fresh pair is renewed with its own refresh token and the renewed pair is the one stored.
      {"user check refused once", std::nullopt, {Response::errorEnvelope(401, QStringLiteral("AUTH_TOKEN_EXPIRED"))},
       Kind::authenticated, {}, QStringLiteral("access-2"), {}},
      {"user check refused twice", std::nullopt,
       {Response::errorEnvelope(401, QStringLiteral("AUTH_TOKEN_EXPIRED")),
        Response::errorEnvelope(401, QStringLiteral("AUTH_TOKEN_EXPIRED"))},
       Kind::authExpired, {}, std::nullopt, {}},
      {"user check fails otherwise", std::nullopt, {Response::errorEnvelope(500, QStringLiteral("INTERNAL"))},
       Kind::failed, QStringLiteral("Authentication failed. Please try again."), std::nullopt, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new back end for each row restarts the numbering of the pairs, on which the expected
    // tokens rely.
    ServiceFixture fixture;
    if (row.login) fixture.backend.script("POST", QStringLiteral("/v1/auth/login"), *row.login);
    for (const Response& me : row.me) fixture.backend.script("GET", QStringLiteral("/v1/me"), me);
    // The stray blanks are there on purpose; the body compared below must still contain them.
    const auto outcome = test::awaitTask(fixture.service->signIn(QStringLiteral(" Ada@Example.com"), QStringLiteral("pw ")));
    // A refused sign-in is a result and not an exception, so the task itself succeeds in every
    // row.
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->kind, row.kind);
    if (row.kind != Kind::authenticated) {
      EXPECT_EQ(outcome.value->text, row.text);
    } else {
      ASSERT_TRUE(outcome.value->user.has_value());
    }
    EXPECT_EQ(fixture.store->loadAccessToken(), row.storedAccess);
    // The sizes must agree before the loop indexes both lists by the same i.
    ASSERT_EQ(fixture.reports.size(), row.reports.size());
    for (int i = 0; i < row.reports.size(); ++i) {
      EXPECT_EQ(fixture.reportedKind(i), row.reports[i].first);
      EXPECT_EQ(fixture.reports[i].second, row.reports[i].second);
    }
    // The login is the first request; user checks and renewals come after it.
    const auto& login = fixture.backend.requests().first();
    EXPECT_EQ(login.path, QStringLiteral("/v1/auth/login"));
    EXPECT_EQ(login.body, R"({"email":" Ada@Example.com","password":"pw "})");
    EXPECT_EQ(login.headers.value("x-device-label"), "TestMac");  // the tab is a control character
  }
}

TEST(AuthService, AFreshPairRefusedOnceNeverBorrowsAnOlderStoredSession) {
  ServiceFixture fixture;
  fixture.storeSession();  // an older account's pair: access-1, refresh-1
  fixture.backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("AUTH_TOKEN_EXPIRED")));
  const auto outcome = test::awaitTask(fixture.service->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw")));
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->kind, Kind::authenticated);
  // The login issued pair 2; its own refresh token was renewed into pair 3, which is the one fetched and stored.
  EXPECT_TRUE(fixture.backend.spentRefreshTokens().contains(QStringLiteral("refresh-2")));
  // Had the renewal gone through the stored session, it would have spent refresh-1 and continued
  // the new sign-in with the older account's tokens.
  EXPECT_FALSE(fixture.backend.spentRefreshTokens().contains(QStringLiteral("refresh-1")));
  // The last request is the repeated user check, which must carry the renewed token.
  EXPECT_EQ(fixture.backend.requests().last().headers.value("authorization"), "Bearer access-3");
  EXPECT_EQ(fixture.store->loadAccessToken(), QStringLiteral("access-3"));
  EXPECT_EQ(fixture.store->loadRefreshToken(), QStringLiteral("refresh-3"));
}

TEST(AuthService, ARefusedConnectionAsksForTheInternetConnection) {
  ServiceFixture fixture;
  // Everything but the login exchange stays as the fixture set it up, including the callback that
  // fills fixture.reports.
  AuthService::Dependencies deps = fixture.service->dependencies();
  // What the client throws once its retries of a refused connection are spent.
  deps.loginExchange = [](LoginBody, HTTPHeaderFields) -> QCoro::Task<AuthSessionResponse> {
    throw VornError::network(std::make_exception_ptr(NetworkFailure(QNetworkReply::ConnectionRefusedError)));
    // Not reached, but a co_return makes the lambda a coroutine. The exception above then travels
    // in the task, as it would from a real exchange, and is not thrown by the call itself.
    co_return AuthSessionResponse{};
  };
  AuthService service(std::move(deps));
  const auto outcome = test::awaitTask(service.signIn(QStringLiteral("a@b.c"), QStringLiteral("pw")));
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->kind, Kind::failed);
  EXPECT_EQ(outcome.value->text, QStringLiteral("Check your internet connection and try again."));
  // A network failure is reported like a refusal, although the user gets a different text.
  EXPECT_EQ(fixture.reports.size(), 1);
}

TEST(AuthService, RegistrationOutcomes) {
  const struct {
    const char* name;
    // None for legal or answer leaves the fake's own documents or registration answer in place.
    std::optional<Response> legal;
    std::optional<Response> answer;
    Kind kind;
    // On success this is the address from the answer, without the trailing blank that was typed;
    // an unverified sign-in gives back the typed one instead.
    QString text;
    // Zero shows that the legal documents are fetched first and that registration is not attempted
    // without both of them.
    int registerRequests;
    // Trouble with the legal documents is not reported here; a refusal of the registration itself
    // is, under the name "email_register".
    QList<std::pair<VornError::Kind, QString>> reports;
  } cases[] = {
      // The answer's flag is not consulted: every registration goes on to the e-mail check.
      {"registered without verification", std::nullopt,
       jsonAnswer(201, R"({"emailVerificationRequired":false,"email":"ada@example.com"})"),
       Kind::emailVerificationRequired, QStringLiteral("ada@example.com"), 1, {}},
      {"no privacy document", jsonAnswer(200, R"([{"kind":"terms","version":"t-3","url":"/terms"}])"), std::nullopt,
       Kind::failed, QStringLiteral("Sign-in is not configured correctly. Please contact support."), 0, {}},
      {"legal documents unreachable", Response::errorEnvelope(503, QStringLiteral("UNAVAILABLE")), std::nullopt,
       Kind::failed, QStringLiteral("Authentication failed. Please try again."), 0, {}},
      {"legal acceptance", std::nullopt, Response::errorEnvelope(400, QStringLiteral("LEGAL_ACCEPTANCE_REQUIRED")),
       Kind::failed, kLegalText, 1,
       {{VornError::Kind::legalAcceptanceRequired, QStringLiteral("email_register")}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ServiceFixture fixture;
    if (row.legal) fixture.backend.script("GET", QStringLiteral("/v1/legal"), *row.legal);
    if (row.answer) fixture.backend.script("POST", QStringLiteral("/v1/auth/register"), *row.answer);
    const auto outcome = test::awaitTask(
        fixture.service->register_(QStringLiteral("ada@example.com "), QStringLiteral("pw"), QStringLiteral(" Ada")));
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->kind, row.kind);
    EXPECT_EQ(outcome.value->text, row.text);
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/v1/auth/register")), row.registerRequests);
    ASSERT_EQ(fixture.reports.size(), row.reports.size());
    for (int i = 0; i < row.reports.size(); ++i) {
      EXPECT_EQ(fixture.reportedKind(i), row.reports[i].first);
      EXPECT_EQ(fixture.reports[i].second, row.reports[i].second);
    }
    // Registration stores no tokens whatever its outcome, since the e-mail check comes next.
    EXPECT_FALSE(fixture.store->loadAccessToken().has_value());
  }
  // The arguments go out as typed, with the versions of the legal documents.
  ServiceFixture fixture;
  // Runs once more with the fake's own answers, this time to look at the body that is sent.
  ASSERT_TRUE(test::awaitTask(fixture.service->register_(QStringLiteral("ada@example.com "), QStringLiteral("pw"),
                                                         QStringLiteral(" Ada")))
                  .succeeded());
  // The legal documents are fetched before, so the last request is the registration.
  const QJsonObject body = QJsonDocument::fromJson(fixture.backend.requests().last().body).object();
  EXPECT_EQ(body.value("email").toString(), QStringLiteral("ada@example.com "));
  EXPECT_EQ(body.value("displayName").toString(), QStringLiteral(" Ada"));
  EXPECT_TRUE(body.value("acceptedLegal").toObject().contains("privacy"));
}

TEST(AuthService, SecondFactorOutcomes) {
  const struct {
    const char* name;
    // The error code decides before the status does: AUTH_MFA_TOKEN_EXPIRED means an expired
    // challenge with a 429 as well as with a 401. A 401 with another code is an ordinary failure.
    std::optional<Response> answer;
    Kind kind;
    QString text;
    bool stored;
  } cases[] = {
      {"accepted", std::nullopt, Kind::authenticated, {}, true},
      {"expired challenge, rate limited",
       Response::errorEnvelope(429, QStringLiteral("AUTH_MFA_TOKEN_EXPIRED")).withHeader("Retry-After", "120"),
       Kind::mfaChallengeExpired, {}, false},
      {"expired challenge", Response::errorEnvelope(401, QStringLiteral("AUTH_MFA_TOKEN_EXPIRED")),
       Kind::mfaChallengeExpired, {}, false},
      {"wrong code", Response::errorEnvelope(401, QStringLiteral("AUTH_MFA_INVALID_CODE")), Kind::failed,
       QStringLiteral("Authentication failed. Please try again."), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ServiceFixture fixture;
    if (row.answer) fixture.backend.script("POST", QStringLiteral("/v1/auth/mfa/verify"), *row.answer);
    const auto outcome = test::awaitTask(fixture.service->verifyMFA(QStringLiteral("mfa-7"), QStringLiteral("123456")));
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->kind, row.kind);
    if (row.kind == Kind::failed) {
      EXPECT_FALSE(outcome.value->text.isEmpty());
    }
    EXPECT_EQ(fixture.store->loadAccessToken().has_value(), row.stored);
    // No outcome of the second factor is reported, unlike refusals of the first step.
    EXPECT_TRUE(fixture.reports.isEmpty());
  }
}

TEST(AuthService, RestoreAndCurrentUser) {
  {
    SCOPED_TRACE("nothing stored");
    ServiceFixture fixture;
    const auto restored = test::awaitTask(fixture.service->restoreSession());
    ASSERT_TRUE(restored.succeeded());
    // Having nothing to restore is no failure: the task succeeds, and the optional it yields is
    // empty.
    EXPECT_FALSE(restored.value->has_value());
    const auto user = test::awaitTask(fixture.service->currentUser());
    ASSERT_TRUE(user.succeeded());
    EXPECT_FALSE(user.value->has_value());
    // Without a stored token neither call asks the back end.
    EXPECT_TRUE(fixture.backend.requests().isEmpty());
  }
  {
    SCOPED_TRACE("stored token refused once: renewed with the stored refresh token");
    ServiceFixture fixture;
    fixture.storeSession();
    fixture.backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("EXPIRED")));
    const auto restored = test::awaitTask(fixture.service->restoreSession());
    // The outcome's value holds an optional of its own, hence the second check here and the two
    // steps to reach kind below.
    ASSERT_TRUE(restored.succeeded() && restored.value->has_value());
    EXPECT_EQ((*restored.value)->kind, Kind::authenticated);
    // The stored session was pair 1; the renewal replaced it with pair 2.
    EXPECT_EQ(fixture.store->loadAccessToken(), QStringLiteral("access-2"));
  }
  {
    SCOPED_TRACE("stored token and renewal refused");
    ServiceFixture fixture;
    fixture.storeSession();
    fixture.backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("EXPIRED")));
    // The user check gets its 401 first, and this one then meets the renewal it sets off.
    fixture.backend.script("POST", QStringLiteral("/v1/auth/refresh"),
                           Response::errorEnvelope(401, QStringLiteral("AUTH_SESSION_REVOKED")));
    const auto restored = test::awaitTask(fixture.service->restoreSession());
    ASSERT_TRUE(restored.succeeded() && restored.value->has_value());
    // restoreSession gives the lost session back as a result and does not throw.
    EXPECT_EQ((*restored.value)->kind, Kind::authExpired);
  }
  {
    SCOPED_TRACE("current user: second factor demanded");
    ServiceFixture fixture;
    fixture.storeSession();
    // The status is the same 401 as for an expired token; only the code differs.
    fixture.backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("MFA_REQUIRED")));
    const auto user = test::awaitTask(fixture.service->currentUser());
    ASSERT_TRUE(user.errorAs<VornError>().has_value());
    EXPECT_EQ(user.errorAs<VornError>()->kind(), VornError::Kind::mfaRequired);
    // A renewal cannot supply a second factor, so none is tried and the error goes straight to the
    // caller.
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/v1/auth/refresh")), 0);
  }
  {
    SCOPED_TRACE("current user: refused once, renewed");
    ServiceFixture fixture;
    fixture.storeSession();
    fixture.backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("EXPIRED")));
    const auto user = test::awaitTask(fixture.service->currentUser());
    ASSERT_TRUE(user.succeeded() && user.value->has_value());
    // The last request is the repeated fetch, sent with the token of the renewed pair.
    EXPECT_EQ(fixture.backend.requests().last().headers.value("authorization"), "Bearer access-2");
  }
}

TEST(AuthService, SignOutEndsTheLocalSessionAtOnce) {
  {
    SCOPED_TRACE("with a refresh token");
    ServiceFixture fixture;
    fixture.storeSession();
    fixture.service->signOut();
    // Nothing is awaited between the call and this check, so the store must already be empty when
    // signOut() returns, whatever becomes of the logout request.
    EXPECT_FALSE(fixture.store->loadAccessToken().has_value());
    // The logout request is sent in the background, so the test has to wait for it to arrive.
    ASSERT_TRUE(fixture.backend.waitForRequests(1));
    EXPECT_EQ(fixture.backend.requests().last().path, QStringLiteral("/v1/auth/logout"));
    // The refresh token must be read before the store is cleared; otherwise there would be none
    // left to send.
    EXPECT_EQ(fixture.backend.requests().last().body, R"({"refreshToken":"refresh-1"})");
    EXPECT_FALSE(fixture.backend.requests().last().headers.contains("authorization"));
  }
  {
    SCOPED_TRACE("without one");
    ServiceFixture fixture;
    int logouts = 0;
    AuthService::Dependencies deps = fixture.service->dependencies();
    // Counting calls of the exchange shows that none is made, without waiting for a request that
    // should not come.
    deps.logoutExchange = [&logouts](LogoutBody) -> QCoro::Task<EmptyResponse> {
      ++logouts;
      co_return EmptyResponse{};
    };
    AuthService service(std::move(deps));
    service.signOut();
    EXPECT_EQ(logouts, 0);
    EXPECT_FALSE(fixture.store->loadAccessToken().has_value());
  }
}

TEST(AuthService, AccountOperations) {
  {
    SCOPED_TRACE("signed out: nothing is sent");
    ServiceFixture fixture;
    // These operations throw when signed out; they have no result that could carry a message.
    const auto renamed = test::awaitTask(fixture.service->updateDisplayName(QStringLiteral("Ada")));
    const auto deleted = test::awaitTask(fixture.service->deleteAccount(QStringLiteral("pw"), std::nullopt));
    const auto consent = test::awaitTask(fixture.service->updateNotificationConsent(true, std::nullopt));
    // The three errors are gathered in one list so that the same two checks run on each.
    for (const std::optional<VornError>& error :
         {renamed.errorAs<VornError>(), deleted.errorAs<VornError>(), consent.errorAs<VornError>()}) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->kind(), VornError::Kind::notAuthenticated);
    }
    EXPECT_TRUE(fixture.backend.requests().isEmpty());
  }
  const struct {
    const char* name;
    // Password and code are trimmed, and whatever is empty afterwards is left out: three spaces
    // send no password, and " 123456\n" is sent as "123456". With neither left, the body is an
    // empty object.
    std::optional<QString> password;
    std::optional<QString> mfaCode;
    QByteArray body;
  } deletions[] = {
      {"a password of spaces is left out", QStringLiteral("   "), QStringLiteral(" 123456\n"), R"({"mfaCode":"123456"})"},
      {"trimmed password", QStringLiteral(" pw "), std::nullopt, R"({"password":"pw"})"},
      {"neither", std::nullopt, QString(), "{}"},
  };
  for (const auto& row : deletions) {
    SCOPED_TRACE(row.name);
    ServiceFixture fixture;
    fixture.storeSession();
    ASSERT_TRUE(test::awaitTask(fixture.service->deleteAccount(row.password, row.mfaCode)).succeeded());
    EXPECT_EQ(fixture.backend.requests().last().method, "DELETE");
    EXPECT_EQ(fixture.backend.requests().last().path, QStringLiteral("/v1/me"));
    EXPECT_EQ(fixture.backend.requests().last().body, row.body);
  }
  ServiceFixture fixture;
  fixture.storeSession();
  // std::nullopt means no change: transactional is left out of the body, so it cannot be mistaken
  // for false.
  const auto consent = test::awaitTask(fixture.service->updateNotificationConsent(std::nullopt, false));
  ASSERT_TRUE(consent.succeeded());
  EXPECT_EQ(fixture.backend.requests().last().body, R"({"marketing":false})");
}

TEST(AuthService, GoogleSignInOutcomes) {
  {
    SCOPED_TRACE("no window: nothing asked, nothing reported");
    ServiceFixture fixture;
    AuthService::Dependencies deps = fixture.service->dependencies();
    // The sign-in has to stop on a null window before it asks the provider.
    deps.presentationWindowProvider = [] { return nullptr; };
    AuthService service(std::move(deps));
    const auto outcome = test::awaitTask(service.signInWithGoogle());
    EXPECT_EQ(outcome.value->text, QStringLiteral("No presentation window is available for Google sign-in."));
    // Still null, so the provider was not called.
    EXPECT_EQ(fixture.google->presentedOn, nullptr);
    EXPECT_TRUE(fixture.reports.isEmpty());
  }
  {
    SCOPED_TRACE("signed in");
    ServiceFixture fixture;
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    EXPECT_EQ(outcome.value->kind, Kind::authenticated);
    EXPECT_EQ(fixture.google->presentedOn, &fixture.window);
    // Index 0 is the request for the legal documents, whose versions go into this body at index 1.
    const QJsonObject body = QJsonDocument::fromJson(fixture.backend.requests().at(1).body).object();
    EXPECT_EQ(body.value("idToken").toString(), QStringLiteral("google-id-token"));
    EXPECT_TRUE(body.value("acceptedLegal").toObject().contains("terms"));
    EXPECT_TRUE(fixture.store->loadAccessToken().has_value());
  }
  {
    SCOPED_TRACE("second factor: nothing stored");
    ServiceFixture fixture;
    // Google sign-in can meet a second factor too; the challenge token then comes back as the
    // text, as with an e-mail sign-in.
    fixture.backend.script("POST", QStringLiteral("/v1/auth/oauth/google"),
                           jsonAnswer(200, R"({"mfaRequired":true,"mfaToken":"mfa-g"})"));
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    EXPECT_EQ(outcome.value->kind, Kind::mfaRequired);
    EXPECT_EQ(outcome.value->text, QStringLiteral("mfa-g"));
    EXPECT_FALSE(fixture.store->loadAccessToken().has_value());
  }
  {
    SCOPED_TRACE("cancelled: not reported");
    ServiceFixture fixture;
    // The return type has to be spelled out, because a lambda that only throws would otherwise be
    // deduced to return void.
    fixture.google->answer = []() -> QString { throw VornError::configuration(QStringLiteral("cancelled")); };
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    EXPECT_EQ(outcome.value->text, QStringLiteral("cancelled"));
    EXPECT_TRUE(fixture.reports.isEmpty());
    // The provider is asked before the legal documents are fetched, so cancelling costs no
    // request.
    EXPECT_TRUE(fixture.backend.requests().isEmpty());
  }
  {
    SCOPED_TRACE("no privacy document: nothing sent to the account route");
    ServiceFixture fixture;
    fixture.backend.script("GET", QStringLiteral("/v1/legal"),
                           jsonAnswer(200, R"([{"kind":"terms","version":"t-3","url":"/terms"}])"));
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    EXPECT_EQ(outcome.value->kind, Kind::failed);
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/v1/auth/oauth/google")), 0);
    // Unlike registration, Google sign-in does report the missing document.
    ASSERT_EQ(fixture.reports.size(), 1);
    EXPECT_EQ(fixture.reports[0].second, QStringLiteral("google"));
  }
}

TEST(AuthService, HelperRules) {
  // Takes the error as a VornError by value, so the pointer holds exactly that type.
  auto error = [](VornError e) { return std::make_exception_ptr(e); };
  EXPECT_FALSE(AuthService::shouldReportSignInFailure(error(VornError::configuration(QStringLiteral("cancelled")))));
  // A cancellation is recognised by its exact text and not by a kind of its own, so a capital
  // letter already makes it a failure to report. Changing the text "cancelled" where it is thrown
  // would start such reports.
  EXPECT_TRUE(AuthService::shouldReportSignInFailure(error(VornError::configuration(QStringLiteral("Cancelled")))));
  // Exceptions of other types count as real failures.
  EXPECT_TRUE(AuthService::shouldReportSignInFailure(std::make_exception_ptr(std::runtime_error("x"))));

  ErrorResponseBody expired;
  expired.error.code = QStringLiteral("AUTH_MFA_TOKEN_EXPIRED");
  EXPECT_TRUE(AuthService::isMFATokenExpired(VornError::mfaRequired(expired)));
  EXPECT_TRUE(AuthService::isMFATokenExpired(VornError::rateLimited(std::nullopt, expired)));
  // The code alone is not enough: this kind is refused although its body carries the same code as
  // the two above.
  EXPECT_FALSE(AuthService::isMFATokenExpired(VornError::legalAcceptanceRequired(expired)));
  // With no body there is no code to look at, so a bare 401 is not taken for an expired challenge.
  EXPECT_FALSE(AuthService::isMFATokenExpired(VornError::http(401)));
}

TEST(AppleSignIn, CoordinatorFinishesOnceWithTheRightOutcome) {
  const struct {
    const char* name;
    std::function<void(AppleSignInCoordinator&)> complete;
    // None means that a credential is expected. The text "cancelled" from the first row is the one
    // shouldReportSignInFailure leaves unreported. Bytes that are not valid UTF-8, such as 0xff,
    // count as a missing code and are not replaced by substitute characters.
    std::optional<QString> errorText;
  } cases[] = {
      {"cancelled",
       [](AppleSignInCoordinator& c) {
         c.didCompleteWithError({AppleAuthorizationFailure::kAuthorizationErrorDomain, 1001, nullptr});
       },
       QStringLiteral("cancelled")},
      {"password credential", [](AppleSignInCoordinator& c) { c.didCompleteWithAuthorization({false}); },
       QString::fromLatin1(AppleSignInCoordinator::kNotAppleIDCredential)},
      {"empty identity token",
       [](AppleSignInCoordinator& c) { c.didCompleteWithAuthorization({true, QByteArray(), QByteArray("code")}); },
       QString::fromLatin1(AppleSignInCoordinator::kNoIdentityToken)},
      {"invalid UTF-8 code",
       [](AppleSignInCoordinator& c) { c.didCompleteWithAuthorization({true, QByteArray("id"), QByteArray("\xff\xfe")}); },
       QString::fromLatin1(AppleSignInCoordinator::kNoAuthorizationCode)},
      {"credential without a name",
       [](AppleSignInCoordinator& c) { c.didCompleteWithAuthorization({true, QByteArray("id"), QByteArray("code")}); },
       std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Declared before the coordinator, as is last, because its callback refers to both.
    int calls = 0;
    AppleSignInCoordinator::Outcome last;
    AppleSignInCoordinator coordinator(nullptr, [&](AppleSignInCoordinator::Outcome outcome) {
      ++calls;
      last = std::move(outcome);
    });
    row.complete(coordinator);
    // A second completion, as if one arrived late. It must be ignored: calls stays at 1 and last
    // keeps the first outcome, whether that was an error or a credential.
    coordinator.didCompleteWithAuthorization({true, QByteArray("late"), QByteArray("late")});
    EXPECT_EQ(calls, 1);
    if (row.errorText) {
      // Checked first because std::get throws when the variant holds the other alternative.
      ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(last));
      try {
        std::rethrow_exception(std::get<std::exception_ptr>(last));
      } catch (const VornError& e) {
        EXPECT_EQ(e.text(), *row.errorText);
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<AppleIdentityCredential>(last));
      // A name that was not supplied leaves the last two members unset and does not make the
      // sign-in fail.
      EXPECT_EQ(std::get<AppleIdentityCredential>(last),
                (AppleIdentityCredential{QStringLiteral("id"), QStringLiteral("code"), std::nullopt, std::nullopt}));
    }
  }
  // The temporary provider lives to the end of the full expression, and so for as long as
  // awaitTask() runs its task.
  const auto unavailable = test::awaitTask(AppleSignInIdentityProvider().signIn(nullptr));
  ASSERT_TRUE(unavailable.errorAs<VornError>().has_value());
  EXPECT_EQ(unavailable.errorAs<VornError>()->text(), QStringLiteral("Sign in with Apple isn't available on this system."));
}

}  // namespace
}  // namespace vorn
