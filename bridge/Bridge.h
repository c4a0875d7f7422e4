#pragma once

#include "DiscoveryFile.h"
#include "InputLines.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QTimer;

namespace vorn::bridge {

// The stdio MCP server that agent apps start. It answers the handshake itself and hands every
// other request to the running application's loopback endpoint, falling back to fixed answers
// while the application is away. The input loop (main thread) and the availability watch (its
// own thread) both write to standard output, one whole line at a time.
class Bridge {
 public:
  // What one POST to the application came to.
  struct PostOutcome {
    // badRequest: the application could not read the message. tooLarge: the message is more than
    // the application takes in one request. abandoned: the program was terminated while the
    // exchange was under way, and nobody waits for its answer any more.
    // timedOut: the message was sent and no answer came within the time limits; it may still run.
    // refused: the application took the connection and then refused the message (an HTTP error status) or
    // closed the connection without a whole answer: it is running, but did not or could not answer.
    enum class Kind { response, failure, accepted, unauthorized, badRequest, tooLarge, abandoned, timedOut, refused };
    Kind kind = Kind::failure;
    QByteArray body;  // response: the answer as received, never empty
    QString reason;   // failure, refused: a short text for the debug log; tooLarge: the refusal the agent reads
  };

  // How long exchanges may still run once the program is terminated; then they are abandoned unanswered.
  // The end of input alone abandons nothing: every request read before it is answered.
  static constexpr int kTerminationGraceMs = 500;

  Bridge();
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Starts the availability watch; call once, before the first input line.
  void startWatch();
  // Stops the watch; false when it did not stop in time (it may be stuck writing to a full pipe).
  bool stopWatch();
  void checkAvailability();

  // The input the program reads; it is read ahead while an exchange waits, so that a termination
  // cuts the exchange short.
  void setInput(InputLines* input) { m_input = input; }

  // Handles one incoming line (without its terminator); writes zero or one line.
  void handleLine(const QByteArray& line);
  // Answers a line that is not a message with the parse error.
  void refuseLine();
  // Answers a line that was too long to keep: a message under its own id (its JSON text; the JSON null when empty)
  // with the limit and its length; other text as refuseLine does.
  void refuseOverlongLine(qint64 length, bool beganAsObject, const QByteArray& id);

  // Sends one message to the endpoint on the loopback interface; blocks until the exchange ends.
  PostOutcome post(const QByteArray& body, std::uint16_t port, const QString& token);

  // `id` is the compact JSON text of the request's id, echoed as the agent wrote it.
  static QByteArray encodeResult(const QByteArray& id, const QJsonObject& result);
  static QByteArray encodeError(const QByteArray& id, int code, const QString& message);
  static QByteArray unavailableResponse(const QString& method, const QByteArray& id);
  // The answer to a request the application took but did not answer in time.
  static QByteArray timedOutResponse(const QString& method, const QByteArray& id);
  // The answer to a request whose connection the application refused or dropped unanswered.
  static QByteArray refusedResponse(const QString& method, const QByteArray& id);
  // The application's answer to the request `id` as one compact line with the id as the agent wrote
  // it; none unless it is one JSON-RPC response to that request.
  static std::optional<QByteArray> checkedResponse(const QByteArray& body, const QByteArray& id);
  static QString serverVersion();
  static void debugLog(const QString& message);

  void writeLine(const QByteArray& bytes);

 private:
  void handleInitialize(const QByteArray& id);
  void forward(const QByteArray& line, const QString& method, const QByteArray& id);
  void answer(const PostOutcome& outcome, const QString& method, const QByteArray& id, bool logFailure);

  std::mutex m_outputLock;
  std::mutex m_stateLock;
  std::unique_ptr<QThread> m_watchQueue;
  bool m_didInitialize = false;
  bool m_appWasAvailable = false;
  QTimer* m_watchTimer = nullptr;  // lives on m_watchQueue, deleted there when it stops
  InputLines* m_input = nullptr;
  bool m_abandoning = false;  // the termination's grace has run out: exchanges are no longer started
};

}  // namespace vorn::bridge
