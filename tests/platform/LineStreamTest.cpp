/*
 * Feeds bytes to LineSplitter by hand, then reads lines over HTTP through URLSession::lines from a
 * loopback server. The splitter tests push chunks, gather the lines that come back and ask
 * finish() for the unbroken rest. The session tests set a route, open the stream and then write to
 * it, close it or drop it from the server's side as the case asks. A read ends as a line, as
 * std::nullopt for an orderly end, or as a NetworkFailure with its code.
 */
#include "platform/CancellationToken.h"
#include "platform/network/LineStream.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/URLSession.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"
#include "support/Waits.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using test::FakeHttpServer;
using Response = FakeHttpServer::Response;

struct SplitCase {
  const char* name;
  std::vector<QByteArray> chunks;
  QStringList lines;
  // What finish() has to give: the text after the last break, or std::nullopt when the input ended
  // on a break or was empty.
  std::optional<QString> unfinished;
};

TEST(LineSplitterTest, CutsLinesAtEveryKindOfBreakWhereverTheChunksEnd) {
  const std::vector<SplitCase> cases{
      {"LF", {"event: a\ndata: 1\n\n"}, {"event: a", "data: 1", ""}, std::nullopt},
      {"CRLF", {"data: 1\r\n\r\n"}, {"data: 1", ""}, std::nullopt},
      {"lone CR", {"a\rb\r\rc"}, {"a", "b", ""}, QStringLiteral("c")},
      {"CRLF split between chunks", {"data: 1\r", "\ndata: 2\r", "\n"}, {"data: 1", "data: 2"}, std::nullopt},
      {"CR then CR across chunks", {"a\r", "\rb\n"}, {"a", "", "b"}, std::nullopt},
      {"a line across many chunks", {"da", "ta: {\"ty", "pe\":1}", "\n"}, {"data: {\"type\":1}"}, std::nullopt},
      {"unfinished last line", {"data: 1\ndata: 2"}, {"data: 1"}, QStringLiteral("data: 2")},
      {"nothing", {}, {}, std::nullopt},
      {"a UTF-8 character split between chunks", {"tier: \xc3", "\xa9t\xc3\xa9\n"}, {QStringLiteral("tier: été")},
       std::nullopt},
      {"malformed UTF-8", {"a\xff\n"}, {QStringLiteral("a\uFFFD")}, std::nullopt},
  };
  for (const SplitCase& c : cases) {
    LineSplitter splitter;
    QStringList lines;
    // Lines are gathered over all pushes, so a case fixes their content and order but not which
    // push hands each over. In "data: 1\r" then "\ndata: 2\r", the LF belongs to the CR before it
    // and must not add an empty line.
    for (const QByteArray& chunk : c.chunks) lines += splitter.push(chunk);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(splitter.finish(), c.unfinished) << c.name;
  }
}

TEST(LineSplitterTest, ALineLongerThanTheCapEndsTheSplittingAfterTheLinesBeforeIt) {
  struct Case {
    const char* name;
    std::vector<QByteArray> chunks;
    QStringList lines;
    bool overflowed;
  };
  const std::vector<Case> cases{
      {"exactly the cap", {"data:67\n"}, {"data:67"}, false},
      {"one over, its break in the same chunk", {"ok\ndata:678\nnext\n"}, {"ok"}, true},
      {"one over, without a break", {"ok\ndata:678"}, {"ok"}, true},
      {"growing over many chunks", {"da", "ta", ":6", "78"}, {}, true},
      {"the CRLF's LF never counts", {"data:67\r", "\nmore\n"}, {"data:67", "more"}, false},
  };
  for (const Case& c : cases) {
    // The cap is 7 bytes without the break: "data:67" is 7 and passes, "data:678" is 8 and
    // overflows, whether it comes in one chunk or grows through 2, 4, 6 and 8 bytes.
    LineSplitter splitter(7);
    QStringList lines;
    for (const QByteArray& chunk : c.chunks) lines += splitter.push(chunk);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(splitter.overflowed(), c.overflowed) << c.name;
    if (c.overflowed) {
      // Overflow is final: even a short, complete line pushed later gives nothing, and finish()
      // does not return the start of the overlong line as unfinished text.
      EXPECT_TRUE(splitter.push("later\n").isEmpty()) << c.name;
      EXPECT_EQ(splitter.finish(), std::nullopt) << c.name;
    }
  }
  EXPECT_EQ(LineSplitter().maxLineBytes(), 1024 * 1024);
}

