#include "backend/EntitlementsEventStream.h"

#include "backend/APIClientTransport.h"
#include "platform/network/LineStream.h"
#include "platform/network/NetworkFailure.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/LogCapture.h"
#include "support/NetworkSettled.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <deque>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;

// Lines handed out one by one; the connection "lasts" `duration` on the fake clock, spent when the lines run out.
class ScriptedLines final : public LineStream {
 public:
  ScriptedLines(QStringList lines, std::function<void()> atEnd) : m_lines(std::move(lines)), m_atEnd(std::move(atEnd)) {}
  QCoro::Task<std::optional<QString>> next() override {
    if (m_lines.isEmpty()) {
      if (m_atEnd) std::exchange(m_atEnd, {})();
      co_return std::nullopt;
    }
    co_return m_lines.takeFirst();
  }

 private:
  QStringList m_lines;
  std::function<void()> m_atEnd;
};

// One scripted connection: its status (or a transport failure), its lines and how long it stays open.
struct Connection {
  int status = 200;
  QStringList lines;
  std::chrono::seconds lasts = 0s;
  bool transportFailure = false;
};

// A stream over scripted connections, a fake clock and a sleeper that records each pause, moves the clock on by it
// and, after `pausesBeforeStop`, stops the loop (by throwing, as a cancelled sleep does).
struct StreamFixture {
  ContinuousClock::time_point now{};
  std::deque<Connection> connections;
  Connection afterScript{200, {}, 2s, false};
  QList<URLRequest> opened;
  QList<double> pauses;
  int pausesBeforeStop = 1;
  bool signedIn = true;
  int events = 0;
  std::function<void()> duringEvent;

  EntitlementsEventStream stream{
      [this](URLRequest request, CancellationToken) -> QCoro::Task<OpenedLineStream> {
        opened << request;
        Connection next = afterScript;
        if (!connections.empty()) {
          next = connections.front();
          connections.pop_front();
        }
        if (next.transportFailure) {
          throw VornError::network(std::make_exception_ptr(
              NetworkFailure(URLErrorCode::networkConnectionLost, QNetworkReply::RemoteHostClosedError)));
        }
        OpenedLineStream result;
        result.response.statusCode = next.status;
        result.lines = std::make_unique<ScriptedLines>(next.lines, [this, lasts = next.lasts] { now += lasts; });
        co_return result;
      },
      [this] {
        if (!signedIn) throw VornError::notAuthenticated();
        return APIClient(APIEnvironment::fixed(QUrl(QStringLiteral("http://127.0.0.1:9"))), QStringLiteral("tok"),
                         URLSessionTransport::shared());
      },
      [this](double seconds, CancellationToken) -> QCoro::Task<void> {
        pauses << seconds;
        now += std::chrono::duration_cast<ContinuousClock::duration>(std::chrono::duration<double>(seconds));
        if (pauses.size() >= pausesBeforeStop) throw OperationCancelled();
        co_return;
      },
      [this] { return now; }};

