#pragma once

#include "agent/MCPDispatcher.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace vorn {

class AgentHost;
class AgentToolRegistry;
struct HTTPRequestHead;

// The application's end of the MCP link: plain HTTP/1.1 on 127.0.0.1 at a port the system picks, one
// request per connection, a bearer token, and the JSON-RPC layer behind POST /mcp. At most kMaxConnections
// connections are served at a time; the ones beyond wait, unserved, in a lobby of kLobbySize taken from the listen
// queue (a call whose head carries the token goes first from there) and the rest in the listen queue until one ends,
// and each request must arrive whole within its deadline. The token is checked only once a request is whole, so a
// client sending slowly could hold every place: while a connection waits and every place is taken, the place of the
// incomplete request that has waited longest with nothing more to read goes to it (that request is answered 408),
// a request that sent part of itself before one that sent nothing yet, which keeps its place for a grace; a request
// whose head is in and carries the token keeps its place until its deadline. As it stops, every connection the
// system accepted for it is taken in, past the places if need be, and answered, a request still arriving once its
// rest has come (within restOfRequestWait). A
// connection whose client has gone, here or while it waited, leaves the table at once. Sockets live on the
// server's own thread "studio.vorn.agent-mcp"; tool calls hop to the main thread and their answers hop
// back. Once listening it writes the discovery file, and it removes that file when it stops.
//
// Created on the main thread by the Agent Access switch, one per run: every start of Agent Access makes
// a new server, hence a new port and token.
class AgentMCPServer : public QObject {
 public:
  static constexpr int kMaxConnections = 64;
  static constexpr qsizetype kMaxRequestBytes = 1048576;
  static constexpr qint64 kReceiveChunk = 65536;
  static constexpr std::chrono::milliseconds kIdleTimeout{30000};
  // How long a request, head and body, may take to arrive once its connection is taken up, however steadily its
  // bytes come: a client on this machine sends a whole request at once.
  static constexpr std::chrono::milliseconds kRequestDeadline{5000};
  // How long a connection that has sent nothing yet keeps its place against one that waits: a client connects and
  // then writes, and its process may be held up in between.
  static constexpr std::chrono::milliseconds kFirstBytesGrace{250};
  // How long the answer of a request that gave its place up has to go out before its connection is cut.
  static constexpr std::chrono::milliseconds kDisplacedAnswerTime{1000};
  // Room in the listen queue for the connections that wait for one of the served ones to end.
  static constexpr int kListenBacklog = 1024;
  // How many waiting connections are taken from the listen queue, unserved, so that what they sent can be looked
  // at: one whose head carries the token is served first, and while more wait in the system's queue one that has
  // not shown it within its grace gives its room up (408) to them. As many as the listen queue holds, so that a
  // call with the token is looked at as soon as the system has accepted it, however many without it came first.
  // Each reads at most kLobbyLookBytes meanwhile (16 MiB for a full lobby).
  static constexpr int kLobbySize = kListenBacklog;
  // How much of a lobby connection's first bytes is looked at for its head.
  static constexpr qint64 kLobbyLookBytes = 16384;
  // After a 413 the rest of what the client sends is read and dropped, up to this much, so that it can read the
  // answer instead of a reset connection; past it, or once the announced body is in, the connection closes.
  static constexpr qint64 kMostDrainedBytes = 16 * kMaxRequestBytes;
  // How often a running tool call shows that it is still at work; well inside the bridge's 60 s limit
  // for a silent line.
  static constexpr std::chrono::milliseconds kKeepAliveInterval{15000};
  // How long stop() gives the answers it was handed before it to reach their callers' side of the connection; on
  // this machine's loopback that takes no time, so only a caller that stopped reading while its answer was large
  // holds the stop this long.
  static constexpr std::chrono::milliseconds kAnswerDeliveryLimit{5000};
  // How long the stop waits, in all, for the rest of the requests it took in while they still arrive, counted from
  // its first look at them: a client writes a head and its body apart, or connects and then writes, and its process
  // may be held up in between. A call that comes whole within it is answered as cancelled, as the others are; one
  // that does not hears 503.
  static constexpr std::chrono::milliseconds kRestOfRequestWait{250};
  // How long going waits for the server's thread to leave the process once it ended: the clean-ups of its
  // thread-local state take moments.
  static constexpr std::chrono::milliseconds kThreadLeaveLimit{5000};

