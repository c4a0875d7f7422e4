/*
 * Drives PushNotificationService against a scripted notification centre, a fake back end and a
 * settings file in a temporary directory. A device token enters through handleDeviceToken; if a
 * session exists and the stored registration does not match, a POST to /v1/devices follows, and
 * the device id and a signature of environment and token are saved in the settings. That work
 * finishes on the event loop, so the tests put a QSignalSpy on backgroundWorkFinished before the
 * trigger and wait for it with settle. Signing out runs the other way: unregisterDevice comes
 * first and clearSession second. The last two tests cover how a notification's contents are read
 * and what a click on it sets off.
 */
#include "backend/push/PushNotificationService.h"

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "backend/records/DeviceRecords.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/FakeBackendSession.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::FakeBackend;
using Response = test::FakeHttpServer::Response;

// The same 32 bytes as raw data and as text; change both together. The leading zero byte matters:
// it must appear as "00" and must neither end the text nor be dropped from it.
const QByteArray kToken = QByteArray::fromHex("00ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef0102");
const QString kTokenText = QStringLiteral("00ff10abcdef0123456789abcdef0123456789abcdef0123456789abcdef0102");

// The desktop's side, scripted: what it answers to the permission request and what the service asked of it.
class ScriptedCenter final : public RemoteNotificationCenter {
 public:
  // First whether permission was granted, then the error text if the request itself failed. It is
  // read when the service asks, so a test has to set it before start().
  Authorization answer{true, std::nullopt};
  int registrations = 0;
  int activations = 0;
  QList<QUrl> opened;

  // Never suspends, so the answer is ready as soon as the call returns.
  QCoro::Task<Authorization> requestAuthorization() override { co_return answer; }
  void registerForRemoteNotifications() override { ++registrations; }
  void activateApplication() override { ++activations; }
  // Reports success for whatever it is given. A false from openAnnouncementLink therefore comes
  // from the service's own refusal, and `opened` shows that the link never got this far.
  bool openLink(const QUrl& url) override {
    opened.append(url);
    return true;
  }
};

// Member order matters: the settings file needs the directory, and the service is given the
// centre, the settings and the base class's session. Being last, the service is also destroyed
// first, while everything it was handed still exists.
struct PushFixture : test::FakeBackendSession {
  test::TempDir dir;
  QSettings defaults{dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat};
  std::shared_ptr<ScriptedCenter> center = std::make_shared<ScriptedCenter>();
  PushNotificationService service{center, &defaults, session};

  // The build info is set outside the fixture's own members and would outlive it, so the
  // destructor empties it again; otherwise the next test would start with this environment.
  PushFixture() { setBuildInfoDictionary({{QStringLiteral("VornAPNSEnvironment"), QStringLiteral("production")}}); }
  ~PushFixture() { setBuildInfoDictionary({}); }

  // Writes the two keys as an earlier registration would have left them. The signature has the
  // form "environment:token in hex", such as "production:00".
  void storeRegistration(const QString& id, const QString& signature) {
    defaults.setValue(QLatin1String(PushNotificationService::kRegisteredDeviceIdKey), id);
    defaults.setValue(QLatin1String(PushNotificationService::kLastRegisteredTokenKey), signature);
  }
  // A missing key reads as an empty string here, so tests that a key was removed use hasStored
  // instead.
  QString stored(const char* key) const { return defaults.value(QLatin1String(key)).toString(); }
  bool hasStored(const char* key) const { return defaults.contains(QLatin1String(key)); }
  // Runs the event loop until the service's background work has ended `count` times.
  bool settle(QSignalSpy& finished, int count = 1) {
    // The count covers the spy's whole life and not the time since the last call: a test that has
    // already waited for one registration passes 2 to wait for the next piece of work. Signals
    // that arrived earlier satisfy the loop at once. The five seconds limit each wait, not the sum
    // of them.
    while (finished.count() < count) {
      if (!finished.wait(5000)) return false;
    }
    return true;
  }
  // Reduces each request to a line such as "POST /v1/devices", in order of arrival. signIn() adds
  // no line, as the expected lists below show.
  QList<QByteArray> sent() const {
    QList<QByteArray> lines;
    for (const auto& request : backend.requests()) lines.append(request.method + ' ' + request.path.toUtf8());
    return lines;
  }
};

