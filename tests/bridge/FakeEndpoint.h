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
    enum class Action { answer, sendRaw, dropConnection, stall, trickle };

    Response(int status = 200, QByteArray body = {}) : status(status), body(std::move(body)) {}
    static Response sendRaw(QByteArray bytes) { return withAction(Action::sendRaw, std::move(bytes)); }
    // Reads the request and closes the connection without a word, as a crashing application would.
    static Response dropConnection() { return withAction(Action::dropConnection); }
    // Reads the request and never answers, as a hung application would.
    static Response stall() { return withAction(Action::stall); }
    // Writes the pieces one at a time, `intervalMs` apart, then closes the connection: an application
    // that keeps the line alive while a long call runs.
    static Response trickle(QList<QByteArray> pieces, int intervalMs) {
      Response response = withAction(Action::trickle);
      response.pieces = std::move(pieces);
      response.intervalMs = intervalMs;
      return response;
    }

    int status;
    QByteArray body;
    Action action = Action::answer;
    QByteArray raw;  // sendRaw: written as it is, then the connection is closed
    QList<QByteArray> pieces;  // trickle
    int intervalMs = 0;

   private:
    static Response withAction(Action action, QByteArray raw = {}) {
      Response response;
      response.action = action;
      response.raw = std::move(raw);
      return response;
    }
  };
  using Handler = std::function<Response(const Request&)>;

  FakeEndpoint();
  std::uint16_t port() const { return m_server.serverPort(); }
  void setHandler(Handler handler) { m_handler = std::move(handler); }
  const QList<Request>& requests() const { return m_requests; }
  // Runs the event loop until `count` requests have come in; false when they did not come in time.
  bool waitForRequests(qsizetype count, int timeoutMs = 5000);
  void close() { m_server.close(); }

 private:
  void serve(QTcpSocket* socket);

  QTcpServer m_server;
  Handler m_handler;
  QList<Request> m_requests;
};

}  // namespace vorn::test
