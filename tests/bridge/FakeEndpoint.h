#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

#include <cstdint>
#include <functional>

namespace vorn::test {

// A stand-in for the application's agent endpoint: a loopback HTTP/1.1 responder that records
// every request and answers with whatever the test's handler returns, one request per connection.
class FakeEndpoint : public QObject {
  Q_OBJECT

 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };
  struct Response {
    int status = 200;
    QByteArray body;
  };
  using Handler = std::function<Response(const Request&)>;

  FakeEndpoint();
  std::uint16_t port() const { return m_server.serverPort(); }
  void setHandler(Handler handler) { m_handler = std::move(handler); }
  const QList<Request>& requests() const { return m_requests; }
  void close() { m_server.close(); }

 private:
  void serve(QTcpSocket* socket);

  QTcpServer m_server;
  Handler m_handler;
  QList<Request> m_requests;
};

}  // namespace vorn::test
