/*
 * Drives a project event stream against a fake back end and checks which frames become events,
 * that events are handled one at a time, and how long the stream waits between connections. The
 * fixture supplies the stream's clock and sleeper, so the back-off tests read exact waits from
 * `pauses` instead of sitting through them. Lines go from the fake server through the stream into
 * `handle`, which fills `events` and `trace`. Where a test scripts answers or sets `passing`, it
 * does so before `start`, then spins the Qt event loop until the wanted state is reached.
 */
#include "CloudFetchFixture.h"
#include "GatedSleeper.h"

#include "cloud/events/ProjectEventStream.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTimeZone>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::CloudFetchFixture;
using test::FakeBackend;
using test::FakeHttpServer;
using EventKind = ProjectEvent::Kind;

// Processes Qt events in slices of up to 5 ms, since the handler's timer and the network replies
// are delivered through the event loop. The result is a last call of `done`, so a condition met
// during the final slice still counts, and a caller may pass a condition that is never true just
// to let time go by.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 10'000) {
  QDeadlineTimer deadline(milliseconds);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// The project's event stream over the live line source aimed at the fake back end, the fixture's session, a clock
// that moves only when a test moves it, and a sleeper that records each pause and lets the first `passing` end.
struct StreamFixture : CloudFetchFixture {
  // Without a provider the stream uses the fixture's own session. The callbacks capture `this`, so
  // a stream must be destroyed before its fixture; the tests get that order by declaring the
  // stream after it.
  std::unique_ptr<ProjectEventStream> makeStream(ProjectEventStream::ClientProvider provider = nullptr) {
    if (!provider) provider = [this] { return session.authorizedClient(); };
    return std::make_unique<ProjectEventStream>(
        projectID, &EntitlementsEventStream::defaultLineSource, std::move(provider),
        gate.sleeper(),
        [this] { return now; });
  }
  // Records each event; `onEvent` may act on it first.
  ProjectEventStream::Handler handler() {
    // Passes `this` as an argument to a static coroutine. A coroutine lambda would reach its
    // captures through the lambda object, which may be gone by the time the coroutine resumes,
    // while parameters are copied into the coroutine's own frame.
    return [this](ProjectEvent event) { return handle(this, std::move(event)); };
  }
  static QCoro::Task<void> handle(StreamFixture* self, ProjectEvent event) {
    self->trace.append(QStringLiteral("begin"));
    // Suspending between "begin" and "end" gives a second handling the chance to start. If the
    // stream did not wait for this one, `trace` would show two "begin" entries in a row.
    QCoro::Task<> busy = QCoro::sleepFor(std::chrono::milliseconds(2));
    co_await busy;
    if (self->onEvent) self->onEvent(event);
    // Appended after `onEvent` has run, so a test that waits for a count in `events` also sees
    // what `onEvent` did for that event.
    self->events.append(event);
    self->trace.append(QStringLiteral("end"));
  }
  QString eventsPath() const { return QStringLiteral("/v1/projects/") + projectText() + QStringLiteral("/events"); }
  // One entry for each request to the events path, in order of arrival, so the size of the list is
  // also the number of connection attempts.
  QList<QByteArray> streamAuthorizations() const {
    QList<QByteArray> tokens;
    for (const auto& request : backend.requests()) {
      if (request.path == eventsPath()) tokens.append(request.headers.value("authorization"));
    }
    return tokens;
  }

  test::GatedSleeper gate;
  // These two are references into `gate`: setting `passing` changes the gate itself, and `pauses`
  // shows each wait as soon as the stream asks for it.
  QList<double>& pauses = gate.waits;
  int& passing = gate.passing;
  QList<ProjectEvent> events;
  QStringList trace;
  std::function<void(const ProjectEvent&)> onEvent;
};

