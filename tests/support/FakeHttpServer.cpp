/*
 * Serves scripted HTTP/1.1 answers on the loopback address, driven by socket signals on the Qt
 * event loop. Bytes from each connection gather in m_buffers until read() can cut a whole request
 * out of them; respond() then picks a route's answer and deliver() plays it out, as a normal
 * reply, a stall, an open chunked stream or a broken transfer. A connection's entry in m_buffers
 * also tells read() that it may go on, so code that ends a connection from within read() removes
 * the entry first. Stalled and streaming sockets are kept in guarded pointers, which lets a test
 * answer, feed or drop them later.
 */
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vorn::test {
namespace {

// Limits on what a client may send; beyond them the request is refused rather than buffered.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// A declared length above this is answered with 400, an oversized head with 431.
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

bool isTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A Content-Length value: decimal digits only, within the limit; -1 otherwise.
qint64 contentLength(const QByteArray& text) {
  // Twelve digits at most keep the sum below from overflowing qint64, whatever the digits are.
  if (text.isEmpty() || text.size() > 12) return -1;
  qint64 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= kMaxBodyBytes ? value : -1;
}

// Matches a route path against a request target; "{name}" matches one non-empty segment. A route path without a
// query matches the target's path whatever its query.
bool matchPath(const QString& routePath, const QString& target, QMap<QString, QString>* parameters) {
  // An exact match returns here without touching parameters, so a literal route leaves them as
  // they were.
  if (routePath == target) return true;
  const bool routeHasQuery = routePath.contains(QLatin1Char('?'));
  // For the route "/v1/projects/{id}", the target "/v1/projects/p1?x=1" is cut to
  // "/v1/projects/p1", and id becomes "p1".
  const QString path = routeHasQuery ? target : target.section(QLatin1Char('?'), 0, 0);
  if (routePath == path) return true;
  if (!routePath.contains(QLatin1Char('{'))) return false;
  const QStringList want = routePath.split(QLatin1Char('/'));
  const QStringList have = path.split(QLatin1Char('/'));
  if (want.size() != have.size()) return false;
  // Collected apart and handed over only on a full match, because respond() passes the same map
  // for one route after another and a half-matched route must leave nothing in it.
  QMap<QString, QString> found;
  for (qsizetype i = 0; i < want.size(); ++i) {
    const QString& segment = want.at(i);
    if (segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'))) {
      if (have.at(i).isEmpty()) return false;
      found.insert(segment.mid(1, segment.size() - 2), have.at(i));
    } else if (segment != have.at(i)) {
      return false;
    }
  }
  if (parameters) *parameters = found;
  return true;
}

// One chunk of a chunked body.
QByteArray chunk(const QByteArray& bytes) { return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n"; }

// Clients go by the number, so a status not listed here, such as 409, simply goes out as "409
// Status".
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// Builds the body by joining text. detailsJson is inserted unquoted and so has to be valid JSON
// already, while the code, message and request ID are quoted here; absent optionals leave their
// key out altogether.
FakeHttpServer::Response FakeHttpServer::Response::errorEnvelope(int status, const QString& code,
                                                                 const QString& message,
                                                                 const std::optional<QByteArray>& detailsJson,
                                                                 const std::optional<QString>& requestId) {
  auto quoted = [](const QString& text) {
    QString escaped = text;
    // Backslashes are doubled first; the other way round, the backslash just added before a quote
    // would be doubled as well and the quote would end the string.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
  };
  QByteArray body = "{\"error\":{\"code\":" + quoted(code).toUtf8() + ",\"message\":" + quoted(message).toUtf8();
  if (detailsJson) body += ",\"details\":" + *detailsJson;
  if (requestId) body += ",\"requestId\":" + quoted(*requestId).toUtf8();
  body += "}}";
  return json(status, body);
}

FakeHttpServer::Response FakeHttpServer::Response::html(int status) {
  return {status, "text/html; charset=utf-8",
          "<html><body><h1>" + QByteArray::number(status) + " Service Unavailable</h1><p>upstream</p></body></html>"};
}

// The text stops inside a string value, so it is the JSON that fails to parse, not the transfer
// that breaks as with Fault::cutMidBody.
FakeHttpServer::Response FakeHttpServer::Response::truncatedJSON(int status) {
  return json(status, R"({"id":"usr_1","email":"ada@exa)");
}

// The bytes FF and FE cannot occur in UTF-8, while the JSON around them is well formed, so only a
// check of the encoding can object.
FakeHttpServer::Response FakeHttpServer::Response::invalidUTF8(int status) {
  return json(status, QByteArray("{\"id\":\"usr_\xff\xfe\",\"email\":\"a@b.c\"}"));
}

// Port 0 lets the system choose a free port, which port() and url() then report. A failed listen()
// is not signalled here; callers ask isListening().
FakeHttpServer::FakeHttpServer(quint16 port) : m_server(new QTcpServer(this)) {
  m_server->listen(QHostAddress::LocalHost, port);
  connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::isListening() const { return m_server->isListening(); }

quint16 FakeHttpServer::port() const { return m_server->serverPort(); }

QUrl FakeHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

// Compares the path as it was registered, placeholders included, and does not match it against a
// request target. The pointer is good only until m_routes changes.
FakeHttpServer::Route* FakeHttpServer::findRoute(const QByteArray& method, const QString& path) {
  for (Route& route : m_routes) {
    if (route.method == method && route.path == path) return &route;
  }
  return nullptr;
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, Response response) {
  route(method, path, [response = std::move(response)](const Request&) { return response; });
}

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler) {
  // Replacing keeps the route's place in the list, and with it its rank in respond(), and discards
  // scripted answers not yet used.
  if (Route* existing = findRoute(method, path)) {
    existing->handler = std::move(handler);
    existing->scripted.clear();
    return;
  }
  m_routes.append({method, path, std::move(handler), {}});
}

// Queues count copies that are used up one per request, ahead of the route's handler; after the
// last one the handler answers again. The route must have been added before.
void FakeHttpServer::script(const QByteArray& method, const QString& path, Response response, int count) {
  Route* found = findRoute(method, path);
  Q_ASSERT_X(found, "FakeHttpServer::script", "script a route that exists");
  if (!found) return;
  for (int i = 0; i < count; ++i) found->scripted.push_back(response);
}

void FakeHttpServer::unscript(const QByteArray& method, const QString& path) {
  if (Route* found = findRoute(method, path)) found->scripted.clear();
}

int FakeHttpServer::stalledCount() const {
  int count = 0;
  // The guarded pointer turns null once its socket is deleted, so clients that gave up stop
  // counting after that.
  for (const QPointer<QTcpSocket>& socket : m_stalled) count += socket ? 1 : 0;
  return count;
}

int FakeHttpServer::answerStalled(const Response& response) {
  int answered = 0;
  // Taking the whole list out first means each held request is settled once. answer() is called
  // directly, so a stall, delay or holdOpen set in this response has no effect.
  for (const QPointer<QTcpSocket>& socket : std::exchange(m_stalled, {})) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
    answer(socket, response);
    ++answered;
  }
  return answered;
}

int FakeHttpServer::dropStalled() {
  int dropped = 0;
  for (const QPointer<QTcpSocket>& socket : std::exchange(m_stalled, {})) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
    m_buffers.remove(socket);
    // abort() closes at once without sending anything more, so the client sees a lost connection
    // instead of a reply.
    socket->abort();
    ++dropped;
  }
  return dropped;
}

// Runs the event loop for up to five seconds, which is what lets a server in the same thread
// receive anything. The count is compared with all recorded requests, not just new ones, and a
// request is recorded before its answer is delivered.
bool FakeHttpServer::waitForRequests(int count) {
  const QDeadlineTimer deadline(5000);
  while (m_requests.size() < count && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return m_requests.size() >= count;
}

int FakeHttpServer::openStreamCount() const {
  int count = 0;
  for (const QPointer<QTcpSocket>& socket : m_streams)
    count += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
  return count;
}

bool FakeHttpServer::waitForOpenStreams(int count) {
  const QDeadlineTimer deadline(5000);
  while (openStreamCount() < count && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return openStreamCount() >= count;
}

int FakeHttpServer::writeToStreams(const QByteArray& bytes) { return writeToStreams(bytes, QString()); }

// Writes the bytes as one chunk to each open stream whose request target starts with pathPrefix;
// an empty prefix selects all streams. The bytes must not be empty, because a chunk of size zero
// is "0\r\n\r\n", the mark that ends a chunked body. The result counts the streams written to.
int FakeHttpServer::writeToStreams(const QByteArray& bytes, const QString& pathPrefix) {
  int written = 0;
  for (const QPointer<QTcpSocket>& socket : m_streams) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
    if (!pathPrefix.isEmpty() && !m_streamPaths.value(socket.data()).startsWith(pathPrefix)) continue;
    socket->write(chunk(bytes));
    socket->flush();
    ++written;
  }
  return written;
}

int FakeHttpServer::closeStreams() {
  int closed = 0;
  for (const QPointer<QTcpSocket>& socket : std::exchange(m_streams, {})) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
    // The zero-length chunk makes this an orderly end, and disconnectFromHost() still sends what
    // is pending before it closes.
    socket->write("0\r\n\r\n");
    socket->disconnectFromHost();
    ++closed;
  }
  return closed;
}

// The counterpart to closeStreams(): no last chunk is sent, so the client sees the transfer break
// off.
int FakeHttpServer::dropStreams() {
  int dropped = 0;
  for (const QPointer<QTcpSocket>& socket : std::exchange(m_streams, {})) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
    m_buffers.remove(socket);
    socket->abort();
    ++dropped;
  }
  return dropped;
}