TEST(PushNotificationService, TokenBytesBecomeLowerCaseHex) {
  EXPECT_EQ(PushNotificationService::tokenText(QByteArray()), QString());
  EXPECT_EQ(PushNotificationService::tokenText(QByteArray::fromHex("00ff0a")), QStringLiteral("00ff0a"));
  EXPECT_EQ(PushNotificationService::tokenText(kToken), kTokenText);
  EXPECT_EQ(PushNotificationService::tokenText(kToken).size(), 64);
}

TEST(PushNotificationService, RegistersExactlyWhenNoMatchingRegistrationIsStored) {
  // The signature that counts as up to date. It joins environment and token, so a change in either
  // one makes the stored registration stale.
  const QString current = QStringLiteral("production:") + kTokenText;
  // A matching signature is not enough by itself: without the device id a new registration is
  // made, since that id is what a later DELETE addresses. In the last row token and session are
  // both there, yet nothing is sent because the build names no environment.
  const struct {
    const char* name;
    bool deliverToken;
    bool signedIn;
    std::optional<QString> storedID;
    std::optional<QString> storedSignature;
    bool environmentNamed;
    bool registers;
  } rows[] = {
      {"no device token", false, true, std::nullopt, std::nullopt, true, false},
      {"nobody signed in", true, false, std::nullopt, std::nullopt, true, false},
      {"the same registration", true, true, QStringLiteral("dev_9"), current, true, false},
      {"the signature without an id", true, true, std::nullopt, current, true, true},
      {"another environment", true, true, QStringLiteral("dev_9"), QStringLiteral("development:") + kTokenText, true,
       true},
      {"another token", true, true, QStringLiteral("dev_9"), QStringLiteral("production:00"), true, true},
      {"a build that names no environment", true, true, std::nullopt, std::nullopt, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new fixture for each row, so that neither stored keys nor recorded requests carry over
    // from the row before.
    PushFixture fixture;
    // Takes effect although the service has already been built, because the environment is looked
    // up when a registration is due and not in the constructor.
    if (!row.environmentNamed) setBuildInfoDictionary({});
    if (row.signedIn) fixture.signIn();
    if (row.storedID) fixture.defaults.setValue(QLatin1String(PushNotificationService::kRegisteredDeviceIdKey), *row.storedID);
    if (row.storedSignature) {
      fixture.defaults.setValue(QLatin1String(PushNotificationService::kLastRegisteredTokenKey), *row.storedSignature);
    }
    QSignalSpy finished(&fixture.service, &PushNotificationService::backgroundWorkFinished);
    test::LogCapture log;
    if (row.deliverToken) {
      fixture.service.handleDeviceToken(kToken);
    } else {
      // With no token delivered, the service has to be asked directly; handleDeviceToken makes the
      // same decision by itself when a token arrives.
      fixture.service.registerIfNeeded();
    }
    if (!row.registers) {
      // The decision is made before registerIfNeeded() returns: no work was started.
      QCoreApplication::processEvents();
      EXPECT_EQ(finished.count(), 0);
      EXPECT_TRUE(fixture.backend.requests().isEmpty());
      if (!row.environmentNamed) {
        EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.network")).join('\n').contains("Push registration skipped"));
      }
      continue;
    }
    ASSERT_TRUE(fixture.settle(finished));
    EXPECT_EQ(fixture.sent(), (QList<QByteArray>{"POST /v1/devices"}));
    const QJsonObject body = QJsonDocument::fromJson(fixture.backend.requests().last().body).object();
    EXPECT_EQ(body.value(QStringLiteral("apnsToken")).toString(), kTokenText);
    EXPECT_EQ(body.value(QStringLiteral("apnsEnvironment")).toString(), QStringLiteral("production"));
    EXPECT_EQ(body.value(QStringLiteral("platform")).toString(), QStringLiteral("macos"));
    // Both keys must be replaced together. In the "another environment" row the stored development
    // signature and "dev_9" give way to the current signature and "dev_1", the id the fake back
    // end hands to a fixture's first device.
    EXPECT_EQ(fixture.stored(PushNotificationService::kLastRegisteredTokenKey), current);
    EXPECT_EQ(fixture.stored(PushNotificationService::kRegisteredDeviceIdKey), QStringLiteral("dev_1"));
    EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.network")).contains(QStringLiteral("Registered push device")));
  }
}

TEST(PushNotificationService, ATokenThatCameBeforeTheSignInRegistersAfterIt) {
  PushFixture fixture;
  QSignalSpy finished(&fixture.service, &PushNotificationService::backgroundWorkFinished);
  // Nobody is signed in, so the token is merely remembered. The later registerIfNeeded() passes no
  // token and can succeed only with the remembered one.
  fixture.service.handleDeviceToken(kToken);
  EXPECT_EQ(fixture.service.currentDeviceToken(), kTokenText);
  fixture.signIn();
  fixture.service.registerIfNeeded();
  ASSERT_TRUE(fixture.settle(finished));
  EXPECT_EQ(fixture.stored(PushNotificationService::kRegisteredDeviceIdKey), QStringLiteral("dev_1"));
}

TEST(PushNotificationService, ARegistrationRefusedWith401RenewsTheTokenOnceAndRepeats) {
  PushFixture fixture;
  fixture.signIn();
  // The scripted refusal serves a single request; the repeated POST gets the fake's ordinary
  // answer and succeeds.
  fixture.backend.script("POST", QStringLiteral("/v1/devices"),
                         Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Expired")));
  QSignalSpy finished(&fixture.service, &PushNotificationService::backgroundWorkFinished);
  fixture.service.handleDeviceToken(kToken);
  ASSERT_TRUE(fixture.settle(finished));
  EXPECT_EQ(fixture.sent(), (QList<QByteArray>{"POST /v1/devices", "POST /v1/auth/refresh", "POST /v1/devices"}));
  // The repeat must carry the token obtained by the refresh. Sending the refused one again would
  // leave the order of requests right and still be wrong.
  EXPECT_EQ(fixture.backend.requests().last().headers.value("authorization"), "Bearer access-2");
  EXPECT_EQ(fixture.stored(PushNotificationService::kRegisteredDeviceIdKey), QStringLiteral("dev_1"));
}

TEST(PushNotificationService, AFailedRegistrationIsLoggedAndLeavesTheStoredOneAlone) {
  PushFixture fixture;
  fixture.signIn();
  // This signature differs from that of the token delivered below, which is what makes the service
  // attempt a registration at all.
  fixture.storeRegistration(QStringLiteral("dev_old"), QStringLiteral("production:00"));
  fixture.backend.script("POST", QStringLiteral("/v1/devices"),
                         Response::errorEnvelope(400, QStringLiteral("VALIDATION_FAILED"), QStringLiteral("No")));
  test::LogCapture log;
  QSignalSpy finished(&fixture.service, &PushNotificationService::backgroundWorkFinished);
  fixture.service.handleDeviceToken(kToken);
  // The finished signal comes after a failure too; without it this wait would run into its time
  // limit.
  ASSERT_TRUE(fixture.settle(finished));
  // Because the old signature stays, it still does not match the current token, and the next
  // registerIfNeeded() will try again. Saving the new one before the answer would suppress that.
  EXPECT_EQ(fixture.stored(PushNotificationService::kRegisteredDeviceIdKey), QStringLiteral("dev_old"));
  EXPECT_EQ(fixture.stored(PushNotificationService::kLastRegisteredTokenKey), QStringLiteral("production:00"));
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.network")).join('\n').contains("Device registration failed"));
}

TEST(PushNotificationService, SigningOutForgetsTheRegistrationAndStillReachesTheBackEnd) {
  const struct {
    const char* name;
    bool signedIn;
    // Empty means the fake answers by itself and deletes the device; a value replaces that answer
    // and leaves the device in place.
    std::optional<Response> deleteAnswer;
    QList<QByteArray> expectedRequests;
    bool logsFailure;
  } rows[] = {
      {"the deletion succeeds", true, std::nullopt, {"DELETE /v1/devices/dev_1"}, false},
      {"the deletion fails", true, Response::html(500), {"DELETE /v1/devices/dev_1"}, true},
      {"nobody was signed in", false, std::nullopt, {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PushFixture fixture;
    fixture.signIn();
    QSignalSpy finished(&fixture.service, &PushNotificationService::backgroundWorkFinished);
    fixture.service.handleDeviceToken(kToken);
    ASSERT_TRUE(fixture.settle(finished));
    ASSERT_EQ(fixture.backend.devices().size(), 1);
    // This row registers while signed in and loses the session afterwards. A stored id thus meets
    // a missing session: the keys must go, but no DELETE can be authorised.
    if (!row.signedIn) fixture.session.clearSession();
    if (row.deleteAnswer) fixture.backend.script("DELETE", QStringLiteral("/v1/devices/{id}"), *row.deleteAnswer);
    // Marks where sign-out begins, so that the registration's own POST is not compared with the
    // expected requests.
    const qsizetype before = fixture.backend.requests().size();
    test::LogCapture log;

    // Sign-out: the registration first, then the session's tokens, in one turn.
    fixture.service.unregisterDevice();
    fixture.session.clearSession();
    // Checked before the event loop runs again: the registration is forgotten at once, whatever
    // the back end answers later.
    EXPECT_FALSE(fixture.hasStored(PushNotificationService::kRegisteredDeviceIdKey));
    EXPECT_FALSE(fixture.hasStored(PushNotificationService::kLastRegisteredTokenKey));
    if (!row.expectedRequests.isEmpty()) {
      // Two in total: the registration above and now the deletion.
      ASSERT_TRUE(fixture.settle(finished, 2));
    }
    // Gives a request that should not exist the chance to show up in the row that expects none.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.sent().mid(before), row.expectedRequests);
    if (!row.expectedRequests.isEmpty()) {
      EXPECT_TRUE(fixture.backend.requests().last().headers.value("authorization").startsWith("Bearer access-"));
    }
    // The device disappears from the back end in the first row alone. A 500 leaves it there, and
    // so does a sign-out without a session, although the local keys are gone in all three.
    EXPECT_EQ(fixture.backend.devices().isEmpty(), row.signedIn && !row.deleteAnswer);
    EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.network")).join('\n').contains("Device deregistration failed"),
              row.logsFailure);
    // The token stays for the next sign-in.
    EXPECT_EQ(fixture.service.currentDeviceToken(), kTokenText);
  }
}

TEST(PushNotificationService, StartAsksForPermissionAndFollowsSessionInvalidation) {
  const struct {
    const char* name;
    RemoteNotificationCenter::Authorization answer;
    int registrations;
    const char* logged;
  } rows[] = {
      {"granted", {true, std::nullopt}, 1, nullptr},
      {"denied", {false, std::nullopt}, 0, "Push authorization denied by user"},
      {"the request failed", {false, QStringLiteral("no daemon")}, 0, "Push authorization request failed — no daemon"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PushFixture fixture;
    fixture.center->answer = row.answer;
    test::LogCapture log;
    fixture.service.start();
    // The second call must change nothing: with permission granted, the centre still counts one
    // registration and not two.
    fixture.service.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.center->registrations, row.registrations);
    if (row.logged) {
      EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.network")).join('\n').contains(row.logged));
    }
    fixture.storeRegistration(QStringLiteral("dev_7"), QStringLiteral("production:00"));
    // No events are processed between this signal and the checks, so the keys must be removed
    // within the emit itself. The denied and failed rows expect the same, which means that
    // following the session does not depend on the permission.
    Q_EMIT AuthSessionNotifier::shared().sessionInvalidated(QStringLiteral("AUTH_REFRESH_REUSE_DETECTED"));
    EXPECT_FALSE(fixture.hasStored(PushNotificationService::kRegisteredDeviceIdKey));
    EXPECT_FALSE(fixture.hasStored(PushNotificationService::kLastRegisteredTokenKey));
  }
}

TEST(PushNotificationPayload, ReadsWhatTheNotificationCarries) {
  using Category = PushNotificationCategory;
  // The category decides whether there is a payload at all, and it must match exactly, including
  // case. A job id or link of the wrong type costs just that field: a jobId of 7 still gives a
  // jobFailed payload, without an id.
  const struct {
    const char* name;
    QVariantMap userInfo;
    std::optional<PushNotificationPayload> expected;
  } rows[] = {
      {"a job with its id", {{"category", "job.succeeded"}, {"jobId", "job_1"}},
       PushNotificationPayload{Category::jobSucceeded, QStringLiteral("job_1"), std::nullopt}},
      {"an empty job id", {{"category", "job.succeeded"}, {"jobId", ""}},
       PushNotificationPayload{Category::jobSucceeded, std::nullopt, std::nullopt}},
      {"a job id that is a number", {{"category", "job.failed"}, {"jobId", 7}},
       PushNotificationPayload{Category::jobFailed, std::nullopt, std::nullopt}},
      {"a category in other letters", {{"category", "Job.Succeeded"}}, std::nullopt},
      {"a category that is not a text", {{"category", 1}}, std::nullopt},
      {"no category", {{"jobId", "job_1"}}, std::nullopt},
      {"an announcement link", {{"category", "marketing.announcement"}, {"url", "https://vorn.studio/news"}},
       PushNotificationPayload{Category::marketingAnnouncement, std::nullopt, QUrl("https://vorn.studio/news")}},
      {"a link that is a number", {{"category", "marketing.announcement"}, {"url", 42}},
       PushNotificationPayload{Category::marketingAnnouncement, std::nullopt, std::nullopt}},
      {"the other categories", {{"category", "billing.payment_failed"}},
       PushNotificationPayload{Category::billingPaymentFailed, std::nullopt, std::nullopt}},
      {"a suspension", {{"category", "account.suspended"}},
       PushNotificationPayload{Category::accountSuspended, std::nullopt, std::nullopt}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PushNotificationPayload::fromUserInfo(row.userInfo), row.expected);
  }
}

TEST(PushNotificationService, ClicksReachTheTapHandlerAndOnlyWebLinksOpen) {
  PushFixture fixture;
  QList<PushNotificationPayload> tapped;
  fixture.service.tapHandler = [&](const PushNotificationPayload& payload) { tapped.append(payload); };
  int completions = 0;
  fixture.service.didReceiveNotificationResponse({{"category", "job.failed"}, {"jobId", "job_2"}}, [&] { ++completions; });
  // This category does not parse, so there is no tap and no activation, but the completion handler
  // must run all the same. Hence two completions below against one tap and one activation.
  fixture.service.didReceiveNotificationResponse({{"category", "JOB.FAILED"}}, [&] { ++completions; });
  QCoreApplication::processEvents();
  EXPECT_EQ(completions, 2);
  ASSERT_EQ(tapped.size(), 1);
  EXPECT_EQ(tapped.first().jobID, QStringLiteral("job_2"));
  EXPECT_EQ(fixture.center->activations, 1);

  // Stays empty if the handler is never called, and the comparison below then fails instead of
  // reading a default.
  std::optional<PushNotificationService::PresentationOptions> shown;
  fixture.service.willPresentNotification([&](PushNotificationService::PresentationOptions options) { shown = options; });
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, PushNotificationService::Presentation::banner | PushNotificationService::Presentation::sound);

  const struct {
    const char* link;
    bool opens;
  } links[] = {{"https://vorn.studio/news", true}, {"http://vorn.studio/a", true}, {"file:///etc/passwd", false},
               {"vorn-helper://run?cmd=x", false},  {"javascript:alert(1)", false}, {"mailto:a@b.c", false}};
  for (const auto& row : links) {
    SCOPED_TRACE(row.link);
    // All rows share one fixture, so links opened by earlier rows would otherwise be counted
    // again.
    fixture.center->opened.clear();
    const auto payload = PushNotificationPayload::fromUserInfo({{"category", "marketing.announcement"}, {"url", row.link}});
    // Reading the payload does not judge the scheme: a file link is still a valid payload here. It
    // is refused when it is about to be opened, so code that uses the payload's link by another
    // route does not get that check.
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(fixture.service.openAnnouncementLink(*payload), row.opens);
    EXPECT_EQ(fixture.center->opened.size(), row.opens ? 1 : 0);
  }
  // The rule can also be asked of the centre's base class directly, without a service or a
  // payload.
  EXPECT_FALSE(RemoteNotificationCenter::isOpenableLink(QUrl("file:///etc/passwd")));
}

}  // namespace
}  // namespace vorn
