/*
 * Accepts loopback connections, gathers the bytes of each until a whole request is there, records
 * it and plays back the handler's answer. Unfinished bytes wait in a property of their socket, so
 * a request may arrive in several reads. All of this runs from socket and timer signals, so a test
 * must keep the event loop turning, as waitForRequests does.
 */
#include "bridge/FakeEndpoint.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

namespace vorn::test {
namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

FakeEndpoint::FakeEndpoint() {
  // Port 0 lets the system pick a free port, which port() then reports, so tests running side by
  // side do not collide.
  m_server.listen(QHostAddress::LocalHost, 0);
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

bool FakeEndpoint::waitForRequests(qsizetype count, int timeoutMs) {
  return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void FakeEndpoint::serve(QTcpSocket* socket) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  socket->setProperty("buffer", buffer);
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;

  Request request;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  request.path = requestLine.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  // With headerEnd at 40 and a length of 10 the request is complete at 54 bytes, 4 of them being
  // the separator. Without the header the body counts as empty.
  const qsizetype length = request.headers.value("content-length", "0").toLongLong();
  if (buffer.size() < headerEnd + 4 + length) return;
  request.body = buffer.mid(headerEnd + 4, length);
  socket->setProperty("buffer", QByteArray());
  // Recorded before the handler runs, so requests that are then dropped or stalled count for
  // waitForRequests too.
  m_requests.append(request);

  const Response response = m_handler ? m_handler(request) : Response{};
  switch (response.action) {
    case Response::Action::answer:
      break;
    case Response::Action::sendRaw:
      socket->write(response.raw);
      socket->disconnectFromHost();
      return;
    case Response::Action::dropConnection:
      socket->abort();
      return;
    case Response::Action::stall:
      return;
    case Response::Action::trickle: {
      auto* timer = new QTimer(socket);
      auto left = std::make_shared<QList<QByteArray>>(response.pieces);
      // The tick after the last piece finds the list empty and closes: two pieces at 50 ms go out
      // at about 50 and 100, and the connection closes at about 150.
      connect(timer, &QTimer::timeout, socket, [timer, left, socket] {
        if (left->isEmpty()) {
          timer->stop();
          socket->disconnectFromHost();
          return;
        }
        socket->write(left->takeFirst());
      });
      timer->start(response.intervalMs);
      return;
    }
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  if (!response.body.isEmpty()) head += "Content-Type: application/json\r\n";
  head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  socket->write(head + response.body);
  socket->disconnectFromHost();
}

}  // namespace vorn::test
