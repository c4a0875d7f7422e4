/*
 * Runs edit-lease clients against a fake back end and checks how they acquire, renew, lose and
 * give back a lease. Two things control time: `sleeper` records the heartbeat's pauses and decides
 * how many may end, and `wallNow` is the clock by which a lease expires. A test acquires, raises
 * `sleeper.passing` to let renewals go out, and compares the client's status with the requests and
 * leases the back end has seen. A request's outcome and the client's status are checked separately
 * because they can differ.
 */
#include "CloudPushFixture.h"
#include "GatedSleeper.h"

#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::CloudPushFixture;
using test::FakeHttpServer;
using LeaseStatus = ProjectLeaseClient::Status;
using Acquired = ProjectLeaseClient::AcquireOutcome;

// Lease clients of this computer ("this-device") over the live lease requests aimed at the fake back end.
struct LeaseFixture : CloudPushFixture {
  LeaseFixture() : CloudPushFixture(0) {}

  // The callbacks capture the fixture, so a client must be destroyed first, which declaring it
  // after the fixture ensures. Pauses go through `sleeper` and expiry is judged by `wallNow`, so a
  // test can move either one alone.
  std::unique_ptr<ProjectLeaseClient> makeClient(const QUuid& project, const QString& device = QStringLiteral("this-device")) {
    // This local hides the fixture's `client()` method, which is why the lambda below has to write
    // `this->client()`.
    auto client = std::make_unique<ProjectLeaseClient>(
        project, device,
        ProjectLeaseClient::liveExchanges(project, device, pushAPI, [this] { return this->client(); },
                                          []() -> QCoro::Task<QString> { co_return QStringLiteral("Vorn Studio (Test Rig)"); }),
        ProjectLeaseClient::kHeartbeatInterval, sleeper.sleeper());
    client->setWallClock([this] { return wallNow; });
    return client;
  }
  QString leasePath() const { return QStringLiteral("/v1/projects/") + projectText() + QStringLiteral("/lease"); }
  int leaseRequests(const QByteArray& method) const { return requestCount(method, leasePath()); }
  static FakeHttpServer::Response unreachable() {
    return FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("LEASE_SERVICE_DOWN"));
  }
  // Waits for the answer, so it does not suit a test that must act while the request is still
  // open. If no answer comes, the failure is recorded and `unavailable` stands in, letting the
  // test run on without reading an empty value.
  Acquired acquire(ProjectLeaseClient& client, bool force = false) {
    auto answer = test::awaitTask(client.acquire(force));
    EXPECT_TRUE(answer.succeeded());
    return answer.value.value_or(Acquired::unavailable());
  }

  test::GatedSleeper sleeper;
  // Starts at the real time, which keeps freshly granted leases in the future, and then stands
  // still until a test moves it.
  QDateTime wallNow = QDateTime::currentDateTimeUtc();
};

TEST(ProjectLeaseClient, AcquiresSendsTheDeviceAndRenewsEveryInterval) {
  LeaseFixture fx;
  // `passing` counts pauses from the start: two may end, and the third holds the heartbeat so that
  // the counts below are stable.
  fx.sleeper.passing = 2;
  auto client = fx.makeClient(fx.projectID);
  EXPECT_EQ(fx.acquire(*client), Acquired::granted());
  EXPECT_TRUE(client->holdsLease());
  // The newest request may already be a renewal, and that must not force its way in either.
  const QJsonObject body = QJsonDocument::fromJson(fx.backend.requests().last().body).object();
  EXPECT_EQ(body.value(QStringLiteral("force")), QJsonValue(false));
  // Two renewals pass, then the loop waits: each came one interval after the last.
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.sleeper.waits.size() == 3; }));
  EXPECT_EQ(fx.sleeper.waits, (QList<double>{30, 30, 30}));
  // One acquire and two renewals; the third pause has not ended, so no fourth request is sent.
  EXPECT_EQ(fx.leaseRequests("POST"), 3);
  EXPECT_TRUE(client->isHeartbeatRunning());
  // With the loop waiting, the client holds what the server last granted (a renewal may already have been under
  // way when the acquire answered).
  const auto lease = fx.backend.leases().value(fx.projectText());
  EXPECT_EQ(lease.deviceId, QStringLiteral("this-device"));
  EXPECT_EQ(lease.deviceName, QStringLiteral("Vorn Studio (Test Rig)"));
  EXPECT_EQ(client->status(), LeaseStatus::held(lease.expiresAt));

  test::awaitTask(client->release());
  EXPECT_EQ(fx.leaseRequests("DELETE"), 1);
  EXPECT_FALSE(fx.backend.leases().contains(fx.projectText()));
  EXPECT_EQ(client->status(), LeaseStatus::none());
  EXPECT_FALSE(client->isHeartbeatRunning());
  // The generation is 1 after one acquire, two renewals and one release, so renewals do not each
  // add to it.
  EXPECT_EQ(client->generation(), 1);
}

