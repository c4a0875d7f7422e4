#include "platform/network/URLSession.h"

#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "platform/SuspendInto.h"
#include "platform/network/CompressedBody.h"
#include "platform/network/DownloadWriter.h"
#include "platform/network/NetworkFailure.h"
#include "platform/network/TransferProgressDelegate.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace vorn {
namespace {

// What a download's reply holds at most: Qt stops reading the socket while this much waits to be read. The writer's
// queue (DownloadWriter::kQueueBytes) comes on top.
constexpr qint64 kDownloadBufferBytes = 1024 * 1024;
// The same for an answer read whole and for a stream of lines: what the reply holds before it is taken out, so a
// body over its cap is noticed after at most this much more.
constexpr qint64 kDataBufferBytes = 256 * 1024;
constexpr qint64 kLineBufferBytes = 64 * 1024;

struct DeleteReplyLater {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Failures of the connection itself (1–99), of a proxy (101–199) and the time-out and cancellation family: no
// answer, or one that broke off. Content (201–299) and server (401–499) errors come with a status and are answers.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

bool isContentError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return code >= 200 && code < 300;
}

// What a compressed body that cannot be inflated, or ends before its stream does, fails with.
NetworkFailure undecodable(const QString& problem) {
  return NetworkFailure(URLErrorCode::cannotDecodeContentData, QNetworkReply::UnknownContentError, problem);
}

// The answer's head once its body was inflated here: the coding and the length of what was sent no longer apply.
URLResponse inflatedResponse(URLResponse response) {
  response.headers.remove("Content-Encoding");
  response.headers.remove("Content-Length");
  return response;
}

// What an answer longer than its caller takes fails with.
NetworkFailure bodyTooLong(qint64 limit) {
  return NetworkFailure(URLErrorCode::dataLengthExceedsMaximum, QNetworkReply::UnknownContentError,
                        QStringLiteral("The answer is longer than %1 bytes").arg(limit));
}

// The body length the answer's head announces; -1 when it announces none.
qint64 announcedLength(const QNetworkReply& reply) {
  const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
  bool ok = false;
  const qint64 value = length.toLongLong(&ok);
  return length.isValid() && ok ? value : -1;
}

// A successful plain body shorter than its head announced is a cut body, which a connection closed early can leave
// without an error. Other statuses are the caller's to refuse, whatever their body; a HEAD answer has none.
std::optional<NetworkFailure> cutShort(const QNetworkReply& reply, qint64 received) {
  if (reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD") return std::nullopt;
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const qint64 announced = announcedLength(reply);
  // A 204 answer has no body, whatever its head announces.
  if (status < 200 || status > 299 || status == 204 || announced < 0 || received == announced) return std::nullopt;
  return NetworkFailure(URLErrorCode::networkConnectionLost, QNetworkReply::RemoteHostClosedError,
                        QStringLiteral("The answer ends after %1 of the %2 bytes its head announced")
                            .arg(received)
                            .arg(announced));
}

// Marks a reply that the end of the process's work aborted: its exchange fails as cancelled, whatever its own token
// says, and its reader resumes at once, since no event loop runs again to resume it.
constexpr char kEndedWithTheWork[] = "vorn.endedWithTheWork";

bool endedWithTheWork(const QNetworkReply& reply) { return reply.property(kEndedWithTheWork).toBool(); }

// The end of the shared session's work: every exchange still running is aborted, here and now, so that the coroutine
// awaiting it resumes with the cancellation and ends, and its caller hears it. An exchange a caller starts as it
// hears of the end is aborted in the next round; the rounds are bounded, and nothing here waits on the network.
bool abortExchanges(QNetworkAccessManager& network) {
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    bool aborted = false;
    // Held as pointers that see a reply go: an exchange that ends as an earlier one is aborted may take its own.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) replies.append(reply);
    for (const QPointer<QNetworkReply>& reply : replies) {
      if (!reply || !reply->isRunning() || endedWithTheWork(*reply)) continue;
      reply->setProperty(kEndedWithTheWork, true);
      // Qt starts a request with a body from the event loop, after its reply is made, and aborted before that it
      // would start it all the same once a loop runs: under a reply whose exchange has ended and that then goes, with
      // its transfer still handing it what it sends and reads. What the loop holds for the reply goes with the abort,
      // so that such a request is never sent, and nothing reaches the reply after it.
      QCoreApplication::removePostedEvents(reply, QEvent::MetaCall);
      reply->abort();
      aborted = true;
    }
    if (!aborted) return true;
  }
  return false;
}

// Ends a reply from the event loop: aborting inside one of its signals would resume the exchange there.
void abortLater(QNetworkReply* reply) {
  QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

QNetworkRequest qtRequest(const URLRequest& request) {
  QNetworkRequest made(request.url);
  made.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  made.setTransferTimeout(static_cast<int>(std::max<qint64>(request.timeout.count(), 1)));
  for (const auto& [name, value] : request.headers.fields()) made.setRawHeader(name, value);
  return made;
}

URLResponse responseOf(const QNetworkReply& reply) {
  URLResponse response;
  response.url = reply.url();
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) response.statusCode = status.toInt();
  for (const auto& [name, value] : reply.rawHeaderPairs()) response.headers.set(name, value);
  return response;
}

// The failure a finished reply stands for, or none when it brought an answer (whatever its status).
std::optional<NetworkFailure> failureOf(const QNetworkReply& reply, const CancellationToken& cancel) {
  const QNetworkReply::NetworkError error = reply.error();
  if (cancel.isCancelled() || endedWithTheWork(reply))
    return NetworkFailure(URLErrorCode::cancelled, error, reply.errorString());
  // A request sent once (SentOnceBody) whose connection closed before the answer: Qt refused to send it again.
  if (error == QNetworkReply::ContentReSendError)
    return NetworkFailure(URLErrorCode::networkConnectionLost, error, reply.errorString());
  if (error == QNetworkReply::OperationCanceledError) {
    // Nobody here aborted it: the transfer time-out did.
    return NetworkFailure(URLErrorCode::timedOut, error, reply.errorString());
  }
  // Qt files a 400 answer among the protocol errors; it is an answer like any other refusal.
  if (error == QNetworkReply::ProtocolInvalidOperationError &&
      reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 400) {
    return std::nullopt;
  }
  if (isTransportFailure(error)) return NetworkFailure(error, reply.errorString());
  // Qt files a body it could not decode (a corrupt compressed body, one it stopped inflating as a bomb) among the
  // content errors while the status stays a success: what came is a cut body, never the answer.
  if (isContentError(error)) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    if (code < 300) return NetworkFailure(URLErrorCode::cannotDecodeContentData, error, reply.errorString());
  }
  return std::nullopt;
}

