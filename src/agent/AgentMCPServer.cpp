#include "agent/AgentMCPServer.h"

#include "agent/AgentToolRegistry.h"
#include "agent/DiscoveryFile.h"
#include "agent/HTTPRequestHead.h"
#include "agent/MCPMessages.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <linux/filter.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace vorn {
namespace {

QString makeToken() {
  auto one = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
  return one() + one();
}

QString serverVersion() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("dev") : version;
}

// Whether `authority` ("host" or "host:port") names this endpoint: the loopback address or "localhost",
// with this server's port when a port is given.
bool namesThisEndpoint(const QString& authority, quint16 port) {
  QString host = authority;
  const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
  if (colon >= 0) {
    bool ok = false;
    const uint given = authority.mid(colon + 1).toUInt(&ok);
    if (!ok || given != port) return false;
    host = authority.left(colon);
  }
  return host == QStringLiteral("127.0.0.1") || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// A web page the user visits can make the browser post to a loopback port, and a rebound domain name can
// make it one the page's own origin: such a request carries a foreign "Origin" ("null" from sandboxed
// pages and files) or a foreign "Host". The bridge and agent clients send no Origin and a loopback Host.
bool comesFromAWebPage(const HTTPRequestHead& head, quint16 port) {
  const auto origin = head.headers.constFind(QStringLiteral("origin"));
  if (origin != head.headers.constEnd()) {
    const QString prefix = QStringLiteral("http://");
    if (!origin->startsWith(prefix) || !namesThisEndpoint(origin->mid(prefix.size()), port)) return true;
  }
  const auto host = head.headers.constFind(QStringLiteral("host"));
  return host != head.headers.constEnd() && !namesThisEndpoint(*host, port);
}

// Whether bytes the client sent wait to be read, in the socket's own buffer or the system's: a request that has them
// is still arriving.
bool hasUnreadBytes(QTcpSocket* socket) {
  if (socket->bytesAvailable() > 0) return true;
  const qintptr descriptor = socket->socketDescriptor();
  int waiting = 0;
  return descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), FIONREAD, &waiting) == 0 && waiting > 0;
}

// Room among the process's open files for every connection the endpoint may hold at once (its lobby, and its table
// twice over as it stops) beside the application's own files: a desktop session starts a program with a soft limit
// of 1,024, well under what the system allows it. Raised as far as the hard limit lets it, never lowered.
void makeRoomForConnections() {
  constexpr rlim_t kWanted = AgentMCPServer::kLobbySize + 2 * AgentMCPServer::kMaxConnections + 2048;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWanted) return;
  const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
  if (raised <= limit.rlim_cur) return;
  limit.rlim_cur = raised;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    qCWarning(logAgent).noquote()
        << QStringLiteral("The agent endpoint could not make room for its waiting connections");
  }
}

// A listener whose connections read no more than a head's worth while they wait to be taken up, so that a
// client in the queue cannot fill memory meanwhile. Qt's own queue of taken connections is bounded too (its
// maxPendingConnections); past it the system's listen queue holds the rest, unread.
class BoundedListener final : public QTcpServer {
 public:
  using QTcpServer::QTcpServer;

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setReadBufferSize(AgentMCPServer::kLobbyLookBytes);
    addPendingConnection(socket);
  }
};

}  // namespace

AgentMCPServer::AgentMCPServer(AgentHost* appState, AgentToolRegistry* registry)
    : AgentMCPServer(appState, registry, Options{}) {}

AgentMCPServer::AgentMCPServer(AgentHost* appState, AgentToolRegistry* registry, Options options)
    : m_appState(appState),
      m_options(std::move(options)),
      m_token(makeToken()),
      m_discoveryFilePath(m_options.discoveryFilePath ? *m_options.discoveryFilePath
                                                      : discovery::defaultDiscoveryFileURL().value_or(QString())),
      m_dispatcher(std::make_unique<MCPDispatcher>(registry, appState, serverVersion())) {
  assertMainThread();
  m_thread.setObjectName(QStringLiteral("studio.vorn.agent-mcp"));
  m_queueContext = new QObject;
  m_queueContext->moveToThread(&m_thread);
  m_thread.start();
  onQueue([this] { m_threadTask = processkeeps::currentThreadTask(); });
}

AgentMCPServer::~AgentMCPServer() {
  stop();
  // Sockets and the listener must go on their own thread; only then can the thread end.
  onQueue([this] {
    const QList<QObject*> children = m_queueContext->children();
    qDeleteAll(children);
  });
  m_thread.quit();
  m_thread.wait();
  delete m_queueContext;
  // Gone only once its thread has left the process: the end of the application goes on to the libraries' clean-ups.
  if (!processkeeps::waitForThreadToLeave(m_threadTask, std::chrono::steady_clock::now() + kThreadLeaveLimit)) {
    qCWarning(logAgent).noquote() << QStringLiteral("The agent endpoint's thread did not leave in time");
  }
}

void AgentMCPServer::onQueue(const std::function<void()>& work) {
  if (QThread::currentThread() == &m_thread) {
    work();
  } else {
    QMetaObject::invokeMethod(m_queueContext, work, Qt::BlockingQueuedConnection);
  }
}

std::optional<quint16> AgentMCPServer::port() const {
  QMutexLocker locker(&m_stateLock);
  return m_port;
}

