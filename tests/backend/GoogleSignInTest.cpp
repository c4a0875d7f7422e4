/*
 * Runs the Google sign-in end to end against a fake back end and a fake Google, from AuthService
 * through the provider to a loopback listener and back. GoogleSignInFixture replaces the browser,
 * the timer and the failure report with hooks that record what they were given, so a test can hold
 * a sign-in at the browser, let it time out or cancel it. Most tests set the fixture up first,
 * then start the sign-in and await its outcome, and then look at the recorded pages, requests and
 * reports. A few tests call the provider directly to see its errors before the service turns them
 * into text for the user.
 */
#include "backend/auth/GoogleSignInIdentityProvider.h"

#include "backend/auth/AccountEndpoints.h"
#include "backend/auth/AuthService.h"
#include "support/AwaitTask.h"
#include "support/FakeBackendSession.h"
#include "support/LogCapture.h"
#include "support/Waits.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Response = test::FakeHttpServer::Response;
using Kind = AuthResult::Kind;
using Provider = GoogleSignInIdentityProvider;

// What the user reads both when the client identifier is unusable and when Google's answer holds
// no ID token. The report carries the detail instead.
const QString kNotConfigured = QStringLiteral("Sign-in is not configured correctly. Please contact support.");

// Full decoding matters for redirect_uri, which is itself a URL and travels percent-encoded. A key
// that is not in the query gives an empty string.
QString queryValue(const QUrl& url, const char* key) {
  return QUrlQuery(url).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// The port the loopback listener of a sign-in waits on, read from the page the browser was sent to.
quint16 redirectPort(const QUrl& authorizationPage) {
  // The redirect has to name its port: QUrl::port() gives -1 otherwise, which the cast would turn
  // into 65535.
  return static_cast<quint16>(QUrl(queryValue(authorizationPage, "redirect_uri")).port());
}

// Tells whether something listens on the port, waiting two seconds at most. The operating system
// completes the connection for a listening socket, so this works while the listener's own event
// loop is not running.
bool accepts(const QHostAddress& address, quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(address, port);
  return socket.waitForConnected(2000);
}

// The sign-in service with the application's Google provider, over the fake back end and its fake Google. The
// system browser is an HTTP client that visits the page it is given and follows its redirect, as a person who
// approves (or refuses: the fake's consent) would; the five-minute timer is one the test fires.
struct GoogleSignInFixture {
  // Declared first and so destroyed last: the browser, the provider and the service below all use
  // it or talk to it.
  test::FakeBackendSession fake;
  QNetworkAccessManager browser;
  QWindow window;
  QList<QUrl> opened;
  // False makes openBrowser() report that no browser could be started.
  bool browserOpens = true;
  // False makes the browser open but never load the page, which leaves the sign-in waiting on its
  // listener.
  bool browserVisits = true;
  // What the browser showed at the end of its visit.
  QList<QByteArray> pages;
  // Called with the page before either flag above is looked at, at the moment the provider asks
  // for the browser.
  std::function<void(const QUrl&)> onOpen;
  // The context is held weakly, so a timer whose context object has been destroyed can be told
  // apart and left unfired.
  QList<std::pair<QPointer<QObject>, std::function<void()>>> timers;
  QList<std::chrono::milliseconds> timerDelays;
  // The error and the source name of each failure the service reported, in order.
  QList<std::pair<std::exception_ptr, QString>> reports;
  std::shared_ptr<Provider> provider;
  std::unique_ptr<AuthService> service;

  // Only the client identifier: a default fixture has neither a secret nor a server client, and
  // tests add those themselves.
  static QVariantMap defaultInfo() { return {{QStringLiteral("GoogleOAuthClientID"), QStringLiteral("desktop.apps")}}; }

  // Builds the provider first and then the service around it. The hooks capture this, so the
  // fixture has to stay where it was constructed.
  explicit GoogleSignInFixture(const QVariantMap& info = defaultInfo()) {
    Provider::Options options;
    options.infoDictionary = info;
    options.endpoints = {fake.backend.googleAuthorizationURL(), fake.backend.googleTokenURL()};
    options.openBrowser = [this](const QUrl& url) { return openBrowser(url); };
    // Nothing is really timed. The delay and the callback are kept until fireTimers(), so the
    // five-minute case runs at once.
    options.startTimer = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
      timerDelays.append(delay);
      timers.append({QPointer<QObject>(context), std::move(fire)});
    };
    provider = std::make_shared<Provider>(std::move(options));

    // Starts from the default dependencies and replaces just the provider, the window and the
    // failure report, so the rest of the sign-in is the service's ordinary path over the fake back
    // end.
    AuthService::Dependencies deps = AuthService::Dependencies::defaults(
        fake.env, &fake.session,
        std::make_shared<AccountEndpoints>(fake.env, [this] { return fake.session.authorizedClient(); }));
    // Shared with the fixture, which lets a test cancel the sign-in or ask isSigningIn() while the
    // service is using the same provider.
    deps.googleIdentityProvider = provider;
    deps.presentationWindowProvider = [this] { return &window; };
    deps.reportSignInFailure = [this](const std::exception_ptr& error, const QString& source) {
      reports.append({error, source});
    };
    service = std::make_unique<AuthService>(std::move(deps));
  }

  // Stands in for the system browser. The result only says whether a browser was started; the
  // visit itself goes on in the event loop after this returns, so a page may arrive later than the
  // outcome of the sign-in.
  bool openBrowser(const QUrl& url) {
    opened.append(url);
    if (onOpen) onOpen(url);
    if (!browserOpens) return false;
    if (!browserVisits) return true;
    QNetworkRequest request(url);
    // Redirects are followed unless they lead from https to http. This takes the visit from the
    // fake authorization page on to the loopback listener.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    // Finished comes for failed replies too, so an entry in pages means that the visit ended, not
    // that it went well. The reply is released with deleteLater() because it is still emitting its
    // signal here.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
      pages.append(reply->readAll());
      reply->deleteLater();
    });
    return true;
  }

  // Fires the timers still armed, as if their time had come.
  void fireTimers() {
    // The list is emptied before the first callback runs, so a timer armed by a callback waits for
    // the next call and none is fired twice.
    for (auto& [context, fire] : std::exchange(timers, {})) {
      if (context) fire();
    }
  }

  // Compares the path without its query, so "/google/token?x=1" would count as "/google/token".
  int requestsTo(const QString& path) const {
    int count = 0;
    for (const auto& request : fake.backend.requests()) count += QUrl(request.path).path() == path ? 1 : 0;
    return count;
  }
  // The form of the first token request, or an empty query if the endpoint was never reached. A
  // check that an item is absent therefore means something only next to one that finds an item.
  QUrlQuery tokenRequestForm() const {
    for (const auto& request : fake.backend.requests()) {
      if (request.path == QLatin1String("/google/token")) return QUrlQuery(QString::fromUtf8(request.body));
    }
    return {};
  }
  // The index must be in range, so tests check the number of reports first.
  QString reportedDescription(int index) const { return describeError(reports.at(index).first); }
};