  struct Options {
    // How long an incomplete request may wait for its next bytes.
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    // Where the discovery file goes; the default data-folder location when unset.
    std::optional<QString> discoveryFilePath;
    // While a tool call runs this long or longer, the answer starts early, as a chunked 200 response,
    // and a white-space chunk follows at this interval until the answer itself. The interval counts from when
    // the main thread takes the call up; before that the line stays silent.
    std::chrono::milliseconds keepAliveInterval = kKeepAliveInterval;
    // How long a request may take to arrive whole; it is then answered 408 and closed.
    std::chrono::milliseconds requestDeadline = kRequestDeadline;
    // How long a connection that has sent nothing keeps its place while another waits for one.
    std::chrono::milliseconds firstBytesGrace = kFirstBytesGrace;
    // How long the stop waits for the rest of the requests still arriving.
    std::chrono::milliseconds restOfRequestWait = kRestOfRequestWait;
  };

  AgentMCPServer(AgentHost* appState, AgentToolRegistry* registry);
  AgentMCPServer(AgentHost* appState, AgentToolRegistry* registry, Options options);
  ~AgentMCPServer() override;

  // Listens and, once the port is known, writes the discovery file. Does nothing while listening.
  void start();
  // Stops listening, closes every connection and removes this server's discovery file. What had reached it by then
  // is taken in first: a call sent before the stop is handed to the registry (on the main thread, before this
  // returns), and an answer handed over before the connections close (a call answered as cancelled because the
  // application quits) is written to its connection first.
  void stop();

  const QString& token() const { return m_token; }
  std::optional<quint16> port() const;
  bool isRunning() const;
  int connectionCount() const;
  // How many connections wait for a place with a head that carries the token (for tests).
  int waitingCallsWithToken() const;
  // Called by stop() on its own thread after each round has taken in and handed on what waited, before the rest of
  // the requests still arriving is waited for and that round's connections are answered and closed (for tests).
  void setAfterStopRound(std::function<void()> hook) { m_afterStopRound = std::move(hook); }
  // Empty when no data folder could be found for the file.
  QString discoveryFilePath() const { return m_discoveryFilePath; }

  // Run on the main thread after the listener failed on its own (never after stop()).
  void setOnUnexpectedFailure(std::function<void()> callback);

 private:
  struct ConnectionEntry {
    QTcpSocket* socket = nullptr;
    std::chrono::steady_clock::time_point acceptedAt;
    std::chrono::steady_clock::time_point lastActivity;
    QTimer* idleTimer = nullptr;
    QTimer* deadlineTimer = nullptr;
    bool isAwaitingBytes = true;
    QTimer* keepAliveTimer = nullptr;
    bool answerStarted = false;  // the head of a chunked answer has gone out
    bool answered = false;       // an answer has been handed to the socket
    // After a 413: how many more bytes are read and dropped before the connection closes; -1 otherwise.
    qint64 drainLeft = -1;
  };

