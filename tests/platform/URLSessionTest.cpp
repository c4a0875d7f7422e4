#include "platform/CancellationToken.h"
#include "platform/ProcessKeeps.h"
#include "platform/Sha256Hasher.h"
#include "platform/network/DownloadDigest.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/TransferProgressDelegate.h"
#include "platform/network/URLSession.h"
#include "support/AwaitTask.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vorn {
namespace {

using test::FakeHttpServer;
using Response = FakeHttpServer::Response;

// One exchange against the loopback server, with a short idle time-out so stalls end in a moment.
class URLSessionTest : public ::testing::Test {
 protected:
  test::Awaited<URLDataResult> exchange(URLRequest request, CancellationToken cancel = {}) {
    if (request.url.isEmpty()) request.url = server.url(QStringLiteral("/thing"));
    request.timeout = std::chrono::milliseconds(150);
    return test::awaitTask(session.data(std::move(request), std::move(cancel)));
  }

  static std::optional<URLErrorCode> codeOf(const test::Awaited<URLDataResult>& outcome) {
    const std::optional<NetworkFailure> failure = outcome.errorAs<NetworkFailure>();
    return failure ? std::optional(failure->code) : std::nullopt;
  }

  FakeHttpServer server;
  QNetworkAccessManager network;
  URLSession session{&network};
};

TEST_F(URLSessionTest, AnswersComeBackWholeWhateverTheirStatus) {
  server.route("PATCH", QStringLiteral("/thing"),
               Response::json(409, R"({"error":{}})").withHeader("Retry-After", "3").withHeader("X-Extra", "x"));
  URLRequest request;
  request.method = "PATCH";
  request.headers.set("Content-Type", "application/merge-patch+json");
  request.body = QByteArray(R"({"a":1})");
  const auto outcome = exchange(request);
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->response.statusCode, 409);
  EXPECT_EQ(outcome.value->data, QByteArray(R"({"error":{}})"));
  EXPECT_EQ(outcome.value->response.headers.value("retry-after"), QByteArray("3"));
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests().first().method, "PATCH");
  EXPECT_EQ(server.requests().first().body, QByteArray(R"({"a":1})"));
  EXPECT_EQ(server.requests().first().headers.value("content-type"), "application/merge-patch+json");
}

// Qt gives each refusal status its own reply error (400 among the protocol errors): every one is still an answer.
TEST_F(URLSessionTest, EveryRefusalStatusIsAnAnswer) {
  for (const int status : {400, 401, 403, 404, 405, 409, 410, 422, 429, 500, 501, 503}) {
    SCOPED_TRACE(status);
    server.route("POST", QStringLiteral("/thing"), Response::json(status, R"({"error":{"code":"X"}})"));
    URLRequest request;
    request.method = "POST";
    request.body = QByteArray("{}");
    const auto outcome = exchange(request);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->response.statusCode, status);
    EXPECT_EQ(outcome.value->data, QByteArray(R"({"error":{"code":"X"}})"));
  }
}

TEST_F(URLSessionTest, ARequestWithoutABodySendsNone) {
  server.route("GET", QStringLiteral("/thing"), Response::json(200, "{}"));
  server.route("PUT", QStringLiteral("/thing"), Response::json(200, "{}"));
  ASSERT_TRUE(exchange({}).succeeded());
  URLRequest emptyPut;
  emptyPut.method = "PUT";
  emptyPut.body = QByteArray();
  ASSERT_TRUE(exchange(emptyPut).succeeded());
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_FALSE(server.requests().at(0).headers.contains("content-length"));
  EXPECT_TRUE(server.requests().at(0).body.isEmpty());
  EXPECT_EQ(server.requests().at(1).headers.value("content-length"), "0") << "an empty body is still a body";
}

TEST_F(URLSessionTest, RedirectsAreNeverFollowed) {
  server.route(QStringLiteral("/thing"), Response{302, "text/plain", "moved"}.withHeader("Location", "/other"));
  server.route(QStringLiteral("/other"), Response::json(200, "{}"));
  const auto outcome = exchange({});
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.value->response.statusCode, 302);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(URLSessionTest, TransportFailuresCarryTheirURLLoadingCode) {
  const struct {
    const char* name;
    Response response;
    URLErrorCode code;
  } cases[] = {
      {"no answer", Response::stalled(), URLErrorCode::timedOut},
      {"an answer that stops mid-body", Response::stoppedMidBody(), URLErrorCode::timedOut},
      {"a dropped connection", Response::dropped(), URLErrorCode::networkConnectionLost},
  };
  for (const auto& c : cases) {
    server.route(QStringLiteral("/thing"), c.response);
    EXPECT_EQ(codeOf(exchange({})), c.code) << c.name;
  }
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  URLRequest refused;
  refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
  closed.close();
  EXPECT_EQ(codeOf(exchange(refused)), URLErrorCode::cannotConnectToHost);
  URLRequest unknownScheme;
  unknownScheme.url = QUrl(QStringLiteral("gopher://127.0.0.1/"));
  EXPECT_EQ(codeOf(exchange(unknownScheme)), URLErrorCode::unsupportedURL);
}