TEST(ProjectLeaseClient, AClientThatNeverHeldTheLeaseReleasesNothing) {
  LeaseFixture fx;
  auto client = fx.makeClient(fx.projectID);
  // Releasing without a lease must send nothing: there is no grant of this client's to give back.
  test::awaitTask(client->release());
  EXPECT_EQ(fx.leaseRequests("DELETE"), 0);
  EXPECT_EQ(client->status(), LeaseStatus::none());
}

TEST(ProjectLeaseClient, AGrantThatArrivesAfterAReleaseIsGivenBack) {
  LeaseFixture fx;
  auto client = fx.makeClient(fx.projectID);
  // Leaves the acquire's request unanswered, so that the release can come between the question and
  // the grant.
  fx.backend.script("POST", QStringLiteral("/v1/projects/{id}/lease"), FakeHttpServer::Response::stalled());
  auto acquiring = std::make_shared<test::Awaited<Acquired>>();
  // Started without waiting, since `fx.acquire` would block until the answer. The client and the
  // result slot are parameters, so they stay valid in the coroutine's frame once the temporary
  // lambda is gone.
  [](ProjectLeaseClient* c, std::shared_ptr<test::Awaited<Acquired>> into) -> QCoro::Task<void> {
    QCoro::Task<Acquired> asking = c->acquire(false);
    into->value = co_await asking;
    into->finished = true;
  }(client.get(), acquiring);
  // The request must have reached the server before the release, or the test would not show the
  // order it is about.
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.backend.stalledCount() == 1; }));
  test::awaitTask(client->release());
  // The `x` delimiter is needed because the text contains `)"` after "Test Rig", which would end a
  // plain raw string early. The expiry lies 120 s ahead, so the grant is turned down because of
  // the release and not because it is stale.
  const QByteArray grant = QString::fromLatin1(R"x({"deviceId":"this-device","deviceName":"Vorn Studio (Test Rig)","expiresAt":"%1"})x")
                               .arg(fx.wallNow.addSecs(120).toString(Qt::ISODate))
                               .toUtf8();
  fx.backend.answerStalled(FakeHttpServer::Response::json(200, grant));
  // Waits for the acquire to answer and for the DELETE that returns the late grant. Without that
  // request the server would go on listing this device as the holder although nobody here is using
  // the lease.
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return acquiring->finished && fx.leaseRequests("DELETE") == 1; }));
  EXPECT_EQ(acquiring->value, Acquired::unavailable());
  EXPECT_EQ(client->status(), LeaseStatus::none());
  EXPECT_FALSE(client->holdsLease());
  EXPECT_FALSE(client->isHeartbeatRunning());
}

TEST(ProjectLeaseClient, AnUnreachableServiceKeepsAnUnexpiredLeaseButOtherwiseShowsUnavailable) {
  LeaseFixture fx;
  auto client = fx.makeClient(fx.projectID);
  fx.backend.script("POST", QStringLiteral("/v1/projects/{id}/lease"), LeaseFixture::unreachable());
  test::LogCapture log;
  EXPECT_EQ(fx.acquire(*client), Acquired::unavailable());
  EXPECT_EQ(client->status(), LeaseStatus::unavailable());
  ASSERT_FALSE(log.lines().isEmpty());
  EXPECT_TRUE(log.lines().last().text.startsWith(QStringLiteral("Edit lease for ") +
                                                 fx.projectID.toString(QUuid::WithoutBraces).toUpper() +
                                                 QStringLiteral(" could not be reached; editing without one — ")));

  ASSERT_EQ(fx.acquire(*client), Acquired::granted());
  // The status before the outage, expiry included, to be compared with the one after it.
  const LeaseStatus held = client->status();
  fx.backend.script("POST", QStringLiteral("/v1/projects/{id}/lease"), LeaseFixture::unreachable());
  // The outcome speaks of this request and the status of the lease still held. `wallNow` has not
  // moved, so the earlier grant remains valid and the heartbeat keeps running.
  EXPECT_EQ(fx.acquire(*client), Acquired::unavailable());
  EXPECT_EQ(client->status(), held);
  EXPECT_TRUE(client->isHeartbeatRunning());
}