bool AgentMCPServer::isRunning() const {
  QMutexLocker locker(&m_stateLock);
  return m_isRunning;
}

int AgentMCPServer::waitingCallsWithToken() const { return m_lobbyTokenHeads.load(); }

int AgentMCPServer::connectionCount() const {
  QMutexLocker locker(&m_stateLock);
  return static_cast<int>(m_connections.size());
}

void AgentMCPServer::setOnUnexpectedFailure(std::function<void()> callback) {
  QMutexLocker locker(&m_stateLock);
  m_onUnexpectedFailure = std::move(callback);
}

void AgentMCPServer::start() {
  onQueue([this] { startOnQueue(); });
}

void AgentMCPServer::startOnQueue() {
  QTcpServer* listener = nullptr;
  {
    QMutexLocker locker(&m_stateLock);
    if (m_listener) return;
    m_stopping = false;
    makeRoomForConnections();
    listener = new BoundedListener(m_queueContext);
    // Room in the accept queue for a burst of calls well beyond the connections served at once: they wait there.
    listener->setListenBacklogSize(kListenBacklog);
    if (!listener->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
      const QString error = listener->errorString();
      delete listener;
      m_isRunning = false;
      locker.unlock();
      qCCritical(logAgent).noquote() << QStringLiteral("AgentMCPServer failed to start: %1").arg(error);
      return;
    }
    QObject::connect(listener, &QTcpServer::newConnection, m_queueContext, [this] { takeWaitingConnections(); });
    if (!m_roomCheck) {
      m_roomCheck = new QTimer(m_queueContext);
      m_roomCheck->setSingleShot(true);
      QObject::connect(m_roomCheck, &QTimer::timeout, m_queueContext, [this] { takeWaitingConnections(); });
    }
    QObject::connect(listener, &QTcpServer::acceptError, m_queueContext,
                     [this, listener](QAbstractSocket::SocketError) { listenerFailed(listener); });
    m_listener = listener;
    m_isRunning = true;
  }
  // A listening QTcpServer knows its port at once: it is ready now.
  listenerReady(listener);
}

void AgentMCPServer::listenerReady(QTcpServer* listener) {
  quint16 port = 0;
  {
    QMutexLocker locker(&m_stateLock);
    if (listener != m_listener || !m_isRunning || listener->serverPort() == 0) return;
    port = listener->serverPort();
    m_port = port;
  }
  std::optional<QString> error;
  if (m_discoveryFilePath.isEmpty()) {
    error = QStringLiteral("no data folder is known for the discovery file");
  } else {
    error = discovery::writeDiscoveryFile(port, m_token, m_discoveryFilePath);
  }
  if (error)
    qCCritical(logAgent).noquote() << QStringLiteral("AgentMCPServer failed to write discovery file: %1").arg(*error);
}

void AgentMCPServer::listenerFailed(QTcpServer* listener) {
  QList<QTcpSocket*> open;
  std::function<void()> onFailure;
  {
    QMutexLocker locker(&m_stateLock);
    if (listener != m_listener) return;
    m_isRunning = false;
    m_listener = nullptr;
    m_port.reset();
    open = m_connections.keys();
    onFailure = m_onUnexpectedFailure;
  }
  qCCritical(logAgent).noquote() << QStringLiteral("AgentMCPServer listener failed: %1").arg(listener->errorString());
  listener->close();
  emptyLobby();
  listener->deleteLater();
  for (QTcpSocket* socket : open) closeConnection(socket);
  dropDisplaced();
  removeDiscoveryFile();
  if (onFailure) QMetaObject::invokeMethod(this, onFailure, Qt::QueuedConnection);
}

void AgentMCPServer::stop() {
  // Calls that reached the endpoint before it stops are answered, not dropped with their connections: what the
  // system holds for it is taken in first, while it still runs, and the tool calls among that reach the main thread
  // here (and the registry, which answers them as cancelled once its calls have ended).
  bool listening = false;
  {
    QMutexLocker locker(&m_stateLock);
    listening = m_isRunning && m_listener;
  }
  if (listening) {
    std::optional<QDeadlineTimer> restOfRequests;
    // The system completes no new connection from here on, so every one it accepted is in the listener's queue; a
    // client that connects now meets the closed port on its retry, and is refused.
    onQueue([this] { refuseNewConnections(); });
    // However many the queue holds, each is answered: they are taken in a table's worth at a time, the ones taken
    // answered and closed before the next are.
    for (int round = 0; round < (kListenBacklog + kLobbySize) / kMaxConnections + 4; ++round) {
      bool more = false;
      onQueue([this, &more] { more = takeInWhatHasArrived(); });
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
      if (m_afterStopRound) m_afterStopRound();
      // A request whose last bytes come just after the round read it is still a call that reached the endpoint: its
      // rest is waited for a moment, and what came whole since the round read, here or in the server thread's own
      // turns meanwhile, goes to the registry as the others did.
      if (!restOfRequests) restOfRequests = QDeadlineTimer(m_options.restOfRequestWait);
      onQueue([this, &restOfRequests] { awaitRestOfRequests(*restOfRequests); });
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
      if (!more) break;
      onQueue([this] { answerAndCloseTaken(); });
    }
  }
  QTcpServer* listener = nullptr;
  {
    QMutexLocker locker(&m_stateLock);
    m_isRunning = false;
    listener = m_listener;
    m_listener = nullptr;
    m_port.reset();
  }
  onQueue([this, listener] {
    if (listener) listener->close();
    answerAndCloseTaken();
    // Any left in the lobby go with the listener.
    emptyLobby();
    dropDisplaced();
    if (m_roomCheck) m_roomCheck->stop();
    // Last: the connections it took up, and those still waiting to be taken up, are its children, and would go
    // with it, unwritten answers and all.
    delete listener;
  });
  removeDiscoveryFile();
}

