#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace vorn::test {

// A loopback HTTP/1.1 server for tests of code that fetches over the network. Answers requests of any method from a
// route table keyed by path (query included when given); an unknown path answers 404. A request's body (by its
// Content-Length) is recorded with it. A route can be told to stall:
// its requests wait until answerStalled() releases them. Every request is recorded.
class FakeHttpServer : public QObject {
 public:
  struct Response {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";  // empty sends no Content-Type header
    QByteArray body;
    bool stall = false;
  };
  struct Request {
    QByteArray method;
    QString path;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  FakeHttpServer();
  ~FakeHttpServer() override;

  // http://127.0.0.1:<port> followed by `path`.
  QUrl url(const QString& path = QStringLiteral("/")) const;
  void route(const QString& path, Response response) { m_routes.insert(path, std::move(response)); }
  const QList<Request>& requests() const { return m_requests; }
  // Requests waiting on a stalling route, oldest first.
  int stalledCount() const;
  // Answers every stalled request with `response` (whatever its route now says). Returns how many were answered
  // on a connection the client still held open.
  int answerStalled(const Response& response);
  // Runs the event loop until `count` requests have arrived or about five seconds pass; false on time-out.
  bool waitForRequests(int count);

 private:
  void accept();
  void read(QTcpSocket* socket);
  static void answer(QTcpSocket* socket, const Response& response);

  QTcpServer* m_server;
  QHash<QString, Response> m_routes;
  QList<Request> m_requests;
  QHash<QTcpSocket*, QByteArray> m_buffers;
  QList<QPointer<QTcpSocket>> m_stalled;
};

}  // namespace vorn::test