TEST(ProjectLeaseClient, TakingOverFromAnotherDeviceAndLosingItAgainIsReportedOnceEachTime) {
  LeaseFixture fx;
  auto client = fx.makeClient(fx.projectID);
  QList<LeaseHolder> losses;
  client->setOnLostLease([&losses](const LeaseHolder& holder) { losses.append(holder); });
  const auto other = fx.backend.takeLeaseAsOtherDevice(fx.projectText());
  const LeaseHolder otherHolder{other.deviceId, other.deviceName, other.expiresAt};
  // Without force a lease held by another device is refused, and the answer names its holder and
  // expiry.
  EXPECT_EQ(fx.acquire(*client), Acquired::heldElsewhere(otherHolder));
  EXPECT_EQ(client->status(), LeaseStatus::heldElsewhere(otherHolder));
  EXPECT_TRUE(losses.isEmpty());  // never held: nothing was lost

  // Force takes the lease from the other device, and the heartbeat starts as it does after an
  // ordinary grant.
  EXPECT_EQ(fx.acquire(*client, true), Acquired::granted());
  EXPECT_EQ(QJsonDocument::fromJson(fx.backend.requests().last().body).object().value(QStringLiteral("force")),
            QJsonValue(true));
  EXPECT_EQ(client->status().kind, LeaseStatus::Kind::held);
  EXPECT_TRUE(client->isHeartbeatRunning());

  // The other desk takes it back; the next renewal finds out.
  const auto retaken = fx.backend.takeLeaseAsOtherDevice(fx.projectText());
  const LeaseHolder retakenHolder{retaken.deviceId, retaken.deviceName, retaken.expiresAt};
  test::LogCapture log;
  // Lets the pause already under way end, so one renewal goes out, is refused, and stops the
  // heartbeat by itself.
  fx.sleeper.passing = 1;
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return !client->isHeartbeatRunning(); }));
  EXPECT_EQ(client->status(), LeaseStatus::heldElsewhere(retakenHolder));
  EXPECT_FALSE(client->holdsLease());
  // The callback gets the new holder, once, even though the client could learn of the loss in two
  // ways.
  EXPECT_EQ(losses, QList<LeaseHolder>{retakenHolder});
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                  .contains(QStringLiteral("Edit lease for %1 was taken over by another device; this heartbeat is how "
                                           "we found out.")
                                .arg(fx.projectID.toString(QUuid::WithoutBraces).toUpper())));
  // The event stream's report of the same loss adds nothing.
  client->markHeldElsewhere(retakenHolder);
  // The heartbeat has already told of this loss, and the flag that remembers it suppresses the
  // second report.
  EXPECT_EQ(losses.size(), 1);
  EXPECT_TRUE(client->hasReportedLoss());

  // A fresh take-over clears the report, so the next loss is told again.
  EXPECT_EQ(fx.acquire(*client, true), Acquired::granted());
  EXPECT_FALSE(client->hasReportedLoss());
  client->markHeldElsewhere(retakenHolder);
  // The new grant cleared the flag, so a loss counts again even when it is to the same holder.
  EXPECT_EQ(losses.size(), 2);
}