void AgentMCPServer::refuseNewConnections() {
  QTcpServer* listener = nullptr;
  {
    QMutexLocker locker(&m_stateLock);
    listener = m_listener;
  }
  // From here a place that frees waits for the stop's next round: a connection taken up in between would have its
  // call handed to the main thread after the stop last let it answer, and be closed unanswered.
  m_stopping = true;
  if (!listener || listener->socketDescriptor() < 0) return;
  // A filter that drops every packet: a connection's first packet never reaches the listener, so no connection
  // completes after this (closing the listener would reset every one the system completed meanwhile).
  static sock_filter dropAll[] = {{BPF_RET | BPF_K, 0, 0, 0}};
  const sock_fprog program{1, dropAll};
  if (::setsockopt(static_cast<int>(listener->socketDescriptor()), SOL_SOCKET, SO_ATTACH_FILTER, &program,
                   sizeof(program)) != 0) {
    qCWarning(logAgent).noquote() << QStringLiteral("The agent endpoint could not refuse new connections as it stops");
  }
}

void AgentMCPServer::awaitRestOfRequests(const QDeadlineTimer& deadline) {
  // Connections whose client ended with its request incomplete: nothing more comes from them.
  QSet<QTcpSocket*> ended;
  do {
    QList<QTcpSocket*> arriving;
    {
      QMutexLocker locker(&m_stateLock);
      for (const ConnectionEntry& entry : std::as_const(m_connections)) {
        if (entry.isAwaitingBytes && entry.drainLeft < 0 && !entry.answered && !entry.answerStarted &&
            entry.socket->socketDescriptor() >= 0 && !ended.contains(entry.socket)) {
          arriving.append(entry.socket);
        }
      }
    }
    if (arriving.isEmpty()) break;
    std::vector<pollfd> ready;
    ready.reserve(static_cast<size_t>(arriving.size()));
    for (QTcpSocket* socket : std::as_const(arriving))
      ready.push_back(pollfd{static_cast<int>(socket->socketDescriptor()), POLLIN, 0});
    const int waited = ::poll(ready.data(), static_cast<nfds_t>(ready.size()),
                              static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
    if (waited < 0 && errno == EINTR) continue;
    if (waited <= 0) break;
    for (qsizetype i = 0; i < arriving.size(); ++i) {
      if (ready[static_cast<size_t>(i)].revents == 0) continue;
      QTcpSocket* socket = arriving[i];
      if (!hasUnreadBytes(socket)) {
        ended.insert(socket);
        continue;
      }
      readWhatHasArrived(socket);
    }
  } while (!deadline.hasExpired());
}

void AgentMCPServer::answerAndCloseTaken() {
  QList<QTcpSocket*> open;
  {
    QMutexLocker locker(&m_stateLock);
    open = m_connections.keys();
  }
  // A request still incomplete now is no longer waited for, nor one whose answer has not come (its bytes arrived
  // after the round read them), yet its client hears why rather than a silent close.
  for (QTcpSocket* socket : open) {
    bool unanswered = false;
    {
      QMutexLocker locker(&m_stateLock);
      const auto it = m_connections.constFind(socket);
      unanswered = it != m_connections.constEnd() && !it->answered && !it->answerStarted && it->drainLeft < 0;
    }
    if (unanswered) send(socket, statusResponse(503, "Service Unavailable"));
  }
  writeHandedAnswers(open);
  for (QTcpSocket* socket : open) closeConnection(socket);
}

bool AgentMCPServer::takeInWhatHasArrived() {
  QTcpServer* listener = nullptr;
  {
    QMutexLocker locker(&m_stateLock);
    listener = m_listener;
  }
  if (!listener) return false;
  // Past the table's places: once the endpoint stops, no request gives its place up, and every waiting one is
  // taken, a round's worth at most, so that the file descriptors stay bounded.
  m_takingIn = true;
  // Connections the system has accepted but the listener not yet heard of; `newConnection` takes them up.
  do {
    takeWaitingConnections();
  } while (m_lobby.empty() && !listener->hasPendingConnections() && connectionCount() < kMaxConnections * 2 &&
           listener->waitForNewConnection(0));
  takeWaitingConnections();
  m_takingIn = false;
  const bool more = !m_lobby.empty() || listener->hasPendingConnections();
  QList<QTcpSocket*> open;
  {
    QMutexLocker locker(&m_stateLock);
    open = m_connections.keys();
  }
  for (QTcpSocket* socket : open) readWhatHasArrived(socket);
  return more;
}

void AgentMCPServer::writeHandedAnswers(const QList<QTcpSocket*>& open) {
  // A socket writes what it was given from the event loop; there is none to wait for now, so it is written here.
  // One whose answer is all written closes (`disconnected`), which leaves it to be deleted later: it is still there.
  const QDeadlineTimer deadline(kAnswerDeliveryLimit);
  for (QTcpSocket* socket : open) {
    while (socket->bytesToWrite() > 0 && !deadline.hasExpired()) {
      if (!socket->waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) break;
    }
  }
}

void AgentMCPServer::removeDiscoveryFile() {
  if (!m_discoveryFilePath.isEmpty()) discovery::removeIfOwned(m_discoveryFilePath, m_token);
}

void AgentMCPServer::takeWaitingConnections() {
  m_takeQueued = false;
  if (m_stopping && !m_takingIn) return;
  while (true) {
    QTcpServer* listener = nullptr;
    bool full = false;
    {
      QMutexLocker locker(&m_stateLock);
      if (!m_isRunning || !m_listener) return;
      listener = m_listener;
      full = m_connections.size() >= (m_takingIn ? kMaxConnections * 2 : kMaxConnections);
    }
    fillLobby(listener);
    // Before the lobby is looked at: its room goes to those behind it that can be looked at only once inside.
    if (!m_takingIn && thinLobby(listener)) fillLobby(listener);
    if (m_lobby.empty()) return;
    // A full table where no request can give its place up leaves the rest waiting where they are; the end of a
    // served connection, a slow request's next bytes or the end of a grace looks again. As the endpoint stops the
    // rest wait for the next round.
    if (full && (m_takingIn || !makeRoom())) return;
    // Unless a head with the token is known already, what the lobby's clients have sent by now is looked at before
    // the place is given: one that the system holds but whose arrival has not been told yet still goes first.
    if (!m_takingIn && m_lobbyWithToken.isEmpty()) {
      readLobbyHeads();
      if (m_lobby.empty()) return;
    }
    acceptConnection(takeFromLobby(!m_takingIn));
  }
}

void AgentMCPServer::takeWaitingConnectionsSoon() {
  if (m_takeQueued) return;
  {
    QMutexLocker locker(&m_stateLock);
    if (!m_listener || (m_lobby.empty() && !m_listener->hasPendingConnections())) return;
  }
  m_takeQueued = true;
  QMetaObject::invokeMethod(m_queueContext, [this] { takeWaitingConnections(); }, Qt::QueuedConnection);
}

void AgentMCPServer::fillLobby(QTcpServer* listener) {
  while (static_cast<int>(m_lobby.size()) < kLobbySize && listener->hasPendingConnections()) {
    QTcpSocket* socket = listener->nextPendingConnection();
    m_lobby.push_back(socket);
    m_lobbyArrivals.insert(socket, std::chrono::steady_clock::now());
    // Its first bytes may make it the next to be taken; its client's end lets its room go.
    lobbyBytesArrived(socket);
    QObject::connect(socket, &QTcpSocket::readyRead, m_queueContext, [this, socket] { lobbyBytesArrived(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, m_queueContext, [this, socket] { leaveLobby(socket, true); });
    QObject::connect(socket, &QObject::destroyed, m_queueContext, [this, socket] { leaveLobby(socket, false); });
  }
}

void AgentMCPServer::lobbyBytesArrived(QTcpSocket* socket) {
  // A head is small: what a client sends first holds it whole, and the token is read from it without taking it in.
  if (!m_lobbyWithToken.contains(socket) && headCarriesToken(socket->peek(kLobbyLookBytes))) {
    m_lobbyWithToken.insert(socket);
    m_lobbyTokenHeads.store(static_cast<int>(m_lobbyWithToken.size()));
    takeWaitingConnectionsSoon();
  }
}

void AgentMCPServer::readLobbyHeads() {
  // A copy: reading may find a client gone, which leaves the lobby.
  const std::deque<QTcpSocket*> lobby = m_lobby;
  for (QTcpSocket* socket : lobby) {
    if (m_lobbyWithToken.contains(socket) || !m_lobbyArrivals.contains(socket)) continue;
    if (socket->bytesAvailable() == 0 && hasUnreadBytes(socket)) socket->waitForReadyRead(0);
  }
}

void AgentMCPServer::emptyLobby() {
  // Its connections go with the listener, their children.
  for (QTcpSocket* socket : std::exchange(m_lobby, {})) socket->disconnect(m_queueContext);
  m_lobbyArrivals.clear();
  m_lobbyWithToken.clear();
  m_lobbyTokenHeads.store(0);
}

void AgentMCPServer::forgetLobbyEntry(QTcpSocket* socket) {
  m_lobbyArrivals.remove(socket);
  m_lobbyWithToken.remove(socket);
  m_lobbyTokenHeads.store(static_cast<int>(m_lobbyWithToken.size()));
}

void AgentMCPServer::leaveLobby(QTcpSocket* socket, bool gone) {
  const auto it = std::find(m_lobby.begin(), m_lobby.end(), socket);
  if (it == m_lobby.end()) return;
  m_lobby.erase(it);
  forgetLobbyEntry(socket);
  if (!gone) return;
  socket->disconnect(m_queueContext);
  socket->abort();
  socket->deleteLater();
}

QTcpSocket* AgentMCPServer::takeFromLobby(bool tokenFirst) {
  auto chosen = m_lobby.begin();
  if (tokenFirst && !m_lobbyWithToken.isEmpty()) {
    const auto carrying = std::find_if(m_lobby.begin(), m_lobby.end(),
                                       [this](QTcpSocket* socket) { return m_lobbyWithToken.contains(socket); });
    if (carrying != m_lobby.end()) chosen = carrying;
  }
  QTcpSocket* socket = *chosen;
  m_lobby.erase(chosen);
  forgetLobbyEntry(socket);
  socket->disconnect(m_queueContext);
  return socket;
}

// Only while more wait behind the lobby in the system's queue: a connection there cannot be looked at, and the one
// with the token may be among them.
bool AgentMCPServer::thinLobby(QTcpServer* listener) {
  using namespace std::chrono;
  if (!listener->hasPendingConnections()) return false;
  const steady_clock::time_point now = steady_clock::now();
  std::optional<steady_clock::time_point> nextGraceEnd;
  QList<QTcpSocket*> leaving;
  // A copy: reading what has arrived may find a client gone, which leaves the lobby.
  const std::deque<QTcpSocket*> lobby = m_lobby;
  for (QTcpSocket* socket : lobby) {
    if (m_lobbyWithToken.contains(socket)) continue;
    const auto arrived = m_lobbyArrivals.constFind(socket);
    if (arrived == m_lobbyArrivals.constEnd()) continue;
    const steady_clock::time_point graceEnd = *arrived + m_options.firstBytesGrace;
    if (now < graceEnd) {
      if (!nextGraceEnd || graceEnd < *nextGraceEnd) nextGraceEnd = graceEnd;
      continue;
    }
    // What has arrived is read before it is judged.
    if (socket->bytesAvailable() == 0 && hasUnreadBytes(socket)) socket->waitForReadyRead(0);
    if (!m_lobbyArrivals.contains(socket) || m_lobbyWithToken.contains(socket)) continue;
    leaving.append(socket);
  }
  for (QTcpSocket* socket : leaving) {
    const auto it = std::find(m_lobby.begin(), m_lobby.end(), socket);
    if (it == m_lobby.end()) continue;
    m_lobby.erase(it);
    forgetLobbyEntry(socket);
    socket->disconnect(m_queueContext);
    socket->setParent(m_queueContext);
    answerAndLetGo(socket, statusResponse(408, "Request Timeout"));
  }
  if (leaving.isEmpty() && nextGraceEnd && m_roomCheck && !m_roomCheck->isActive()) {
    m_roomCheck->start(std::max(milliseconds(1), ceil<milliseconds>(*nextGraceEnd - now)));
  }
  return !leaving.isEmpty();
}

// Bytes still to be read keep a place (they may complete the request), and so does a connection that has sent
// nothing yet, for its grace, and a request whose head is in and carries the token: its body is on the way from a
// client that may call. Of the rest, the one that has held its place longest goes: a request of which part came
// before one of which nothing did. What has arrived is read before a request is judged: a connection just taken up
// may have its whole request waiting, unread.
bool AgentMCPServer::makeRoom() {
  using namespace std::chrono;
  QList<QTcpSocket*> sockets;
  {
    QMutexLocker locker(&m_stateLock);
    sockets = m_connections.keys();
  }
  for (QTcpSocket* socket : std::as_const(sockets)) readWhatHasArrived(socket);
  QHash<QTcpSocket*, ConnectionEntry> entries;
  {
    QMutexLocker locker(&m_stateLock);
    entries = m_connections;
  }
  const steady_clock::time_point now = steady_clock::now();
  const ConnectionEntry* partial = nullptr;
  const ConnectionEntry* silent = nullptr;
  std::optional<steady_clock::time_point> nextGraceEnd;
  for (const ConnectionEntry& entry : std::as_const(entries)) {
    // A whole request keeps its place: it is being answered.
    if (!entry.isAwaitingBytes || hasUnreadBytes(entry.socket)) continue;
    const auto buffer = m_buffers.constFind(entry.socket);
    const bool sentPart = entry.drainLeft >= 0 || (buffer != m_buffers.constEnd() && !buffer->isEmpty());
    if (entry.drainLeft < 0 && buffer != m_buffers.constEnd() && headCarriesToken(*buffer)) continue;
    const ConnectionEntry*& oldest = sentPart ? partial : silent;
    if (!sentPart && now - entry.acceptedAt < m_options.firstBytesGrace) {
      const steady_clock::time_point graceEnd = entry.acceptedAt + m_options.firstBytesGrace;
      if (!nextGraceEnd || graceEnd < *nextGraceEnd) nextGraceEnd = graceEnd;
      continue;
    }
    if (!oldest || entry.acceptedAt < oldest->acceptedAt) oldest = &entry;
  }
  if (const ConnectionEntry* chosen = partial ? partial : silent) {
    displace(chosen->socket);
    return true;
  }
  if (nextGraceEnd && m_roomCheck && !m_roomCheck->isActive()) {
    m_roomCheck->start(std::max(milliseconds(1), ceil<milliseconds>(*nextGraceEnd - now)));
  }
  return false;
}

void AgentMCPServer::readWhatHasArrived(QTcpSocket* socket) {
  const auto awaitsBytes = [this, socket] {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.constFind(socket);
    return it != m_connections.constEnd() && it->isAwaitingBytes && it->drainLeft < 0;
  };
  // One receive's worth per read, and a request is at most kMaxRequestBytes: this many reads take in any request
  // there is room for. Only bytes the system already holds are read; nothing is waited for.
  for (qint64 read = 0; read <= kMaxRequestBytes / kReceiveChunk + 1; ++read) {
    if (!awaitsBytes() || !hasUnreadBytes(socket)) return;
    if (socket->bytesAvailable() > 0) {
      didReceive(socket);
    } else if (!socket->waitForReadyRead(0)) {
      return;
    }
  }
}

bool AgentMCPServer::headCarriesToken(const QByteArray& buffer) const {
  static const QString kBearer = QStringLiteral("Bearer ");
  const std::optional<HTTPRequestHead> head = parseRequestHead(buffer);
  if (!head) return false;
  const auto authorization = head->headers.constFind(QStringLiteral("authorization"));
  return authorization != head->headers.constEnd() && authorization->startsWith(kBearer) &&
         tokensMatch(authorization->mid(kBearer.size()), m_token);
}

// Takes the connection's entry out of the table, with its buffered bytes, its timers and its queued hand-overs;
// none when it has already left.
std::optional<AgentMCPServer::ConnectionEntry> AgentMCPServer::leaveTable(QTcpSocket* socket) {
  std::optional<ConnectionEntry> entry;
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return std::nullopt;
    entry = *it;
    m_connections.erase(it);
  }
  m_buffers.remove(socket);
  if (entry->idleTimer) entry->idleTimer->stop();
  if (entry->deadlineTimer) entry->deadlineTimer->stop();
  if (entry->keepAliveTimer) entry->keepAliveTimer->stop();
  socket->disconnect(m_queueContext);
  return entry;
}

void AgentMCPServer::displace(QTcpSocket* socket) {
  const std::optional<ConnectionEntry> entry = leaveTable(socket);
  if (!entry) return;
  // A request already refused has had its answer.
  if (entry->drainLeft >= 0) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  answerAndLetGo(socket, statusResponse(408, "Request Timeout"));
}

void AgentMCPServer::answerAndLetGo(QTcpSocket* socket, const QByteArray& answer) {
  // A client that has gone has nothing to read an answer with.
  if (socket->state() != QAbstractSocket::ConnectedState) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  m_displaced.insert(socket);
  const auto finish = [this, socket] {
    if (!m_displaced.remove(socket)) return;
    socket->disconnect(m_queueContext);
    socket->abort();
    socket->deleteLater();
  };
  // What it still sends is dropped, so that its end is not a reset that loses the answer on the way.
  QObject::connect(socket, &QTcpSocket::readyRead, m_queueContext, [socket] { socket->readAll(); });
  QObject::connect(socket, &QTcpSocket::disconnected, m_queueContext, finish);
  QObject::connect(socket, &QTcpSocket::errorOccurred, m_queueContext,
                   [finish](QAbstractSocket::SocketError) { finish(); });
  QObject::connect(socket, &QObject::destroyed, m_queueContext, [this, socket] { forgetConnection(socket); });
  QTimer::singleShot(kDisplacedAnswerTime, socket, finish);
  socket->write(answer);
  socket->disconnectFromHost();
}

void AgentMCPServer::dropDisplaced() {
  const QSet<QTcpSocket*> displaced = std::exchange(m_displaced, {});
  for (QTcpSocket* socket : displaced) {
    socket->disconnect(m_queueContext);
    socket->abort();
    socket->deleteLater();
  }
}

void AgentMCPServer::acceptConnection(QTcpSocket* socket) {
  // A client that gave up while it waited has nothing left to answer, whatever it sent before: the system has
  // closed its end, and the signal of that end went before this server listened to the socket.
  const bool gone = socket->state() != QAbstractSocket::ConnectedState;
  // Served connections are this server's own, not the listener's: they outlive it by as long as closing them takes.
  socket->setParent(m_queueContext);
  {
    QMutexLocker locker(&m_stateLock);
    if (!m_isRunning || gone) {
      locker.unlock();
      socket->abort();
      socket->deleteLater();
      return;
    }
    ConnectionEntry entry;
    entry.socket = socket;
    entry.acceptedAt = std::chrono::steady_clock::now();
    entry.lastActivity = entry.acceptedAt;
    m_connections.insert(socket, entry);
  }
  socket->setReadBufferSize(kReceiveChunk);
  QObject::connect(socket, &QTcpSocket::readyRead, m_queueContext, [this, socket] { didReceive(socket); });
  QObject::connect(socket, &QTcpSocket::disconnected, m_queueContext, [this, socket] { closeConnection(socket); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, m_queueContext,
                   [this, socket](QAbstractSocket::SocketError) { closeConnection(socket); });
  QObject::connect(socket, &QObject::destroyed, m_queueContext, [this, socket] { forgetConnection(socket); });
  armTimer(socket, &ConnectionEntry::idleTimer, m_options.idleTimeout, true, &AgentMCPServer::checkIdle);
  armTimer(socket, &ConnectionEntry::deadlineTimer, m_options.requestDeadline, true, &AgentMCPServer::checkDeadline);
  if (socket->bytesAvailable() > 0) didReceive(socket);
}

void AgentMCPServer::armTimer(QTcpSocket* socket, QTimer* ConnectionEntry::*slot, std::chrono::milliseconds interval,
                              bool singleShot, void (AgentMCPServer::*onTimeout)(QTcpSocket*)) {
  auto* timer = new QTimer(socket);
  timer->setSingleShot(singleShot);
  QObject::connect(timer, &QTimer::timeout, m_queueContext, [this, socket, onTimeout] { (this->*onTimeout)(socket); });
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
      delete timer;
      return;
    }
    (*it).*slot = timer;
  }
  timer->start(interval);
}

void AgentMCPServer::checkIdle(QTcpSocket* socket) {
  using namespace std::chrono;
  QMutexLocker locker(&m_stateLock);
  const auto it = m_connections.find(socket);
  if (it == m_connections.end() || (!it->isAwaitingBytes && it->drainLeft < 0)) return;
  const auto remaining = duration_cast<milliseconds>(m_options.idleTimeout - (steady_clock::now() - it->lastActivity));
  if (remaining <= milliseconds::zero()) {
    locker.unlock();
    closeConnection(socket);
    return;
  }
  QTimer* timer = it->idleTimer;
  locker.unlock();
  if (timer) timer->start(remaining);
}

// Bytes trickling in renew the idle time but never the deadline: a request still incomplete by then is answered
// 408 and closed, and the rest of a refused one is no longer waited for.
void AgentMCPServer::checkDeadline(QTcpSocket* socket) {
  bool draining = false;
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.constFind(socket);
    if (it == m_connections.constEnd() || (!it->isAwaitingBytes && it->drainLeft < 0)) return;
    draining = it->drainLeft >= 0;
  }
  if (draining) {
    closeConnection(socket);
    return;
  }
  send(socket, statusResponse(408, "Request Timeout"));
}