TEST(GoogleSignIn, ApprovedInTheBrowserSignsInWithTheIssuedIDToken) {
  GoogleSignInFixture fixture;
  const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->kind, Kind::authenticated) << outcome.value->text.toStdString();

  // What the browser was asked to show: the authorization page with the scopes, the challenge and a loopback
  // redirect.
  ASSERT_EQ(fixture.opened.size(), 1);
  const QUrl page = fixture.opened.first();
  // The query differs for each sign-in, so the address is compared without it and the query items
  // one by one.
  EXPECT_EQ(page.adjusted(QUrl::RemoveQuery), fixture.fake.backend.googleAuthorizationURL());
  EXPECT_EQ(queryValue(page, "scope"), QStringLiteral("openid email profile"));
  EXPECT_EQ(queryValue(page, "code_challenge_method"), QStringLiteral("S256"));
  EXPECT_EQ(queryValue(page, "client_id"), QStringLiteral("desktop.apps"));
  EXPECT_EQ(QUrl(queryValue(page, "redirect_uri")).host(), QStringLiteral("127.0.0.1"));

  // The fake's token endpoint accepted the code only with the matching verifier; no secret was configured.
  ASSERT_EQ(fixture.fake.backend.issuedGoogleIDTokens().size(), 1);
  const QUrlQuery form = fixture.tokenRequestForm();
  EXPECT_FALSE(form.queryItemValue(QStringLiteral("code_verifier")).isEmpty());
  EXPECT_FALSE(form.hasQueryItem(QStringLiteral("client_secret")));
  EXPECT_FALSE(form.hasQueryItem(QStringLiteral("audience")));

  // The back end's Google login got that token, and the pair it issued is stored.
  const auto& requests = fixture.fake.backend.requests();
  // The back end sees other requests as well, so the login is searched for by its path and must be
  // found before its body is read.
  const auto login = std::find_if(requests.begin(), requests.end(), [](const auto& request) {
    return request.path == QLatin1String("/v1/auth/oauth/google");
  });
  ASSERT_NE(login, requests.end());
  EXPECT_EQ(QJsonDocument::fromJson(login->body).object().value("idToken").toString(),
            fixture.fake.backend.issuedGoogleIDTokens().first());
  EXPECT_TRUE(fixture.fake.store->loadAccessToken().has_value());
  EXPECT_TRUE(fixture.reports.isEmpty());
  EXPECT_FALSE(fixture.provider->isSigningIn());

  // The browser was shown a page, and the listener is gone with the sign-in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.pages.isEmpty(); }, test::kHangMilliseconds));
  EXPECT_FALSE(accepts(QHostAddress(QHostAddress::LocalHost), redirectPort(page)));
}