// Streams from the loopback server, read as the application's event streams read them.
class URLSessionLinesTest : public ::testing::Test {
 protected:
  // Asks for /events, so a test sets that route first. The timeout also covers silence between
  // bytes, so a read fails after 2000 ms without data.
  test::Awaited<OpenedLineStream> open(CancellationToken cancel = {}) {
    URLRequest request;
    request.url = server.url(QStringLiteral("/events"));
    request.timeout = std::chrono::milliseconds(2000);
    return test::awaitTask(session.lines(std::move(request), std::move(cancel)));
  }

  // Reads one line. succeeded() tells whether the read failed, while the optional inside is empty
  // once the stream has ended, so reading at the end still succeeds.
  static test::Awaited<std::optional<QString>> nextLine(LineStream& lines) { return test::awaitTask(lines.next()); }

  FakeHttpServer server;
  // Declared before the session that points to it, so it is destroyed after that session.
  QNetworkAccessManager network;
  URLSession session{&network};
};

TEST_F(URLSessionLinesTest, LinesArriveAsTheServerWritesThemAndAnOrderlyCloseEndsTheStream) {
  server.route("GET", QStringLiteral("/events"), Response::eventStream().withHeader("X-Stream", "1"));
  auto opened = open();
  ASSERT_TRUE(opened.succeeded());
  EXPECT_EQ(opened.value->response.statusCode, 200);
  EXPECT_EQ(opened.value->response.headers.value("x-stream"), QByteArray("1"));
  LineStream& lines = *opened.value->lines;

  // This write stops inside the JSON line, which has to be joined from two writes; the closing
  // \r\n\r\n ends it and adds one empty line.
  server.writeToStreams("event: ping\r\ndata: {\"type\":");
  server.writeToStreams("\"x\"}\r\n\r\n");
  // QString() stands for the empty line: Qt compares null and empty strings as equal, but the read
  // must still hold a value, not std::nullopt.
  for (const QString& expected : {QStringLiteral("event: ping"), QStringLiteral("data: {\"type\":\"x\"}"), QString()}) {
    const auto line = nextLine(lines);
    ASSERT_TRUE(line.succeeded());
    EXPECT_EQ(*line.value, expected);
  }
  // Nothing more until the server writes or closes.
  server.writeToStreams(": last");
  // Closing turns the unbroken ": last" into a line; the end shows only on the read after it.
  ASSERT_EQ(server.closeStreams(), 1);
  const auto last = nextLine(lines);
  ASSERT_TRUE(last.succeeded());
  EXPECT_EQ(*last.value, QStringLiteral(": last"));
  const auto end = nextLine(lines);
  ASSERT_TRUE(end.succeeded());
  EXPECT_EQ(*end.value, std::nullopt);
}

// One line without a break used to grow in memory for as long as the server wrote: the stream now fails once the
// line passes its cap, with the lines before it read first, and the connection is let go.
TEST_F(URLSessionLinesTest, ALineLongerThanTheCapFailsTheStreamAfterTheLinesBeforeIt) {
  server.route("GET", QStringLiteral("/events"), Response::eventStream());
  URLRequest request;
  request.url = server.url(QStringLiteral("/events"));
  request.timeout = std::chrono::milliseconds(2000);
  auto opened = test::awaitTask(session.lines(std::move(request), {}, 4096));
  ASSERT_TRUE(opened.succeeded());
  LineStream& lines = *opened.value->lines;
  server.writeToStreams("data: 1\n");
  const auto first = nextLine(lines);
  ASSERT_TRUE(first.succeeded());
  EXPECT_EQ(*first.value, QStringLiteral("data: 1"));
  // Written in pieces, as a server streaming one endless line would.
  for (int i = 0; i < 8; ++i) server.writeToStreams("data: " + QByteArray(1000, 'x'));
  // Eight pieces of 1006 bytes make 8048 without a break; the fifth takes the line to 5030, past
  // the cap of 4096.
  const auto read = nextLine(lines);
  ASSERT_TRUE(read.errorAs<NetworkFailure>().has_value());
  EXPECT_EQ(read.errorAs<NetworkFailure>()->code, URLErrorCode::dataLengthExceedsMaximum);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.openStreamCount() == 0; }, test::kHangMilliseconds));
  // The failure stays: no later read gives lines from the dropped stream.
  EXPECT_TRUE(nextLine(lines).errorAs<NetworkFailure>().has_value());
}

