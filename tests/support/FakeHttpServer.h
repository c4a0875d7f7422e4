#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace vorn::test {

// A loopback HTTP/1.1 server for tests of code that fetches over the network, and the ground the fake back end
// (FakeBackend) stands on. Requests are answered from one route table: a route names a method (or any method) and a
// path, either the whole target with its query or a path whose "{name}" segments match any one segment. A route
// answers with a fixed response or a handler, and can be scripted to answer its next requests otherwise (an error,
// garbage, a stall, a dropped connection, a delay) before it goes back to its own answer. An unknown path answers
// 404. Every request is recorded (method, target, headers, body). A malformed request is answered 400 and its
// connection closed. Listens on 127.0.0.1 only.
class FakeHttpServer : public QObject {
 public:
  struct Response {
    // How the answer reaches the client, beyond being written whole.
    enum class Fault {
      none,
      // The head and half the body are written, then nothing more: the client waits until it gives up.
      stopMidBody,
      // The connection is closed without a word.
      dropConnection,
      // The head and half the body are written, then the connection is closed: a transfer cut off mid-body.
      cutMidBody,
    };

    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";  // empty sends no Content-Type header
    QByteArray body;
    // No answer until answerStalled() gives one.
    bool stall = false;
    // Further header lines, such as "Retry-After" or "x-vorn-entitlements".
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    Fault fault = Fault::none;
    // Written this long after the request arrived.
    int delayMilliseconds = 0;
    // The head (and `body`, if any) is written without a length and the connection stays open: the body goes on
    // with what writeToStreams() sends until closeStreams() or dropStreams() ends it (a server-sent event stream).
    bool holdOpen = false;

    Response& withHeader(QByteArray name, QByteArray value) {
      headers.append({std::move(name), std::move(value)});
      return *this;
    }

    static Response json(int status, QByteArray body) { return {status, "application/json", std::move(body)}; }
    // The back end's error body {"error": {"code", "message", "details"?, "requestId"?}}; `detailsJson` is JSON text.
    static Response errorEnvelope(int status, const QString& code, const QString& message = QStringLiteral("Failed"),
                                  const std::optional<QByteArray>& detailsJson = std::nullopt,
                                  const std::optional<QString>& requestId = std::nullopt);
    // A proxy's error page.
    static Response html(int status);
    // A JSON answer that breaks off in the middle.
    static Response truncatedJSON(int status = 200);
    // JSON whose text is not valid UTF-8.
    static Response invalidUTF8(int status = 200);
    static Response stalled() { return {200, "application/json", {}, true}; }
    static Response stoppedMidBody() {
      Response response = json(200, R"({"id":"0123456789","padding":"0123456789abcdef"})");
      response.fault = Fault::stopMidBody;
      return response;
    }
    // An event stream held open, "text/event-stream".
    static Response eventStream(int status = 200) {
      Response response{status, "text/event-stream", {}};
      response.holdOpen = true;
      return response;
    }
    static Response cutOffMidBody(QByteArray body) {
      Response response{200, "application/octet-stream", std::move(body)};
      response.fault = Fault::cutMidBody;
      return response;
    }
    static Response dropped() {
      Response response;
      response.fault = Fault::dropConnection;
      return response;
    }
  };
  struct Request {
    QByteArray method;
    // The request target: the path with its query.
    QString path;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    // The segments a route's "{name}" matched.
    QMap<QString, QString> parameters;
    // Where the request came from.
    QHostAddress peer;
  };
  using Handler = std::function<Response(const Request&)>;

  // Listens on `port`, or on a free one when 0 (see isListening()).
  explicit FakeHttpServer(quint16 port = 0);
  ~FakeHttpServer() override;

  bool isListening() const;
  quint16 port() const;
  // http://127.0.0.1:<port> followed by `path`.
  QUrl url(const QString& path = QStringLiteral("/")) const;

  // Any method.
  void route(const QString& path, Response response) { route(QByteArray(), path, std::move(response)); }
  // An empty method matches any. A route for the same method and path replaces the earlier one and what was
  // scripted for it.
  void route(const QByteArray& method, const QString& path, Response response);
  void route(const QByteArray& method, const QString& path, Handler handler);
  // The next `count` requests of the route (which must exist) get `response`, in turn after those scripted earlier.
  void script(const QByteArray& method, const QString& path, Response response, int count = 1);
  // Drops what is still scripted for the route: it answers with its own response again.
  void unscript(const QByteArray& method, const QString& path);
  // Called with every request as it is recorded (the fake back end program prints them).
  void setRequestObserver(std::function<void(const Request&, const Response&)> observer) {
    m_observer = std::move(observer);
  }

  const QList<Request>& requests() const { return m_requests; }
  // Requests waiting on a stalling route, oldest first.
  int stalledCount() const;
  // Answers every stalled request with `response` (whatever its route now says). Returns how many were answered
  // on a connection the client still held open.
  int answerStalled(const Response& response);
  // Closes every stalled request's connection without an answer. Returns how many the client still held open.
  int dropStalled();
  // Runs the event loop until `count` requests have arrived or about five seconds pass; false on time-out.
  bool waitForRequests(int count);

  // Streams held open (Response::holdOpen) whose client is still connected.
  int openStreamCount() const;
  // Runs the event loop until `count` streams are open or about five seconds pass; false on time-out.
  bool waitForOpenStreams(int count);
  // Writes `bytes` to every open stream; returns how many got them.
  int writeToStreams(const QByteArray& bytes);
  // The same for the open streams whose request target starts with `pathPrefix`.
  int writeToStreams(const QByteArray& bytes, const QString& pathPrefix);
  // Whether a route for exactly this method (empty: any) and path exists.
  bool hasRoute(const QByteArray& method, const QString& path) { return findRoute(method, path) != nullptr; }
  // The server's own clock: this computer's moved by `offset` (a server whose clock runs ahead of this computer's, or
  // behind it). Every answer carries it in its "Date" header, and the fake back end stamps its times with it.
  void setClockOffset(std::chrono::milliseconds offset) { m_clockOffset = offset; }
  QDateTime now() const { return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffset.count()); }
  // Ends every open stream in order (the last chunk, then the connection); returns how many.
  int closeStreams();
  // Cuts every open stream off mid-body (no last chunk); returns how many.
  int dropStreams();

 private:
  struct Route {
    QByteArray method;
    QString path;
    Handler handler;
    std::deque<Response> scripted;
  };

  void accept();
  void read(QTcpSocket* socket);
  Response respond(Request& request);
  void deliver(QTcpSocket* socket, const Response& response);
  void answer(QTcpSocket* socket, const Response& response) const;
  // The "Date" header line of an answer sent now.
  QByteArray dateHeader() const;
  // Answers a request that cannot be read and closes its connection.
  void refuse(QTcpSocket* socket, int status);
  Route* findRoute(const QByteArray& method, const QString& path);

  QTcpServer* m_server;
  QList<Route> m_routes;
  QList<Request> m_requests;
  QHash<QTcpSocket*, QByteArray> m_buffers;
  QList<QPointer<QTcpSocket>> m_stalled;
  std::chrono::milliseconds m_clockOffset{0};
  QList<QPointer<QTcpSocket>> m_streams;
  // The request target each open stream answered.
  QHash<const QTcpSocket*, QString> m_streamPaths;
  std::function<void(const Request&, const Response&)> m_observer;
};

}  // namespace vorn::test