TEST(GoogleSignIn, TheClientSecretAndServerClientGoOnlyToTheTokenEndpointAndNeverToTheLog) {
  const QString secret = QStringLiteral("GOCSPX-not-a-real-secret");
  QVariantMap info = GoogleSignInFixture::defaultInfo();
  // The secret is wrapped in two spaces and a newline. The form below must hold it without them,
  // which shows that the entry is trimmed before use.
  info.insert(QStringLiteral("GoogleOAuthClientSecret"), QStringLiteral("  %1\n").arg(secret));
  info.insert(QStringLiteral("GoogleOAuthServerClientID"), QStringLiteral("server.apps"));
  GoogleSignInFixture fixture(info);
  // The refusal drives the sign-in down its failure path, where details of the request would be
  // most likely to end up in the log.
  fixture.fake.backend.script("POST", QStringLiteral("/google/token"),
                              Response::json(400, R"({"error":"invalid_client"})"));
  // Capturing begins before the sign-in, so the lines it writes are among those searched below.
  test::LogCapture log;
  const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->text, QString::fromUtf8(GoogleSignInFailure::kFailed));

  const QUrlQuery form = fixture.tokenRequestForm();
  EXPECT_EQ(form.queryItemValue(QStringLiteral("client_secret"), QUrl::FullyDecoded), secret);
  EXPECT_EQ(form.queryItemValue(QStringLiteral("audience"), QUrl::FullyDecoded), QStringLiteral("server.apps"));
  // The page address goes through the browser, so the secret must not be part of it.
  EXPECT_FALSE(QUrlQuery(fixture.opened.first()).hasQueryItem(QStringLiteral("client_secret")));
  // With no lines captured, the loops below would pass without having checked anything.
  ASSERT_FALSE(log.lines().isEmpty());
  for (const auto& line : log.lines()) EXPECT_FALSE(line.text.contains(secret)) << line.text.toStdString();
  for (const auto& line : log.lines())
    EXPECT_FALSE(line.text.contains(QStringLiteral("4/fake-code"))) << line.text.toStdString();
}