void AgentMCPServer::didReceive(QTcpSocket* socket) {
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.constFind(socket);
    if (it != m_connections.constEnd() && it->drainLeft >= 0) {
      locker.unlock();
      drain(socket);
      return;
    }
    if (it == m_connections.constEnd() || !it->isAwaitingBytes) {
      locker.unlock();
      // The request is complete: later bytes are read and dropped so that closing the connection after
      // the answer does not reset it and lose the answer on the way.
      socket->readAll();
      return;
    }
  }
  QByteArray& buffer = m_buffers[socket];
  while (socket->bytesAvailable() > 0) {
    const QByteArray chunk = socket->read(kReceiveChunk);
    if (chunk.isEmpty()) break;
    buffer.append(chunk);
    {
      QMutexLocker locker(&m_stateLock);
      const auto it = m_connections.find(socket);
      if (it != m_connections.end()) it->lastActivity = std::chrono::steady_clock::now();
    }
    if (buffer.size() > kMaxRequestBytes) {
      refuseTooLarge(socket, kMostDrainedBytes);
      return;
    }
    const std::optional<HTTPRequestHead> head = parseRequestHead(buffer);
    if (!head) continue;
    const ContentLengthHeader length = contentLength(*head);
    if (length.kind == ContentLengthHeader::Kind::invalid) {
      send(socket, statusResponse(400, "Bad Request"));
      return;
    }
    const qsizetype available = buffer.size() - head->bodyOffset;
    // A body announced larger than fits is refused as soon as the head says so, not once that much has come (a
    // client announcing gigabytes and sending little would otherwise wait for the idle close).
    if (length.kind == ContentLengthHeader::Kind::value && length.length > kMaxRequestBytes - head->bodyOffset) {
      refuseTooLarge(socket, std::min<qint64>(length.length - available, kMostDrainedBytes));
      return;
    }
    if (length.kind == ContentLengthHeader::Kind::value && available < length.length) continue;
    {
      QMutexLocker locker(&m_stateLock);
      const auto it = m_connections.find(socket);
      if (it != m_connections.end()) it->isAwaitingBytes = false;
    }
    const QByteArray body = requestBody(buffer, *head);
    m_buffers.remove(socket);
    handleRequest(*head, body, socket);
    return;
  }
  // Still incomplete with nothing more to read: its place can go to a connection that waits.
  takeWaitingConnectionsSoon();
}