// Whether the exchange asks for a compressed answer itself and inflates it here (CompressedBody): only then is a
// body cut inside its compressed stream told from a whole one. A caller that names its own Accept-Encoding gets
// the body as sent.
bool inflatesItself(const URLRequest& request) { return !request.headers.contains("Accept-Encoding"); }

// The body of a request that must not be made twice, readable once: Qt sends a request again on a new connection
// when the one it went out on closes before the answer (a kept-alive connection the server had just closed, or one
// that dropped), and for a POST that is a second request the back end acts on (a second reset e-mail). Qt sends
// again only a body it can rewind, so this one cannot be: the exchange then fails as a lost connection, and the
// caller's own retries decide whether it is sent again.
class SentOnceBody final : public QIODevice {
 public:
  SentOnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), m_bytes(std::move(bytes)) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 bytesAvailable() const override { return (m_bytes.size() - m_read) + QIODevice::bytesAvailable(); }
  qint64 size() const override { return m_bytes.size(); }
  bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
    if (count <= 0) return m_read >= m_bytes.size() ? -1 : 0;
    std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(count));
    m_read += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const QByteArray m_bytes;
  qint64 m_read = 0;
};

// The methods whose request the server may act on twice if it arrives twice.
bool isSentOnce(const QByteArray& method) { return method == "POST" || method == "PATCH"; }