// Every way the browser sign-in fails: the text the user reads, whether the token endpoint and the back end's Google
// login were reached, and that the failure was reported under "google".
TEST(GoogleSignIn, FailuresTellTheUserWhatHappened) {
  // arrange changes a fresh fixture before the sign-in starts. tokenRequests is 0 where the
  // sign-in must end before the code is exchanged, and 1 where the exchange itself goes wrong.
  struct Case {
    const char* name;
    std::function<void(GoogleSignInFixture&)> arrange;
    QString text;
    int tokenRequests;
  };
  const QList<Case> cases{
      {"the user refuses consent",
       [](GoogleSignInFixture& f) { f.fake.backend.setGoogleConsent(test::FakeBackend::GoogleConsent::refuse); },
       QString::fromUtf8(GoogleSignInFailure::kDenied), 0},
      {"a redirect with another state is refused",
       [](GoogleSignInFixture& f) { f.fake.backend.setGoogleConsent(test::FakeBackend::GoogleConsent::forgeState); },
       QString::fromUtf8(GoogleSignInFailure::kFailed), 0},
      {"the token endpoint fails",
       [](GoogleSignInFixture& f) {
         f.fake.backend.script("POST", QStringLiteral("/google/token"), Response::html(503));
       },
       QString::fromUtf8(GoogleSignInFailure::kFailed), 1},
      {"the token endpoint answers an error in a 200",
       [](GoogleSignInFixture& f) {
         // Status 200 alone is no success: the body has to be read for an error as well.
         f.fake.backend.script("POST", QStringLiteral("/google/token"),
                               Response::json(200, R"({"error":"invalid_grant"})"));
       },
       QString::fromUtf8(GoogleSignInFailure::kFailed), 1},
      {"the token answer has no ID token",
       [](GoogleSignInFixture& f) {
         // The answer is well formed and holds an access token, but without an ID token there is
         // nothing to hand to the back end. This row alone expects the text about configuration.
         f.fake.backend.script("POST", QStringLiteral("/google/token"),
                               Response::json(200, R"({"access_token":"ya29","token_type":"Bearer","expires_in":60})"));
       },
       kNotConfigured, 1},
      {"no browser can be opened", [](GoogleSignInFixture& f) { f.browserOpens = false; },
       QString::fromUtf8(GoogleSignInFailure::kBrowserUnavailable), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleSignInFixture fixture;
    c.arrange(fixture);
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->kind, Kind::failed);
    EXPECT_EQ(outcome.value->text, c.text);
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/google/token")), c.tokenRequests);
    // Whatever went wrong, the back end's login is never called and no access token is stored.
    EXPECT_EQ(fixture.requestsTo(QStringLiteral("/v1/auth/oauth/google")), 0);
    EXPECT_FALSE(fixture.fake.store->loadAccessToken().has_value());
    ASSERT_EQ(fixture.reports.size(), 1);
    EXPECT_EQ(fixture.reports.first().second, QStringLiteral("google"));
    EXPECT_FALSE(fixture.provider->isSigningIn());
  }
}

// A refused consent and a redirect of another sign-in still answer the browser, with a page that sends the person
// back to the application.
TEST(GoogleSignIn, ARedirectThatSignsNobodyInAnswersTheBrowserWithAPageBackToTheApp) {
  // The words are a fragment of the page that only the matching reason should produce, so the two
  // pages cannot be swapped unnoticed.
  const std::pair<test::FakeBackend::GoogleConsent, const char*> cases[] = {
      {test::FakeBackend::GoogleConsent::refuse, "didn't go through"},
      {test::FakeBackend::GoogleConsent::forgeState, "out of date"},
  };
  for (const auto& [consent, words] : cases) {
    SCOPED_TRACE(words);
    GoogleSignInFixture fixture;
    fixture.fake.backend.setGoogleConsent(consent);
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->kind, Kind::failed);
    // The outcome may come before the browser has read its page, so the test waits for the page
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.pages.isEmpty(); }, test::kHangMilliseconds));
    const QString page = QString::fromUtf8(fixture.pages.first());
    EXPECT_TRUE(page.contains(QString::fromLatin1(words))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("go back to Vorn Studio"))) << page.toStdString();
  }
}

TEST(GoogleSignIn, AMissingClientIdentifierFailsBeforeTheBrowserOpens) {
  // Four entries that count as no identifier. The number is refused although QVariant could
  // convert it to text, and the last is a build variable that was never filled in.
  const QList<std::pair<const char*, QVariant>> entries{
      {"missing", QVariant()},
      {"blank", QStringLiteral(" \n\t")},
      {"not text", 42},
      {"an unexpanded build reference", QStringLiteral("$(GOOGLE_OAUTH_CLIENT_ID)")},
  };
  for (const auto& [name, value] : entries) {
    SCOPED_TRACE(name);
    QVariantMap info;
    // An invalid QVariant stands for a key that is absent, as opposed to one with an empty value.
    if (value.isValid()) info.insert(QStringLiteral("GoogleOAuthClientID"), value);
    GoogleSignInFixture fixture(info);
    const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->text, kNotConfigured);
    EXPECT_TRUE(fixture.opened.isEmpty());
    ASSERT_EQ(fixture.reports.size(), 1);
    // The user gets the general text, while the report names the entry that has to be set.
    EXPECT_TRUE(fixture.reportedDescription(0).contains(QStringLiteral("GoogleOAuthClientID is not configured.")))
        << fixture.reportedDescription(0).toStdString();
  }
}