TEST_F(URLSessionLinesTest, AnErrorStatusIsAnAnswerAndItsBodyIsReadAsLines) {
  server.route("GET", QStringLiteral("/events"), Response::json(401, "{\"error\":{}}\n"));
  auto opened = open();
  ASSERT_TRUE(opened.succeeded());
  EXPECT_EQ(opened.value->response.statusCode, 401);
  const auto line = nextLine(*opened.value->lines);
  ASSERT_TRUE(line.succeeded());
  EXPECT_EQ(*line.value, QStringLiteral("{\"error\":{}}"));
}

TEST_F(URLSessionLinesTest, ABrokenConnectionFailsTheNextReadAndNoServerFailsTheOpening) {
  server.route("GET", QStringLiteral("/events"), Response::eventStream());
  auto opened = open();
  ASSERT_TRUE(opened.succeeded());
  server.writeToStreams("data: 1\n");
  ASSERT_EQ(server.dropStreams(), 1);
  const auto first = nextLine(*opened.value->lines);
  // If the first read already failed, its result stands in for the second, so the check below
  // holds for both orders of data and reset.
  const auto second = first.succeeded() ? nextLine(*opened.value->lines) : first;
  // The line written before the reset may or may not have arrived; the stream fails either way.
  EXPECT_TRUE(second.errorAs<NetworkFailure>().has_value());

  URLRequest nowhere;
  nowhere.url = QUrl(QStringLiteral("http://127.0.0.1:1/events"));
  const auto refused = test::awaitTask(session.lines(nowhere));
  ASSERT_TRUE(refused.errorAs<NetworkFailure>().has_value());
  EXPECT_EQ(refused.errorAs<NetworkFailure>()->code, URLErrorCode::cannotConnectToHost);
}

TEST_F(URLSessionLinesTest, CancellingTheTokenFailsAWaitingReadAsCancelled) {
  server.route("GET", QStringLiteral("/events"), Response::eventStream());
  CancellationToken cancel;
  auto opened = open(cancel);
  ASSERT_TRUE(opened.succeeded());
  // The token is captured by copy, and cancelling that copy has to reach the one given to the
  // stream. The server writes no line, so only the cancelling can end the read this early.
  QTimer::singleShot(20, [cancel] { cancel.cancel(); });
  const auto read = nextLine(*opened.value->lines);
  ASSERT_TRUE(read.errorAs<NetworkFailure>().has_value());
  EXPECT_EQ(read.errorAs<NetworkFailure>()->code, URLErrorCode::cancelled);
}

TEST_F(URLSessionLinesTest, NothingArrivingForTheIdleTimeOutFailsAsTimedOut) {
  server.route("GET", QStringLiteral("/events"), Response::eventStream());
  URLRequest request;
  request.url = server.url(QStringLiteral("/events"));
  // The server answers, so the opening succeeds, but it writes nothing after that: 150 ms of
  // silence ends the read.
  request.timeout = std::chrono::milliseconds(150);
  auto opened = test::awaitTask(session.lines(request));
  ASSERT_TRUE(opened.succeeded());
  const auto read = nextLine(*opened.value->lines);
  ASSERT_TRUE(read.errorAs<NetworkFailure>().has_value());
  EXPECT_EQ(read.errorAs<NetworkFailure>()->code, URLErrorCode::timedOut);
}

}  // namespace
}  // namespace vorn