  EntitlementsEventStream::OnEvent onEvent() {
    return [this]() -> QCoro::Task<void> {
      ++events;
      if (duringEvent) duringEvent();
      co_return;
    };
  }
  // Runs the loop until it has ended.
  void runToEnd() {
    stream.start(onEvent());
    const QDeadlineTimer deadline(5000);
    while (pauses.size() < pausesBeforeStop && stream.isRunning() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
  }
};

QString changed(const char* tier = "pro") {
  return QStringLiteral(R"(data: {"type":"entitlements.changed","tierKey":"%1","at":"2026-05-04T10:00:00Z"})")
      .arg(QLatin1String(tier));
}

TEST(EntitlementsEventStream, OnlyDataLinesOfTheChangedTypeRunTheAction) {
  const struct {
    const char* name;
    QStringList lines;
    int events;
  } cases[] = {
      {"event name, data, blank line", {"event: entitlements", changed(), ""}, 1},
      {"another type", {R"(data: {"type":"credits.granted"})"}, 0},
      {"no space after the colon", {R"(data:{"type":"entitlements.changed"})"}, 1},
      {"tabs and spaces around the payload", {"data:\t " + changed().mid(6) + " \t"}, 1},
      {"nothing after data:", {"data:", "data:   "}, 0},
      {"not JSON", {"data: entitlements.changed", "data: {\"type\":"}, 0},
      {"JSON without a type", {R"(data: {"tierKey":"pro"})"}, 0},
      {"data split over two lines is not joined", {R"(data: {"type":)", R"(data: "entitlements.changed"})"}, 0},
      {"comments, ids and retry hints", {": keep-alive", "id: 7", "retry: 1000", changed(), changed("free")}, 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    StreamFixture fixture;
    fixture.connections.push_back({200, row.lines, 600s});
    fixture.runToEnd();
    EXPECT_EQ(fixture.events, row.events);
    // A payload that does not decode never ends the connection early: it lasted its whole time, so no pause.
    ASSERT_EQ(fixture.pauses.size(), 1);
    EXPECT_EQ(fixture.pauses[0], 0.0);
  }
}

TEST(EntitlementsEventStream, EndsAndFailuresReconnectWithGrowingPauses) {
  const struct {
    const char* name;
    std::deque<Connection> connections;
    Connection afterScript;
    QList<double> pauses;
  } cases[] = {
      {"2 s streams", {}, {200, {}, 2s}, {1, 2, 4, 8, 16, 32, 60, 60, 60}},
      {"a 10-minute stream, then short ones", {{200, {}, 600s}}, {200, {}, 2s}, {0, 1, 2}},
      {"short ones, then a long one resets the count", {{200, {}, 1s}, {200, {}, 1s}, {200, {}, 5s}},
       {200, {}, 2s}, {1, 2, 0, 1}},
      {"401 when opening", {}, {401, {}, 0s}, {1, 2, 4, 8}},
      {"500 when opening", {}, {500, {}, 0s}, {1, 2}},
      {"transport failures", {}, {200, {}, 0s, true}, {1, 2, 4}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    StreamFixture fixture;
    fixture.connections = row.connections;
    fixture.afterScript = row.afterScript;
    fixture.pausesBeforeStop = static_cast<int>(row.pauses.size());
    fixture.runToEnd();
    EXPECT_EQ(fixture.pauses, row.pauses);
    EXPECT_EQ(fixture.opened.size(), row.pauses.size());
  }
}

TEST(EntitlementsEventStream, NobodySignedInEndsTheLoopUntilTheNextStart) {
  test::LogCapture log;
  StreamFixture fixture;
  fixture.signedIn = false;
  fixture.runToEnd();
  EXPECT_FALSE(fixture.stream.isRunning());
  EXPECT_TRUE(fixture.opened.isEmpty());
  EXPECT_TRUE(fixture.pauses.isEmpty());
  EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.network"))
                .count(QStringLiteral("Entitlements stream not started — no session")),
            1);

  fixture.signedIn = true;
  fixture.runToEnd();
  EXPECT_EQ(fixture.opened.size(), 1);
}

TEST(EntitlementsEventStream, ASecondStartWhileRunningOpensNothingMore) {
  StreamFixture fixture;
  fixture.pausesBeforeStop = 1;
  fixture.stream.start(fixture.onEvent());
  fixture.stream.start(fixture.onEvent());
  fixture.runToEnd();
  EXPECT_EQ(fixture.opened.size(), 1);
}

TEST(EntitlementsEventStream, AnActionOutlastingTheIdleTimeClosesTheConnectionAndReopensAtOnce) {
  StreamFixture fixture;
  fixture.connections.push_back({200, {changed(), changed()}, 0s});
  fixture.duringEvent = [&fixture] { fixture.now += 61s; };
  fixture.runToEnd();
  // The second event was never read: the connection was closed after the first, and it had lasted long enough.
  EXPECT_EQ(fixture.events, 1);
  EXPECT_EQ(fixture.pauses, QList<double>{0});
}

// The application's pieces: the URL session's line reader against the fake back end's held event stream.
struct LiveStreamFixture {
  FakeBackend backend;
  std::optional<QString> token = QStringLiteral("access-1");
  QList<double> pauses;
  CancellationToken lastSleep;
  // Pauses begun and not yet over; a stopped stream's loop ends with its pause on the event loop's next turn.
  int sleeping = 0;
  int events = 0;
  EntitlementsEventStream stream{&EntitlementsEventStream::defaultLineSource,
                                 [this] {
                                   return APIClient(APIEnvironment::fixed(backend.url()), token,
                                                    URLSessionTransport::shared());
                                 },
                                 [this](double seconds, CancellationToken cancel) -> QCoro::Task<void> {
                                   pauses << seconds;
                                   lastSleep = cancel;
                                   ++sleeping;
                                   const auto over = qScopeGuard([this] { --sleeping; });
                                   // A long pause that only the stream's stop ends.
                                   QCoro::Task<void> pause = APIClient::retrySleep(3600, cancel);
                                   co_await pause;
                                 }};

  // Stops the stream and lets its loop come to its end, which leaves nothing of it suspended.
  void stopAndSettle() {
    stream.stop();
    EXPECT_TRUE(waitFor([this] { return sleeping == 0; })) << "the stopped loop is still waiting out its pause";
  }

  template <typename Condition>
  bool waitFor(Condition condition) {
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
  }
};

TEST(EntitlementsEventStream, ReadsTheHeldStreamOfTheBackEndAndStopsDuringAPause) {
  LiveStreamFixture fixture;
  fixture.stream.start([&fixture]() -> QCoro::Task<void> {
    ++fixture.events;
    co_return;
  });
  ASSERT_TRUE(fixture.backend.waitForOpenStreams(1));
  const auto& request = fixture.backend.requests().last();
  EXPECT_EQ(request.path, QStringLiteral("/v1/me/events"));
  EXPECT_EQ(request.headers.value("accept"), "text/event-stream");
  EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
  EXPECT_EQ(request.headers.value("authorization"), "Bearer access-1");
  EXPECT_FALSE(request.headers.contains("last-event-id"));

  fixture.backend.writeToStreams("event: entitlements\r\ndata: {\"type\":\"entitlements.changed\",");
  fixture.backend.writeToStreams("\"tierKey\":\"pro\"}\r\n\r\ndata: {\"type\":\"other\"}\n\n");
  ASSERT_TRUE(fixture.waitFor([&] { return fixture.events == 1; }));

  // The server ends the stream at once: a short connection, so the loop pauses.
  ASSERT_EQ(fixture.backend.closeStreams(), 1);
  ASSERT_TRUE(fixture.waitFor([&] { return fixture.pauses.size() == 1; }));
  EXPECT_EQ(fixture.pauses[0], 1.0);
  const qsizetype requestsBefore = fixture.backend.requests().size();
  fixture.stopAndSettle();
  EXPECT_TRUE(fixture.lastSleep.isCancelled());
  // Whatever would follow the stop starts from the pause's end, which has come: a new connection would be running
  // (the server holds its streams open).
  QCoreApplication::processEvents();
  EXPECT_TRUE(test::noRequestRunning());
  EXPECT_EQ(fixture.backend.requests().size(), requestsBefore);
  EXPECT_EQ(fixture.events, 1);
}

// One event line that never ends used to grow in memory for as long as the server wrote: past the line cap the
// stream is dropped like a lost connection, and the loop pauses to open it again.
TEST(EntitlementsEventStream, ALineLongerThanTheCapDropsTheStreamAndTheLoopReconnects) {
  LiveStreamFixture fixture;
  fixture.stream.start([&fixture]() -> QCoro::Task<void> {
    ++fixture.events;
    co_return;
  });
  ASSERT_TRUE(fixture.backend.waitForOpenStreams(1));
  fixture.backend.writeToStreams("data: {\"type\":\"entitlements.changed\"}\n\n");
  ASSERT_TRUE(fixture.waitFor([&] { return fixture.events == 1; }));
  fixture.backend.writeToStreams("data: {\"type\":\"entitlements.changed\",\"pad\":\"");
  const QByteArray piece(64 * 1024, 'p');
  for (qsizetype written = 0; written <= LineSplitter::kMaxLineBytes; written += piece.size()) {
    if (fixture.backend.writeToStreams(piece) == 0) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  ASSERT_TRUE(fixture.waitFor([&] { return fixture.pauses.size() == 1; }));
  EXPECT_EQ(fixture.pauses[0], 1.0);
  EXPECT_TRUE(fixture.waitFor([&] { return fixture.backend.openStreamCount() == 0; }));
  EXPECT_TRUE(fixture.stream.isRunning());
  EXPECT_EQ(fixture.events, 1);
  fixture.stopAndSettle();
}

TEST(EntitlementsEventStream, ARefusedStreamIsAFailureAndTheLoopGoesOn) {
  LiveStreamFixture fixture;
  fixture.token = std::nullopt;  // the fake answers 401
  fixture.stream.start([]() -> QCoro::Task<void> { co_return; });
  ASSERT_TRUE(fixture.waitFor([&] { return fixture.pauses.size() == 1; }));
  EXPECT_EQ(fixture.pauses[0], 1.0);
  EXPECT_TRUE(fixture.stream.isRunning());
  EXPECT_FALSE(fixture.backend.requests().last().headers.contains("authorization"));
  fixture.stopAndSettle();
}

}  // namespace
}  // namespace vorn