TEST(GoogleSignIn, ReadingBuildEntries) {
  // The value is trimmed, so "  id.apps \n" gives "id.apps", and a space in front does not hide a
  // build reference. Only "$(" marks such a reference: "$id" is an ordinary value and is kept.
  const QList<std::tuple<const char*, QVariant, std::optional<QString>>> rows{
      {"trimmed", QStringLiteral("  id.apps \n"), QStringLiteral("id.apps")},
      {"missing", QVariant(), std::nullopt},
      {"empty", QString(), std::nullopt},
      {"a number", 7, std::nullopt},
      {"a build reference", QStringLiteral(" $(SERVER_ID)"), std::nullopt},
      {"a dollar without the parenthesis", QStringLiteral("$id"), QStringLiteral("$id")},
  };
  for (const auto& [name, value, expected] : rows) {
    SCOPED_TRACE(name);
    QVariantMap info;
    if (value.isValid()) info.insert(QStringLiteral("K"), value);
    EXPECT_EQ(Provider::infoPlistString(info, QStringLiteral("K")), expected);
  }
  // Where infoPlistString() answers with nothing, the required form throws. Reaching the line
  // after the call is itself a failure.
  try {
    Provider::requiredInfoPlistString({}, QStringLiteral("GoogleOAuthClientID"));
    ADD_FAILURE() << "no error";
  } catch (const VornError& error) {
    EXPECT_EQ(error.kind(), VornError::Kind::configuration);
    EXPECT_EQ(error.text(), QStringLiteral("GoogleOAuthClientID is not configured."));
  }

  // Configured once: the entries read first are the ones kept.
  Provider::Options options;
  options.infoDictionary = {{QStringLiteral("GoogleOAuthClientID"), QStringLiteral("first.apps")}};
  Provider provider(options);
  EXPECT_EQ(provider.configureIfNeeded().clientID, QStringLiteral("first.apps"));
  EXPECT_EQ(provider.configureIfNeeded().serverClientID, std::nullopt);
  EXPECT_EQ(provider.configureIfNeeded().clientSecret, std::nullopt);
}

TEST(GoogleSignIn, LeftUnfinishedInTheBrowserItEndsAfterFiveMinutes) {
  GoogleSignInFixture fixture;
  fixture.browserVisits = false;
  // Runs up to the browser, where nobody finishes it.
  QCoro::Task<AuthResult> task = fixture.service->signInWithGoogle();
  // An armed timer shows that the sign-in has got far enough to be timed out. The task is kept in
  // a variable meanwhile, so that it can be awaited after the timer fires.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.timers.isEmpty(); }, test::kHangMilliseconds));
  ASSERT_EQ(fixture.timerDelays, QList<std::chrono::milliseconds>{std::chrono::minutes(5)});
  EXPECT_TRUE(fixture.provider->isSigningIn());
  const quint16 port = redirectPort(fixture.opened.first());
  // The listener must be open now, or finding it closed after the timeout would prove nothing.
  EXPECT_TRUE(accepts(QHostAddress(QHostAddress::LocalHost), port));

  fixture.fireTimers();
  const auto outcome = test::awaitTask(std::move(task));
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->text, QStringLiteral("Google sign-in wasn't completed in the browser."));
  EXPECT_FALSE(fixture.provider->isSigningIn());
  EXPECT_FALSE(accepts(QHostAddress(QHostAddress::LocalHost), port));
  // Running out of time counts as a failure and is reported, unlike a cancellation.
  EXPECT_EQ(fixture.reports.size(), 1);
}

TEST(GoogleSignIn, StartingAgainEndsTheUnfinishedSignInAndTheNewOneCompletes) {
  GoogleSignInFixture fixture;
  fixture.browserVisits = false;
  // Held until after the second sign-in, because its outcome is only settled when that one starts.
  QCoro::Task<AuthResult> first = fixture.service->signInWithGoogle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.opened.size() == 1; }, test::kHangMilliseconds));

  // Switched on between the two sign-ins, so only the second one gets a browser that visits the
  // page.
  fixture.browserVisits = true;
  const auto second = test::awaitTask(fixture.service->signInWithGoogle());
  const auto firstOutcome = test::awaitTask(std::move(first));
  ASSERT_TRUE(firstOutcome.succeeded());
  EXPECT_EQ(firstOutcome.value->text, QString::fromUtf8(GoogleSignInFailure::kNotCompleted));
  ASSERT_TRUE(second.succeeded());
  EXPECT_EQ(second.value->kind, Kind::authenticated) << second.value->text.toStdString();
  // The first sign-in's timer no longer counts.
  fixture.fireTimers();
  // The one report belongs to the first sign-in, which was replaced. Firing what is left of the
  // timers adds none for either.
  EXPECT_EQ(fixture.reports.size(), 1);
}