// A POST is sent once per exchange: a connection that drops under it (a kept-alive one the server closed, or a
// fresh one) fails the exchange, rather than Qt sending the request again on a new connection, which would reach
// the back end twice for one attempt (a second reset e-mail).
TEST_F(URLSessionTest, APostWhoseConnectionDropsIsSentOnce) {
  for (const bool keptAlive : {false, true}) {
    SCOPED_TRACE(keptAlive ? "a kept-alive connection" : "a fresh connection");
    URLRequest post;
    post.method = "POST";
    post.headers.set("Content-Type", "application/json");
    post.body = QByteArray(R"({"email":"ada@example.com"})");
    server.route("POST", QStringLiteral("/thing"), Response{204, QByteArray(), QByteArray()});
    if (keptAlive) {
      ASSERT_TRUE(exchange(post).succeeded());
    }
    const qsizetype before = server.requests().size();
    server.script("POST", QStringLiteral("/thing"), Response::dropped(), 1);
    EXPECT_EQ(codeOf(exchange(post)), URLErrorCode::networkConnectionLost);
    EXPECT_EQ(server.requests().size() - before, 1) << "the dropped POST reached the server once";
  }
}

TEST_F(URLSessionTest, CancellingEndsTheExchangeAsCancelled) {
  server.route(QStringLiteral("/thing"), Response::stalled());
  CancellationToken cancel;
  QTimer::singleShot(20, [cancel] { cancel.cancel(); });
  URLRequest request;
  request.url = server.url(QStringLiteral("/thing"));
  // Long enough that only the cancellation can end it.
  const auto outcome = test::awaitTask(session.data(request, cancel));
  EXPECT_EQ(codeOf(outcome), URLErrorCode::cancelled);
  EXPECT_EQ(codeOf(exchange({}, cancel)), URLErrorCode::cancelled) << "a cancelled token sends nothing more";
  EXPECT_EQ(server.requests().size(), 1);
}

// A file sink that can be made slow, so that the network outruns the disk and the reader has to wait for the writer,
// or that refuses every write past a limit, as a full disk does.
class ThrottledFile final : public QFile {
 public:
  ThrottledFile(const QString& path, std::chrono::microseconds perWrite, qint64 limit = -1)
      : QFile(path), m_perWrite(perWrite), m_limit(limit) {}

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    if (m_limit >= 0 && pos() + length > m_limit) {
      setErrorString(QStringLiteral("No space left on device"));
      return -1;
    }
    std::this_thread::sleep_for(m_perWrite);
    return QFile::writeData(data, length);
  }

 private:
  const std::chrono::microseconds m_perWrite;
  const qint64 m_limit;
};

// Bytes that differ along the body, so a chunk written twice, dropped or out of order shows.
QByteArray patternedBody(qint64 size) {
  QByteArray body(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 4093) % 251);
  return body;
}

TEST_F(URLSessionTest, ADownloadReachesItsFileWholeAndInOrderWhateverTheDisksPace) {
  // Larger than what the reader and the writer hold together, so the reader has to wait for the disk.
  const QByteArray body = patternedBody(24 * 1024 * 1024 + 123);
  server.route("GET", QStringLiteral("/blob"), Response{200, "application/octet-stream", body});
  test::TempDir dir;
  const struct {
    const char* name;
    std::chrono::microseconds perWrite;
  } cases[] = {{"a fast disk", std::chrono::microseconds(0)}, {"a slow disk", std::chrono::microseconds(3000)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThrottledFile file(dir.path(QStringLiteral("blob.bin")), c.perWrite);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QList<qint64> progress;
    DownloadProgressDelegate delegate([&progress](qint64 bytes) { progress.append(bytes); });
    URLRequest request;
    request.url = server.url(QStringLiteral("/blob"));
    DownloadDigest digest;
    const auto outcome = test::awaitTask(session.download(request, file, &delegate, {}, &digest), 30000);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->statusCode, 200);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored == body);
    // The digest taken while writing is the stored file's.
    EXPECT_EQ(digest.size, stored.size());
    EXPECT_EQ(digest.sha256.toHex(), Sha256Hasher::digest(stored).toHex());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), body.size());
  }
}