TEST(ProjectLeaseClient, FailedRenewalsAreRetriedSoonerAndTheStatusTurnsUnavailableOnlyPastTheExpiry) {
  LeaseFixture fx;
  auto client = fx.makeClient(fx.projectID);
  ASSERT_EQ(fx.acquire(*client), Acquired::granted());
  // Five failures, spent over the next three steps as `passing` rises: one, one, then three. The
  // sixth renewal succeeds.
  fx.backend.script("POST", QStringLiteral("/v1/projects/{id}/lease"), LeaseFixture::unreachable(), 5);
  // The first failure still sees an unexpired lease.
  fx.sleeper.passing = 1;
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.sleeper.waits.size() == 2; }));
  const LeaseStatus held = client->status();
  EXPECT_EQ(held.kind, LeaseStatus::Kind::held);
  // The next one comes after the expiry.
  fx.wallNow = held.heldUntil.addSecs(1);
  fx.sleeper.passing = 2;
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.sleeper.waits.size() == 3; }));
  EXPECT_EQ(client->status(), LeaseStatus::unavailable());
  // An expired lease that could not be renewed still counts as held here, so the heartbeat goes on
  // trying; only the status tells the user that it is unavailable.
  EXPECT_TRUE(client->holdsLease());
  EXPECT_TRUE(client->isHeartbeatRunning());
  // Three more failures, then a renewal that succeeds restores `held`.
  fx.sleeper.passing = 6;
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.sleeper.waits.size() == 7; }));
  EXPECT_EQ(client->status().kind, LeaseStatus::Kind::held);
  // One acquire, five failed renewals and one that succeeded.
  EXPECT_EQ(fx.leaseRequests("POST"), 7);

  // One interval, the five retry waits, then the interval again after the success.
  const QList<std::pair<double, double>> ranges = {{30, 30}, {2, 2.5}, {3, 5}, {6, 10}, {12, 20}, {24, 30}, {30, 30}};
  for (qsizetype i = 0; i < ranges.size(); ++i) {
    EXPECT_GE(fx.sleeper.waits.at(i), ranges.at(i).first) << i;
    EXPECT_LE(fx.sleeper.waits.at(i), ranges.at(i).second) << i;
  }
  EXPECT_EQ(ProjectLeaseClient::retryDelay(5, std::chrono::seconds(30), 0.75).count(), 30);
  // The lower bound: three quarters of 2 s would be 1.5 s, and the result is raised to 2 s.
  EXPECT_EQ(ProjectLeaseClient::retryDelay(0, std::chrono::seconds(30), 0.75).count(), 2);
}

TEST(ProjectLeaseClient, TheRegistryGivesBackEveryHeldLeaseOnce) {
  LeaseFixture fx;
  const QUuid second = QUuid::createUuid();
  const QString secondText = second.toString(QUuid::WithoutBraces).toLower();
  // The second project has to exist in the fake back end before a lease on it can be granted.
  fx.backend.projects().insert(secondText, QJsonObject{{QStringLiteral("id"), secondText},
                                                       {QStringLiteral("name"), QStringLiteral("Second")}});
  ProjectSyncEngineRegistry registry;
  auto first = fx.makeClient(fx.projectID);
  auto other = fx.makeClient(second);
  // Registered but never acquired, so it must not add a request when the leases are given back.
  auto idle = fx.makeClient(QUuid::createUuid());
  for (ProjectLeaseClient* client : {first.get(), other.get(), idle.get()}) client->registerIn(registry);
  EXPECT_EQ(registry.leaseClientCount(), 3);
  ASSERT_EQ(fx.acquire(*first), Acquired::granted());
  ASSERT_EQ(fx.acquire(*other), Acquired::granted());

  registry.releaseAllLeases();
  // The registry is empty as soon as the call returns, while the requests to the server are still
  // to be waited for.
  EXPECT_EQ(registry.leaseClientCount(), 0);
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.backend.leases().isEmpty(); }));
  // Counts by the common start of the path, so it covers both projects: one DELETE for each held
  // lease and none for the idle client.
  EXPECT_EQ(fx.requestCount("DELETE", QStringLiteral("/v1/projects/")), 2);
  EXPECT_EQ(first->status(), LeaseStatus::none());
  EXPECT_EQ(other->status(), LeaseStatus::none());

  // A client that goes away leaves the registry with it.
  first->registerIn(registry);
  // Destroying a client must take it out of the registry, or the next `releaseAllLeases` would
  // call into an object that no longer exists.
  first.reset();
  registry.releaseAllLeases();
  EXPECT_EQ(fx.requestCount("DELETE", QStringLiteral("/v1/projects/")), 2);
}

}  // namespace
}  // namespace vorn