// A frame becomes an event only when its type is known, spelled in exact case, and its required
// fields are there: the head for head-moved, the device id and a readable expiry for lease-taken.
// A sync needs no further field, a missing device name is accepted, an unknown field such as `x`
// is ignored, and a rejected frame gives `nullopt`.
TEST(ProjectEvent, FramesAndTheEventsTheyStandFor) {
  const QUuid head = QUuid::fromString(QStringLiteral("0f4a2c1e-9d7b-4b1a-8f3e-2c5d6e7f8a9b"));
  // The 250 ms check that fractions of a second survive parsing; `whole` covers a timestamp
  // without them.
  const QDateTime expiry = QDateTime(QDate(2026, 5, 4), QTime(10, 0, 30, 250), QTimeZone::utc());
  const QDateTime whole = QDateTime(QDate(2026, 5, 4), QTime(10, 0, 30), QTimeZone::utc());
  const LeaseHolder holder{QStringLiteral("dev-2"), QStringLiteral("Desk"), expiry};
  auto event = [](EventKind kind) {
    ProjectEvent made;
    made.kind = kind;
    return made;
  };
  ProjectEvent fullSync = event(EventKind::sync);
  fullSync.headRevisionID = head;
  fullSync.lease = holder;
  fullSync.deletedAt = whole;
  ProjectEvent moved = event(EventKind::headMoved);
  moved.headRevisionID = head;
  ProjectEvent movedByDesk = moved;
  movedByDesk.deviceName = QStringLiteral("Desk");
  ProjectEvent taken = event(EventKind::leaseTaken);
  // The frame for this case carries no device name, so the expected holder has an empty one.
  taken.lease = LeaseHolder{QStringLiteral("dev-2"), QString(), whole};

  const struct {
    const char* data;
    std::optional<ProjectEvent> expected;
  } cases[] = {
      {R"({"type":"sync"})", event(EventKind::sync)},
      {R"({"type":"sync","headRevisionId":"0F4A2C1E-9D7B-4B1A-8F3E-2C5D6E7F8A9B","lease":{"deviceId":"dev-2",)"
       R"("deviceName":"Desk","expiresAt":"2026-05-04T10:00:30.250Z"},"deletedAt":"2026-05-04T10:00:30Z","x":1})",
       fullSync},
      {R"({"type":"Sync"})", std::nullopt},
      {R"({"type":"head-moved","headRevisionId":"0f4a2c1e-9d7b-4b1a-8f3e-2c5d6e7f8a9b"})", moved},
      {R"({"type":"head-moved","headRevisionId":"0f4a2c1e-9d7b-4b1a-8f3e-2c5d6e7f8a9b","deviceName":"Desk"})",
       movedByDesk},
      {R"({"type":"head-moved","deviceName":"Desk"})", std::nullopt},
      {R"({"type":"lease-taken","deviceId":"dev-2","expiresAt":"2026-05-04T10:00:30Z"})", taken},
      {R"({"type":"lease-taken","deviceId":"dev-2","deviceName":"Desk"})", std::nullopt},
      {R"({"type":"lease-taken","deviceName":"Desk","expiresAt":"2026-05-04T10:00:30Z"})", std::nullopt},
      {R"({"type":"lease-taken","deviceId":"dev-2","expiresAt":"4 May 2026"})", std::nullopt},
      {R"({"type":"lease-released"})", event(EventKind::leaseReleased)},
      {R"({"type":"deleted"})", event(EventKind::deleted)},
      {R"({"type":"comment-added"})", std::nullopt},
      {R"({"headRevisionId":"0f4a2c1e-9d7b-4b1a-8f3e-2c5d6e7f8a9b"})", std::nullopt},
      {R"({"type":"sync")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ProjectEvent::fromData(QString::fromUtf8(c.data)), c.expected) << c.data;
}

TEST(ProjectEventStream, HandsEachEventToTheHandlerInOrderAndEndsAfterDeletion) {
  StreamFixture fx;
  // The first five lines yield no event and must not end the stream: a comment, two other fields,
  // a blank payload and broken JSON. The sync that arrives first is not in this list; the fake
  // back end sends it when a connection opens.
  fx.backend.setProjectEventLines(
      fx.projectText(),
      {": keep-alive", "event: head-moved", "data:  \t ", "data: {not json", "id: 7",
       FakeBackend::eventLine({{"type", "head-moved"}, {"headRevisionId", "0f4a2c1e-9d7b-4b1a-8f3e-2c5d6e7f8a9b"},
                               {"deviceName", "Desk"}}),
       FakeBackend::eventLine({{"type", "lease-released"}})});
  auto stream = fx.makeStream();
  // Capturing starts before the stream does, or the message about the opened connection would be
  // missed.
  test::LogCapture log;
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return fx.events.size() == 3; }));
  EXPECT_EQ(fx.events.at(0).kind, EventKind::sync);
  EXPECT_EQ(fx.events.at(1).kind, EventKind::headMoved);
  EXPECT_EQ(fx.events.at(1).deviceName, QStringLiteral("Desk"));
  EXPECT_EQ(fx.events.at(2).kind, EventKind::leaseReleased);
  // Other devices at work reach the open stream as they happen.
  const QString revision = fx.backend.pushRevisionAsOtherDevice(fx.projectText(), QStringLiteral("AAAA"));
  const auto lease = fx.backend.takeLeaseAsOtherDevice(fx.projectText());
  fx.backend.deleteProjectAsOtherDevice(fx.projectText());
  // Nobody calls `stop` here: handling the deleted event is what ends the loop.
  ASSERT_TRUE(spinUntil([&] { return !stream->isRunning(); }));
  ASSERT_EQ(fx.events.size(), 6);
  EXPECT_EQ(fx.events.at(3).headRevisionID, QUuid::fromString(revision));
  EXPECT_EQ(fx.events.at(4).lease, (LeaseHolder{lease.deviceId, lease.deviceName, lease.expiresAt}));
  EXPECT_EQ(fx.events.at(5).kind, EventKind::deleted);
  // One at a time: each handling ended before the next began.
  for (qsizetype i = 0; i < fx.trace.size(); ++i)
    EXPECT_EQ(fx.trace.at(i), i % 2 ? QStringLiteral("end") : QStringLiteral("begin")) << i;
  // One request and no pause mean that all six events came over a single connection and that
  // nothing reconnected after the deletion.
  EXPECT_EQ(fx.streamAuthorizations().size(), 1);
  EXPECT_TRUE(fx.pauses.isEmpty());
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                  .contains(QStringLiteral("Project event stream open for ") +
                            fx.projectID.toString(QUuid::WithoutBraces).toUpper()));
}