TEST(GoogleSignIn, CancellingEndsTheSignInQuietly) {
  GoogleSignInFixture fixture;
  fixture.browserVisits = false;
  QCoro::Task<AuthResult> task = fixture.service->signInWithGoogle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.opened.size() == 1; }, test::kHangMilliseconds));
  // Cancelled only after the browser was opened, so there is a sign-in under way to end.
  fixture.provider->cancel();
  const auto outcome = test::awaitTask(std::move(task));
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->text, QStringLiteral("cancelled"));
  EXPECT_TRUE(fixture.reports.isEmpty());
}

TEST(GoogleSignIn, AProviderDestroyedMidwayEndsItsSignInAsCancelled) {
  Provider::Options options;
  options.infoDictionary = GoogleSignInFixture::defaultInfo();
  // These addresses are only needed to form the page: the browser hook below counts its calls and
  // loads nothing, so no answer ever comes.
  options.endpoints = {QUrl(QStringLiteral("http://127.0.0.1:9/auth")),
                       QUrl(QStringLiteral("http://127.0.0.1:9/token"))};
  int opened = 0;
  options.openBrowser = [&opened](const QUrl&) { return ++opened > 0; };
  auto provider = std::make_shared<Provider>(std::move(options));
  QCoro::Task<QString> task = provider->signIn(nullptr);
  // No event loop has run yet, so signIn() must reach the browser before it first suspends.
  ASSERT_EQ(opened, 1);
  // Gives up the test's reference while the task is still waiting for the redirect. The task must
  // then end with an error instead of waiting on an object that is gone.
  provider.reset();
  const auto outcome = test::awaitTask(std::move(task));
  ASSERT_TRUE(outcome.finished);
  const auto error = outcome.errorAs<VornError>();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->text(), QStringLiteral("cancelled"));
}

TEST(GoogleSignIn, TheRedirectListenerIsUnreachableOffLoopback) {
  QList<QHostAddress> outside;
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    // Only IPv4 addresses are tried, as the redirect names 127.0.0.1.
    if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) outside.append(address);
  }
  if (outside.isEmpty()) GTEST_SKIP() << "this machine has no address besides loopback";

  GoogleSignInFixture fixture;
  QList<bool> reachable;
  // Probes from inside the browser hook, while the listener is waiting and before the visit uses
  // it up. Loopback goes last and serves as the control: if it were refused too, the refusals
  // elsewhere would say nothing about how the listener is bound.
  fixture.onOpen = [&](const QUrl& page) {
    for (const QHostAddress& address : outside) reachable.append(accepts(address, redirectPort(page)));
    reachable.append(accepts(QHostAddress(QHostAddress::LocalHost), redirectPort(page)));
  };
  const auto outcome = test::awaitTask(fixture.service->signInWithGoogle());
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->kind, Kind::authenticated);
  // One result for each outside address and one for loopback, so two outside addresses give three.
  // A second opening of the browser would make the number wrong.
  ASSERT_EQ(reachable.size(), outside.size() + 1);
  EXPECT_TRUE(reachable.last()) << "loopback";
  for (int i = 0; i < outside.size(); ++i) EXPECT_FALSE(reachable.at(i)) << outside.at(i).toString().toStdString();
}

TEST(GoogleSignIn, TheBuildSettingsAreReadByTheApplicationsProvider) {
  // Unset in a default build: the application's provider then fails as not configured, before any browser.
  const QVariantMap settings = googleSignInBuildSettings();
  // An empty map passes. What is tested is that no other key appears and that a setting without a
  // value is left out rather than stored empty.
  for (const QString& key : settings.keys()) {
    EXPECT_TRUE(key == QLatin1String("GoogleOAuthClientID") || key == QLatin1String("GoogleOAuthServerClientID") ||
                key == QLatin1String("GoogleOAuthClientSecret"))
        << key.toStdString();
    EXPECT_FALSE(settings.value(key).toString().isEmpty());
  }
  const std::shared_ptr<GoogleSignInIdentityProvider> provider = makeGoogleIdentityProvider({});
  // Awaited on the provider itself, so the error arrives as a VornError with its own text and not
  // as the service's message for the user.
  const auto outcome = test::awaitTask(provider->signIn(nullptr));
  const auto error = outcome.errorAs<VornError>();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->text(), QStringLiteral("GoogleOAuthClientID is not configured."));
}

}  // namespace
}  // namespace vorn