void AgentMCPServer::refuseTooLarge(QTcpSocket* socket, qint64 toDrain) {
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    it->drainLeft = std::max<qint64>(toDrain, 0);
    it->lastActivity = std::chrono::steady_clock::now();
  }
  m_buffers.remove(socket);
  socket->write(statusResponse(413, "Payload Too Large"));
  socket->flush();
  // Closing while the client still sends would reset the connection, and a client that is still writing its body
  // would see only the reset: the answer goes, then the end of this side, and what else comes is read and dropped.
  const auto endSending = [socket] {
    if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0) {
      ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
      return true;
    }
    return false;
  };
  if (!endSending()) {
    auto* written = new QObject(socket);
    QObject::connect(socket, &QTcpSocket::bytesWritten, written, [endSending, written] {
      if (endSending()) written->deleteLater();
    });
  }
  drain(socket);
}

void AgentMCPServer::drain(QTcpSocket* socket) {
  qint64 left = 0;
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    left = it->drainLeft;
  }
  while (left > 0 && socket->bytesAvailable() > 0) {
    const QByteArray dropped = socket->read(std::min(left, kReceiveChunk));
    if (dropped.isEmpty()) break;
    left -= dropped.size();
  }
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    it->drainLeft = left;
    it->lastActivity = std::chrono::steady_clock::now();
  }
  if (left <= 0) closeConnection(socket);
}

