#include "Bridge.h"
#include "HttpResponseReader.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace vorn::bridge {
namespace {

constexpr int kRequestTimeoutMs = 60 * 1000;  // without a byte either way
constexpr int kResourceTimeoutMs = 120 * 1000;
// Sets the request time-out in milliseconds (the whole-exchange limit is twice it); only tests shorten it.
const char kRequestTimeoutVariable[] = "VORN_MCP_REQUEST_TIMEOUT_MS";

int requestTimeoutMs() {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(kRequestTimeoutVariable, &ok);
  return ok && value > 0 ? value : kRequestTimeoutMs;
}

int resourceTimeoutMs() {
  return qEnvironmentVariableIsSet(kRequestTimeoutVariable) ? 2 * requestTimeoutMs() : kResourceTimeoutMs;
}
// The most the application reads of one request, head and body together.
constexpr qsizetype kMaxRequestBytes = 1048576;

Bridge::PostOutcome failure(const QString& reason) {
  return Bridge::PostOutcome{Bridge::PostOutcome::Kind::failure, {}, reason};
}

// The application is there but did not answer the message: it refused it or dropped the connection.
Bridge::PostOutcome refused(const QString& reason) {
  return Bridge::PostOutcome{Bridge::PostOutcome::Kind::refused, {}, reason};
}

Bridge::PostOutcome classify(const HttpResponseReader& reader) {
  const int code = reader.status();
  if (code == 401) return {Bridge::PostOutcome::Kind::unauthorized, {}, {}};
  if (code == 202) return {Bridge::PostOutcome::Kind::accepted, {}, {}};
  if (code == 400) return {Bridge::PostOutcome::Kind::badRequest, {}, {}};
  if (code == 413) return {Bridge::PostOutcome::Kind::tooLarge, {}, {}};
  if (code != 200) return refused(QStringLiteral("http ") + QString::number(code));
  if (reader.body().isEmpty()) return failure(QStringLiteral("empty 200 body"));
  return {Bridge::PostOutcome::Kind::response, reader.body(), {}};
}

// A header value must not be able to end its line and start another.
bool fitsInHeader(const QByteArray& value) {
  return std::none_of(value.cbegin(), value.cend(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

// The exchange is written out by hand rather than through Qt's HTTP client, which sends a request
// again on its own when the connection drops before an answer; here every message is sent once.
Bridge::PostOutcome Bridge::post(const QByteArray& body, std::uint16_t port, const QString& token) {
  if (port == 0) return failure(QStringLiteral("bad url"));
  const QByteArray tokenBytes = token.toUtf8();
  if (!fitsInHeader(tokenBytes)) return failure(QStringLiteral("bad token"));
  // The end of input asks for the requests read so far to be answered; only a termination cuts them short.
  const auto graceLeft = [this]() -> std::optional<qint64> {
    if (!m_input || !m_input->isTerminated()) return std::nullopt;
    return std::max<qint64>(0, kTerminationGraceMs - m_input->msSinceTerminated());
  };
  if (m_abandoning || graceLeft() == 0) {
    m_abandoning = true;
    return {PostOutcome::Kind::abandoned, {}, {}};
  }

  const QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                             "\r\nContent-Type: application/json\r\nAccept: application/json\r\n"
                             "Authorization: Bearer " +
                             tokenBytes + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
  // A message the application would refuse unread is not sent; the agent learns how much fits.
  const qsizetype headBytes = request.size() - body.size();
  const Bridge::PostOutcome tooLarge{
      PostOutcome::Kind::tooLarge,
      {},
      QStringLiteral("Request too large: the message is %1 bytes, and Vorn Studio accepts messages of at most %2 bytes")
          .arg(body.size())
          .arg(kMaxRequestBytes - headBytes)};
  if (request.size() > kMaxRequestBytes) return tooLarge;

  // The input loop waits here for the whole exchange: later messages queue behind it.
  QEventLoop loop;
  std::optional<PostOutcome> outcome;
  const auto finish = [&](PostOutcome result) {
    if (outcome) return;
    outcome = std::move(result);
    loop.quit();
  };

  QTcpSocket socket;
  socket.setProxy(QNetworkProxy::NoProxy);  // a proxy named in the environment must never see the token
  HttpResponseReader reader;
  bool connected = false;  // the application took the connection
  // The message went out and no answer came in time: the application may still be running it.
  const PostOutcome timedOut{PostOutcome::Kind::timedOut, {}, QStringLiteral("request timed out")};
  const int idleMs = requestTimeoutMs();
  QTimer idle;
  idle.setSingleShot(true);
  QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
    finish(socket.state() == QAbstractSocket::ConnectedState ? timedOut : failure(QStringLiteral("request timed out")));
  });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { finish(timedOut); });

  const auto takeBytes = [&] {
    reader.append(socket.readAll());
    if (reader.state() == HttpResponseReader::State::complete) finish(classify(reader));
    if (reader.state() == HttpResponseReader::State::notHttp) finish(failure(QStringLiteral("non-http response")));
  };
  const auto closed = [&] {
    if (outcome) return;
    takeBytes();
    reader.endOfStream();
    takeBytes();
    if (outcome) return;
    // Refused: nothing was sent. Otherwise the message may have arrived and run, so it is not sent again.
    const bool sentNothing = socket.error() == QAbstractSocket::ConnectionRefusedError ||
                             socket.error() == QAbstractSocket::HostNotFoundError;
    const QString reason = sentNothing || reader.state() == HttpResponseReader::State::empty
                               ? socket.errorString()
                               : QStringLiteral("connection closed before the answer was complete");
    // Nobody listening at the port is an application that is not there; a connection it took and then closed is
    // one that is there and did not answer.
    finish(connected && !sentNothing ? refused(reason) : failure(reason));
  };
  QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
    connected = true;
    socket.write(request);
  });
  QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, [&] { idle.start(idleMs); });
  QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
    // The application has started answering and keeps the line alive while a long call runs: from
    // here on only a silence as long as the request time-out ends the exchange.
    deadline.stop();
    idle.start(idleMs);
    takeBytes();
  });
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, closed);
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, closed);

  // The agent may stop the program meanwhile: then the exchange gets a short grace and is abandoned.
  QTimer grace;
  grace.setSingleShot(true);
  grace.setTimerType(Qt::PreciseTimer);
  QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
    // From here on nothing more is sent, whatever a clock read later might say.
    m_abandoning = true;
    finish({PostOutcome::Kind::abandoned, {}, {}});
  });
  std::optional<QSocketNotifier> inputReady;
  std::optional<QSocketNotifier> wakeReady;
  QTimer whileFull;  // a full input is not read, but a closed pipe must still be noticed
  whileFull.setInterval(100);
  const auto watchInput = [&] {
    if (!grace.isActive() && graceLeft()) grace.start(static_cast<int>(*graceLeft()));
    const bool reading = m_input && !m_input->endIsKnown();
    if (inputReady) inputReady->setEnabled(reading && !m_input->isFull());
    if (wakeReady) wakeReady->setEnabled(m_input && !m_input->isTerminated());
    if (reading && m_input->isFull()) {
      if (!whileFull.isActive()) whileFull.start();
    } else {
      whileFull.stop();
    }
  };
  const auto readInput = [&] {
    m_input->readReady();
    watchInput();
  };
  if (m_input) {
    inputReady.emplace(m_input->fd(), QSocketNotifier::Read);
    QObject::connect(&*inputReady, &QSocketNotifier::activated, &loop, readInput);
    if (m_input->wakeFd() >= 0) {
      wakeReady.emplace(m_input->wakeFd(), QSocketNotifier::Read);
      QObject::connect(&*wakeReady, &QSocketNotifier::activated, &loop, readInput);
    }
    QObject::connect(&whileFull, &QTimer::timeout, &loop, readInput);
  }
  watchInput();

  idle.start(idleMs);
  deadline.start(resourceTimeoutMs());
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  if (!outcome) loop.exec(QEventLoop::ExcludeUserInputEvents);
  QObject::disconnect(&socket, nullptr, &loop, nullptr);
  socket.abort();
  if (outcome->kind == PostOutcome::Kind::tooLarge) return tooLarge;
  return *outcome;
}

}  // namespace vorn::bridge