void FakeHttpServer::accept() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    // The maps are keyed by the bare pointer, so entries must go before the socket does; otherwise
    // a later socket at the same address could inherit them. Deletion is deferred because the
    // socket is still emitting this signal.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      m_buffers.remove(socket);
      m_streamPaths.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::read(QTcpSocket* socket) {
  // This reference points into m_buffers and dies with the entry, which is why the paths below
  // return right after refuse() and the loop checks for the entry before going round again.
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  // A request ends at the first empty line, or Content-Length bytes after it.
  while (true) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffer.size() > kMaxHeadBytes) refuse(socket, 431);
      return;
    }
    if (end > kMaxHeadBytes) return refuse(socket, 431);
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // Takes exactly three parts, as in "GET /v1/me HTTP/1.1"; a target that does not start with a
    // slash is refused.
    if (first.size() != 3 || first.at(0).isEmpty() || !first.at(1).startsWith('/') ||
        !first.at(2).startsWith("HTTP/1.")) {
      return refuse(socket, 400);
    }
    for (const char c : first.at(0)) {
      if (!isTokenCharacter(c)) return refuse(socket, 400);
    }
    request.method = first.at(0);
    request.path = QString::fromUtf8(first.at(1));
    request.peer = socket->peerAddress();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines.at(i).trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return refuse(socket, 400);
      request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Only Content-Length bodies can be measured here; chunked data would otherwise be taken for
    // the next request.
    if (request.headers.contains("transfer-encoding")) return refuse(socket, 501);
    qint64 length = 0;
    if (request.headers.contains("content-length")) {
      length = contentLength(request.headers.value("content-length"));
      if (length < 0) return refuse(socket, 400);
    }
    // With end at 100 and a length of 10, 114 bytes are needed: head, four separator bytes and
    // body. Until then the buffer stays whole and the head is parsed again on the next read.
    if (buffer.size() - (end + 4) < length) return;  // the rest of the body is still on its way
    request.body = buffer.mid(end + 4, length);
    // What remains is the start of the next request on this connection, handled by the next turn
    // of the loop.
    buffer.remove(0, end + 4 + length);
    // Runs before the request is recorded, so the stored copy includes the path parameters that
    // matching filled in.
    const Response response = respond(request);
    m_requests.append(request);
    if (response.holdOpen) m_streamPaths.insert(socket, request.path);
    // Called before delivery, so requests that are about to be stalled or dropped are observed
    // too.
    if (m_observer) m_observer(request, response);
    if (response.delayMilliseconds > 0) {
      // With the socket as context, the timer's call is cancelled if the socket is deleted during
      // the delay.
      QTimer::singleShot(response.delayMilliseconds, socket, [this, socket, response] { deliver(socket, response); });
    } else {
      deliver(socket, response);
    }
    // A dropped or refused connection has no buffer left to read.
    if (!m_buffers.contains(socket)) return;
  }
}

