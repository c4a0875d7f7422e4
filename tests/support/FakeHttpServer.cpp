#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vorn::test {

FakeHttpServer::FakeHttpServer() : m_server(new QTcpServer(this)) {
  m_server->listen(QHostAddress::LocalHost, 0);
  connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

FakeHttpServer::~FakeHttpServer() = default;

QUrl FakeHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

int FakeHttpServer::stalledCount() const {
  int count = 0;
  for (const QPointer<QTcpSocket>& socket : m_stalled) count += socket ? 1 : 0;
  return count;
}

int FakeHttpServer::answerStalled(const Response& response) {
  int answered = 0;
  for (const QPointer<QTcpSocket>& socket : std::exchange(m_stalled, {})) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
    answer(socket, response);
    ++answered;
  }
  return answered;
}

bool FakeHttpServer::waitForRequests(int count) {
  const QDeadlineTimer deadline(5000);
  while (m_requests.size() < count && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return m_requests.size() >= count;
}

void FakeHttpServer::accept() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      m_buffers.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::read(QTcpSocket* socket) {
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  // A request ends at the first empty line, or Content-Length bytes after it.
  for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = QString::fromUtf8(first.value(1));
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines.at(i).indexOf(':');
      if (colon > 0)
        request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < end + 4 + length) return;  // the rest of the body is still on its way
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    m_requests.append(request);
    const auto found = m_routes.constFind(request.path);
    const Response response = found != m_routes.constEnd() ? *found : Response{404, "text/plain", "Not found", false};
    if (response.stall) {
      m_stalled.append(socket);
    } else {
      answer(socket, response);
    }
  }
}

void FakeHttpServer::answer(QTcpSocket* socket, const Response& response) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
  if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  head += "Connection: keep-alive\r\n\r\n";
  socket->write(head + response.body);
}

}  // namespace vorn::test