QNetworkReply* sendRequest(QNetworkAccessManager& network, const URLRequest& request, bool inflating = false) {
  QNetworkRequest made = qtRequest(request);
  if (inflating) made.setRawHeader("Accept-Encoding", "gzip, deflate");
  if (isSentOnce(request.method)) {
    const QByteArray bytes = request.body.value_or(QByteArray());
    // Streamed as it is read, so that Qt keeps no copy it could send again.
    made.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    made.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    auto* body = new SentOnceBody(bytes, nullptr);
    QNetworkReply* reply = network.sendCustomRequest(made, request.method, body);
    body->setParent(reply);
    return reply;
  }
  return request.body ? network.sendCustomRequest(made, request.method, *request.body)
                      : network.sendCustomRequest(made, request.method, static_cast<QIODevice*>(nullptr));
}

// The body of one reply as lines, read on readyRead into a buffer that the reader drains at its own pace.
class ReplyLineStream final : public LineStream {
 public:
  ReplyLineStream(QNetworkReply* reply, CancellationToken cancel, qsizetype maxLineBytes)
      : m_reply(reply), m_cancel(std::move(cancel)), m_context(std::make_unique<QObject>()), m_splitter(maxLineBytes) {
    reply->setReadBufferSize(kLineBufferBytes);
    m_connections = {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(),
                         [this] {
                           m_headArrived = true;
                           wake();
                         }),
        QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(),
                         [this] {
                           drain();
                           wake();
                         }),
        QObject::connect(reply, &QNetworkReply::finished, m_context.get(), [this] {
          // A line over the cap ended the stream already, with its own failure.
          if (m_finished) return;
          drain();
          if (m_finished) {
            wake();
            return;
          }
          m_failure = failureOf(*m_reply, m_cancel);
          if (!m_failure) {
            if (std::optional<QString> last = m_splitter.finish()) m_lines.push_back(std::move(*last));
          }
          m_finished = true;
          wake();
        })};
    // Aborting inside cancel() would resume the reader from within the canceller's call.
    m_registration = m_cancel.onCancel([target = QPointer<QNetworkReply>(reply)] {
      if (target) QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    });
  }

  ~ReplyLineStream() override {
    for (const QMetaObject::Connection& connection : m_connections) QObject::disconnect(connection);
    if (m_reply->isRunning()) m_reply->abort();
    m_reply->deleteLater();
  }

  // Resumes once the head is in or the exchange has ended.
  QCoro::Task<void> head() {
    while (!m_headArrived && !m_finished) {
      SuspendInto wait{m_waiter};
      co_await wait;
    }
    if (m_finished && m_failure) throw *m_failure;
  }

  URLResponse response() const { return responseOf(*m_reply); }

  QCoro::Task<std::optional<QString>> next() override {
    while (true) {
      if (!m_lines.empty()) {
        QString line = std::move(m_lines.front());
        m_lines.pop_front();
        co_return line;
      }
      if (m_finished) {
        if (m_failure) throw *m_failure;
        co_return std::nullopt;
      }
      SuspendInto wait{m_waiter};
      co_await wait;
    }
  }

 private:
  void drain() {
    // An aborted reply is closed, with nothing left to read.
    if (m_finished || !m_reply->isOpen()) return;
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty()) return;
    for (QString& line : m_splitter.push(bytes)) m_lines.push_back(std::move(line));
    if (m_splitter.overflowed()) {
      // The lines before it are still read; then the stream fails, and the reader reconnects as it would after a
      // lost connection.
      m_failure = NetworkFailure(URLErrorCode::dataLengthExceedsMaximum, QNetworkReply::UnknownContentError,
                                 QStringLiteral("A line of the stream is longer than %1 bytes")
                                     .arg(m_splitter.maxLineBytes()));
      m_finished = true;
      abortLater(m_reply);
    }
  }

  // The reader resumes from the event loop, never from inside the reply's signal; but once the end of the work has
  // aborted the reply, no loop runs again, and it resumes now (this stream may be gone when that returns).
  void wake() {
    if (m_waiter && endedWithTheWork(*m_reply)) {
      std::exchange(m_waiter, {}).resume();
      return;
    }
    if (!m_waiter || m_wakePosted) return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
          m_wakePosted = false;
          if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) waiter.resume();
        },
        Qt::QueuedConnection);
  }

  QNetworkReply* m_reply;
  CancellationToken m_cancel;
  CancellationToken::Registration m_registration;
  // The receiver of the reply's signals and of the posted wake-ups: both end with the stream.
  std::unique_ptr<QObject> m_context;
  QList<QMetaObject::Connection> m_connections;
  LineSplitter m_splitter;
  std::deque<QString> m_lines;
  std::optional<NetworkFailure> m_failure;
  std::coroutine_handle<> m_waiter;
  bool m_wakePosted = false;
  bool m_headArrived = false;
  bool m_finished = false;
};