FakeHttpServer::Response FakeHttpServer::respond(Request& request) {
  // The most recently added matching route answers, so a test can narrow a general one.
  for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
    Route& route = m_routes[i];
    // A route with an empty method answers any method.
    if (!route.method.isEmpty() && route.method != request.method) continue;
    if (!matchPath(route.path, request.path, &request.parameters)) continue;
    if (!route.scripted.empty()) {
      Response scripted = std::move(route.scripted.front());
      route.scripted.pop_front();
      return scripted;
    }
    return route.handler(request);
  }
  return {404, "text/plain", "Not found"};
}

void FakeHttpServer::deliver(QTcpSocket* socket, const Response& response) {
  // Tested first, so a stall wins over holdOpen and any fault. Nothing is written until
  // answerStalled() or dropStalled() takes the socket up.
  if (response.stall) {
    m_stalled.append(socket);
    return;
  }
  if (response.holdOpen && response.fault == Response::Fault::none) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // Chunked, as a real event stream is: a connection that ends without the last chunk is a broken transfer.
    head += "Cache-Control: no-cache\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // An empty body is left out because its chunk would be the one that ends the stream.
    socket->write(head + (response.body.isEmpty() ? QByteArray() : chunk(response.body)));
    socket->flush();
    m_streams.append(socket);
    return;
  }
  switch (response.fault) {
    case Response::Fault::none:
      answer(socket, response);
      return;
    case Response::Fault::cutMidBody: {
      Response half = response;
      // half keeps its fault, so answer() announces too much: a body of 10 bytes is sent as 5 with
      // a Content-Length of 11, and then the connection closes.
      half.body.truncate(response.body.size() / 2);
      answer(socket, half);
      socket->flush();
      m_buffers.remove(socket);
      socket->disconnectFromHost();
      return;
    }
    case Response::Fault::stopMidBody: {
      // Unlike cutMidBody, the connection and its buffer stay, so the client gets neither the rest
      // nor an end.
      Response half = response;
      half.body.truncate(response.body.size() / 2);
      // The head announces more than is written, so the client waits for the rest.
      answer(socket, half);
      return;
    }
    case Response::Fault::dropConnection:
      m_buffers.remove(socket);
      socket->abort();
      return;
  }
}