  void onQueue(const std::function<void()>& work);
  void startOnQueue();
  void listenerReady(QTcpServer* listener);
  void listenerFailed(QTcpServer* listener);
  // Takes up waiting connections while there is room for them, or room can be made.
  void takeWaitingConnections();
  // Frees a place for a waiting connection by displacing the incomplete request that has waited longest; false when
  // no request can give its place up yet (a check is then armed for when one can).
  bool makeRoom();
  // Reads what the client has sent so far and the system holds, without waiting for more.
  void readWhatHasArrived(QTcpSocket* socket);
  // Whether the start of a request in `buffer` is a whole head carrying this endpoint's token.
  bool headCarriesToken(const QByteArray& buffer) const;
  // Queues one look at the waiting connections, when some wait.
  void takeWaitingConnectionsSoon();
  // Answers a connection whose place goes to another 408 and lets it go from the table at once; its answer goes out
  // on its own, within kDisplacedAnswerTime.
  std::optional<ConnectionEntry> leaveTable(QTcpSocket* socket);
  void displace(QTcpSocket* socket);
  // Writes `answer` to a connection out of the table, closes it once written, within kDisplacedAnswerTime.
  void answerAndLetGo(QTcpSocket* socket, const QByteArray& answer);
  // Moves connections from the listener's queue into the lobby while it has room.
  void fillLobby(QTcpServer* listener);
  // Takes the lobby's next connection out: with `tokenFirst` the first whose head carries the token, else (and
  // without it) the one that came first. The lobby must not be empty.
  QTcpSocket* takeFromLobby(bool tokenFirst);
  // Notes whether a lobby connection's head has come with the token.
  void lobbyBytesArrived(QTcpSocket* socket);
  // Reads into the lobby's connections what their clients have sent and the system holds, so that a head with the
  // token is known before the next place is given.
  void readLobbyHeads();
  // Lets every lobby connection go with the listener.
  void emptyLobby();
  // Drops what the lobby knew of a connection taken out of it.
  void forgetLobbyEntry(QTcpSocket* socket);
  // A lobby connection's client went (`gone`: it closes too) or the socket is being destroyed.
  void leaveLobby(QTcpSocket* socket, bool gone);
  // Answers 408 to the lobby's connections past their grace whose head does not carry the token, while more wait
  // in the system's queue; true when any left.
  bool thinLobby(QTcpServer* listener);
  // Cuts the connections still sending a displaced request's answer (the server stops).
  void dropDisplaced();
  void acceptConnection(QTcpSocket* socket);
  // Starts a timer of the connection's, kept in its entry at `slot`, that calls `onTimeout` for it.
  void armTimer(QTcpSocket* socket, QTimer* ConnectionEntry::*slot, std::chrono::milliseconds interval,
                bool singleShot, void (AgentMCPServer::*onTimeout)(QTcpSocket*));
  void checkIdle(QTcpSocket* socket);
  void checkDeadline(QTcpSocket* socket);
  void didReceive(QTcpSocket* socket);
  void handleRequest(const HTTPRequestHead& head, const QByteArray& body, QTcpSocket* socket);
  // Answers 413, ends the sending side and drains what the client still sends, at most `toDrain` bytes.
  void refuseTooLarge(QTcpSocket* socket, qint64 toDrain);
  // Reads and drops what a refused client sends; closes once the drain is done.
  void drain(QTcpSocket* socket);
  void runToolCall(const MCPRoute& route, const QPointer<QTcpSocket>& connection);
  void send(QTcpSocket* socket, const QByteArray& bytes);
  void keepAlive(QTcpSocket* socket);
  void sendToolAnswer(QTcpSocket* socket, const QByteArray& body);
  void closeConnection(QTcpSocket* socket);
  // On the server thread as it stops: takes up the connections the system has accepted for it, up to a table's
  // worth past its places, and reads the requests they have sent, which start as they would have. True when more
  // wait to be taken in.
  bool takeInWhatHasArrived();
  // As it stops: no connection completes from now on; those the system completed stay in the listener's queue.
  void refuseNewConnections();
  // As it stops: reads the rest of the requests taken in as it arrives, until each is whole, its client has ended or
  // `deadline` has passed (a last look at what the system holds then).
  void awaitRestOfRequests(const QDeadlineTimer& deadline);
  // As it stops: answers what was taken in (503 for a request still incomplete), writes the answers, closes them.
  void answerAndCloseTaken();
  // Writes what `open` still has to send, waiting for it at most kAnswerDeliveryLimit in all.
  void writeHandedAnswers(const QList<QTcpSocket*>& open);
  // Drops the entry of a socket being destroyed, without touching the socket.
  void forgetConnection(QTcpSocket* socket);
  void removeDiscoveryFile();

  AgentHost* m_appState;
  const Options m_options;
  const QString m_token;
  const QString m_discoveryFilePath;
  std::unique_ptr<MCPDispatcher> m_dispatcher;

  QThread m_thread;
  QObject* m_queueContext = nullptr;  // lives on m_thread; parent of the listener and the sockets
  long m_threadTask = 0;              // m_thread's system id

  mutable QMutex m_stateLock;
  QTcpServer* m_listener = nullptr;
  std::optional<quint16> m_port;
  bool m_isRunning = false;
  QHash<QTcpSocket*, ConnectionEntry> m_connections;
  std::function<void()> m_onUnexpectedFailure;

  QHash<QTcpSocket*, QByteArray> m_buffers;  // server thread only
  QSet<QTcpSocket*> m_displaced;             // server thread only: answered 408, out of the table, closing
  std::deque<QTcpSocket*> m_lobby;           // server thread only: taken from the listen queue, not yet served
  QHash<QTcpSocket*, std::chrono::steady_clock::time_point> m_lobbyArrivals;  // server thread only
  std::atomic<int> m_lobbyTokenHeads{0};     // m_lobbyWithToken's size, read on any thread
  QSet<QTcpSocket*> m_lobbyWithToken;        // server thread only: lobby connections whose head carries the token
  QTimer* m_roomCheck = nullptr;             // server thread only: when a silent connection's grace ends
  bool m_takeQueued = false;                 // server thread only: a look at the waiting connections is queued
  bool m_takingIn = false;                   // server thread only: the endpoint stops and takes in what waits
  bool m_stopping = false;                   // server thread only: connections are taken in by the stop's rounds alone
  std::function<void()> m_afterStopRound;
};

}  // namespace vorn