TEST(ProjectEventStream, ShortConnectionsBackOffAndALongOneResetsTheCount) {
  StreamFixture fx;
  fx.backend.setProjectEventsCloseAfter(20);
  // Four pauses end and the fifth holds the loop, so the list cannot grow past five entries before
  // the stop.
  fx.passing = 4;
  int connections = 0;
  // The fourth connection lasts five seconds by the stream's clock.
  fx.onEvent = [&](const ProjectEvent& event) {
    // The clock moves while the fourth connection is still open, so that connection alone has a
    // length; the others last zero seconds by this clock. The count goes up only for a sync, which
    // opens each connection.
    if (event.kind == EventKind::sync && ++connections == 4) fx.now += std::chrono::seconds(5);
  };
  auto stream = fx.makeStream();
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return fx.pauses.size() == 5; }));
  stream->stop();
  // Connections one to three are short and wait 1, 2 and 4 s. The fourth lasted 5 s, which resets
  // the count and reopens with no wait, so the fifth, short again, starts over at 1 s.
  EXPECT_EQ(fx.pauses, (QList<double>{1, 2, 4, 0, 1}));
  EXPECT_FALSE(stream->isRunning());
}

TEST(ProjectEventStream, AnEventHandledForOverAMinuteReopensTheConnectionAtOnce) {
  StreamFixture fx;
  fx.backend.setProjectEventLines(fx.projectText(), {FakeBackend::eventLine({{"type", "lease-released"}})});
  fx.onEvent = [&](const ProjectEvent& event) {
    // Handling the sync takes 61 s by the stream's clock, just over the minute after which the
    // stream drops the connection and opens a new one.
    if (event.kind == EventKind::sync) fx.now += std::chrono::seconds(61);
  };
  auto stream = fx.makeStream();
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return fx.pauses.size() == 1; }));
  stream->stop();
  // The line after the slow event was never read on that connection.
  EXPECT_EQ(fx.events.size(), 1);
  // A wait of zero still goes through the sleeper, which is why an immediate reopening leaves an
  // entry here.
  EXPECT_EQ(fx.pauses, QList<double>{0});
}