// GMT is appended as fixed text, so now() has to give a time in UTC.
QByteArray FakeHttpServer::dateHeader() const {
  // The form HTTP dates take (IMF-fixdate), in English whatever the process's locale.
  return "Date: " + QLocale::c().toString(now(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT\r\n";
}

void FakeHttpServer::answer(QTcpSocket* socket, const Response& response) const {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
  bool dated = false;
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
    // A response that brings its own Date, in whatever letter case, keeps it and gets no second
    // one.
    dated |= name.compare("Date", Qt::CaseInsensitive) == 0;
  }
  if (!dated) head += dateHeader();
  // The extra one keeps the announced length above what is written even for an empty body, where 0
  // becomes 1.
  const qsizetype announced =
      response.fault == Response::Fault::stopMidBody || response.fault == Response::Fault::cutMidBody
          ? response.body.size() * 2 + 1
          : response.body.size();
  head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
  head += "Connection: keep-alive\r\n\r\n";
  socket->write(head + response.body);
}

// Removing the buffer discards any unread bytes and tells read() to stop; the short reply is still
// sent before the connection closes.
void FakeHttpServer::refuse(QTcpSocket* socket, int status) {
  m_buffers.remove(socket);
  socket->write("HTTP/1.1 " + QByteArray::number(status) +
                " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  socket->disconnectFromHost();
}

}  // namespace vorn::test