void AgentMCPServer::handleRequest(const HTTPRequestHead& head, const QByteArray& body, QTcpSocket* socket) {
  static const QString kBearer = QStringLiteral("Bearer ");
  if (comesFromAWebPage(head, socket->localPort())) {
    send(socket, statusResponse(403, "Forbidden"));
    return;
  }
  const auto authorization = head.headers.constFind(QStringLiteral("authorization"));
  if (authorization == head.headers.constEnd() || !authorization->startsWith(kBearer) ||
      !tokensMatch(authorization->mid(kBearer.size()), m_token)) {
    send(socket, statusResponse(401, "Unauthorized"));
    return;
  }
  if (head.path != QStringLiteral("/mcp")) {
    send(socket, statusResponse(404, "Not Found"));
    return;
  }
  if (head.method != QStringLiteral("POST")) {
    send(socket, statusResponse(405, "Method Not Allowed"));
    return;
  }
  const MCPRoute route = parseRoute(body);
  if (const std::optional<MCPDispatcher::Reply> reply = m_dispatcher->answer(route)) {
    if (reply->kind == MCPDispatcher::Reply::Kind::accepted) {
      send(socket, statusResponse(202, "Accepted"));
    } else {
      send(socket, jsonResponse(reply->body));
    }
    return;
  }
  // Tools touch the editor, so they run on the main thread. The line is kept alive only once the main thread has
  // taken the call up: while it is held up the connection stays silent, so that the caller's own time-out answers
  // instead of an endless wait.
  QPointer<AgentMCPServer> self(this);
  QPointer<QTcpSocket> connection(socket);
  QMetaObject::invokeMethod(
      this,
      [self, route, connection] {
        if (self) self->runToolCall(route, connection);
      },
      Qt::QueuedConnection);
}