// Checks at the start of every exchange.
void checkUsable(const QPointer<QNetworkAccessManager>& network, const CancellationToken& cancel) {
  assertMainThread();
  if (cancel.isCancelled()) throw NetworkFailure(URLErrorCode::cancelled, QNetworkReply::OperationCanceledError);
  if (!network) {
    throw NetworkFailure(URLErrorCode::unknown, QNetworkReply::UnknownNetworkError,
                         QStringLiteral("The network session is gone"));
  }
}

// Aborting inside cancel() would resume the exchange, and its callers, from within the canceller's call.
CancellationToken::Registration abortOnCancel(const CancellationToken& cancel, QNetworkReply* reply) {
  return cancel.onCancel([target = QPointer<QNetworkReply>(reply)] {
    if (target) QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
  });
}

}  // namespace

URLSession::URLSession(QNetworkAccessManager* network) : m_network(network) {}

URLSession& URLSession::shared() {
  assertMainThread();
  static URLSession* const session = [] {
    const QPointer<QNetworkAccessManager> network = new QNetworkAccessManager(QCoreApplication::instance());
    // The exchanges still running when the application's work ends (an event stream held open, a request nobody
    // answers) end with it, before the event loop and the manager go, instead of staying suspended for good.
    processkeeps::addWorkEnd([network](processkeeps::Deadline) {
      if (!isMainThread() || !network) return true;
      return abortExchanges(*network);
    });
    return new URLSession(network);
  }();
  return *session;
}