TEST(ProjectEventStream, ARefusedConnectionIsRetriedWithARenewedTokenAndFailuresGrowTheWait) {
  StreamFixture fx;
  const QString route = QStringLiteral("/v1/projects/{id}/events");
  // Scripts a single refusal; the next attempt is answered as usual and delivers the sync.
  fx.backend.script("GET", route, FakeHttpServer::Response::errorEnvelope(401, QStringLiteral("UNAUTHORIZED")));
  fx.passing = 1;
  test::LogCapture log;
  auto stream = fx.makeStream();
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return fx.events.size() == 1; }));
  const QString disconnected = QStringLiteral("Project event stream for %1 disconnected (1) — ")
                                   .arg(fx.projectID.toString(QUuid::WithoutBraces).toUpper());
  bool loggedOnce = false;
  // The message is matched by its beginning, which leaves the error text after the dash open.
  for (const QString& text : log.texts(QStringLiteral("studio.vorn.editor.sync"))) loggedOnce |= text.startsWith(disconnected);
  EXPECT_TRUE(loggedOnce);
  EXPECT_EQ(fx.pauses, QList<double>{1});
  const QList<QByteArray> tokens = fx.streamAuthorizations();
  ASSERT_EQ(tokens.size(), 2);
  // A different token on the second attempt, together with exactly one spent refresh token, shows
  // that the refusal caused one renewal and not a repeat with the old token.
  EXPECT_NE(tokens.at(0), tokens.at(1));
  EXPECT_EQ(fx.backend.spentRefreshTokens().size(), 1);
  stream->stop();

  // Failures in a row: 1, 2, 4 … 32 s, then 60 s from the seventh on.
  StreamFixture failing;
  // Eight refusals for eight pauses. The wait doubles from 1 s to 32 s; the seventh would be 64 s
  // and is held at 60 s, as is the eighth.
  failing.backend.script("GET", route, FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("BUSY")), 8);
  // The eighth pause lasts until the stop, so no token renewal is still under way when the session goes.
  failing.passing = 7;
  auto retrying = failing.makeStream();
  retrying->start(failing.handler());
  ASSERT_TRUE(spinUntil([&] { return failing.pauses.size() == 8; }));
  retrying->stop();
  EXPECT_EQ(failing.pauses, (QList<double>{1, 2, 4, 8, 16, 32, 60, 60}));
}

TEST(ProjectEventStream, WithoutASessionTheLoopEndsUntilStartedAgain) {
  StreamFixture fx;
  // A session of its own with nobody signed in, so the provider has no client to give until
  // `signIn` below.
  test::FakeBackendSession nobody;
  test::LogCapture log;
  auto stream = fx.makeStream([&nobody] { return nobody.session.authorizedClient(); });
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return !stream->isRunning(); }));
  const QString line = QStringLiteral("Project event stream for %1 not started — no session")
                           .arg(fx.projectID.toString(QUuid::WithoutBraces).toUpper());
  // Comparing the whole list also shows that the loop gave up after one message and did not keep
  // trying.
  EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.sync")), QStringList{line});
  EXPECT_TRUE(fx.streamAuthorizations().isEmpty());

  nobody.signIn();
  // The earlier loop has ended, so the first call starts a new one; the second finds it running
  // and changes nothing.
  stream->start(fx.handler());
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return nobody.backend.requests().size() >= 1 || !fx.events.isEmpty(); }));
  EXPECT_TRUE(stream->isRunning());
  stream->stop();
}

TEST(ProjectEventStream, StartingTwiceOpensOneConnection) {
  StreamFixture fx;
  auto stream = fx.makeStream();
  stream->start(fx.handler());
  stream->start(fx.handler());
  ASSERT_TRUE(spinUntil([&] { return fx.events.size() == 1; }));
  // The condition is never true, so this just lets 100 ms pass. Without it the counts below could
  // be read before a second connection had time to appear.
  spinUntil([] { return false; }, 100);
  EXPECT_EQ(fx.streamAuthorizations().size(), 1);
  EXPECT_EQ(fx.events.size(), 1);
  stream->stop();
  // `stop` takes effect at once: no events are processed between the call and this check.
  EXPECT_FALSE(stream->isRunning());
}

}  // namespace
}  // namespace vorn