void AgentMCPServer::runToolCall(const MCPRoute& route, const QPointer<QTcpSocket>& connection) {
  // Stopped before the call began: the connection is already closed. (A call read as the endpoint stops comes here
  // from stop() itself, before it does.)
  if (!isRunning()) return;
  QPointer<AgentMCPServer> self(this);
  // Queued before the answer can be, so the keep-alive is armed before the answer stops it.
  QMetaObject::invokeMethod(
      m_queueContext,
      [self, connection] {
        if (self && connection) {
          self->armTimer(connection.data(), &ConnectionEntry::keepAliveTimer, self->m_options.keepAliveInterval,
                         false, &AgentMCPServer::keepAlive);
        }
      },
      Qt::QueuedConnection);
  m_dispatcher->runToolCall(route, [self, connection](QByteArray body) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self->m_queueContext,
        [self, connection, body] {
          // Checked on the socket's own thread: a closed connection is gone and its answer is dropped.
          if (self && connection) self->sendToolAnswer(connection.data(), body);
        },
        Qt::QueuedConnection);
  });
}

// A silent wait looks the same as an application that has gone away, to the bridge and to any client
// with a time-out of its own. So a long call starts its answer and sends a line break now and then;
// JSON readers skip white space before the message.
void AgentMCPServer::keepAlive(QTcpSocket* socket) {
  bool first = false;
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    first = !it->answerStarted;
    it->answerStarted = true;
  }
  if (first) {
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  }
  socket->write("1\r\n\n\r\n");
}