TEST_F(URLSessionTest, ADownloadWhoseFileRefusesAWriteFailsAsAFileSystemError) {
  const QByteArray body = patternedBody(6 * 1024 * 1024);
  server.route("GET", QStringLiteral("/blob"), Response{200, "application/octet-stream", body});
  test::TempDir dir;
  // A refusal early in the body, while the reply still runs, and one at its very end, after the reply is done.
  for (const qint64 limit : {qint64(64 * 1024), body.size() - 1}) {
    SCOPED_TRACE(limit);
    ThrottledFile file(dir.path(QStringLiteral("blob.bin")), std::chrono::microseconds(0), limit);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    URLRequest request;
    request.url = server.url(QStringLiteral("/blob"));
    const auto outcome = test::awaitTask(session.download(request, file), 30000);
    ASSERT_TRUE(outcome.finished);
    const auto failure = outcome.errorAs<std::filesystem::filesystem_error>();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(std::string(failure->what()).find("No space left on device"), std::string::npos);
    EXPECT_LE(file.size(), limit);
  }
}

// A compressed body Qt stops inflating (a bomb: 64 MiB of zeros in some 64 KiB) used to come back as the answer,
// cut, with its 200.
TEST_F(URLSessionTest, ABodyThatCannotBeDecodedIsAFailureForDataAndDownload) {
  const QByteArray zeros(64 * 1024 * 1024, '\0');
  QByteArray bomb(static_cast<qsizetype>(compressBound(static_cast<uLong>(zeros.size()))), Qt::Uninitialized);
  uLongf bombSize = static_cast<uLongf>(bomb.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(bomb.data()), &bombSize,
                      reinterpret_cast<const Bytef*>(zeros.constData()), static_cast<uLong>(zeros.size()), 9),
            Z_OK);
  bomb.resize(static_cast<qsizetype>(bombSize));
  server.route("GET", QStringLiteral("/thing"),
               Response{200, "application/json", bomb}.withHeader("Content-Encoding", "deflate"));
  const auto outcome = exchange({});
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(codeOf(outcome), URLErrorCode::cannotDecodeContentData);

  test::TempDir dir;
  QFile file(dir.path(QStringLiteral("thing.bin")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  URLRequest request;
  request.url = server.url(QStringLiteral("/thing"));
  const auto downloaded = test::awaitTask(session.download(request, file), 10000);
  ASSERT_TRUE(downloaded.errorAs<NetworkFailure>().has_value());
  EXPECT_EQ(downloaded.errorAs<NetworkFailure>()->code, URLErrorCode::cannotDecodeContentData);
}

// A connection closed before the body its head announced was whole is a lost connection for data and download
// alike, whether or not the transport noticed: now and then it finished such an answer without an error (on a
// connection kept from an earlier answer), and a download kept the short file as a success. Asked many times,
// since the closing races the last read.
TEST_F(URLSessionTest, AnAnswerCutShortOfItsAnnouncedLengthIsALostConnection) {
  server.route("GET", QStringLiteral("/whole"), Response{200, "application/octet-stream", "whole"});
  server.route("GET", QStringLiteral("/thing"), Response::cutOffMidBody(patternedBody(128 * 1024)));
  test::TempDir dir;
  URLRequest whole;
  whole.url = server.url(QStringLiteral("/whole"));
  for (int attempt = 0; attempt < 30; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(exchange(whole).succeeded());
    EXPECT_EQ(codeOf(exchange({})), URLErrorCode::networkConnectionLost);
    ASSERT_TRUE(exchange(whole).succeeded());
    // A disk slower than the network leaves the rest of the body waiting in the reply when the connection closes.
    ThrottledFile file(dir.path(QStringLiteral("thing-%1.bin").arg(attempt)),
                       std::chrono::microseconds(attempt % 2 == 0 ? 0 : 2000));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    URLRequest request;
    request.url = server.url(QStringLiteral("/thing"));
    const auto downloaded = test::awaitTask(session.download(request, file), 10000);
    ASSERT_TRUE(downloaded.finished);
    ASSERT_TRUE(downloaded.errorAs<NetworkFailure>().has_value());
    EXPECT_EQ(downloaded.errorAs<NetworkFailure>()->code, URLErrorCode::networkConnectionLost);
  }
}

// A gzip answer cut inside its compressed stream, with a Content-Length that matches what was sent, came back as a
// whole 200 answer of a third of its bytes, and a download kept the short file. A body whose compressed stream
// does not end is a failure for both; the whole body still comes back inflated, in one member or two.
TEST_F(URLSessionTest, ACompressedBodyThatEndsBeforeItsStreamDoesIsAFailure) {
  const QByteArray plain = patternedBody(100 * 1024);
  const auto gzipOf = [](const QByteArray& bytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
  };
  const QByteArray whole = gzipOf(plain);
  const QByteArray halves = gzipOf(plain.left(50 * 1024)) + gzipOf(plain.mid(50 * 1024));
  const struct {
    const char* name;
    QByteArray sent;
    bool whole;
  } cases[] = {
      {"whole", whole, true},
      {"two members", halves, true},
      {"cut inside the stream", whole.left(whole.size() * 3 / 10), false},
      {"cut before the stream's checksum", whole.left(whole.size() - 4), false},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("GET", QStringLiteral("/thing"),
                 Response{200, "application/octet-stream", c.sent}.withHeader("Content-Encoding", "gzip"));
    const auto outcome = exchange({});
    ASSERT_TRUE(outcome.finished);
    if (c.whole) {
      ASSERT_TRUE(outcome.succeeded());
      EXPECT_EQ(outcome.value->data, plain);
      EXPECT_FALSE(outcome.value->response.headers.contains("Content-Encoding"));
    } else {
      EXPECT_EQ(codeOf(outcome), URLErrorCode::cannotDecodeContentData);
    }

    QFile file(dir.path(QStringLiteral("thing.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    URLRequest request;
    request.url = server.url(QStringLiteral("/thing"));
    const auto downloaded = test::awaitTask(session.download(request, file), 10000);
    ASSERT_TRUE(downloaded.finished);
    file.close();
    if (c.whole) {
      EXPECT_TRUE(downloaded.succeeded());
      QFile written(dir.path(QStringLiteral("thing.bin")));
      ASSERT_TRUE(written.open(QIODevice::ReadOnly));
      EXPECT_EQ(written.readAll(), plain);
    } else {
      ASSERT_TRUE(downloaded.errorAs<NetworkFailure>().has_value());
      EXPECT_EQ(downloaded.errorAs<NetworkFailure>()->code, URLErrorCode::cannotDecodeContentData);
    }
  }
}

// Answers were held whole whatever their size, and downloads ran to any length: a body past the request's cap
// fails, whether its head announces the length or the bytes just keep coming.
TEST_F(URLSessionTest, ABodyLongerThanTheRequestTakesFails) {
  const QByteArray body = patternedBody(300 * 1024);
  server.route("GET", QStringLiteral("/announced"), Response{200, "application/octet-stream", body});
  server.route("GET", QStringLiteral("/endless"), Response::eventStream());
  const qint64 cap = 64 * 1024;
  test::TempDir dir;
  for (const char* path : {"/announced", "/endless"}) {
    SCOPED_TRACE(path);
    const bool endless = QByteArrayView(path) == "/endless";
    // The endless body goes on in pieces until the client gives up.
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { server.writeToStreams(QByteArray(16 * 1024, 'e')); });
    if (endless) feeder.start(5);
    URLRequest request;
    request.url = server.url(QString::fromLatin1(path));
    request.maxBodyBytes = cap;
    const auto data = test::awaitTask(session.data(request), 10000);
    ASSERT_TRUE(data.errorAs<NetworkFailure>().has_value());
    EXPECT_EQ(data.errorAs<NetworkFailure>()->code, URLErrorCode::dataLengthExceedsMaximum);

    QFile file(dir.path(QStringLiteral("body.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const auto downloaded = test::awaitTask(session.download(request, file), 10000);
    ASSERT_TRUE(downloaded.errorAs<NetworkFailure>().has_value());
    EXPECT_EQ(downloaded.errorAs<NetworkFailure>()->code, URLErrorCode::dataLengthExceedsMaximum);
    file.close();
    EXPECT_LE(file.size(), cap);
    feeder.stop();
    server.closeStreams();
  }
  // At the cap exactly, the answer is whole.
  URLRequest request;
  request.url = server.url(QStringLiteral("/announced"));
  request.maxBodyBytes = body.size();
  const auto whole = test::awaitTask(session.data(request), 10000);
  ASSERT_TRUE(whole.succeeded());
  EXPECT_TRUE(whole.value->data == body);
}

// An exchange of the application's session still running when the process's work ends (a request nobody answers,
// an event stream held open) stayed suspended for good: no event loop runs again to resume it, so its coroutine and
// its callers' were never finished. Now the end aborts them then and there: each fails as cancelled, without the loop.
TEST_F(URLSessionTest, TheEndOfTheWorkEndsTheSharedSessionsExchangesStillRunning) {
  server.route("GET", QStringLiteral("/unanswered"), Response::stalled());
  server.route("GET", QStringLiteral("/events"), Response::eventStream());
  URLRequest unanswered;
  unanswered.url = server.url(QStringLiteral("/unanswered"));
  unanswered.timeout = std::chrono::milliseconds(test::kHangMilliseconds);
  auto exchanged = std::make_shared<test::Awaited<URLDataResult>>();
  test::await_detail::collect(URLSession::shared().data(unanswered), exchanged);
  URLRequest events;
  events.url = server.url(QStringLiteral("/events"));
  events.timeout = std::chrono::milliseconds(test::kHangMilliseconds);
  auto opened = test::awaitTask(URLSession::shared().lines(events), test::kHangMilliseconds);
  ASSERT_TRUE(opened.succeeded());
  auto read = std::make_shared<test::Awaited<std::optional<QString>>>();
  test::await_detail::collect(opened.value->lines->next(), read);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }, test::kHangMilliseconds));
  ASSERT_FALSE(exchanged->finished);
  ASSERT_FALSE(read->finished);

  EXPECT_TRUE(processkeeps::endAllWork(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  EXPECT_TRUE(exchanged->finished) << "the unanswered exchange is still suspended";
  EXPECT_EQ(codeOf(*exchanged), URLErrorCode::cancelled);
  EXPECT_TRUE(read->finished) << "the stream's reader is still suspended";
  ASSERT_TRUE(read->errorAs<NetworkFailure>().has_value());
  EXPECT_EQ(read->errorAs<NetworkFailure>()->code, URLErrorCode::cancelled);

  // Without the end, the server ends them, so that nothing of this test stays suspended.
  server.answerStalled(Response::dropped());
  server.dropStreams();
  EXPECT_TRUE(QTest::qWaitFor([&] { return exchanged->finished && read->finished; }, test::kHangMilliseconds));
}

TEST(CancellationToken, CallbacksRunOnceAndRegistrationsCanLeave) {
  CancellationToken token;
  int first = 0, second = 0;
  const CancellationToken::Registration kept = token.onCancel([&first] { ++first; });
  {
    const CancellationToken::Registration dropped = token.onCancel([&second] { ++second; });
  }
  const CancellationToken copy = token;
  copy.cancel();
  token.cancel();
  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  int late = 0;
  const CancellationToken::Registration afterwards = token.onCancel([&late] { ++late; });
  EXPECT_EQ(late, 1) << "registering on a cancelled token calls at once";
  EXPECT_THROW(token.throwIfCancelled(), OperationCancelled);
  EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, AWaitOnOtherWorkEndsWhenCancelled) {
  // The other work ends when the test lets it: it runs on after the wait is cancelled, and is let to
  // finish before the test ends instead of being left suspended for good.
  QTimer slowWork;
  slowWork.setSingleShot(true);
  slowWork.start(60000);
  bool slowDone = false;
  auto slow = [&]() -> QCoro::Task<int> {
    co_await &slowWork;
    slowDone = true;
    co_return 1;
  };
  auto quick = []() -> QCoro::Task<int> { co_return 7; };
  CancellationToken token;
  EXPECT_EQ(test::awaitTask(awaitUnlessCancelled(quick(), token)).value, 7);
  QTimer::singleShot(20, [token] { token.cancel(); });
  // The other work takes a minute: only the cancellation can end the wait within the time given. How soon it ends
  // is measured by bench_platform (BM_AWaitOnOtherWorkEndsWhenCancelled).
  const auto outcome = test::awaitTask(awaitUnlessCancelled(slow(), token), 3000);
  ASSERT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.errorAs<OperationCancelled>().has_value());
  EXPECT_FALSE(slowDone);
  slowWork.start(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return slowDone; }, test::kHangMilliseconds));
  auto failing = []() -> QCoro::Task<void> {
    throw std::runtime_error("no");
    co_return;
  };
  EXPECT_TRUE(test::awaitTask(awaitUnlessCancelled(failing(), CancellationToken())).errorAs<std::runtime_error>());
}

}  // namespace
}  // namespace vorn