QCoro::Task<URLDataResult> URLSession::data(URLRequest request, CancellationToken cancel) const {
  assertMainThread();
  if (cancel.isCancelled()) throw NetworkFailure(URLErrorCode::cancelled, QNetworkReply::OperationCanceledError);
  if (!m_network) {
    throw NetworkFailure(URLErrorCode::unknown, QNetworkReply::UnknownNetworkError,
                         QStringLiteral("The network session is gone"));
  }
  const bool inflating = inflatesItself(request);
  QNetworkReply* sent = sendRequest(*m_network, request, inflating);
  const std::unique_ptr<QNetworkReply, DeleteReplyLater> reply(sent);
  // The body is taken out as it comes, so an answer over its cap is stopped once it passes the cap (or once its
  // head announces more) instead of being held whole first.
  const qint64 limit = request.maxBodyBytes.value_or(URLRequest::kDefaultMaxDataBytes);
  sent->setReadBufferSize(kDataBufferBytes);
  QByteArray body;
  bool tooLong = false;
  std::unique_ptr<CompressedBody> compressed;
  bool codingKnown = false;
  std::optional<QString> damaged;
  auto take = [&] {
    if (!codingKnown && inflating) {
      codingKnown = true;
      compressed = CompressedBody::forEncoding(sent->rawHeader("Content-Encoding"));
    }
    while (!tooLong && !damaged && sent->bytesAvailable() > 0) {
      const QByteArray chunk = sent->readAll();
      if (chunk.isEmpty()) return;
      if (compressed) {
        const CompressedBody::Outcome outcome = compressed->feed(chunk, body, limit);
        if (outcome == CompressedBody::Outcome::ok) continue;
        if (outcome == CompressedBody::Outcome::tooLong) {
          tooLong = true;
        } else {
          damaged = compressed->problem();
        }
        abortLater(sent);
        return;
      }
      if (chunk.size() > limit - body.size()) {
        tooLong = true;
        abortLater(sent);
        return;
      }
      body.append(chunk);
    }
  };
  {
    const QMetaObject::Connection reading = QObject::connect(sent, &QNetworkReply::readyRead, sent, take);
    const QMetaObject::Connection heading = QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [&] {
      if (!tooLong && announcedLength(*sent) > limit) {
        tooLong = true;
        abortLater(sent);
      }
    });
    const CancellationToken::Registration registration = abortOnCancel(cancel, sent);
    co_await sent;
    QObject::disconnect(reading);
    QObject::disconnect(heading);
  }
  if ((!tooLong && !damaged) || cancel.isCancelled()) {
    if (std::optional<NetworkFailure> failure = failureOf(*reply, cancel)) throw *failure;
    take();
  }
  if (tooLong) throw bodyTooLong(limit);
  if (damaged) throw undecodable(*damaged);
  // A compressed body that stopped before its stream's end is a cut body, however many bytes its head announced.
  if (compressed && !compressed->isComplete()) {
    throw undecodable(QStringLiteral("The compressed answer ends before its compressed stream does"));
  }
  if (!compressed) {
    if (std::optional<NetworkFailure> failure = cutShort(*reply, body.size())) throw *failure;
  }
  URLDataResult result;
  result.response = compressed ? inflatedResponse(responseOf(*reply)) : responseOf(*reply);
  result.data = std::move(body);
  co_return result;
}