void AgentMCPServer::sendToolAnswer(QTcpSocket* socket, const QByteArray& body) {
  bool started = false;
  {
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    if (it->keepAliveTimer) it->keepAliveTimer->stop();
    started = it->answerStarted;
  }
  if (!started) {
    send(socket, jsonResponse(body));
    return;
  }
  QByteArray bytes;
  if (!body.isEmpty()) bytes = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
  send(socket, bytes + "0\r\n\r\n");
}

void AgentMCPServer::send(QTcpSocket* socket, const QByteArray& bytes) {
  // A client that has gone has no end to answer to, and no signal will tell of this one's end: it closes now.
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    closeConnection(socket);
    return;
  }
  {
    // The connection may have been closed (stop, peer gone) while a tool ran; the answer is dropped.
    QMutexLocker locker(&m_stateLock);
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) return;
    it->isAwaitingBytes = false;
    it->answered = true;
  }
  m_buffers.remove(socket);
  socket->write(bytes);
  // Closes once the answer is written; `disconnected` then removes the entry.
  socket->disconnectFromHost();
}

void AgentMCPServer::closeConnection(QTcpSocket* socket) {
  const std::optional<ConnectionEntry> entry = leaveTable(socket);
  if (!entry) return;
  // An answer written just before (a call cancelled as the application quits) goes out before the connection does.
  socket->flush();
  socket->abort();
  socket->deleteLater();
  // The place is free for the next connection that waits; taken up from the event loop, not from inside whatever
  // closed this one.
  takeWaitingConnectionsSoon();
}

void AgentMCPServer::forgetConnection(QTcpSocket* socket) {
  {
    QMutexLocker locker(&m_stateLock);
    m_connections.remove(socket);
  }
  m_buffers.remove(socket);
  m_displaced.remove(socket);
}

}  // namespace vorn