QCoro::Task<URLResponse> URLSession::download(URLRequest request, QIODevice& sink,
                                              DownloadProgressDelegate* progress, CancellationToken cancel,
                                              DownloadDigest* digest) const {
  checkUsable(m_network, cancel);
  const bool inflating = inflatesItself(request);
  QNetworkReply* sent = sendRequest(*m_network, request, inflating);
  const std::unique_ptr<QNetworkReply, DeleteReplyLater> reply(sent);
  sent->setReadBufferSize(kDownloadBufferBytes);
  if (progress) progress->attach(sent);
  // A body over the request's cap (or a head announcing one) ends the exchange before it fills the disk.
  const qint64 limit = request.maxBodyBytes.value_or(URLRequest::kDefaultMaxDownloadBytes);
  qint64 received = 0;
  bool tooLong = false;
  std::unique_ptr<CompressedBody> compressed;
  bool codingKnown = false;
  std::optional<QString> damaged;
  // The chunk as it goes to the file: inflated when the body came compressed; false when it ends the exchange.
  const auto decoded = [&](QByteArray& chunk) {
    if (!codingKnown && inflating) {
      codingKnown = true;
      compressed = CompressedBody::forEncoding(sent->rawHeader("Content-Encoding"));
    }
    if (!compressed) return true;
    QByteArray out;
    const CompressedBody::Outcome outcome = compressed->feed(chunk, out, limit);
    if (outcome == CompressedBody::Outcome::tooLong) tooLong = true;
    if (outcome == CompressedBody::Outcome::corrupt) damaged = compressed->problem();
    chunk = std::move(out);
    return outcome == CompressedBody::Outcome::ok;
  };
  // The reply is read only while the writer has room, so what waits in memory stays bounded by the two buffers
  // whatever the disk's pace; a refused write ends the exchange.
  std::function<void()> drain;
  DownloadWriter writer(sink, [&drain] { drain(); },
                        digest ? DownloadWriter::Digesting::sha256 : DownloadWriter::Digesting::no);
  drain = [&] {
    if (writer.failure() || tooLong || damaged) {
      // Aborting here would resume the exchange, and end the writer, from inside the writer's own call.
      abortLater(sent);
      return;
    }
    while (writer.hasRoom() && sent->bytesAvailable() > 0) {
      QByteArray chunk = sent->readAll();
      if (chunk.isEmpty()) return;
      if (!decoded(chunk)) {
        abortLater(sent);
        return;
      }
      if (chunk.size() > limit - received) {
        tooLong = true;
        abortLater(sent);
        return;
      }
      received += chunk.size();
      writer.push(std::move(chunk));
    }
  };
  {
    const QMetaObject::Connection reading =
        QObject::connect(sent, &QNetworkReply::readyRead, sent, [&drain] { drain(); });
    const QMetaObject::Connection heading = QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [&] {
      if (!tooLong && announcedLength(*sent) > limit) {
        tooLong = true;
        abortLater(sent);
      }
    });
    const CancellationToken::Registration registration = abortOnCancel(cancel, sent);
    co_await sent;
    QObject::disconnect(reading);
    QObject::disconnect(heading);
  }
  std::optional<NetworkFailure> failure =
      tooLong && !cancel.isCancelled() ? std::optional(bodyTooLong(limit))
      : damaged && !cancel.isCancelled() ? std::optional(undecodable(*damaged))
                                         : failureOf(*reply, cancel);
  // What is left in the reply is at most its read buffer: it all goes to the writer now.
  while (!failure && !writer.failure() && sent->bytesAvailable() > 0) {
    QByteArray chunk = sent->readAll();
    if (chunk.isEmpty()) break;
    if (!decoded(chunk)) {
      failure = tooLong ? bodyTooLong(limit) : undecodable(damaged.value_or(QString()));
      break;
    }
    if (chunk.size() > limit - received) {
      failure = bodyTooLong(limit);
      break;
    }
    received += chunk.size();
    writer.push(std::move(chunk));
  }
  // The sink is the caller's again only once the writer has let go of it, whatever the outcome.
  QCoro::Task<void> written = writer.finished();
  co_await written;
  if (const std::optional<QString>& writeFailure = writer.failure()) {
    throw std::filesystem::filesystem_error(writeFailure->toStdString(), std::make_error_code(std::errc::io_error));
  }
  // A compressed body that stopped before its stream's end is a cut body: the caller keeps no short file.
  if (!failure && compressed && !compressed->isComplete()) {
    failure = undecodable(QStringLiteral("The compressed answer ends before its compressed stream does"));
  }
  if (!failure && !compressed) failure = cutShort(*sent, received);
  if (failure) throw *failure;
  if (digest) *digest = writer.digest();
  co_return compressed ? inflatedResponse(responseOf(*reply)) : responseOf(*reply);
}

QCoro::Task<URLResponse> URLSession::upload(URLRequest request, QIODevice& body, UploadProgressDelegate* progress,
                                            CancellationToken cancel) const {
  checkUsable(m_network, cancel);
  QNetworkReply* sent = m_network->sendCustomRequest(qtRequest(request), request.method, &body);
  const std::unique_ptr<QNetworkReply, DeleteReplyLater> reply(sent);
  if (progress) progress->attach(sent);
  {
    const CancellationToken::Registration registration = abortOnCancel(cancel, sent);
    co_await sent;
  }
  if (std::optional<NetworkFailure> failure = failureOf(*reply, cancel)) throw *failure;
  co_return responseOf(*reply);
}

QCoro::Task<OpenedLineStream> URLSession::lines(URLRequest request, CancellationToken cancel,
                                                qsizetype maxLineBytes) const {
  assertMainThread();
  if (cancel.isCancelled()) throw NetworkFailure(URLErrorCode::cancelled, QNetworkReply::OperationCanceledError);
  if (!m_network) {
    throw NetworkFailure(URLErrorCode::unknown, QNetworkReply::UnknownNetworkError,
                         QStringLiteral("The network session is gone"));
  }
  auto stream = std::make_unique<ReplyLineStream>(sendRequest(*m_network, request), std::move(cancel), maxLineBytes);
  QCoro::Task<void> head = stream->head();
  co_await head;
  OpenedLineStream opened;
  opened.response = stream->response();
  opened.lines = std::move(stream);
  co_return opened;
}

}  // namespace vorn
